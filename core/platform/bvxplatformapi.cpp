#include "platform/bvxplatformapi.h"

// Placeholders until the platform implements the interface: nothing is created.
extern "C" {
IBVXPlatform *BvxPlatformCreate(const char *, const char *, const char *, const char *, bool, int)
{
    return nullptr;
}

IBVXPlatform *BvxPlatformCreateCopy(IBVXPlatform *, int, bool, bool)
{
    return nullptr;
}

void *BvxPlatformRawInit(const char *)
{
    return nullptr;
}

int BvxPlatformRawTerminate(void *)
{
    return -1;
}

bool BvxPlatformRawIsSupported(const char *, char *, char *, void *)
{
    return false;
}

void BvxPlatformUpdateFaceRectAndAngle(BVX_FACE *)
{
}
}
