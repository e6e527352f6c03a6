#pragma once

// Starting values of the parameter records, the selective-colour hue ramps and the process-wide
// default records. A host's default correction stack is QBVXParams(4) (params/qbvxparams.h),
// handed to the platform through its ToBVXParamsStack; a working layer's defaults are
// ParametersBV::SetToDefault (params/parametersbv.h).

#include <QSharedPointer>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

namespace BVX {

// The standard edition's default correction and the raw defaults, filled by initDefaultRecords.
// All zero (and null) until then.
extern VORELLE_EXPORT BVXParams DEFAULT_PARAMS;
extern VORELLE_EXPORT QSharedPointer<BVXRAWParams> DEFAULT_RAW_PARAMS;

// Fills DEFAULT_PARAMS (standard edition, whatever edition is set) and DEFAULT_RAW_PARAMS. Called
// once at start-up by the host or the platform; later calls change nothing.
VORELLE_EXPORT void initDefaultRecords();

// The edition's default correction (the Vorelle edition's when Environment::isVorelle()).
VORELLE_EXPORT void initializeDefaultParams(BVXParams *p);
// The Vorelle edition's default correction.
VORELLE_EXPORT void initializeDefaultVorelleParams(BVXParams *p);
// An all-zero record with bvOpacity 100: nothing is on.
VORELLE_EXPORT void initializeEmptyParams(BVXParams *p);
// A new record with the edition's defaults; the caller deletes it.
VORELLE_EXPORT BVXParams *defaultParams();

// Sets the raw-development fields to their defaults; the embedded record is left as it is.
VORELLE_EXPORT void initializeDefaultRawParams(QSharedPointer<BVXRAWParams> raw);
// A new raw record with the raw defaults and an all-zero embedded record.
VORELLE_EXPORT QSharedPointer<BVXRAWParams> defaultRawParams();

// A new all-zero detector; the caller deletes it.
VORELLE_EXPORT BVXDetector *defaultDetector();
// Clears the detector except the AI classifier's results (isDarkSkin, sceneLabel) and sets
// bDoBGDetection.
VORELLE_EXPORT void resetDetector(BVXDetector *d, bool doBackgroundDetection);

// A mask of type MASK_NONE centred on the image, every other value 0 except `feather`.
VORELLE_EXPORT BVXMask defaultMask(float feather);
// The full, unrotated image: no flips, centre 0.5/0.5, size 1 x 1, no angles.
VORELLE_EXPORT BVXCropSettings defaultCrop();

// The hue centres of the selective-colour entries in degrees. Writable: the selective colour tool
// replaces an entry when the user picks a new hue, and later defaults use it.
enum
{
    HUE_RANGE_COUNT = 8,
    VORELLE_HUE_RANGE_COUNT = 6
};
extern VORELLE_EXPORT int kHueRangeCenters[HUE_RANGE_COUNT];
extern VORELLE_EXPORT int kVorelleHueRangeCenters[VORELLE_HUE_RANGE_COUNT];
// Puts both tables back to their starting values.
VORELLE_EXPORT void resetHueRangeCenters();

// The four hue-ramp points of selective-colour entry `colorIndex` of the edition's hue table,
// rising over `feather` degrees, full over `range` degrees, falling over `feather` degrees. An
// index past the table uses its last entry; a negative index uses the first.
VORELLE_EXPORT void rangefeather2ramp(int *r, int *a, int *m, int *p, int colorIndex, int range, int feather);

} // namespace BVX
