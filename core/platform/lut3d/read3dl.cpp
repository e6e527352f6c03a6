// The ".3dl" reader: header lines (a "Mesh" line, a shaper line), then size³ lines of three
// integer codes, blue fastest. Codes are divided by the file's largest code, 2^bits − 1: 4095
// unless a "Mesh" line gives the output bits or a shaper line ends in a larger code, so that an
// identity table maps every code to itself.

#include "readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lut3d {

int read3dl(LineReader &in, Lut3dRecord *record)
{
    long long size = 17;
    double scale = 1.0 / 4095.0;
    if (!in.nextEntry())
        return in.refuseAtEnd(kLut3dErrorInvalidData);
    bool lineInHand = true;
    for (;;) {
        long long ints[4];
        const char *line = in.line();
        if (countInts(line, ints, 4) == 3)
            break;
        if (startsWith(line, "Mesh")) {
            if (std::strlen(line) >= 5 && countInts(line + 5, ints, 2) == 2) {
                if (ints[1] < 1 || ints[1] > 32)
                    return in.refuse(kLut3dErrorInvalidData, "output bits out of range");
                scale = 1.0 / (std::ldexp(1.0, int(ints[1])) - 1.0);
            }
        } else {
            int spaces = 0;
            const char *lastSpace = nullptr;
            for (const char *p = line; *p; ++p) {
                if (*p == ' ') {
                    ++spaces;
                    lastSpace = p;
                }
            }
            if (spaces >= 7) {
                size = spaces + 1;
                long long last = 0;
                const char *p = lastSpace + 1;
                if (parseInt(p, last) && last > 4096)
                    scale = 1.0 / double(last);
            }
        }
        if (!in.next())
            return in.refuseAtEnd(kLut3dErrorInvalidData);
        if (isSkipLine(in.line())) {
            lineInHand = false;
            break;
        }
    }
    TempTable t;
    if (size > kLut3dMaxFileSize)
        return in.refuse(kLut3dErrorInvalidData, "table size out of range");
    if (!t.allocate(int(size)))
        return in.refuse(kLut3dErrorInvalidData, "out of memory");
    const std::size_t count = std::size_t(size) * size * size;
    for (std::size_t k = 0; k < count; ++k) {
        if ((k > 0 || !lineInHand) && !in.nextEntry())
            return in.refuseAtEnd(kLut3dErrorInvalidData);
        long long v[3];
        if (countInts(in.line(), v, 3) != 3)
            return in.refuse(kLut3dErrorInvalidData, "expected three integers");
        for (int c = 0; c < 3; ++c) {
            const float f = float(double(v[c]) * scale);
            if (!std::isfinite(f))
                return in.refuse(kLut3dErrorInvalidData, "value out of range");
            t.data[k * 3 + c] = f;
        }
    }
    commitTable(record, t);
    return 0;
}

} // namespace lut3d
