/*
 * Splits an image's rows into bands and runs one job per band.
 */
#include "rowbands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace rowbands {

int bandCount(int height, int minRows, int maxBands)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int byRows = std::max(1, height / std::max(1, minRows));
    // Example: height 300, minRows 64 on 16 cores gives min(16, 8, 4) = 4 bands; a height below
    // minRows gives 1.
    return std::max(1, std::min({cores, maxBands, byRows}));
}

void run(int count, const std::function<void(int band)> &job)
{
    // A count of 0 or below runs nothing.
    if (count <= 1) {
        if (count == 1)
            job(0);
        return;
    }
    std::vector<std::thread> threads;
    std::vector<int> inline_;
    threads.reserve(size_t(count));
    for (int band = 1; band < count; ++band) {
        try {
            threads.emplace_back(job, band);
        } catch (const std::system_error &) {
            // A band whose thread throws std::system_error at start-up runs on the caller after
            // band 0.
            inline_.push_back(band);
        }
    }
    job(0);
    for (int band : inline_)
        job(band);
    for (std::thread &t : threads)
        t.join();
}

} // namespace rowbands
