// The plug-in host document path on a 24 MP 16-bit document of the fake host, against the
// stand-in libraries.
// - BM_ProcessForHost: ProcessImageForPhotoshop with a brightening layer, with and without a fresh
//   analysis, timed per step from the host's own calls: precalc (first read to the first progress
//   report: conversion, preview, analysis, originals), wait (for the load's queued analysis),
//   input (host rows into the working copy), correct (the pipeline), output (corrected rows into
//   the host's buffer). host_ms is the fake host's own work in its advance-state calls, left out
//   of the steps. peak_rss_MB = the process' peak.
// - BM_HostInput / BM_HostOutput: the row conversions alone, against BM_Memcpy of the host's rows
//   (the same bytes) in the same run.

#include "benchplatform.h"
#include "fakehost.h"
#include "params/parametersbv.h"
#include "platform/bvxplatformmac.h"
#include "platform/host/hostpixels.h"
#include "testlayers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

using Clock = std::chrono::steady_clock;
using namespace benchplatform;

std::unique_ptr<ParametersBVStack> brighteningStack()
{
    std::unique_ptr<ParametersBVStack> stack(new ParametersBVStack(4));
    for (int i = 0; i < stack->count; ++i)
        stack->layers[i] = brighteningLayer();
    return stack;
}

// The host's document: a smooth 16-bit picture on the host's 0..32768 scale.
FakeHost &host()
{
    static FakeHost *h = [] {
        auto *f = new FakeHost(kWidth, kHeight, 3, 16, kFilterModeRGB48);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                f->setSample(x, y, 0, uint32_t((x * 32768LL) / kWidth));
                f->setSample(x, y, 1, uint32_t((y * 32768LL) / kHeight));
                f->setSample(x, y, 2, uint32_t(((x + y) * 16384LL) / (kWidth + kHeight)));
            }
        return f;
    }();
    return *h;
}

// A holder that loaded the document (its analysis done).
BVXPlatformMac &holder()
{
    static BVXPlatformMac *h = [] {
        auto *m = new BVXPlatformMac;
        m->initWithProductID("bench", exeFolder(), "/tmp", "/tmp", platform(), false, 0);
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        float scaling = 0;
        m->LoadImageFromPhotoshop(&host().record, stack.get(), 1200, &scaling, false, nullptr, nullptr);
        m->getPrecalcParams();
        return m;
    }();
    return *h;
}

// Host events of one run, with their times.
struct Events
{
    std::vector<std::pair<std::string, Clock::time_point>> list;
    void clear() { list.clear(); }
    // Time of the n-th (0-based) event of that name.
    Clock::time_point at(const char *name, int n) const
    {
        for (const auto &e : list)
            if (e.first == name && n-- == 0)
                return e.second;
        return Clock::time_point();
    }
};
Events gEvents;
void traceEvent(const char *event)
{
    gEvents.list.emplace_back(event, Clock::now());
}

double ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_ProcessForHost(benchmark::State &state)
{
    const bool doPrecalc = state.range(0) != 0;
    FakeHost &h = host();
    BVXPlatformMac &m = holder();
    h.trace = &traceEvent;
    double precalc = 0, wait = 0, input = 0, correct = 0, output = 0, own = 0;
    bool ok = true;
    for (auto _ : state) {
        std::unique_ptr<ParametersBVStack> stack = brighteningStack();
        gEvents.clear();
        const Clock::time_point start = Clock::now();
        ok = m.ProcessImageForPhotoshop(&h.record, stack.get(), doPrecalc, 1200, nullptr, nullptr) && ok;
        const Clock::time_point end = Clock::now();
        const int reads = doPrecalc ? 1 : 0;
        const Clock::time_point firstReport = gEvents.at("progress", 0);
        if (doPrecalc)
            precalc += ms(gEvents.at("advanced", 0), firstReport);
        else
            wait += ms(start, firstReport);
        input += ms(gEvents.at("advanced", reads), gEvents.at("progress", 1));
        correct += ms(gEvents.at("progress", 1), gEvents.at("advance", reads + 1));
        output += ms(gEvents.at("advanced", reads + 1), end);
        for (int i = 0; i <= reads + 1; ++i)
            own += ms(gEvents.at("advance", i), gEvents.at("advanced", i));
    }
    h.trace = nullptr;
    if (!ok)
        state.SkipWithError("processing failed");
    const double n = double(state.iterations());
    state.counters["precalc_ms"] = precalc / n;
    state.counters["wait_ms"] = wait / n;
    state.counters["input_ms"] = input / n;
    state.counters["correct_ms"] = correct / n;
    state.counters["output_ms"] = output / n;
    state.counters["host_ms"] = own / n;
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_ProcessForHost)
    ->ArgName("precalc")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The host's rows (three 16-bit samples per pixel) and an RGBA working copy.
struct Rows
{
    std::vector<uint8_t> host, rgba;
    int hostRow = kWidth * 6, rgbaRow = kWidth * 8;
    Rows() : host(std::size_t(kWidth * 6) * kHeight), rgba(std::size_t(kWidth * 8) * kHeight)
    {
        for (std::size_t i = 0; i + 1 < host.size(); i += 2) {
            const uint16_t v = uint16_t((i / 2) % 32769);
            std::memcpy(&host[i], &v, 2);
        }
    }
};
Rows &rows()
{
    static Rows r;
    return r;
}

void BM_HostInput(benchmark::State &state)
{
    Rows &r = rows();
    for (auto _ : state) {
        hostpixels::hostRowsToRgba(r.host.data(), r.hostRow, 3, 16, r.rgba.data(), r.rgbaRow, kWidth,
                                   kHeight);
        benchmark::DoNotOptimize(r.rgba.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.host.size()));
}
BENCHMARK(BM_HostInput)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_HostOutput(benchmark::State &state)
{
    Rows &r = rows();
    for (auto _ : state) {
        hostpixels::rgbaToHostRows(r.rgba.data(), r.rgbaRow, 16, r.host.data(), r.hostRow, 3, kWidth,
                                   kHeight);
        benchmark::DoNotOptimize(r.host.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.host.size()));
}
BENCHMARK(BM_HostOutput)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Memcpy(benchmark::State &state)
{
    Rows &r = rows();
    std::vector<uint8_t> copy(r.host.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), r.host.data(), r.host.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(r.host.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
