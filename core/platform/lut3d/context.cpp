// The LUT context: creation, the path, loading through the readers, and resampling any table to
// the fixed 16 points per axis.

#include "interpolate.h"
#include "readers.h"

#include "environment/fileutils.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

namespace lut3d {
namespace {

// Three components in float, for lookups in a plain table.
struct Rgb
{
    float c[3];
};
// tetrahedral() needs only scaling by a weight and addition, so these two operators are all Rgb
// provides.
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
    const float *table;
    int size;
    Rgb operator()(int r, int g, int b) const
    {
        // Entries are red-major, then green, then blue, three floats each: entry (1,0,0) of a
        // 16-point table starts at float 16*16*3 = 768.
        const float *e = table + ((std::size_t(r) * size + g) * size + b) * 3;
        return {{e[0], e[1], e[2]}};
    }
};

// Opens a LUT file for reading when it is a regular file; why not otherwise. The open does not
// wait (a FIFO is refused, not read), and the kind is that of the descriptor opened.
FILE *openRegular(const char *path, QByteArray *why)
{
    QString error;
    const int fd = FileUtils::openRegularFd(QFile::decodeName(path), kLut3dMaxTextBytes, &error);
    if (fd < 0) {
        *why = error.toUtf8();
        return nullptr;
    }
    // Once fdopen succeeds the FILE owns the descriptor; when it fails the descriptor is closed
    // here so it is not left open.
    FILE *file = ::fdopen(fd, "r");
    if (!file) {
        ::close(fd);
        *why = "cannot open the file";
    }
    return file;
}

} // namespace

bool TempTable::allocate(int n)
{
    // Sizes outside the accepted file range are refused before allocating. For example, n = 33
    // asks for 33*33*33*3 = 107811 floats.
    if (n < kLut3dMinFileSize || n > kLut3dMaxFileSize)
        return false;
    const std::size_t count = std::size_t(n) * std::size_t(n) * std::size_t(n) * 3u;
    data.reset(new (std::nothrow) float[count]);
    // size stays 0 when the allocation fails, so a failed table never reports a size.
    size = data ? n : 0;
    return bool(data);
}

void commitTable(Lut3dRecord *record, const TempTable &t)
{
    // A table already at 16 points is copied as is; any other size is resampled to 16 points.
    if (t.size == kLut3dSize) {
        std::memcpy(record->table, t.data.get(), sizeof record->table);
        record->lutsize = kLut3dSize;
    } else {
        lut3d_resample16(record, t.data.get(), t.size);
    }
}

} // namespace lut3d

using namespace lut3d;

void lut_tetrahedral_point(const float *table, int size, float pr, float pg, float pb, float out[3])
{
    const RgbFetch fetch{table, size};
    // Positions are clamped into 0..size-1 (NaN to 0) before corner() truncates them to indices.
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
    // The spacing between output points in source-table units. For n = 33, s = 32/15, so output
    // point 0 samples position 0 and point 15 samples position 32, the last point.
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
    // If any of the three allocations fails, all three are released; delete and free accept null.
    auto *context = new (std::nothrow) AVFilterContext{nullptr};
    auto *record = static_cast<Lut3dRecord *>(std::calloc(1, sizeof(Lut3dRecord)));
    char *path = static_cast<char *>(std::calloc(kLut3dPathCapacity, 1));
    if (!context || !record || !path) {
        delete context;
        std::free(record);
        std::free(path);
        return nullptr;
    }
    // Copying the source record also copies its path pointer. The next line replaces it, so the
    // two contexts never share a path buffer.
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
        // The record and path come from calloc or realloc and are freed; the context itself comes
        // from new.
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
    const std::size_t need = std::strlen(path) + 1;
    // The buffer only grows, so a shorter path reuses it. A failed realloc leaves the old path and
    // capacity as they were.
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
    const char *path = context->priv->path;
    QByteArray why;
    FILE *file = openRegular(path, &why);
    // The reader is built even when the open failed, so that the failure is reported through its
    // refuse with the path.
    LineReader in(file, path);
    if (!file)
        return in.refuse(kLut3dErrorInvalidData, why.constData());
    int result = kLut3dErrorFormat;
    const char *name = formatName ? formatName : "";
    // Format names match without regard to ASCII case, and two names select each reader. A null
    // name compares as empty and falls through to the unknown-format branch.
    if (equalsAsciiNoCase(name, "dat") || equalsAsciiNoCase(name, "davlut"))
        result = readDat(in, context->priv);
    else if (equalsAsciiNoCase(name, "3dl"))
        result = read3dl(in, context->priv);
    else if (equalsAsciiNoCase(name, "cube") || equalsAsciiNoCase(name, "itx"))
        result = readCube(in, context->priv);
    else if (equalsAsciiNoCase(name, "m3d") || equalsAsciiNoCase(name, "mga"))
        result = readM3d(in, context->priv);
    else
        in.refuse(result, "unknown LUT format");
    // Once the file is open, it is closed here on every branch, including the unknown format.
    std::fclose(file);
    return result;
}
