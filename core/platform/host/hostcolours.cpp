/*
 * Moves a tile or a whole bitmap through the plug-in host's colour services. hostColourLayout
 * decides which QImage formats qualify and how their samples are laid out. The tile procedure then
 * copies a tile's first three samples into the caller's planar scratch, lets the host's display
 * procedure draw them into the interleaved scratch, and copies that scratch back into the image.
 * The suite conversion instead rewrites 8-bit rows in place through a buffer of four bytes per
 * pixel. The caller keeps both scratch bitmaps, so repeated tiles of one size reuse them.
 */
#include "platform/host/hostcolours.h"

#include <cstring>

bool hostColourLayout(QImage::Format format, int *bitsPerSample, int *samplesPerPixel, bool *hasAlpha)
{
    // The defaults describe RGBA8888, and each case changes only what differs; for example, RGB888
    // becomes 3 samples without alpha.
    int bits = 8, samples = 4;
    bool alpha = true;
    switch (format) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    case QImage::Format_RGBX8888:
        alpha = false;
        break;
    case QImage::Format_RGB888:
        samples = 3;
        alpha = false;
        break;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        bits = 16;
        break;
    case QImage::Format_RGBX64:
        bits = 16;
        alpha = false;
        break;
    // The outputs are written only on success, so on false the caller's variables keep their
    // values.
    default:
        return false;
    }
    *bitsPerSample = bits;
    *samplesPerPixel = samples;
    *hasAlpha = alpha;
    return true;
}

bool DisplayPixelsProcFn(FilterRecord *record, QImage &image, QImage &interleaved, HostPlanarBitmap &planar,
                         int x, int y)
{
    // The scratch must share the image's format, because its rows are copied byte for byte to and
    // from the tile.
    if (!record || !record->displayPixels || image.isNull() || interleaved.isNull() ||
        interleaved.format() != image.format())
        return false;
    int bits = 0, samples = 0;
    bool alpha = false;
    if (!hostColourLayout(image.format(), &bits, &samples, &alpha))
        return false;
    const int w = interleaved.width(), h = interleaved.height();
    // The whole tile must lie inside the image; an overhanging tile is refused, not clipped.
    if (x < 0 || y < 0 || x + w > image.width() || y + h > image.height())
        return false;
    // Resizing reallocates and zeroes all three planes, so it happens only when the tile size
    // changes.
    if (planar.width != w || planar.height != h)
        planar.resize(w, h);
    // For example, RGBA64 gives 4 * 16 / 8 = 8 bytes per pixel, and RGB888 gives 3.
    const int bytesPerPixel = samples * bits / 8;
    const std::size_t rowLength = std::size_t(w) * bytesPerPixel;
    const std::size_t planeBytes = std::size_t(w) * h;
    // The three planes lie back to back, planeBytes apart, which matches the map's planeBytes
    // below.
    uint8_t *red = planar.planes.data(), *green = red + planeBytes, *blue = green + planeBytes;
    for (int r = 0; r < h; ++r) {
        const uint8_t *p = image.constScanLine(y + r) + std::size_t(x) * bytesPerPixel;
        // Seeding the scratch with the tile gives the scratch the image's values before the host
        // draws.
        std::memcpy(interleaved.scanLine(r), p, rowLength);
        const std::size_t o = std::size_t(r) * w;
        if (bits == 16) {
            for (int c = 0; c < w; ++c, p += bytesPerPixel) {
                uint16_t v[3];
                // memcpy reads the samples without assuming alignment, and the high byte keeps 8
                // bits; for example, 0xABCD gives 0xAB.
                std::memcpy(v, p, sizeof v);
                red[o + c] = uint8_t(v[0] >> 8);
                green[o + c] = uint8_t(v[1] >> 8);
                blue[o + c] = uint8_t(v[2] >> 8);
            }
        } else {
            for (int c = 0; c < w; ++c, p += bytesPerPixel) {
                red[o + c] = p[0];
                green[o + c] = p[1];
                blue[o + c] = p[2];
            }
        }
    }

    FilterPixelMap map{};
    map.version = 1;
    map.bounds = {0, 0, int16_t(h), int16_t(w)};
    map.imageMode = kFilterModeRGB;
    // A plane holds one byte per column, so a plane row is w bytes long.
    map.rowBytes = w;
    map.colBytes = 1;
    map.planeBytes = int32_t(planeBytes);
    map.baseAddr = planar.planes.data();
    FilterPlatformBitmap target{
        interleaved.bits(), w,    h, int32_t(interleaved.bytesPerLine()), int16_t(bits),
        int16_t(samples),   alpha};
    const FilterRect16 source = map.bounds;
    // The tile is copied back only after success, so any non-zero result leaves the image
    // untouched.
    if (record->displayPixels(&map, &source, 0, 0, &target) != 0)
        return false;
    for (int r = 0; r < h; ++r)
        std::memcpy(image.scanLine(y + r) + std::size_t(x) * bytesPerPixel, interleaved.constScanLine(r),
                    rowLength);
    return true;
}

bool ConvertToDeviceColorSpace32bitHost8(FilterRecord *record, QImage &bitmap)
{
    int bits = 0, samples = 0;
    bool alpha = false;
    // Only 8-bit layouts pass, because the rows are handed to the suite's 8-bit entry.
    if (!record || !record->sSPBasic || !record->sSPBasic->acquireSuite || bitmap.isNull() ||
        !hostColourLayout(bitmap.format(), &bits, &samples, &alpha) || bits != 8)
        return false;
    const void *acquired = nullptr;
    if (record->sSPBasic->acquireSuite(kFilterColorSpaceSuiteName, kFilterColorSpaceSuiteVersion,
                                       &acquired) != 0 ||
        !acquired)
        return false;
    const auto *suite = static_cast<const FilterColorSpaceSuite *>(acquired);
    bool ok = suite->convert8ToDevice != nullptr;
    const int w = bitmap.width();
    // Each pixel takes four bytes, with red, green and blue at offsets 1 to 3; offset 0 starts at
    // zero and is never filled from the image.
    std::vector<uint8_t> colours(std::size_t(w) * 4, 0);
    for (int y = 0; ok && y < bitmap.height(); ++y) {
        uint8_t *row = bitmap.scanLine(y);
        for (int x = 0; x < w; ++x)
            std::memcpy(&colours[std::size_t(x) * 4 + 1], row + std::size_t(x) * samples, 3);
        ok = suite->convert8ToDevice(colours.data(), w) == 0;
        // A failed row is not copied back, while the rows above it stay converted.
        if (!ok)
            break;
        for (int x = 0; x < w; ++x)
            std::memcpy(row + std::size_t(x) * samples, &colours[std::size_t(x) * 4 + 1], 3);
    }
    // Once acquired, the suite is released on every path, including a missing convert entry.
    if (record->sSPBasic->releaseSuite)
        record->sSPBasic->releaseSuite(kFilterColorSpaceSuiteName, kFilterColorSpaceSuiteVersion);
    return ok;
}
