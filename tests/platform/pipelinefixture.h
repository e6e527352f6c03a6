#pragma once

// Helpers of the pipeline tests: the trace seam's event log, linear test LUTs and layers.

#include "platformfixture.h"
#include "testlayers.h"

#include "params/parametersbv.h"
#include "platform/lut3d/lut3d.h"
#include "platform/pipeline/correctionpipeline.h"
#include "platform/precalc/precalcparams.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace pipelinetest {

using ::brighteningLayer;
using ::quietLayer;

// Pipeline events seen by the trace seam.
struct Trace
{
    std::mutex mutex;
    QStringList events;
};
inline Trace &traceLog()
{
    static Trace t;
    return t;
}
inline void record(const char *event, int value)
{
    std::lock_guard<std::mutex> lock(traceLog().mutex);
    traceLog().events << QStringLiteral("%1 %2").arg(QLatin1String(event)).arg(value);
}
inline QStringList takeEvents()
{
    std::lock_guard<std::mutex> lock(traceLog().mutex);
    QStringList e = traceLog().events;
    traceLog().events.clear();
    return e;
}
inline int countOf(const QStringList &events, const QString &prefix)
{
    int n = 0;
    for (const QString &e : events)
        n += e.startsWith(prefix + QLatin1Char(' ')) ? 1 : 0;
    return n;
}

// A LUT that maps each channel linearly: out = gain x in + offset (0..1 scale). Linear maps are
// exact under tetrahedral interpolation, so folding equals separate passes.
struct Lut
{
    AVFilterContext *context = nullptr;
    Lut(float gr, float gg, float gb, float offset = 0.0f)
    {
        context = createLutContext();
        std::vector<float> table(16 * 16 * 16 * 3);
        for (int r = 0; r < 16; ++r)
            for (int g = 0; g < 16; ++g)
                for (int b = 0; b < 16; ++b) {
                    float *e = &table[std::size_t(((r * 16) + g) * 16 + b) * 3];
                    e[0] = std::min(1.0f, gr * r / 15.0f + offset);
                    e[1] = std::min(1.0f, gg * g / 15.0f + offset);
                    e[2] = std::min(1.0f, gb * b / 15.0f + offset);
                }
        lut3d_resample16(context->priv, table.data(), 16);
    }
    // A LUT whose file failed to load: an empty table.
    Lut() { context = createLutContext(); }
    ~Lut() { deleteLutContext(context); }
    Lut(const Lut &) = delete;
    Lut &operator=(const Lut &) = delete;
};

// Progress steps seen by a callback that cancels at one of them.
struct Steps
{
    QList<int> steps;
    int cancelAt = -1;
};
inline bool recordStep(int step, int, void *user)
{
    auto *s = static_cast<Steps *>(user);
    s->steps << step;
    return step == s->cancelAt;
}

// An engine analysis of the image (images under 32 x 32 pixels get none).
inline std::unique_ptr<PrecalcParams> analysedOn(BVXPlatformImpl *owner, const platformtest::Image &img,
                                                 IBVXAIEngine *dynamicEngine = nullptr)
{
    std::unique_ptr<PrecalcParams> a(new PrecalcParams(owner));
    a->precalculateParams(&img.t, &img.t, nullptr, -1, "", false, nullptr, true, false, false, false, false,
                          false, false, 0, nullptr, 0, "", dynamicEngine);
    return a;
}

} // namespace pipelinetest
