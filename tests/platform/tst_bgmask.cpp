/*
 * Tests the background-mask manager on a platform whose images are built in memory. A mask is
 * computed once per set of mask parameters and then shared. Readers on several threads get
 * consistent masks. A kept original copy is used when the host's full image is not at full size.
 * Bad inputs are refused, and grey masks are resized by nearest neighbour. Each test builds its
 * own ImagePlatform, then a PrecalcParams and a BGMaskManager on it. It reads engine call counts
 * through the fixture's control surface, which init() resets before every test.
 */
#include "platformfixture.h"
#include "vortest.h"

#include "params/parametersbv.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/precalcparams.h"

#include <QThread>

#include <atomic>
#include <thread>

using namespace platformtest;

namespace {

// A platform that serves a full image and a preview, as the image holder will.
class ImagePlatform : public BVXPlatformImpl
{
public:
    Image full{200, 150, false, 4};
    Image preview{80, 60, false, 4};
    // Width reported by GetImageProperties; a value other than the served 200 makes the full image
    // count as not full size.
    int fullWidth = 200;
    std::atomic<int> fullRequests{0};

    ImagePlatform()
    {
        init("product", platformtest::binDir().c_str(), "/tmp", "/tmp", false, 0);
        // A dark subject on a light background.
        for (Image *img : {&full, &preview})
            for (int y = 0; y < img->t.height; ++y)
                for (int x = 0; x < img->t.width; ++x) {
                    // The subject is the centre box within a fifth of each dimension. On 200 x 150
                    // that is x 61..139 and y 46..104, so (100, 75) is subject and (0, 0) is
                    // background. On 80 x 60 it is x 25..55 and y 19..41.
                    const bool subject = std::abs(x - img->t.width / 2) < img->t.width / 5 &&
                                         std::abs(y - img->t.height / 2) < img->t.height / 5;
                    img->setRgb(x, y, subject ? 40 : 230, subject ? 30 : 230, subject ? 20 : 225);
                    img->set(x, y, 3, 255);
                }
    }
    int GetImage(BVXImageTransfer *out, bool, bool fullSize) override
    {
        Image &img = fullSize ? full : preview;
        if (fullSize)
            ++fullRequests;
        // Only the first data plane is set, since the image is interleaved.
        std::memset(out, 0, sizeof *out);
        out->is16Bit = img.t.is16Bit;
        out->width = img.t.width;
        out->height = img.t.height;
        out->stride = img.t.stride;
        out->bytesPerPixel = img.t.bytesPerPixel;
        out->hasAlpha = true;
        out->data[0] = img.t.data;
        return 0;
    }
    int GetImageProperties(bool *isRaw, std::string *, std::string *, int *width, int *height, int *, float *,
                           float *, float *, float *) override
    {
        // Each out-pointer is optional, and the height is 150 whatever fullWidth says.
        if (isRaw)
            *isRaw = false;
        if (width)
            *width = fullWidth;
        if (height)
            *height = 150;
        return 0;
    }
};

ParametersBV maskParams(int a, int b)
{
    ParametersBV p;
    p.bgm_iMaskParam1 = a;
    p.bgm_iMaskParam2 = b;
    return p;
}

} // namespace

class TestBGMask : public PlatformTest
{
    Q_OBJECT
private slots:

    void computedOnceForEqualParameters()
    {
        ImagePlatform platform;
        PrecalcParams pp(&platform);
        BGMaskManager m(&platform, &pp);
        const ParametersBV p = maskParams(30, 20);
        QVERIFY(!m.maskParamsAreCurrent(&p));
        const std::shared_ptr<const BGMask> full = m.getBGMask(&p, true);
        QVERIFY(full);
        QCOMPARE(full->width, 200);
        QCOMPARE(full->pixels[0], uint8_t(255));            // background
        QCOMPARE(full->pixels[75 * 200 + 100], uint8_t(0)); // subject
        const std::shared_ptr<const BGMask> small = m.getBGMask(&p, false);
        QCOMPARE(small->width, 80);
        QCOMPARE(small->height, 60);
        QCOMPARE(small->pixels[30 * 80 + 40], uint8_t(0));
        QVERIFY(m.maskParamsAreCurrent(&p));
        // One engine call served both the full and the preview mask for equal parameters.
        QCOMPARE(s->engine.callCount("BVX_FillBGMask"), 1);
        // Other mask parameters recompute; the reader's old mask stays valid.
        const ParametersBV q = maskParams(5, 20);
        const std::shared_ptr<const BGMask> again = m.getBGMask(&q, true);
        QCOMPARE(s->engine.callCount("BVX_FillBGMask"), 2);
        // A new mask object replaces the cached one, while the holder of the first still reads its
        // pixels unchanged.
        QVERIFY(again != full);
        QCOMPARE(full->pixels[0], uint8_t(255));
        // Asking again with q returns the same object without a third engine call.
        QVERIFY(m.getBGMask(&q, true) == again);
        QCOMPARE(s->engine.callCount("BVX_FillBGMask"), 2);
    }

    void concurrentReadersShareOneComputation()
    {
        ImagePlatform platform;
        PrecalcParams pp(&platform);
        BGMaskManager m(&platform, &pp);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    // Parameters switch between 10 and 11 every five iterations (i 0..4 give 10,
                    // 5..9 give 11), so threads race on both recomputation and reuse. Even threads
                    // ask for the full mask, odd ones for the preview.
                    const ParametersBV p = maskParams(10 + (i / 5) % 2, 20);
                    const std::shared_ptr<const BGMask> mask = m.getBGMask(&p, t % 2 == 0);
                    // A failure is a null mask, a buffer whose size is not width x height, or a
                    // top-left pixel that is not background.
                    if (!mask || mask->pixels.size() != std::size_t(mask->width) * mask->height ||
                        mask->pixels[0] != 255)
                        ++failures;
                }
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
    }

    void previewOnlyHolderUsesTheKeptOriginal()
    {
        ImagePlatform platform;
        platform.fullWidth = 400; // the holder's "full" image is not at full size
        PrecalcParams pp(&platform);
        BGMaskManager m(&platform, &pp);
        const ParametersBV p = maskParams(30, 20);
        // With a reported width of 400 against the served 200, no mask is made until a copy of the
        // original is kept.
        QVERIFY(!m.getBGMask(&p, true)); // nothing kept yet
        // A kept RGB copy whose rows are padded past 4 x width: still three samples.
        Image copy(100, 50, false, 3, 200);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                copy.setRgb(x, y, 230, 230, 225);
        QVERIFY(m.createCopyOfOriginal(copy.t.data, copy.t.stride, 100, 50, 3));
        const std::shared_ptr<const BGMask> full = m.getBGMask(&p, true);
        QVERIFY(full);
        QCOMPARE(full->width, 100);
        // The mask takes the copy's 100 x 50 size.
        QCOMPARE(full->pixels[49 * 100 + 99], uint8_t(255));
        m.releaseCopyOfOriginal();
    }

    void missingImageOrEntryFails()
    {
        PlatformPtr plain(newPlatform());
        PrecalcParams pp(plain.get());
        BGMaskManager m(plain.get(), &pp);
        const ParametersBV p = maskParams(1, 2);
        QVERIFY(!m.getBGMask(&p, true)); // no image yet
        Image img(10, 10, false, 3);
        // Null data and zero width are refused. The minimum stride for ten three-sample 8-bit
        // pixels is 30 bytes, so 29 fails and 30 passes.
        QVERIFY(!m.calcBGMaskFull(&p, nullptr, 10, 10, 30, false, false, false));
        QVERIFY(!m.calcBGMaskFull(&p, img.t.data, 0, 10, 30, false, false, false));
        QVERIFY(!m.calcBGMaskFull(&p, img.t.data, 10, 10, 29, false, false, false)); // rows too short
        QVERIFY(m.calcBGMaskFull(&p, img.t.data, 10, 10, 30, false, false, false));
        Image wide(10, 10, true, 4);
        QVERIFY(m.calcBGMaskFull(&p, wide.t.data, 10, 10, wide.t.stride, true, true, true));
    }

    void resizeGreyMaskNearest()
    {
        const uint8_t src[2 * 3] = {1, 2, 3, 4, 5, 6}; // 3 x 2
        uint8_t dst[6 * 4];
        // Arguments are the destination, the source, the destination width and height, then the
        // source width and height. Enlarging 3 x 2 to 6 x 4 makes each source pixel a 2 x 2 block;
        // for example, destination (3, 2) at index 15 takes source (1, 1) = 5.
        BGMaskManager::resizeGreyMask(dst, src, 6, 4, 3, 2);
        const uint8_t expected[6 * 4] = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3,
                                         4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
        QVERIFY(std::memcmp(dst, expected, sizeof dst) == 0);
        uint8_t same[6];
        // Equal sizes copy the source unchanged, and a 1 x 1 destination takes the top-left
        // sample.
        BGMaskManager::resizeGreyMask(same, src, 3, 2, 3, 2);
        QVERIFY(std::memcmp(same, src, 6) == 0);
        uint8_t one;
        BGMaskManager::resizeGreyMask(&one, src, 1, 1, 3, 2);
        QCOMPARE(int(one), 1);
    }
};

VOR_TEST_GUILESS_MAIN(TestBGMask)
#include "tst_bgmask.moc"
