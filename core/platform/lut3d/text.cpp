/*
 * Supplies the low-level text handling for the LUT readers: white-space and prefix tests,
 * sign-aware float and integer parsing built on std::from_chars, and LineReader, which pulls a
 * FILE byte by byte into a 4096-byte buffer. A reader calls next or nextEntry to advance, line to
 * look at the text in hand, and refuse or refuseAtEnd to log a refusal under the core.lut3d
 * category with the path and the current line number. Once next has recorded a failure, it returns
 * false on every later call.
 */
#include "text.h"

#include "platform/lut3d/lut3d.h"

#include <QLoggingCategory>

#include <charconv>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcLut3d, "core.lut3d", QtWarningMsg)

namespace lut3d {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *skipSpace(const char *p)
{
    while (isSpace(*p))
        ++p;
    return p;
}

bool isSkipLine(const char *line)
{
    const char *p = skipSpace(line);
    return *p == '\0' || *p == '#';
}

bool startsWith(const char *line, const char *prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

bool equalsAsciiNoCase(const char *a, const char *b)
{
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

bool parseFloat(const char *&p, float &value)
{
    const char *s = skipSpace(p);
    const char *end = s + std::strlen(s);
    const char *digits = s;
    bool negative = false;
    if (*digits == '+' || *digits == '-') {
        negative = *digits == '-';
        ++digits;
    }
    // std::from_chars takes no leading '+' for floats, so the sign is handled here; a second sign
    // is refused, since otherwise "+-1" would reach from_chars as "-1" and pass.
    if (*digits == '+' || *digits == '-')
        return false;
    double v = 0;
    auto res = std::from_chars(digits, end, v, std::chars_format::general);
    if (res.ec != std::errc() || !std::isfinite(v))
        return false;
    if (negative)
        v = -v;
    // Kept below the float maximum of about 3.4e38, so the narrowing below stays finite.
    if (std::fabs(v) > 3.0e38)
        return false;
    value = float(v);
    p = res.ptr;
    return true;
}

bool parseInt(const char *&p, long long &value, int base)
{
    const char *s = skipSpace(p);
    const char *end = s + std::strlen(s);
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (base == 0) {
        // "0x" is a prefix only when a hex digit follows: "0x1F" gives 31, "017" gives octal 15,
        // and "0x" alone reads as 0 and stops at the x.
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

long long leadingInt(const char *p, int base)
{
    long long v = 0;
    return parseInt(p, v, base) ? v : 0;
}

int countInts(const char *line, long long *values, int maxCount)
{
    const char *p = line;
    int n = 0;
    while (n < maxCount && parseInt(p, values[n]))
        ++n;
    return n;
}

bool parseThreeFloats(const char *&p, float v[3])
{
    return parseFloat(p, v[0]) && parseFloat(p, v[1]) && parseFloat(p, v[2]);
}

bool LineReader::next()
{
    m_line[0] = '\0';
    if (m_failure || !m_file)
        return false;
    std::size_t n = 0;
    int c = 0;
    // One byte is kept for the terminator, so a line longer than 4095 bytes comes out in pieces;
    // m_atLineStart keeps those pieces on one line number.
    while (n + 1 < sizeof m_line && (c = getc_unlocked(m_file)) != EOF) {
        if (c == '\0') {
            m_failure = "a NUL byte: not a text file";
            break;
        }
        if (++m_bytes > kLut3dMaxTextBytes) {
            m_failure = "the file is too large for a LUT";
            break;
        }
        m_line[n++] = char(c);
        if (c == '\n')
            break;
    }
    m_line[n] = '\0';
    if (m_failure) {
        // Reported with the line the reading stopped in.
        if (m_atLineStart)
            ++m_lineNumber;
        m_atLineStart = false;
        m_line[0] = '\0';
        return false;
    }
    // n is 0 only at the end of the file, and the line number then stays on the last line.
    if (n == 0)
        return false;
    if (m_atLineStart)
        ++m_lineNumber;
    m_atLineStart = m_line[n - 1] == '\n';
    return true;
}

bool LineReader::nextEntry()
{
    while (next()) {
        if (!isSkipLine(m_line))
            return true;
    }
    return false;
}

int LineReader::refuse(int result, const char *why) const
{
    if (m_failure)
        why = m_failure;
    if (m_lineNumber > 0)
        qCWarning(lcLut3d, "%s: line %ld: %s", m_path, m_lineNumber, why);
    else
        qCWarning(lcLut3d, "%s: %s", m_path, why);
    return result;
}

} // namespace lut3d
