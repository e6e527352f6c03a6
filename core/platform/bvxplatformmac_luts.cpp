// The image holder: the LUT library, forwarded to the platform's.

#include "platform/bvxplatformmac.h"

#include "platform/bvxplatformimpl.h"
#include "platform/lutlibrary.h"

// ---- LUT library -------------------------------------------------------------------------------

std::vector<std::string> BVXPlatformMac::GetListOfLuts()
{
    // Each forwarder in this file fetches the library this way, and when there is no platform
    // implementation or no library it falls back to an empty result, here an empty list.
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->GetListOfLuts() : std::vector<std::string>();
}

// Static forwarder: it needs no library instance, so it answers even when the platform
// implementation is absent.
QString BVXPlatformMac::getLutRootFolder(bool input)
{
    return LutLibrary::getLutRootFolder(input);
}

QString BVXPlatformMac::getLutFolder(bool input) const
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->getLutFolder(input) : QString();
}

// Returns false both when the library is missing and when its own fill fails, so callers cannot
// tell these cases apart.
bool BVXPlatformMac::fillMapLutPaths(bool builtIn)
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l && l->fillMapLutPaths(builtIn);
}

std::string BVXPlatformMac::stringFromGuid(BVX_GUID guid)
{
    return LutLibrary::stringFromGuid(guid);
}

// Yields null when no library is available, so callers must check the returned context before use.
AVFilterContext *BVXPlatformMac::getLutWithGuid(BVX_GUID guid, bool builtIn)
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->getLutWithGuid(guid, builtIn) : nullptr;
}

AVFilterContext *BVXPlatformMac::getLut(const std::string &guid, bool builtIn)
{
    LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr;
    return l ? l->getLut(guid, builtIn) : nullptr;
}

// Without a library the context is not cached and the call does nothing.
void BVXPlatformMac::cacheLut(AVFilterContext *context, const std::string &guid)
{
    if (LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr)
        l->cacheLut(context, guid);
}

void BVXPlatformMac::DestroyLuts()
{
    // The library's contexts live until the platform's teardown, which deletes them with it.
}

// With no library the stack is left unchanged.
void BVXPlatformMac::fillLutContextsInParams(ParametersBVStack *stack)
{
    if (LutLibrary *l = _platformImpl ? _platformImpl->lutLibrary() : nullptr)
        l->fillLutContextsInParams(stack);
}
