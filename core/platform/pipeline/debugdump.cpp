/*
 * Writes a raw buffer to a file whose name records the prefix, name, size and stride, so pipeline
 * stages can be inspected.
 */
#include "platform/pipeline/debugdump.h"

#include <cstddef>
#include <cstdio>

void dump_data(const char *prefix, const void *data, const char *name, int width, int height, int stride)
{
    char path[4096];
    std::snprintf(path, sizeof path, "%s_%s_%dx%d_stride_%d.raw", prefix ? prefix : "", name ? name : "",
                  width, height, stride);
    FILE *file = std::fopen(path, "wb");
    if (!file) {
        std::printf("ERR: File not found: %s\n", prefix ? prefix : "");
        return;
    }
    // A null buffer or a non-positive size still leaves an empty file behind.
    if (data && width > 0 && height > 0 && stride > 0)
        std::fwrite(data, 1, std::size_t(height) * std::size_t(stride), file);
    std::fclose(file);
}
