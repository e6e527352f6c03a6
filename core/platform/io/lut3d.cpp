/*
 * Loads 3D colour lookup tables from DAT, 3DL, cube and M3D text files into a record held by a
 * filter context, applies them to 8- or 16-bit RGB pixel buffers, and writes them back out as cube
 * text. lut3d_init opens the path set by lut3d_set_path and hands a LineReader to the reader
 * chosen by format name. Each reader fills a TempTable at the file's own size, and commitTable
 * copies it or resamples it to kLut3dSize points per axis by tetrahedral interpolation.
 * apply_lut_bvx widens the record into a PaddedTable of four-float vectors and runs one of six
 * kernels over the image, while combineWithLutContext and modifyLutContext rewrite the record's
 * table in place. createLutContext and deleteLutContext allocate and free the context, record and
 * path buffer together.
 */
#include "lut3d.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// fgets fills at most 4095 characters plus the terminator; a longer line comes back in pieces, and
// each piece is then parsed as a line of its own.
constexpr int kLineCapacity = 4096;

// ---------------------------------------------------------------------------------------------
// Text helpers. Numbers are parsed with std::from_chars, which ignores the user's locale.

bool isSpace(char c)
{
    // The same set as isspace in the "C" locale, tested directly so that the user's locale cannot
    // change it.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *skipSpace(const char *p)
{
    // Stops at the terminator, because '\0' is not a space.
    while (isSpace(*p))
        ++p;
    return p;
}

bool isSkipLine(const char *line)
{
    const char *p = skipSpace(line);
    // Blank lines and lines whose first non-space character is '#' are comments in every format
    // read here.
    return *p == '\0' || *p == '#';
}

bool startsWith(const char *line, const char *prefix)
{
    // strncmp stops at the line's terminator, so a line shorter than the prefix compares unequal
    // instead of being read past its end.
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

bool equalsAsciiNoCase(const char *a, const char *b)
{
    // Folds only ASCII A to Z. The loop ends at the first difference or when both strings end
    // together, so "CUBE" matches "cube" but "cube" does not match "cubes".
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = char(cb - 'A' + 'a');
        if (ca != cb)
            return false;
        if (ca == '\0')
            return true;
    }
}

// Reads one number like the "%f" conversion: leading white space, optional sign. Refuses values
// that are not finite in float.
bool parseFloat(const char *&p, float &value)
{
    const char *s = skipSpace(p);
    const char *end = s + std::strlen(s);
    const char *digits = s;
    bool negative = false;
    // from_chars accepts no leading '+', so the sign is taken here and applied after parsing;
    // "+-1" is refused by the next check.
    if (*digits == '+' || *digits == '-') {
        negative = *digits == '-';
        ++digits;
    }
    if (*digits == '+' || *digits == '-')
        return false;
    double v = 0;
    // The general format accepts fixed and exponent forms such as "1e-3". It also accepts "inf"
    // and "nan", which the isfinite test refuses.
    auto res = std::from_chars(digits, end, v, std::chars_format::general);
    if (res.ec != std::errc() || !std::isfinite(v))
        return false;
    if (negative)
        v = -v;
    // Keeps the narrowing to float finite; float's largest value is about 3.4e38.
    if (std::fabs(v) > 3.0e38)
        return false;
    value = float(v);
    // p moves only on success, so a failed parse leaves the caller's position unchanged.
    p = res.ptr;
    return true;
}

// Reads one integer like the "%d" conversion (base 10) or, with base 0, like strtol's base 0.
bool parseInt(const char *&p, long long &value, int base = 10)
{
    const char *s = skipSpace(p);
    const char *end = s + std::strlen(s);
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    // from_chars takes neither a "0x" prefix nor base 0, so the base is chosen here: "0x1F" gives
    // 31, "017" gives 15 in base 8, and "17" gives 17. The prefix counts only when a hex digit
    // follows, so "0x" alone parses as octal 0 and stops at the 'x'.
    if (base == 0) {
        if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
            base = 16;
            s += 2;
        } else if (s[0] == '0') {
            base = 8;
        } else {
            base = 10;
        }
    }
    long long v = 0;
    auto res = std::from_chars(s, end, v, base);
    if (res.ec != std::errc())
        return false;
    value = negative ? -v : v;
    p = res.ptr;
    return true;
}

// Integer after a keyword, 0 when there is none (the keyword's size checks then refuse it).
long long leadingInt(const char *p, int base = 10)
{
    // With base 0 in the DAT reader, "3DLUTSIZE 0x11" gives 17.
    long long v = 0;
    return parseInt(p, v, base) ? v : 0;
}

int countInts(const char *line, long long *values, int maxCount)
{
    const char *p = line;
    int n = 0;
    // parseInt leaves p unchanged on failure, so counting stops at the first token that is not an
    // integer. With maxCount 4, "0 64 128 192 256" gives 4 and "0 64 abc" gives 2.
    while (n < maxCount && parseInt(p, values[n]))
        ++n;
    return n;
}

bool parseThreeFloats(const char *&p, float v[3])
{
    return parseFloat(p, v[0]) && parseFloat(p, v[1]) && parseFloat(p, v[2]);
}

// A cube table line: exactly three numbers, then nothing but white space or a comment.
bool isCubeDataLine(const char *line, float v[3])
{
    const char *p = line;
    if (!parseThreeFloats(p, v))
        return false;
    p = skipSpace(p);
    // "0.1 0.2 0.3 # note" passes, while "0.1 0.2 0.3 0.4" and "0.1 0.2" do not.
    return *p == '\0' || *p == '#';
}

// Reads a file line by line into a fixed buffer; a longer line is handed out in pieces.
class LineReader
{
public:
    explicit LineReader(FILE *file) : m_file(file) {}
    bool next()
    {
        // The line is cleared at end of file, so line() never returns stale text after a failed
        // read.
        if (!std::fgets(m_line, sizeof m_line, m_file)) {
            m_line[0] = '\0';
            return false;
        }
        return true;
    }
    // Passes over empty, blank and comment lines; false at end of file.
    bool nextEntry()
    {
        while (next()) {
            if (!isSkipLine(m_line))
                return true;
        }
        return false;
    }
    const char *line() const { return m_line; }

private:
    FILE *m_file;
    char m_line[kLineCapacity];
};

// ---------------------------------------------------------------------------------------------
// Temporary tables of the readers.

struct TempTable
{
    std::unique_ptr<float[]> data;
    int size = 0;

    bool allocate(int n)
    {
        // The size check runs before allocating, so count is at most kLut3dMaxFileSize cubed times
        // three floats.
        if (n < kLut3dMinFileSize || n > kLut3dMaxFileSize)
            return false;
        const std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3u;
        data.reset(new (std::nothrow) float[count]);
        // size stays 0 when the allocation fails, so size and data agree about whether a table
        // exists.
        size = data ? n : 0;
        return bool(data);
    }
    // Entries are three floats each, with blue varying fastest: the entry starts at ((r * size +
    // g) * size + b) * 3.
    float *at(int r, int g, int b) { return data.get() + ((std::size_t(r) * size + g) * size + b) * 3; }
};

void commitTable(Lut3dRecord *record, const TempTable &t)
{
    // A table that already has kLut3dSize points is copied as it stands. Any other size is
    // resampled, which also sets lutsize to kLut3dSize, so the record always ends at that size.
    if (t.size == kLut3dSize) {
        std::memcpy(record->table, t.data.get(), sizeof record->table);
        record->lutsize = kLut3dSize;
    } else {
        lut3d_resample16(record, t.data.get(), t.size);
    }
}

// ---------------------------------------------------------------------------------------------
// Readers. Each returns 0, kLut3dErrorFormat or kLut3dErrorInvalidData and changes the record
// only on success.

int readDat(LineReader &in, Lut3dRecord *record)
{
    // Without a 3DLUTSIZE line the table has 33 points per axis, and the first entry line is then
    // already the first data line.
    long long size = 33;
    if (!in.nextEntry())
        return kLut3dErrorInvalidData;
    if (startsWith(in.line(), "3DLUTSIZE ")) {
        // Base 0 accepts decimal, octal and hex. A missing number gives 0, which the range check
        // refuses as a format error.
        size = leadingInt(in.line() + 10, 0);
        if (size < kLut3dMinFileSize || size > kLut3dMaxFileSize)
            return kLut3dErrorFormat;
        if (!in.nextEntry())
            return kLut3dErrorInvalidData;
    }
    TempTable t;
    if (!t.allocate(int(size)))
        return kLut3dErrorInvalidData;
    // Lines are stored in file order straight into TempTable's layout, so the file must list
    // entries with blue varying fastest.
    const std::size_t count = std::size_t(size) * size * size;
    for (std::size_t k = 0; k < count; ++k) {
        // The first entry is already in hand from the header check; every later one is read here,
        // with blank and comment lines skipped.
        if (k > 0 && !in.nextEntry())
            return kLut3dErrorInvalidData;
        const char *p = in.line();
        if (!parseThreeFloats(p, t.data.get() + k * 3))
            return kLut3dErrorInvalidData;
    }
    commitTable(record, t);
    return 0;
}

int read3dl(LineReader &in, Lut3dRecord *record)
{
    // Defaults are 17 points per axis and values divided by 4096; the header lines below can
    // change both.
    long long size = 17;
    double scale = 1.0 / 4096.0;
    if (!in.nextEntry())
        return kLut3dErrorInvalidData;
    // True while the current line is the first data entry and has not yet been parsed; false once
    // a blank or comment line has ended the header.
    bool lineInHand = true;
    for (;;) {
        long long ints[4];
        const char *line = in.line();
        // A line with exactly three integers (counting up to four) is the first table entry. A
        // shaper line of many integers counts 4 and stays in the header.
        if (countInts(line, ints, 4) == 3)
            break;
        if (startsWith(line, "Mesh")) {
            // "Mesh 4 12" reads 4 and 12. The second number n gives a scale of 2^-n, so 12 gives
            // 1/4096; values outside 0..64 are refused.
            if (std::strlen(line) >= 5 && countInts(line + 5, ints, 2) == 2) {
                if (ints[1] < 0 || ints[1] > 64)
                    return kLut3dErrorInvalidData;
                scale = std::ldexp(1.0, -int(ints[1]));
            }
        } else {
            // Any other header line is taken as a list of input points, and the point count is the
            // number of spaces plus one: 17 values separated by single spaces give size 17.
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
                // The last value sets the scale only when it is above 4096. A last value of 16383
                // gives 1/16383, while 4095 keeps 1/4096.
                if (parseInt(p, last) && last > 4096)
                    scale = 1.0 / double(last);
            }
        }
        // next() is used instead of nextEntry() so that a blank or comment line can end the
        // header; the data then starts at the following entry.
        if (!in.next())
            return kLut3dErrorInvalidData;
        if (isSkipLine(in.line())) {
            lineInHand = false;
            break;
        }
    }
    TempTable t;
    // A size above kLut3dMaxFileSize is passed as kLut3dMaxFileSize + 1, which allocate refuses;
    // this keeps a huge space count from overflowing the int conversion.
    if (!t.allocate(int(std::min<long long>(size, kLut3dMaxFileSize + 1))))
        return kLut3dErrorInvalidData;
    const std::size_t count = std::size_t(size) * size * size;
    for (std::size_t k = 0; k < count; ++k) {
        if ((k > 0 || !lineInHand) && !in.nextEntry())
            return kLut3dErrorInvalidData;
        long long v[3];
        if (countInts(in.line(), v, 3) != 3)
            return kLut3dErrorInvalidData;
        for (int c = 0; c < 3; ++c) {
            // Integer codes become floats: with scale 1/4096, the code 2048 becomes 0.5.
            const float f = float(double(v[c]) * scale);
            if (!std::isfinite(f))
                return kLut3dErrorInvalidData;
            t.data[k * 3 + c] = f;
        }
    }
    commitTable(record, t);
    return 0;
}

// Examines one keyword line of a cube file. DOMAIN_MIN and DOMAIN_MAX must give three numbers;
// they describe the input range and leave the table as stored.
bool examineCubeKeyword(const char *line)
{
    // Leading spaces are allowed on keyword lines.
    const char *p = skipSpace(line);
    float v[3];
    if (startsWith(p, "DOMAIN_")) {
        if (!startsWith(p + 7, "MIN ") && !startsWith(p + 7, "MAX "))
            return false;
        // The 11 characters skipped cover "DOMAIN_MIN " or "DOMAIN_MAX ".
        const char *q = p + 11;
        return parseThreeFloats(q, v);
    }
    // Title text is not examined.
    if (startsWith(p, "TITLE"))
        return true;
    if (startsWith(p, "LUT_3D_INPUT_RANGE ") || startsWith(p, "LUT_1D_INPUT_RANGE ")) {
        // The input range lines carry two numbers, not three.
        const char *q = p + 19;
        return parseFloat(q, v[0]) && parseFloat(q, v[1]);
    }
    // Any other keyword between the size line and the table makes the file invalid.
    return false;
}

int readCube(LineReader &in, Lut3dRecord *record)
{
    // The whole file is scanned. Each LUT_3D_SIZE block replaces the record's table, and the call
    // succeeds if at least one table was read.
    bool loaded = false;
    float v[3];
    while (in.next()) {
        const char *line = in.line();
        // The size keyword must start the line; an indented one is passed over like a title.
        if (!startsWith(line, "LUT_3D_SIZE ")) {
            // Titles, comments and 1D sizes before the table; domain lines are still checked.
            if (startsWith(skipSpace(line), "DOMAIN_") && !examineCubeKeyword(line))
                return kLut3dErrorInvalidData;
            continue;
        }
        // "LUT_3D_SIZE 33" gives 33. A missing number gives 0 and a format error.
        const long long size = leadingInt(line + 12);
        if (size < kLut3dMinFileSize || size > kLut3dMaxFileSize)
            return kLut3dErrorFormat;
        // Keyword lines may follow the size; the table starts at the first line of three numbers.
        if (!in.nextEntry())
            return kLut3dErrorInvalidData;
        // When this loop stops, v holds the first entry, which is why the table loop reads a new
        // line only for k > 0.
        while (!isCubeDataLine(in.line(), v)) {
            if (!examineCubeKeyword(in.line()) || !in.nextEntry())
                return kLut3dErrorInvalidData;
        }
        TempTable t;
        if (!t.allocate(int(size)))
            return kLut3dErrorInvalidData;
        const int n = int(size);
        const std::size_t count = std::size_t(n) * n * n;
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0 && (!in.nextEntry() || !isCubeDataLine(in.line(), v)))
                return kLut3dErrorInvalidData;
            // Red varies fastest in the file, blue slowest.
            float *e = t.at(int(k % n), int(k / n % n), int(k / (std::size_t(n) * n)));
            // Worked index: for n = 17, k = 300 gives r 11, g 0, b 1, because 300 = 11 + 0 * 17 +
            // 1 * 289.
            e[0] = v[0];
            e[1] = v[1];
            e[2] = v[2];
        }
        commitTable(record, t);
        loaded = true;
    }
    return loaded ? 0 : kLut3dErrorInvalidData;
}

// Maps the letter at one column of the "values" line to a channel, and each column defaults to its
// own channel. Column 0 is red unless the letter is 'g' or 'b', column 1 is green unless 'r' or
// 'b', and column 2 is blue unless 'r' or 'g'. Only the first letter of each word is looked at.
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

int readM3d(LineReader &in, Lut3dRecord *record)
{
    // -1 marks a header count not yet seen; the limits below refuse one that is still missing when
    // "values" arrives.
    long long inCount = -1, outCount = -1;
    int map[3] = {0, 1, 2};
    if (!in.next())
        return kLut3dErrorInvalidData;
    // Header lines are read with next(), so blank and comment lines are passed over without ending
    // the header; the loop stops only at the "values" line.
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
                // Moves to the end of the word, so the next letter is taken from the following
                // word.
                while (*p && !isSpace(*p))
                    ++p;
            }
            break;
        }
        if (!in.next())
            return kLut3dErrorInvalidData;
    }
    const long long maxEntries = (long long)kLut3dMaxFileSize * kLut3dMaxFileSize * kLut3dMaxFileSize;
    // At least two input and two output levels are needed: the output count sets the divisor and
    // the input count sets the table size.
    if (inCount < 2 || outCount < 2 || inCount > maxEntries)
        return kLut3dErrorInvalidData;
    int size = 1;
    // Picks the smallest size whose cube holds inCount entries: 4913 gives 17, and 4914 gives 18.
    while ((long long)size * size * size < inCount)
        ++size;
    // Output codes run from 0 to outCount - 1, so with "out 4096" the code 4095 becomes 1.0.
    const double scale = 1.0 / double(outCount - 1);
    TempTable t;
    if (!t.allocate(size))
        return kLut3dErrorInvalidData;
    // size^3 lines are read, not inCount, and they are stored in file order with blue varying
    // fastest.
    const std::size_t count = std::size_t(size) * size * size;
    for (std::size_t k = 0; k < count; ++k) {
        long long v[4];
        // Data lines are read with next(), so a blank line inside the table fails. Each line holds
        // an index and three values; only columns 1 to 3 are used, and output component c takes
        // column 1 + map[c].
        if (!in.next() || countInts(in.line(), v, 4) != 4)
            return kLut3dErrorInvalidData;
        for (int c = 0; c < 3; ++c)
            t.data[k * 3 + c] = float(double(v[1 + map[c]]) * scale);
    }
    commitTable(record, t);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Interpolation.

inline float clampPosition(float p, int size)
{
    // Table positions run from 0 to size - 1.
    const float hi = float(size - 1);
    return p > 0.f ? (p < hi ? p : hi) : 0.f; // also maps NaN to 0
}

// A GCC/Clang vector extension type: four floats with element-wise arithmetic and comparisons.
typedef float v4f __attribute__((vector_size(16)));

struct Corner
{
    int prev, next;
    float f;
};

// pos must already lie within 0..size - 1. For pos 2.75 this gives prev 2, next 3 and f 0.75; at
// pos size - 1, next stays at size - 1 and f is 0, so no index leaves the table.
inline Corner corner(float pos, int size)
{
    Corner c;
    c.prev = int(pos);
    c.next = std::min(c.prev + 1, size - 1);
    c.f = pos - float(c.prev);
    return c;
}

// Picks one of six tetrahedra by the order of the three fractions; each shares c000 and c111 and
// has two corners between them, and the four weights sum to 1. The interpolation is continuous
// across faces, so ties may take either branch. T needs float * T and T + T.
template <typename Fetch, typename T>
inline T tetrahedral(const Fetch &at, const Corner &r, const Corner &g, const Corner &b)
{
    const float fr = r.f, fg = g.f, fb = b.f;
    const T c000 = at(r.prev, g.prev, b.prev);
    const T c111 = at(r.next, g.next, b.next);
    if (fr > fg) {
        if (fg > fb) {
            return (1 - fr) * c000 + (fr - fg) * at(r.next, g.prev, b.prev) +
                   (fg - fb) * at(r.next, g.next, b.prev) + fb * c111;
        }
        if (fr > fb) {
            return (1 - fr) * c000 + (fr - fb) * at(r.next, g.prev, b.prev) +
                   (fb - fg) * at(r.next, g.prev, b.next) + fg * c111;
        }
        return (1 - fb) * c000 + (fb - fr) * at(r.prev, g.prev, b.next) +
               (fr - fg) * at(r.next, g.prev, b.next) + fg * c111;
    }
    if (fb > fg) {
        return (1 - fb) * c000 + (fb - fg) * at(r.prev, g.prev, b.next) +
               (fg - fr) * at(r.prev, g.next, b.next) + fr * c111;
    }
    if (fb > fr) {
        return (1 - fg) * c000 + (fg - fb) * at(r.prev, g.next, b.prev) +
               (fb - fr) * at(r.prev, g.next, b.next) + fr * c111;
    }
    return (1 - fg) * c000 + (fg - fr) * at(r.prev, g.next, b.prev) + (fr - fb) * at(r.next, g.next, b.prev) +
           fb * c111;
}

// Interpolates along red on four edges, then along green, then along blue; with all fractions 0 it
// returns the prev corner.
template <typename Fetch, typename T>
inline T trilinear(const Fetch &at, const Corner &r, const Corner &g, const Corner &b)
{
    const T c00 =
        at(r.prev, g.prev, b.prev) + r.f * (at(r.next, g.prev, b.prev) - at(r.prev, g.prev, b.prev));
    const T c01 =
        at(r.prev, g.prev, b.next) + r.f * (at(r.next, g.prev, b.next) - at(r.prev, g.prev, b.next));
    const T c10 =
        at(r.prev, g.next, b.prev) + r.f * (at(r.next, g.next, b.prev) - at(r.prev, g.next, b.prev));
    const T c11 =
        at(r.prev, g.next, b.next) + r.f * (at(r.next, g.next, b.next) - at(r.prev, g.next, b.next));
    const T c0 = c00 + g.f * (c10 - c00);
    const T c1 = c01 + g.f * (c11 - c01);
    return c0 + b.f * (c1 - c0);
}

// The table of one apply, widened to four floats per entry so that one entry is one vector.
struct PaddedTable
{
    // Room for kLut3dSize^3 entries, of which only size^3 are used. Indexing uses the record's
    // size, so positions match the record's own layout.
    v4f e[kLut3dSize * kLut3dSize * kLut3dSize];
    int size;

    void fill(const Lut3dRecord *record)
    {
        // The record's lutsize must lie within 2..kLut3dSize; apply_lut_bvx checks this before
        // filling. The fourth lane is 0 and is never written back.
        size = record->lutsize;
        const int n = size;
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    const float *s = record->table[r][g][b];
                    e[(r * n + g) * n + b] = v4f{s[0], s[1], s[2], 0.f};
                }
    }
    v4f operator()(int r, int g, int b) const { return e[(r * size + g) * size + b]; }
};

// Positions are in table units (0..size - 1) and are clamped first. The nearest kernel rounds each
// position to the closest table point.
v4f lookupGeneral(const PaddedTable &t, int kernel, float pr, float pg, float pb)
{
    const int n = t.size;
    pr = clampPosition(pr, n);
    pg = clampPosition(pg, n);
    pb = clampPosition(pb, n);
    if (kernel == Lut3dNearest)
        return t(int(pr + 0.5f), int(pg + 0.5f), int(pb + 0.5f));
    const Corner r = corner(pr, n), g = corner(pg, n), b = corner(pb, n);
    if (kernel == Lut3dTrilinear)
        return trilinear<PaddedTable, v4f>(t, r, g, b);
    return tetrahedral<PaddedTable, v4f>(t, r, g, b);
}

struct ApplyJob
{
    const PaddedTable *table;
    int kernel;
    // Offsets of the red, green and blue samples within one pixel.
    uint8_t map[3];
    // Samples per pixel, 3 or 4. A fourth sample is never written, so alpha is kept.
    int step;
    uint8_t *pixels;
    int rowStride, width, height;
    int strength; // 1..200
};

// Below strength 100 the result blends from the input toward the table output, so 50 gives
// halfway. Above 100 the table is applied again to its own output and the result blends toward
// that second pass: 150 lies halfway between one and two passes. The result is then scaled to
// 0..maxValue.
inline v4f finish(const ApplyJob &job, int kernel, v4f in, v4f lut, float maxValue)
{
    v4f out = lut;
    if (job.strength < 100) {
        out = in + (lut - in) * (float(job.strength) * 0.01f);
    } else if (job.strength > 100) {
        const float s = float(job.table->size - 1);
        const v4f second = lookupGeneral(*job.table, kernel, lut[0] * s, lut[1] * s, lut[2] * s);
        out = lut + (second - lut) * (float(job.strength - 100) * 0.01f);
    }
    // Round to nearest and clamp; the comparison form also sends NaN to 0.
    out = out * maxValue + 0.5f;
    const v4f zero = {0, 0, 0, 0};
    const v4f top = {maxValue, maxValue, maxValue, maxValue};
    out = out > zero ? out : zero;
    out = out < top ? out : top;
    return out;
}

// Tetrahedral lookup without branches: the fractions are ranked with three comparisons and the
// tetrahedron's two middle corners are found through that ranking. Same weights as the table form:
// (1 - max) c000 + (max - mid) c1 + (mid - min) c2 + min c111.
struct Rank
{
    uint8_t max, mid, min;
};
// Index: (fr > fg) | (fg > fb) << 1 | (fr > fb) << 2; 3 and 4 cannot occur.
constexpr Rank kRank[8] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {0, 1, 2},
                           {2, 1, 0}, {0, 2, 1}, {1, 0, 2}, {0, 1, 2}};

// tab is the padded table, base the index of the lower corner, and step the index distance to the
// upper corner on each axis (0 on the top edge).
inline v4f tetrahedralRanked(const v4f *tab, int base, const int step[3], const float f[3])
{
    // For fr 0.7, fg 0.2 and fb 0.5 the bits give 1 | 0 | 4 = 5, which ranks red as max, blue as
    // mid and green as min.
    const Rank &k = kRank[int(f[0] > f[1]) | int(f[1] > f[2]) << 1 | int(f[0] > f[2]) << 2];
    const v4f c000 = tab[base];
    // c1 moves along the axis with the largest fraction, c2 along the two largest, and c111 along
    // all three.
    const v4f c1 = tab[base + step[k.max]];
    const v4f c2 = tab[base + step[k.max] + step[k.mid]];
    const v4f c111 = tab[base + step[0] + step[1] + step[2]];
    return c000 + f[k.max] * (c1 - c000) + f[k.mid] * (c2 - c1) + f[k.min] * (c111 - c2);
}

// Per sample value of one axis: offset of the lower table point, step to the upper one, fraction.
struct AxisPoint
{
    int offset;
    int step;
    float f;
};

// 8-bit kernels: the corner and fraction of each sample value come from per-apply tables.
template <int Kernel> void kernel8(const ApplyJob &job, int band, int bandCount)
{
    const PaddedTable &t = *job.table;
    const int n = t.size;
    Corner axis[256];
    int nearest[256];
    AxisPoint ax[3][256];
    const int strides[3] = {n * n, n, 1};
    // pos = v * (n - 1) / 255: for n = 17, v = 128 gives 8.03, so prev 8, next 9 and f 0.03.
    // Positions never leave 0..n - 1, so no clamping is needed.
    for (int v = 0; v < 256; ++v) {
        const float pos = float(v) * float(n - 1) / 255.f;
        axis[v] = corner(pos, n);
        nearest[v] = int(pos + 0.5f);
        // Offsets and steps are premultiplied by each axis's stride (n * n for red, n for green, 1
        // for blue), so the base index of a lookup is the sum of three numbers.
        for (int a = 0; a < 3; ++a)
            ax[a][v] =
                AxisPoint{axis[v].prev * strides[a], (axis[v].next - axis[v].prev) * strides[a], axis[v].f};
    }
    const int m0 = job.map[0], m1 = job.map[1], m2 = job.map[2];
    const int step = job.step;
    // The rows are split evenly into bandCount bands, and the 64-bit product keeps height * band
    // from overflowing. apply_lut_bvx passes band 0 of 1, which is the whole image.
    const int y0 = int((long long)job.height * band / bandCount);
    const int y1 = int((long long)job.height * (band + 1) / bandCount);
    // At full strength the input values are not needed, so finish() is skipped.
    const bool plain = job.strength == 100;
    for (int y = y0; y < y1; ++y) {
        uint8_t *p = job.pixels + std::size_t(y) * std::size_t(job.rowStride);
        for (int x = 0; x < job.width; ++x, p += step) {
            const int r = p[m0], g = p[m1], b = p[m2];
            v4f lut;
            if (Kernel == Lut3dNearest)
                lut = t(nearest[r], nearest[g], nearest[b]);
            else if (Kernel == Lut3dTrilinear)
                lut = trilinear<PaddedTable, v4f>(t, axis[r], axis[g], axis[b]);
            else {
                const AxisPoint &R = ax[0][r], &G = ax[1][g], &B = ax[2][b];
                const int step3[3] = {R.step, G.step, B.step};
                const float f3[3] = {R.f, G.f, B.f};
                lut = tetrahedralRanked(t.e, R.offset + G.offset + B.offset, step3, f3);
            }
            v4f out;
            if (plain) {
                out = lut * 255.f + 0.5f;
                const v4f zero = {0, 0, 0, 0};
                const v4f top = {255.f, 255.f, 255.f, 255.f};
                out = out > zero ? out : zero;
                out = out < top ? out : top;
            } else {
                const v4f in = v4f{float(r), float(g), float(b), 0.f} * (1.f / 255.f);
                out = finish(job, Kernel, in, lut, 255.f);
            }
            // out is already clamped to 0..255 and the +0.5 has been added, so truncation gives
            // the nearest code.
            p[m0] = uint8_t(int(out[0]));
            p[m1] = uint8_t(int(out[1]));
            p[m2] = uint8_t(int(out[2]));
        }
    }
}

template <int Kernel> void kernel16(const ApplyJob &job, int band, int bandCount)
{
    const PaddedTable &t = *job.table;
    const int n = t.size;
    // Maps 0..65535 onto 0..n - 1, so the positions need no clamping.
    const float scale = float(n - 1) / 65535.f;
    const int m0 = job.map[0], m1 = job.map[1], m2 = job.map[2];
    const int step = job.step;
    const int y0 = int((long long)job.height * band / bandCount);
    const int y1 = int((long long)job.height * (band + 1) / bandCount);
    for (int y = y0; y < y1; ++y) {
        // rowStride is counted in bytes, while p steps in 16-bit samples; apply_lut_bvx requires
        // even alignment of both.
        uint16_t *p = reinterpret_cast<uint16_t *>(job.pixels + std::size_t(y) * std::size_t(job.rowStride));
        for (int x = 0; x < job.width; ++x, p += step) {
            const int r = p[m0], g = p[m1], b = p[m2];
            const float pr = float(r) * scale, pg = float(g) * scale, pb = float(b) * scale;
            v4f lut;
            if (Kernel == Lut3dNearest)
                lut = t(int(pr + 0.5f), int(pg + 0.5f), int(pb + 0.5f));
            else if (Kernel == Lut3dTrilinear)
                lut = trilinear<PaddedTable, v4f>(t, corner(pr, n), corner(pg, n), corner(pb, n));
            else {
                const Corner R = corner(pr, n), G = corner(pg, n), B = corner(pb, n);
                // A step is zero on the top edge, where next equals prev.
                const int step3[3] = {(R.next - R.prev) * n * n, (G.next - G.prev) * n, B.next - B.prev};
                const float f3[3] = {R.f, G.f, B.f};
                lut = tetrahedralRanked(t.e, (R.prev * n + G.prev) * n + B.prev, step3, f3);
            }
            // Unlike kernel8, every pixel goes through finish(), even at strength 100.
            const v4f in = v4f{float(r), float(g), float(b), 0.f} * (1.f / 65535.f);
            const v4f out = finish(job, Kernel, in, lut, 65535.f);
            p[m0] = uint16_t(int(out[0]));
            p[m1] = uint16_t(int(out[1]));
            p[m2] = uint16_t(int(out[2]));
        }
    }
}

using KernelFn = void (*)(const ApplyJob &, int, int);

// The six kernels by name.
void lut_kernel_nearest_8(const ApplyJob &j, int b, int c)
{
    kernel8<Lut3dNearest>(j, b, c);
}
void lut_kernel_trilinear_8(const ApplyJob &j, int b, int c)
{
    kernel8<Lut3dTrilinear>(j, b, c);
}
void lut_kernel_tetrahedral_8(const ApplyJob &j, int b, int c)
{
    kernel8<Lut3dTetrahedral>(j, b, c);
}
void lut_kernel_nearest_16(const ApplyJob &j, int b, int c)
{
    kernel16<Lut3dNearest>(j, b, c);
}
void lut_kernel_trilinear_16(const ApplyJob &j, int b, int c)
{
    kernel16<Lut3dTrilinear>(j, b, c);
}
void lut_kernel_tetrahedral_16(const ApplyJob &j, int b, int c)
{
    kernel16<Lut3dTetrahedral>(j, b, c);
}

// Reads a plain table of size^3 entries of three floats, with blue varying fastest, and returns a
// pointer to the entry.
struct RecordFetch
{
    const float *table;
    int size;
    const float *operator()(int r, int g, int b) const
    {
        return table + ((std::size_t(r) * size + g) * size + b) * 3;
    }
};

// Scalar lookup over a plain table (resampling, combination); three components in float.
struct Rgb
{
    // Together with the operators below, this supplies what the tetrahedral template needs for a
    // scalar lookup.
    float c[3];
};
inline Rgb operator*(float k, const Rgb &a)
{
    return {{k * a.c[0], k * a.c[1], k * a.c[2]}};
}
inline Rgb operator+(const Rgb &a, const Rgb &b)
{
    return {{a.c[0] + b.c[0], a.c[1] + b.c[1], a.c[2] + b.c[2]}};
}

struct RgbFetch
{
    RecordFetch f;
    Rgb operator()(int r, int g, int b) const
    {
        const float *e = f(r, g, b);
        return {{e[0], e[1], e[2]}};
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

void lut_tetrahedral_point(const float *table, int size, float pr, float pg, float pb, float out[3])
{
    // table holds size^3 entries of three floats. Positions are in table units and are clamped, so
    // out-of-range positions read the edge and NaN reads point 0.
    const RgbFetch fetch{{table, size}};
    pr = clampPosition(pr, size);
    pg = clampPosition(pg, size);
    pb = clampPosition(pb, size);
    const Rgb v = tetrahedral<RgbFetch, Rgb>(fetch, corner(pr, size), corner(pg, size), corner(pb, size));
    out[0] = v.c[0];
    out[1] = v.c[1];
    out[2] = v.c[2];
}

void lut3d_resample16(Lut3dRecord *record, const float *source, int n)
{
    // s maps target index i to source position i * s, so both end points match: for n = 31 and 16
    // target points, s is 2 and target point 15 reads source point 30.
    const float s = float(double(n - 1) / double(kLut3dSize - 1));
    for (int i = 0; i < kLut3dSize; ++i)
        for (int j = 0; j < kLut3dSize; ++j)
            for (int k = 0; k < kLut3dSize; ++k)
                lut_tetrahedral_point(source, n, float(i) * s, float(j) * s, float(k) * s,
                                      record->table[i][j][k]);
    record->lutsize = kLut3dSize;
}

AVFilterContext *createLutContext(const AVFilterContext *source)
{
    // All three allocations are made before any is used. If any fails, everything allocated so far
    // is freed and nullptr is returned.
    auto *context = new (std::nothrow) AVFilterContext{nullptr};
    auto *record = static_cast<Lut3dRecord *>(std::calloc(1, sizeof(Lut3dRecord)));
    char *path = static_cast<char *>(std::calloc(kLut3dPathCapacity, 1));
    if (!context || !record || !path) {
        delete context;
        std::free(record);
        std::free(path);
        return nullptr;
    }
    if (source && source->priv)
        std::memcpy(record, source->priv, sizeof(Lut3dRecord));
    record->path = path;
    record->pathCapacity = kLut3dPathCapacity;
    context->priv = record;
    return context;
}

void deleteLutContext(AVFilterContext *context)
{
    if (!context)
        return;
    if (context->priv) {
        // The record and path come from calloc and are released with free; the context comes from
        // new and is deleted.
        std::free(context->priv->path);
        std::free(context->priv);
    }
    delete context;
}

bool lut3d_set_path(AVFilterContext *context, const char *path)
{
    if (!context || !context->priv || !path)
        return false;
    Lut3dRecord *record = context->priv;
    // need counts the terminator. The buffer grows only when it is too small and never shrinks,
    // and a failed realloc leaves the old path in place.
    const std::size_t need = std::strlen(path) + 1;
    if (need > record->pathCapacity) {
        char *grown = static_cast<char *>(std::realloc(record->path, need));
        if (!grown)
            return false;
        record->path = grown;
        record->pathCapacity = need;
    }
    std::memcpy(record->path, path, need);
    return true;
}

int lut3d_init(AVFilterContext *context, const char *formatName)
{
    if (!context || !context->priv || !context->priv->path)
        return kLut3dErrorInvalidData;
    FILE *file = std::fopen(context->priv->path, "r");
    if (!file)
        return kLut3dErrorInvalidData;
    LineReader in(file);
    // Names are matched without regard to ASCII case; any other name, or none, leaves
    // kLut3dErrorFormat. The file is closed whichever reader runs.
    int result = kLut3dErrorFormat;
    const char *name = formatName ? formatName : "";
    if (equalsAsciiNoCase(name, "dat") || equalsAsciiNoCase(name, "davlut"))
        result = readDat(in, context->priv);
    else if (equalsAsciiNoCase(name, "3dl"))
        result = read3dl(in, context->priv);
    else if (equalsAsciiNoCase(name, "cube") || equalsAsciiNoCase(name, "itx"))
        result = readCube(in, context->priv);
    else if (equalsAsciiNoCase(name, "m3d") || equalsAsciiNoCase(name, "mga"))
        result = readM3d(in, context->priv);
    std::fclose(file);
    return result;
}

int apply_lut_bvx(const AVFilterContext *context, void *pixels, int rowStride, int width, int height,
                  bool is16Bit, bool bgrOrder, bool hasAlpha, int interpolation, int strength)
{
    // Returns 0 in every case, both after processing and when a check refuses the call, in which
    // case the pixels are left untouched.
    if (!context || !context->priv || strength < 1 || !pixels || width <= 0 || height <= 0)
        return 0;
    const Lut3dRecord *record = context->priv;
    if (record->lutsize < 2 || record->lutsize > kLut3dSize)
        return 0;
    const int step = hasAlpha ? 4 : 3;
    // rowStride must cover one row of pixels: 100 RGBA pixels at 16 bits need 800 bytes.
    if ((long long)rowStride < (long long)width * step * (is16Bit ? 2 : 1))
        return 0;
    // 16-bit samples must be aligned to read them as such.
    if (is16Bit && ((reinterpret_cast<uintptr_t>(pixels) | uintptr_t(rowStride)) & 1u))
        return 0;
    int kernel = interpolation;
    if (kernel < 0 || kernel > 2)
        kernel = Lut3dTetrahedral; // the kernel every caller asks for

    // Allocated on the heap because the table holds kLut3dSize^3 four-float vectors, whatever the
    // lutsize.
    std::unique_ptr<PaddedTable> table(new (std::nothrow) PaddedTable);
    if (!table)
        return 0;
    table->fill(record);

    ApplyJob job;
    job.table = table.get();
    job.kernel = kernel;
    // BGR order swaps the red and blue offsets; green stays at offset 1.
    job.map[0] = bgrOrder ? 2 : 0;
    job.map[1] = 1;
    job.map[2] = bgrOrder ? 0 : 2;
    job.step = step;
    job.pixels = static_cast<uint8_t *>(pixels);
    job.rowStride = rowStride;
    job.width = width;
    job.height = height;
    job.strength = std::min(strength, 200);

    // Indexed by sample depth and then by kernel; kernels 0 to 2 select nearest, trilinear and
    // tetrahedral in that order.
    static const KernelFn kernels[2][3] = {
        {lut_kernel_nearest_8, lut_kernel_trilinear_8, lut_kernel_tetrahedral_8},
        {lut_kernel_nearest_16, lut_kernel_trilinear_16, lut_kernel_tetrahedral_16}};
    kernels[is16Bit ? 1 : 0][kernel](job, 0, 1);
    return 0;
}

int combineWithLutContext(AVFilterContext *accumulator, const AVFilterContext *other, int strength)
{
    // Returns 1 on success and also when there is nothing to apply (no other table or a strength
    // of 0 or less). Returns 0 when the accumulator is missing, the other size is out of range or
    // differs, or the copy cannot be allocated.
    if (!accumulator || !accumulator->priv)
        return 0;
    if (!other || !other->priv || strength <= 0)
        return 1;
    const Lut3dRecord *src = other->priv;
    Lut3dRecord *acc = accumulator->priv;
    if (src->lutsize < 2 || src->lutsize > kLut3dSize)
        return 0;
    if (acc->lutsize != 0 && acc->lutsize != src->lutsize)
        return 0;
    const int n = src->lutsize;
    // An empty accumulator first becomes the identity table, so combining at strength 100 yields
    // the other table itself. For n = 17, point r 8 holds 0.5.
    if (acc->lutsize == 0) {
        acc->lutsize = n;
        for (int r = 0; r < n; ++r)
            for (int g = 0; g < n; ++g)
                for (int b = 0; b < n; ++b) {
                    acc->table[r][g][b][0] = float(r) / float(n - 1);
                    acc->table[r][g][b][1] = float(g) / float(n - 1);
                    acc->table[r][g][b][2] = float(b) / float(n - 1);
                }
    }
    // Each accumulated entry is looked up in the other table, so the result applies the
    // accumulator's previous mapping first and the other's second.
    const float *tab = &src->table[0][0][0][0];
    const float s = float(n - 1);
    // The source table may be the accumulator's own: look up in a copy.
    std::unique_ptr<float[]> copy;
    if (src == acc) {
        copy.reset(new (std::nothrow) float[sizeof acc->table / sizeof(float)]);
        if (!copy)
            return 0;
        std::memcpy(copy.get(), tab, sizeof acc->table);
        tab = copy.get();
    }
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                float *e = acc->table[r][g][b];
                float t[3];
                // Entry values are scaled by n - 1 into table units and clamped inside the lookup.
                lut_tetrahedral_point(tab, n, e[0] * s, e[1] * s, e[2] * s, t);
                // The same strength rule as finish(): below 100 a blend toward one pass, above 100
                // a blend toward two passes.
                if (strength < 100) {
                    for (int c = 0; c < 3; ++c)
                        e[c] = float(e[c] + (t[c] - e[c]) * double(strength) * 0.01);
                } else if (strength > 100) {
                    float t2[3];
                    lut_tetrahedral_point(tab, n, t[0] * s, t[1] * s, t[2] * s, t2);
                    for (int c = 0; c < 3; ++c)
                        e[c] = float(t[c] + (t2[c] - t[c]) * double(strength - 100) * 0.01);
                } else {
                    e[0] = t[0];
                    e[1] = t[1];
                    e[2] = t[2];
                }
            }
    return 1;
}

void modifyLutContext(AVFilterContext *context, const uint8_t *curve, int saturation)
{
    if (!context || !context->priv)
        return;
    Lut3dRecord *record = context->priv;
    // A lutsize of 0 leaves the table untouched.
    const int n = std::min(record->lutsize, kLut3dSize);
    // A saturation of -100 gives s 0, which removes all chroma; 0 skips the conversion below; 100
    // doubles the chroma.
    const double s = 1.0 + saturation / 100.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                float *e = record->table[i][j][k];
                // curve must hold 256 entries, indexed by 8-bit code.
                if (curve) {
                    for (int c = 0; c < 3; ++c) {
                        // Clamp before converting so that any stored value gives a valid index.
                        const float scaled = e[c] * 255.f;
                        const int index = scaled > 0.f ? (scaled < 255.f ? int(scaled) : 255) : 0;
                        e[c] = std::min(float(curve[index]) / 255.f, 1.f);
                    }
                }
                if (saturation != 0) {
                    const double r = e[0], g = e[1], b = e[2];
                    // Converts to luma and two chroma values centred on 0.502, scales the chroma
                    // about that centre by s and converts back; the results are clamped to 0..1.
                    const double Y = 0.257 * r + 0.504 * g + 0.098 * b + 0.063;
                    const double Cb = -0.148 * r - 0.291 * g + 0.439 * b + 0.502;
                    const double Cr = 0.439 * r - 0.368 * g - 0.071 * b + 0.502;
                    const double cb = (Cb - 0.502) * s, cr = (Cr - 0.502) * s;
                    const double y = Y - 0.063;
                    const double out[3] = {1.164 * y + 1.596 * cr, 1.164 * y - 0.813 * cr - 0.392 * cb,
                                           1.164 * y + 2.017 * cb};
                    for (int c = 0; c < 3; ++c)
                        e[c] = float(std::clamp(out[c], 0.0, 1.0));
                }
            }
}

// ---------------------------------------------------------------------------------------------
// ".cube" text.

namespace {

// Lines end in CR LF. This block follows the TITLE line written by buildCubeText.
const char *const kCubeHeader = "\r\n# Converted to cube 16 format\r\n\r\nLUT_3D_SIZE 16\r\n\r\n"
                                "DOMAIN_MIN 0.000000 0.000000 0.000000\r\n"
                                "DOMAIN_MAX 1.000000 1.000000 1.000000\r\n\r\n";

// Appends to a bounded buffer and remembers whether everything fitted.
struct TextSink
{
    // May be null, in which case the sink only counts the length.
    char *out;
    std::size_t capacity;
    std::size_t length = 0;
    bool overflow = false;

    void append(const char *s, std::size_t n)
    {
        // Writes only while a byte is still left for the terminator. On overflow, length keeps
        // growing so that the full size is still known.
        if (out && length + n < capacity)
            std::memcpy(out + length, s, n);
        else
            overflow = true;
        length += n;
    }
    void append(const char *s) { append(s, std::strlen(s)); }
    void appendFixed6(float value)
    {
        char buf[64];
        // to_chars ignores the locale and gives six decimals, so 0.5 becomes "0.500000".
        auto res = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::fixed, 6);
        append(buf, std::size_t(res.ptr - buf));
    }
};

void buildCubeText(const Lut3dRecord *record, const char *title, TextSink &sink)
{
    sink.append("TITLE \"");
    sink.append(title ? title : "");
    sink.append("\"\r\n");
    sink.append(kCubeHeader);
    // Written with red varying fastest, the order readCube expects, and always with kLut3dSize
    // points per axis.
    for (int b = 0; b < kLut3dSize; ++b)
        for (int g = 0; g < kLut3dSize; ++g)
            for (int r = 0; r < kLut3dSize; ++r) {
                const float *e = record->table[r][g][b];
                sink.appendFixed6(e[0]);
                sink.append(" ", 1);
                sink.appendFixed6(e[1]);
                sink.append(" ", 1);
                sink.appendFixed6(e[2]);
                sink.append("\r\n", 2);
            }
}

const char *lastComponent(const char *path)
{
    // A backslash takes precedence over a slash. "dir/name.cube" gives "name.cube", and a path
    // with no separator is returned whole.
    const char *backslash = std::strrchr(path, '\\');
    if (backslash)
        return backslash + 1;
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

std::size_t lut3d_cube_text_length(const AVFilterContext *context, const char *title)
{
    if (!context || !context->priv)
        return 0;
    // A null buffer only measures. The length excludes the terminator.
    TextSink sink{nullptr, 0};
    buildCubeText(context->priv, title, sink);
    return sink.length;
}

long lut3d_write_cube(const AVFilterContext *context, const char *title, char *out, std::size_t capacity)
{
    if (!context || !context->priv || !out || capacity == 0)
        return -1;
    TextSink sink{out, capacity};
    buildCubeText(context->priv, title, sink);
    // An incomplete text is never handed out: on overflow the buffer becomes an empty string.
    // capacity must exceed the length by at least one, to leave room for the terminator.
    if (sink.overflow) {
        out[0] = '\0';
        return -1;
    }
    out[sink.length] = '\0';
    return long(sink.length);
}

extern "C" int BvxPlatform3dLutIsSupportedWithCapacity(const char *path, char *cubeText, std::size_t capacity)
{
    if (!path)
        return 0;
    // The text after the last dot picks the reader in lut3d_init; a path without a dot is refused.
    const char *dot = std::strrchr(path, '.');
    if (!dot)
        return 0;
    // A fresh context with an empty table serves only this check and is deleted on every path
    // after this point.
    AVFilterContext *context = createLutContext(nullptr);
    if (!context)
        return 0;
    int supported = 0;
    if (lut3d_set_path(context, path) && lut3d_init(context, dot + 1) == 0) {
        supported = 1;
        // Given a cubeText buffer, the table is also written as cube text titled with the file
        // name; if the text does not fit, the file counts as unsupported.
        if (cubeText && lut3d_write_cube(context, lastComponent(path), cubeText, capacity) < 0)
            supported = 0;
    }
    deleteLutContext(context);
    return supported;
}

extern "C" int BvxPlatform3dLutIsSupported(const char *path, char *cubeText)
{
    // The designed call gives no capacity; its callers provide room for the text of a table with
    // all values within 0..1.
    const std::size_t capacity = path ? 114832 + std::strlen(lastComponent(path)) : 0;
    // A null path gives capacity 0, and the call then returns 0 at its first check.
    return BvxPlatform3dLutIsSupportedWithCapacity(path, cubeText, capacity);
}
