#include "platform/bvxplatformapi.h"

#include "params/bvxfunctions.h"
#include "platform/bvxplatformimpl.h"
#include "platform/raw/bvxrawengine.h"
#include "platform/raw/librawengine.h"

#include <cstring>

namespace {

// Appends text to a NUL-terminated buffer of capacity bytes, cutting what does not fit.
void appendText(char *buffer, std::size_t capacity, const char *text)
{
    const std::size_t used = strnlen(buffer, capacity);
    if (used + 1 >= capacity)
        return;
    const std::size_t room = capacity - used - 1;
    const std::size_t length = std::min(std::strlen(text), room);
    std::memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

} // namespace

extern "C" {

IBVXPlatform *BvxPlatformCreate(const char *productId, const char *binDir, const char *workDir,
                                const char *lutDir, bool lowRes, int precalcMode)
{
    auto *platform = new BVXPlatformImpl;
    platform->init(productId, binDir, workDir, lutDir, lowRes, precalcMode);
    return platform;
}

IBVXPlatform *BvxPlatformCreateCopy(IBVXPlatform *platform, int previewSize, bool lowRes, bool lowResPrecalc)
{
    if (!platform)
        return nullptr;
    // BVXPlatformImpl is the only implementation of the interface.
    auto *copy = new BVXPlatformImpl;
    copy->initWithPlatform(static_cast<BVXPlatformImpl *>(platform), previewSize, lowRes, lowResPrecalc);
    return copy;
}

void *BvxPlatformRawInit(const char *libraryPath)
{
    return libraryPath ? LibRawEngine::initLibRaw(libraryPath) : nullptr;
}

int BvxPlatformRawTerminate(void *rawLibHandle)
{
    return LibRawEngine::terminateLibRaw(rawLibHandle);
}

bool BvxPlatformRawIsSupported(const char *path, char *cameraText, char *propertiesText, void *rawLibHandle)
{
    if (!path || !rawLibHandle)
        return false;
    BVXRawEngine engine(BVXRAWENGINE_LIBRAW, rawLibHandle);
    if (!engine.initWithFile(path))
        return false;
    // The texts are a courtesy: a file the library opens is supported whether or not they are
    // asked for or can be read.
    constexpr std::size_t kTextBytes = 1000;
    if (cameraText && propertiesText) {
        char camera[kTextBytes] = {};
        char properties[kTextBytes] = {};
        if (engine.getRawProperties(camera, sizeof camera, properties, sizeof properties)) {
            appendText(cameraText, kTextBytes, camera);
            appendText(propertiesText, kTextBytes, properties);
        }
    }
    return true;
}

void BvxPlatformUpdateFaceRectAndAngle(BVX_FACE *face)
{
    if (face)
        setFaceRectFromEyes(face);
}
}
