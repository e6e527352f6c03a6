#include "platform/raw/librawengine.h"

#include "environment/fileutils.h"
#include "platform/io/imagecodecs.h"

#include <libraw/libraw.h>

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

LibRawEngine::LibRawEngine(const char *libraryPath) : m_handle(initLibRaw(libraryPath)) {}

LibRawEngine::~LibRawEngine()
{
    terminateLibRaw(m_handle);
}

void *LibRawEngine::initLibRaw(const char *libraryPath)
{
    // RTLD_NODELETE: LibRaw develops on OpenMP worker threads that outlive a development; the code
    // they return into must stay mapped after the host closes the library.
    // A path (not a bare name the loader searches for) must name a regular file: the loader's
    // blocking open would wait for ever on a FIFO.
    bool regular = true;
    if (libraryPath && std::strchr(libraryPath, '/')) {
        const int fd = FileUtils::openRegularFd(QFile::decodeName(libraryPath));
        regular = fd >= 0;
        if (regular)
            ::close(fd);
    }
    void *handle =
        libraryPath && regular ? dlopen(libraryPath, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
    if (!handle) {
        std::printf("FAILED libpath=%s\n", libraryPath ? libraryPath : "");
        std::fflush(stdout);
        return nullptr;
    }
    std::printf("OK libpath=%s\n", libraryPath);
    auto init = reinterpret_cast<decltype(&libraw_init)>(dlsym(handle, "libraw_init"));
    auto close = reinterpret_cast<decltype(&libraw_close)>(dlsym(handle, "libraw_close"));
    auto version = reinterpret_cast<decltype(&libraw_versionNumber)>(dlsym(handle, "libraw_versionNumber"));
    // The data layout used here is that of the headers this build was made with.
    const bool sameVersion =
        version && (version() >> 8) == ((LIBRAW_MAJOR_VERSION << 8) | LIBRAW_MINOR_VERSION);
    if (!init || !sameVersion) {
        std::printf("libraw NOT LOADED\n");
        std::fflush(stdout);
        dlclose(handle);
        return nullptr;
    }
    libraw_data_t *trial = init(0);
    if (close && trial)
        close(trial);
    std::printf("libraw LOADED\n");
    std::fflush(stdout);
    return handle;
}

int LibRawEngine::terminateLibRaw(void *handle)
{
    return handle ? dlclose(handle) : 0;
}
