// Operations the platform answers itself, on hand-made images: the resized copy for AI engines,
// histograms, masks, the thumbnail memory it hands out, and the fixed answers.

#include "platform/bvxplatformimpl.h"
#include "platform/pipeline/masks.h"
#include "platform/support/engineloader.h"
#include "vortest.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Path of a folder under the test binary's directory. makePlatform hands it to init, and the
// refusal test uses the "noresize" folder for its case without BVX_Resize.
QString binFolder(const char *name)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/platformapi/") + QLatin1String(name);
}

// A platform whose image is an interleaved 8-bit buffer of the test.
class ImagePlatform : public BVXPlatformImpl
{
public:
    // Packed row-major pixels of bpp bytes each with no row padding, so row y starts at byte y *
    // width * bpp.
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, bpp = 3;
    bool hasImage = false;

    // Zeroes every byte and marks the image as present; until this is called, GetImage answers -1.
    void setImage(int w, int h, int bytesPerPixel)
    {
        width = w;
        height = h;
        bpp = bytesPerPixel;
        pixels.assign(std::size_t(w) * h * bytesPerPixel, 0);
        hasImage = true;
    }
    // Paints columns x0 to x1 - 1 of every row. Only the first three bytes of a pixel are written,
    // so with 4 bytes per pixel the fourth byte stays 0.
    void fill(int x0, int x1, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = 0; y < height; ++y)
            for (int x = x0; x < x1; ++x) {
                uint8_t *p = &pixels[(std::size_t(y) * width + x) * bpp];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
    }
    // Hands out the test's own buffer rather than a copy. The three plane pointers sit one byte
    // apart in the same interleaved data, which matches stride and bytesPerPixel. Both flags are
    // ignored.
    int GetImage(BVXImageTransfer *out, bool, bool) override
    {
        // Without setImage the platform sees a failing GetImage; histogramWithoutImage and the "no
        // image" refusal depend on this.
        if (!hasImage)
            return -1;
        *out = BVXImageTransfer{};
        out->width = width;
        out->height = height;
        out->bytesPerPixel = bpp;
        out->stride = width * bpp;
        out->hasAlpha = bpp == 4;
        out->data[0] = pixels.data();
        out->data[1] = pixels.data() + 1;
        out->data[2] = pixels.data() + 2;
        return 0;
    }
};

// unique_ptr deleter that calls Release instead of delete, so the platform tears itself down,
// outstanding thumbnails included.
struct Releaser
{
    void operator()(BVXPlatformImpl *p) const { p->Release(); }
};

std::unique_ptr<ImagePlatform, Releaser> makePlatform(const char *folder = "all")
{
    auto *p = new ImagePlatform;
    p->init("product", binFolder(folder).toUtf8().constData(), "/tmp", "/tmp", false, 0);
    return std::unique_ptr<ImagePlatform, Releaser>(p);
}

// Builds a crop that spans the full height and is centred at centerX with width cropWidth, both as
// fractions of the image width. For example, 0.75 and 0.5 cover 0.5 to 1.0, which is columns 100
// to 199 of a 200-wide image.
BVXCropSettings cropOf(float centerX, float width)
{
    BVXCropSettings c{};
    c.crop_center_x = centerX;
    c.crop_center_y = 0.5f;
    c.crop_w = width;
    c.crop_h = 1.0f;
    return c;
}

// A stack of four layers with a distinct mask each.
struct MaskStack
{
    // stack points into these members, so a MaskStack must stay where it was built; a copy would
    // keep pointers into the original object.
    BVXParams params[4]{};
    BVXMask masks[4]{};
    BVXCropSettings crop{};
    BVXParamsStack stack{};

    MaskStack()
    {
        // Layers 0 and 2 are radial, layer 1 is top and layer 3 is bottom; only layer 2 is
        // inverted.
        const int types[4] = {MASK_RADIAL, MASK_TOP, MASK_RADIAL, MASK_BOTTOM};
        for (int i = 0; i < 4; ++i) {
            BVXMask &m = masks[i];
            m.type = types[i];
            // Centres run 0.3, 0.4, 0.5, 0.6 and angles run 0, 10, 20, 30, so no two layers share
            // a mask.
            m.centerX = 0.3f + 0.1f * i;
            m.centerY = 0.5f;
            m.width = 0.4f;
            m.height = 0.3f;
            m.feather = 0.2f;
            m.angle = 10.0f * i;
            m.invert = i == 2;
        }
        // A full-frame crop, with centre 0.5 and size 1 on both axes.
        crop.crop_center_x = crop.crop_center_y = 0.5f;
        crop.crop_w = crop.crop_h = 1.0f;
        // A count of 4 makes 0 to 3 the valid layer indices that CreateMask is tested against.
        stack.count = 4;
        stack.params = params;
        stack.masks = masks;
        stack.crop = &crop;
    }
};

// The expected picture of a layer's mask: a = v for every pixel (v = unit value / 2, or 127 - v
// for a radial mask exclusive-or inverted).
std::vector<uint8_t> expectedAlpha(const MaskStack &s, int layer, float aspect, int size, int *w, int *h)
{
    // scale starts at 1 and is passed by pointer to allocPrimitiveMask, then by value to
    // allocUnitMask.
    float scale = 1.0f;
    uint8_t *primitive = allocPrimitiveMask(&s.masks[layer], aspect, &scale, size);
    // allocUnitMask reports the mask's width and height through w and h, and these size the
    // expected picture.
    uint8_t *unit = allocUnitMask(&s.masks[layer], primitive, aspect, scale, &s.crop, w, h, size, 1);
    std::vector<uint8_t> out(std::size_t(*w) * *h);
    // Exclusive-or of radial and invert: layer 0 flips, layer 2 (radial and inverted) does not,
    // and layers 1 and 3 never do.
    const bool flip = (s.masks[layer].type == MASK_RADIAL) != s.masks[layer].invert;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t(flip ? 127 - unit[i] / 2 : unit[i] / 2);
    // Both buffers are freed here because only the computed copy is returned.
    std::free(primitive);
    std::free(unit);
    return out;
}

} // namespace

class TestOperations : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, so every platform made afterwards sees the CPU flags set to
    // 0.
    void initTestCase() { EngineLoader::setCpuFlagsForTesting(0); }

    void copyResizedForAI_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bpp");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<int>("outWidth");
        QTest::addColumn<int>("outHeight");
        // With keepAspect the short side becomes 224 and the long side scales with truncation:
        // 4000 * 224 / 3000 = 298.67, giving 298 x 224. Without keepAspect both sides are 224.
        QTest::newRow("landscape") << 4000 << 3000 << 3 << true << 298 << 224;
        QTest::newRow("portrait") << 3000 << 4000 << 3 << true << 224 << 298;
        QTest::newRow("square without aspect") << 4000 << 3000 << 3 << false << 224 << 224;
        QTest::newRow("square image") << 500 << 500 << 4 << true << 224 << 224;
    }
    void copyResizedForAI()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bpp);
        QFETCH(bool, keepAspect);
        QFETCH(int, outWidth);
        QFETCH(int, outHeight);
        auto p = makePlatform();
        p->setImage(width, height, bpp);
        // One colour covers the whole image, so resampling cannot change it and the last pixel can
        // be compared exactly.
        p->fill(0, width, 40, 90, 200);

        BVXImageTransfer out{};
        // The first call, with data[0] null, only reports the geometry; the null check below shows
        // that no buffer is handed out.
        QCOMPARE(p->CopyImageResizedForAI(&out, true, 224, keepAspect), 0);
        QCOMPARE(out.width, outWidth);
        QCOMPARE(out.height, outHeight);
        QCOMPARE(out.bytesPerPixel, bpp);
        QCOMPARE(out.stride, outWidth * bpp);
        QCOMPARE(out.hasAlpha, bpp == 4);
        QVERIFY(!out.data[0]);

        // Sixteen spare bytes filled with 7 catch any write past stride * height.
        std::vector<uint8_t> buffer(std::size_t(out.stride) * out.height + 16, 7);
        out.data[0] = buffer.data();
        // The second call fills the caller's buffer and must keep the pointer it was given.
        QCOMPARE(p->CopyImageResizedForAI(&out, true, 224, keepAspect), 0);
        QCOMPARE(out.data[0], buffer.data());
        // Points at the last pixel of the last row. For landscape the stride is 298 * 3 = 894, so
        // this is byte 223 * 894 + 297 * 3.
        const uint8_t *last =
            buffer.data() + std::size_t(out.stride) * (out.height - 1) + (out.width - 1) * bpp;
        QCOMPARE(int(last[0]), 40);
        QCOMPARE(int(last[2]), 200);
        QCOMPARE(int(buffer[buffer.size() - 1]), 7); // nothing written past the image
    }

    void copyResizedForAIRefuses_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("image");
        QTest::addColumn<int>("size");
        QTest::newRow("zero side") << "all" << true << 0;
        QTest::newRow("negative side") << "all" << true << -5;
        // Even a square 40000 x 40000 at 3 bytes needs 4.8e9 bytes, well past 2^31.
        QTest::newRow("buffer beyond 2 GiB") << "all" << true << 40000;
        QTest::newRow("no image") << "all" << false << 224;
        // This platform loads from the "noresize" folder.
        QTest::newRow("no BVX_Resize") << "noresize" << true << 224;
    }
    void copyResizedForAIRefuses()
    {
        QFETCH(QString, folder);
        QFETCH(bool, image);
        QFETCH(int, size);
        auto p = makePlatform(folder.toUtf8().constData());
        if (image) {
            // Every row has an image except "no image", so that row's -1 comes from GetImage
            // failing.
            p->setImage(4000, 30, 3);
        }
        BVXImageTransfer out{};
        QCOMPARE(p->CopyImageResizedForAI(&out, true, size, true), -1);
        // A refusal leaves the record without memory.
        QVERIFY(!out.data[0]);
    }

    void histogram_data()
    {
        // A 200 x 10 image: columns 0..99 (10, 20, 30), columns 100..199 (200, 150, 100); the
        // luminance bins are 18 and 159.
        QTest::addColumn<int>("smoothing");
        QTest::addColumn<bool>("withCrop");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("cropWidth");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("whole") << 0 << false << 0.f << 0.f << true << true;
        // 0.75 ± 0.25 covers columns 100 to 199, so only the right half counts.
        QTest::newRow("crop from x = 100") << 0 << true << 0.75f << 0.5f << false << true;
        // 0.1 ± 0.3 runs from -0.2 to 0.4 and is clipped to columns 0 to 79, all in the left half.
        QTest::newRow("crop with negative left") << 0 << true << 0.1f << 0.6f << true << false;
        // 0.9 ± 0.3 runs to 1.2 and is clipped to columns 120 to 199, all in the right half.
        QTest::newRow("crop beyond the right edge") << 0 << true << 0.9f << 0.6f << false << true;
        QTest::newRow("smoothed crop from x = 100") << 1 << true << 0.75f << 0.5f << false << true;
    }
    void histogram()
    {
        QFETCH(int, smoothing);
        QFETCH(bool, withCrop);
        QFETCH(float, centerX);
        QFETCH(float, cropWidth);
        QFETCH(bool, left);
        QFETCH(bool, right);
        auto p = makePlatform();
        p->setImage(200, 10, 3);
        p->fill(0, 100, 10, 20, 30);
        p->fill(100, 200, 200, 150, 100);
        BVXCropSettings crop = cropOf(centerX, cropWidth);
        BVX_HISTOGRAM h;
        // Every byte starts at 0xAB, so a bin the call failed to write would not read 0.
        std::memset(&h, 0xAB, sizeof h);
        QCOMPARE(p->GetHistogram(&h, withCrop ? &crop : nullptr, true, smoothing), 0);
        // The peak reads 255 unsmoothed and 254 with smoothing. Each half of the image fills one
        // bin per table, so a half that is inside the crop shows the peak value.
        const int full = smoothing > 0 ? 254 : 255;
        QCOMPARE(int(h.red[10]), left ? full : 0);
        QCOMPARE(int(h.green[20]), left ? full : 0);
        QCOMPARE(int(h.blue[30]), left ? full : 0);
        QCOMPARE(int(h.luminance[18]), left ? full : 0);
        QCOMPARE(int(h.red[200]), right ? full : 0);
        QCOMPARE(int(h.green[150]), right ? full : 0);
        QCOMPARE(int(h.blue[100]), right ? full : 0);
        QCOMPARE(int(h.luminance[159]), right ? full : 0);
        QCOMPARE(int(h.red[0]), 0);
        QCOMPARE(int(h.luminance[255]), 0);
        if (smoothing > 0) {
            // The seven-tap kernel around a single bin: 0.242 / 0.383, 0.061 / 0.383, 0.006 / 0.383.
            QCOMPARE(int(h.red[201]), 160);
            // The kernel is symmetric, so bin 199 matches bin 201. Values truncate: 0.242 / 0.383
            // * 254 = 160.5 gives 160, 0.061 / 0.383 * 254 = 40.5 gives 40, and 0.006 / 0.383 *
            // 254 = 3.98 gives 3.
            QCOMPARE(int(h.red[199]), 160);
            QCOMPARE(int(h.red[202]), 40);
            QCOMPARE(int(h.red[203]), 3);
            // Three taps on each side, so bin 204 lies outside the kernel.
            QCOMPARE(int(h.red[204]), 0);
        } else {
            QCOMPARE(int(h.red[201]), 0);
        }
    }

    void histogramEmptyAndTiny_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<float>("centerX");
        QTest::addColumn<float>("cropWidth");
        QTest::addColumn<int>("smoothing");
        QTest::addColumn<int>("expected"); // red[10]
        // Centre 2.0 with width 0.5 covers 1.75 to 2.25, wholly right of the image; the next row
        // is the mirror case.
        QTest::newRow("crop right of the image") << 200 << 2.0f << 0.5f << 0 << 0;
        QTest::newRow("crop left of the image") << 200 << -1.0f << 0.5f << 0 << 0;
        // A zero-width crop covers no column, even with smoothing on.
        QTest::newRow("zero-width crop") << 200 << 0.5f << 0.0f << 1 << 0;
        // One pixel: the densest four bins hold 1, a peak below 1 counts as 1.
        QTest::newRow("one pixel") << 1 << 0.5f << 1.0f << 0 << 254;
    }
    void histogramEmptyAndTiny()
    {
        QFETCH(int, width);
        QFETCH(float, centerX);
        QFETCH(float, cropWidth);
        QFETCH(int, smoothing);
        QFETCH(int, expected);
        auto p = makePlatform();
        // Uses 4 bytes per pixel, so the alpha byte (left at 0 by fill) is present. The one-pixel
        // case is 1 x 1 and the others are 200 x 10.
        p->setImage(width, width == 1 ? 1 : 10, 4);
        p->fill(0, width, 10, 20, 30);
        BVXCropSettings crop = cropOf(centerX, cropWidth);
        BVX_HISTOGRAM h;
        std::memset(&h, 0xAB, sizeof h);
        QCOMPARE(p->GetHistogram(&h, &crop, false, smoothing), 0);
        QCOMPARE(int(h.red[10]), expected);
        // Sums all four tables. One pixel puts 254 in one bin of each, giving 4 * 254 = 1016; an
        // empty region must clear every 0xAB byte to reach 0.
        int others = 0;
        for (int i = 0; i < 256; ++i)
            others += h.red[i] + h.green[i] + h.blue[i] + h.luminance[i];
        // The single pixel fills one bin of each table; an empty region leaves all four zero.
        QCOMPARE(others, expected * 4);
    }

    void histogramWithoutImage()
    {
        auto p = makePlatform();
        BVX_HISTOGRAM h;
        // setImage was never called, so GetImage fails and GetHistogram answers -1.
        QCOMPARE(p->GetHistogram(&h, nullptr, true, 0), -1);
    }

    void createMask_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        // Covers both orders and both end layers, so the records must follow a and b rather than
        // ascending index.
        QTest::newRow("1, 2") << 1 << 2;
        QTest::newRow("2, 1") << 2 << 1;
        QTest::newRow("0, 3") << 0 << 3;
        QTest::newRow("3, 0") << 3 << 0;
    }
    void createMask()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        auto p = makePlatform();
        MaskStack s;
        // A caller buffer in the first record, which CreateMask must replace rather than write
        // into.
        std::vector<uint8_t> callerFirst(64, 0x5A);
        BVXImageTransfer first{}, second{};
        first.data[0] = callerFirst.data();
        // Aspect 1.5 and size 64 are repeated in expectedAlpha, so both build the same masks.
        QCOMPARE(p->CreateMask(&first, &second, &s.stack, a, b, 1.5f, 64, 1), 0);
        // Each call hands out two platform-owned buffers, which stay counted until
        // ReleaseThumbnail.
        QCOMPARE(p->thumbnailCount(), 2);
        QVERIFY(first.data[0] != callerFirst.data());
        QCOMPARE(callerFirst, std::vector<uint8_t>(64, 0x5A));

        // The first record always shows layer a's mask in blue, the second layer b's in red.
        const struct
        {
            BVXImageTransfer *record;
            int layer;
            // colourByte 2 is blue and 0 is red; this byte carries the alpha alongside byte 3.
            int colourByte;
        } checks[2] = {{&first, a, 2}, {&second, b, 0}};
        for (const auto &c : checks) {
            int w = 0, h = 0;
            const std::vector<uint8_t> alpha = expectedAlpha(s, c.layer, 1.5f, 64, &w, &h);
            QCOMPARE(c.record->width, w);
            QCOMPARE(c.record->height, h);
            QCOMPARE(c.record->stride, 4 * w);
            QCOMPARE(c.record->bytesPerPixel, 4);
            QVERIFY(c.record->hasAlpha);
            // Interleaved like GetImage: the plane pointers step one byte through the same buffer.
            QCOMPARE(c.record->data[1], c.record->data[0] + 1);
            for (int i = 0; i < w * h; ++i) {
                const uint8_t *px = c.record->data[0] + std::size_t(i) * 4;
                // The record's colour byte and byte 3 hold the alpha and the rest are 0. For
                // example, the blue record with alpha 100 must read 0, 0, 100, 100.
                const uint8_t want[4] = {uint8_t(c.colourByte == 0 ? alpha[i] : 0), 0,
                                         uint8_t(c.colourByte == 2 ? alpha[i] : 0), alpha[i]};
                // Stops at the first wrong pixel and prints its four bytes together with the
                // expected alpha.
                if (std::memcmp(px, want, 4) != 0)
                    QFAIL(qPrintable(QStringLiteral("layer %1 pixel %2: %3 %4 %5 %6, expected alpha %7")
                                         .arg(c.layer)
                                         .arg(i)
                                         .arg(px[0])
                                         .arg(px[1])
                                         .arg(px[2])
                                         .arg(px[3])
                                         .arg(alpha[i])));
            }
        }
        // Releasing both records brings the count back to 0.
        QCOMPARE(p->ReleaseThumbnail(&first), 0);
        QCOMPARE(p->ReleaseThumbnail(&second), 0);
        QCOMPARE(p->thumbnailCount(), 0);
    }

    void createMaskRefuses_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        // Refused pairs: the same layer twice, a negative index, and index 4, which equals the
        // stack's count.
        QTest::newRow("same layer") << 2 << 2;
        QTest::newRow("negative") << -1 << 2;
        QTest::newRow("beyond the stack") << 0 << 4;
    }
    void createMaskRefuses()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        auto p = makePlatform();
        MaskStack s;
        BVXImageTransfer first{}, second{};
        // A refusal returns -1, fills neither record and leaves no thumbnail counted.
        QCOMPARE(p->CreateMask(&first, &second, &s.stack, a, b, 1.0f, 32, 1), -1);
        QVERIFY(!first.data[0]);
        QVERIFY(!second.data[0]);
        QCOMPARE(p->thumbnailCount(), 0);
    }

    // Records are released through copies; a second release of the same memory and a record over
    // the caller's own memory free nothing.
    void releaseThroughCopies()
    {
        auto p = makePlatform();
        MaskStack s;
        BVXImageTransfer first{}, second{};
        QCOMPARE(p->CreateMask(&first, &second, &s.stack, 0, 1, 1.0f, 32, 1), 0);
        // copy shares first's pointer. Releasing copy frees the memory and nulls only copy's plane
        // pointers.
        BVXImageTransfer copy = first;
        QCOMPARE(p->ReleaseThumbnail(&copy), 0);
        QVERIFY(!copy.data[0] && !copy.data[1] && !copy.data[2]);
        // second is still outstanding.
        QCOMPARE(p->thumbnailCount(), 1);
        QCOMPARE(p->ReleaseThumbnail(&first), 0); // already freed: nothing happens
        QCOMPARE(p->thumbnailCount(), 1);

        // Memory the platform never handed out: the release returns 0, leaves the bytes alone and
        // keeps the count at 1.
        std::vector<uint8_t> own(128, 3);
        BVXImageTransfer foreign{};
        foreign.data[0] = own.data();
        QCOMPARE(p->ReleaseThumbnail(&foreign), 0);
        QCOMPARE(own, std::vector<uint8_t>(128, 3));
        // A null record is accepted too.
        QCOMPARE(p->ReleaseThumbnail(nullptr), 0);
        // second stays outstanding: Release frees it.
    }

    void releaseWithThumbnailsOutstanding()
    {
        // Uses a raw pointer instead of makePlatform, so Release runs explicitly after the count
        // is checked.
        auto *p = new ImagePlatform;
        p->init("product", binFolder("all").toUtf8().constData(), "/tmp", "/tmp", false, 0);
        MaskStack s;
        for (int i = 0; i < 3; ++i) {
            BVXImageTransfer first{}, second{};
            // Layer pairs (0, 1), (1, 2) and (2, 3), all inside the stack; the records go out of
            // scope unreleased.
            QCOMPARE(p->CreateMask(&first, &second, &s.stack, i, i + 1, 1.0f, 48, 1), 0);
        }
        // Three calls at two buffers each.
        QCOMPARE(p->thumbnailCount(), 6);
        p->Release(); // the leak check at exit finds nothing left
    }

    // A copy starts without custom masks of its own and takes copies of the other's.
    void copyTakesTheCustomMasks_data()
    {
        QTest::addColumn<bool>("withMask");
        QTest::newRow("other without masks") << false;
        QTest::newRow("other with a mask") << true;
    }
    void copyTakesTheCustomMasks()
    {
        QFETCH(bool, withMask);
        auto p = makePlatform();
        // A 20 x 10 one-byte mask of value 77, held in a buffer the test overwrites later.
        std::vector<uint8_t> grey(20 * 10, 77);
        BVXImageTransfer mask{};
        mask.width = 20;
        mask.height = 10;
        mask.stride = 20;
        mask.bytesPerPixel = 1;
        mask.data[0] = grey.data();
        if (withMask)
            p->setCustomMask(BVXImageTransfer{}, mask);
        std::unique_ptr<BVXPlatformImpl, Releaser> copy(new BVXPlatformImpl);
        copy->initWithPlatform(p.get(), 1200, false, false);
        // The source platform is released and the test's buffer zeroed before the copy is read, so
        // a 77 can only come from pixels the copy holds itself.
        p.reset();
        grey.assign(grey.size(), 0);
        BVXImageTransfer found{};
        std::shared_ptr<const void> keep;
        // Asks at the stored mask's own size of 20 x 10; the result must equal withMask.
        QCOMPARE(copy->getCustomMask(&found, 20, 10, &keep), withMask);
        // Byte 199 is the last of 20 * 10, the bottom-right pixel.
        if (withMask)
            QCOMPARE(int(found.data[0][199]), 77);
    }

    void fixedAnswers()
    {
        auto p = makePlatform();
        BVX_HISTOGRAM h{};
        BVXParams params{};
        // GetFinishingLut answers -1 even with a histogram and parameters given, and
        // GetImageFingerprint answers -1 for a null argument.
        QCOMPARE(p->GetFinishingLut(&h, &params, 1, 2, 3, 4), -1);
        QCOMPARE(p->GetImageFingerprint(nullptr), -1);
    }
};

VOR_TEST_MAIN(TestOperations)
#include "tst_operations.moc"
