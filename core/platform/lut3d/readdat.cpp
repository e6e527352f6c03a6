// The ".dat" / ".davlut" reader: an optional "3DLUTSIZE n" line (33 without it), then n³ lines of
// three numbers, red outermost and blue fastest.

#include "readers.h"

namespace lut3d {

int readDat(LineReader &in, Lut3dRecord *record)
{
    long long size = 33;
    if (!in.nextEntry())
        return in.refuseAtEnd(kLut3dErrorInvalidData);
    if (startsWith(in.line(), "3DLUTSIZE ")) {
        size = leadingInt(in.line() + 10, 0);
        if (size < kLut3dMinFileSize || size > kLut3dMaxFileSize)
            return in.refuse(kLut3dErrorFormat, "table size out of range");
        if (!in.nextEntry())
            return in.refuseAtEnd(kLut3dErrorInvalidData);
    }
    TempTable t;
    if (!t.allocate(int(size)))
        return in.refuse(kLut3dErrorInvalidData, "out of memory");
    const std::size_t count = std::size_t(size) * size * size;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0 && !in.nextEntry())
            return in.refuseAtEnd(kLut3dErrorInvalidData);
        const char *p = in.line();
        if (!parseThreeFloats(p, t.data.get() + k * 3))
            return in.refuse(kLut3dErrorInvalidData, "expected three numbers");
    }
    commitTable(record, t);
    return 0;
}

} // namespace lut3d
