#pragma once

// The editor's layered correction: layer 0 the global correction, layers 1 and 2 the graduated
// filters, layer 3 the finishing tools, one mask per layer and one crop record.

#include <vector>

#include "params/bvxrecords.h"
#include "vorelle_export.h"

class VORELLE_EXPORT QBVXParams
{
public:
    // A stack of `count` layers with the edition's default correction, default masks (mask 0
    // covering the whole image) and the default crop. A count below 1 gives a stack without layers.
    explicit QBVXParams(int count);
    // A four-layer stack whose layer 0 is a copy of `*p`.
    explicit QBVXParams(const BVXParams *p);
    // A stack with its own copy of every layer, mask, the crop and the graduated-filters flag of
    // `other` (a default four-layer stack when `other` is null).
    explicit QBVXParams(const QBVXParams *other);
    // A stack over the arrays of an engine stack, without copying them and without owning them; the
    // owner keeps them alive while this stack is used. The faces are not taken.
    explicit QBVXParams(BVXParamsStack *s);
    // Copies are deep: the copy owns its arrays, whatever the source does.
    QBVXParams(const QBVXParams &other);
    QBVXParams &operator=(const QBVXParams &other);
    ~QBVXParams();

    int count() const { return m_count; }

    // Copies the layers and masks both stacks have, then the crop and the graduated-filters flag.
    void CopyParams(const QBVXParams *other);
    // Points the engine stack at this stack's arrays and stamps layer 0 with the current format
    // version. While the graduated filters are off, the engine stack gets a copy of the masks in
    // which masks 1 and 2 are switched off; this stack's own masks keep their types. The engine
    // stack is valid while this stack lives and until the next call.
    void ToBVXParamsStack(BVXParamsStack *s);
    bool IsEqual(const QBVXParams *other) const;
    int numStackRuns() const;

    bool gradFiltersEnabled() const { return m_gradFilters; }
    void setGradFiltersEnabled(bool on) { m_gradFilters = on; }
    // On exactly when the stack has at least three layers and mask 1 or 2 is in use.
    void initializeGradFiltersEnabled();
    // The finishing group byte of layer 3; false for a stack with fewer layers.
    bool finishingToolsEnabled() const;

    // Takes the background-mask tolerance, exposure and mask settings of layer 0 from `other`.
    void CopyJobBGMaskParams(const QBVXParams *other);
    void swapParams(int i, int j);
    void swapMasks(int i, int j);

    BVXParams *layers = nullptr;
    BVXMask *masks = nullptr;
    BVXCropSettings *crop = nullptr;

private:
    void allocateDefaults(int count);
    void copyFrom(const QBVXParams &other);
    void release();
    bool hasLayer(int i) const { return i >= 0 && i < m_count; }

    int m_count = 0;
    bool m_ownsData = false;
    bool m_gradFilters = false;
    // The masks handed to the engine while the graduated filters are off.
    std::vector<BVXMask> m_engineMasks;
};
