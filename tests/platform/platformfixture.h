#pragma once

// A platform on the stand-in libraries of the bin folder, their test control surfaces, and small
// interleaved test images.

#include "platform/bvxplatformimpl.h"
#include "standinlibs.h"

#include <cstring>
#include <vector>

namespace platformtest {

struct KitTestApi
{
    SFBTest_Reset_t reset;
    SFBTest_SetFaces_t setFaces;
    SFBTest_CallCount_t callCount;
    SFBTest_CallLog_t callLog;
    SFBTest_SetFault_t setFault;
    SFBTest_LiveEngines_t liveEngines;
    SFBTest_LiveFaceLists_t liveFaceLists;
    SFBTest_ConcurrentEntries_t concurrentEntries;

    void resolve(DynamicLibrary &l)
    {
        using standins::entry;
        reset = entry<SFBTest_Reset_t>(l, "SFBTest_Reset");
        setFaces = entry<SFBTest_SetFaces_t>(l, "SFBTest_SetFaces");
        callCount = entry<SFBTest_CallCount_t>(l, "SFBTest_CallCount");
        callLog = entry<SFBTest_CallLog_t>(l, "SFBTest_CallLog");
        setFault = entry<SFBTest_SetFault_t>(l, "SFBTest_SetFault");
        liveEngines = entry<SFBTest_LiveEngines_t>(l, "SFBTest_LiveEngines");
        liveFaceLists = entry<SFBTest_LiveFaceLists_t>(l, "SFBTest_LiveFaceLists");
        concurrentEntries = entry<SFBTest_ConcurrentEntries_t>(l, "SFBTest_ConcurrentEntries");
    }
};

// The stand-ins' control surfaces, opened once per test process.
struct StandIns
{
    DynamicLibrary engineLib, redEyeLib, kitLib;
    standins::EngineTestApi engine;
    standins::RedEyeTestApi redEye;
    KitTestApi kit;

    StandIns()
    {
        EngineLoader::setCpuFlagsForTesting(0);
        standins::open(engineLib, QStringLiteral("libBrivexQuentaPro_x64.so"));
        standins::open(redEyeLib, QStringLiteral("libRedEye.so"));
        standins::open(kitLib, QStringLiteral("libSFBEngine.so"));
        engine.resolve(engineLib);
        redEye.resolve(redEyeLib);
        kit.resolve(kitLib);
    }
    void resetAll()
    {
        engine.reset();
        redEye.reset();
        kit.reset();
    }
};

// A square face of size pixels at (x, y) with its eyes at 40 % of its height.
inline BVX_FACE face(int id, int x, int y, int size)
{
    BVX_FACE f;
    std::memset(&f, 0, sizeof f);
    f.id = id;
    f.x = x;
    f.y = y;
    f.w = f.h = size;
    f.eye1X = x + size * 3 / 10;
    f.eye1Y = y + size * 4 / 10;
    f.eye2X = x + size * 7 / 10;
    f.eye2Y = y + size * 4 / 10;
    return f;
}

inline std::string binDir()
{
    return standins::binDir().toStdString();
}

// A platform on the bin folder of the test.
inline BVXPlatformImpl *newPlatform(const std::string &bin = binDir())
{
    auto *p = new BVXPlatformImpl;
    p->init("product", bin.c_str(), "/tmp", "/tmp", false, 0);
    return p;
}

struct PlatformDeleter
{
    void operator()(BVXPlatformImpl *p) const { p->Release(); }
};
using PlatformPtr = std::unique_ptr<BVXPlatformImpl, PlatformDeleter>;

// An interleaved image with its own pixels.
struct Image
{
    std::vector<uint8_t> bytes;
    BrivexQuentaImageTransfer t;

    Image(int width, int height, bool is16, int samples, int padBytes = 0)
    {
        const int sampleBytes = is16 ? 2 : 1;
        const int bpp = samples * sampleBytes;
        t.is16Bit = is16 ? 1 : 0;
        t.width = width;
        t.height = height;
        t.bytesPerPixel = bpp;
        t.stride = width * bpp + padBytes;
        bytes.assign(std::size_t(t.stride) * height, 0);
        t.data = bytes.data();
    }
    uint8_t *pixel(int x, int y)
    {
        return t.data + std::size_t(y) * t.stride + std::size_t(x) * t.bytesPerPixel;
    }
    // Sample on the 8-bit scale; 16-bit samples hold value * 257.
    void set(int x, int y, int i, int value8)
    {
        uint8_t *p = pixel(x, y);
        if (t.is16Bit) {
            const uint16_t v = uint16_t(value8 * 257);
            std::memcpy(p + 2 * i, &v, 2);
        } else {
            p[i] = uint8_t(value8);
        }
    }
    int get(int x, int y, int i)
    {
        uint8_t *p = pixel(x, y);
        if (t.is16Bit) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            return v >> 8;
        }
        return p[i];
    }
    void setRgb(int x, int y, int a, int b, int c)
    {
        set(x, y, 0, a);
        set(x, y, 1, b);
        set(x, y, 2, c);
    }
    // A smooth pattern with detail in every 8 x 8 sampling cell.
    void fillPattern(int seed = 0)
    {
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                setRgb(x, y, (x * 7 + y * 3 + seed) % 256, (x * 3 + y * 5 + 2 * seed) % 256,
                       (x * 11 + y * 13 + 3 * seed) % 256);
    }
};

// Base of the platform tests: the stand-ins' control surfaces and one platform for the test
// process; every test function starts with the stand-ins reset.
class PlatformTest : public QObject
{
    Q_OBJECT
protected:
    StandIns *s = nullptr;
    PlatformPtr platform;

private slots:
    void initTestCase()
    {
        s = new StandIns;
        platform.reset(newPlatform());
    }
    void cleanupTestCase()
    {
        platform.reset();
        delete s;
    }
    void init()
    {
        EngineLoader::setCpuFlagsForTesting(0);
        s->resetAll();
    }
};

} // namespace platformtest
