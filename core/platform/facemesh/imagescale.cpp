#include "platform/facemesh/imagescale.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Mean of every fx x fy block of pixels (the last blocks of a row or column may be smaller), so
// that a large reduction reads each source pixel once and leaves the smooth filter a small image.
QImage boxReduce(const unsigned char *source, int width, int height, int stride, int bpp, int fx, int fy,
                 QImage::Format format)
{
    const int ow = (width + fx - 1) / fx;
    const int oh = (height + fy - 1) / fy;
    QImage out(ow, oh, format);
    if (out.isNull())
        return out;
    std::vector<uint32_t> sums(std::size_t(ow) * bpp);
    for (int oy = 0; oy < oh; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = oy * fy;
        const int y1 = std::min(height, y0 + fy);
        for (int y = y0; y < y1; ++y) {
            const unsigned char *in = source + std::size_t(y) * std::size_t(stride);
            uint32_t *sum = sums.data();
            for (int x0 = 0; x0 < width; x0 += fx, sum += bpp) {
                const int x1 = std::min(width, x0 + fx);
                for (int x = x0; x < x1; ++x, in += bpp)
                    for (int c = 0; c < bpp; ++c)
                        sum[c] += in[c];
            }
        }
        unsigned char *o = out.scanLine(oy);
        for (int ox = 0; ox < ow; ++ox) {
            const uint32_t n = uint32_t(std::min(width, (ox + 1) * fx) - ox * fx) * uint32_t(y1 - y0);
            for (int c = 0; c < bpp; ++c)
                o[ox * bpp + c] = static_cast<unsigned char>((sums[std::size_t(ox) * bpp + c] + n / 2) / n);
        }
    }
    return out;
}

} // namespace

bool scaleImage8(const unsigned char *source, int sourceWidth, int sourceHeight, int sourceStride,
                 unsigned char *target, int targetWidth, int targetHeight, int targetStride, bool alpha)
{
    const int bpp = alpha ? 4 : 3;
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    if (sourceStride / bpp < sourceWidth || targetStride / bpp < targetWidth)
        return false;
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // A QImage over const data never writes into it. Reductions beyond eight times the target size
    // are first made by whole factors with a box mean, to at least eight times the target size.
    QImage in(source, sourceWidth, sourceHeight, sourceStride, format);
    const int fx = std::max(1, sourceWidth / (8 * targetWidth));
    const int fy = std::max(1, sourceHeight / (8 * targetHeight));
    if (fx > 1 || fy > 1) {
        in = boxReduce(source, sourceWidth, sourceHeight, sourceStride, bpp, fx, fy, format);
        if (in.isNull())
            return false;
    }
    QImage out = in.scaled(targetWidth, targetHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.format() != format)
        out = out.convertToFormat(format);
    if (out.isNull() || out.width() != targetWidth || out.height() != targetHeight)
        return false;
    const std::size_t row = std::size_t(targetWidth) * bpp;
    for (int y = 0; y < targetHeight; ++y)
        std::memcpy(target + std::size_t(y) * targetStride, out.constScanLine(y), row);
    return true;
}
