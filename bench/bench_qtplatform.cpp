// The Qt platform wrapper's image hand-out on a 24 MP image: an image that shares the platform's
// pixels against the copy a blue-first image needs, the copy a write to a shared image makes,
// and a plain memcpy of the same bytes as the anchor.

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fakeplatform.h"
#include "platform/qbvxplatform.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

QImage pattern()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < kWidth * 3; ++x)
            row[x] = uchar((x * 7 + y * 13) & 0xff);
    }
    return image;
}

struct Fixture
{
    vortest::FakePlatform platform;
    QBVXPlatform wrapper{&platform, true};
    Fixture(bool blueFirst) { platform.setAllImages(pattern(), false, blueFirst); }
};

void BM_GetImageShared(benchmark::State &state)
{
    Fixture f(false);
    for (auto _ : state) {
        QImage image;
        f.wrapper.getImage(image, false, true);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * qint64(kWidth) * kHeight * 3);
}

void BM_GetImageCopiedBlueFirst(benchmark::State &state)
{
    Fixture f(true);
    for (auto _ : state) {
        QImage image;
        f.wrapper.getImage(image, false, true);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * qint64(kWidth) * kHeight * 3);
}

// The first write to a shared image copies it, so the platform's pixels stay untouched.
void BM_GetImageSharedThenWrite(benchmark::State &state)
{
    Fixture f(false);
    for (auto _ : state) {
        QImage image;
        f.wrapper.getImage(image, false, true);
        image.bits()[0] = 1;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * qint64(kWidth) * kHeight * 3);
}

void BM_MemcpyAnchor(benchmark::State &state)
{
    const QImage source = pattern();
    std::vector<uchar> target(std::size_t(source.sizeInBytes()));
    for (auto _ : state) {
        std::memcpy(target.data(), source.constBits(), target.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * qint64(target.size()));
}

// The same copy into fresh memory each time, as a detaching image gets it.
void BM_MemcpyFreshAnchor(benchmark::State &state)
{
    const QImage source = pattern();
    const std::size_t size = std::size_t(source.sizeInBytes());
    for (auto _ : state) {
        std::unique_ptr<uchar[]> target(new uchar[size]);
        std::memcpy(target.get(), source.constBits(), size);
        benchmark::DoNotOptimize(target.get());
    }
    state.SetBytesProcessed(state.iterations() * qint64(size));
}

} // namespace

BENCHMARK(BM_GetImageShared)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetImageCopiedBlueFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetImageSharedThenWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFreshAnchor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
