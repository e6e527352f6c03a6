// Memory and time of a thumbnail and of a load on a picture above the pixel limit (a 20000 x 20000
// RGB PNG of about a megabyte, refused from its header) against normal 24 MP files, in one run.
// Each measurement runs in a child process of its own, so peak_MB is the peak resident memory of
// just that platform and that call; the "none" rows (a platform that does nothing) are the anchor.
// op_ms is the call alone, timed in the child. The engine is the stand-in of the bin folder.

#include "benchplatform.h"
#include "benchrun.h"
#include "platform/bvxplatformapi.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void put32(std::string &s, uint32_t v)
{
    s += char(v >> 24);
    s += char(v >> 16);
    s += char(v >> 8);
    s += char(v);
}

void chunk(std::string &png, const char *type, const std::string &data)
{
    put32(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
}

// A complete 8-bit RGB PNG of side x side black pixels, deflated row by row.
bool writeHugePng(const std::string &path, int side)
{
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK)
        return false;
    std::vector<unsigned char> row(1 + size_t(side) * 3, 0), out(1 << 16);
    std::string idat;
    for (int y = 0; y < side; ++y) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char *>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
    put32(ihdr, uint32_t(side));
    put32(ihdr, uint32_t(side));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", std::string());
    FILE *f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return f && (std::fclose(f) == 0) && ok;
}

enum File
{
    Jpeg24MP,
    Png24MP,
    HugePng
};
enum Op
{
    None,
    Thumbnail,
    Load
};

const std::string &file(int which)
{
    static const std::vector<std::string> paths = [] {
        const QImage photo = benchrun::photo(6000, 4000);
        const std::string jpeg = benchrun::tempPath("photo.jpg"), png = benchrun::tempPath("photo.png"),
                          huge = benchrun::tempPath("huge.png");
        photo.save(QString::fromStdString(jpeg), "JPEG", 90);
        photo.save(QString::fromStdString(png), "PNG");
        writeHugePng(huge, 20000);
        return std::vector<std::string>{jpeg, png, huge};
    }();
    return paths[size_t(which)];
}

struct ChildResult
{
    double ms = 0;
    int ok = 0;
};

void BM_PeakMemory(benchmark::State &state)
{
    const int which = int(state.range(0)), op = int(state.range(1));
    const std::string &path = file(which);
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            IBVXPlatform *p =
                BvxPlatformCreate("bench", benchplatform::exeFolder().c_str(), "/tmp", "/tmp", false, 0);
            ChildResult r;
            const auto t0 = std::chrono::steady_clock::now();
            if (op == Thumbnail) {
                BVXImageTransfer t{};
                int orientation = 0;
                r.ok = p->CreateThumbnail(path.c_str(), 172, &t, &orientation, nullptr) == 0;
                if (r.ok)
                    p->ReleaseThumbnail(&t);
            } else if (op == Load) {
                r.ok = p->LoadImageFromPath(path.c_str(), nullptr, 1200, nullptr, nullptr, nullptr,
                                            nullptr) == 0;
                std::string fingerprint;
                p->GetImageFingerprint(&fingerprint); // waits for the analysis
            } else {
                r.ok = 1;
            }
            r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            const ssize_t written = write(fds[1], &r, sizeof r);
            _exit(written == ssize_t(sizeof r) ? 0 : 1);
        }
        close(fds[1]);
        ChildResult r;
        const bool got = read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
        close(fds[0]);
        int status = 0;
        struct rusage usage;
        std::memset(&usage, 0, sizeof usage);
        wait4(pid, &status, 0, &usage);
        if (!got) {
            state.SkipWithError("child failed");
            break;
        }
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["op_ms"] = r.ms;
        state.counters["ok"] = r.ok;
    }
    static const char *files[] = {"24 MP JPEG", "24 MP PNG", "20000x20000 PNG (refused)"};
    static const char *ops[] = {"none", "thumbnail 172", "load until analysed"};
    state.SetLabel(std::string(files[which]) + ", " + ops[op]);
}

// Before any other work in the process: the children are forked from a single-threaded parent.
BENCHMARK(BM_PeakMemory)
    ->ArgsProduct({{Jpeg24MP, Png24MP, HugePng}, {None, Thumbnail, Load}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
