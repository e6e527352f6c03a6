#pragma once

// Debug dumps of the pipeline: raw buffers written to files for inspection. Nothing calls them in
// production.

// Debug writer: height x stride bytes to "<prefix>_<name>_<w>x<h>_stride_<stride>.raw".
void dump_data(const char *prefix, const void *data, const char *name, int width, int height, int stride);
