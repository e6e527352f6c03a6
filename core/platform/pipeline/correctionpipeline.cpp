/*
 * Applies a correction parameter set to an image buffer in place, in a fixed order: dual-pass
 * pre-correction, EV, corrective LUTs, AI dynamic correction, noise removal, the core pass with
 * portrait light, an opacity blend against the unedited pixels, red eye, face beautification, look
 * LUTs, colour deltas, finishing curves and finishing LUT pairs. Steps that change the buffer
 * before the core pass make the given analysis stale, so fresh analyses are computed from the
 * buffer as it then is and released after use. The stacked entry runs layer 0 through that
 * sequence, then each masked layer on a heap copy that is blended back through its mask, and ends
 * with engine sharpening and background sync on the blended result. Progress goes to the host
 * record when there is one, otherwise to the caller's callback, whose true return cancels at the
 * cancel points. A replaceable trace hook reports which steps ran, for tests.
 */
#include "platform/pipeline/correctionpipeline.h"

#include "environment/bvxprocessingdelegate.h"
#include "params/parametersbv.h"
#include "platform/facemesh/detectiondata.h"
#include "platform/io/engineresize.h"
#include "platform/lut3d/lut3d.h"
#include "platform/pipeline/curves.h"
#include "platform/pipeline/dynamicgrid.h"
#include "platform/pipeline/masks.h"
#include "platform/pipeline/pipelinecontext.h"
#include "platform/precalc/bgmaskmanager.h"
#include "platform/precalc/enginecalls.h"
#include "platform/precalc/precalcparams.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using correctionpipeline::trace;

namespace {

// The trace hook; atomic so setTraceForTesting may swap it while pipeline threads call trace. Null
// turns tracing off.
std::atomic<correctionpipeline::TraceProc> gTrace{nullptr};

// Byte size of a buffer as height times stride, computed in size_t so large images do not overflow
// int; e.g. 3000 rows of stride 16000 give 48,000,000. A non-positive height or stride gives 0,
// which the copy helpers treat as nothing to copy.
std::size_t bufferBytes(const BrivexQuentaImageTransfer &image)
{
    if (image.height <= 0 || image.stride <= 0)
        return 0;
    return std::size_t(image.height) * std::size_t(image.stride);
}

// Only the exact value 1 counts as 16-bit; any other value is handled as 8-bit here.
bool is16(const BrivexQuentaImageTransfer &image)
{
    return image.is16Bit == 1;
}

// Progress of one correction: host progress (cannot cancel) or the caller's callback.
struct Progress
{
    // When set, progress goes to the host and the caller's callback is never consulted.
    FilterRecord *host;
    // Steps are reported as base + step out of total, so a stacked layer can shift its steps by
    // its own base.
    int base;
    int total;
    CorrectionProgressProc callback;
    void *userData;

    // True means the caller asked to cancel. With a host this is false in every case, since host
    // progress cannot cancel; without a host and without a callback it is false too.
    bool report(int step) const
    {
        if (host) {
            if (host->progressProc)
                host->progressProc(base + step, total);
            return false;
        }
        return callback && callback(base + step, total, userData);
    }
};

// A LUT and the strength it applies with; a null context or a strength of 0 makes the entry do
// nothing.
struct LutEntry
{
    const AVFilterContext *context;
    int strength;
};

// The strength of a split-colour LUT: the amount's magnitude within the -100..100 the panel
// offers (a stack handed over by a host may hold any int, INT_MIN included).
int splitStrength(int amount)
{
    // Worked values: 40 gives 40, 150 gives 100, -30 gives 30, and INT_MIN gives 100 through the
    // explicit branch, where negating it would overflow.
    return amount >= 0 ? std::min(amount, 100) : (amount < -100 ? 100 : -amount);
}

// Folds the group into one table applied once at 100; falls back to one pass per LUT when a
// table cannot be folded. True when the group ran. Both paths apply a whole image, so they go
// through the LUT engine's row-banded apply.
bool applyLutGroup(BrivexQuentaImageTransfer *image, const LutEntry *entries, int count)
{
    // A negative strength also counts as wanted here, although the per-LUT fallback below skips
    // it.
    bool wanted = false;
    for (int i = 0; i < count; ++i)
        wanted = wanted || (entries[i].context && entries[i].strength != 0);
    // False means the buffer was not touched; the caller of group A uses this to tell whether the
    // analysis still matches the pixels.
    if (!wanted || !image->data)
        return false;
    AVFilterContext *accumulator = createLutContext();
    // Folding succeeds only when the accumulator exists and every combine returns 1. The combine
    // call sits before the && so each entry is still combined after an earlier one failed.
    bool folded = accumulator != nullptr;
    for (int i = 0; i < count && accumulator; ++i)
        folded = (combineWithLutContext(accumulator, entries[i].context, entries[i].strength) == 1) && folded;
    const bool has16 = is16(*image);
    const bool alpha = bvxHasAlpha(*image);
    if (folded) {
        // Nothing folded in (every strength 0): the accumulator is empty and changes nothing.
        if (accumulator->priv && accumulator->priv->lutsize != 0) {
            trace("lut-fold", count);
            // Each entry's strength is already inside the folded table, so the table is applied at
            // 100.
            apply_lut_bvx_banded(accumulator, image->data, image->stride, image->width, image->height, has16,
                                 false, alpha, Lut3dTetrahedral, 100);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            // Unfolded entries run one after another at their own strength; strengths below 1 are
            // skipped.
            if (!entries[i].context || entries[i].strength < 1)
                continue;
            trace("lut-pass", entries[i].strength);
            apply_lut_bvx_banded(entries[i].context, image->data, image->stride, image->width, image->height,
                                 has16, false, alpha, Lut3dTetrahedral, entries[i].strength);
        }
    }
    // The accumulator is released on both paths, including when folding failed.
    deleteLutContext(accumulator);
    // True even when the folded table turned out empty, since the group was wanted and the buffer
    // present.
    return true;
}

// The copy of the unedited pixels made by the call itself: host memory with a host record.
class OwnSourceCopy
{
public:
    // Copies the whole buffer (height times stride bytes) into host scratch memory and keeps a
    // transfer of the same geometry pointing at it. False for an empty buffer, null data or a
    // failed allocation, after which get() yields null and the opacity blend is skipped.
    bool make(const BrivexQuentaImageTransfer &image, FilterRecord *host)
    {
        const std::size_t size = bufferBytes(image);
        if (!size || !image.data)
            return false;
        uint8_t *p = m_buffer.allocate(host, size);
        if (!p)
            return false;
        std::memcpy(p, image.data, size);
        m_copy = image;
        m_copy.data = p;
        return true;
    }
    // Null while no scratch buffer is held, so callers can test it directly.
    const BrivexQuentaImageTransfer *get() const { return m_buffer.data() ? &m_copy : nullptr; }
    void release() { m_buffer.release(); }

private:
    FilterScratchBuffer m_buffer;
    BrivexQuentaImageTransfer m_copy{};
};

// Only an opacity strictly between 0 and 100 mixes corrected and unedited pixels, so only then is
// a copy of the source needed; 50 needs one, 0 and 100 do not.
bool opacityNeedsCopy(int opacity)
{
    return opacity >= 1 && opacity <= 99;
}

// A new analysis for the same platform, computed from the buffer as it is now (the image is both
// inputs). Null when no analysis was given to take the platform from or allocation fails; the
// caller owns the result.
std::unique_ptr<PrecalcParams> freshAnalysis(const BrivexQuentaImageTransfer &image, PrecalcParams *analysis,
                                             FilterRecord *host, bool engineAnalysis,
                                             IBVXAIEngine *dynamicEngine)
{
    if (!analysis)
        return nullptr;
    std::unique_ptr<PrecalcParams> fresh(new (std::nothrow) PrecalcParams(analysis->platform()));
    if (!fresh)
        return nullptr;
    fresh->precalculateParams(&image, &image, nullptr, -1, "", false, host, engineAnalysis, false, false,
                              false, false, false, false, 0, nullptr, 0, "", dynamicEngine);
    return fresh;
}

void runFinishingCurves(BrivexQuentaImageTransfer *image, const ParametersBV &p)
{
    // Returns before any work unless at least one finishing switch or tone point is on.
    if (!(p.bFinishExposure || p.bFinishContrast || p.bFinishShadows || p.bFinishBlacks || p.bFinishWhites ||
          p.bFinishHighlights || p.bFinishPositiveContrast || p.bToneWhitePoint || p.bToneBlackPoint))
        return;
    BVXParams record;
    // The record is zeroed first so fields ToBVXParams does not set read as 0 and off.
    std::memset(&record, 0, sizeof record);
    p.ToBVXParams(&record);
    // The white point is folded into whites by subtraction: whites on at 10 with white point 30
    // give -20; whites off with white point 30 give -30.
    if (record.bToneWhitePoint) {
        record.iFinishWhites =
            record.bFinishWhites ? record.iFinishWhites - record.iToneWhitePoint : -record.iToneWhitePoint;
        record.bFinishWhites = true;
    }
    // The black point is added to blacks: black point 15 with blacks on at 5 gives 20; with blacks
    // off, 15.
    if (record.bToneBlackPoint) {
        record.iFinishBlacks = record.iToneBlackPoint + (record.bFinishBlacks ? record.iFinishBlacks : 0);
        record.bFinishBlacks = true;
    }
    // Passes 0 for every slider whose switch is off, whatever value it holds.
    const auto v = [](bool on, int value) { return on ? value : 0; };
    trace("finishing");
    applyFinishingCurves(
        image->data, image->stride, image->width, image->height, is16(*image), 0, bvxHasAlpha(*image),
        v(record.bFinishExposure, record.iFinishExposure), v(record.bFinishContrast, record.iFinishContrast),
        v(record.bFinishShadows, record.iFinishShadows), v(record.bFinishBlacks, record.iFinishBlacks),
        v(record.bFinishWhites, record.iFinishWhites), v(record.bFinishHighlights, record.iFinishHighlights),
        v(record.bFinishPositiveContrast, record.iFinishPositiveContrast));
}

// A positive value picks the plus LUT at that strength, otherwise the minus LUT at the negated
// value: 20 gives plus at 20, -25 gives minus at 25, and 0 gives minus at 0, which applyLutGroup
// skips.
LutEntry finishingPair(const ParametersBV &p, int value, int minusSlot, int plusSlot)
{
    if (value >= 1)
        return {p.lutContexts[plusSlot], value};
    return {p.lutContexts[minusSlot], -value};
}

} // namespace

namespace correctionpipeline {

void trace(const char *event, int value)
{
    // The hook is loaded once, so a concurrent swap cannot turn it null between the test and the
    // call.
    if (const TraceProc t = gTrace.load())
        t(event, value);
}

void setTraceForTesting(TraceProc t)
{
    gTrace.store(t);
}

// The radius follows the geometric mean s of the sides: below 800 it is 25, from 800 to below 1360
// it is floor(0.0357 s), above that 50. A 1000 by 1000 image gives s 1000 and radius 35; s 800
// gives 28, s 1359 gives 48.
int localContrastRadius(int width, int height)
{
    const float s = std::sqrt(float(width) * float(height));
    if (s < 800.0f)
        return 25;
    if (s < 1360.0f)
        return int(std::floor(0.0357f * s));
    return 50;
}

int engineFormatOf(const BrivexQuentaImageTransfer &image)
{
    // An is16Bit value other than 0 and 1 maps to 8-bit RGB instead of being handed to
    // bvxPixelFormat.
    if (image.is16Bit != 0 && image.is16Bit != 1)
        return BVX_PIXELFORMAT_RGB8;
    return bvxPixelFormat(image, false);
}

// Each component is truncated and clamped to 0..255, non-finite ones become 0, and c1 lands in
// bits 16..23, c2 in 8..15, c3 in 0..7. Example: 300.7, 12.9 and NaN give 255, 12, 0, that is
// 0xFF0C00. backgroundStep unpacks its target colour in the same byte order.
uint32_t packBackgroundColour(double c1, double c2, double c3)
{
    const auto component = [](double c) -> uint32_t {
        if (!std::isfinite(c))
            return 0;
        return uint32_t(std::clamp(std::trunc(c), 0.0, 255.0));
    };
    return component(c1) << 16 | component(c2) << 8 | component(c3);
}

} // namespace correctionpipeline

// The transfer is taken by value but its pixels are shared, so all steps write the caller's
// buffer. False without parameters or after a cancel, true otherwise; the unnamed int and text
// arguments are ignored.
bool applyCorrectionToBuffer(BrivexQuentaImageTransfer image, const BrivexQuentaImageTransfer *source,
                             ParametersBV *params, PrecalcParams *analysis, BVXDetector *detector, int,
                             const char *, FilterRecord *hostRecord, int progressBase, int progressTotal,
                             CorrectionProgressProc progress, void *userData)
{
    if (!params)
        return false;
    // The call's own working copy: the caller's set is never modified.
    ParametersBV p(*params);
    // Steps 1 to 6 are reported; on a cancel the remaining steps are still reported so progress
    // reaches its end before returning.
    const Progress report{hostRecord, progressBase, progressTotal, progress, userData};
    const bool has16 = is16(image);
    const bool alpha = bvxHasAlpha(image);

    // 1. Source copy for the opacity blend.
    OwnSourceCopy ownCopy;
    // A copy is made only when the caller gave no source and the opacity needs one; if making it
    // fails, blendSource stays null.
    if (!source && opacityNeedsCopy(p.bvOpacity))
        ownCopy.make(image, hostRecord);
    // Step 1 is reported only to a host, and its result is ignored because a host cannot cancel.
    if (hostRecord)
        report.report(1);
    const BrivexQuentaImageTransfer *blendSource = source ? source : ownCopy.get();

    // 2. Dual-pass pre-correction.
    const bool dualPassOnEntry = p.dp2_bEnable;
    if (p.dp2_bEnable) {
        // The dual pass runs as its own parameter set holding only the dual-pass fields,
        // everything else zero, with the given analysis.
        BVXParams record;
        std::memset(&record, 0, sizeof record);
        record.dp2_bEnable = true;
        record.dp2_bAuto = p.dp2_bAuto;
        record.dp2_iDensity = p.dp2_iDensity;
        record.dp2_iDeltaR = p.dp2_iDeltaR;
        record.dp2_iDeltaG = p.dp2_iDeltaG;
        record.dp2_iDeltaB = p.dp2_iDeltaB;
        record.dp2_fGamma = p.dp2_fGamma;
        record.dp2_iContrast = p.dp2_iContrast;
        record.dp2_iSaturation = p.dp2_iSaturation;
        ParametersBV dualPass;
        dualPass.FromBVXParams(&record);
        DoBrivexQuenta(&dualPass, &image, analysis, nullptr, false, nullptr, false, false);
        // Cleared so the core pass in step 9 does not run the dual pass again.
        p.dp2_bEnable = false;
    }

    // 3. EV pre-processing.
    if (p.bPreprocessEV && image.data)
        applyEV(image.data, image.stride, image.width, image.height, has16, 0, alpha, p.iPreprocessEV);

    // 4. Corrective LUTs.
    const LutEntry groupA[] = {
        {p.lutContexts[ParametersBV::LUT_NEUTRAL_DENSITY], p.iNeutralDensity},
        {p.lutContexts[ParametersBV::LUT_INPUT], p.iInLUTstrength},
        {p.lutContexts[ParametersBV::LUT_SKY], p.iBuiltinInLutSky},
        {p.lutContexts[ParametersBV::LUT_FOLIAGE_GREEN], p.iBuiltinInLutFoliageGreen},
        {p.lutContexts[ParametersBV::LUT_FOLIAGE_BROWN], p.iBuiltinInLutFoliageBrown},
        {p.lutContexts[ParametersBV::LUT_AI_SKIN_TONE], p.iSkintoneStrengthLut},
    };
    // Tells step 6 whether the LUTs changed the pixels the given analysis was computed from.
    const bool groupAApplied = applyLutGroup(&image, groupA, 6);

    // 5. Cancel point.
    if (report.report(2)) {
        for (int step = 3; step <= 6; ++step)
            report.report(step);
        return false;
    }

    // 6. AI dynamic correction.
    const bool dynamicRan = p.bDynamic && p.iDynamic >= 1;
    if (dynamicRan) {
        std::unique_ptr<PrecalcParams> temporary;
        PrecalcParams *chosen = analysis;
        // After group A changed the buffer, dynamic correction runs on a temporary analysis of the
        // current pixels, made with the given analysis' dynamic engine and freed at the end of
        // this block. If it cannot be made, chosen is null and dynamic correction is skipped.
        if (groupAApplied && analysis) {
            temporary = freshAnalysis(image, analysis, hostRecord, false, analysis->dynamicEngine());
            chosen = temporary.get();
        }
        // The platform's delegate is tried first; DoDynamic runs when there is no delegate or the
        // delegate reports it did not apply.
        IBVXProcessingDelegate *delegate =
            analysis && analysis->platform() ? analysis->platform()->processingDelegate() : nullptr;
        bool done = false;
        if (delegate && chosen) {
            trace("delegate");
            done = delegate->applyDynamic(image.data, has16, false, alpha, image.width, image.height,
                                          image.stride, chosen->dynamicGlobal(), chosen->dynamicGrid(),
                                          reinterpret_cast<const int *>(chosen->dynamicWeights()), p.iDynamic,
                                          p.iDynamicWB);
        }
        if (!done && chosen)
            DoDynamic(&image, chosen, p.iDynamic, false, p.iDynamicWB);
    }

    // 7. Fresh analysis of the pre-corrected buffer for the core pass.
    std::unique_ptr<PrecalcParams> coreAnalysisOwned;
    // An engine analysis is recomputed only after dynamic correction or the dual pass; EV and LUTs
    // alone do not trigger it. If it cannot be made, the core pass falls back to the given
    // analysis.
    if (dynamicRan || dualPassOnEntry)
        coreAnalysisOwned = freshAnalysis(image, analysis, hostRecord, true, nullptr);
    PrecalcParams *coreAnalysis = coreAnalysisOwned ? coreAnalysisOwned.get() : analysis;

    // 8. Noise removal on its own.
    if (p.noiseRemovalOn) {
        // Noise removal runs as its own set built from a zeroed record with only the noise fields
        // copied, using the given analysis, then is switched off in p so the core pass does not
        // repeat it.
        BVXParams zero;
        std::memset(&zero, 0, sizeof zero);
        ParametersBV noise;
        noise.FromBVXParams(&zero);
        noise.noiseRemovalOn = p.noiseRemovalOn;
        noise.presetNumber = p.presetNumber;
        noise.noiseStrength = p.noiseStrength;
        noise.noiseDetail = p.noiseDetail;
        noise.iNoiseSensitivity = p.iNoiseSensitivity;
        DoBrivexQuenta(&noise, &image, analysis, nullptr, false, nullptr, false, false);
        p.noiseRemovalOn = 0;
    }

    // 9. Core pass and portrait light.
    if (p.doBV() && p.bvOpacity > 0) {
        // With exposure and ASS both on, value starts at 0 and the automatic exposure found is
        // read back into it; with exposure on alone it carries the manual strength.
        const bool readBack = p.exposureOn && p.ASSOn;
        int value = (p.exposureOn && !p.ASSOn) ? p.strength : 0;
        // The core pass gets its own copy so anything it changes in its set stays out of p.
        ParametersBV core(p);
        DoBrivexQuenta(&core, &image, coreAnalysis, nullptr, readBack, &value, false, false);
        if (p.bPortraitLight)
            DoPortraitLight(&image, false, coreAnalysis, p.iPortraitLight, p.iPortraitLightDepth,
                            p.iPortraitLightFeather, false, false);
        // Only a read-back result is stored, and only when a detector was given.
        if (detector && readBack) {
            detector->bAutoExposureDone = true;
            detector->iAutoexposure = value;
        }
    }
    // The fresh analysis is freed after its last use by portrait light; later steps use the given
    // analysis.
    coreAnalysisOwned.reset();

    // 11. Cancel point.
    if (report.report(3)) {
        for (int step = 4; step <= 6; ++step)
            report.report(step);
        return false;
    }

    // 12. Opacity blend against the unedited pixels.
    if (opacityNeedsCopy(p.bvOpacity) && blendSource) {
        trace("blend", p.bvOpacity);
        DoBlend(blendSource, &image, p.bvOpacity, nullptr, false);
    }
    // The copy is freed as soon as the blend is done, before the later steps.
    ownCopy.release();

    // 13-15. Red eye and face beautification, then the last cancel point.
    bool cancelled = report.report(4);
    // Red eye also needs a positive opacity.
    if (!cancelled && p.redEyeOn != 0 && p.bvOpacity > 0) {
        trace("red-eye");
        DoRedEye(analysis, &image, false);
    }
    cancelled = report.report(5) || cancelled;
    if (!cancelled && p.doFB()) {
        ParametersBV face(p);
        trace("face-beautification");
        DoSFB(&face, &image, false, true, true, analysis);
    }
    cancelled = report.report(6) || cancelled;
    if (cancelled)
        return false;

    // 16. Looks.
    AVFilterContext *output = nullptr;
    // The output LUT is copied from its slot so the contrast and saturation change does not alter
    // the slot's table. If the copy fails, its entry is null and skipped.
    if (const AVFilterContext *slot = p.lutContexts[ParametersBV::LUT_OUTPUT]) {
        output = createLutContext(slot);
        if (output)
            applyContrastSaturationToLutContext(output, p.iOutLUTcontrast, p.iOutLUTsaturation);
    }
    const LutEntry groupB[] = {
        {p.lutContexts[ParametersBV::LUT_VIBRANCY], p.iBuiltinOutLutVibrancy},
        {p.lutContexts[ParametersBV::LUT_SKIN_TONE], p.iDarkSkin},
        {output, p.iOutLUTstrength},
        {p.lutContexts[ParametersBV::LUT_SPLIT_WARM], splitStrength(p.iSplitColorWarm)},
        {p.lutContexts[ParametersBV::LUT_SPLIT_COLD], splitStrength(p.iSplitColorCold)},
    };
    // Applied whether or not any group-A LUT ran.
    applyLutGroup(&image, groupB, 5);
    // The copied output LUT is released right after the group.
    deleteLutContext(output);

    // 17. Colour deltas.
    DoDeltaCorrection(&image, p.iDeltaR, p.iDeltaG, p.iDeltaB, false);

    // 18. Finishing curves.
    if (image.data)
        runFinishingCurves(&image, p);

    // 19. Finishing LUT pairs.
    const LutEntry finishing[] = {
        finishingPair(p, p.iFinishSaturation, ParametersBV::LUT_FINISH_SATURATION_MINUS,
                      ParametersBV::LUT_FINISH_SATURATION_PLUS),
        finishingPair(p, p.iFinishTemp, ParametersBV::LUT_FINISH_TEMP_MINUS,
                      ParametersBV::LUT_FINISH_TEMP_PLUS),
        finishingPair(p, p.iFinishTint, ParametersBV::LUT_FINISH_TINT_MINUS,
                      ParametersBV::LUT_FINISH_TINT_PLUS),
        finishingPair(p, p.iFinishVibrancy, ParametersBV::LUT_FINISH_VIBRANCE_MINUS,
                      ParametersBV::LUT_FINISH_VIBRANCE_PLUS),
    };
    // The result of the finishing group does not affect the return value.
    applyLutGroup(&image, finishing, 4);
    return true;
}

namespace {

// A heap copy of a buffer with the same geometry.
struct HeapCopy
{
    // Allocated without throwing; empty when make failed, which callers test through bytes.
    std::unique_ptr<uint8_t[]> bytes;
    BrivexQuentaImageTransfer t{};

    bool make(const BrivexQuentaImageTransfer &image)
    {
        const std::size_t size = bufferBytes(image);
        if (!size || !image.data)
            return false;
        bytes.reset(new (std::nothrow) uint8_t[size]);
        if (!bytes)
            return false;
        std::memcpy(bytes.get(), image.data, size);
        t = image;
        t.data = bytes.get();
        return true;
    }
    // from must hold at least this copy's height times stride bytes; it is used only with buffers
    // of the same geometry.
    void refill(const BrivexQuentaImageTransfer &from)
    {
        std::memcpy(bytes.get(), from.data, bufferBytes(t));
    }
};

bool usableCrop(const BVXCropSettings *crop)
{
    // A crop counts only with finite, positive width and height; otherwise masks use the whole
    // image.
    return crop && std::isfinite(crop->crop_w) && std::isfinite(crop->crop_h) && crop->crop_w > 0 &&
           crop->crop_h > 0;
}

// The 16-bit mask of a layer at the image size, in malloc'd memory; null when it cannot be made.
void *layerMask(const BVXMask &mask, const BVXCropSettings *crop, int width, int height, int *stride)
{
    const BVXCropSettings *usedCrop = usableCrop(crop) ? crop : nullptr;
    // Aspect of the masked area: a 4000 by 3000 image with crop 0.5 by 1.0 gives 0.5 / 1.0 * 4000
    // / 3000 = 0.667, inverted to 1.5 when the crop angle swaps width and height.
    float aspect = float(width) / float(height);
    if (usedCrop) {
        aspect = usedCrop->crop_w / usedCrop->crop_h * float(width) / float(height);
        if (needSwapWH(usedCrop->crop_alpha))
            aspect = 1.0f / aspect;
    }
    float scale = 1.0f;
    // The mask is built in three stages, primitive, unit and full, each intermediate freed as soon
    // as the next exists. The caller frees the result with std::free.
    uint8_t *primitive = allocPrimitiveMask(&mask, aspect, &scale, 1024);
    if (!primitive)
        return nullptr;
    int unitWidth = 0, unitHeight = 0;
    uint8_t *unit =
        allocUnitMask(&mask, primitive, aspect, scale, usedCrop, &unitWidth, &unitHeight, 1024, 2);
    std::free(primitive);
    if (!unit)
        return nullptr;
    void *full =
        allocFullMask(width, height, usedCrop, &mask, unit, unitWidth, unitHeight, stride, nullptr, true);
    std::free(unit);
    return full;
}

// Local contrast and sharpening of layer 0 through the engine.
void sharpenStep(BVXIMAGE *engineImage, const ParametersBV &layer0, const BVXEngineEntries &entries)
{
    // Both engine entries must exist even though only BVX_Sharpen is called.
    if (!entries.BVX_Sharpen || !entries.BVX_CalcAutoSharpness)
        return;
    if (layer0.bLocalContrast) {
        const int radius = correctionpipeline::localContrastRadius(engineImage->width, engineImage->height);
        trace("local-contrast", radius);
        // Local contrast is a sharpen with threshold 0 and the size-based radius.
        entries.BVX_Sharpen(engineImage, layer0.iLocalContrast, 0, float(radius));
    }
    if (layer0.sharpenOn) {
        trace("sharpen");
        // The amount is the scale times 100, floored: 0.456 gives 45.
        entries.BVX_Sharpen(engineImage, int(std::floor(layer0.shrp_scal_1 * 100.0f)),
                            layer0.iSharpenThreshold, layer0.fSharpenRadius);
    }
}

// The grey background mask for a buffer: the platform's when it has exactly the buffer's size,
// else one computed from the buffer itself.
std::shared_ptr<const BGMask> backgroundMask(PipelineContext *platform, PrecalcParams *analysis,
                                             const ParametersBV &layer0,
                                             const BrivexQuentaImageTransfer &image)
{
    // A mask fits when it has the buffer's size and at least width times height pixels.
    const auto fits = [&](const std::shared_ptr<const BGMask> &m) {
        return m && m->width == image.width && m->height == image.height &&
               m->pixels.size() >= std::size_t(image.width) * std::size_t(image.height);
    };
    int imageWidth = 0, imageHeight = 0;
    // The platform's mask is looked at only when its image properties can be read.
    if (platform->GetImageProperties(nullptr, nullptr, nullptr, &imageWidth, &imageHeight, nullptr, nullptr,
                                     nullptr, nullptr, nullptr) == 0) {
        std::shared_ptr<const BGMask> held = platform->getBGMask(&layer0, image.width == imageWidth);
        if (fits(held)) {
            trace("bg-platform-mask");
            return held;
        }
    }
    // Otherwise a mask is computed from the buffer itself; nullptr when that fails or the result
    // does not fit.
    BGMaskManager temporary(platform, analysis);
    if (!temporary.calcBGMaskFull(&layer0, image.data, image.width, image.height, image.stride, is16(image),
                                  false, bvxHasAlpha(image)))
        return nullptr;
    std::shared_ptr<const BGMask> computed = temporary.getBGMask(&layer0, true);
    if (!fits(computed))
        return nullptr;
    trace("bg-temporary-mask");
    return computed;
}

void backgroundStep(BVXIMAGE *engineImage, PipelineContext *platform, PrecalcParams *analysis,
                    const ParametersBV &layer0, const BrivexQuentaImageTransfer &image, BVXDetector *detector)
{
    const BVXEngineEntries &e = platform->engineEntries();
    // Nothing runs unless all five background entries are present.
    if (!e.BVX_CreateBGProfile || !e.BVX_BGSyncCalc || !e.BVX_RGBFromBGProfile || !e.BVX_BGSyncApply ||
        !e.BVX_ReleaseBGProfile)
        return;
    const bool detect = detector && detector->bDoBGDetection;
    const bool sync = layer0.bPostprocessBG;
    if (!detect && !sync)
        return;
    BVXBGPROFILE profile = e.BVX_CreateBGProfile();
    if (!profile)
        return;
    double c1 = 0, c2 = 0, c3 = 0;
    // The profile is computed once and serves both detection and sync; both need it to succeed.
    const bool known = e.BVX_BGSyncCalc(engineImage, platform->getBVX_Engine(), profile, 1) == 0 &&
                       e.BVX_RGBFromBGProfile(profile, &c1, &c2, &c3) == 0;
    if (known && detect) {
        detector->bDoneBGDetection = true;
        // Detection stores the found background colour packed into one integer.
        detector->rgbBG = correctionpipeline::packBackgroundColour(c1, c2, c3);
    }
    if (known && sync) {
        // The target colour is unpacked in the same byte order the packing uses.
        const uint32_t target = layer0.iPostprocessBG;
        std::shared_ptr<const BGMask> mask = backgroundMask(platform, analysis, layer0, image);
        if (mask) {
            e.BVX_BGSyncApply(engineImage, mask->pixels.data(), platform->getBVX_Engine(), nullptr,
                              layer0.bgm_iExposure, layer0.bgm_iTolerance, layer0.bgm_iBG, layer0.bgm_iFG,
                              double((target >> 16) & 0xFF), double((target >> 8) & 0xFF),
                              double(target & 0xFF), c1, c2, c3);
        }
    }
    // The profile is released on every path after it was created.
    e.BVX_ReleaseBGProfile(profile);
}

} // namespace

bool applyCorrectionToBufferStacked(BrivexQuentaImageTransfer image, const BrivexQuentaImageTransfer *source,
                                    ParametersBVStack *stack, PrecalcParams *analysis, BVXDetector *detector,
                                    int unusedInt, const char *unusedText, FilterRecord *hostRecord,
                                    int progressBase, int progressTotal, CorrectionProgressProc progress,
                                    void *userData)
{
    // A stack that asks to be skipped succeeds without work; a stack without layers fails.
    if (!stack)
        return false;
    if (stack->Skip())
        return true;
    if (stack->count <= 0 || !stack->layers)
        return false;
    const int n = stack->numStackRuns();
    // Layer 0 runs with the caller's source and detector.
    bool result =
        applyCorrectionToBuffer(image, source, &stack->layers[0], analysis, detector, unusedInt, unusedText,
                                hostRecord, progressBase, progressTotal, progress, userData);

    HeapCopy copyA, copyB;
    // The copies are made after layer 0, so both start as its result. Copy A requires more than
    // one run and copy B more than two; without copy A no masked layer runs.
    if (n > 1)
        copyA.make(image);
    if (n > 2)
        copyB.make(image);
    trace("stack-copies", int(bool(copyA.bytes)) + int(bool(copyB.bytes)));
    PipelineContext *platform = analysis ? analysis->platform() : nullptr;
    int masked = 0;
    for (int i = 1; i < stack->count && copyA.bytes; ++i) {
        const BVXMask &mask = stack->masks ? stack->masks[i] : BVXMask{};
        // Layers without masks, or with mask type 0, are skipped.
        if (!stack->masks || mask.type == 0)
            continue;
        ++masked;
        // Layer 1 starts from the layer-0 result, layer 2 too (kept in copy B), later layers from
        // the current image with the earlier layers blended in.
        if (i == 2 && copyB.bytes)
            copyA.refill(copyB.t);
        else if (i >= 3)
            copyA.refill(image);
        // Each masked layer's progress starts at its share of the total: total 600, three runs,
        // first masked layer gives base 200.
        const int base = int(std::floor(double(progressTotal) * masked / n));
        // The layer's opacity blends against its own input: copy A as it is now.
        result = applyCorrectionToBuffer(copyA.t, nullptr, &stack->layers[i], analysis, nullptr, unusedInt,
                                         unusedText, hostRecord, base, progressTotal, progress, userData);

        BrivexQuentaImageTransfer maskImage{};
        void *ownMask = nullptr;
        std::vector<uint8_t> zeroMask;
        std::shared_ptr<const void> keepAlive;
        // A custom mask comes from the platform as 8-bit; without one, an all-zero 8-bit mask of
        // the image size is used instead. keepAlive lives until the end of the iteration, past the
        // blend.
        if (mask.type == MASK_CUSTOM) {
            BVXImageTransfer custom{};
            if (platform && platform->getCustomMask(&custom, image.width, image.height, &keepAlive)) {
                maskImage = {0, custom.width, custom.height, custom.stride, 1, custom.data[0]};
            } else {
                zeroMask.assign(std::size_t(image.width) * std::size_t(image.height), 0);
                maskImage = {0, image.width, image.height, image.width, 1, zeroMask.data()};
            }
        } else {
            int stride = 0;
            ownMask = layerMask(mask, stack->crop, image.width, image.height, &stride);
            if (ownMask)
                maskImage = {1, image.width, image.height, stride, 2, static_cast<unsigned char *>(ownMask)};
        }
        if (maskImage.data) {
            trace("layer-blend", i);
            // The invert flag is set for radial masks unless the mask is inverted, and for other
            // types only when it is: a plain radial mask gives true.
            DoBlend(&copyA.t, &image, 100, &maskImage, (mask.type == MASK_RADIAL) != mask.invert);
        }
        // Freeing a null mask is a no-op in std::free.
        std::free(ownMask);
    }
    // The copies are freed before the engine steps.
    copyA.bytes.reset();
    copyB.bytes.reset();

    // Sharpening and background sync use layer 0's settings on the blended result, and need a
    // platform and pixels.
    if (platform && image.data) {
        const ParametersBV &layer0 = stack->layers[0];
        // The engine image wraps the same pixels, so engine changes land in the caller's buffer.
        BVXIMAGE engineImage{image.width, image.height, image.stride,
                             correctionpipeline::engineFormatOf(image), image.data};
        sharpenStep(&engineImage, layer0, platform->engineEntries());
        backgroundStep(&engineImage, platform, analysis, layer0, image, detector);
    }
    return result;
}

bool DoPortraitLight(BrivexQuentaImageTransfer *image, bool blueFirst, PrecalcParams *analysis, int strength,
                     int depth, int feather, bool, bool markLandmarks)
{
    // The function returns true on every path; the unnamed bool is ignored, and zero strength or a
    // missing image, analysis or platform leaves the image untouched.
    if (strength <= 0 || !image || !analysis || !analysis->platform() || !isUsableImage(image))
        return true;
    // A snapshot: the landmarks may be replaced while this runs.
    const std::shared_ptr<const std::vector<float>> block =
        analysis->platform()->detectionData().facemeshBlock();
    // The face count is the block size divided by the floats per face; a partial trailing face is
    // ignored.
    const int faceCount = block ? int(block->size() / DetectionData::kFloatsPerFace) : 0;
    if (faceCount < 1)
        return true;
    const int width = image->width, height = image->height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const float aspect = float(width) / float(height);

    std::vector<uint8_t> faceMask;
    std::vector<int> usableFaces;
    for (int j = 0; j < faceCount; ++j) {
        const float *landmarks = block->data() + std::size_t(j) * DetectionData::kFloatsPerFace;
        // A face with any non-finite landmark is skipped entirely, including in the landmark
        // marks.
        if (!std::all_of(landmarks, landmarks + DetectionData::kFloatsPerFace,
                         [](float v) { return std::isfinite(v); }))
            continue;
        // Recorded before the mask is built, so a face whose mask fails is still marked below.
        usableFaces.push_back(j);
        const BVXMask mask = bvxmaskFromFaceFeacemesh(landmarks, float(feather));
        float scale = 1.0f;
        uint8_t *primitive = allocPrimitiveMask(&mask, aspect, &scale, 1024);
        if (!primitive)
            continue;
        int unitWidth = 0, unitHeight = 0;
        uint8_t *unit =
            allocUnitMask(&mask, primitive, aspect, scale, nullptr, &unitWidth, &unitHeight, 1024, 2);
        std::free(primitive);
        if (!unit)
            continue;
        int stride = 0;
        auto *full = static_cast<uint8_t *>(allocFullMask(width, height, nullptr, &mask, unit, unitWidth,
                                                          unitHeight, &stride, nullptr, false));
        std::free(unit);
        if (!full)
            continue;
        // The first mask is copied row by row without its stride padding. Later masks combine by
        // adding their inverted coverage, capped at 255: 200 and 100 give 255 - min(255, 55 + 155)
        // = 45.
        if (faceMask.empty()) {
            faceMask.resize(pixels);
            for (int y = 0; y < height; ++y)
                std::memcpy(&faceMask[std::size_t(y) * width], full + std::size_t(y) * stride,
                            std::size_t(width));
        } else {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    uint8_t &m = faceMask[std::size_t(y) * width + x];
                    const int added = full[std::size_t(y) * stride + x];
                    m = uint8_t(255 - std::min(255, (255 - m) + (255 - added)));
                }
        }
        std::free(full);
    }

    if (!faceMask.empty()) {
        trace("portrait", int(usableFaces.size()));
        HeapCopy copy;
        if (copy.make(*image)) {
            BVXParams record;
            std::memset(&record, 0, sizeof record);
            record.exposureOn = true;
            // The light strength is 1.5 times the given one, floored: 30 gives 45; a positive
            // depth adds contrast of depth / 100.
            record.strength = int(std::floor(1.5 * strength));
            record.bvOpacity = 100;
            record.bGroupTone = true;
            if (depth > 0) {
                record.contrastOn = true;
                record.contrast = float(depth) / 100.0f;
            }
            ParametersBV light;
            light.FromBVXParams(&record);
            // The light is applied to a copy, which is then blended into the image through the
            // face mask.
            DoBrivexQuenta(&light, &copy.t, analysis, nullptr, false, nullptr, blueFirst, false);
            const BrivexQuentaImageTransfer maskImage{0, width, height, width, 1, faceMask.data()};
            DoBlend(&copy.t, image, 100, &maskImage, true);
        }
    }

    if (markLandmarks && !usableFaces.empty()) {
        // Each landmark is marked by a square of side max(2, floor(0.005 * width)), 20 pixels for
        // a width of 4000; images smaller than a square get no marks.
        const int n = std::max(2, int(std::floor(0.005 * width)));
        if (width >= n && height >= n) {
            std::vector<uint8_t> marks(pixels, 0);
            for (int j : usableFaces) {
                const float *landmarks = block->data() + std::size_t(j) * DetectionData::kFloatsPerFace;
                for (int i = 0; i < 468; ++i) {
                    // The square's corner is the landmark position scaled to pixels minus the
                    // side, clamped so the square stays inside the image.
                    const int x0 = std::clamp(int(std::floor(landmarks[3 * i] * width - n)), 0, width - n);
                    const int y0 =
                        std::clamp(int(std::floor(landmarks[3 * i + 1] * height - n)), 0, height - n);
                    for (int y = y0; y < y0 + n; ++y)
                        std::memset(&marks[std::size_t(y) * width + x0], 255, std::size_t(n));
                }
            }
            // Blending an all-black buffer of the same geometry through the marks mask paints the
            // squares black.
            std::vector<uint8_t> black(bufferBytes(*image), 0);
            BrivexQuentaImageTransfer blackImage = *image;
            blackImage.data = black.data();
            const BrivexQuentaImageTransfer marksImage{0, width, height, width, 1, marks.data()};
            DoBlend(&blackImage, image, 100, &marksImage, false);
        }
    }
    return true;
}

bool bvxSharpen(BVXIMAGE *image, bool enabled, bool automatic, int amount, PipelineContext *platform,
                float radius, int threshold)
{
    // Resolves the platform to its engine entries, null without a platform.
    return bvxSharpen(image, enabled, automatic, amount, platform ? &platform->engineEntries() : nullptr,
                      radius, threshold);
}

bool allocBvxResized(const BVXIMAGE *source, BVXIMAGE *destination, int width, int height, bool fill,
                     PipelineContext *platform)
{
    // Resolves the platform to its engine entries, null without a platform.
    return allocBvxResized(source, destination, width, height, fill,
                           platform ? &platform->engineEntries() : nullptr);
}

void bvximagePropertiesFromFormat(int format, bool *is16, bool *blueFirst, bool *hasAlpha)
{
    bool sixteen = false, bgr = false, alpha = false;
    bvxPixelFormatProperties(format, &sixteen, &bgr, &alpha);
    // Null output pointers are skipped, so callers ask only for the properties they need.
    if (is16)
        *is16 = sixteen;
    if (blueFirst)
        *blueFirst = bgr;
    if (hasAlpha)
        *hasAlpha = alpha;
}
