#pragma once

// What the correction pipeline and the image analysis take from the platform that runs them: the
// engine's entries and handle, the red-eye entries, the bin folder, the image and its masks, the
// detection data and the processing delegate. The platform facade implements it, so the pipeline
// reaches none of the facade's other state.

#include "params/bvxrecords.h"
#include "platform/engines/bvxengineapi.h"
#include "platform/engines/redeyeapi.h"
#include "platform/support/engineloader.h"

#include <memory>
#include <string>

class DetectionData;
class IBVXProcessingDelegate;
class ParametersBV;
struct BGMask;

class PipelineContext
{
public:
    virtual ~PipelineContext() = default;

    // The engine handle and entries; entries are null until found.
    virtual BVXENGINE getBVX_Engine() const = 0;
    virtual const BVXEngineEntries &engineEntries() const = 0;

    // Red-eye calls; RE_ERROR_MISSING when the library or the entry is missing.
    virtual int fnReDetectAutoEx(_RE_IMAGE *image, _RE_EXTRA_INFO *extra, void *reserved1, void *reserved2,
                                 void *reserved3, unsigned flags, tagRE_LIST *list) const = 0;
    virtual int fnReCorrectRegions(_RE_IMAGE *image, tagRE_LIST *list, void *reserved1, void *reserved2,
                                   int flags) const = 0;
    virtual int fnReListEmpty(tagRE_LIST *list) const = 0;

    // The folder of the run-time libraries.
    virtual std::string binDir() const = 0;
    // True when the host's colour management (its filter record) is used.
    virtual bool getUsePSMM() const = 0;

    // The image being corrected and its properties, as IBVXPlatform gives them.
    virtual int GetImage(BVXImageTransfer *out, bool original, bool fullSize) = 0;
    virtual int GetImageProperties(bool *isRaw, std::string *cameraModel, std::string *lensModel, int *width,
                                   int *height, int *iso, float *aperture, float *focalLength,
                                   float *exposureCompensation, float *shutterSpeed) = 0;
    // The image's background mask; null when there is none.
    virtual std::shared_ptr<const BGMask> getBGMask(const ParametersBV *params, bool fullSize) = 0;
    // A custom mask of exactly width x height, held alive by *keepAlive; false when none fits.
    virtual bool getCustomMask(BVXImageTransfer *transfer, int width, int height,
                               std::shared_ptr<const void> *keepAlive) const = 0;

    virtual DetectionData &detectionData() = 0;
    virtual IBVXProcessingDelegate *processingDelegate() = 0;

protected:
    PipelineContext() = default;
    PipelineContext(const PipelineContext &) = default;
    PipelineContext &operator=(const PipelineContext &) = default;
};
