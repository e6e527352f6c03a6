#pragma once

// The plug-in host's display colours: bitmaps are drawn through the host's pixel-display
// procedure tile by tile, or converted row by row with the host's colour-space suite.

#include "platform/host/filterrecord.h"

#include <QImage>

#include <cstdint>
#include <vector>

// Three 8-bit planes (red, green, blue) of width x height, one byte per column.
struct HostPlanarBitmap
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> planes;
    void resize(int w, int h)
    {
        width = w;
        height = h;
        planes.assign(std::size_t(w) * h * 3, 0);
    }
};

// Sample layout of the bitmaps the host colours handle: red first, 8 or 16 bits per sample, three
// or four samples per pixel. False for any other format.
bool hostColourLayout(QImage::Format format, int *bitsPerSample, int *samplesPerPixel, bool *hasAlpha);

// Puts the host's display colours into the tile of `image` at (x, y) that has the size of
// `interleaved` (a scratch bitmap of the image's format): the tile's first three samples (the high
// bytes of 16-bit ones) go into the planar scratch, the host draws them into the interleaved
// scratch, whose rows then replace the tile's. Rows run top-down throughout. False, tile
// unchanged, without the procedure, for an unusable layout or when the host reports an error.
bool DisplayPixelsProcFn(FilterRecord *record, QImage &image, QImage &interleaved, HostPlanarBitmap &planar,
                         int x, int y);

// Converts an 8-bit bitmap into the host's device colours with the colour-space suite, row by
// row. False without the suite, for other depths, or when a row fails (later rows are left).
bool ConvertToDeviceColorSpace32bitHost8(FilterRecord *record, QImage &bitmap);
