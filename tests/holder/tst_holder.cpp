// The image holder on the stand-in libraries: loading files, the modes, the analysis queue,
// synchronous and asynchronous corrections with their progress, cancellation and the reload lock.

#include "dngwriter.h"
#include "pipelinefixture.h"

#include "platform/bvxplatformmac.h"
#include "platform/pipeline/bitmaputils.h"
#include "platform/raw/librawengine.h"
#include "platform/support/serialqueue.h"
#include "thumbnailcheck.h"
#include "vortest.h"

#include <QColorSpace>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace platformtest;
using namespace pipelinetest;

namespace {

// Progress calls of one request; cancels at cancelAt; onStep runs inside the callback.
struct Progress
{
    // Guards calls: progressProc appends under it while the test thread polls through snapshot,
    // finished and reached.
    std::mutex mutex;
    // Each (current, total) pair in the order the holder reported it.
    std::vector<std::pair<int, int>> calls;
    // progressProc returns true, asking the holder to stop, when a step equals this; the default
    // -1 matches none of the steps the tests expect.
    int cancelAt = -1;
    // Runs after the lock is released, so it may block (as the gate in newerRequestStopsRunning
    // does) without stopping the test thread's polling.
    std::function<void(int)> onStep;

    // Returns a copy, so callers compare and print it without holding the lock.
    std::vector<std::pair<int, int>> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // The last call reported the end: (total, total) or (total + 1, total).
    bool finished()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // With a total of 22: empty gives false, (0,22) false, (22,22) true and (23,22) true.
        return !calls.empty() && calls.back().first >= calls.back().second;
    }
    // Looks at every call, not just the last, so a step counts even when later calls followed it.
    bool reached(int step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto &c : calls)
            if (c.first == step)
                return true;
        return false;
    }
};

// Where calls with null user data go.
Progress *g_nullUserData = nullptr;

// Used as the holder's progress callback; its return value asks the running request to stop.
bool progressProc(int current, int total, void *user)
{
    // Null user data goes to g_nullUserData; when that is null too, the call is dropped unrecorded
    // and the request goes on.
    Progress *p = user ? static_cast<Progress *>(user) : g_nullUserData;
    if (!p)
        return false;
    {
        // The lock is scoped to the append, so a blocking onStep does not hold it.
        std::lock_guard<std::mutex> lock(p->mutex);
        p->calls.emplace_back(current, total);
    }
    if (p->onStep)
        p->onStep(current);
    return current == p->cancelAt;
}

// Gives text such as "(0,22) (1,22)" for the failure messages.
QString describe(const std::vector<std::pair<int, int>> &calls)
{
    QStringList parts;
    for (const auto &c : calls)
        parts << QStringLiteral("(%1,%2)").arg(c.first).arg(c.second);
    return parts.join(QLatin1Char(' '));
}

// A stack whose global layer brightens; the layers are no longer fresh, like a host's stack.
std::unique_ptr<ParametersBVStack> brighteningStack(int strength = 80)
{
    auto stack = std::make_unique<ParametersBVStack>(4);
    // Every layer starts quiet, so only layer 0 changes the picture.
    for (int i = 0; i < stack->count; ++i)
        stack->layers[i] = quietLayer();
    stack->layers[0] = brighteningLayer(strength);
    for (int i = 0; i < stack->count; ++i)
        stack->layers[i].isFresh = false;
    return stack;
}

} // namespace

class HolderTest : public QObject
{
    Q_OBJECT

    StandIns *s = nullptr;
    // One folder for the whole run: rows that reuse a file name overwrite the previous row's file.
    QTemporaryDir dir;

    // lowRes and precalcMode go straight to init; the modes test shows their effect. The new
    // platform is owned by the returned PlatformPtr.
    static PlatformPtr makePlatform(bool lowRes, int precalcMode)
    {
        auto *p = new BVXPlatformImpl;
        const std::string bin = binDir();
        p->init("product", bin.c_str(), QDir::tempPath().toUtf8().constData(), "", lowRes, precalcMode);
        return PlatformPtr(p);
    }

    // A JPEG of width x height stored pixels with a red block at the stored top-left corner,
    // with EXIF orientation and ISO when given (0: none).
    QString writeJpeg(const QString &name, int width, int height, int orientation = 0, int iso = 0)
    {
        // Red rises from 60 to 180 across and blue from 60 to 180 down, with green fixed at 110;
        // at x = 150 of 300 red is 60 + 120 * 150 / 300 = 120. These stay clear of the block's
        // red.
        QImage img(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixelColor(x, y, QColor(60 + 120 * x / width, 110, 60 + 120 * y / height));
        // The block is width/8 by height/8: 37 by 25 pixels for 300 by 200.
        for (int y = 0; y < height / 8; ++y)
            for (int x = 0; x < width / 8; ++x)
                img.setPixelColor(x, y, QColor(240, 10, 10));
        const QString path = dir.filePath(name);
        // Callers treat the empty string as a failed write.
        if (!img.save(path, "JPEG", 95))
            return QString();
        // Exiv2 reopens the saved JPEG and rewrites its metadata in place; a tag is written only
        // when its argument is nonzero.
        if (orientation || iso) {
            auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
            image->readMetadata();
            Exiv2::ExifData exif = image->exifData();
            if (orientation)
                exif["Exif.Image.Orientation"] = uint16_t(orientation);
            if (iso)
                exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(iso);
            image->setExifData(exif);
            image->writeMetadata();
        }
        return path;
    }

    // Loads a file by path without raw library or options.
    static bool load(BVXPlatformMac *holder, const QString &path, int previewSize)
    {
        return holder->LoadImageFromPath(path.toUtf8().constData(), nullptr, previewSize, nullptr, nullptr,
                                         nullptr, nullptr);
    }

    // Wraps data[0] with the holder's width, height and stride, then copy() detaches the result
    // from the holder's buffer, so a later correction cannot change an image a test has already
    // captured.
    static QImage imageOf(const BVXImageTransfer &t)
    {
        return QImage(t.data[0], t.width, t.height, t.stride,
                      t.bytesPerPixel == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
            .copy();
    }

private slots:
    // A thumbnail decoded from a reduced JPEG looks like one scaled from the whole picture: same
    // size and orientation, a small mean difference; also for a panorama, a picture with an
    // Adobe RGB profile, a JPEG too small to reduce and a PNG.
    void thumbnailAsFromWholePicture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("format");
        // size is the thumbnail size handed to the comparison.
        QTest::newRow("landscape") << 1600 << 1200 << 0 << 172 << "JPEG";
        QTest::newRow("EXIF orientation 6") << 1600 << 1200 << 6 << 172 << "JPEG";
        QTest::newRow("EXIF orientation 3, odd size") << 1203 << 997 << 3 << 150 << "JPEG";
        QTest::newRow("panorama") << 3200 << 400 << 0 << 172 << "JPEG";
        // Any format other than "JPEG" or "PNG" takes the Adobe RGB branch of the test.
        QTest::newRow("Adobe RGB profile") << 1600 << 1200 << 0 << 172 << "JPEG-AdobeRGB";
        QTest::newRow("too small to reduce") << 300 << 200 << 0 << 172 << "JPEG";
        QTest::newRow("PNG") << 800 << 600 << 0 << 172 << "PNG";
    }
    void thumbnailAsFromWholePicture()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, orientation);
        QFETCH(int, size);
        QFETCH(QString, format);
        // A JPEG is always written first; the PNG and Adobe RGB files are re-saved from it.
        QString path = writeJpeg(QStringLiteral("thumb.jpg"), width, height, orientation);
        QVERIFY(!path.isEmpty());
        if (format != QLatin1String("JPEG")) {
            QImage picture(path);
            QVERIFY(!picture.isNull());
            if (format == QLatin1String("PNG")) {
                path = dir.filePath(QStringLiteral("thumb.png"));
                QVERIFY(picture.save(path, "PNG"));
            } else {
                // setColorSpace only tags the image with the profile; the pixel values stay as
                // decoded.
                picture.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
                path = dir.filePath(QStringLiteral("thumb-adobe.jpg"));
                QVERIFY(picture.save(path, "JPEG", 95));
            }
        }
        PlatformPtr platform = makePlatform(false, 0);
        vortest::compareThumbnailWithWholePicture(platform->holder(), path, size);
    }

    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Created once for the run; init resets it before each test.
        s = new StandIns;
    }
    void cleanupTestCase() { delete s; }
    // Runs before every test function and every data row.
    void init()
    {
        // Set again for every row so a value left by one test does not carry into the next.
        EngineLoader::setCpuFlagsForTesting(0);
        s->resetAll();
        // A test may point this at a local Progress that is gone afterwards; clearing it makes
        // progressProc drop null-user-data calls again.
        g_nullUserData = nullptr;
    }

    // A portrait photo stored on its side: the holder keeps it upright, the ISO is capped for
    // the analysis and the preview keeps the proportions.
    void loadsUprightJpeg_data()
    {
        QTest::addColumn<int>("previewSize");
        QTest::addColumn<int>("previewWidth");
        QTest::addColumn<int>("previewHeight");
        // The upright picture is 200 by 300, so a preview 150 high is 100 wide.
        QTest::newRow("preview 150") << 150 << 100 << 150;
        // The picture is only 300 high, so a 1200 preview keeps the full 200 by 300 size.
        QTest::newRow("preview size 0 means 1200") << 0 << 200 << 300;
        QTest::newRow("negative preview size means 1200") << -5 << 200 << 300;
    }
    void loadsUprightJpeg()
    {
        QFETCH(int, previewSize);
        QFETCH(int, previewWidth);
        QFETCH(int, previewHeight);
        // 300 by 200 stored pixels with orientation 6, upright 200 by 300, and ISO 6400.
        const QString path = writeJpeg(QStringLiteral("side.jpg"), 300, 200, 6, 6400);
        QVERIFY(!path.isEmpty());
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(holder);
        float scaling = 0;
        QVERIFY(holder->LoadImageFromPath(path.toUtf8().constData(), nullptr, previewSize, &scaling, nullptr,
                                          nullptr, nullptr));
        // As analysisThread shows, this returns only once the queued analysis is done, so the
        // reads below see its results.
        QVERIFY(holder->getPrecalcParams());

        int width = 0, height = 0, iso = 0;
        holder->getFullWidth(&width, &height);
        QCOMPARE(width, 200);
        QCOMPARE(height, 300);
        holder->getImagePropertiesIso(&iso, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The 6400 written to the file reads back as 3200.
        QCOMPARE(iso, 3200);

        BVXImageTransfer full{}, preview{};
        // In these tests the second argument chooses the original (true) or the corrected image,
        // and the third the full image (true) or the preview.
        QVERIFY(holder->GetImage(&full, true, true));
        QVERIFY(holder->GetImage(&preview, true, false));
        QCOMPARE(full.width, 200);
        QCOMPARE(full.height, 300);
        QCOMPARE(preview.width, previewWidth);
        QCOMPARE(preview.height, previewHeight);
        // For example 100 / 200 = 0.5 for the 150 preview, and 1.0 when the preview keeps the full
        // size.
        QCOMPARE(scaling, float(previewWidth) / 200.0f);
        for (const BVXImageTransfer *t : {&full, &preview}) {
            QCOMPARE(t->bytesPerPixel, 4);
            QVERIFY(t->hasAlpha);
            // The channels are interleaved: green sits one byte after red, which bitmapLayout also
            // relies on when it reads data[0..2] as red, green and blue.
            QCOMPARE(t->data[1], t->data[0] + 1);
            // Stored top-left turns to the top-right corner.
            const QImage img = imageOf(*t);
            // Samples 1/32 in from the corner to stay clear of JPEG edge blur: for 200 by 300 that
            // is (193, 9), inside the 25 by 37 block orientation 6 puts at the top-right.
            const QColor corner = img.pixelColor(img.width() - 1 - img.width() / 32, img.height() / 32);
            QVERIFY2(corner.red() > 200 && corner.green() < 70 && corner.blue() < 70,
                     qPrintable(corner.name()));
            const QColor other = img.pixelColor(img.width() / 32, img.height() / 32);
            // The gradient's red stays below 200 here, so only the block could fail this.
            QVERIFY2(other.red() < 200, qPrintable(other.name()));
        }
    }

    // The modes of the platform: the full image kept or not, the analysis run or not.
    void modes_data()
    {
        QTest::addColumn<bool>("lowRes");
        QTest::addColumn<int>("precalcMode");
        QTest::addColumn<bool>("fullIsPreview");
        QTest::addColumn<bool>("analysed");
        QTest::newRow("full size") << false << 0 << false << true;
        // Low res keeps no full image, so a full request gives the 150 preview.
        QTest::newRow("low res: GetImage(full) gives the preview") << true << 0 << true << true;
        QTest::newRow("low-res precalculation") << true << 1 << true << true;
        // Mode 2 behaves like low res for full requests and never calls the analysis.
        QTest::newRow("precalc mode 2: loaded without analysis") << false << 2 << true << false;
    }
    void modes()
    {
        QFETCH(bool, lowRes);
        QFETCH(int, precalcMode);
        QFETCH(bool, fullIsPreview);
        QFETCH(bool, analysed);
        const QString path = writeJpeg(QStringLiteral("modes.jpg"), 600, 400);
        PlatformPtr platform = makePlatform(lowRes, precalcMode);
        BVXPlatformMac *holder = platform->holder();
        // A 150 preview of the 600 by 400 picture is 150 wide.
        QVERIFY(load(holder, path, 150));
        QCOMPARE(holder->getPrecalcParams() != nullptr, analysed);
        QCOMPARE(s->engine.callCount("BVX_Calc") > 0, analysed);
        QCOMPARE(holder->imageFingerprint() != "00000000000000000000000000000000", analysed);

        BVXImageTransfer full{}, preview{};
        QVERIFY(holder->GetImage(&full, true, true));
        QVERIFY(holder->GetImage(&preview, true, false));
        QCOMPARE(preview.width, 150);
        QCOMPARE(full.width, fullIsPreview ? 150 : 600);
        BVXImageTransfer viaPlatform{};
        // The platform's GetImage reports 0 on success and -1 with nothing loaded (see
        // unreadableFile), while the holder's returns a bool.
        QCOMPARE(platform->GetImage(&viaPlatform, false, true), 0);
        QCOMPARE(viaPlatform.width, fullIsPreview ? 150 : 600);
        QCOMPARE(platform->getOriginalRep(false).width(), 150);
        // The face operations work on the image the analysis kept: the full one while it exists.
        BVXImageTransfer analysedImage{};
        QVERIFY(holder->getAnalysisImage(&analysedImage));
        QCOMPARE(analysedImage.width, fullIsPreview ? 150 : 600);
    }

    // Bytes per pixel and alpha follow the bitmap, whatever its row padding.
    void bitmapLayout_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bytesPerPixel");
        // QImage pads each scanline to a multiple of 4 bytes: 2 RGB pixels take 6 bytes in an
        // 8-byte row.
        QTest::newRow("RGB, 2 pixels in 8-byte rows") << int(QImage::Format_RGB888) << 2 << 3;
        // 3 bytes padded to 4.
        QTest::newRow("RGB, 1 pixel in 4-byte rows") << int(QImage::Format_RGB888) << 1 << 3;
        // 150 bytes padded to 152.
        QTest::newRow("RGB, 50 pixels") << int(QImage::Format_RGB888) << 50 << 3;
        // 20 bytes, no padding.
        QTest::newRow("RGBA, 5 pixels") << int(QImage::Format_RGBA8888) << 5 << 4;
    }
    void bitmapLayout()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, bytesPerPixel);
        QImage preview(width, 40, QImage::Format(format));
        preview.fill(QColor(90, 120, 150));
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(holder->LoadImageFromImageData(preview, preview, nullptr, 100));
        // The result is not checked; the call lets the queued analysis finish before the images
        // are read.
        holder->getPrecalcParams();
        for (bool original : {true, false}) {
            BVXImageTransfer t{};
            QCOMPARE(platform->GetImage(&t, original, true), 0);
            QCOMPARE(t.width, width);
            // The transfer keeps the source's padded stride rather than repacking the rows.
            QCOMPARE(t.stride, int(preview.bytesPerLine()));
            QCOMPARE(t.bytesPerPixel, bytesPerPixel);
            QCOMPARE(bool(t.hasAlpha), bytesPerPixel == 4);
            // The first pixel read through the three channel pointers matches the fill colour in
            // both the original and the corrected image.
            QCOMPARE(QColor(t.data[0][0], t.data[1][0], t.data[2][0]), QColor(90, 120, 150));
        }
    }

    // On the main thread the analysis is queued; on any other thread it is done when the load
    // returns.
    void analysisThread_data()
    {
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("main thread: queued") << false;
        QTest::newRow("worker thread: done before the load returns") << true;
    }
    void analysisThread()
    {
        QFETCH(bool, onWorker);
        const QString path = writeJpeg(QStringLiteral("thread.jpg"), 300, 200);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        // Long enough that a queued analysis is still running when the load has returned.
        s->engine.setFault(BVXTEST_FAULT_CALC_DELAY, onWorker ? 300 : 3000);
        bool loaded = false;
        const auto run = [&] { loaded = load(holder, path, 100); };
        if (onWorker)
            std::thread(run).join();
        else
            run();
        QVERIFY(loaded);
        QVERIFY(holder->precalcQueue());
        // One queued analysis on the main thread, none left on the worker.
        QCOMPARE(holder->precalcQueue()->operationCount(), onWorker ? 0 : 1);
        if (onWorker)
            QVERIFY(s->engine.callCount("BVX_Calc") > 0);
        // Waits for the queued analysis, which empties the queue.
        QVERIFY(holder->getPrecalcParams());
        QCOMPARE(holder->precalcQueue()->operationCount(), 0);
    }

    // A second correction with the same stack has nothing to do: it says so through the
    // progress (total + 1, total) and leaves the image alone.
    void equalStackIsSkipped()
    {
        const QString path = writeJpeg(QStringLiteral("equal.jpg"), 300, 200);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(load(holder, path, 100));
        auto stack = brighteningStack();
        // The progress total both requests report; with numStackRuns() at 2 it is 22.
        const int total = stack->numStackRuns() * 11;

        Progress first, second;
        // Asynchronous: the test polls first until its last call reports the end.
        holder->applyCorrectionFullAsync(stack.get(), progressProc, &first);
        QTRY_VERIFY_WITH_TIMEOUT(first.finished(), vortest::kWaitMs);
        QCOMPARE(first.snapshot().back(), std::make_pair(total, total));
        // A correction that runs starts at step 0.
        QCOMPARE(first.snapshot().front(), std::make_pair(0, total));
        BVXImageTransfer t{};
        QVERIFY(holder->GetImage(&t, false, true));
        const QImage corrected = imageOf(t);

        // The same stack object again, so nothing in the request has changed.
        holder->applyCorrectionFullAsync(stack.get(), progressProc, &second);
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), vortest::kWaitMs);
        // Exactly two calls: the start and the "nothing to do" end, with no steps between.
        const std::vector<std::pair<int, int>> expected = {{0, total}, {total + 1, total}};
        QVERIFY2(second.snapshot() == expected, qPrintable(describe(second.snapshot())));
        QVERIFY(holder->GetImage(&t, false, true));
        QCOMPARE(imageOf(t), corrected);

        // The synchronous preview correction: corrects once, then has nothing to do.
        BVXDetector detector{};
        // Returns true when it corrected the preview, and sets bDone.
        QVERIFY(holder->applyCorrection(stack.get(), &detector, false));
        QVERIFY(detector.bDone);
        // The same stack again leaves the preview alone and returns false.
        QVERIFY(!holder->applyCorrection(stack.get(), &detector, false));
    }

    // Before any correction the corrected image shows the original's pixels; the address
    // GetImage gives for it stays valid and shows each later correction.
    void correctedImageBeforeAndAfterCorrection_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("preview") << false;
        QTest::newRow("full size") << true;
    }
    void correctedImageBeforeAndAfterCorrection()
    {
        QFETCH(bool, full);
        const QString path = writeJpeg(QStringLiteral("lazy.jpg"), 300, 200);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(load(holder, path, 100));
        BVXImageTransfer original{}, before{};
        QVERIFY(holder->GetImage(&original, true, full));
        // Read before any correction: the corrected image already has its own buffer.
        QVERIFY(holder->GetImage(&before, false, full));
        QVERIFY(before.data[0] != original.data[0]);
        const QImage unedited = imageOf(original);
        QCOMPARE(imageOf(before), unedited);

        auto stack = brighteningStack();
        BVXDetector detector{};
        // The full image is corrected asynchronously, the preview synchronously.
        if (full) {
            Progress done;
            holder->applyCorrectionFullAsync(stack.get(), progressProc, &done);
            QTRY_VERIFY_WITH_TIMEOUT(done.finished(), vortest::kWaitMs);
        } else {
            QVERIFY(holder->applyCorrection(stack.get(), &detector, false));
        }
        BVXImageTransfer after{};
        QVERIFY(holder->GetImage(&after, false, full));
        // The same address as before the correction: the corrected buffer is updated in place, so
        // the pointer handed out earlier shows the new pixels.
        QCOMPARE(after.data[0], before.data[0]);
        QVERIFY(imageOf(after) != unedited);
        // The original stays untouched by the correction.
        QCOMPARE(imageOf(original), unedited);
    }

    // A newer request stops the running one at its next step; each request reports to its own
    // callback and user data (null user data too), and a stopped one reports nothing more.
    void newerRequestStopsRunning_data()
    {
        QTest::addColumn<bool>("nullUserData");
        QTest::newRow("user data") << false;
        QTest::newRow("null user data") << true;
    }
    void newerRequestStopsRunning()
    {
        QFETCH(bool, nullUserData);
        const QString path = writeJpeg(QStringLiteral("newer.jpg"), 300, 200);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(load(holder, path, 100));
        auto firstStack = brighteningStack(60);
        // Different strengths keep the second request from counting as equal to the first and
        // being skipped.
        auto secondStack = brighteningStack(90);
        const int total = firstStack->numStackRuns() * 11;

        Progress first, second;
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        // Blocks the first request's worker at step 1 until release is set; gate is captured by
        // copy so the lambda keeps its own handle on the shared state.
        first.onStep = [gate](int step) {
            if (step == 1)
                gate.wait();
        };
        if (nullUserData)
            g_nullUserData = &second;
        holder->applyCorrectionFullAsync(firstStack.get(), progressProc, &first);
        // Waits until the first request is held at step 1 before sending the second.
        QTRY_VERIFY_WITH_TIMEOUT(first.reached(1), vortest::kWaitMs);
        holder->applyCorrectionFullAsync(secondStack.get(), progressProc, nullUserData ? nullptr : &second);
        // The holder already reports the second request's user data while the first is still held.
        QCOMPARE(holder->callbackUserData(), nullUserData ? nullptr : static_cast<void *>(&second));
        // Lets the first request go on; at its next step it sees the newer request and stops.
        release.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(second.finished(), vortest::kWaitMs);
        // Waiting for the queue to drain makes sure the first request can add no more calls before
        // its list is checked.
        QVERIFY(holder->applyQueue()->waitUntilAllOperationsAreFinished(vortest::kWaitMs));

        // Only the start and the held step: the stopped request made no further calls.
        const std::vector<std::pair<int, int>> stopped = {{0, total}, {1, total}};
        QVERIFY2(first.snapshot() == stopped, qPrintable(describe(first.snapshot())));
        const auto calls = second.snapshot();
        QCOMPARE(calls.front(), std::make_pair(0, total));
        QCOMPARE(calls.back(), std::make_pair(total, total));
        // More than start and end, so the second request really ran its steps instead of being
        // skipped.
        QVERIFY2(calls.size() > 3, qPrintable(describe(calls)));
    }

    // A correction cancelled inside the pipeline is not remembered as applied: the same request
    // corrects the image again.
    void cancelledCorrectionIsRedone()
    {
        const QString path = writeJpeg(QStringLiteral("redo.jpg"), 300, 200);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(load(holder, path, 100));
        auto stack = brighteningStack();
        const int total = stack->numStackRuns() * 11;

        Progress cancelled, again;
        cancelled.cancelAt = 5; // a step inside the pipeline
        holder->applyCorrectionFullAsync(stack.get(), progressProc, &cancelled);
        // Steps reach 5 only on the holder's worker; the test waits for it, then for the queue to
        // drain.
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.reached(5), vortest::kWaitMs);
        QVERIFY(holder->applyQueue()->waitUntilAllOperationsAreFinished(vortest::kWaitMs));
        QVERIFY2(!cancelled.finished(), qPrintable(describe(cancelled.snapshot())));
        QCOMPARE(cancelled.snapshot().back().first, 5); // nothing after the cancel

        // Had the cancelled request been remembered, this one would end with (total + 1, total) as
        // in equalStackIsSkipped; it must end with (total, total) instead.
        holder->applyCorrectionFullAsync(stack.get(), progressProc, &again);
        QTRY_VERIFY_WITH_TIMEOUT(again.finished(), vortest::kWaitMs);
        QVERIFY2(again.snapshot().back() == std::make_pair(total, total),
                 qPrintable(describe(again.snapshot())));
        BVXImageTransfer original{}, corrected{};
        QVERIFY(holder->GetImage(&original, true, true));
        QVERIFY(holder->GetImage(&corrected, false, true));
        // The redone correction changed the pixels.
        QVERIFY(imageOf(original) != imageOf(corrected));
    }

    // A raw file is developed upright by its raw engine; a load without a path develops it again.
    void loadsRawFile_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("landscape") << 1 << 64 << 48;
        // Orientation 6 swaps the stored 64 by 48 to 48 by 64.
        QTest::newRow("EXIF orientation 6") << 6 << 48 << 64;
    }
    void loadsRawFile()
    {
        QFETCH(int, orientation);
        QFETCH(int, width);
        QFETCH(int, height);
        dngfixture::Options options;
        options.orientation = orientation;
        const QString path = dir.filePath(QStringLiteral("raw-%1.dng").arg(orientation));
        QVERIFY(dngfixture::write(QFile::encodeName(path).toStdString(), options));
        // handle() is null when the library could not be loaded, which the next check catches.
        LibRawEngine libraw(VOR_LIBRAW_PATH);
        QVERIFY(libraw.handle());
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        // The raw library handle is passed here, with a preview size of 32.
        QVERIFY(holder->LoadImageFromPath(path.toUtf8().constData(), nullptr, 32, nullptr, libraw.handle(),
                                          nullptr, nullptr));
        BVXRawEngine *engine = holder->getRawEngine();
        QVERIFY(engine);
        int w = 0, h = 0;
        holder->getFullWidth(&w, &h);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        std::string camera;
        holder->getImagePropertiesIso(nullptr, &camera, nullptr, nullptr, nullptr, nullptr, nullptr);
        // The camera name the DNG fixture writes.
        QCOMPARE(QString::fromStdString(camera), QStringLiteral("Vorelle Test Body"));
        BVXImageTransfer full{};
        QVERIFY(holder->GetImage(&full, true, true));
        QCOMPARE(full.width, width);
        QCOMPARE(full.height, height);
        QVERIFY(holder->getPrecalcParams());

        // A null path loads the current file again with the same raw engine.
        QVERIFY(holder->LoadImageFromPath(nullptr, nullptr, 32, nullptr, libraw.handle(), nullptr, nullptr));
        QCOMPARE(holder->getRawEngine(), engine);
        QVERIFY(holder->GetImage(&full, true, true));
        QCOMPARE(full.width, width);
        platform.reset(); // the raw engine goes before the library handle
    }

    // Switching to low res drops the full images once the queues are idle.
    void toLowResDropsFullImages()
    {
        const QString path = writeJpeg(QStringLiteral("lowres.jpg"), 600, 400);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        QVERIFY(load(holder, path, 150));
        BVXImageTransfer t{};
        QVERIFY(holder->GetImage(&t, true, true));
        QCOMPARE(t.width, 600);
        // Works here because no correction or analysis is running.
        QVERIFY(holder->toLowRes());
        QVERIFY(holder->isLowRes());
        QVERIFY(holder->GetImage(&t, true, true));
        QCOMPARE(t.width, 150);
        // The full original is gone; only the preview remains.
        QVERIFY(holder->getOriginalRep(true).isNull());
        QCOMPARE(holder->getOriginalRep(false).width(), 150);
    }

    // Batch output of one file: the save settings record is read field by field and the stack
    // corrects the written pixels.
    void processesFileWithSaveSettings_data()
    {
        QTest::addColumn<bool>("resize");
        QTest::addColumn<bool>("doPrecalc");
        QTest::addColumn<int>("outWidth");
        QTest::newRow("as is, own analysis") << false << true << 300;
        // The row name gives the effect of resize mode 8: 300 wide becomes 150.
        QTest::newRow("halved (resize mode 8), own analysis") << true << true << 150;
        // Without its own analysis the batch uses the loaded image's, so this row loads the source
        // first.
        QTest::newRow("as is, the loaded image's analysis") << false << false << 300;
    }
    void processesFileWithSaveSettings()
    {
        QFETCH(bool, resize);
        QFETCH(bool, doPrecalc);
        QFETCH(int, outWidth);
        const QString source = writeJpeg(QStringLiteral("batch.jpg"), 300, 200);
        const QString output = dir.filePath(QStringLiteral("batch-out.jpg"));
        // Removes the previous row's output, so a failed write cannot pass on an old file.
        QFile::remove(output);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        if (!doPrecalc)
            QVERIFY(load(holder, source, 100));
        BVXSaveSettings save{};
        save.bResize = resize;
        save.iResizeMode = 8;
        save.fJpegQuality = 0.9f;
        auto stack = brighteningStack(100);
        // Returns 0 on success.
        QCOMPARE(holder->processImageFromPath(source.toUtf8().constData(), output.toUtf8().constData(),
                                              stack.get(), doPrecalc, &save, nullptr, true, "test", nullptr,
                                              nullptr, nullptr, 1, 1, nullptr, nullptr, nullptr),
                 0);
        const QImage in(source), out(output);
        QCOMPARE(out.width(), outWidth);
        // The aspect is kept: 300 gives 200 and 150 gives 100.
        QCOMPARE(out.height(), outWidth * 2 / 3);
        // Mean gray level over all pixels.
        const auto mean = [](const QImage &img) {
            double sum = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    sum += qGray(img.pixel(x, y));
            return sum / (img.width() * img.height());
        };
        // The output must be at least 2 gray levels brighter on average than the source.
        QVERIFY2(mean(out) > mean(in) + 2,
                 qPrintable(QStringLiteral("%1 vs %2").arg(mean(out)).arg(mean(in))));
    }

    // Files that cannot be read: false, no analysis queued, no image.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // Empty bytes mean the file is never written, so the path does not exist.
        QTest::newRow("missing") << QStringLiteral("missing.jpg") << QByteArray();
        QTest::newRow("not an image") << QStringLiteral("text.jpg") << QByteArray("no pixels here\n");
        QTest::newRow("truncated JPEG header")
            << QStringLiteral("cut.jpg") << QByteArray("\xff\xd8\xff\xe0\x00\x10", 6);
    }
    void unreadableFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(name);
        if (!bytes.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The QFile closes when the block ends, so the bytes are on disk before the load.
            f.write(bytes);
        }
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        BVXImageTransfer t{};
        QCOMPARE(platform->GetImage(&t, true, false), -1); // nothing loaded yet
        QVERIFY(!load(holder, path, 100));
        // The queue may not exist at all, since nothing was ever loaded.
        QVERIFY(!holder->precalcQueue() || holder->precalcQueue()->operationCount() == 0);
        QVERIFY(!holder->getPrecalcParams());
        QCOMPARE(s->engine.callCount("BVX_Calc"), 0);
        QVERIFY(!holder->GetImage(&t, true, false));
        QCOMPARE(platform->GetImage(&t, false, true), -1);
        // Empty images are refused too.
        QVERIFY(!holder->LoadImageFromImageData(QImage(), QImage(), nullptr, 100));
    }

    // A load while a full-size correction waits for a slow analysis: the load stops the
    // correction and ends once the analysis has.
    void loadWhileCorrectionWaitsForAnalysis()
    {
        const QString first = writeJpeg(QStringLiteral("first.jpg"), 300, 200);
        const QString second = writeJpeg(QStringLiteral("second.jpg"), 200, 300);
        PlatformPtr platform = makePlatform(false, 0);
        BVXPlatformMac *holder = platform->holder();
        // The 2000 ms analysis is still running when the correction is requested, so the
        // correction waits for it.
        s->engine.setFault(BVXTEST_FAULT_CALC_DELAY, 2000);
        QVERIFY(load(holder, first, 100));
        auto stack = brighteningStack();
        Progress progress;
        holder->applyCorrectionFullAsync(stack.get(), progressProc, &progress);

        // Shared ownership keeps the promise alive for the detached thread, and secondPath is
        // captured by copy for the same reason.
        auto result = std::make_shared<std::promise<bool>>();
        std::future<bool> loaded = result->get_future();
        const QByteArray secondPath = second.toUtf8();
        std::thread([holder, result, secondPath] {
            result->set_value(holder->LoadImageFromPath(secondPath.constData(), nullptr, 100, nullptr,
                                                        nullptr, nullptr, nullptr));
        }).detach();
        // qFatal rather than QVERIFY: returning from the test would destroy the platform while the
        // detached thread still uses holder.
        if (loaded.wait_for(std::chrono::milliseconds(vortest::kWaitMs)) != std::future_status::ready)
            qFatal("The load is blocked by the waiting correction");
        QVERIFY(loaded.get());
        int width = 0;
        holder->getFullWidth(&width, nullptr);
        // 200 is the second file's width, so the second load replaced the first.
        QCOMPARE(width, 200);
    }
};

VOR_TEST_MAIN(HolderTest)
#include "tst_holder.moc"
