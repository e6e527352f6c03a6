#pragma once

// LibRaw, opened at run time from a path the host chooses (Debian's thread-safe libraw_r 0.20).
// The library handle belongs to the host; every entry point is looked up by name when it is used.

class LibRawEngine
{
public:
    explicit LibRawEngine(const char *libraryPath);
    ~LibRawEngine();
    LibRawEngine(const LibRawEngine &) = delete;
    LibRawEngine &operator=(const LibRawEngine &) = delete;

    void *handle() const { return m_handle; }

    // Opens the library (RTLD_LAZY | RTLD_LOCAL) and makes a trial libraw_init / libraw_close.
    // Null, with the reason printed, when it does not open, lacks libraw_init or is not of the
    // LibRaw version this build was made against (major.minor).
    static void *initLibRaw(const char *libraryPath);
    // The dynamic loader's close result; 0 for no handle.
    static int terminateLibRaw(void *handle);

private:
    void *m_handle = nullptr;
};
