#pragma once

// The LUT file readers. Each returns 0, kLut3dErrorFormat or kLut3dErrorInvalidData, logs why a
// file is refused, and changes the record only on success.

#include "platform/lut3d/lut3d.h"
#include "text.h"

#include <memory>

namespace lut3d {

// A table of the size a file declares, [red][green][blue] with blue fastest, before it is
// resampled into the record.
struct TempTable
{
    std::unique_ptr<float[]> data;
    int size = 0;

    bool allocate(int n);
    float *at(int r, int g, int b) { return data.get() + ((std::size_t(r) * size + g) * size + b) * 3; }
};

// Stores the table in the record: straight for 16 points, resampled otherwise.
void commitTable(Lut3dRecord *record, const TempTable &t);

int readDat(LineReader &in, Lut3dRecord *record);
int read3dl(LineReader &in, Lut3dRecord *record);
int readCube(LineReader &in, Lut3dRecord *record);
int readM3d(LineReader &in, Lut3dRecord *record);

} // namespace lut3d
