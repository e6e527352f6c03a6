#pragma once

// The pipeline's working copies of a correction: one layer (ParametersBV) with every panel group
// already applied and its LUTs resolved, and a whole stack (ParametersBVStack) for one correction.

#include <string>
#include <vector>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

struct AVFilterContext;

// One layer of a correction as the pipeline runs it. The fields carry the BVXParams fields of the
// same names (the main switches widened to ints holding 0 or 1); group bytes, bSkip, iVersion and
// the automatic skin-tone fields have no place here.
class VORELLE_EXPORT ParametersBV
{
public:
    // Slots of lutContexts.
    enum LutSlot
    {
        LUT_INPUT = 0,
        LUT_OUTPUT = 1,
        LUT_SKY = 2,
        LUT_FOLIAGE_GREEN = 3,
        LUT_FOLIAGE_BROWN = 4,
        LUT_VIBRANCY = 5,
        LUT_NEUTRAL_DENSITY = 6,
        LUT_SKIN_TONE = 7,
        LUT_AI_SKIN_TONE = 8,
        LUT_SPLIT_WARM = 9,
        LUT_SPLIT_COLD = 10,
        LUT_FINISH_SATURATION_MINUS = 11,
        LUT_FINISH_SATURATION_PLUS = 12,
        LUT_FINISH_TEMP_MINUS = 13,
        LUT_FINISH_TEMP_PLUS = 14,
        LUT_FINISH_TINT_MINUS = 15,
        LUT_FINISH_TINT_PLUS = 16,
        LUT_FINISH_VIBRANCE_MINUS = 17,
        LUT_FINISH_VIBRANCE_PLUS = 18,
        LUT_SLOT_COUNT = 19
    };

    ParametersBV();
    explicit ParametersBV(const ParametersBV *source);

    // Every field to its working default; marks the set fresh and clears the LUT contexts.
    void SetToDefault();
    // The defaults with every main correction switched off; the dynamic, dark-skin, AI skin-tone
    // levels and portrait-light values are kept.
    void SetToDummy();
    // Copies every field of `source` (LUT contexts are shared, not duplicated); the set is no
    // longer fresh.
    void CopyParams(const ParametersBV *source);
    // False while this set is fresh; otherwise compares the fields as the pipeline uses them.
    bool IsEqual(const ParametersBV *other) const;

    // Fills the set from a record, applying its group bytes. LUT contexts, isFresh and
    // skipFaceBeautification are not touched.
    void FromBVXParams(const BVXParams *record);
    // Writes the set back into a record: all processing groups on, LUT switches from the
    // identifiers. iVersion, bSkip, bSkintone, the Skintone, SelectiveColor and BlackWhite group
    // bytes and the padding are not written.
    void ToBVXParams(BVXParams *record) const;

    bool doFB() const;
    void setDoFB(bool on);
    // The engine's main correction has work to do.
    bool doBV() const;
    // A platform-side step (EV pre-processing, built-in LUTs, quick colour shift) has work to do.
    bool doBVXPlatform() const;

    // Copy of `source` with a master strength applied (0 neutral, -100 .. 100 and beyond).
    void CopyWithUberStrength(const ParametersBV *source, int strength);

    static float GetMax(const char *name);
    static BVX_GUID zeroGuid();
    static std::string stringFromGuid(BVX_GUID guid);
    static BVX_GUID guidFromString(const std::string &text);

    // Identifiers of the LUTs of the built-in LUT folder.
    static std::string GetVibrancyLutGuid();
    static std::string GetSkinToneLutGuid();
    static std::string GetNeutralDensityLutGuid();
    static std::string GetFinishingSaturationMinusLutGuid();
    static std::string GetFinishingSaturationPlusLutGuid();
    static std::string GetFinishingTempMinusLutGuid();
    static std::string GetFinishingTempPlusLutGuid();
    static std::string GetFinishingTintMinusLutGuid();
    static std::string GetFinishingTintPlusLutGuid();
    static std::string GetFinishingVibranceMinusLutGuid();
    static std::string GetFinishingVibrancePlusLutGuid();
    static std::string GetSplitColorColdMinusGuid();
    static std::string GetSplitColorColdPlusGuid();
    static std::string GetSplitColorWarmMinusGuid();
    static std::string GetSplitColorWarmPlusGuid();

#define VOR_WORKING_FIELD_No(type, name)
#define VOR_WORKING_FIELD_Same(type, name) type name;
#define VOR_WORKING_FIELD_Int(type, name) int32_t name;
#define VOR_WORKING_FIELD(type, name, offset, size, cmp, grp, working, ...)                                  \
    VOR_WORKING_FIELD_##working(type, name)
    VOR_BVXPARAMS_FIELDS(VOR_WORKING_FIELD)
#undef VOR_WORKING_FIELD
#undef VOR_WORKING_FIELD_No
#undef VOR_WORKING_FIELD_Same
#undef VOR_WORKING_FIELD_Int

    // Face beautification is not wanted for this call (set by setDoFB only).
    bool skipFaceBeautification = false;
    // Loaded LUTs of this layer, filled by the LUT library; never owned.
    AVFilterContext *lutContexts[LUT_SLOT_COUNT];
    // The set still holds the defaults; such a set equals nothing.
    bool isFresh = true;
};

// The master-strength blend of one value: towards `max` for strength >= 1, towards `min` below.
VORELLE_EXPORT float Uber(float value, float min, float max, int strength);

// The working copy of a whole layered correction. Owns its layers, masks, crop and faces; the
// faces' landmark points are copied too, so the stack never points into memory it does not own.
class VORELLE_EXPORT ParametersBVStack
{
public:
    explicit ParametersBVStack(int count);
    ~ParametersBVStack();
    ParametersBVStack(const ParametersBVStack &) = delete;
    ParametersBVStack &operator=(const ParametersBVStack &) = delete;

    // Fills the common layers and masks from an engine stack, takes its crop, a copy of its faces
    // and the skip switch of its layer 0, and the stack value of the save settings when given.
    void FromBVXParamsStack(const BVXParamsStack *stack, const BVXSaveSettings *settings);
    // Copies the common layers and masks, the crop, the faces, skip and saveValue.
    void CopyParams(const ParametersBVStack *source);
    // Replaces the faces by a copy of `count` records; nothing is copied for a null array or a
    // count of 0 or less.
    void CopyFaces(const BVX_FACE *faces, int count);
    void setDoFB(bool on);
    // Accepts a detector; changes nothing.
    void setForDetector(BVXDetector *detector);

    bool IsEqual(const ParametersBVStack *other) const;
    int numStackRuns() const;

    bool doFB() const;
    bool doRedEye() const;
    bool doNoise() const;
    bool doBV() const;
    bool Skip() const;

    ParametersBV *layers = nullptr;
    BVXMask *masks = nullptr;
    BVXCropSettings *crop = nullptr;
    BVX_FACE *faces = nullptr;
    int32_t faceCount = 0;
    int32_t saveValue = 0;
    int32_t count = 0;
    bool skip = false;

private:
    void freeFaces();

    // The landmark points of every face, one block that the faces point into.
    std::vector<BVX_POINT> m_landmarks;
};
