#pragma once

// Shared by the platform benchmarks: the folder of the benchmark (where the stand-in libraries
// are), the process' peak resident memory and one platform on the stand-ins.

#include "platform/bvxplatformimpl.h"

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace benchplatform {

inline std::string exeFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string p(path, n > 0 ? std::size_t(n) : 0);
    return p.substr(0, p.rfind('/'));
}

inline double peakRssMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

inline BVXPlatformImpl *platform()
{
    static BVXPlatformImpl *p = [] {
        auto *q = new BVXPlatformImpl;
        q->init("bench", exeFolder().c_str(), "/tmp", "/tmp", false, 0);
        return q;
    }();
    return p;
}

} // namespace benchplatform
