// Applying a table to a buffer: all rows on the calling thread, or row chunks over worker threads.

#include "kernels.h"
#include "platform/support/engineloader.h"
#include "platform/support/rowbands.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace {

using namespace lut3d;

// The instruction set of this processor, as the engine library's choice reads it.
Simd simdOfProcessor()
{
    const int flags = EngineLoader::cpuFlags();
    // Every processor with AVX-512 BW and VL also has F, DQ and AVX2.
    const int avx512 = EngineLoader::CpuHasAVX2 | EngineLoader::CpuHasAVX512BW | EngineLoader::CpuHasAVX512VL;
    if ((flags & avx512) == avx512)
        return Simd::Avx512;
    if (flags & EngineLoader::CpuHasAVX2)
        return Simd::Avx2;
    if (flags & EngineLoader::CpuHasSSE41)
        return Simd::Sse41;
    return Simd::Portable;
}

// Checks the arguments and builds the tables; null when there is nothing to do.
std::unique_ptr<ApplyTables> prepare(const AVFilterContext *context, void *pixels, int rowStride, int width,
                                     int height, bool is16Bit, bool bgrOrder, bool hasAlpha,
                                     int interpolation, int strength)
{
    if (!context || !context->priv || strength < 1 || !pixels || width <= 0 || height <= 0)
        return nullptr;
    const Lut3dRecord *record = context->priv;
    if (record->lutsize < 2 || record->lutsize > kLut3dSize)
        return nullptr;
    const int step = hasAlpha ? 4 : 3;
    if ((long long)rowStride < (long long)width * step * (is16Bit ? 2 : 1))
        return nullptr;
    // 16-bit samples must be aligned to read them as such.
    if (is16Bit && ((reinterpret_cast<uintptr_t>(pixels) | uintptr_t(rowStride)) & 1u))
        return nullptr;
    int kernel = interpolation;
    if (kernel < 0 || kernel > 2)
        kernel = Lut3dTetrahedral; // the kernel every caller asks for
    std::unique_ptr<ApplyTables> tables(new (std::nothrow) ApplyTables);
    if (tables)
        tables->build(&record->table[0][0][0][0], record->lutsize, bgrOrder, step, kernel,
                      std::min(strength, 200), is16Bit);
    return tables;
}

void runRows(RowFn row, const ApplyTables &t, void *pixels, int rowStride, int width, int y0, int y1)
{
    uint8_t *p = static_cast<uint8_t *>(pixels) + std::size_t(y0) * std::size_t(rowStride);
    for (int y = y0; y < y1; ++y, p += rowStride)
        row(t, p, width);
}

} // namespace

int apply_lut_bvx(const AVFilterContext *context, void *pixels, int rowStride, int width, int height,
                  bool is16Bit, bool bgrOrder, bool hasAlpha, int interpolation, int strength)
{
    const std::unique_ptr<ApplyTables> t = prepare(context, pixels, rowStride, width, height, is16Bit,
                                                   bgrOrder, hasAlpha, interpolation, strength);
    if (t)
        runRows(chooseRow(*t, is16Bit, simdOfProcessor()), *t, pixels, rowStride, width, 0, height);
    return 0;
}

int apply_lut_bvx_banded(const AVFilterContext *context, void *pixels, int rowStride, int width, int height,
                         bool is16Bit, bool bgrOrder, bool hasAlpha, int interpolation, int strength)
{
    const std::unique_ptr<ApplyTables> t = prepare(context, pixels, rowStride, width, height, is16Bit,
                                                   bgrOrder, hasAlpha, interpolation, strength);
    if (!t)
        return 0;
    const RowFn row = chooseRow(*t, is16Bit, simdOfProcessor());
    // The threads take row chunks in turn instead of one fixed band each: a thread that starts late
    // or shares its core then leaves rows to the others rather than setting the end. A chunk is a
    // quarter of a thread's share, at most about 1 MB, and at least 8 rows. Each writes only its
    // own rows and reads the shared tables.
    const int count = rowbands::bandCount(height, 16);
    const int chunk =
        int(std::max<long long>(8, std::min<long long>(height / (4 * count), (1 << 20) / rowStride)));
    std::atomic<long long> next{0};
    rowbands::run(count, [&](int) {
        for (long long y0 = next.fetch_add(chunk); y0 < height; y0 = next.fetch_add(chunk))
            runRows(row, *t, pixels, rowStride, width, int(y0), int(std::min<long long>(height, y0 + chunk)));
    });
    return 0;
}
