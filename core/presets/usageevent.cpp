/*
 * Builds one usage-event line from a preset's parameters: "file|" followed by a fixed sequence of
 * fields, each ending in '|', so the line ends in '|' and a field's place gives its meaning. Most
 * tool fields are a bucket from getBucketFromValue, given the value, whether the tool and its
 * group count as on, and the tool's paramMax; GUID fields name a table only when on and read "off"
 * otherwise; mode fields are raw numbers. getEventStringForParams picks the preset field and the
 * stack flags and passes the record params(0) gives to eventStringForRecord.
 */
#include "presets/usageevent.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "params/bvxfunctions.h"
#include "params/masterstrength.h"
#include "presets/preset.h"

namespace {

// The stored byte of a switch or group flag. Records read from files or made by other programs
// can hold any byte there, so it is read as a byte, not as a bool.
uint8_t byteOf(const bool &flag)
{
    // Copying the byte out avoids reading a bool whose stored byte is neither 0 nor 1 as a bool,
    // which C++ leaves undefined.
    uint8_t b;
    std::memcpy(&b, &flag, 1);
    return b;
}

class Line
{
public:
    // Every line starts with this field.
    Line() : m_text("file|") {}

    void field(const std::string &text)
    {
        m_text += text;
        m_text += '|';
    }

    void number(int64_t v)
    {
        // 24 chars hold any int64_t, whose longest form, "-9223372036854775808", has 20.
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        // to_chars writes no terminator, so the string is built from the range up to res.ptr.
        field(std::string(buf, res.ptr));
    }

    // A bucket whose switch counts when it holds 1 and whose group byte counts by its lowest bit.
    void bucket(float value, const bool &on, const bool &group, const char *maxKey)
    {
        // Example: a switch byte of 2 leaves the tool counted as off, while a group byte of 3
        // still counts as on.
        field(getBucketFromValue(value, byteOf(on) == 1 && (byteOf(group) & 1), paramMax(maxKey)));
    }

    void guid(const BVX_GUID &g, const bool &on, const bool &group)
    {
        // Both bytes must be exactly 1 here, stricter than bucket's group test: a group byte of 3
        // gives "off".
        field(byteOf(on) == 1 && byteOf(group) == 1 ? stringFromGuid(g) : std::string("off"));
    }

    void onOff(bool on) { field(on ? "on" : "off"); }

    // Moves the text out and leaves the Line with an unspecified string, so it is taken once, at
    // the end.
    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

} // namespace

std::string eventStringForRecord(const BVXParams &p, const std::string &presetField, bool callerOn,
                                 bool finishingTools, bool gradFilters)
{
    Line l;
    // The preset field comes right after "file|".
    l.field(presetField);
    l.bucket(float(p.strength), p.exposureOn, p.bGroupTone, "iStrength");
    l.bucket(float(p.TCC), p.TCCOn, p.bGroupColor, "iTCC");
    l.bucket(p.tintScale, p.tintOn, p.bGroupColor, "fTintScale");
    // The sensitivity is stored one lower than shown; -1 means off. Widened so INT_MAX adds no overflow.
    if (p.iNoiseSensitivity == -1)
        l.field("off");
    else
        l.bucket(float(int64_t(p.iNoiseSensitivity) + 1), p.noiseRemovalOn, p.bGroupDetails,
                 "iNoiseSensitivity");
    l.bucket(p.skinToneScale, p.skinToneCorrectionOn, p.bGroupSkin, "fSkinToneScale");
    l.bucket(float(p.fbSmooth), p.fbSmoothOn, p.bGroupSkin, "iBrivexSmooth");
    l.bucket(float(p.fbBlemish), p.fbBlemishOn, p.bGroupSkin, "iBlemish");
    l.bucket(float(p.fbFaceSlim), p.fbFaceSlimOn, p.bGroupFace, "iFaceslim");
    l.bucket(float(p.fbTeeth), p.fbTeethOn, p.bGroupFace, "iTeeth");
    l.bucket(float(p.fbEyeEnhance), p.fbEyeEnhanceOn, p.bGroupEyes, "iEyeenh");
    l.bucket(float(p.fbEyeCircles), p.fbEyeCirclesOn, p.bGroupEyes, "iEyecirc");
    // Red eye writes no bucket: "100" when its switch is at least 1 and the eyes group byte's
    // lowest bit is set, else "off".
    l.field(p.redEyeOn >= 1 && (byteOf(p.bGroupEyes) & 1) ? "100" : "off");
    l.bucket(p.contrast, p.contrastOn, p.bGroupTone, "fContrast");
    // Mode numbers follow their tool's bucket and are written whatever the switches hold.
    l.number(p.contrastMode);
    l.bucket(float(p.skinDepth), p.skinDepthOn, p.bGroupTone, "iSkinDepth");
    l.number(p.skinDepthBias);
    l.bucket(float(p.iFidelity), p.DCFOn, p.bGroupColor, "iFidelity");
    // Widened so the +1 cannot overflow; example: DCF 0 with a switch byte of 1 writes 1, and any
    // other switch byte writes 0, so 0 always means off.
    l.number(byteOf(p.DCFOn) == 1 ? int64_t(p.DCF) + 1 : 0);
    l.bucket(float(p.fbDeflash), p.fbDeflashOn, p.bGroupSkin, "iDeflash");
    l.bucket(float(p.iLightDiffusion), p.lightDiffusionOn, p.bGroupTone, "bLightDiffusion");
    l.bucket(float(p.fbEyeEnlarge), p.fbEyeEnlargeOn, p.bGroupEyes, "iEyeenl");
    l.bucket(float(p.fbCatchlight), p.fbCatchlightOn, p.bGroupEyes, "iCatchlight");
    l.number(p.fbCatchlightMode);
    l.number(p.iDynamicRangeMode);
    l.bucket(p.shrp_scal_1, p.sharpenOn, p.bGroupDetails, "shrp_scal_1");
    l.bucket(float(p.fbLipSharp), p.fbLipSharpOn, p.bGroupFace, "iLipSharpen");
    // Skin toning counts by the lowest bit of its switch.
    l.field(getBucketFromValue(float(p.fbSkinToning),
                               (byteOf(p.fbSkinToningOn) & 1) && (byteOf(p.bGroupMakeup) & 1),
                               paramMax("iSkinToning")));
    // Both skin-toning numbers are written even when skin toning is off.
    l.number(p.fbSkinToningMode);
    l.number(p.fbSkinToningType);
    l.bucket(float(p.fbBlush), p.fbBlushOn, p.bGroupMakeup, "iSkinToning");
    l.bucket(float(p.iBuiltinOutLutVibrancy), p.bBuiltinOutLutVibrancy, p.bGroupColor,
             "iBuiltinOutLutVibrancy");
    l.bucket(float(p.iBuiltinInLutSky), p.bBuiltinInLutSky, p.bGroupColor, "iBuiltinInLutSky");
    l.guid(p.guidBuiltinInlutSky, p.bBuiltinInLutSky, p.bGroupColor);
    l.bucket(float(p.iBuiltinInLutFoliageGreen), p.bBuiltinInLutFoliage, p.bGroupColor,
             "iBuiltinInLutFoliageGreen");
    l.bucket(float(p.iBuiltinInLutFoliageBrown), p.bBuiltinInLutFoliage, p.bGroupColor,
             "iBuiltinInLutFoliageBrown");
    // Green and brown share the foliage switch, so both GUIDs turn "off" together.
    l.guid(p.guidBuiltinInlutFoliageGreen, p.bBuiltinInLutFoliage, p.bGroupColor);
    l.guid(p.guidBuiltinInlutFoliageBrown, p.bBuiltinInLutFoliage, p.bGroupColor);
    l.bucket(float(p.iOutLUTstrength), p.boutLUT, p.bGroupLooks, "iOutLUTstrength");
    l.guid(p.outLUT, p.boutLUT, p.bGroupLooks);
    l.bucket(float(p.iInLUTstrength), p.binLUT, p.bGroupPreprocess, "iInLUTstrength");
    l.guid(p.inLUT, p.binLUT, p.bGroupPreprocess);
    l.bucket(float(p.iPreprocessEV), p.bPreprocessEV, p.bGroupPreprocess, "iPreprocessEV");
    l.bucket(float(p.iNeutralDensity), p.bNeutralDensity, p.bGroupPreprocess, "iNeutralDensity");
    // The three caller flags sit between the preprocess fields and the highlight field, in this
    // order.
    l.onOff(callerOn);
    l.onOff(finishingTools);
    l.onOff(gradFilters);
    l.bucket(float(p.iHighlightPreservation), p.bHighlightPreservation, p.bGroupTone,
             "iHighlightPreservation");
    l.bucket(float(p.iLocalContrast), p.bLocalContrast, p.bGroupTone, "iLocalContrast");
    return l.take();
}

std::string getEventStringForParams(QSharedPointer<Preset> preset, bool callerOn)
{
    // A null preset gives an empty string rather than a line starting with "file|".
    if (!preset)
        return std::string();
    // A non-persistent preset is reported as "0"; a persistent one by its uid, with uid 0 reported
    // as "1", which keeps it apart from the non-persistent ones.
    std::string field = "0";
    if (preset->isPersistent())
        field = preset->m_uid != 0 ? std::to_string(preset->m_uid) : std::string("1");
    // The finishing-tool and graduated-filter flags come from the whole stack, the tool values
    // only from params(0).
    const QBVXParams *stack = preset->paramsStack();
    return eventStringForRecord(*preset->params(0), field, callerOn, stack->finishingToolsEnabled(),
                                stack->gradFiltersEnabled());
}
