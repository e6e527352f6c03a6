// The ".cube" / ".itx" reader: keyword lines, "LUT_3D_SIZE n", then n³ lines of three numbers with
// red fastest and blue slowest. A later "LUT_3D_SIZE" line loads a new table over the first.

#include "readers.h"

namespace lut3d {
namespace {

// A cube table line: exactly three numbers, then nothing but white space or a comment.
bool isCubeDataLine(const char *line, float v[3])
{
    const char *p = line;
    if (!parseThreeFloats(p, v))
        return false;
    p = skipSpace(p);
    return *p == '\0' || *p == '#';
}

// Examines one keyword line of a cube file. DOMAIN_MIN and DOMAIN_MAX must give three numbers;
// they describe the input range and leave the table as stored.
bool examineCubeKeyword(const char *line)
{
    const char *p = skipSpace(line);
    float v[3];
    if (startsWith(p, "DOMAIN_")) {
        if (!startsWith(p + 7, "MIN ") && !startsWith(p + 7, "MAX "))
            return false;
        const char *q = p + 11;
        return parseThreeFloats(q, v);
    }
    if (startsWith(p, "TITLE"))
        return true;
    if (startsWith(p, "LUT_3D_INPUT_RANGE ") || startsWith(p, "LUT_1D_INPUT_RANGE ")) {
        const char *q = p + 19;
        return parseFloat(q, v[0]) && parseFloat(q, v[1]);
    }
    return false;
}

} // namespace

int readCube(LineReader &in, Lut3dRecord *record)
{
    bool loaded = false;
    float v[3];
    while (in.next()) {
        const char *line = in.line();
        if (!startsWith(line, "LUT_3D_SIZE ")) {
            // Titles, comments and 1D sizes before the table; domain lines are still checked.
            if (startsWith(skipSpace(line), "DOMAIN_") && !examineCubeKeyword(line))
                return in.refuse(kLut3dErrorInvalidData, "malformed DOMAIN_MIN or DOMAIN_MAX line");
            continue;
        }
        const long long size = leadingInt(line + 12);
        if (size < kLut3dMinFileSize || size > kLut3dMaxFileSize)
            return in.refuse(kLut3dErrorFormat, "table size out of range");
        // Keyword lines may follow the size; the table starts at the first line of three numbers.
        if (!in.nextEntry())
            return in.refuseAtEnd(kLut3dErrorInvalidData);
        while (!isCubeDataLine(in.line(), v)) {
            if (!examineCubeKeyword(in.line()))
                return in.refuse(kLut3dErrorInvalidData, "expected three numbers or a keyword");
            if (!in.nextEntry())
                return in.refuseAtEnd(kLut3dErrorInvalidData);
        }
        TempTable t;
        if (!t.allocate(int(size)))
            return in.refuse(kLut3dErrorInvalidData, "out of memory");
        const int n = int(size);
        const std::size_t count = std::size_t(n) * n * n;
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) {
                if (!in.nextEntry())
                    return in.refuseAtEnd(kLut3dErrorInvalidData);
                if (!isCubeDataLine(in.line(), v))
                    return in.refuse(kLut3dErrorInvalidData, "expected three numbers");
            }
            // Red varies fastest in the file, blue slowest.
            float *e = t.at(int(k % n), int(k / n % n), int(k / (std::size_t(n) * n)));
            e[0] = v[0];
            e[1] = v[1];
            e[2] = v[2];
        }
        commitTable(record, t);
        loaded = true;
    }
    if (in.failed())
        return in.refuseAtEnd(kLut3dErrorInvalidData);
    if (!loaded)
        return in.refuse(kLut3dErrorInvalidData, "no LUT_3D_SIZE line");
    return 0;
}

} // namespace lut3d
