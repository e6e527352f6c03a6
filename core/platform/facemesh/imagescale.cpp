#include "platform/facemesh/imagescale.h"

#include <QImage>

#include <cstring>

bool scaleImage8(const unsigned char *source, int sourceWidth, int sourceHeight, int sourceStride,
                 unsigned char *target, int targetWidth, int targetHeight, int targetStride, bool alpha)
{
    const int bpp = alpha ? 4 : 3;
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return false;
    if (sourceStride / bpp < sourceWidth || targetStride / bpp < targetWidth)
        return false;
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // A QImage over const data never writes into it.
    const QImage in(source, sourceWidth, sourceHeight, sourceStride, format);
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
