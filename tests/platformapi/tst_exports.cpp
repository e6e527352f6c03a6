// The platform as a host reaches it: libVorelleCore.so opened with dlopen, only its exported C
// functions and the interface they return, over bin folders of links to the stand-in libraries.

#include "dngwriter.h"
#include "platform/bvxplatformapi.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace {

// Entry points resolved from the core with dlsym, so the test reaches only what the library
// exports.
struct Exports
{
    void *core = nullptr;
    decltype(&BvxPlatformCreate) create = nullptr;
    decltype(&BvxPlatformCreateCopy) createCopy = nullptr;
    decltype(&BvxPlatformRawInit) rawInit = nullptr;
    decltype(&BvxPlatformRawTerminate) rawTerminate = nullptr;
    decltype(&BvxPlatformRawIsSupported) rawIsSupported = nullptr;
    decltype(&BvxPlatformUpdateFaceRectAndAngle) updateFace = nullptr;
    decltype(&BvxPlatform3dLutIsSupported) lutIsSupported = nullptr;
    // Test seam of the core: the CPU flags that choose the engine's AVX build.
    void (*setCpuFlags)(int) = nullptr;
};

// A missing symbol leaves *out null. initTestCase checks every pointer afterwards.
template <typename T> void resolve(void *handle, const char *name, T *out)
{
    *out = reinterpret_cast<T>(dlsym(handle, name));
}

// Each bin folder lives under platformapi beside the test executable. Rows choose a folder to vary
// which libraries the platform finds.
QString bin(const char *folder)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/platformapi/") + QLatin1String(folder);
}

// Lets unique_ptr end a platform through its Release rather than delete, and ignores a null
// platform.
struct Releaser
{
    void operator()(IBVXPlatform *p) const
    {
        if (p)
            p->Release();
    }
};
using Platform = std::unique_ptr<IBVXPlatform, Releaser>;

struct Progress
{
    // Atomic because the asynchronous corrections may call back on another thread while the test
    // reads these values. The starting value -1 shows no call has arrived.
    std::atomic<int> current{-1}, total{-1}, calls{0};
};

// Records the latest position and counts calls. It returns false every time.
bool onProgress(int current, int total, void *userData)
{
    auto *p = static_cast<Progress *>(userData);
    p->current = current;
    p->total = total;
    ++p->calls;
    return false;
}

// A progress callback that holds its first call until the test opens the gate, so that the test
// acts while the correction is known to be running.
struct Gate
{
    QSemaphore entered, open;
    Progress progress;
};

bool onGatedProgress(int current, int total, void *userData)
{
    auto *g = static_cast<Gate *>(userData);
    // Read before onProgress increments calls, so only the very first call waits at the gate.
    const bool first = g->progress.calls == 0;
    onProgress(current, total, &g->progress);
    if (first) {
        g->entered.release();
        // The timed wait keeps a callback from blocking forever if the test never opens the gate.
        g->open.tryAcquire(1, 60000);
    }
    return false;
}

// The size of a written image decoded in full (JPEG by Qt, TIFF by libtiff); empty when it does
// not decode.
QSize decodedSize(const QString &path)
{
    // Anything not ending in .tif is decoded by QImage; an undecodable file gives an empty size.
    if (!path.endsWith(QLatin1String(".tif")))
        return QImage(path).size();
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return QSize();
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Reading the whole raster makes a file with a valid header but broken data report an empty
    // size. The size_t product avoids int overflow.
    std::vector<uint32_t> raster(std::size_t(w) * h);
    const bool ok =
        w > 0 && h > 0 && TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    return ok ? QSize(int(w), int(h)) : QSize();
}

// A one-layer stack that leaves the image as it is.
struct Stack
{
    // Unlike the host's stack, the parameters are zero-initialised rather than library defaults.
    // The crop centred at 0.5 with size 1 covers the whole image.
    BVXParams params{};
    BVXMask mask{};
    BVXCropSettings crop{};
    BVXParamsStack stack{};
    Stack()
    {
        mask.type = MASK_ALL;
        crop.crop_center_x = crop.crop_center_y = 0.5f;
        crop.crop_w = crop.crop_h = 1.0f;
        stack.count = 1;
        stack.params = &params;
        stack.masks = &mask;
        stack.crop = &crop;
    }
};

} // namespace

class TestExports : public QObject
{
    Q_OBJECT
    Exports x;
    // Holds the fixtures for every test. It is removed when the test object is destroyed.
    QTemporaryDir dir;
    QByteArray jpeg, dng, work;

    // The temporary folder is passed as both folder arguments after the bin folder.
    Platform create(const char *folder, bool lowRes = false, int precalcMode = 0)
    {
        return Platform(x.create("product", bin(folder).toUtf8().constData(), work.constData(),
                                 work.constData(), lowRes, precalcMode));
    }

private slots:
    void initTestCase()
    {
        const QByteArray core =
            QFile::encodeName(QCoreApplication::applicationDirPath() + "/libVorelleCore.so");
        // RTLD_LOCAL keeps the core's symbols out of the global namespace, so they are reached
        // only through these dlsym results.
        x.core = dlopen(core.constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(x.core, dlerror());
        resolve(x.core, "BvxPlatformCreate", &x.create);
        resolve(x.core, "BvxPlatformCreateCopy", &x.createCopy);
        resolve(x.core, "BvxPlatformRawInit", &x.rawInit);
        resolve(x.core, "BvxPlatformRawTerminate", &x.rawTerminate);
        resolve(x.core, "BvxPlatformRawIsSupported", &x.rawIsSupported);
        resolve(x.core, "BvxPlatformUpdateFaceRectAndAngle", &x.updateFace);
        resolve(x.core, "BvxPlatform3dLutIsSupported", &x.lutIsSupported);
        // Looked up by its mangled C++ name. Any change to that function's name or parameters
        // makes this lookup fail and the QVERIFY stop the test case.
        resolve(x.core, "_ZN12EngineLoader21setCpuFlagsForTestingEi", &x.setCpuFlags);
        QVERIFY(x.create && x.createCopy && x.rawInit && x.rawTerminate && x.rawIsSupported && x.updateFace &&
                x.lutIsSupported && x.setCpuFlags);
        // The flags are reset before any platform is created. Rows that need other flags set them
        // around create.
        x.setCpuFlags(0);

        QVERIFY(dir.isValid());
        work = QFile::encodeName(dir.path());
        jpeg = QFile::encodeName(dir.filePath("photo.jpg"));
        // A 640 x 480 pattern whose channels vary with position, so resizes and crops are not
        // uniform.
        QImage image(640, 480, QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x0 = 0; x0 < image.width(); ++x0)
                image.setPixel(x0, y, qRgb(x0 % 256, y % 256, (x0 + y) % 256));
        QVERIFY(image.save(QString::fromUtf8(jpeg), "JPEG", 90));
        dng = QFile::encodeName(dir.filePath("raw.dng"));
        dngfixture::Options o;
        // The DNG is stored sideways, which the raw thumbnail checks rely on.
        o.orientation = 6;
        QVERIFY(dngfixture::write(dng.toStdString(), o));
    }

    void cleanupTestCase()
    {
        if (x.core)
            dlclose(x.core);
    }

    void libraries_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("cpuFlags");
        QTest::addColumn<int>("load");
        QTest::addColumn<bool>("engine");
        // Columns: the bin folder, the CPU flags in force at creation, the expected result of
        // loading and of GetImage, and whether the engine answers.
        QTest::newRow("libraries present") << "all" << 0 << 0 << true;
        QTest::newRow("red-eye library missing") << "noredeye" << 0 << -1 << true;
        QTest::newRow("engine missing") << "noengine" << 0 << -1 << false;
        // Loading succeeds here, but the copy for an AI engine below fails.
        QTest::newRow("engine entry missing") << "noresize" << 0 << 0 << true;
        QTest::newRow("AVX build chosen") << "avxonly" << 0x200 << 0 << true;
        QTest::newRow("AVX build not chosen") << "avxonly" << 0 << -1 << false;
    }
    void libraries()
    {
        QFETCH(QString, folder);
        QFETCH(int, cpuFlags);
        QFETCH(int, load);
        QFETCH(bool, engine);
        x.setCpuFlags(cpuFlags);
        Platform p = create(folder.toUtf8().constData());
        // Flags only matter at creation, so they are reset straight away and cannot leak into
        // later rows if a check fails.
        x.setCpuFlags(0);
        QVERIFY(p);
        int a = -1, b = -1;
        QCOMPARE(p->GetAutoSkintoneParameters(1, &a, &b) != nullptr, engine);
        QCOMPARE(p->LoadImageFromPath(jpeg.constData(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr),
                 load);
        BVXImageTransfer t{};
        // With nothing loaded, GetImage fails with the same -1 as the load.
        QCOMPARE(p->GetImage(&t, true, false), load);
        if (load == 0) {
            QCOMPARE(t.width, 640);
            BVXImageTransfer ai{};
            // The engine without BVX_Resize cannot scale for an AI engine.
            QCOMPARE(p->CopyImageResizedForAI(&ai, true, 224, true), folder == "noresize" ? -1 : 0);
        }
    }

    void operationsOnALoadedImage()
    {
        Platform p = create("all");
        float scaling = 0;
        QCOMPARE(p->LoadImageFromPath(jpeg.constData(), nullptr, 320, &scaling, nullptr, nullptr, nullptr),
                 0);
        // A limit of 320 against the 640-pixel width gives 0.5.
        QCOMPARE(scaling, 0.5f);

        BVXImageTransfer ai{};
        QCOMPARE(p->CopyImageResizedForAI(&ai, true, 224, true), 0);
        // The short side is scaled to 224: 640 * 224 / 480 = 298.67, cut to 298.
        QCOMPARE(ai.width, 298);
        QCOMPARE(ai.height, 224);
        std::vector<unsigned char> aiPixels(std::size_t(ai.stride) * ai.height);
        // The first call with no buffer only reports the size. The second writes into a caller
        // buffer of stride times height.
        ai.data[0] = aiPixels.data();
        QCOMPARE(p->CopyImageResizedForAI(&ai, true, 224, true), 0);

        BVX_HISTOGRAM h{};
        QCOMPARE(p->GetHistogram(&h, nullptr, true, 1), 0);
        int total = 0;
        for (int i = 0; i < 256; ++i)
            total += h.luminance[i];
        QVERIFY(total > 0);

        // The fingerprint is appended each time.
        std::string once, twice = "x";
        QCOMPARE(p->GetImageFingerprint(&once), 0);
        QVERIFY(!once.empty());
        QCOMPARE(p->GetImageFingerprint(&twice), 0);
        QCOMPARE(p->GetImageFingerprint(&twice), 0);
        // Each call appends to the string it is given instead of replacing it.
        QCOMPARE(twice, "x" + once + once);

        bool isRaw = true;
        std::string camera, lens;
        int width = 0, height = 0, iso = 0;
        QCOMPARE(p->GetImageProperties(&isRaw, &camera, &lens, &width, &height, &iso, nullptr, nullptr,
                                       nullptr, nullptr),
                 0);
        QVERIFY(!isRaw);
        QCOMPARE(width, 640);
        QCOMPARE(height, 480);

        Platform copy(x.createCopy(p.get(), 1200, false, false));
        QVERIFY(copy);
        BVXImageTransfer t{};
        QCOMPARE(copy->GetImage(&t, true, true), 0);
        QCOMPARE(t.width, 640);
        // A null source gives no copy.
        QCOMPARE(x.createCopy(nullptr, 1200, false, false), nullptr);
    }

    void thumbnails()
    {
        Platform p = create("all");
        std::vector<unsigned char> callerBuffer(4096, 0x5A);
        BVXImageTransfer out{};
        out.data[0] = callerBuffer.data();
        out.width = out.height = 32;
        out.stride = 128;
        int orientation = 0;
        QCOMPARE(p->CreateThumbnail(jpeg.constData(), 172, &out, &orientation, nullptr), 0);
        // The call allocates its own buffer instead of using the caller's data pointer and size.
        // The 0x5A fill shows the caller's bytes are never written.
        QVERIFY(out.data[0] != callerBuffer.data());
        QCOMPARE(callerBuffer, std::vector<unsigned char>(4096, 0x5A));
        QCOMPARE(orientation, 1);
        // 172 is the longer side of the thumbnail.
        QCOMPARE(std::max(out.width, out.height), 172);

        // Released through a copy of the record; the original record then frees nothing more.
        BVXImageTransfer copy = out;
        QCOMPARE(p->ReleaseThumbnail(&copy), 0);
        QVERIFY(!copy.data[0]);
        // Releasing the original after the copy returns 0 and frees nothing, and the caller's
        // buffer is still untouched.
        QCOMPARE(p->ReleaseThumbnail(&out), 0);
        QCOMPARE(callerBuffer, std::vector<unsigned char>(4096, 0x5A));

        // A raw file: the embedded thumbnail carries the file's orientation, a development is upright.
        void *raw = x.rawInit(VOR_LIBRAW_PATH);
        QVERIFY(raw);
        BVXImageTransfer embedded{}, developed{};
        QCOMPARE(p->CreateThumbnail(dng.constData(), 100, &embedded, &orientation, raw), 0);
        // Size 100 takes the embedded thumbnail, which keeps the DNG's orientation 6.
        QCOMPARE(orientation, 6);
        QCOMPARE(p->CreateThumbnail(dng.constData(), 600, &developed, &orientation, raw), 0);
        // Size 600 develops the raw data, which comes out upright.
        QCOMPARE(orientation, 1);
        QVERIFY(std::max(developed.width, developed.height) <= 600);
        // A file that cannot be read gives -1.
        QCOMPARE(p->CreateThumbnail("/nonexistent/file.jpg", 172, &out, &orientation, nullptr), -1);
        // embedded and developed stay outstanding: Release frees them (the leak check agrees).
        p.reset();
        QCOMPARE(x.rawTerminate(raw), 0);
    }

    void rawFiles()
    {
        void *raw = x.rawInit(VOR_LIBRAW_PATH);
        QVERIFY(raw);
        // A path that does not load gives a null handle.
        QVERIFY(!x.rawInit("/nonexistent/libraw_r.so"));
        // Supported is what the library opens; the texts are optional.
        QVERIFY(x.rawIsSupported(dng.constData(), nullptr, nullptr, raw));
        char camera[1000] = "cam:", properties[1000] = "";
        // The camera name is appended after the text already in the buffer, keeping the "cam:"
        // prefix.
        QVERIFY(x.rawIsSupported(dng.constData(), camera, properties, raw));
        QCOMPARE(QByteArray(camera), QByteArray("cam:Vorelle Test Body"));
        QVERIFY(!x.rawIsSupported(jpeg.constData(), nullptr, nullptr, raw));
        // A null LibRaw handle makes every file unsupported.
        QVERIFY(!x.rawIsSupported(dng.constData(), nullptr, nullptr, nullptr));
        QCOMPARE(x.rawTerminate(raw), 0);
    }

    void facesWithoutAnalysis_data()
    {
        QTest::addColumn<bool>("load");
        QTest::newRow("no image") << false;
        QTest::newRow("loaded without precalculation") << true;
    }
    void facesWithoutAnalysis()
    {
        QFETCH(bool, load);
        Platform p = create("all", false, 2);
        if (load)
            QCOMPARE(
                p->LoadImageFromPath(jpeg.constData(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr), 0);
        BVX_FACE *faces = nullptr;
        BVX_FACE_FD *fd = nullptr;
        int count = 0;
        BVX_FACE face{};
        // Every face call fails with -1, both with nothing loaded and with an image loaded without
        // face analysis.
        QCOMPARE(p->GetFaceList(&faces, &count), -1);
        QCOMPARE(p->GetFaceListFD(&fd, &count), -1);
        QCOMPARE(p->ReplaceFace(&face), -1);
        QCOMPARE(p->AddFaces(&face, 1), -1);
        QCOMPARE(p->ResetFaces(), -1);
    }

    void faceReplacedDuringAsyncCorrection()
    {
        Platform p = create("all");
        QCOMPARE(p->LoadImageFromPath(jpeg.constData(), nullptr, 1200, nullptr, nullptr, nullptr, nullptr),
                 0);
        BVX_FACE face{};
        face.eye1X = 300;
        face.eye1Y = 200;
        face.eye2X = 360;
        face.eye2Y = 205;
        // Derives the face's size from its eye positions; w must come out positive.
        x.updateFace(&face);
        QVERIFY(face.w > 0);
        QCOMPARE(p->AddFaces(&face, 1), 0);
        Stack s;
        Progress first, second;
        QCOMPARE(p->ApplyCorrectionFullAsync(&s.stack, onProgress, &first, nullptr), 0);
        face.eye2Y = 215;
        x.updateFace(&face);
        // Replacing the face while the first correction may still run must succeed, and the list
        // keeps one face.
        QCOMPARE(p->ReplaceFace(&face), 0);
        BVX_FACE *faces = nullptr;
        int count = 0;
        QCOMPARE(p->GetFaceList(&faces, &count), 0);
        QCOMPARE(count, 1);
        s.params.tintMethod = 1; // a different stack, so the correction runs again
        QCOMPARE(p->ApplyCorrectionFullAsync(&s.stack, onProgress, &second, nullptr), 0);
        // Waits until the second correction reports its last step.
        QTRY_VERIFY_WITH_TIMEOUT(second.total > 0 && second.current == second.total, 60000);

        // A new detection: the kit stand-in of the bin folder finds the faces it was given.
        void *kit =
            dlopen(QFile::encodeName(bin("all") + "/libSFBEngine.so").constData(), RTLD_NOW | RTLD_LOCAL);
        QVERIFY(kit);
        auto setFaces = reinterpret_cast<void (*)(const BVX_FACE *, int)>(dlsym(kit, "SFBTest_SetFaces"));
        QVERIFY(setFaces);
        // With no faces to find, ResetFaces fails and keeps the list.
        setFaces(nullptr, 0);
        QCOMPARE(p->ResetFaces(), -1); // nothing found
        const BVX_FACE found[2] = {face, face};
        setFaces(found, 2);
        QCOMPARE(p->ResetFaces(), 0);
        QCOMPARE(p->GetFaceList(&faces, &count), 0);
        QCOMPARE(count, 2);
        // Cleared before closing, so no faces carry over.
        setFaces(nullptr, 0);
        dlclose(kit);
    }

    // A newer asynchronous correction cancels the running one: the first callback reports nothing
    // more once the newer request is in, and the newer one runs to its end. A cancelled correction
    // records nothing, so the same stack again is corrected in full.
    void asyncCorrectionReplaced_data()
    {
        QTest::addColumn<bool>("sameStack");
        QTest::newRow("a newer stack") << false;
        QTest::newRow("the same stack again") << true;
    }
    void asyncCorrectionReplaced()
    {
        QFETCH(bool, sameStack);
        Gate gate;
        Platform p = create("all");
        // Declared after the platform, so the gate opens before the platform waits for its queue.
        struct Opener
        {
            QSemaphore &open;
            // Releasing 100 permits opens the gate for any waiting callback, so the platform's
            // destruction cannot hang on a held correction.
            ~Opener() { open.release(100); }
        } opener{gate.open};
        QCOMPARE(p->LoadImageFromPath(jpeg.constData(), nullptr, 320, nullptr, nullptr, nullptr, nullptr), 0);
        Stack s;
        QCOMPARE(p->ApplyCorrectionFullAsync(&s.stack, onGatedProgress, &gate, nullptr), 0);
        QVERIFY(gate.entered.tryAcquire(1, 60000));
        // The first call reports position 0.
        QCOMPARE(gate.progress.current.load(), 0);

        if (!sameStack)
            s.params.tintMethod = 1;
        Progress second;
        // Sent while the first correction is held inside its callback.
        QCOMPARE(p->ApplyCorrectionFullAsync(&s.stack, onProgress, &second, nullptr), 0);
        gate.open.release();
        QTRY_VERIFY_WITH_TIMEOUT(second.total > 0 && second.current == second.total, 60000);
        // The held callback made one call and then no more.
        QCOMPARE(gate.progress.calls.load(), 1);
        QCOMPARE(gate.progress.current.load(), 0);
        // The newer correction reported at least three steps.
        QVERIFY(second.calls >= 3);
    }

    // Batch output through the interface: a JPEG in, a JPEG or TIFF out with the given save and
    // crop settings. A failure writes nothing, not even a temporary file beside the output.
    void batchOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("cropW");
        QTest::addColumn<float>("alpha");
        // When resizing, the mode is passed unchanged to save.iResizeMode.
        QTest::addColumn<int>("resizeMode"); // -1: no resize
        QTest::addColumn<QSize>("custom");
        QTest::addColumn<QSize>("expected"); // empty: the call fails
        const QSize none;
        QTest::newRow("JPEG, whole image")
            << "out.jpg" << true << 0.5f << 1.0f << 0.0f << -1 << none << QSize(640, 480);
        QTest::newRow("TIFF, whole image")
            << "out.tif" << true << 0.5f << 1.0f << 0.0f << -1 << none << QSize(640, 480);
        QTest::newRow("TIFF, left half")
            << "out.tif" << true << 0.25f << 0.5f << 0.0f << -1 << none << QSize(320, 480);
        // An angle of 90 swaps the sides, turning 640 x 480 into 480 x 640.
        QTest::newRow("JPEG, quarter turn")
            << "out.jpg" << true << 0.5f << 1.0f << 90.0f << -1 << none << QSize(480, 640);
        QTest::newRow("TIFF, halved")
            << "out.tif" << true << 0.5f << 1.0f << 0.0f << 8 << none << QSize(320, 240);
        QTest::newRow("JPEG, exact size by the engine")
            << "out.jpg" << true << 0.5f << 1.0f << 0.0f << 6 << QSize(200, 100) << QSize(200, 100);
        QTest::newRow("unknown extension") << "out.xyz" << true << 0.5f << 1.0f << 0.0f << -1 << none << none;
        // Source and extension failures must both leave the folder empty.
        QTest::newRow("missing source") << "out.jpg" << false << 0.5f << 1.0f << 0.0f << -1 << none << none;
    }
    void batchOutput()
    {
        QFETCH(QString, output);
        QFETCH(bool, sourceExists);
        QFETCH(float, centerX);
        QFETCH(float, cropW);
        QFETCH(float, alpha);
        QFETCH(int, resizeMode);
        QFETCH(QSize, custom);
        QFETCH(QSize, expected);
        Platform p = create("all");
        QTemporaryDir outDir;
        QVERIFY(outDir.isValid());
        const QString out = outDir.filePath(output);
        const QByteArray source = sourceExists ? jpeg : QFile::encodeName(dir.filePath("missing.jpg"));

        Stack s;
        BVXSaveSettings save{};
        save.fJpegQuality = 0.9f;
        save.bResize = resizeMode >= 0;
        // max keeps the -1 marker out of the record.
        save.iResizeMode = std::max(resizeMode, 0);
        save.iCustomW = custom.width();
        save.iCustomH = custom.height();
        BVXCropSettings crop{};
        crop.crop_center_x = centerX;
        crop.crop_center_y = 0.5f;
        crop.crop_w = cropW;
        crop.crop_h = 1.0f;
        crop.crop_alpha = alpha;
        const int rc = p->ProcessImageFromPath(source.constData(), QFile::encodeName(out).constData(),
                                               &s.stack, true, &save, &crop, false, "batch", nullptr, nullptr,
                                               nullptr, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // Hidden files are listed too, so a temporary file left beside the output is caught.
        const QStringList written = QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden);
        if (expected.isEmpty()) {
            QVERIFY(rc != 0);
            QVERIFY2(written.isEmpty(), qPrintable(written.join(',')));
            return;
        }
        QCOMPARE(rc, 0);
        // Success leaves exactly the named file and nothing else.
        QCOMPARE(written, QStringList{output});
        QCOMPARE(decodedSize(out), expected);
    }

    // An output name that is not UTF-8 is refused with nothing written: converted to text, two
    // such names would name one file. A UTF-8 name beside them is written.
    void batchOutputNameMustBeUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.jpg") << 0;
        QTest::newRow("stray byte") << QByteArray("a\xff.jpg") << -1;
        QTest::newRow("another stray byte") << QByteArray("a\xfe.jpg") << -1;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf.jpg") << -1;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80.jpg") << -1;
        QTest::newRow("cut sequence") << QByteArray("a\xc3.jpg") << -1;
    }
    void batchOutputNameMustBeUtf8()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, result);
        Platform p = create("all");
        QTemporaryDir outDir;
        QVERIFY(outDir.isValid());
        // The folder is encoded and the name bytes are appended raw, so the bytes reach the call
        // unchanged.
        const QByteArray out = QFile::encodeName(outDir.path()) + '/' + name;
        Stack s;
        BVXSaveSettings save{};
        save.fJpegQuality = 0.9f;
        // A null crop is passed here, unlike in batchOutput.
        const int rc = p->ProcessImageFromPath(jpeg.constData(), out.constData(), &s.stack, true, &save,
                                               nullptr, false, "batch", nullptr, nullptr, nullptr, 1, 1,
                                               nullptr, nullptr, nullptr, nullptr);
        QCOMPARE(rc, result);
        const QStringList written = QDir(outDir.path()).entryList(QDir::Files | QDir::Hidden);
        // One file on success, none on refusal.
        QCOMPARE(written.size(), result == 0 ? 1 : 0);
        if (result == 0)
            QVERIFY(QFileInfo::exists(QFile::decodeName(out)));
    }

    void fixedAnswers()
    {
        Platform p = create("all");
        BVX_HISTOGRAM h{};
        BVXParams params{};
        // With nothing loaded, each of these calls gives -1.
        QCOMPARE(p->GetFinishingLut(&h, &params, 0, 0, 0, 0), -1);
        BVXImageTransfer t{};
        QCOMPARE(p->GetImage(&t, true, false), -1);
        QCOMPARE(p->GetHistogram(&h, nullptr, true, 0), -1);
        QCOMPARE(p->LoadImageFromPath("/nonexistent.jpg", nullptr, 1200, nullptr, nullptr, nullptr, nullptr),
                 -1);
    }
};

int main(int argc, char **argv)
{
    // A private home for the platform's user folders.
    QTemporaryDir home;
    // Set before the application is created, so the platform's user folders go into the temporary
    // home. That home is destroyed only after the tests finish.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/.cache"));
    QGuiApplication app(argc, argv);
    TestExports tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_exports.moc"
