/*
 * Builds edit states: a fresh preset, a strength record and a zeroed raw record by default, while
 * a copy gets new objects filled with the other state's values and shares none of them. The
 * installedOnce and presetShared flags start false in copies, and the registered metatype lets
 * shared states cross queued signals.
 */
#include "editor/document/bvximagestate.h"

#include <cstring>

#include "presets/preset.h"

namespace {
const int s_stateType = qRegisterMetaType<SharedBvxImageState>("SharedBvxImageState");

QSharedPointer<BVXRAWParams> zeroRaw()
{
    auto raw = QSharedPointer<BVXRAWParams>::create();
    std::memset(raw.data(), 0, sizeof(BVXRAWParams));
    return raw;
}
} // namespace

BvxImageState::BvxImageState()
    : preset(new Preset), uber(QSharedPointer<UberSettings>::create()), rawParams(zeroRaw())
{
    Q_UNUSED(s_stateType);
}

BvxImageState::BvxImageState(const BvxImageState &other)
    : preset(new Preset), uber(QSharedPointer<UberSettings>::create()), rawParams(zeroRaw()),
      cropSettings(other.cropSettings)
{
    if (other.preset)
        preset->copyValues(other.preset);
    if (other.uber)
        *uber = *other.uber;
    if (other.rawParams)
        *rawParams = *other.rawParams;
}
