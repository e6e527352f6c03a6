#pragma once

// A plug-in host for tests and benchmarks: one document of planar samples behind a filter record,
// with the host procedures the platform calls (advance state, buffers, handles, progress, pixel
// display and the colour-space suite). Each procedure counts its calls; advance state and the
// colour conversion can be made to fail at a chosen call. The procedures reach the host through
// FakeHost::current, so one host exists at a time.
//
// Advance state serves the requested planes of the in rectangle as interleaved rows with padded
// row bytes, and an out buffer over the out rectangle's requested planes pre-filled with the
// document; the out buffer is written back into the document by the next advance state or by
// commit(), as a host does when the filter ends.

#include "platform/host/filterrecord.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class FakeHost
{
public:
    static inline FakeHost *current = nullptr;

    // Display colours of the pixel-display procedure and the colour-space suite: a map that
    // changes its result when applied twice.
    static uint8_t displayValue(uint8_t v) { return uint8_t(v / 2 + 100); }

    // A document of width x height pixels with `planes` planes of `depth` bits in image mode
    // `mode`. The record's in and out plane ranges start out covering every plane, as a host
    // with a transparency plane has them before the filter asks.
    FakeHost(int width, int height, int planes, int depth, int16_t mode = kFilterModeRGB)
        : m_width(width), m_height(height), m_planes(planes), m_depth(depth)
    {
        current = this;
        m_samples.assign(std::size_t(width) * height * planes, 0);
        std::memset(&record, 0, sizeof record);
        record.filterRect = {0, 0, int16_t(height), int16_t(width)};
        record.inLoPlane = record.outLoPlane = 0;
        record.inHiPlane = record.outHiPlane = int16_t(planes - 1);
        record.samplingSupport = 1;
        record.inputRate = record.maskRate = 0x10000; // host default before the filter sets 1
        record.advanceState = &advance;
        record.imageMode = mode;
        record.depth = int16_t(depth);
        record.handleProcs = &m_handleProcs;
        record.bufferProcs = &m_bufferProcs;
        record.progressProc = &report;
        record.displayPixels = &display;
        record.sSPBasic = &m_basic;
    }
    ~FakeHost()
    {
        for (FilterBufferID b : m_live)
            std::free(b);
        if (current == this)
            current = nullptr;
    }
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    FilterRecord record;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int planes() const { return m_planes; }
    int bytesPerSample() const { return m_depth == 16 ? 2 : (m_depth == 32 ? 4 : 1); }

    uint32_t sample(int x, int y, int plane) const { return m_samples[index(x, y, plane)]; }
    void setSample(int x, int y, int plane, uint32_t v) { m_samples[index(x, y, plane)] = v; }
    const std::vector<uint32_t> &document() const { return m_samples; }

    // Gives the record an ICC profile of these bytes.
    void setProfile(const std::vector<char> &profile)
    {
        m_profile = profile;
        record.iCCprofileData = m_profile.data();
        record.iCCprofileSize = int32_t(m_profile.size());
    }

    // Writes the pending out buffer into the document.
    void commit()
    {
        if (m_out.empty())
            return;
        const int n = m_outHi - m_outLo + 1;
        const int bps = bytesPerSample();
        for (int y = m_outRect.top; y < m_outRect.bottom; ++y)
            for (int x = m_outRect.left; x < m_outRect.right; ++x)
                for (int p = 0; p < n; ++p) {
                    const uint8_t *s = m_out.data() + std::size_t(y - m_outRect.top) * m_outRowBytes +
                                       (std::size_t(x - m_outRect.left) * n + p) * bps;
                    setSample(x, y, m_outLo + p, read(s, bps));
                }
        m_out.clear();
    }

    // ---- what the platform did ----
    int failAdvanceAt = 0; // the advance-state call (1, 2, ...) that fails; 0: none
    int advanceCalls = 0;
    std::vector<std::pair<int, int>> progress;
    // Buffer procedures may be called from the platform's worker threads.
    std::atomic<int> allocated{0}, freed{0}, locked{0}, unlocked{0};
    int handleLocks = 0, handleUnlocks = 0;
    int displayCalls = 0;
    int suitesAcquired = 0, suitesReleased = 0;
    int convertCalls = 0;
    int failConvertAt = 0; // the colour conversion call that fails; 0: none
    // Planes and sampling rates of the last advance state.
    int16_t lastInLo = -1, lastInHi = -1, lastOutLo = -1, lastOutHi = -1;
    int32_t lastInputRate = 0, lastMaskRate = 0;
    int liveBuffers() const
    {
        std::lock_guard<std::mutex> lock(m_liveLock);
        return int(m_live.size());
    }

    // Row padding of the served buffers, in bytes (even, so 16-bit rows stay aligned).
    int rowPadding = 6;

    // Called at "advance", "advanced" (the host's own work done) and "progress"; benchmarks time
    // the platform's steps by them.
    void (*trace)(const char *event) = nullptr;

private:
    std::size_t index(int x, int y, int plane) const
    {
        return (std::size_t(plane) * m_height + y) * m_width + x;
    }
    static uint32_t read(const uint8_t *p, int bps)
    {
        if (bps == 1)
            return *p;
        if (bps == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static void write(uint8_t *p, int bps, uint32_t v)
    {
        if (bps == 1) {
            *p = uint8_t(v);
        } else if (bps == 2) {
            const uint16_t w = uint16_t(v);
            std::memcpy(p, &w, 2);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
    bool validRect(const FilterRect16 &r) const
    {
        return r.left >= 0 && r.top >= 0 && r.right <= m_width && r.bottom <= m_height && r.left < r.right &&
               r.top < r.bottom;
    }
    // Interleaved rows of planes lo..hi over rect r.
    std::vector<uint8_t> rowsOf(const FilterRect16 &r, int lo, int hi, int32_t *rowBytes) const
    {
        const int n = hi - lo + 1, bps = bytesPerSample();
        *rowBytes = (r.right - r.left) * n * bps + rowPadding;
        std::vector<uint8_t> rows(std::size_t(*rowBytes) * (r.bottom - r.top), 0xCD);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                for (int p = 0; p < n; ++p)
                    write(rows.data() + std::size_t(y - r.top) * *rowBytes +
                              (std::size_t(x - r.left) * n + p) * bps,
                          bps, sample(x, y, lo + p));
        return rows;
    }

    static int16_t advance()
    {
        FakeHost *h = current;
        ++h->advanceCalls;
        if (h->advanceCalls == h->failAdvanceAt)
            return -1;
        if (h->trace)
            h->trace("advance");
        h->commit();
        FilterRecord &r = h->record;
        h->lastInLo = r.inLoPlane;
        h->lastInHi = r.inHiPlane;
        h->lastOutLo = r.outLoPlane;
        h->lastOutHi = r.outHiPlane;
        h->lastInputRate = r.inputRate;
        h->lastMaskRate = r.maskRate;
        const auto planesOk = [h](int lo, int hi) { return lo >= 0 && lo <= hi && hi < h->m_planes; };
        h->m_in.clear();
        r.inData = nullptr;
        r.inRowBytes = 0;
        if (h->validRect(r.inRect) && planesOk(r.inLoPlane, r.inHiPlane)) {
            h->m_in = h->rowsOf(r.inRect, r.inLoPlane, r.inHiPlane, &r.inRowBytes);
            r.inData = h->m_in.data();
        }
        r.outData = nullptr;
        r.outRowBytes = 0;
        if (h->validRect(r.outRect) && planesOk(r.outLoPlane, r.outHiPlane)) {
            h->m_out = h->rowsOf(r.outRect, r.outLoPlane, r.outHiPlane, &h->m_outRowBytes);
            h->m_outRect = r.outRect;
            h->m_outLo = r.outLoPlane;
            h->m_outHi = r.outHiPlane;
            r.outData = h->m_out.data();
            r.outRowBytes = h->m_outRowBytes;
        }
        if (h->trace)
            h->trace("advanced");
        return 0;
    }

    static void report(int32_t done, int32_t total)
    {
        current->progress.emplace_back(done, total);
        if (current->trace)
            current->trace("progress");
    }

    static int16_t allocate(int32_t size, FilterBufferID *buffer)
    {
        ++current->allocated;
        *buffer = size > 0 ? reinterpret_cast<FilterBufferID>(std::malloc(std::size_t(size))) : nullptr;
        if (!*buffer)
            return -1;
        std::lock_guard<std::mutex> lock(current->m_liveLock);
        current->m_live.insert(*buffer);
        return 0;
    }
    static void *lockBuffer(FilterBufferID buffer, bool)
    {
        ++current->locked;
        return buffer;
    }
    static void unlockBuffer(FilterBufferID) { ++current->unlocked; }
    static void freeBuffer(FilterBufferID buffer)
    {
        ++current->freed;
        {
            std::lock_guard<std::mutex> lock(current->m_liveLock);
            current->m_live.erase(buffer);
        }
        std::free(buffer);
    }
    static void *lockHandle(FilterHandle handle, bool)
    {
        ++current->handleLocks;
        return handle;
    }
    static void unlockHandle(FilterHandle) { ++current->handleUnlocks; }

    // Draws the planar map's source rectangle into the platform bitmap in display colours.
    static int16_t display(const FilterPixelMap *map, const FilterRect16 *source, int32_t row, int32_t column,
                           void *context)
    {
        ++current->displayCalls;
        auto *target = static_cast<FilterPlatformBitmap *>(context);
        if (!map || !source || !target || map->imageMode != kFilterModeRGB)
            return -1;
        const int bps = target->bitsPerSample == 16 ? 2 : 1;
        const auto *base = static_cast<const uint8_t *>(map->baseAddr);
        for (int y = source->top; y < source->bottom; ++y) {
            const int ty = row + (y - source->top);
            if (ty < 0 || ty >= target->height)
                continue;
            for (int x = source->left; x < source->right; ++x) {
                const int tx = column + (x - source->left);
                if (tx < 0 || tx >= target->width)
                    continue;
                uint8_t *d = target->data + std::size_t(ty) * target->rowBytes +
                             std::size_t(tx) * target->samplesPerPixel * bps;
                for (int p = 0; p < 3; ++p) {
                    const uint8_t v = displayValue(base[std::size_t(p) * map->planeBytes +
                                                        std::size_t(y - map->bounds.top) * map->rowBytes +
                                                        std::size_t(x - map->bounds.left) * map->colBytes]);
                    write(d + p * bps, bps, bps == 2 ? uint32_t(v) * 257 : v);
                }
            }
        }
        return 0;
    }

    static int32_t convert(uint8_t *colours, int32_t count)
    {
        ++current->convertCalls;
        if (current->convertCalls == current->failConvertAt)
            return -1;
        for (int32_t i = 0; i < count; ++i)
            for (int b = 1; b < 4; ++b)
                colours[4 * i + b] = displayValue(colours[4 * i + b]);
        return 0;
    }
    static int32_t acquire(const char *name, int32_t version, const void **suite)
    {
        if (!name || std::strcmp(name, kFilterColorSpaceSuiteName) != 0 ||
            version != kFilterColorSpaceSuiteVersion)
            return -1;
        ++current->suitesAcquired;
        *suite = &current->m_colourSuite;
        return 0;
    }
    static int32_t release(const char *, int32_t)
    {
        ++current->suitesReleased;
        return 0;
    }

    int m_width, m_height, m_planes, m_depth;
    std::vector<uint32_t> m_samples;
    std::vector<uint8_t> m_in, m_out;
    FilterRect16 m_outRect{};
    int m_outLo = 0, m_outHi = -1;
    int32_t m_outRowBytes = 0;
    std::vector<char> m_profile;
    mutable std::mutex m_liveLock;
    std::set<FilterBufferID> m_live;
    FilterBufferProcs m_bufferProcs{&allocate, &lockBuffer, &unlockBuffer, &freeBuffer};
    FilterHandleProcs m_handleProcs{&lockHandle, &unlockHandle};
    FilterColorSpaceSuite m_colourSuite{&convert};
    FilterBasicSuite m_basic{&acquire, &release};
};
