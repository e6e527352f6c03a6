// The image document's images, their cached copies and the thumbnail. Registered twice: at the
// offscreen screen's device-pixel ratio 1 and with QT_SCALE_FACTOR=2.

#include "vortest.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QScreen>
#include <QSignalSpy>

#include "documentfixture.h"
#include "environment/environment.h"

using namespace documenttest;

// Signal spies and QTest data need BvxImage::ImageTypes known to the meta-type system;
// initTestCase also registers it at run time.
Q_DECLARE_METATYPE(BvxImage::ImageTypes)

namespace {

// The full image is twice the preview on each side; every fake image below is preview-sized.
const QSize kFull(400, 200);
const QSize kPreview(200, 100);

// Red, green / blue, yellow quadrants.
QImage fourColours()
{
    // Each quadrant is 100 x 50, so points such as (10, 10), (190, 90) and (10, 90) fall in red,
    // yellow and blue.
    QImage image(kPreview, QImage::Format_RGB888);
    const int w = kPreview.width() / 2;
    const int h = kPreview.height() / 2;
    for (int y = 0; y < kPreview.height(); ++y)
        for (int x = 0; x < kPreview.width(); ++x)
            image.setPixel(x, y,
                           y < h ? (x < w ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                 : (x < w ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return image;
}

QImage plain(QColor c)
{
    // A single colour per image lets setImages tell which platform buffer each document image came
    // from.
    QImage image(kPreview, QImage::Format_RGB888);
    image.fill(c);
    return image;
}

double screenDpr()
{
    // 1 for the plain offscreen run, 2 in the run with QT_SCALE_FACTOR=2.
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

QPixmap cachedThumb(const QString &path)
{
    QPixmap pixmap;
    // The document keeps its thumbnail under the file path with native separators; a miss leaves
    // the pixmap null.
    QPixmapCache::find(QDir::toNativeSeparators(path), &pixmap);
    return pixmap;
}

// A document over the fake with the four-colour corrected preview and a host image model.
struct ThumbFixture : Fixture
{
    // The image model the thumbnail is drawn against, given the same preview and full sizes as the
    // document.
    ImageModel host;

    ThumbFixture()
    {
        // setImage(false, false) is the corrected preview, the only image the thumbnail is drawn
        // from.
        fake.setImage(false, false, fourColours());
        doc->setImageSizes(kFull, kPreview);
        host.setSize(kPreview, kFull);
        doc->setImageModel(&host);
    }
    void crop(const CropSettings &c)
    {
        doc->setCropSettings(c);
        // The crop goes to both the document and the model so they describe the same crop.
        host.applyCrop(c);
    }
};

} // namespace

class TestDocumentImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered at run time for the signal spies on requestImageChange.
        qRegisterMetaType<BvxImage::ImageTypes>();
        // The second registration really runs at ratio 2.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(screenDpr(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    void init()
    {
        vortest::resetEnvironment();
        QPixmapCache::clear();
    }

    void setImages()
    {
        Fixture fx;
        // setImage's first flag selects the original and the second full resolution, as the
        // colours read back below show: green original preview, blue corrected full image.
        fx.fake.setImage(true, true, plain(Qt::red));
        fx.fake.setImage(true, false, plain(Qt::green));
        fx.fake.setImage(false, true, plain(Qt::blue));
        fx.fake.setImage(false, false, plain(Qt::yellow));
        QStringList events;
        connect(fx.doc.get(), &BvxImage::requestImageChange, this,
                [&](BvxImage::ImageTypes t) { events << QString("image %1").arg(int(t)); });
        connect(fx.doc.get(), &BvxImage::requestImageReadyForPrint, this, [&] { events << "print"; });

        fx.doc->setImages(BvxImage::OriginalLowRes | BvxImage::CorrectedFullRes);
        // The signal carries the requested flags as one value, 9 for OriginalLowRes |
        // CorrectedFullRes; each requested type costs one GetImage call.
        QCOMPARE(events, QStringList({"image 9"}));
        QCOMPARE(fx.doc->image(BvxImage::OriginalLowRes).pixel(3, 3), qRgb(0, 255, 0));
        QCOMPARE(fx.doc->image(BvxImage::CorrectedFullRes).pixel(3, 3), qRgb(0, 0, 255));
        QVERIFY(fx.doc->image(BvxImage::OriginalFullRes).isNull());
        QCOMPARE(fx.fake.calls.count("GetImage"), 2);

        fx.doc->setImages(BvxImage::OriginalFullRes | BvxImage::CorrectedLowRes);
        // The second request also brings requestImageReadyForPrint, emitted after the image
        // change.
        QCOMPARE(events, QStringList({"image 9", "image 6", "print"}));
        QCOMPARE(fx.doc->image(BvxImage::OriginalFullRes).pixel(3, 3), qRgb(255, 0, 0));
        QCOMPARE(fx.doc->image(BvxImage::CorrectedLowRes).pixel(3, 3), qRgb(255, 255, 0));
        // ImageType(3) is a combination, not one image, and gives a null image.
        QVERIFY(fx.doc->image(BvxImage::ImageType(3)).isNull());

        // Without a platform the images become null.
        fx.doc->setPlatform(nullptr);
        // Without a platform the requested image is cleared while the others keep their pixels,
        // and the change is still announced.
        fx.doc->setImages(BvxImage::CorrectedLowRes);
        QVERIFY(fx.doc->image(BvxImage::CorrectedLowRes).isNull());
        QCOMPARE(fx.doc->image(BvxImage::OriginalFullRes).pixel(3, 3), qRgb(255, 0, 0));
        QCOMPARE(events.last(), QString("image 4"));
    }

    // The document keeps its own pixels: a platform that corrects again and then frees its buffer
    // changes nothing the document hands out (the address sanitizer sees any read of it).
    void imagesOutliveThePlatformBuffer()
    {
        auto *fake = new vortest::FakePlatform;
        auto *wrapper = new QBVXPlatform(fake, true);
        fake->setAllImages(fourColours());
        BvxImage doc("/images/a.jpg");
        doc.setPlatform(wrapper);
        doc.setImages(BvxImage::OriginalLowRes | BvxImage::OriginalFullRes | BvxImage::CorrectedLowRes |
                      BvxImage::CorrectedFullRes);
        for (bool original : {true, false})
            for (bool full : {true, false}) {
                BVXImageTransfer &t = fake->transfer(original, full);
                // Every platform buffer is overwritten with 0x7f bytes before the platform is
                // deleted, so any image still sharing those buffers would show those bytes or
                // freed memory.
                std::memset(t.data[0], 0x7f, size_t(t.stride) * size_t(t.height));
            }
        delete wrapper;
        delete fake;

        QSignalSpy changed(&doc, &BvxImage::requestImageChange);
        // Caching images the document already holds changes nothing and emits no
        // requestImageChange.
        doc.cacheImages();
        QCOMPARE(changed.count(), 0);
        for (BvxImage::ImageType type : {BvxImage::OriginalLowRes, BvxImage::OriginalFullRes,
                                         BvxImage::CorrectedLowRes, BvxImage::CorrectedFullRes}) {
            const QImage image = doc.image(type);
            QCOMPARE(image.text("owned"), QString("app"));
            QCOMPARE(image.pixel(10, 10), qRgb(255, 0, 0));
            QCOMPARE(image.pixel(190, 90), qRgb(255, 255, 0));
        }
        // After the cached corrected preview is dropped it is still served with its original
        // pixels, blue at (10, 90).
        doc.deleteCachedImages(BvxImage::CorrectedLowRes);
        QCOMPARE(doc.image(BvxImage::CorrectedLowRes).pixel(10, 90), qRgb(0, 0, 255));
    }

    void thumbnail_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<QSize>("logicalSize");
        QTest::addColumn<QList<QRgb>>("quadrants"); // top left, top right, bottom left, bottom right

        const QRgb r = qRgb(255, 0, 0), g = qRgb(0, 255, 0), b = qRgb(0, 0, 255), y = qRgb(255, 255, 0);
        // The uncropped 400 x 200 image gives a 2:1 thumbnail of 172 x 86 logical pixels, the
        // brand edition always draws 112 x 112, and flipping swaps the left and right quadrants.
        QTest::newRow("2:1 crop") << false << false << QSize(172, 86) << QList<QRgb>({r, g, b, y});
        QTest::newRow("2:1 crop, flipped") << false << true << QSize(172, 86) << QList<QRgb>({g, r, y, b});
        QTest::newRow("Vorelle") << true << false << QSize(112, 112) << QList<QRgb>({r, g, b, y});
        QTest::newRow("Vorelle, flipped") << true << true << QSize(112, 112) << QList<QRgb>({g, r, y, b});
    }

    void thumbnail()
    {
        QFETCH(bool, vorelle);
        QFETCH(bool, flipped);
        QFETCH(QSize, logicalSize);
        QFETCH(QList<QRgb>, quadrants);
        // The product id is set before the fixture, so the document is made in that edition.
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        ThumbFixture fx;
        QSignalSpy thumb(fx.doc.get(), &BvxImage::requestThumbChanged);
        if (flipped) {
            CropSettings c;
            c.flipX = true;
            fx.crop(c);
            // The flip can remake the thumbnail itself; clearing leaves only the signal from
            // setImages to count.
            thumb.clear();
        }
        fx.doc->setImages(BvxImage::CorrectedLowRes);
        QCOMPARE(thumb.count(), 1);
        QCOMPARE(thumb.first().at(0).toString(), fx.doc->filePath());
        // The first argument is the file path; the second, a flag, is false for this first
        // thumbnail.
        QCOMPARE(thumb.first().at(1).toBool(), false);

        const double dpr = screenDpr();
        const QPixmap pixmap = cachedThumb(fx.doc->filePath());
        QCOMPARE(pixmap.devicePixelRatio(), dpr);
        // The pixmap holds device pixels, the logical size times the screen ratio, e.g. 344 x 172
        // at ratio 2.
        QCOMPARE(pixmap.size(), QSize(qRound(logicalSize.width() * dpr), qRound(logicalSize.height() * dpr)));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const int w = image.width(), h = image.height();
        const QPoint centres[4] = {
            {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QColor(image.pixel(centres[i])), QColor(quadrants[i]));
        // The aspect cache stores the thumbnail's width over height under the same native path
        // key, 2 for the 2:1 crop and 1 for the square one.
        QCOMPARE(Environment::aspectsCache.value(QDir::toNativeSeparators(fx.doc->filePath())),
                 double(w) / h);
    }

    void aspectFlag_data()
    {
        QTest::addColumn<bool>("vorelle");
        QTest::newRow("follows the crop") << false;
        QTest::newRow("Vorelle: fixed size") << true;
    }

    void aspectFlag()
    {
        QFETCH(bool, vorelle);
        if (vorelle)
            Environment::setProductId("Vorelle Photo 2");
        ThumbFixture fx;
        QSignalSpy thumb(fx.doc.get(), &BvxImage::requestThumbChanged);
        fx.doc->setImages(BvxImage::CorrectedLowRes);
        QCOMPARE(thumb.count(), 1);
        QCOMPARE(thumb.last().at(1).toBool(), false);

        CropSettings square;
        // Half the 400 x 200 image is a 200 x 200 square, so the thumbnail's aspect moves from 2:1
        // to 1:1.
        square.cropRect = QRectF(0, 0, 0.5, 1);
        fx.crop(square);
        // Both the document and the model apply the crop, so at least one further signal arrives;
        // the flag is set in one of them only outside the brand edition, where the aspect can
        // change.
        QVERIFY(thumb.count() >= 2);
        bool anyChanged = false;
        for (int i = 1; i < thumb.count(); ++i)
            anyChanged = anyChanged || thumb.at(i).at(1).toBool();
        QCOMPARE(anyChanged, !vorelle);
        const QPixmap pixmap = cachedThumb(fx.doc->filePath());
        if (vorelle)
            QCOMPARE(pixmap.width(), pixmap.height());
        else
            QCOMPARE(pixmap.size(), QSize(qRound(112 * screenDpr()), qRound(112 * screenDpr())));

        // The same aspect again: unchanged.
        thumb.clear();
        // Remaking the thumbnail directly returns true and emits once.
        QVERIFY(fx.doc->createAndCacheThumbnail());
        QCOMPARE(thumb.count(), 1);
        QCOMPARE(thumb.last().at(1).toBool(), false);
    }

    // No thumbnail, and no signal, when there is nothing to draw or nowhere to put it.
    void noThumbnail_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("crop of no size (image sizes unknown)") << "sizes";
        QTest::newRow("no image model") << "model";
        QTest::newRow("no corrected preview") << "preview";
        QTest::newRow("no file path") << "path";
    }

    void noThumbnail()
    {
        QFETCH(QString, missing);
        vortest::FakePlatform fake;
        QBVXPlatform wrapper(&fake, true);
        // Each row takes away one prerequisite: image sizes, image model, corrected preview or
        // file path.
        if (missing != "preview")
            fake.setImage(false, false, fourColours());
        BvxImage doc(missing == "path" ? QString() : QString("/images/a.jpg"));
        doc.setPlatform(&wrapper);
        if (missing != "sizes")
            doc.setImageSizes(kFull, kPreview);
        ImageModel host;
        host.setSize(kPreview, kFull);
        if (missing != "model")
            doc.setImageModel(&host);
        QSignalSpy thumb(&doc, &BvxImage::requestThumbChanged);
        doc.setImages(BvxImage::CorrectedLowRes);
        // createAndCacheThumbnail reports failure, no signal goes out and nothing is cached.
        QVERIFY(!doc.createAndCacheThumbnail());
        QCOMPARE(thumb.count(), 0);
        QVERIFY(cachedThumb(doc.filePath()).isNull());
    }

    // A replaced image model stays connected: its changes re-make the same thumbnail, drawn from
    // the document's crop and its current model.
    void replacedImageModelStaysConnected()
    {
        ThumbFixture fx;
        fx.doc->setImages(BvxImage::CorrectedLowRes);
        ImageModel second;
        second.setSize(kPreview, kFull);
        fx.doc->setImageModel(&second);
        // The thumbnail drawn with the replacement model; clearing the cache makes the next
        // comparison see a freshly made pixmap.
        const QImage current = cachedThumb(fx.doc->filePath()).toImage();
        QPixmapCache::clear();
        QSignalSpy thumb(fx.doc.get(), &BvxImage::requestThumbChanged);
        // The first model's crop change still remakes the thumbnail, yet the crop drawn is the
        // document's, so the picture matches the one before.
        fx.host.setCrop(QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(thumb.count(), 1);
        QCOMPARE(thumb.first().at(1).toBool(), false);
        QCOMPARE(cachedThumb(fx.doc->filePath()).toImage(), current);
        // Changes of the current model remake it too.
        second.setCrop(QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(thumb.count(), 2);
    }

    // The thumbnail follows the corrected preview only.
    void thumbnailAfterCorrectedPreview()
    {
        ThumbFixture fx;
        fx.fake.setAllImages(fourColours());
        QStringList events;
        connect(fx.doc.get(), &BvxImage::requestThumbChanged, this, [&] { events << "thumb"; });
        connect(fx.doc.get(), &BvxImage::requestImageChange, this, [&] { events << "image"; });
        fx.doc->setImages(BvxImage::OriginalLowRes | BvxImage::OriginalFullRes | BvxImage::CorrectedFullRes);
        // Without CorrectedLowRes only the image change is emitted.
        QCOMPARE(events, QStringList({"image"}));
        fx.doc->setImages(BvxImage::CorrectedLowRes | BvxImage::CorrectedFullRes);
        // With it, the thumbnail signal comes before the image change.
        QCOMPARE(events, QStringList({"image", "thumb", "image"}));
    }
};

VOR_TEST_MAIN(TestDocumentImages)
#include "tst_documentimages.moc"
