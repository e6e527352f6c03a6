/*
 * Owns or borrows the arrays of a layered correction: one BVXParams and one BVXMask per layer,
 * plus one crop. Stacks built from a count, a record or another stack allocate defaults and own
 * them. A stack built over an engine stack only points at that stack's arrays, and release never
 * deletes them. Copies and assignment always produce an owning stack. ToBVXParamsStack hands the
 * arrays back to the engine and substitutes a private mask copy while the graduated filters are
 * off, so the pointers it writes stay valid only until the next call or destruction.
 */
#include "params/qbvxparams.h"

#include <cstring>
#include <utility>

#include "environment/environment.h"
#include "params/bvxdefaults.h"
#include "params/bvxfunctions.h"

namespace {

// Layer count used whenever a stack is built without a source stack.
const int kDefaultLayerCount = 4;

} // namespace

void QBVXParams::allocateDefaults(int n)
{
    // A negative count is clamped to 0. The crop below is still allocated, so even an owning stack
    // without layers has one.
    m_count = n > 0 ? n : 0;
    m_ownsData = true;
    if (m_count > 0) {
        layers = new BVXParams[m_count];
        masks = new BVXMask[m_count];
        for (int i = 0; i < m_count; ++i) {
            BVX::initializeDefaultParams(&layers[i]);
            masks[i] = BVX::defaultMask(0.5f);
        }
        // Only mask 0 is made to cover the whole image; every other mask keeps the value from
        // defaultMask.
        masks[0].type = MASK_ALL;
    }
    crop = new BVXCropSettings(BVX::defaultCrop());
    initializeGradFiltersEnabled();
}

void QBVXParams::release()
{
    // Borrowed arrays belong to the engine stack and are only forgotten, never deleted.
    if (m_ownsData) {
        delete[] layers;
        delete[] masks;
        delete crop;
    }
    layers = nullptr;
    masks = nullptr;
    crop = nullptr;
    m_count = 0;
    m_ownsData = false;
    m_engineMasks.clear();
}

// Gives this (empty) stack its own copy of everything in `other`.
void QBVXParams::copyFrom(const QBVXParams &other)
{
    // Nothing is released first, so this must run on a stack that holds no arrays; here it is only
    // called from constructors.
    allocateDefaults(other.m_count);
    if (m_count > 0) {
        std::memcpy(static_cast<void *>(layers), other.layers, sizeof(BVXParams) * size_t(m_count));
        std::memcpy(static_cast<void *>(masks), other.masks, sizeof(BVXMask) * size_t(m_count));
    }
    // Without a source crop, the default crop from allocateDefaults remains.
    if (other.crop)
        *crop = *other.crop;
    // Overrides the flag that allocateDefaults computed from the default masks, so the copy keeps
    // the source's setting even where it differs from its masks.
    m_gradFilters = other.m_gradFilters;
}

QBVXParams::QBVXParams(int n)
{
    allocateDefaults(n);
}

QBVXParams::QBVXParams(const BVXParams *p)
{
    allocateDefaults(kDefaultLayerCount);
    // A null record leaves layer 0 at its defaults.
    if (p)
        std::memmove(static_cast<void *>(&layers[0]), p, sizeof(BVXParams));
}

QBVXParams::QBVXParams(const QBVXParams *other)
{
    if (other)
        copyFrom(*other);
    else
        allocateDefaults(kDefaultLayerCount);
}

QBVXParams::QBVXParams(BVXParamsStack *s)
{
    // An engine stack without its arrays is taken as a stack without layers.
    if (s && s->count > 0 && s->params && s->masks) {
        m_count = s->count;
        layers = s->params;
        masks = s->masks;
    }
    // The crop is taken even when the arrays are missing; the count then stays 0.
    if (s)
        crop = s->crop;
    m_ownsData = false;
    initializeGradFiltersEnabled();
}

QBVXParams::QBVXParams(const QBVXParams &other)
{
    copyFrom(other);
}

QBVXParams &QBVXParams::operator=(const QBVXParams &other)
{
    if (&other == this)
        return *this;
    // Build the copy first: `other` may borrow the very arrays this stack owns.
    QBVXParams copy(other);
    // After release and the swaps, `copy` holds null arrays and no ownership, so its destructor
    // frees nothing. Release also drops the engine mask copy, which the next ToBVXParamsStack
    // rebuilds.
    release();
    std::swap(layers, copy.layers);
    std::swap(masks, copy.masks);
    std::swap(crop, copy.crop);
    std::swap(m_count, copy.m_count);
    std::swap(m_ownsData, copy.m_ownsData);
    m_gradFilters = copy.m_gradFilters;
    return *this;
}

QBVXParams::~QBVXParams()
{
    release();
}

void QBVXParams::CopyParams(const QBVXParams *other)
{
    if (!other || other == this)
        return;
    // Only the first min(count, other count) layers and masks are copied. For example, a
    // four-layer stack fed from a two-layer one keeps its own layers 2 and 3.
    const int common = other->m_count < m_count ? other->m_count : m_count;
    if (common > 0) {
        // memmove rather than memcpy, because two stacks may borrow the same engine arrays.
        std::memmove(static_cast<void *>(layers), other->layers, sizeof(BVXParams) * size_t(common));
        std::memmove(static_cast<void *>(masks), other->masks, sizeof(BVXMask) * size_t(common));
    }
    if (crop && other->crop)
        *crop = *other->crop;
    m_gradFilters = other->m_gradFilters;
}

void QBVXParams::ToBVXParamsStack(BVXParamsStack *s)
{
    if (!s)
        return;
    s->count = m_count;
    s->params = layers;
    s->masks = masks;
    s->crop = crop;
    s->faces = nullptr;
    s->faceCount = 0;
    // Stamps the version into layer 0 itself, so a borrowed engine array is written too.
    if (m_count > 0)
        layers[0].iVersion = Environment::bvversion();
    // Example: four layers with the filters off give the engine masks 0 and 3 unchanged and masks
    // 1 and 2 as MASK_NONE. Reassigning the vector invalidates the mask pointer handed out by any
    // earlier call.
    if (!m_gradFilters && m_count >= 3) {
        m_engineMasks.assign(masks, masks + m_count);
        m_engineMasks[1].type = MASK_NONE;
        m_engineMasks[2].type = MASK_NONE;
        s->masks = m_engineMasks.data();
    }
}

bool QBVXParams::IsEqual(const QBVXParams *other) const
{
    if (!other)
        return false;
    // Whether the crop matters is decided from this stack's masks alone.
    const bool cropCounts = numStackRuns() > 1;
    if (m_count != other->m_count || m_gradFilters != other->m_gradFilters)
        return false;
    for (int i = 0; i < m_count; ++i) {
        if (layers[i] != other->layers[i])
            return false;
        // A mask only counts when either side uses it, so two MASK_NONE masks are equal whatever
        // their geometry.
        if ((masks[i].type != MASK_NONE || other->masks[i].type != MASK_NONE) &&
            !sameMask(masks[i], other->masks[i]))
            return false;
    }
    // The crop is compared only when there is more than one stack run and both stacks have a crop;
    // otherwise the layers and masks decide.
    return !(cropCounts && crop && other->crop) || sameCrop(*crop, *other->crop);
}

int QBVXParams::numStackRuns() const
{
    return stackRuns(masks, m_count);
}

void QBVXParams::initializeGradFiltersEnabled()
{
    // The count check comes first, so masks 1 and 2 are read only when they exist.
    m_gradFilters = m_count >= 3 && (masks[1].type != MASK_NONE || masks[2].type != MASK_NONE);
}

bool QBVXParams::finishingToolsEnabled() const
{
    // Short-circuits on hasLayer, so layer 3 is never read in a smaller stack.
    return hasLayer(3) && layers[3].bGroupFinishing;
}

void QBVXParams::CopyJobBGMaskParams(const QBVXParams *other)
{
    // Does nothing unless both stacks have a layer 0.
    if (!other || !hasLayer(0) || !other->hasLayer(0))
        return;
    layers[0].bgm_iTolerance = other->layers[0].bgm_iTolerance;
    layers[0].bgm_iMaskParam1 = other->layers[0].bgm_iMaskParam1;
    layers[0].bgm_iExposure = other->layers[0].bgm_iExposure;
    layers[0].bgm_iMaskParam2 = other->layers[0].bgm_iMaskParam2;
}

void QBVXParams::swapParams(int i, int j)
{
    // Equal or out-of-range indexes are ignored. Only the layers move; each mask stays in its
    // slot.
    if (i == j || !hasLayer(i) || !hasLayer(j))
        return;
    std::swap(layers[i], layers[j]);
}

void QBVXParams::swapMasks(int i, int j)
{
    if (i == j || !hasLayer(i) || !hasLayer(j))
        return;
    std::swap(masks[i], masks[j]);
}
