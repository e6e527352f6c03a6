#pragma once

// For benchmarks that measure our code against a command-line tool on the same input: the run's
// temporary folder, the tool run to completion with its standard output thrown away, and the
// photo-like test image.

#include <QImage>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

// False when the tool cannot start or fails.
inline bool run(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
