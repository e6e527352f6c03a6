#pragma once

#include "platform/bvxplatformmac.h"
#include "platform/pipeline/bitmaputils.h"

#include <QtTest>

#include <algorithm>
#include <cstdlib>

namespace vortest {

// Checks the holder's thumbnail of path at size against the whole-picture path (decoded whole,
// turned upright, then scaled twice as the holder does): the same size and a mean difference
// below 2 of 255 per sample.
inline void compareThumbnailWithWholePicture(BVXPlatformMac *holder, const QString &path, int size)
{
    int o = 1;
    const QImage whole = BitmapUtils::sRGBA8imageFromFileName(path, nullptr, &o, nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr);
    QVERIFY(!whole.isNull());
    const QImage expected = BitmapUtils::scaledImageRep(
        BitmapUtils::scaledImageRep(whole, o, std::max(whole.width(), whole.height()), 8), 1, size, 8);
    BVXImageTransfer t{};
    QVERIFY(holder->CreateThumbnailOS(path.toUtf8().constData(), size, &t));
    const QImage thumb(t.data[0], t.width, t.height, t.stride, QImage::Format_RGBA8888);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    const bool sameSize = thumb.size() == e.size();
    if (sameSize)
        for (int y = 0; y < thumb.height(); ++y)
            for (int x = 0; x < thumb.width() * 4; ++x)
                sum += std::abs(int(thumb.constScanLine(y)[x]) - int(e.constScanLine(y)[x]));
    const QSize got = thumb.size();
    const double mean = sameSize ? sum / (double(thumb.width()) * thumb.height() * 4) : 0;
    std::free(t.data[0]);
    QCOMPARE(got, e.size());
    QVERIFY2(mean < 2.0, qPrintable(QString::number(mean)));
}

} // namespace vortest
