// Helper of scripts/bench-lut-vs-ffmpeg.sh.
//   gen W H image.raw look.cube        writes an 8-bit RGB test image and a 33-point look
//   time W H image.raw look.cube REPS  best single-threaded apply time of the look on the image
//   apply W H image.raw look.cube OUT  writes the corrected image
//   diff A.raw B.raw                   largest sample difference of two raw images

#include "benchimage.h"
#include "platform/lut3d/lut3d.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Reads the whole file as bytes. A missing or unreadable file gives an empty vector, which the
// size check in time and apply then rejects.
std::vector<uint8_t> readAll(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the stream's state after the write, so a failed open or a short write both give false.
bool writeAll(const char *path, const std::vector<uint8_t> &data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

// lut3d_init returns 0 on success. Any failure, whether creating the context, setting the path or
// parsing the cube, ends the process with status 2 instead of returning.
AVFilterContext *loadCube(const char *path)
{
    AVFilterContext *c = createLutContext(nullptr);
    if (!c || !lut3d_set_path(c, path) || lut3d_init(c, "cube") != 0) {
        std::fprintf(stderr, "cannot load %s\n", path);
        std::exit(2);
    }
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    // The image is 8-bit RGB with 3 channels and a maximum of 255. The look has 33 points per
    // axis.
    if (argc >= 6 && std::strcmp(argv[1], "gen") == 0) {
        const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
        const std::vector<uint8_t> img = benchimg::makeImage<uint8_t>(w, h, 3, 255);
        return writeAll(argv[4], img) && benchimg::writeCube(argv[5], 33) ? 0 : 1;
    }
    if (argc >= 7 && (std::strcmp(argv[1], "time") == 0 || std::strcmp(argv[1], "apply") == 0)) {
        const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
        const std::vector<uint8_t> img = readAll(argv[4]);
        // The raw file has no header, so its size must equal w*h*3 exactly. For example, 1920x1080
        // needs 6,220,800 bytes.
        if (img.size() != size_t(w) * h * 3) {
            std::fprintf(stderr, "image size mismatch\n");
            return 2;
        }
        AVFilterContext *c = loadCube(argv[5]);
        std::vector<uint8_t> work = img;
        if (argv[1][0] == 'a') {
            // Rows are tightly packed, with a stride of w*3 bytes, and tetrahedral interpolation
            // is used.
            apply_lut_bvx(c, work.data(), w * 3, w, h, false, false, false, Lut3dTetrahedral, 100);
            deleteLutContext(c);
            return writeAll(argv[6], work) ? 0 : 1;
        }
        // A repetition count below 1 or not numeric becomes 1.
        const int reps = std::max(1, std::atoi(argv[6]));
        double best = 1e30;
        for (int i = 0; i < reps; ++i) {
            // Restores the original pixels before every pass, so each timed pass corrects the same
            // input rather than the previous pass's output.
            std::memcpy(work.data(), img.data(), img.size());
            const auto t0 = std::chrono::steady_clock::now();
            apply_lut_bvx(c, work.data(), w * 3, w, h, false, false, false, Lut3dTetrahedral, 100);
            const auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        }
        deleteLutContext(c);
        // For example, 1920x1080 in 0.010 s prints 10.000 ms and 207.4 MPix/s.
        std::printf("%.3f ms %.1f MPix/s\n", best * 1e3, double(w) * h / best / 1e6);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "diff") == 0) {
        const std::vector<uint8_t> a = readAll(argv[2]), b = readAll(argv[3]);
        if (a.size() != b.size())
            return 2;
        int worst = 0;
        double sum = 0;
        // Every byte is compared as one sample, so the mean is over w*h*3 values, not pixels.
        for (size_t i = 0; i < a.size(); ++i) {
            const int d = std::abs(int(a[i]) - int(b[i]));
            worst = std::max(worst, d);
            sum += d;
        }
        std::printf("max %d mean %.3f\n", worst, sum / double(a.size()));
        return 0;
    }
    std::fprintf(stderr, "usage: see the comment at the top of lut_apply_tool.cpp\n");
    return 1;
}
