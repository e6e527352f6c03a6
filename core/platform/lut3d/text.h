#pragma once

// Line reading and number parsing shared by the LUT file readers. Numbers are parsed with
// std::from_chars, which ignores the user's locale.

#include <cstdio>

namespace lut3d {

bool isSpace(char c);
const char *skipSpace(const char *p);
// Empty, blank, or a comment ("#" after leading white space).
bool isSkipLine(const char *line);
bool startsWith(const char *line, const char *prefix);
bool equalsAsciiNoCase(const char *a, const char *b);

// One number like the "%f" conversion; refuses values that are not finite in float.
bool parseFloat(const char *&p, float &value);
// One integer like "%d" (base 10) or, with base 0, like strtol's base 0.
bool parseInt(const char *&p, long long &value, int base = 10);
// Integer after a keyword, 0 when there is none (the keyword's size checks then refuse it).
long long leadingInt(const char *p, int base = 10);
// Leading integers of a line, at most maxCount.
int countInts(const char *line, long long *values, int maxCount);
bool parseThreeFloats(const char *&p, float v[3]);

// Reads a file line by line into a fixed buffer; a longer line is handed out in pieces. Counts
// lines so that a refused file can be reported with the line at fault. Reading ends, as at the end
// of the file, at a NUL byte (no LUT text holds one) or after kLut3dMaxTextBytes; failed() then
// tells it apart from the end, and refuse() reports that cause.
class LineReader
{
public:
    LineReader(FILE *file, const char *path) : m_file(file), m_path(path) {}
    bool next();
    // Passes over skip lines; false at end of file.
    bool nextEntry();
    const char *line() const { return m_line; }
    // Whether reading ended before the end of the file (see above).
    bool failed() const { return m_failure != nullptr; }
    // Number of the line in hand (1 for the first), or of the last line at end of file.
    long lineNumber() const { return m_lineNumber; }

    // Logs why the file is refused, with the line in hand, and returns result.
    int refuse(int result, const char *why) const;
    // The same for an end of file where a line was needed.
    int refuseAtEnd(int result) const { return refuse(result, "unexpected end of file"); }

private:
    FILE *m_file;
    const char *m_path;
    long m_lineNumber = 0;
    bool m_atLineStart = true;
    long long m_bytes = 0;
    const char *m_failure = nullptr;
    char m_line[4096];
};

} // namespace lut3d
