/*
 * Converts 8- or 16-bit RGB images to and from planar 4:2:0 YUV, and 8-bit RGB rows to and from
 * packed UYVY 4:2:2, with fixed-point colour formulas scaled by 256. The planar path uses the
 * dispatch macro to pick a template instance of a row kernel by sample size, channel order and
 * pixel step. Its buffer holds the Y plane first, then a U plane and a V plane of ⌈w/2⌉ x ⌈h/2⌉
 * bytes each. RGB rows are packed into UYVY inside the caller's stride, while unpacking decodes
 * into scratch memory and then copies back. The planar back conversion can compare against an
 * unedited YUV copy and leave unchanged pixels untouched.
 */
#include "platform/sfb/yuvkernels.h"

#include "platform/host/filterrecord.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Floor of x / 256 for sums down to -131072 (every sum of the colour formulas): shifted into the
// non-negative range first, so no right shift of a negative number is involved.
inline int floorDiv256(int x)
{
    // Example: x = -1 gives (131071 >> 8) - 512 = -1 and x = 255 gives 512 - 512 = 0, both the
    // floor; the lower bound on x keeps the unsigned value from wrapping.
    return int((unsigned(x + 131072)) >> 8) - 512;
}

inline uint8_t clampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

inline int yOf(int r, int g, int b)
{
    // Studio-range luma: black gives floor(128 / 256) + 16 = 16 and white (255, 255, 255) gives
    // floor(56228 / 256) + 16 = 235.
    return floorDiv256(66 * r + 129 * g + 25 * b + 128) + 16;
}
inline int uOf(int r, int g, int b)
{
    // Centred on 128: pure blue gives floor(28688 / 256) + 128 = 240 and the lowest sum, -28432,
    // gives 16, so the callers' uint8_t casts never truncate.
    return floorDiv256(-38 * r - 74 * g + 112 * b + 128) + 128;
}
inline int vOf(int r, int g, int b)
{
    // Same range as uOf: pure red gives floor(28688 / 256) + 128 = 240.
    return floorDiv256(112 * r - 94 * g - 18 * b + 128) + 128;
}

inline void rgbOf(int y, int u, int v, int *r, int *g, int *b)
{
    // Inverse of the formulas above: c scales luma by 298/256 with rounding, d and e centre the
    // chroma. For byte inputs every sum stays above -131072 (the lowest, -70688, is blue at y = 0
    // and u = 0), so floorDiv256 applies. Example: y = 235, u = v = 128 gives floor(65390 / 256) =
    // 255 on all three.
    const int c = 298 * (y - 16) + 128, d = u - 128, e = v - 128;
    *r = std::clamp(floorDiv256(c + 409 * e), 0, 255);
    *g = std::clamp(floorDiv256(c - 100 * d - 208 * e), 0, 255);
    *b = std::clamp(floorDiv256(c + 516 * d), 0, 255);
}

} // namespace

int64_t SFB_GetChromaSize420(int width, int height)
{
    if (width <= 0 || height <= 0)
        return -1;
    // Each chroma dimension rounds up, so an odd last row or column keeps a sample: 5 x 3 gives 3
    // x 2 = 6; the 64-bit product keeps large sizes from overflowing int.
    return ((int64_t(width) + 1) / 2) * ((int64_t(height) + 1) / 2);
}

bool SFB_YUV420Size(int width, int height, std::size_t *bytes)
{
    const int64_t chroma = SFB_GetChromaSize420(width, height);
    if (chroma < 0)
        return false;
    // Luma plus the U and V planes: 5 x 3 gives 15 + 2 * 6 = 27 bytes.
    const int64_t total = int64_t(width) * height + 2 * chroma; // below 2^63 for int sizes
    // Totals above half the size_t range are refused as well.
    if (uint64_t(total) > uint64_t(std::numeric_limits<std::size_t>::max() / 2))
        return false;
    *bytes = std::size_t(total);
    return true;
}

namespace {

// The 8-bit value of sample i of a pixel: the sample, or the high byte of a 16-bit sample.
template <typename Sample> inline int high8(const uint8_t *pixel, int i)
{
    // Sample is only tested at compile time; memcpy reads the 16-bit sample in host byte order
    // without needing a 2-byte aligned pointer.
    if (sizeof(Sample) == 2) {
        uint16_t v;
        std::memcpy(&v, pixel + 2 * i, 2);
        return v >> 8;
    }
    return pixel[i];
}

template <typename Sample> inline void putHigh8(uint8_t *pixel, int i, int value)
{
    if (sizeof(Sample) == 2) {
        // The 8-bit value goes to the high byte with a zero low byte, so 200 is stored as 51200.
        const uint16_t v = uint16_t(value << 8);
        std::memcpy(pixel + 2 * i, &v, 2);
    } else {
        pixel[i] = uint8_t(value);
    }
}

// Rows of one sample size and channel order; Bpp is the pixel step (0: the image's own), fixed
// for the common layouts so the loops compile to straight code.
template <typename Sample, bool BlueFirst, int Bpp>
void rgbTo420(const BrivexQuentaImageTransfer *image, uint8_t *yuv)
{
    // Red and blue trade places when BlueFirst; green is always sample 1.
    constexpr int ri = BlueFirst ? 2 : 0, bi = BlueFirst ? 0 : 2;
    const int w = image->width, h = image->height;
    // A Bpp of 0 means the image's run-time pixel step; the dispatch macro passes 0 for layouts
    // without a fixed instance.
    const std::size_t bpp = Bpp ? std::size_t(Bpp) : std::size_t(image->bytesPerPixel);
    const std::size_t cw = std::size_t(w + 1) / 2;
    uint8_t *uPlane = yuv + std::size_t(w) * h;
    // V follows a U plane of cw x ⌈h/2⌉ bytes: for 5 x 3, U starts at byte 15 and V at byte 21.
    uint8_t *vPlane = uPlane + cw * (std::size_t(h + 1) / 2);
    for (int y = 0; y < h; ++y) {
        // Input rows follow image->stride, while Y rows are packed at width bytes each.
        const uint8_t *row = image->data + std::size_t(y) * std::size_t(image->stride);
        uint8_t *yRow = yuv + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const uint8_t *px = row + std::size_t(x) * bpp;
            const int r = high8<Sample>(px, ri), g = high8<Sample>(px, 1), b = high8<Sample>(px, bi);
            yRow[x] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16); // never negative, at most 235
        }
        // Chroma is written only on even rows, so each chroma row y / 2 is filled once; an odd
        // height's last row is even and still gets one.
        if (y & 1)
            continue;
        // The top-left pixel of each 2 x 2 block stands for the block.
        uint8_t *uRow = uPlane + std::size_t(y / 2) * cw, *vRow = vPlane + std::size_t(y / 2) * cw;
        // x steps by 2, so an odd width's last pixel alone still yields a chroma sample.
        for (int x = 0; x < w; x += 2) {
            const uint8_t *px = row + std::size_t(x) * bpp;
            const int r = high8<Sample>(px, ri), g = high8<Sample>(px, 1), b = high8<Sample>(px, bi);
            uRow[x / 2] = uint8_t(uOf(r, g, b));
            vRow[x / 2] = uint8_t(vOf(r, g, b));
        }
    }
}

template <typename Sample, bool BlueFirst, int Bpp, bool Compare>
void i420ToRgbRows(BrivexQuentaImageTransfer *image, const uint8_t *yuv, const uint8_t *unedited)
{
    constexpr int ri = BlueFirst ? 2 : 0, bi = BlueFirst ? 0 : 2;
    const int w = image->width, h = image->height;
    const std::size_t bpp = Bpp ? std::size_t(Bpp) : std::size_t(image->bytesPerPixel);
    const std::size_t cw = std::size_t(w + 1) / 2;
    const std::size_t ySize = std::size_t(w) * h, cSize = cw * (std::size_t(h + 1) / 2);
    // Rows 0 to 5 are never written and keep the image's pixels.
    for (int y = 6; y < h; ++y) {
        uint8_t *row = image->data + std::size_t(y) * std::size_t(image->stride);
        const uint8_t *yRow = yuv + std::size_t(y) * w;
        // Offset of this row's U entries; the V entry of the same block lies cSize further on.
        const std::size_t c0 = ySize + std::size_t(y / 2) * cw;
        for (int x = 0; x < w; x += 2) {
            const std::size_t ci = c0 + std::size_t(x / 2);
            const int d = yuv[ci] - 128, e = yuv[ci + cSize] - 128;
            // Both pixels of the horizontal pair share these chroma terms, so they are computed
            // once per block.
            const int rc = 409 * e, gc = -100 * d - 208 * e, bc = 516 * d;
            // unedited is read with the same indices as yuv, so it has to have the same planar
            // layout and size.
            const bool chromaSame =
                Compare && yuv[ci] == unedited[ci] && yuv[ci + cSize] == unedited[ci + cSize];
            // With an odd width the last block holds one pixel.
            const int last = std::min(x + 2, w);
            for (int xx = x; xx < last; ++xx) {
                // A skipped pixel keeps whatever the image holds; a written 16-bit sample gets a
                // zero low byte from putHigh8.
                if (Compare && chromaSame && yRow[xx] == unedited[std::size_t(y) * w + xx])
                    continue;
                const int c = 298 * (yRow[xx] - 16) + 128;
                uint8_t *px = row + std::size_t(xx) * bpp;
                putHigh8<Sample>(px, ri, std::clamp(floorDiv256(c + rc), 0, 255));
                putHigh8<Sample>(px, 1, std::clamp(floorDiv256(c + gc), 0, 255));
                putHigh8<Sample>(px, bi, std::clamp(floorDiv256(c + bc), 0, 255));
            }
        }
    }
}

template <typename Sample, bool BlueFirst, int Bpp>
void i420ToRgb(BrivexQuentaImageTransfer *image, const uint8_t *yuv, const uint8_t *unedited)
{
    // Picking the instance here keeps the per-pixel comparison out of the loop when there is no
    // unedited copy.
    if (unedited)
        i420ToRgbRows<Sample, BlueFirst, Bpp, true>(image, yuv, unedited);
    else
        i420ToRgbRows<Sample, BlueFirst, Bpp, false>(image, yuv, nullptr);
}

// Calls the instance of a row kernel for the image's sample size, order and pixel step.
#define VOR_SFB_DISPATCH(kernel, image, blueFirst, ...)                                                      \
    do {                                                                                                     \
        const int bpp_ = (image)->bytesPerPixel;                                                             \
        if ((image)->is16Bit == 1) {                                                                         \
            if (blueFirst)                                                                                   \
                bpp_ == 8 ? kernel<uint16_t, true, 8>(__VA_ARGS__) : kernel<uint16_t, true, 0>(__VA_ARGS__); \
            else                                                                                             \
                bpp_ == 6 ? kernel<uint16_t, false, 6>(__VA_ARGS__)                                          \
                          : kernel<uint16_t, false, 0>(__VA_ARGS__);                                         \
        } else if (blueFirst) {                                                                              \
            bpp_ == 3   ? kernel<uint8_t, true, 3>(__VA_ARGS__)                                              \
            : bpp_ == 4 ? kernel<uint8_t, true, 4>(__VA_ARGS__)                                              \
                        : kernel<uint8_t, true, 0>(__VA_ARGS__);                                             \
        } else {                                                                                             \
            bpp_ == 3   ? kernel<uint8_t, false, 3>(__VA_ARGS__)                                             \
            : bpp_ == 4 ? kernel<uint8_t, false, 4>(__VA_ARGS__)                                             \
                        : kernel<uint8_t, false, 0>(__VA_ARGS__);                                            \
        }                                                                                                    \
    } while (0)

} // namespace

bool SFB_RGB888toUYVY_420_P3(const BrivexQuentaImageTransfer *image, uint8_t *yuv, bool blueFirst)
{
    // isUsableImage decides which images are accepted; yuv has to hold SFB_YUV420Size bytes for
    // the image's width and height.
    if (!isUsableImage(image) || !yuv)
        return false;
    VOR_SFB_DISPATCH(rgbTo420, image, blueFirst, image, yuv);
    return true;
}

bool SFB_UYVY_420_P3toRGB888(BrivexQuentaImageTransfer *image, const uint8_t *yuv, bool blueFirst,
                             const uint8_t *unedited)
{
    if (!isUsableImage(image) || !yuv)
        return false;
    // Writing starts at row 6, so an image of at most 6 rows has nothing to change and counts as
    // success.
    if (image->height < 7)
        return true;
    VOR_SFB_DISPATCH(i420ToRgb, image, blueFirst, image, yuv, unedited);
    return true;
}

namespace {
// UYVY of one row of 8-bit pixels into out (width x 2 bytes); out may overlap the row's start.
void rowToUyvy(const uint8_t *row, uint8_t *out, int width, int pixelBytes, bool blueFirst)
{
    const int ri = blueFirst ? 2 : 0, bi = blueFirst ? 0 : 2;
    // Each pair of pixels becomes U, Y0, V, Y1, with U taken from the first pixel and V from the
    // second (no averaging). A pair's output ends at byte 2x + 3, while the next pair's input
    // starts at (x + 2) * pixelBytes >= 3x + 6, so no write reaches input still to be read.
    for (int x = 0; x < width; x += 2) {
        const uint8_t *p0 = row + std::size_t(x) * pixelBytes;
        // An odd width's last pixel has no partner; p1 falls back to p0 so the reads stay inside
        // the row.
        const uint8_t *p1 = x + 1 < width ? p0 + pixelBytes : p0;
        const int r0 = p0[ri], g0 = p0[1], b0 = p0[bi], r1 = p1[ri], g1 = p1[1], b1 = p1[bi];
        uint8_t *o = out + std::size_t(x) * 2;
        o[0] = uint8_t(uOf(r0, g0, b0));
        o[1] = clampByte(yOf(r0, g0, b0));
        if (x + 1 < width) {
            o[2] = uint8_t(vOf(r1, g1, b1));
            o[3] = clampByte(yOf(r1, g1, b1));
        } else {
            // An odd last pixel pairs with itself.
            o[2] = uint8_t(vOf(r0, g0, b0));
            o[3] = clampByte(yOf(r0, g0, b0));
        }
    }
}

// Bytes of one packed UYVY row: an odd last pixel takes a whole group.
inline std::size_t uyvyRowBytes(int width)
{
    // Width 5 gives 6 * 2 = 12 bytes.
    return std::size_t(width + (width & 1)) * 2;
}

bool uyvyArgs(const uint8_t *pixels, int width, int height, int stride, bool alpha)
{
    // The stride has to hold both an input row and a packed row: one RGB pixel needs 4 bytes
    // though it has only 3. The 64-bit product keeps a large width from overflowing int.
    return pixels && width > 0 && height > 0 && int64_t(stride) >= int64_t(width) * (alpha ? 4 : 3) &&
           uint64_t(stride) >= uyvyRowBytes(width);
}
} // namespace

bool SFB_RGB888toUYVY_422(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha)
{
    if (!uyvyArgs(pixels, width, height, stride, alpha))
        return false;
    const int bpp = alpha ? 4 : 3;
    // The first pair's four output bytes overwrite its own input: read it first.
    std::vector<uint8_t> pair(std::size_t(2 * bpp));
    for (int y = 0; y < height; ++y) {
        uint8_t *row = pixels + std::size_t(y) * std::size_t(stride);
        // Copies the first pixel or two before any byte of the row is written.
        std::memcpy(pair.data(), row, std::size_t(std::min(width, 2) * bpp));
        uint8_t first[4];
        rowToUyvy(pair.data(), first, std::min(width, 2), bpp, blueFirst);
        if (width > 2)
            rowToUyvy(row + 2 * bpp, row + 4, width - 2, bpp, blueFirst);
        // The first pair's bytes are stored last, once the rest of the row has been read.
        std::memcpy(row, first, 4);
    }
    return true;
}

bool SFB_RGB888toUYVY_422_DEBUG(uint8_t *pixels, int width, int height, int stride, bool blueFirst,
                                bool alpha)
{
    if (!uyvyArgs(pixels, width, height, stride, alpha))
        return false;
    const int bpp = alpha ? 4 : 3;
    const std::size_t outRow = uyvyRowBytes(width);
    // Each packed row is built in this separate buffer, so the row's own input is intact while it
    // is converted.
    std::vector<uint8_t> packed(outRow);
    for (int y = 0; y < height; ++y) {
        rowToUyvy(pixels + std::size_t(y) * std::size_t(stride), packed.data(), width, bpp, blueFirst);
        // Packed rows never reach a later input row: outRow <= stride.
        std::memcpy(pixels + std::size_t(y) * outRow, packed.data(), outRow);
    }
    return true;
}

bool SFB_UYVY_422toRGB888(uint8_t *pixels, int width, int height, int stride, bool blueFirst, bool alpha,
                          PrecalcParams *analysis)
{
    if (!uyvyArgs(pixels, width, height, stride, alpha))
        return false;
    const int bpp = alpha ? 4 : 3;
    const int ri = blueFirst ? 2 : 0, bi = blueFirst ? 0 : 2;
    const std::size_t rowBytes = std::size_t(width) * bpp;
    // Decoded pixels take bpp > 2 bytes against 2 packed ones, so decoding in place would
    // overwrite UYVY bytes not yet read. The whole image is decoded into scratch first.
    FilterScratchBuffer scratch;
    // The host's filter record is used when analysis is given, null otherwise; a failed allocation
    // returns false with pixels unchanged.
    uint8_t *out = scratch.allocate(analysis ? analysis->getFilterRecord() : nullptr, rowBytes * height);
    if (!out)
        return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t *in = pixels + std::size_t(y) * std::size_t(stride);
        uint8_t *o = out + std::size_t(y) * rowBytes;
        for (int x = 0; x < width; x += 2) {
            const uint8_t *q = in + std::size_t(x) * 2;
            const int u = q[0], y0 = q[1], v = q[2], y1 = q[3];
            // Both pixels of a group share U and V; for an odd width the last group decodes only
            // Y0.
            for (int k = 0; k < 2 && x + k < width; ++k) {
                int r, g, b;
                rgbOf(k ? y1 : y0, u, v, &r, &g, &b);
                uint8_t *px = o + std::size_t(x + k) * bpp;
                px[ri] = uint8_t(r);
                px[1] = uint8_t(g);
                px[bi] = uint8_t(b);
                // The alpha byte is set opaque and its old value is dropped.
                if (alpha)
                    px[3] = 255;
            }
        }
    }
    // Each decoded row of width x bpp bytes goes back to the start of its stride row, which
    // uyvyArgs checked is long enough.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + std::size_t(y) * std::size_t(stride), out + std::size_t(y) * rowBytes, rowBytes);
    return true;
}
