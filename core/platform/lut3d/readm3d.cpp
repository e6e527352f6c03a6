// The ".m3d" / ".mga" reader: "in", "out" and "values" header lines, then lines of an index and
// three integer values, blue fastest; the "values" line names the order of the three channels.

#include "readers.h"

namespace lut3d {
namespace {

// Turns the letter that starts word 0, 1 or 2 of the values line into a channel index; a letter
// other than r, g or b gives the position's own channel, so 'x' at position 0 gives 0 and 'g'
// there gives 1.
int channelFromLetter(char c, int position)
{
    switch (position) {
    case 0:
        return c == 'b' ? 2 : c == 'g' ? 1 : 0;
    case 1:
        return c == 'r' ? 0 : c == 'b' ? 2 : 1;
    default:
        return c == 'r' ? 0 : c == 'g' ? 1 : 2;
    }
}

} // namespace

int readM3d(LineReader &in, Lut3dRecord *record)
{
    long long inCount = -1, outCount = -1;
    int map[3] = {0, 1, 2};
    if (!in.next())
        return in.refuseAtEnd(kLut3dErrorInvalidData);
    for (;;) {
        const char *line = in.line();
        if (startsWith(line, "in")) {
            inCount = leadingInt(line + 2);
        } else if (startsWith(line, "out")) {
            outCount = leadingInt(line + 3);
        } else if (startsWith(line, "values")) {
            const char *p = line + 6;
            for (int w = 0; w < 3; ++w) {
                p = skipSpace(p);
                map[w] = channelFromLetter(*p, w);
                while (*p && !isSpace(*p))
                    ++p;
            }
            break;
        }
        if (!in.next())
            return in.refuse(kLut3dErrorInvalidData, "no values line");
    }
    const long long maxEntries = (long long)kLut3dMaxFileSize * kLut3dMaxFileSize * kLut3dMaxFileSize;
    if (inCount < 2 || outCount < 2 || inCount > maxEntries)
        return in.refuse(kLut3dErrorInvalidData, "in or out missing or out of range");
    // size is the smallest edge whose cube reaches inCount (4096 gives 16, 4097 gives 17), and
    // size³ data lines are then read.
    int size = 1;
    while ((long long)size * size * size < inCount)
        ++size;
    // Integers 0 to outCount - 1 map onto 0 to 1: with "out 4096", a value of 4095 becomes 1.0.
    const double scale = 1.0 / double(outCount - 1);
    TempTable t;
    if (!t.allocate(size))
        return in.refuse(kLut3dErrorInvalidData, "out of memory");
    const std::size_t count = std::size_t(size) * size * size;
    for (std::size_t k = 0; k < count; ++k) {
        long long v[4];
        if (!in.next())
            return in.refuseAtEnd(kLut3dErrorInvalidData);
        // The first integer, the index, is not used; entries are stored in the order the file
        // gives them.
        if (countInts(in.line(), v, 4) != 4)
            return in.refuse(kLut3dErrorInvalidData, "expected an index and three integers");
        // Channel c takes the integer in column map[c] after the index.
        for (int c = 0; c < 3; ++c)
            t.data[k * 3 + c] = float(double(v[1 + map[c]]) * scale);
    }
    commitTable(record, t);
    return 0;
}

} // namespace lut3d
