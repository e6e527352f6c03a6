#pragma once

// Runs a row-band job on worker threads: bands 1..count-1 on threads of their own, band 0 on the
// calling thread; every thread is joined before returning. A band whose thread cannot be started
// is done inline.

#include <functional>

namespace rowbands {

// Bands for an image of the given height: one per available core, at most maxBands, and none
// smaller than minRows rows.
int bandCount(int height, int minRows = 64, int maxBands = 8);

// Calls job(band) for band = 0..count-1, concurrently.
void run(int count, const std::function<void(int band)> &job);

// First row of a band; the last band ends at height.
inline int firstRow(int height, int band, int count)
{
    return int((long long)height * band / count);
}

} // namespace rowbands
