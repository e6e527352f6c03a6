// The ".cube" text of a table and the exported probe that loads a file and returns that text.

#include "platform/lut3d/lut3d.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Widest number of the text: "0.000000", "-0.12345", "12.34567", "-1.2e+38".
constexpr long kCubeValueWidth = 8;

const char *const kCubeHeader = "\r\n# Converted to cube 16 format\r\n\r\nLUT_3D_SIZE 16\r\n\r\n"
                                "DOMAIN_MIN 0.000000 0.000000 0.000000\r\n"
                                "DOMAIN_MAX 1.000000 1.000000 1.000000\r\n\r\n";

// Appends to a bounded buffer and remembers whether everything fitted.
struct TextSink
{
    char *out;
    std::size_t capacity;
    std::size_t length = 0;
    bool overflow = false;

    void append(const char *s, std::size_t n)
    {
        if (out && length + n < capacity)
            std::memcpy(out + length, s, n);
        else
            overflow = true;
        length += n;
    }
    void append(const char *s) { append(s, std::strlen(s)); }
    // A value in at most kCubeValueWidth characters: six decimals for values within 0..1 (and
    // any value that prints as short), fewer decimals for wider values, and the exponent form for
    // values of nine digits or more. The text of any table then fits the designed capacity.
    void appendValue(float value)
    {
        char buf[64];
        const double v = std::isfinite(value) ? double(value)
                                              : (std::isnan(value) ? 0.0
                                                 : value > 0       ? 3.4e38
                                                                   : -3.4e38);
        for (int decimals = 6; decimals >= 0; --decimals) {
            auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
            if (res.ptr - buf <= kCubeValueWidth) {
                append(buf, std::size_t(res.ptr - buf));
                return;
            }
        }
        for (int digits = 6; digits >= 0; --digits) {
            auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits);
            if (res.ptr - buf <= kCubeValueWidth) {
                append(buf, std::size_t(res.ptr - buf));
                return;
            }
        }
    }
};

void buildCubeText(const Lut3dRecord *record, const char *title, TextSink &sink)
{
    sink.append("TITLE \"");
    sink.append(title ? title : "");
    sink.append("\"\r\n");
    sink.append(kCubeHeader);
    for (int b = 0; b < kLut3dSize; ++b)
        for (int g = 0; g < kLut3dSize; ++g)
            for (int r = 0; r < kLut3dSize; ++r) {
                const float *e = record->table[r][g][b];
                sink.appendValue(e[0]);
                sink.append(" ", 1);
                sink.appendValue(e[1]);
                sink.append(" ", 1);
                sink.appendValue(e[2]);
                sink.append("\r\n", 2);
            }
}

const char *lastComponent(const char *path)
{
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
    const char *dot = std::strrchr(path, '.');
    if (!dot)
        return 0;
    AVFilterContext *context = createLutContext(nullptr);
    if (!context)
        return 0;
    int supported = 0;
    if (lut3d_set_path(context, path) && lut3d_init(context, dot + 1) == 0) {
        supported = 1;
        if (cubeText && lut3d_write_cube(context, lastComponent(path), cubeText, capacity) < 0)
            supported = 0;
    }
    deleteLutContext(context);
    return supported;
}

extern "C" int BvxPlatform3dLutIsSupported(const char *path, char *cubeText)
{
    // The designed call gives no capacity; its callers provide room for 4096 lines of three
    // eight-character values, kLut3dCubeTextCapacity plus the length of the file name, which
    // every table's text fits.
    const std::size_t capacity = path ? kLut3dCubeTextCapacity + std::strlen(lastComponent(path)) : 0;
    return BvxPlatform3dLutIsSupportedWithCapacity(path, cubeText, capacity);
}
