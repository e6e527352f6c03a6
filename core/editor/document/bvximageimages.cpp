// The document's images, their cached copies and the thumbnail.

#include "editor/document/bvximage.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QtDebug>

#include "environment/environment.h"

namespace {

// Image text key recording who owns the pixels: platform marks an image on the platform's buffer,
// app a copy the document owns.
const char *const kOwned = "owned";

bool isPlatformOwned(const QImage &image)
{
    return image.text(QLatin1String(kOwned)) == QLatin1String("platform");
}

// One entry per image type, telling which platform image to request: original or corrected, full
// size or preview.
struct Fetch
{
    BvxImage::ImageType type;
    bool original;
    bool fullSize;
};

// The order in which images are taken and cached.
const Fetch kOrder[] = {{BvxImage::OriginalFullRes, true, true},
                        {BvxImage::OriginalLowRes, true, false},
                        {BvxImage::CorrectedFullRes, false, true},
                        {BvxImage::CorrectedLowRes, false, false}};

double primaryScreenDpr()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 1 when there is no primary screen.
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

// Maps each type to its index in m_images and m_cachedImages. Any value outside the four gives -1,
// which image() turns into a null image.
int BvxImage::slot(ImageType type)
{
    switch (type) {
    case OriginalLowRes:
        return 0;
    case OriginalFullRes:
        return 1;
    case CorrectedLowRes:
        return 2;
    case CorrectedFullRes:
        return 3;
    }
    return -1;
}

QImage BvxImage::image(ImageType type) const
{
    const int i = slot(type);
    if (i < 0)
        return QImage();
    // A cached copy, when present, wins over the stored image.
    return m_cachedImages[i] ? *m_cachedImages[i] : m_images[i];
}

void BvxImage::setImages(ImageTypes changedImages)
{
    // Only flagged types are fetched, in kOrder; without a platform, a flagged slot becomes a null
    // image.
    for (const Fetch &f : kOrder) {
        if (!changedImages.testFlag(f.type))
            continue;
        QImage image;
        if (m_platform) {
            m_platform->getImage(image, f.original, f.fullSize);
            // An image on the platform's buffer changes with the next correction and dangles once
            // the platform reloads or goes: the document keeps its own pixels.
            if (isPlatformOwned(image)) {
                image = image.copy();
                image.setText(QLatin1String(kOwned), QStringLiteral("app"));
            }
        }
        m_images[slot(f.type)] = image;
        // The thumbnail is rebuilt right after the corrected preview is stored, since it draws
        // from that slot.
        if (f.type == CorrectedLowRes && m_platform)
            createAndCacheThumbnail();
    }
    // Cached copies of the changed types are dropped before listeners are told, so image() returns
    // the new pixels.
    deleteCachedImages(changedImages);
    emit requestImageChange(changedImages);
    if (changedImages.testFlag(OriginalFullRes))
        emit requestImageReadyForPrint();
}

void BvxImage::cacheImages()
{
    // All cached copies are replaced. Only platform-owned images are copied, and listeners hear of
    // a change only when at least one copy was made.
    deleteCachedImages(ImageTypes(OriginalLowRes | OriginalFullRes | CorrectedLowRes | CorrectedFullRes));
    bool copied = false;
    for (const Fetch &f : kOrder) {
        const int i = slot(f.type);
        if (isPlatformOwned(m_images[i])) {
            m_cachedImages[i] = new QImage(m_images[i].copy());
            copied = true;
        }
    }
    if (copied)
        emit requestImageChange(
            ImageTypes(OriginalLowRes | OriginalFullRes | CorrectedLowRes | CorrectedFullRes));
}

void BvxImage::deleteCachedImages(ImageTypes imageTypes)
{
    for (const Fetch &f : kOrder) {
        if (imageTypes.testFlag(f.type)) {
            // Deleting a null pointer does nothing, so types that were never cached need no check.
            delete m_cachedImages[slot(f.type)];
            m_cachedImages[slot(f.type)] = nullptr;
        }
    }
}

// Returns false without a preview, an image model or a file path, or when the crop has no area in
// preview pixels. True means the pixmap was drawn, even if the pixmap cache refuses it.
bool BvxImage::createAndCacheThumbnail()
{
    const QImage &preview = m_images[slot(CorrectedLowRes)];
    if (preview.width() < 1 || preview.height() < 1 || !m_imageModel || m_filePath.isEmpty())
        return false;

    ImageModel model;
    model.setSize(m_sizeLowRes, m_sizeFullRes);
    CropSettings crop = cropSettings();
    if (crop.useAHC) {
        doFaceCalc();
        const QRectF face = faceRectFor(crop.headCropProperties.type);
        if (face.width() > 0 && face.height() > 0) {
            doFaceCalc();
            crop.cropRect = QRectF(0, 0, 1, 1);
        }
    }
    model.applyCrop(crop);

    const QImage source = preview;
    const QRectF r(source.rect());
    const QTransform view = model.viewTransform();
    const QPointF o = view.mapRect(r).topLeft();
    const QRectF c = model.cropRectLowRes();
    if (!(c.width() > 0 && c.height() > 0)) {
        qWarning() << "No thumbnail: the crop has no area in preview pixels" << c;
        return false;
    }

    const double dpr = primaryScreenDpr();
    const QSize t = Environment::thumbnailSize();
    // The box is the configured thumbnail size in device pixels; 200 by 200 at ratio 2 gives 400
    // by 400. Unless the environment flag is set, it shrinks to the crop's aspect, so a crop twice
    // as wide as tall gives 400 by 200.
    int w = qRound(dpr * t.width());
    int h = qRound(dpr * t.height());
    const bool vorelle = Environment::isVorelle();
    if (!vorelle) {
        const float aspect = float(c.width() / c.height());
        if (double(w) / h > double(aspect))
            w = int(aspect * h);
        else
            h = int(w / aspect);
        // A sliver of a crop still gets a pixel line.
        w = qMax(1, w);
        h = qMax(1, h);
    }

    QPixmap pixmap(w, h);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);

        const QSizeF fitted =
            QSizeF(c.width(), c.height())
                .scaled(w, h, vorelle ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // k scales preview pixels to thumbnail pixels, and d places the crop centre at the
        // thumbnail centre; drawing is clipped to the crop's box.
        const double k = fitted.width() / c.width();
        const QPointF d(w / 2.0 - k * (c.x() + c.width() / 2), h / 2.0 - k * (c.y() + c.height() / 2));

        painter.setClipRect(QRect(qRound(k * c.x() + d.x()), qRound(k * c.y() + d.y()), qRound(k * c.width()),
                                  qRound(k * c.height())),
                            Qt::ReplaceClip);

        // Maps the preview through the view transform, shifted so its bounds start at 0, then by k
        // and d, giving where the whole preview lands.
        const QTransform place = view * QTransform::fromTranslate(-o.x(), -o.y()) *
                                 QTransform::fromScale(k, k) * QTransform::fromTranslate(d.x(), d.y());
        const QRectF dest = place.mapRect(r);
        const QImage drawn = source.transformed(m_imageModel->transform(), Qt::FastTransformation)
                                 .scaled(qRound(dest.width()), qRound(dest.height()), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
        painter.drawImage(dest.topLeft(), drawn);
    }
    pixmap.setDevicePixelRatio(dpr);
    const double aspect = double(pixmap.width()) / pixmap.height();

    const QString key = QDir::toNativeSeparators(m_filePath);
    // The first thumbnail for a path compares its aspect with itself, so it reports no change.
    // Listeners are told only when the cache accepts the pixmap.
    const double previous = Environment::aspectsCache.value(key, aspect);
    Environment::aspectsCache.insert(key, aspect);

    if (QPixmapCache::insert(key, pixmap)) {
        // Relative comparison with a very large factor, so any aspect change beyond rounding
        // counts.
        const bool changed = qAbs(previous - aspect) * 1000000000000.0 > qMin(qAbs(previous), qAbs(aspect));
        emit requestThumbChanged(m_filePath, changed);
    }
    return true;
}
