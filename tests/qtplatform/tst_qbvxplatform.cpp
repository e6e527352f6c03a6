/*
 * Tests QBVXPlatform, the Qt wrapper around an IBVXPlatform, against FakePlatform objects that
 * record calls and return results set by each test. Platforms the wrapper creates itself come from
 * fakeCreate and fakeCreateCopy; init installs them as factories, and they log their arguments in
 * g_log. Other tests wrap the per-test fake directly and borrow it, so the wrapper does not
 * release it. AI engines are made by writing model text to a file and loading it through a library
 * opened once in initTestCase; cleanup releases them all and checks that none is left alive. The
 * tests cover ownership and creation modes, image hand-over and copies, orientation, masks,
 * coordinate scaling, faces, preparing corrections, AI detection and the static resize routines.
 */
#include "fakeplatform.h"
#include "standinlibs.h"
#include "vortest.h"

#include "environment/environment.h"
#include "environment/sdengineholder.h"
#include "params/bvxdefaults.h"
#include "params/qbvxparams.h"
#include "platform/qbvxplatform.h"

#include <QColorSpace>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

using vortest::FakePlatform;

namespace {

// What the platform factories were asked for, and the fake platforms they handed out.
struct FactoryLog
{
    // Arguments of the latest fakeCreate call; precalcMode stays −1 until a call happens.
    QByteArray productId, binDir, workDir, lutDir;
    bool lowRes = false;
    int precalcMode = -1;
    // Arguments of the latest fakeCreateCopy call.
    IBVXPlatform *copySource = nullptr;
    int copyPreviewSize = 0;
    bool copyLowRes = false;
    bool copyLowResPrecalc = false;
    // Every platform either factory handed out, owned here so the pointers stay valid until g_log
    // is reset.
    std::vector<std::unique_ptr<FakePlatform>> made;
};
// Global because the factories are plain function pointers with no context; it is reset in both
// init and cleanup.
FactoryLog g_log;

IBVXPlatform *fakeCreate(const char *productId, const char *binDir, const char *workDir, const char *lutDir,
                         bool lowRes, int precalcMode)
{
    g_log.productId = productId;
    g_log.binDir = binDir;
    g_log.workDir = workDir;
    g_log.lutDir = lutDir;
    g_log.lowRes = lowRes;
    g_log.precalcMode = precalcMode;
    // Each call makes a new fake, so made.size() counts creations and made[0] is the first one.
    g_log.made.push_back(std::make_unique<FakePlatform>());
    return g_log.made.back().get();
}

IBVXPlatform *fakeCreateCopy(IBVXPlatform *platform, int previewSize, bool lowRes, bool lowResPrecalc)
{
    g_log.copySource = platform;
    g_log.copyPreviewSize = previewSize;
    g_log.copyLowRes = lowRes;
    g_log.copyLowResPrecalc = lowResPrecalc;
    g_log.made.push_back(std::make_unique<FakePlatform>());
    return g_log.made.back().get();
}

// A 3 x 2 image whose six pixels all differ.
QImage asymmetric()
{
    QImage image(3, 2, QImage::Format_RGB888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, qRgb(40 * x + 10, 100 * y + 20, 7 * (x + 3 * y)));
    return image;
}

QImage filled(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    // A plain RGB888 image of one colour, for tests where only the size matters.
    image.fill(colour);
    return image;
}

BVX_FACE faceWithId(int id)
{
    BVX_FACE f;
    // A face zeroed except for its id.
    std::memset(&f, 0, sizeof f);
    f.id = id;
    return f;
}

// Rows of hex RGB values with alpha masked off, rows joined by " / ", so two images compare by
// layout in one readable string.
QString layoutText(const QImage &image)
{
    QStringList rows;
    for (int y = 0; y < image.height(); ++y) {
        QStringList row;
        for (int x = 0; x < image.width(); ++x)
            row << QString::number(image.pixel(x, y) & 0xffffff, 16);
        rows << row.join(' ');
    }
    return rows.join(" / ");
}

} // namespace

// Lets the Modes flags travel through QTest data columns.
Q_DECLARE_METATYPE(QBVXPlatform::Modes)

class TestQBVXPlatform : public QObject
{
    Q_OBJECT
    DynamicLibrary m_aiLib;
    standins::AITestApi ai;
    // Rebuilt in init for each test. The wrapper borrows this fake, so cleanup must reset the
    // wrapper first.
    std::unique_ptr<FakePlatform> fake;
    std::unique_ptr<QBVXPlatform> wrapper;
    // Every engine made through engine(), released in cleanup.
    std::vector<IBVXAIEngine *> engines;

    IBVXAIEngine *engine(const QString &name, const QString &model)
    {
        // The model file goes under the test home with the given name, so a test can make several
        // engines.
        const QString path = QDir(vortest::homeDir()).filePath(name);
        writeFile(path, model);
        IBVXAIEngine *e = ai.create(path.toUtf8().constData());
        // A missing engine ends the run at once, instead of testing with a null engine.
        if (!e)
            qFatal("no engine for %s", qPrintable(path));
        engines.push_back(e);
        return e;
    }

    static void writeFile(const QString &path, const QString &text)
    {
        // Creates missing parent folders first; a file that cannot be opened ends the run.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(text.toUtf8());
    }

private slots:
    void initTestCase()
    {
        // The engine library is opened and resolved once for the whole test case; init only resets
        // its state.
        standins::open(m_aiLib, EngineLoader::aiEngineLibraryName());
        ai.resolve(m_aiLib);
    }

    void init()
    {
        vortest::resetEnvironment();
        ai.reset();
        g_log = FactoryLog();
        // Wrappers created from modes in any test use the logging factories and never reach a real
        // platform.
        QBVXPlatform::setFactories({&fakeCreate, &fakeCreateCopy});
        fake = std::make_unique<FakePlatform>();
        // true: the wrapper borrows the fake and never releases it, as borrowedIsNotReleased
        // checks.
        wrapper = std::make_unique<QBVXPlatform>(fake.get(), true);
    }

    void cleanup()
    {
        // The wrapper goes before the fake it points to, and the factories are cleared before the
        // environment is reset.
        wrapper.reset();
        fake.reset();
        QBVXPlatform::setFactories({});
        Environment::resetToDefaults();
        // Engines are released only after the wrapper is gone, and the live count must then be 0,
        // so an engine the wrapper failed to release fails the test.
        for (IBVXAIEngine *e : engines)
            e->release();
        engines.clear();
        g_log = FactoryLog();
        QCOMPARE(ai.liveEngines(), 0);
    }

    // ---- Life -----------------------------------------------------------------------------------

    void modes_data()
    {
        QTest::addColumn<QBVXPlatform::Modes>("modes");
        QTest::addColumn<bool>("lowRes");
        QTest::addColumn<int>("precalcMode");
        QTest::addColumn<bool>("singleThreaded");
        using P = QBVXPlatform;
        // LOWRES_ONLY sets the low-res flag. LOWRES_PRECALC adds 1 and NO_PRECALC adds 2 to the
        // precalc mode, so both together give 3.
        QTest::newRow("none") << P::Modes() << false << 0 << false;
        QTest::newRow("low-res only") << P::Modes(P::LOWRES_ONLY) << true << 0 << false;
        QTest::newRow("low-res analysis") << P::Modes(P::LOWRES_PRECALC) << false << 1 << false;
        QTest::newRow("no analysis") << P::Modes(P::NO_PRECALC) << false << 2 << false;
        QTest::newRow("low-res only, no analysis") << (P::LOWRES_ONLY | P::NO_PRECALC) << true << 2 << false;
        QTest::newRow("both analysis modes") << (P::LOWRES_PRECALC | P::NO_PRECALC) << false << 3 << false;
        QTest::newRow("single-threaded") << P::Modes(P::SINGLETHREADED_BVX) << false << 0 << true;
    }
    void modes()
    {
        QFETCH(QBVXPlatform::Modes, modes);
        QFETCH(bool, lowRes);
        QFETCH(int, precalcMode);
        QFETCH(bool, singleThreaded);
        // Distinct addresses compared only by identity: each must arrive in the matching slot of
        // the created platform.
        auto *colour = reinterpret_cast<IBVXAIEngine *>(0x10);
        auto *front = reinterpret_cast<IBVXAIEngine *>(0x20);
        auto *back = reinterpret_cast<IBVXAIEngine *>(0x30);
        auto *mesh = reinterpret_cast<IBVXAIEngine *>(0x40);
        auto *shape = reinterpret_cast<IBVXAIEngine *>(0x50);
        auto *delegate = reinterpret_cast<IBVXProcessingDelegate *>(0x60);
        Environment::setAiEngineAicolor(colour);
        Environment::setAiEngineFDfront(front);
        Environment::setAiEngineFDback(back);
        Environment::setAiEngineFacemesh(mesh);
        Environment::setAiEngineFaceshape(shape);
        Environment::setProcessingDelegate(delegate);
        FakePlatform *made = nullptr;
        {
            // Owning constructor: one factory call, whose result the wrapper exposes and releases
            // once at the end of this scope.
            QBVXPlatform owned("vorelle-test", "/bin/é", "/work", "/luts", modes);
            QCOMPARE(g_log.made.size(), std::size_t(1));
            made = g_log.made[0].get();
            QCOMPARE(owned.platform(), made);
            QCOMPARE(g_log.lowRes, lowRes);
            QCOMPARE(g_log.precalcMode, precalcMode);
            QCOMPARE(g_log.productId, QByteArray("vorelle-test"));
            // The bin folder reaches the factory as UTF-8.
            QCOMPARE(g_log.binDir, QStringLiteral("/bin/é").toUtf8());
            QCOMPARE(g_log.lutDir, QByteArray("/luts"));
            QCOMPARE(made->singleThreaded, singleThreaded);
            QCOMPARE(made->callCount("setSingleThreaded"), singleThreaded ? 1 : 0);
            // Engine slots 0 to 4 take colour, front, back, face mesh and face shape, in that
            // order.
            QCOMPARE(made->engines[0], colour);
            QCOMPARE(made->engines[1], front);
            QCOMPARE(made->engines[2], back);
            QCOMPARE(made->engines[3], mesh);
            QCOMPARE(made->engines[4], shape);
            QCOMPARE(made->delegate, delegate);
            QCOMPARE(made->releaseCount, 0);
        }
        QCOMPARE(made->releaseCount, 1);
        // Clears the engine addresses from the environment so later tests do not see them.
        Environment::resetToDefaults();
    }

    void environmentFolders()
    {
        Environment::setProductId("vorelle-folders");
        Environment::setBinDirectory(QStringLiteral("/opt/vorelle/bin"));
        Environment::setWorkDirectory(vortest::homeDir() + QStringLiteral("/work"));
        // With modes only, the product id and folders come from the environment and the LUT folder
        // from looksLocation.
        QBVXPlatform owned(QBVXPlatform::LOWRES_ONLY);
        QCOMPARE(g_log.productId, QByteArray("vorelle-folders"));
        QCOMPARE(g_log.binDir, QByteArray("/opt/vorelle/bin"));
        QCOMPARE(g_log.workDir, Environment::workDirectory().toUtf8());
        QCOMPARE(g_log.lutDir, Environment::looksLocation().toUtf8());
        QVERIFY(g_log.lowRes);
    }

    void borrowedIsNotReleased()
    {
        {
            // false: this wrapper owns the fake and releases it when it is destroyed.
            QBVXPlatform owning(fake.get(), false);
        }
        QCOMPARE(fake->releaseCount, 1);
        wrapper.reset();
        // Destroying the borrowing wrapper leaves the count at 1.
        QCOMPARE(fake->releaseCount, 1);
    }

    // The copy's engine gets no AI engines, no processing delegate and no single-thread switch,
    // whatever the source has and the modes ask.
    void copyGetsNoEnginesNorDelegate()
    {
        auto *colour = reinterpret_cast<IBVXAIEngine *>(0x10);
        auto *delegate = reinterpret_cast<IBVXProcessingDelegate *>(0x60);
        Environment::setAiEngineAicolor(colour);
        Environment::setProcessingDelegate(delegate);
        std::unique_ptr<QBVXPlatform> copy(
            wrapper->createCopy(QBVXPlatform::LOWRES_ONLY | QBVXPlatform::SINGLETHREADED_BVX));
        QVERIFY(copy);
        // The copy has no QObject parent, so the caller owns it and deletes it here.
        QVERIFY(!copy->parent());
        QCOMPARE(g_log.copySource, fake.get());
        QCOMPARE(g_log.copyPreviewSize, 1200);
        QVERIFY(g_log.copyLowRes);
        QVERIFY(!g_log.copyLowResPrecalc);
        FakePlatform *made = g_log.made.at(0).get();
        QCOMPARE(copy->platform(), made);
        for (IBVXAIEngine *engine : made->engines)
            QCOMPARE(engine, nullptr);
        QCOMPARE(made->delegate, nullptr);
        QVERIFY(!made->singleThreaded);
        copy.reset();
        QCOMPARE(made->releaseCount, 1);
        Environment::resetToDefaults();
    }

    // ---- Images ---------------------------------------------------------------------------------

    void getImageSharesRgb()
    {
        fake->setAllImages(asymmetric());
        QImage image;
        // With arguments false, true the result is an RGB888 image over the platform's own pixels,
        // marked "platform" in its owned text.
        QCOMPARE(wrapper->getImage(image, false, true), 0);
        QCOMPARE(image.text("owned"), QStringLiteral("platform"));
        QCOMPARE(image.format(), QImage::Format_RGB888);
        QCOMPARE(image.constBits(), static_cast<const uchar *>(fake->transfer(false, true).data[0]));
        QCOMPARE(layoutText(image), layoutText(asymmetric()));
        // Shared: it shows the next correction.
        QCOMPARE(wrapper->applyCorrection(nullptr, nullptr, QBVXAIDetection(), false), -1);
        QBVXParams params(4);
        QCOMPARE(wrapper->applyCorrection(&params, nullptr, QBVXAIDetection(), true), 0);
        // The shared image now shows the corrected pixels; the expected first pixel is the
        // complement of the original.
        QCOMPARE(image.pixel(0, 0) & 0xffffff, ~asymmetric().pixel(0, 0) & 0xffffff);
    }

    // The dumps replace files of fixed names in the shared data folder: links found at those names
    // are replaced, the files they point to are never written.
    void dumpReplacesLinks()
    {
        fake->setAllImages(asymmetric());
        // The shared folder under the generic data location, emptied first so the name list holds
        // only this run's dumps.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               QStringLiteral("/Calderwyn/Brivex Quenta Shared");
        QDir(folder).removeRecursively();
        QCOMPARE(wrapper->dumpRaw(true, true), 0);
        // The raw dump, and the TIFF one where Qt has a TIFF writer.
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(!names.filter(QStringLiteral(".raw")).isEmpty());
        QMap<QString, QByteArray> dumped;
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        for (const QString &name : names) {
            QFile f(folder + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            dumped.insert(name, f.readAll());
            f.close();
            // Each dump is replaced by a link to a file outside the folder that holds "victim".
            writeFile(outside.filePath(name), QStringLiteral("victim"));
            QVERIFY(f.remove());
            QVERIFY(QFile::link(outside.filePath(name), folder + QLatin1Char('/') + name));
        }
        QCOMPARE(wrapper->dumpRaw(true, true), 0);
        // The second dump must keep the same names, each a regular file again with the first
        // dump's bytes, and must leave the outside files unchanged.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), names);
        for (const QString &name : names) {
            QFile victim(outside.filePath(name));
            QVERIFY(victim.open(QIODevice::ReadOnly));
            QCOMPARE(victim.readAll(), QByteArray("victim"));
            const QFileInfo info(folder + QLatin1Char('/') + name);
            QVERIFY2(info.isFile() && !info.isSymLink(), qPrintable(name));
            QFile f(info.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), dumped.value(name));
        }
    }

    // A write to a handed-out image never reaches the platform's memory.
    void getImageWriteCopies()
    {
        fake->setAllImages(asymmetric());
        const uchar *platformPixels = fake->transfer(true, false).data[0];
        // 3 bytes × 3 pixels × 2 rows: the 18 bytes of the platform's packed RGB image.
        const QByteArray before(reinterpret_cast<const char *>(platformPixels), 3 * 3 * 2);
        QImage image;
        QCOMPARE(wrapper->getImage(image, true, false), 0);
        image.setPixel(0, 0, qRgb(1, 2, 3));
        // Writes go both through setPixel and through the raw bits.
        image.bits()[5] = 99;
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(platformPixels), 3 * 3 * 2), before);
        QCOMPARE(image.pixel(0, 0), qRgb(1, 2, 3));
        // Also when the wrapper asked for the same image again in between.
        QImage again;
        QCOMPARE(wrapper->getImage(again, true, false), 0);
        // copy outlives again, so the fill writes into pixels the wrapper has let go of; the
        // platform must still be untouched.
        QImage copy = again;
        again = QImage();
        copy.fill(Qt::black);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(platformPixels), 3 * 3 * 2), before);
    }

    // For a display of another colour space the image is a converted copy; the platform's
    // pixels stay as they are.
    void getImageDisplayColourSpace()
    {
        // A Display P3 display, checked to differ from sRGB so that a conversion is needed.
        const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        Environment::setDisplayColorSpace(icc.constData(), icc.size());
        QVERIFY(Environment::displayColorSpace() != QColorSpace(QColorSpace::SRgb));
        fake->setAllImages(asymmetric());
        const uchar *platformPixels = fake->transfer(true, true).data[0];
        const QByteArray before(reinterpret_cast<const char *>(platformPixels), 3 * 3 * 2);
        QImage image;
        QCOMPARE(wrapper->getImage(image, true, true), 0);
        QCOMPARE(image.text("owned"), QStringLiteral("app"));
        QCOMPARE(image.colorSpace(), Environment::displayColorSpace());
        // The converted copy has its own pixels, and the platform's 18 bytes are unchanged.
        QVERIFY(image.constBits() != platformPixels);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(platformPixels), 3 * 3 * 2), before);
    }

    void getImageBlueFirstIsCopy()
    {
        // The extra flags make the fake hand out blue-first data, as the test's name says. The
        // wrapper must return an RGBA8888 copy whose layout reads like the original.
        fake->setAllImages(asymmetric(), true, true);
        QImage image;
        QCOMPARE(wrapper->getImage(image, false, false), 0);
        QCOMPARE(image.text("owned"), QStringLiteral("app"));
        QCOMPARE(image.format(), QImage::Format_RGBA8888);
        QCOMPARE(layoutText(image), layoutText(asymmetric()));
        QBVXParams params(4);
        // A correction changes the platform, not the copy already handed out.
        QCOMPARE(wrapper->applyCorrection(&params, nullptr, QBVXAIDetection(), false), 0);
        QCOMPARE(layoutText(image), layoutText(asymmetric()));
        // The platform did change.
        QImage next;
        QCOMPARE(wrapper->getImage(next, false, false), 0);
        QVERIFY(layoutText(next) != layoutText(asymmetric()));
    }

    void getImageFailures_data()
    {
        QTest::addColumn<int>("platformStatus");
        QTest::addColumn<bool>("dropData");
        QTest::addColumn<int>("expected");
        // A platform status is returned as it is, and a missing data pointer gives −1; in both
        // cases the image is cleared.
        QTest::newRow("platform status") << -5 << false << -5;
        QTest::newRow("no data pointer") << 0 << true << -1;
    }
    void getImageFailures()
    {
        QFETCH(int, platformStatus);
        QFETCH(bool, dropData);
        QFETCH(int, expected);
        fake->setAllImages(asymmetric());
        QImage image = asymmetric();
        fake->setResult("GetImage", platformStatus);
        if (dropData)
            fake->transfer(true, true).data[0] = nullptr;
        QCOMPARE(wrapper->getImage(image, true, true), expected);
        QVERIFY(image.isNull());
        QBVXPlatform none(nullptr, true);
        // A wrapper with no platform also gives −1.
        QCOMPARE(none.getImage(image, true, true), -1);
    }

    void originalBuffer()
    {
        fake->setImage(true, false, asymmetric(), true, false, 4);
        int width = -1, height = -1, stride = -1, alpha = -1, bgr = -1;
        // Returns the platform's own pointer and reports 3 × 2, stride 16, alpha on and RGB order.
        QCOMPARE(wrapper->getOriginalFullBuffer8(&width, &height, &stride, &alpha, &bgr, false),
                 fake->transfer(true, false).data[0]);
        QCOMPARE(QList<int>({width, height, stride, alpha, bgr}), QList<int>({3, 2, 16, 1, 0}));
        // The full buffer in blue-first order without alpha: packed rows of 3 × 3 = 9 bytes.
        fake->setImage(true, true, asymmetric(), false, true);
        QVERIFY(wrapper->getOriginalFullBuffer8(&width, &height, &stride, &alpha, &bgr, true));
        QCOMPARE(QList<int>({width, height, stride, alpha, bgr}), QList<int>({3, 2, 9, 0, 1}));
        fake->setImage(true, true, QImage());
        // A null image gives a null pointer and width 0.
        QVERIFY(!wrapper->getOriginalFullBuffer8(&width, &height, &stride, &alpha, &bgr, true));
        QCOMPARE(width, 0);
    }

    // Each EXIF orientation shows the stored 3 x 2 image upright: display pixel (x, y) is stored
    // pixel f(x, y), as the EXIF definitions give it.
    void thumbnailOrientations_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("blueFirst");
        // All eight EXIF orientations, one blue-first case, and 0, which the default branch treats
        // like 1.
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o << false;
        QTest::newRow("orientation 6, blue first") << 6 << true;
        QTest::newRow("orientation 0 is upright") << 0 << false;
    }
    void thumbnailOrientations()
    {
        QFETCH(int, orientation);
        QFETCH(bool, blueFirst);
        const QImage stored = asymmetric();
        const int w = stored.width(), h = stored.height();
        fake->setThumbnail(stored, orientation, false, blueFirst);
        QImage thumb;
        QCOMPARE(wrapper->getThumbnail(thumb, QStringLiteral("/pics/ä.jpg"), QSize(3, 3)), 0);
        // The path reaches the platform as UTF-8, the thumbnail is released before the call
        // returns, and the image is the wrapper's own.
        QCOMPARE(fake->lastPath, QStringLiteral("/pics/ä.jpg").toStdString());
        QCOMPARE(fake->liveThumbnails, 0);
        QCOMPARE(thumb.text("owned"), QStringLiteral("app"));
        // Orientations 5 to 8 swap the axes, so the 3 × 2 stored image shows as 2 × 3.
        const bool turned = orientation >= 5 && orientation <= 8;
        QCOMPARE(thumb.size(), turned ? QSize(h, w) : QSize(w, h));
        for (int y = 0; y < thumb.height(); ++y)
            for (int x = 0; x < thumb.width(); ++x) {
                QPoint s;
                switch (orientation) {
                case 2:
                    s = QPoint(w - 1 - x, y);
                    break;
                case 3:
                    s = QPoint(w - 1 - x, h - 1 - y);
                    break;
                case 4:
                    s = QPoint(x, h - 1 - y);
                    break;
                case 5:
                    s = QPoint(y, x);
                    break; // transpose
                case 6:
                    // Example: display (0, 0) of the 2 × 3 thumbnail is stored (0, 1), the
                    // bottom-left pixel, which a clockwise turn brings to the top-left.
                    s = QPoint(y, h - 1 - x);
                    break; // quarter turn clockwise
                case 7:
                    s = QPoint(w - 1 - y, h - 1 - x);
                    break; // transverse
                case 8:
                    s = QPoint(w - 1 - y, x);
                    break; // quarter turn anticlockwise
                default:
                    s = QPoint(x, y);
                    break;
                }
                QVERIFY2((thumb.pixel(x, y) & 0xffffff) == (stored.pixel(s) & 0xffffff),
                         qPrintable(QStringLiteral("display (%1, %2)").arg(x).arg(y)));
            }
    }

    void thumbnailFailure()
    {
        QImage thumb = asymmetric();
        fake->setResult("CreateThumbnail", -7);
        // The status is passed back and the image is left as it was.
        QCOMPARE(wrapper->getThumbnail(thumb, QStringLiteral("/x.jpg"), QSize(10, 10)), -7);
        QCOMPARE(thumb.size(), QSize(3, 2));
    }

    // The first record shows its mask in red, the second in blue, the mask value as alpha.
    void maskColours()
    {
        const int v = 90;
        QImage first(2, 1, QImage::Format_RGBA8888), second(2, 1, QImage::Format_RGBA8888);
        for (int x = 0; x < 2; ++x) {
            uchar *a = first.scanLine(0) + 4 * x;
            uchar *b = second.scanLine(0) + 4 * x;
            // The first input holds the value in its third byte and the second in its first byte,
            // so the output colour depends on the record, not on the input channel.
            const uchar pa[4] = {0, 0, uchar(v + x), uchar(v + x)};
            const uchar pb[4] = {uchar(v + x), 0, 0, uchar(v + x)};
            std::memcpy(a, pa, 4);
            std::memcpy(b, pb, 4);
        }
        fake->setMasks(first, second);
        QBVXParams params(4);
        QImage red, blue;
        // Red for record 1 and blue for record 2, as ARGB32_Premultiplied images; pixel x = 1
        // carries 91 and pixel x = 0 carries 90.
        QCOMPARE(wrapper->getMask(red, blue, 1, 2, QSize(400, 200), &params), 0);
        QCOMPARE(fake->liveThumbnails, 0);
        QCOMPARE(red.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(red.pixel(1, 0), qRgba(v + 1, 0, 0, v + 1));
        QCOMPARE(blue.pixel(0, 0), qRgba(0, 0, v, v));
        QCOMPARE(red.text("owned"), QStringLiteral("app"));
        QCOMPARE(blue.text("owned"), QStringLiteral("app"));
        fake->setResult("CreateMask", -1);
        // A failed mask creation returns the platform's status.
        QCOMPARE(wrapper->getMask(red, blue, 1, 1, QSize(400, 200), &params), -1);
    }

    void transforms_data()
    {
        QTest::addColumn<bool>("fullReadable");
        QTest::addColumn<bool>("toFull");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("expectedPoint");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expectedRect");
        // Preview 100 x 50, full 400 x 300.
        QTest::newRow("to full") << true << true << QPoint(10, 10) << QPoint(40, 60) << QRect(10, 10, 20, 5)
                                 << QRect(40, 60, 80, 30);
        // The scale is 4 across and 6 down. (10, 10) maps to (40, 60). Going back, 399 / 4 and 299
        // / 6 truncate to 99 and 49, and the rect (3, 5, 7, 7) shrinks to (0, 0, 1, 1).
        QTest::newRow("to preview truncates")
            << true << false << QPoint(399, 299) << QPoint(99, 49) << QRect(3, 5, 7, 7) << QRect(0, 0, 1, 1);
        // 30,000,000 × 4 still fits in an int.
        QTest::newRow("large coordinates") << true << true << QPoint(30000000, 0) << QPoint(120000000, 0)
                                           << QRect(0, 0, 1, 1) << QRect(0, 0, 4, 6);
        // Without a readable full image, every result is zero and the full size is 0 × 0.
        QTest::newRow("full image missing")
            << false << true << QPoint(10, 10) << QPoint(0, 0) << QRect(10, 10, 20, 5) << QRect(0, 0, 0, 0);
    }
    void transforms()
    {
        QFETCH(bool, fullReadable);
        QFETCH(bool, toFull);
        QFETCH(QPoint, point);
        QFETCH(QPoint, expectedPoint);
        QFETCH(QRect, rect);
        QFETCH(QRect, expectedRect);
        fake->setImage(true, false, filled(100, 50, qRgb(1, 2, 3)));
        if (fullReadable)
            fake->setImage(true, true, filled(400, 300, qRgb(1, 2, 3)));
        QCOMPARE(wrapper->transformPoint(point, toFull), expectedPoint);
        QCOMPARE(wrapper->transformRect(rect, toFull), expectedRect);
        QCOMPARE(wrapper->lowResImageSize(), QSize(100, 50));
        QCOMPARE(wrapper->fullResImageSize(), fullReadable ? QSize(400, 300) : QSize(0, 0));
    }

    void needImage()
    {
        BVX_FACE *faces = nullptr;
        BVX_FACE_FD *fd = nullptr;
        int count = -1;
        BVX_HISTOGRAM histogram;
        // Before any image is loaded these return −3 without calling the platform.
        QCOMPARE(wrapper->getFaceList(&faces, &count), -3);
        QCOMPARE(wrapper->getFaceListFD(&fd, &count), -3);
        QCOMPARE(wrapper->getHistogram(&histogram, nullptr, true), -3);
        QVERIFY(!fake->calls.contains("GetFaceList") && !fake->calls.contains("GetHistogram"));
        fake->setAllImages(asymmetric());
        fake->faces = {faceWithId(4)};
        QCOMPARE(wrapper->getFaceList(&faces, &count), 0);
        QCOMPARE(count, 1);
        QCOMPARE(faces[0].id, 4);
        fake->setResult("GetFaceListFD", -1);
        QCOMPARE(wrapper->getFaceListFD(&fd, &count), -1);
        QCOMPARE(wrapper->getHistogram(&histogram, nullptr, true), 0);
    }

    // ---- Faces ----------------------------------------------------------------------------------

    void addFacesIds_data()
    {
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<int>("listStatus");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<int>("expectedId");
        // The added face gets one past the largest id, but never less than 2: ids 1 and 5 give 6,
        // and an empty list or ids 0 and −3 give 2. An unreadable list gives 1.
        QTest::newRow("ids 1 and 5") << QList<int>{1, 5} << 0 << 1 << 0 << 6;
        QTest::newRow("empty list") << QList<int>{} << 0 << 1 << 0 << 2;
        QTest::newRow("ids 0 and negative") << QList<int>{0, -3} << 0 << 1 << 0 << 2;
        QTest::newRow("unreadable list") << QList<int>{7} << -1 << 1 << 0 << 1;
        // A count of 2 is refused with −1 before AddFaces is called, and the id stays 99.
        QTest::newRow("two faces refused") << QList<int>{1} << 0 << 2 << -1 << 99;
    }
    void addFacesIds()
    {
        QFETCH(QList<int>, ids);
        QFETCH(int, listStatus);
        QFETCH(int, count);
        QFETCH(int, expectedStatus);
        QFETCH(int, expectedId);
        for (int id : ids)
            fake->faces.push_back(faceWithId(id));
        fake->setResult("GetFaceList", listStatus);
        BVX_FACE added = faceWithId(99);
        QCOMPARE(wrapper->addFaces(&added, count), expectedStatus);
        QCOMPARE(added.id, expectedId);
        // AddFaces is called once on success, and the new face ends the fake's list with the
        // assigned id.
        QCOMPARE(fake->callCount("AddFaces"), expectedStatus == 0 ? 1 : 0);
        if (expectedStatus == 0)
            QCOMPARE(fake->faces.back().id, expectedId);
    }

    void fromList()
    {
        // An empty list gives null.
        QVERIFY(!QBVXPlatform::fromBVXQList({}));
        BVX_FACE f = faceWithId(3);
        f.x = 11;
        f.w = 12;
        f.angle = 9;
        f.eye1X = 100;
        f.eye1Y = 50;
        f.eye2X = 160;
        f.eye2Y = 50;
        f.landmarkCount = 5;
        f.reserved1[0] = 8;
        // The copy keeps the id, geometry and eyes, but clears landmarkCount and the reserved
        // bytes.
        std::unique_ptr<BVX_FACE[]> copy(QBVXPlatform::fromBVXQList({f, faceWithId(4)}));
        QVERIFY(copy);
        QCOMPARE(copy[0].id, 3);
        QCOMPARE(copy[0].eye2X, 160);
        QCOMPARE(copy[0].landmarkCount, 0);
        QCOMPARE(copy[0].reserved1[0], uchar(0));
        QCOMPARE(copy[1].id, 4);
    }

    void facemesh_data()
    {
        QTest::addColumn<int>("faces");
        QTest::addColumn<int>("perFace");
        QTest::addColumn<bool>("passed");
        // Only 478 landmarks a face, or no faces at all, reach the platform; 468 a face and a
        // negative count are dropped.
        QTest::newRow("478 a face") << 2 << 478 << true;
        QTest::newRow("468 a face") << 2 << 468 << false;
        QTest::newRow("no faces") << 0 << 0 << true;
        QTest::newRow("negative count") << -1 << 478 << false;
    }
    void facemesh()
    {
        QFETCH(int, faces);
        QFETCH(int, perFace);
        QFETCH(bool, passed);
        // Three floats a landmark; a negative face count is held at zero for the buffer size.
        std::vector<float> landmarks(std::size_t(std::max(faces, 0)) * std::size_t(perFace) * 3, 1.5f);
        wrapper->setDetectionFacemesh(faces, landmarks.data(), perFace);
        QCOMPARE(fake->callCount("setDetectionFacemesh"), passed ? 1 : 0);
        if (passed)
            QCOMPARE(fake->facemeshFaces, faces);
        // A wrapper without a platform takes the call as well.
        QBVXPlatform none(nullptr, true);
        none.setDetectionFacemesh(faces, landmarks.data(), perFace);
    }

    // ---- Corrections ----------------------------------------------------------------------------

    // The automatic skin tone and second pass are prepared on a copy: the document's layer 0 keeps
    // its automatic switches, and the same stack gives the same record every time.
    void correctionsLeaveDocumentUnchanged()
    {
        fake->autoSkintoneA = 60;
        fake->autoSkintoneB = 20;
        QBVXParams params(4);
        BVXParams &l0 = params.layers[0];
        l0.bSkintoneAuto = true;
        l0.iSkintoneStrengthLut = 80;
        l0.iSkintoneStrengthExposure = 40;
        l0.iSkintoneAutoStrength = 50;
        l0.dp2_bEnable = true;
        l0.dp2_bAuto = true;
        l0.dp2_iContrast = 12;
        BVXParamsStack unused;
        // The stack is built once before the snapshot, so the byte comparisons below measure only
        // the correction calls.
        params.ToBVXParamsStack(&unused);
        const BVXParams before = l0;
        QBVXAIDetection detection;
        detection.sceneClass = 7;
        detection.skinTone = 3;
        detection.valid = 1;
        detection.aiColorValid = 1;
        detection.redDelta = -7;
        detection.blueDelta = 9;
        BVXDetector detector;
        std::memset(&detector, 0, sizeof detector);
        // The layer passed on uses the automatic strengths 60 and 20 at 50 %, giving 30 and 10,
        // together with the detected type 3 and the detected deltas. Contrast is 0, gamma is 1,
        // and both automatic switches are off.
        QCOMPARE(wrapper->applyCorrection(&params, &detector, detection, true), 0);
        QCOMPARE(fake->lastDetector, &detector);
        QVERIFY(fake->lastNeedFull);
        QCOMPARE(fake->lastLayers.size(), std::size_t(4));
        const BVXParams first = fake->lastLayers[0];
        QCOMPARE(first.iSkintoneType, 3);
        QCOMPARE(first.iSkintoneStrengthLut, 30);
        QCOMPARE(first.iSkintoneStrengthExposure, 10);
        QVERIFY(!first.bSkintoneAuto);
        QCOMPARE(first.dp2_iDeltaR, -7);
        QCOMPARE(first.dp2_iDeltaB, 9);
        QCOMPARE(first.dp2_iContrast, 0);
        QCOMPARE(first.dp2_fGamma, 1.0f);
        QVERIFY(!first.dp2_bAuto && first.dp2_bEnable);
        // The caller's layer 0 is byte for byte as before.
        QVERIFY(std::memcmp(&l0, &before, sizeof before) == 0);

        QSignalSpy progress(wrapper.get(), &QBVXPlatform::progress);
        // The asynchronous full-size path builds the same layer 0 and emits progress 3 times,
        // ending at 3 of 3.
        QCOMPARE(wrapper->applyCorrectionFullAsync(&params, &detector, detection), 0);
        QVERIFY(std::memcmp(&fake->lastLayers[0], &first, sizeof first) == 0);
        QVERIFY(std::memcmp(&l0, &before, sizeof before) == 0);
        QCOMPARE(progress.count(), 3);
        QCOMPARE(progress.last(), QVariantList({3, 3}));
    }

    void prepareForApply_data()
    {
        QTest::addColumn<int>("skinTone");
        QTest::addColumn<int>("aiColorValid");
        QTest::addColumn<int>("valid");
        QTest::addColumn<int>("expectedLut");
        QTest::addColumn<int>("expectedType");
        QTest::addColumn<int>("expectedDeltaR");
        // Own strengths 81 / 41 at 50 %; automatic 60 / 20; delta R 5 before.
        QTest::newRow("skin tone and AI colour") << 2 << 1 << 1 << 30 << 2 << -4;
        // Without a detected skin tone, the layer's own 81 at 50 % is 40.5, floored to 40, with
        // type 0.
        QTest::newRow("no skin tone: own strengths, floor") << 0 << 1 << 1 << 40 << 0 << -4;
        // Without AI colour, the delta stays 5 and automatic colour stays on; the scene flag alone
        // makes no difference.
        QTest::newRow("scene valid without AI colour") << 2 << 0 << 1 << 30 << 2 << 5;
        QTest::newRow("AI colour without scene") << 2 << 1 << 0 << 30 << 2 << -4;
    }
    void prepareForApply()
    {
        QFETCH(int, skinTone);
        QFETCH(int, aiColorValid);
        QFETCH(int, valid);
        QFETCH(int, expectedLut);
        QFETCH(int, expectedType);
        QFETCH(int, expectedDeltaR);
        fake->autoSkintoneA = 60;
        fake->autoSkintoneB = 20;
        BVXParams p;
        BVX::initializeEmptyParams(&p);
        p.bSkintoneAuto = true;
        p.iSkintoneStrengthLut = 81;
        p.iSkintoneStrengthExposure = 41;
        p.iSkintoneAutoStrength = 50;
        p.dp2_bEnable = true;
        p.dp2_bAuto = true;
        p.dp2_iDeltaR = 5;
        QBVXAIDetection d;
        d.skinTone = skinTone;
        d.valid = valid;
        d.aiColorValid = aiColorValid;
        d.redDelta = -4;
        wrapper->updateBvxParamsForApply(&p, d);
        QCOMPARE(p.iSkintoneStrengthLut, expectedLut);
        QCOMPARE(p.iSkintoneType, expectedType);
        QCOMPARE(p.dp2_iDeltaR, expectedDeltaR);
        QCOMPARE(bool(p.dp2_bAuto), expectedDeltaR == 5);
        // Automatic skin tone is cleared in every row.
        QVERIFY(!p.bSkintoneAuto);
    }

    void loadImage()
    {
        auto *dynamic = reinterpret_cast<IBVXAIEngine *>(0x70);
        Environment::setAiEngineDynamic(dynamic);
        BVXParams p;
        BVX::initializeDefaultParams(&p);
        p.iSkintoneAutoStrength = 77;
        BVX_FACE f = faceWithId(2);
        f.eye1X = 10;
        f.eye2X = 70;
        // Path as UTF-8, preview size 900, the dynamic engine, four layers with p as layer 0, and
        // the one face in the stack.
        QCOMPARE(
            wrapper->loadImageFromFile(QStringLiteral("/in/ö.jpg"), &p, 900, nullptr, nullptr, nullptr, {f}),
            0);
        QCOMPARE(fake->lastPath, QStringLiteral("/in/ö.jpg").toStdString());
        QCOMPARE(fake->lastPreviewSize, 900);
        QCOMPARE(fake->lastDynamicEngine, dynamic);
        QCOMPARE(fake->lastLayers.size(), std::size_t(4));
        QCOMPARE(fake->lastLayers[0].iSkintoneAutoStrength, 77);
        QCOMPARE(fake->lastStackFaces.size(), std::size_t(1));
        QCOMPARE(fake->lastStackFaces[0].id, 2);
        QCOMPARE(fake->lastStackFaces[0].eye2X, 70);
    }

    void destination_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("written");
        // webp and heic become .jpg, while png, jpeg and tiff are kept in any letter case. A name
        // with no extension gets .jpg added, and a dot in a folder name does not count as one.
        QTest::newRow("webp becomes jpg") << "/out/photo.webp"
                                          << "/out/photo.jpg";
        QTest::newRow("PNG kept") << "/out/photo.PNG"
                                  << "/out/photo.PNG";
        QTest::newRow("jpeg kept") << "/out/photo.JPeg"
                                   << "/out/photo.JPeg";
        QTest::newRow("tiff kept") << "/out/photo.tiff"
                                   << "/out/photo.tiff";
        QTest::newRow("no dot") << "/out/photo"
                                << "/out/photo.jpg";
        QTest::newRow("dot only in a folder") << "/out/v1.2/photo"
                                              << "/out/v1.2/photo.jpg";
        QTest::newRow("non-ASCII name") << "/out/Grüße.heic"
                                        << "/out/Grüße.jpg";
    }
    void destination()
    {
        QFETCH(QString, destination);
        QFETCH(QString, written);
        QBVXParams params(4);
        BVX_FACE f = faceWithId(8);
        QCOMPARE(wrapper->processImageFromPath(QStringLiteral("/in/a.jpg"), destination, &params, true,
                                               nullptr, nullptr, false, QStringLiteral("Kommentar ü"),
                                               nullptr, 1, 2, nullptr, nullptr, {f}, nullptr),
                 0);
        QCOMPARE(QString::fromStdString(fake->lastToPath), written);
        // The EXIF comment reaches the platform as UTF-8 text.
        QCOMPARE(QString::fromStdString(fake->lastExifComment), QStringLiteral("Kommentar ü"));
        QCOMPARE(fake->lastStackFaces.size(), std::size_t(1));
        QCOMPARE(fake->lastStackFaces[0].id, 8);
    }

    // ---- AI -------------------------------------------------------------------------------------

    void detectClass_data()
    {
        QTest::addColumn<QString>("primary");   // model text; empty: no engine
        QTest::addColumn<QString>("secondary"); // with text: the holder's secondary model of 3000530
        QTest::addColumn<QString>("skintone");  // with text: skin-tone detection needed, this model
        // Statuses returned by successive CopyImageResizedForAI calls.
        QTest::addColumn<QList<int>>("copyStatuses");
        // Scene class, second, skin tone, fourth, valid and dark skin, in that order.
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("copies");
        const QString scene = QStringLiteral("PNN 1\nkind 4\nuid 3000100\ninput 32\n");
        // A successful detection copies the image twice. Dark skin shows in the class as 1007 for
        // class 7, while class 100 is left as it is.
        QTest::newRow("dark skin, no skin-tone detection")
            << scene + "result 7 2 3 4\ndarkskin 1\n"
            << QString() << QString() << QList<int>() << QList<int>{1007, 2, 3, 4, 1, 1} << 2;
        QTest::newRow("class 100 keeps its number")
            << scene + "result 100 0 0 0\ndarkskin 1\n"
            << QString() << QString() << QList<int>() << QList<int>{100, 0, 0, 0, 1, 1} << 2;
        QTest::newRow("light skin") << scene + "result 7 0 0 0\n"
                                    << QString() << QString() << QList<int>() << QList<int>{7, 0, 0, 0, 1, 0}
                                    << 2;
        QTest::newRow("without resizing")
            << scene + "resize 0\nresult 7 0 0 0\n"
            << QString() << QString() << QList<int>() << QList<int>{7, 0, 0, 0, 1, 0} << 0;
        // With skin-tone detection on, the skin-tone model's result replaces the third value and
        // two more copies are made.
        QTest::newRow("skin-tone model") << scene + "result 7 2 3 4\ndarkskin 1\n"
                                         << QString() << "PNN 1\nkind 6\ninput 16\nresult 42 0 0 0\n"
                                         << QList<int>() << QList<int>{7, 2, 42, 4, 1, 1} << 4;
        QTest::newRow("skin-tone model refuses the class")
            << scene + "result 7 2 3 4\n"
            << QString() << "PNN 1\nkind 6\ninput 16\nresult 42 0 0 0\naccepts 8\n"
            << QList<int>() << QList<int>{7, 2, 3, 4, 1, 0} << 2;
        QTest::newRow("secondary model")
            << "PNN 1\nkind 4\nuid 3000530\ninput 32\nresult 300 0 0 0\n"
            << "PNN 1\nkind 4\nuid 3000520\ninput 32\nresult 5 0 0 0\n"
            << QString() << QList<int>() << QList<int>{5 + 16 * 300 - 4326, 0, 0, 0, 1, 0} << 2;
        QTest::newRow("no engine") << QString() << QString() << QString() << QList<int>()
                                   << QList<int>{-1, 0, 0, 0, 0, 0} << 0;
        QTest::newRow("dynamic model")
            << "PNN 1\nkind 1\ninput 32\n"
            << QString() << QString() << QList<int>() << QList<int>{-1, 0, 0, 0, 0, 0} << 0;
        // A failing first copy stops after one call with class −1; a failing second copy leaves
        // every value at 0.
        QTest::newRow("size query fails")
            << scene + "result 7 0 0 0\n"
            << QString() << QString() << QList<int>{-1} << QList<int>{-1, 0, 0, 0, 0, 0} << 1;
        QTest::newRow("copy fails") << scene + "result 7 0 0 0\n"
                                    << QString() << QString() << QList<int>{0, -1}
                                    << QList<int>{0, 0, 0, 0, 0, 0} << 2;
    }
    void detectClass()
    {
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QString, skintone);
        QFETCH(QList<int>, copyStatuses);
        QFETCH(QList<int>, expected);
        QFETCH(int, copies);
        // Every case needs a loaded image of some size to copy from.
        fake->setAllImages(filled(64, 48, qRgb(200, 150, 120)));
        fake->queueResults("CopyImageResizedForAI", copyStatuses);
        std::unique_ptr<SDEngineHolder> holder;
        if (!secondary.isEmpty()) {
            // The secondary path needs app settings and a resources folder: the primary model goes
            // to the presets folder and the secondary to resources, and the last model uid is
            // stored before the holder loads them.
            Environment::initApp(QStringLiteral("Vorelle Test"), QStringLiteral("QtPlatformTest"),
                                 QStringLiteral("1.0"));
            const QString resources = vortest::homeDir() + QStringLiteral("/resources");
            Environment::setResourcesDirectory(resources);
            writeFile(Environment::presetsLocation() + QStringLiteral("/m.pnn"), primary);
            writeFile(resources + QStringLiteral("/sd_3000520.pnn"), secondary);
            QSettings().setValue(QStringLiteral("lastSdModelUid"), 3000530);
            holder = std::make_unique<SDEngineHolder>(true, vortest::homeDir() + QStringLiteral("/models"));
            Environment::setSDEngineHolder(holder.get());
            QVERIFY(Environment::aiEngineSecondary());
        } else if (!primary.isEmpty()) {
            Environment::setAiEngine(engine("scene.pnn", primary));
        }
        Environment::setNeedSkintoneDetection(!skintone.isEmpty());
        if (!skintone.isEmpty())
            Environment::setAiEngineSkintone(engine("skintone.pnn", skintone));

        const BVXAIDetection d = wrapper->detectClass();
        QCOMPARE(QList<int>({d.sceneClass, d.second, d.skinTone, d.fourth, d.valid, d.darkSkin}), expected);
        QCOMPARE(fake->callCount("CopyImageResizedForAI"), copies);
        // No read lock may still be held after detectClass returns.
        QVERIFY(!SDEngineReadLocker::heldByCurrentThread());
        if (holder) {
            // The environment drops the holder before it is destroyed.
            Environment::setSDEngineHolder(nullptr);
            holder.reset();
        }
    }

    // The classifier runs while the scene models cannot be replaced.
    void detectClassHoldsReloadLock()
    {
        fake->setAllImages(filled(64, 48, qRgb(200, 150, 120)));
        Environment::setAiEngine(
            engine("scene.pnn", "PNN 1\nkind 4\nuid 3000100\ninput 32\nresult 7 0 0 0\n"));
        Environment::setNeedSkintoneDetection(false);
        bool lockedDuringCopy = false;
        // During the copy call, Probe records whether the current thread holds the read lock and
        // whether a write lock cannot be taken.
        struct Probe : FakePlatform
        {
            bool *locked = nullptr;
            int CopyImageResizedForAI(BVXImageTransfer *out, bool original, int size,
                                      bool keepAspect) override
            {
                *locked = SDEngineReadLocker::heldByCurrentThread() &&
                          !Environment::m_sdEngineReloadLock.tryLockForWrite();
                return FakePlatform::CopyImageResizedForAI(out, original, size, keepAspect);
            }
        } probe;
        probe.locked = &lockedDuringCopy;
        probe.setAllImages(filled(64, 48, qRgb(200, 150, 120)));
        // This wrapper borrows the probe, not the per-test fake.
        QBVXPlatform onProbe(&probe, true);
        QCOMPARE(onProbe.detectClass().sceneClass, 7);
        QVERIFY(lockedDuringCopy);
        // After detectClass the write lock is free again; it is released at once.
        QVERIFY(Environment::m_sdEngineReloadLock.tryLockForWrite());
        Environment::m_sdEngineReloadLock.unlock();
    }

    void aiColour_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("deltaR");
        QTest::addColumn<int>("deltaB");
        QTest::addColumn<bool>("enabled");
        const QString head = QStringLiteral("PNN 1\nkind 6\ninput 16\n");
        // Deltas land in −100 to 0: the full value gives 0 and zero gives −100, and values outside
        // the range are clamped to those ends.
        QTest::newRow("full and none") << head + "result 65025 0 0 0\n" << 0 << -100 << true;
        QTest::newRow("quarter") << head + "result 16256 0 32512 0\n" << -46 << -26 << true;
        QTest::newRow("negative clamped") << head + "result -500 0 -1 0\n" << -100 << -100 << true;
        QTest::newRow("above range clamped") << head + "result 200000 0 70000 0\n" << 0 << 0 << true;
        // A model of another kind leaves colour disabled, with deltas 0 and gamma 0.
        QTest::newRow("not an AI colour model") << "PNN 1\nkind 4\ninput 16\nresult 1 0 1 0\n"
                                                << 0 << 0 << false;
    }
    void aiColour()
    {
        QFETCH(QString, model);
        QFETCH(int, deltaR);
        QFETCH(int, deltaB);
        QFETCH(bool, enabled);
        fake->setAllImages(filled(64, 48, qRgb(10, 20, 30)));
        Environment::setAiEngineAicolor(engine("aicolor.pnn", model));
        // The colour deltas are read from the model run on the loaded image.
        const BVXParams p = wrapper->detectAicolorParams();
        QCOMPARE(p.dp2_iDeltaR, deltaR);
        QCOMPARE(p.dp2_iDeltaB, deltaB);
        QCOMPARE(bool(p.dp2_bEnable), enabled);
        QCOMPARE(p.dp2_fGamma, enabled ? 1.0f : 0.0f);
    }

    // ---- Static routines ------------------------------------------------------------------------

    void resizeRefuses_data()
    {
        QTest::addColumn<int>("case_");
        QTest::newRow("null source") << 0;
        QTest::newRow("null target") << 1;
        QTest::newRow("source width 0") << 2;
        QTest::newRow("target height -1") << 3;
        QTest::newRow("short source stride") << 4;
        QTest::newRow("short target stride") << 5;
        QTest::newRow("skip") << 6;
    }
    void resizeRefuses()
    {
        QFETCH(int, case_);
        // Source 4 × 2 and target 2 × 1 at 3 bytes a pixel, so strides of 12 and 6 are the least
        // accepted; each case breaks exactly one argument.
        std::vector<uchar> source(4 * 2 * 3, 7), target(2 * 1 * 3, 0);
        uchar *s = case_ == 0 ? nullptr : source.data();
        uchar *t = case_ == 1 ? nullptr : target.data();
        const int sw = case_ == 2 ? 0 : 4;
        const int th = case_ == 3 ? -1 : 1;
        const int ss = case_ == 4 ? 11 : 12;
        const int ts = case_ == 5 ? 5 : 6;
        QVERIFY(!QBVXPlatform::QBVX_Resize(s, t, sw, 2, ss, 2, th, ts, case_ == 6, false));
        // A refused resize leaves the target untouched.
        QCOMPARE(target, std::vector<uchar>(6, 0));
    }

    void resizeScales()
    {
        // 4 x 2 red RGBA with padded rows into 2 x 1 with a padded row.
        std::vector<uchar> source(2 * 20, 0), target(12, 0xEE);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                uchar *p = source.data() + y * 20 + 4 * x;
                p[0] = 255;
                p[3] = 255;
            }
        QVERIFY(QBVXPlatform::QBVX_Resize(source.data(), target.data(), 4, 2, 20, 2, 1, 12, false, true));
        const std::vector<uchar> expected{255, 0, 0, 255, 255, 0, 0, 255, 0xEE, 0xEE, 0xEE, 0xEE};
        QCOMPARE(target, expected);

        // The struct form gives the same result. A different target format, a target without
        // alpha, or a 16-bit source each makes it fail.
        QBVXIMAGE in{4, 2, 20, 5, 0, 1, source.data()};
        QBVXIMAGE out{2, 1, 12, 5, 0, 1, target.data()};
        QVERIFY(QBVXPlatform::QBVX_Resize(&in, &out));
        out.format = 2;
        QVERIFY(!QBVXPlatform::QBVX_Resize(&in, &out));
        out.format = 5;
        out.alpha = 0;
        QVERIFY(!QBVXPlatform::QBVX_Resize(&in, &out));
        out.alpha = 1;
        in.is16Bit = 1;
        QVERIFY(!QBVXPlatform::QBVX_Resize(&in, &out));
    }

    void autoSkintoneWithoutPlatform()
    {
        QBVXPlatform none(nullptr, true);
        int a = 5, b = 6;
        // Without a platform the call fails and zeroes both outputs.
        QVERIFY(!none.GetAutoSkintoneParameters(1, &a, &b));
        QCOMPARE(QList<int>({a, b}), QList<int>({0, 0}));
        fake->autoSkintoneA = 3;
        QVERIFY(wrapper->GetAutoSkintoneParameters(1, &a, &b));
        QCOMPARE(a, 3);
        // The LUT GUIDs come back as the platform lists them.
        fake->luts = {"0123456789abcdef0123456789abcdef"};
        QCOMPARE(wrapper->getListOfLutGuids(), QStringList{"0123456789abcdef0123456789abcdef"});
    }
};

VOR_TEST_MAIN(TestQBVXPlatform)
#include "tst_qbvxplatform.moc"
