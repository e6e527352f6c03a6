#pragma once

// Plug-in host buffer procedures for tests.

#include "platform/host/filterrecord.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

// Host buffer procedures that count their calls and hand out heap memory.
struct HostBuffers
{
    static inline std::atomic<int> allocated{0}, locked{0}, unlocked{0}, freed{0};
    static int16_t allocate(int32_t size, FilterBufferID *buffer)
    {
        ++allocated;
        *buffer = reinterpret_cast<FilterBufferID>(std::malloc(std::size_t(size)));
        return *buffer ? 0 : -1;
    }
    static void *lock(FilterBufferID buffer, bool)
    {
        ++locked;
        return buffer;
    }
    static void unlock(FilterBufferID) { ++unlocked; }
    static void release(FilterBufferID buffer)
    {
        ++freed;
        std::free(buffer);
    }
};
