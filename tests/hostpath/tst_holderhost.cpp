#include "fakehost.h"
#include "pipelinefixture.h"
#include "vortest.h"

#include "platform/bvxplatformmac.h"
#include "platform/host/hostpixels.h"

#include <QColorSpace>

#include <cstring>
#include <memory>

using namespace platformtest;
using namespace pipelinetest;

namespace {

// Host samples of the 16-bit round trip: the ends of the host's range and the values next to them
// and to its middle.
const uint32_t k16BitValues[] = {0, 1, 16384, 32767, 32768};

// Fills planes 0..2 with values the test can tell apart and the planes above with a value of
// their own (a transparency plane that must never change).
void fillDocument(FakeHost &host, int depth)
{
    for (int y = 0; y < host.height(); ++y)
        for (int x = 0; x < host.width(); ++x)
            for (int p = 0; p < host.planes(); ++p) {
                uint32_t v;
                if (p >= 3)
                    v = depth == 16 ? 12345 : 77;
                else if (depth == 16)
                    v = k16BitValues[(x + 2 * y + p) % 5];
                else
                    v = uint32_t((x * 7 + y * 3 + p * 50) % 256);
                host.setSample(x, y, p, v);
            }
}

// A stack of quiet layers: layer 0 applied, the others with the given mask type.
std::unique_ptr<ParametersBVStack> quietStack(int maskedLayers = 0)
{
    std::unique_ptr<ParametersBVStack> stack(new ParametersBVStack(4));
    for (int i = 0; i < stack->count; ++i)
        stack->layers[i] = quietLayer();
    for (int i = 1; i <= maskedLayers; ++i)
        stack->masks[i].type = MASK_ALL;
    return stack;
}

std::unique_ptr<ParametersBVStack> brighteningStack()
{
    std::unique_ptr<ParametersBVStack> stack = quietStack();
    stack->layers[0] = brighteningLayer();
    return stack;
}

// A platform whose GetImage answers nothing, as a caller that may only see display copies.
class NoGetImagePlatform : public BVXPlatformImpl
{
public:
    int GetImage(BVXImageTransfer *, bool, bool) override { return -1; }
};

} // namespace

class TestHolderHost : public PlatformTest
{
    Q_OBJECT

    std::unique_ptr<BVXPlatformMac> newHolder()
    {
        std::unique_ptr<BVXPlatformMac> h(new BVXPlatformMac);
        h->initWithProductID("product", binDir(), "/tmp", "/tmp", platform.get(), false, 0);
        return h;
    }

    // Loads the host's document into a new holder and waits for its analysis.
    std::unique_ptr<BVXPlatformMac> loaded(FakeHost &host, bool convertTo8 = false)
    {
        std::unique_ptr<BVXPlatformMac> h = newHolder();
        std::unique_ptr<ParametersBVStack> stack = quietStack();
        float scaling = 0;
        if (!h->LoadImageFromPhotoshop(&host.record, stack.get(), 24, &scaling, convertTo8, nullptr, nullptr))
            return nullptr;
        h->getPrecalcParams();
        return h;
    }

private slots:
    // A document corrected with neutral parameters comes back unchanged: every 16-bit host value
    // from 0 to the full-scale 32768, the transparency plane beyond the three requested ones, with
    // and without a fresh analysis, and after an 8-bit load of a 16-bit document.
    void roundTrip_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("doPrecalc");
        QTest::addColumn<bool>("convertTo8");
        QTest::newRow("8-bit") << 8 << int(kFilterModeRGB) << false << false;
        QTest::newRow("8-bit, precalculated") << 8 << int(kFilterModeRGB) << true << false;
        QTest::newRow("16-bit") << 16 << int(kFilterModeRGB48) << false << false;
        QTest::newRow("16-bit, precalculated") << 16 << int(kFilterModeRGB48) << true << false;
        QTest::newRow("16-bit in mode 3") << 16 << int(kFilterModeRGB) << false << false;
        QTest::newRow("16-bit, loaded at 8 bits") << 16 << int(kFilterModeRGB48) << false << true;
    }
    void roundTrip()
    {
        QFETCH(int, depth);
        QFETCH(int, mode);
        QFETCH(bool, doPrecalc);
        QFETCH(bool, convertTo8);
        FakeHost host(48, 40, 4, depth, int16_t(mode));
        fillDocument(host, depth);
        const std::vector<uint32_t> before = host.document();
        std::unique_ptr<BVXPlatformMac> holder = loaded(host, convertTo8);
        QVERIFY(holder);
        QVERIFY(holder->isPhotoshopPlugin());
        QCOMPARE(int(host.lastInLo), 0);
        QCOMPARE(int(host.lastInHi), 2);
        std::unique_ptr<ParametersBVStack> stack = quietStack();
        QVERIFY(holder->ProcessImageForPhotoshop(&host.record, stack.get(), doPrecalc, 24, nullptr, nullptr));
        QCOMPARE(int(host.lastOutLo), 0);
        QCOMPARE(int(host.lastOutHi), 2);
        host.commit();
        QVERIFY(host.document() == before);
    }

    // A 16-bit document is held at 16 bits unless the load asks for 8: the full original and the
    // image the analysis ran on are format 1 with 8 bytes per pixel and keep host values that 8
    // bits cannot tell apart; the preview is 8-bit either way. The sRGB tag of a document with a
    // profile stays on the full image, and a full correction runs on the 16-bit pixels.
    void sixteenBitLoad_data()
    {
        QTest::addColumn<bool>("convertTo8");
        QTest::addColumn<bool>("profile");
        QTest::newRow("kept at 16 bits") << false << false;
        QTest::newRow("kept at 16 bits, sRGB profile") << false << true;
        QTest::newRow("loaded at 8 bits, sRGB profile") << true << true;
    }
    void sixteenBitLoad()
    {
        QFETCH(bool, convertTo8);
        QFETCH(bool, profile);
        FakeHost host(48, 40, 3, 16, kFilterModeRGB48);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                for (int p = 0; p < 3; ++p)
                    host.setSample(x, y, p, uint32_t(16384 + (x % 2)));
        const QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
        if (profile)
            host.setProfile(std::vector<char>(icc.begin(), icc.end()));
        std::unique_ptr<BVXPlatformMac> holder = loaded(host, convertTo8);
        QVERIFY(holder);
        QVERIFY(holder->getPrecalcParams());
        BVXImageTransfer full{}, analysed{}, preview{};
        QVERIFY(holder->GetImage(&full, true, true));
        QVERIFY(holder->getAnalysisImage(&analysed));
        QVERIFY(holder->GetImage(&preview, true, false));
        QCOMPARE(preview.is16Bit, 0);
        for (const BVXImageTransfer &t : {full, analysed}) {
            QCOMPARE(t.width, 48);
            QCOMPARE(t.is16Bit, convertTo8 ? 0 : 1);
            QCOMPARE(t.bytesPerPixel, convertTo8 ? 4 : 8);
            QCOMPARE(int(t.data[1] - t.data[0]), convertTo8 ? 1 : 2);
            QVERIFY(bool(t.hasAlpha));
        }
        // Neighbours one host step apart: different at 16 bits, the same at 8.
        uint16_t first = 0, second = 0;
        std::memcpy(&first, analysed.data[0], 2);
        if (!convertTo8 && !profile) {
            std::memcpy(&first, analysed.data[0], 2);
            std::memcpy(&second, analysed.data[0] + 8, 2);
            QCOMPARE(first, hostpixels::expand16(16384));
            QCOMPARE(second, hostpixels::expand16(16385));
        }
        const QImage original = holder->getOriginalRep(true);
        QCOMPARE(original.depth(), convertTo8 ? 32 : 64);
        if (profile)
            QVERIFY(original.colorSpace() == QColorSpace(QColorSpace::SRgb));

        BVXDetector detector{};
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        QVERIFY(holder->applyCorrection(stack.get(), &detector, true));
        BVXImageTransfer corrected{};
        QVERIFY(holder->GetImage(&corrected, false, true));
        QCOMPARE(corrected.is16Bit, convertTo8 ? 0 : 1);
        if (!convertTo8) {
            uint16_t brightened = 0;
            std::memcpy(&brightened, corrected.data[0], 2);
            QVERIFY2(brightened > first, qPrintable(QString::number(brightened)));
        }
    }

    // A correction that changes the picture reaches the host, at full scale as 32768.
    void correctionReachesHost()
    {
        FakeHost host(48, 40, 3, 16, kFilterModeRGB48);
        fillDocument(host, 16);
        std::unique_ptr<BVXPlatformMac> holder = loaded(host);
        QVERIFY(holder);
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        QVERIFY(holder->ProcessImageForPhotoshop(&host.record, stack.get(), false, 24, nullptr, nullptr));
        host.commit();
        int brighter = 0;
        for (int y = 0; y < host.height(); ++y)
            for (int x = 0; x < host.width(); ++x)
                for (int p = 0; p < 3; ++p) {
                    const uint32_t v = host.sample(x, y, p);
                    QVERIFY(v <= 32768);
                    brighter += v > 0 && v < 32768 && v > k16BitValues[(x + 2 * y + p) % 5] ? 1 : 0;
                }
        QVERIFY(brighter > 0);
    }

    // Documents other than 8- or 16-bit RGB are refused before the host is asked for anything; a
    // host that hands no rows for the planes asked for (a document of two planes) is refused
    // after it. Either way the document stays as it was.
    void refusedDocuments_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("planes");
        QTest::addColumn<bool>("asked");
        QTest::newRow("CMYK") << int(kFilterModeCMYK) << 8 << 4 << false;
        QTest::newRow("16-bit CMYK") << int(kFilterModeCMYK) << 16 << 4 << false;
        QTest::newRow("32-bit RGB") << int(kFilterModeRGB) << 32 << 3 << false;
        QTest::newRow("grey") << 1 << 8 << 1 << false;
        QTest::newRow("no rows for planes 0 to 2") << int(kFilterModeRGB) << 8 << 2 << true;
    }
    void refusedDocuments()
    {
        QFETCH(int, mode);
        QFETCH(int, depth);
        QFETCH(int, planes);
        QFETCH(bool, asked);
        FakeHost host(16, 12, planes, depth, int16_t(mode));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                for (int p = 0; p < planes; ++p)
                    host.setSample(x, y, p, uint32_t(x * 11 + y + p));
        const std::vector<uint32_t> before = host.document();
        std::unique_ptr<BVXPlatformMac> holder = newHolder();
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        QVERIFY(
            !holder->LoadImageFromPhotoshop(&host.record, stack.get(), 24, nullptr, false, nullptr, nullptr));
        QVERIFY(!holder->ProcessImageForPhotoshop(&host.record, stack.get(), true, 24, nullptr, nullptr));
        QVERIFY(!holder->ProcessImageForPhotoshop(&host.record, stack.get(), false, 24, nullptr, nullptr));
        host.commit();
        QCOMPARE(host.advanceCalls > 0, asked);
        QVERIFY(host.document() == before);
    }

    // An advance-state failure at any of the host calls ends the processing with false and leaves
    // the document as it was; without a failure the same correction changes it.
    void advanceStateFails_data()
    {
        QTest::addColumn<bool>("doPrecalc");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<bool>("result");
        QTest::newRow("precalculated, none fails") << true << 0 << true;
        QTest::newRow("precalculated, analysis read fails") << true << 1 << false;
        QTest::newRow("precalculated, input read fails") << true << 2 << false;
        QTest::newRow("precalculated, output fails") << true << 3 << false;
        QTest::newRow("none fails") << false << 0 << true;
        QTest::newRow("input read fails") << false << 1 << false;
        QTest::newRow("output fails") << false << 2 << false;
    }
    void advanceStateFails()
    {
        QFETCH(bool, doPrecalc);
        QFETCH(int, failAt);
        QFETCH(bool, result);
        FakeHost host(48, 40, 3, 8);
        fillDocument(host, 8);
        const std::vector<uint32_t> before = host.document();
        std::unique_ptr<BVXPlatformMac> holder = loaded(host);
        QVERIFY(holder);
        const int callsBefore = host.advanceCalls;
        host.failAdvanceAt = failAt ? callsBefore + failAt : 0;
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        QCOMPARE(holder->ProcessImageForPhotoshop(&host.record, stack.get(), doPrecalc, 24, nullptr, nullptr),
                 result);
        QCOMPARE(host.advanceCalls - callsBefore, failAt ? failAt : (doPrecalc ? 3 : 2));
        host.commit();
        QCOMPARE(host.document() == before, !result);
    }

    void loadAdvanceStateFails()
    {
        FakeHost host(48, 40, 3, 8);
        host.failAdvanceAt = 1;
        std::unique_ptr<BVXPlatformMac> holder = newHolder();
        QVERIFY(!holder->LoadImageFromPhotoshop(&host.record, nullptr, 24, nullptr, false, nullptr, nullptr));
        BVXImageTransfer t{};
        QVERIFY(!holder->GetImage(&t, false, false));
    }

    // A platform whose host load was refused is no host's platform: Release deletes it (the leak
    // check at exit finds nothing left). After an accepted load it is the host's and stays
    // allocated in the released state; a later refused load leaves it the host's.
    void platformAfterHostLoad_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("failAdvanceAt");
        QTest::addColumn<bool>("acceptedBefore");
        QTest::addColumn<bool>("hosts");
        QTest::newRow("CMYK refused") << int(kFilterModeCMYK) << 0 << false << false;
        QTest::newRow("advance state fails") << int(kFilterModeRGB) << 1 << false << false;
        QTest::newRow("accepted") << int(kFilterModeRGB) << 0 << false << true;
        QTest::newRow("CMYK refused after an accepted load") << int(kFilterModeCMYK) << 0 << true << true;
    }
    void platformAfterHostLoad()
    {
        QFETCH(int, mode);
        QFETCH(int, failAdvanceAt);
        QFETCH(bool, acceptedBefore);
        QFETCH(bool, hosts);
        FakeHost host(48, 40, 4, 8);
        fillDocument(host, 8);
        BVXPlatformImpl *p = newPlatform();
        if (acceptedBefore) {
            QCOMPARE(p->LoadImageFromPhotoshop(&host.record, nullptr, 24, nullptr, false, nullptr, nullptr),
                     0);
            p->holder()->getPrecalcParams();
        }
        const int advanceBefore = host.advanceCalls;
        host.record.imageMode = int16_t(mode);
        host.failAdvanceAt = failAdvanceAt ? advanceBefore + failAdvanceAt : 0;
        const int rc = p->LoadImageFromPhotoshop(&host.record, nullptr, 24, nullptr, false, nullptr, nullptr);
        QCOMPARE(rc, mode == kFilterModeRGB && !failAdvanceAt ? 0 : -1);
        QCOMPARE(p->filterRecord(), hosts ? &host.record : nullptr);
        p->holder()->getPrecalcParams();
        p->Release();
        if (hosts)
            delete p; // the host's own last step
    }

    // The face operations work on the holder's analysis image (the host's unedited pixels), never
    // on what GetImage hands out (in a host the display copy).
    void faceOperationsUseTheAnalysisImage()
    {
        const BVX_FACE scripted = face(1, 20, 20, 40);
        s->kit.setFaces(&scripted, 1);
        FakeHost host(160, 120, 3, 8);
        fillDocument(host, 8);
        auto *p = new NoGetImagePlatform;
        p->init("product", binDir().c_str(), "/tmp", "/tmp", false, 0);
        QCOMPARE(p->LoadImageFromPhotoshop(&host.record, nullptr, 80, nullptr, false, nullptr, nullptr), 0);
        p->holder()->getPrecalcParams();
        QCOMPARE(p->ResetFaces(), 0);
        const BVX_FACE added = face(2, 90, 30, 40);
        QCOMPARE(p->AddFaces(&added, 1), 0);
        BVX_FACE replacement = added;
        replacement.x = 100;
        QCOMPARE(p->ReplaceFace(&replacement), 0);
        BVX_FACE *faces = nullptr;
        int count = 0;
        QCOMPARE(p->GetFaceList(&faces, &count), 0);
        QCOMPARE(count, 2);
        p->Release();
        delete p; // a host's platform stays allocated in the released state
    }

    // Host progress starts at (1, 10), never passes 10 and never goes back, also for a stack
    // whose layers together report more steps than that.
    void progress_data()
    {
        QTest::addColumn<int>("maskedLayers");
        QTest::newRow("one layer") << 0;
        QTest::newRow("four layers") << 3;
    }
    void progress()
    {
        QFETCH(int, maskedLayers);
        FakeHost host(48, 40, 3, 8);
        fillDocument(host, 8);
        std::unique_ptr<BVXPlatformMac> holder = loaded(host);
        QVERIFY(holder);
        host.progress.clear();
        std::unique_ptr<ParametersBVStack> stack = quietStack(maskedLayers);
        QVERIFY(holder->ProcessImageForPhotoshop(&host.record, stack.get(), false, 24, nullptr, nullptr));
        QVERIFY(!host.progress.empty());
        QCOMPARE(host.progress.front(), std::make_pair(1, 10));
        int last = 0;
        for (const auto &step : host.progress) {
            QCOMPARE(step.second, 10);
            QVERIFY2(step.first <= 10 && step.first >= last, qPrintable(QString::number(step.first)));
            last = step.first;
        }
    }

    // Every host buffer the correction takes (its source copy for a half-opacity layer) is freed.
    void hostBuffersBalanced()
    {
        FakeHost host(48, 40, 3, 8);
        fillDocument(host, 8);
        std::unique_ptr<BVXPlatformMac> holder = loaded(host);
        QVERIFY(holder);
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        stack->layers[0].bvOpacity = 50;
        QVERIFY(holder->ProcessImageForPhotoshop(&host.record, stack.get(), true, 24, nullptr, nullptr));
        holder.reset();
        QVERIFY(host.allocated.load() >= 1);
        QCOMPARE(host.freed.load(), host.allocated.load());
        QCOMPARE(host.unlocked.load(), host.locked.load());
        QCOMPARE(host.liveBuffers(), 0);
    }

    // The host's ICC profile is locked and unlocked once; a usable one converts the full image to
    // sRGB (a saturated Adobe RGB green changes), an unusable one leaves the pixels as they are.
    void iccProfile_data()
    {
        QTest::addColumn<bool>("usable");
        QTest::newRow("Adobe RGB profile") << true;
        QTest::newRow("unusable bytes") << false;
    }
    void iccProfile()
    {
        QFETCH(bool, usable);
        FakeHost host(48, 40, 3, 8);
        fillDocument(host, 8);
        host.setSample(0, 0, 0, 0);
        host.setSample(0, 0, 1, 200);
        host.setSample(0, 0, 2, 0);
        const QByteArray icc =
            usable ? QColorSpace(QColorSpace::AdobeRgb).iccProfile() : QByteArray(200, 'x');
        host.setProfile(std::vector<char>(icc.begin(), icc.end()));
        std::unique_ptr<BVXPlatformMac> holder = loaded(host);
        QVERIFY(holder);
        QCOMPARE(host.handleLocks, 1);
        QCOMPARE(host.handleUnlocks, 1);
        const QImage full = holder->getOriginalRep(true);
        QVERIFY(!full.isNull());
        const QColor c = full.pixelColor(0, 0);
        QCOMPARE(c.red() != 0 || c.green() != 200 || c.blue() != 0, usable);
    }

    // The corrected full image is put into the host's display colours once: a second call finds
    // it marked. The walk goes in tiles of 512 x 512.
    void colourCorrectionOnce()
    {
        FakeHost host(600, 520, 3, 8);
        fillDocument(host, 8);
        std::unique_ptr<BVXPlatformMac> holder = loaded(host);
        QVERIFY(holder);
        BVXDetector detector{};
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        QVERIFY(holder->applyCorrection(stack.get(), &detector, true));
        BVXImageTransfer t{};
        QVERIFY(holder->GetImage(&t, false, true));
        const QByteArray corrected(reinterpret_cast<const char *>(t.data[0]), t.stride * t.height);
        const int calls = host.displayCalls;
        holder->applyPhotoshopColorCorrection(true);
        QCOMPARE(host.displayCalls - calls, 4);
        QVERIFY(holder->GetImage(&t, false, true));
        const QByteArray once(reinterpret_cast<const char *>(t.data[0]), t.stride * t.height);
        QCOMPARE(uint8_t(once[0]), FakeHost::displayValue(uint8_t(corrected[0])));
        holder->applyPhotoshopColorCorrection(true);
        QCOMPARE(host.displayCalls - calls, 4);
        QVERIFY(holder->GetImage(&t, false, true));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(t.data[0]), t.stride * t.height), once);
    }
};

VOR_TEST_GUILESS_MAIN(TestHolderHost)
#include "tst_holderhost.moc"
