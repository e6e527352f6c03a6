#include "platform/bvxplatformmac.h"

// The image holder's plug-in host operations.

bool BVXPlatformMac::LoadImageFromPhotoshop(FilterRecord *, ParametersBVStack *, int, float *, bool, const char *,
                                            IBVXAIEngine *)
{
    return false;
}

bool BVXPlatformMac::ProcessImageForPhotoshop(FilterRecord *, ParametersBVStack *, bool, int, const char *,
                                              IBVXAIEngine *)
{
    return false;
}

void BVXPlatformMac::applyPhotoshopColorCorrection(bool) {}

void BVXPlatformMac::applyCS4ColorCorrectionTo(QImage &) {}
