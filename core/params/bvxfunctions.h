#pragma once

// Comparison, group tests, the engine SDK form and the text form of LUT identifiers.

#include <string>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

// Equality of two correction layers as the engine sees them: a switch counts only while its group
// byte is on, values count only where they take effect. Reads fields, never padding. Not
// symmetric where a rule reads one operand only.
VORELLE_EXPORT bool operator==(const BVXParams &x, const BVXParams &y);
inline bool operator!=(const BVXParams &x, const BVXParams &y)
{
    return !(x == y);
}

// Equality of the raw-development fields; iOutputBits and the embedded record are not compared.
VORELLE_EXPORT bool operator==(const BVXRAWParams &x, const BVXRAWParams &y);
inline bool operator!=(const BVXRAWParams &x, const BVXRAWParams &y)
{
    return !(x == y);
}

// Clears the group bytes Tone to Finishing; Skintone, SelectiveColor and BlackWhite stay.
VORELLE_EXPORT void disableAllProcessingGroups(BVXParams *p);

// Whether any switch of the named group ("Tone", "Color", "Details", "Face", "Eyes", "Skin",
// "Makeup", "Looks", "Preprocess", "QuickCorrect", "Skintone") is on; the group byte is not read.
VORELLE_EXPORT bool groupIsOn(const char *group, const BVXParams *p);

// Writes to `out` the engine SDK form of `in`: every switch of a switched-off group cleared.
// Returns true when the record uses nothing that SDKs before version 10 lack (bDynamic off).
VORELLE_EXPORT bool getAPIParams(BVXParams *out, const BVXParams *in);

// The all-zero identifier (no LUT).
VORELLE_EXPORT BVX_GUID zeroGuid();
// 32 lower-case hexadecimal digits, byte 0 first.
VORELLE_EXPORT std::string stringFromGuid(BVX_GUID guid);
// The identifier of 32 hexadecimal digits at the start of `text` (either case; anything after
// them is ignored); the zero identifier when the text does not start with 32 such digits.
VORELLE_EXPORT BVX_GUID guidFromString(const std::string &text);

// Sets the square face rectangle and roll angle of a face from its eye centres, computed in
// double precision and truncated to integers.
VORELLE_EXPORT void setFaceRectFromEyes(BVX_FACE *face);
