#pragma once

// For benchmarks that measure our code against a command-line tool on the same input: the run's
// temporary folder, the tool run to completion with its standard output thrown away (with its
// wall time and peak memory, through a small helper process), contenders timed in interleaved rounds with
// their medians and ratios, and the photo-like test image.

#include <QImage>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace benchrun {

// A path in the run's own temporary folder.
inline std::string tempPath(const char *name)
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/vorbenchioXXXXXX";
        const char *d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

// One finished process: whether it exited with 0, its wall time and its peak resident memory.
struct ProcessRun
{
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

inline ProcessRun runMeasured(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessRun result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMB = usage.ru_maxrss / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// Peak memory of a process started by a large one: Linux hands the parent's peak down to a
// child started with posix_spawn or fork, so the process is started by a small helper, this
// benchmark's own program run as "<exe> --peak-of <program> <args...>" (see peakHelperMain),
// which reports the peak in kilobytes on its standard output.
inline ProcessRun runPeakMeasured(const std::string &selfExe, std::vector<std::string> args)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    args.insert(args.begin(), {selfExe, "--peak-of"});
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    ProcessRun result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[64];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(fds[0]);
    if (rc != 0)
        return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMB = std::atof(out.c_str()) / 1024.0;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

// The helper of runPeakMeasured: runs argv[2..] with its standard output thrown away and prints
// its peak resident memory (kilobytes); exits 0 when the program did. Call it first in main when
// argv[1] is "--peak-of".
inline int peakHelperMain(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return 1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf("%ld\n", long(usage.ru_maxrss));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// False when the tool cannot start or fails.
inline bool run(std::vector<std::string> args)
{
    return runMeasured(std::move(args)).ok;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One contender of a side-by-side comparison: prepare and finish are not timed. A contender that
// measures itself (a child process) returns its own seconds through the out-parameter.
struct Contender
{
    std::string name;
    std::function<bool(double *selfSeconds)> timed;
    std::function<void()> prepare = {};
    std::function<void()> finish = {};
};

// Rounds of every contender, interleaved (one call of each per round) so that all see the same
// machine state; each contender's median time becomes the counter "<name>_ms". Returns the
// medians in seconds, in the contenders' order; a failed call fails the benchmark.
inline std::vector<double> compare(benchmark::State &state, const std::vector<Contender> &contenders,
                                   int rounds)
{
    std::vector<std::vector<double>> times(contenders.size());
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            for (size_t i = 0; i < contenders.size(); ++i) {
                const Contender &c = contenders[i];
                if (c.prepare)
                    c.prepare();
                double self = -1;
                const auto start = std::chrono::steady_clock::now();
                const bool ok = c.timed(&self);
                const double wall =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (c.finish)
                    c.finish();
                if (!ok) {
                    state.SkipWithError((c.name + " failed").c_str());
                    return std::vector<double>(contenders.size(), 0.0);
                }
                times[i].push_back(self >= 0 ? self : wall);
            }
        }
    }
    std::vector<double> medians;
    for (size_t i = 0; i < contenders.size(); ++i) {
        medians.push_back(median(times[i]));
        state.counters[contenders[i].name + "_ms"] = medians.back() * 1000.0;
    }
    return medians;
}

// Gradients with fine detail, 8-bit RGB.
inline QImage photo(int width, int height)
{
    QImage i(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *row = i.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar((x * 255) / width);
            row[3 * x + 1] = uchar(((x ^ y) & 63) + 96);
            row[3 * x + 2] = uchar((y * 255) / height);
        }
    }
    return i;
}

} // namespace benchrun
