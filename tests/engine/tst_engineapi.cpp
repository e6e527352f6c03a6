/*
 * Checks that the records passed to the run-time libraries keep their byte layouts, and that the
 * pixel-format and profile helpers agree with them. Each layout row first checks the record's
 * total size, then writes one named field into a zeroed record and compares the first changed byte
 * with the fixed offset. The other tests walk every pixel-format code through the size and
 * property helpers, and check when a profile header is judged failed.
 */
#include "vortest.h"

#include "environment/bvxaiengine.h"
#include "params/bvxrecords.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/engines/redeyeapi.h"

#include <cstring>
#include <functional>

// Lets std::function be the type of a data column, which addColumn and QFETCH need for each row's
// writer.
Q_DECLARE_METATYPE(std::function<void(void *)>)

// The records exchanged with the run-time libraries keep their fixed layouts: a named field
// written through the structure lands on its interchange offset.
class TestEngineApi : public QObject
{
    Q_OBJECT
private:
    // Offset of the first byte set by a writer into an all-zero record of the given size.
    static int markedOffset(size_t size, const std::function<void(void *)> &write)
    {
        // The buffer is exactly the record's size and all zeros, so the first non-zero byte after
        // the write marks the field written. A result of -1 means the writer changed nothing.
        QByteArray bytes(static_cast<int>(size), '\0');
        write(bytes.data());
        for (int i = 0; i < bytes.size(); ++i)
            if (bytes[i] != '\0')
                return i;
        return -1;
    }

private slots:
    void fieldOffsets_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expectedSize");
        QTest::addColumn<std::function<void(void *)>>("write");
        QTest::addColumn<int>("offset");
        using F = std::function<void(void *)>;
        // Every row carries both the measured sizeof and the interchange size, so a layout change
        // shows up as a size mismatch before any offset is compared; for BVXPARAM both must be
        // 804.
        const int param = sizeof(BVXPARAM);
        QTest::newRow("BVXPARAM strength")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->iStrength = 1; }) << 28;
        QTest::newRow("BVXPARAM contrast")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->iContrast = 1; }) << 40;
        QTest::newRow("BVXPARAM auto strength")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->iAutoStrength = 1; }) << 68;
        QTest::newRow("BVXPARAM dynamic range")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->iDynamicRange = 1; }) << 100;
        QTest::newRow("BVXPARAM skin-tone exposure")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->iSkintoneStrengthExposure = 1; })
            << 136;
        QTest::newRow("BVXPARAM selective colour")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->selectiveColor[0] = 1; }) << 160;
        // Marks the element at index 223 rather than the first, which pins where the array ends:
        // that element must land on byte 611.
        QTest::newRow("BVXPARAM selective colour 2 end")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->selectiveColor2[223] = 1; })
            << 611;
        QTest::newRow("BVXPARAM noise removal")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->iNoiseRemovalOn = 1; }) << 744;
        QTest::newRow("BVXPARAM second pass density")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->dp2_iDensity = 1; }) << 764;
        QTest::newRow("BVXPARAM second pass enable")
            << param << 804 << F([](void *p) { static_cast<BVXPARAM *>(p)->dp2_bEnable = 1; }) << 800;
        const int re = sizeof(_RE_IMAGE);
        QTest::newRow("_RE_IMAGE format")
            << re << 96 << F([](void *p) { static_cast<_RE_IMAGE *>(p)->format = 1; }) << 12;
        QTest::newRow("_RE_IMAGE stride")
            << re << 96 << F([](void *p) { static_cast<_RE_IMAGE *>(p)->stride = 1; }) << 16;
        // Pointer fields are marked by storing the buffer's own address, which is a non-zero
        // value.
        QTest::newRow("_RE_IMAGE pixels")
            << re << 96 << F([](void *p) { static_cast<_RE_IMAGE *>(p)->data = p; }) << 24;
        QTest::newRow("_RE_IMAGE second width")
            << re << 96 << F([](void *p) { static_cast<_RE_IMAGE *>(p)->width2 = 1; }) << 72;
        QTest::newRow("_RE_IMAGE second height")
            << re << 96 << F([](void *p) { static_cast<_RE_IMAGE *>(p)->height2 = 1; }) << 76;
        QTest::newRow("_RE_EXTRA_INFO full image") << int(sizeof(_RE_EXTRA_INFO)) << 16 << F([](void *p) {
            static_cast<_RE_EXTRA_INFO *>(p)->fullImage = static_cast<_RE_IMAGE *>(p);
        }) << 8;
        const int bg = sizeof(BVX_BGMASK_REQUEST);
        QTest::newRow("mask request parameter 1")
            << bg << 68 << F([](void *p) { static_cast<BVX_BGMASK_REQUEST *>(p)->iMaskParam1 = 1; }) << 16;
        QTest::newRow("mask request flag at 32")
            << bg << 68 << F([](void *p) { static_cast<BVX_BGMASK_REQUEST *>(p)->bFlagB = 1; }) << 32;
        QTest::newRow("mask request parameter 2")
            << bg << 68 << F([](void *p) { static_cast<BVX_BGMASK_REQUEST *>(p)->iMaskParam2 = 1; }) << 36;
        QTest::newRow("mask request mode")
            << bg << 68 << F([](void *p) { static_cast<BVX_BGMASK_REQUEST *>(p)->iMode = 1; }) << 40;
        const int image = sizeof(BVXIMAGE);
        QTest::newRow("BVXIMAGE format")
            << image << 24 << F([](void *p) { static_cast<BVXIMAGE *>(p)->format = 1; }) << 12;
        QTest::newRow("BVXIMAGE data")
            << image << 24 << F([](void *p) { static_cast<BVXIMAGE *>(p)->data = p; }) << 16;
        QTest::newRow("BVXAIModelInfo uid")
            << int(sizeof(BVXAIModelInfo)) << 24
            << F([](void *p) { static_cast<BVXAIModelInfo *>(p)->uid = 1; }) << 20;
        QTest::newRow("BVXAIResult valid")
            << int(sizeof(BVXAIResult)) << 24 << F([](void *p) { static_cast<BVXAIResult *>(p)->valid = 1; })
            << 16;
    }

    void fieldOffsets()
    {
        QFETCH(int, size);
        QFETCH(int, expectedSize);
        QFETCH(std::function<void(void *)>, write);
        QFETCH(int, offset);
        // Size comes first, because with a wrong size the offset comparison would not tell which
        // field moved.
        QCOMPARE(size, expectedSize);
        QCOMPARE(markedOffset(size_t(size), write), offset);
    }

    void bytesPerPixelOfEveryFormat()
    {
        // One expected byte count per format code, in code order; code 8 lies outside the table
        // and must give 0.
        const int expected[BVXIMAGE_FORMAT_COUNT] = {3, 3, 4, 6, 8, 4, 6, 8};
        for (int f = 0; f < BVXIMAGE_FORMAT_COUNT; ++f)
            QCOMPARE(bvxBytesPerPixel(f), expected[f]);
        QCOMPARE(bvxBytesPerPixel(8), 0);
    }

    // The engine's format codes are the parameter records' BVXPIXELFORMAT values.
    void formatCodesAgreeWithThePixelFormats()
    {
        for (int f = BVX_PIXELFORMAT_BGR8; f <= BVX_PIXELFORMAT_RGBA16; ++f) {
            bool is16 = false, blueFirst = false, alpha = false;
            QVERIFY(bvxPixelFormatProperties(f, &is16, &blueFirst, &alpha));
            // The byte count follows from the decoded properties as channel bytes times channels,
            // so a 16-bit format with alpha gives 2 × 4 = 8 and an 8-bit one without alpha gives 1
            // × 3 = 3. Building the code back from the same properties must return the code it
            // started from.
            QCOMPARE(bvxBytesPerPixel(f), (is16 ? 2 : 1) * (alpha ? 4 : 3));
            QCOMPARE(int(bvxPixelFormat(is16, blueFirst, alpha)), f);
        }
        // Ties the loop's last code to the format count, so a code added after RGBA16 fails here
        // instead of going unchecked.
        QCOMPARE(int(BVX_PIXELFORMAT_RGBA16) + 1, BVXIMAGE_FORMAT_COUNT);
    }

    // An analysis without a profile is a failed analysis, not a success.
    void missingProfileCountsAsFailure()
    {
        // Starts at -1 so the test can see that a missing profile writes the code 0 rather than
        // leaving it untouched.
        int code = -1;
        QVERIFY(bvxProfileFailed(nullptr, &code));
        QCOMPARE(code, 0);
        BVXPROFILEHEADER failed{BVX_STATUS_FAILED, BVX_ERROR_MEMORY};
        QVERIFY(bvxProfileFailed(&failed, &code));
        QCOMPARE(code, BVX_ERROR_MEMORY);
        BVXPROFILEHEADER good{BVX_STATUS_NO_NOISE, 0};
        // A header whose status is not the failed one is no failure; here the code pointer is left
        // out.
        QVERIFY(!bvxProfileFailed(&good));
    }
};

VOR_TEST_GUILESS_MAIN(TestEngineApi)
#include "tst_engineapi.moc"
