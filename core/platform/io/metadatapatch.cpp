/*
 * Repairs two kinds of metadata, both in image bytes and in files on disk. For JPEG,
 * findPhotoshopSegment walks the markers to the APP13 Photoshop segment, and padIptcResource walks
 * that segment's 8BIM resources to insert the missing pad byte after an odd-sized IPTC block. For
 * TIFF, setExifDates reads the header and first directory with rd, then appends date values and a
 * rebuilt EXIF directory with wr and repoints the directory's pointer entry at it. patchFile ties
 * either repair to a file: it filters by extension, reads the whole file and calls writeBack only
 * when the repair reports a change. A malformed or unexpected layout returns the input bytes
 * untouched with the change flag false.
 */
#include "platform/io/metadatapatch.h"

#include "environment/fileutils.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace MetadataPatch {

namespace {

// Positions are 64-bit so that offsets read from a file cannot overflow the checks.
uint8_t at(const QByteArray &d, qsizetype p)
{
    // Callers check bounds first; the byte is read as unsigned so the shifts in be16 and rd see 0
    // to 255 and never a sign-extended value.
    return uint8_t(d.constData()[p]);
}

// Big-endian 16-bit value from p and p+1, the order JPEG segment lengths and Photoshop resource
// headers use.
uint32_t be16(const QByteArray &d, qsizetype p)
{
    return (uint32_t(at(d, p)) << 8) | at(d, p + 1);
}

uint32_t be32(const QByteArray &d, qsizetype p)
{
    return (be16(d, p) << 16) | be16(d, p + 2);
}

// Offset of the APP13 "Photoshop 3.0" segment's marker, walking the segments from SOI to SOS.
qsizetype findPhotoshopSegment(const QByteArray &d)
{
    const qsizetype n = d.size();
    // A JPEG must start with the SOI marker FF D8; fewer than four bytes cannot hold any further
    // marker.
    if (n < 4 || at(d, 0) != 0xFF || at(d, 1) != 0xD8)
        return -1;
    qsizetype p = 2;
    while (p + 1 < n) {
        if (at(d, p) != 0xFF)
            return -1;
        // Repeated FF bytes before a marker are padding; p stops on the last FF so that p+1 is the
        // marker code.
        while (p + 1 < n && at(d, p + 1) == 0xFF)
            ++p; // fill bytes
        if (p + 1 >= n)
            return -1;
        const uint8_t marker = at(d, p + 1);
        // EOI ends the image and SOS starts entropy-coded data, so there are no more segments to
        // walk and the search gives up at either.
        if (marker == 0xD9 || marker == 0xDA)
            return -1;
        // TEM and RST0 to RST7 are standalone markers with no length field, so only their two
        // marker bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            p += 2;
            continue;
        }
        if (p + 4 > n)
            return -1;
        // The length counts its own two bytes but not the marker, so the next segment starts at p
        // + 2 + length; a segment at 2 with length 16 is followed by one at 20.
        const uint32_t length = be16(d, p + 2);
        if (length < 2 || p + 2 + qsizetype(length) > n)
            return -1;
        // 16 is the two length bytes plus the 14-byte identifier with its terminating zero, so the
        // memcmp stays inside the segment.
        if (marker == 0xED && length >= 16 && std::memcmp(d.constData() + p + 4, "Photoshop 3.0\0", 14) == 0)
            return p;
        p += 2 + qsizetype(length);
    }
    return -1;
}

// Reads sizeof(T) bytes at p in the byte order le selects, placing them from the least significant
// byte up; callers check that every byte lies within d.
template <typename T> T rd(const QByteArray &d, qsizetype p, bool le)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        const T b = at(d, p + qsizetype(le ? i : sizeof(T) - 1 - i));
        v = T(v | T(b << (8 * i)));
    }
    return v;
}

// Stores v's sizeof(T) bytes at out in the byte order le selects; out must have room for all of
// them.
template <typename T> void wr(char *out, T v, bool le)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out[le ? i : sizeof(T) - 1 - i] = char((v >> (8 * i)) & 0xFF);
}

// Patching works on the file the caller names: a link is followed to its file, which is then
// replaced whole (a full disk leaves the old file as it was).
bool writeBack(const QString &path, const QByteArray &bytes, QString *error)
{
    // A path that does not exist has an empty canonical path and is reported as no such file
    // rather than created.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QString why;
    if (canonical.isEmpty() || !FileUtils::replaceFile(canonical, bytes, &why)) {
        if (error)
            *error = QStringLiteral("write failed: %1: %2")
                         .arg(path, canonical.isEmpty() ? QStringLiteral("no such file") : why);
        return false;
    }
    return true;
}

} // namespace

QByteArray padIptcResource(const QByteArray &jpeg, bool *changed)
{
    if (changed)
        *changed = false;
    const qsizetype seg = findPhotoshopSegment(jpeg);
    if (seg < 0)
        return jpeg;
    const uint32_t length = be16(jpeg, seg + 2);
    const qsizetype segEnd = seg + 2 + qsizetype(length); // one past the segment's last byte
    // Resources start after the marker (2), the length (2) and the 14-byte identifier, that is 18
    // bytes past the marker.
    qsizetype p = seg + 18;
    // 12 bytes is the smallest resource header: 8BIM, a 2-byte id, a 2-byte empty name and a
    // 4-byte size.
    while (p + 12 <= segEnd) {
        if (std::memcmp(jpeg.constData() + p, "8BIM", 4) != 0)
            return jpeg;
        const uint32_t id = be16(jpeg, p + 4);
        const uint32_t nameLength = at(jpeg, p + 6);
        // The name is a length byte plus its characters, padded to an even total: length 0 takes 2
        // bytes, 3 takes 4 and 4 takes 6.
        const qsizetype nameTotal = qsizetype((nameLength + 2) & ~1u);
        if (p + 6 + nameTotal + 4 > segEnd)
            return jpeg;
        const uint32_t size = be32(jpeg, p + 6 + nameTotal);
        const qsizetype dataStart = p + 6 + nameTotal + 4;
        // Compared as a subtraction so that a huge 32-bit size cannot push dataStart + size past
        // the check.
        if (qsizetype(size) > segEnd - dataStart)
            return jpeg;
        const qsizetype dataEnd = dataStart + qsizetype(size);
        // The first resource with this id and an empty name decides the result; resources with
        // this id and a name are skipped.
        if (id == 0x0404 && nameLength == 0) {
            // Nothing to do when the size is even or a zero byte already follows the data.
            if (!(size & 1) || (dataEnd < jpeg.size() && at(jpeg, dataEnd) == 0))
                return jpeg;
            // The pad byte is missing. A zero at the segment's end (after the data) is dropped so the
            // segment keeps its length; otherwise the segment grows by one.
            const bool dropLast = segEnd - 1 > dataEnd && at(jpeg, segEnd - 1) == 0;
            // Growing the segment must keep its 16-bit length field valid.
            if (!dropLast && length + 1 > 0xFFFF)
                return jpeg;
            QByteArray out;
            out.reserve(jpeg.size() + 1);
            out.append(jpeg.constData(), dataEnd);
            out.append('\0');
            if (dropLast) {
                out.append(jpeg.constData() + dataEnd, segEnd - 1 - dataEnd);
                out.append(jpeg.constData() + segEnd, jpeg.size() - segEnd);
            } else {
                out.append(jpeg.constData() + dataEnd, jpeg.size() - dataEnd);
                // When growing, the length field at seg+2 is rewritten, so a length of 256
                // (0x0100) becomes 257 (0x0101).
                out.data()[seg + 2] = char(((length + 1) >> 8) & 0xFF);
                out.data()[seg + 3] = char((length + 1) & 0xFF);
            }
            if (changed)
                *changed = true;
            return out;
        }
        // The next resource follows the data and, when the size is odd, its pad byte.
        p = dataEnd + (size & 1);
    }
    return jpeg;
}

QByteArray setExifDates(const QByteArray &tiff, const QByteArray &dateTimeOriginal,
                        const QByteArray &dateTimeDigitized, bool *changed)
{
    if (changed)
        *changed = false;
    const qsizetype n = tiff.size();
    // Nothing to set, or too short for the 8-byte header of byte-order mark, magic 42 and first
    // directory offset.
    if ((dateTimeOriginal.isEmpty() && dateTimeDigitized.isEmpty()) || n < 8)
        return tiff;
    bool le;
    if (tiff.startsWith("II"))
        le = true;
    else if (tiff.startsWith("MM"))
        le = false;
    else
        return tiff;
    if (rd<uint16_t>(tiff, 2, le) != 42) // BigTIFF (43) and foreign files are left alone
        return tiff;
    const qsizetype ifd0 = rd<uint32_t>(tiff, 4, le);
    // Offsets below 8 would point into the header.
    if (ifd0 < 8 || ifd0 + 2 > n)
        return tiff;
    const qsizetype count0 = rd<uint16_t>(tiff, ifd0, le);
    // A directory is a 2-byte count followed by 12-byte entries, and all of them must lie within
    // the data.
    if (ifd0 + 2 + 12 * count0 > n)
        return tiff;
    qsizetype pointerEntry = -1;
    for (qsizetype i = 0; i < count0; ++i) {
        const qsizetype e = ifd0 + 2 + 12 * i;
        // Looks in the first directory for the entry whose 4-byte value at +8 is the EXIF
        // directory's offset.
        if (rd<uint16_t>(tiff, e, le) == 34665) {
            pointerEntry = e;
            break;
        }
    }
    if (pointerEntry < 0)
        return tiff;
    const qsizetype exifIfd = rd<uint32_t>(tiff, pointerEntry + 8, le);
    if (exifIfd == 0 || exifIfd + 2 > n)
        return tiff;
    const qsizetype count = rd<uint16_t>(tiff, exifIfd, le);
    if (exifIfd + 2 + 12 * count > n)
        return tiff;

    struct Entry
    {
        uint16_t tag;
        QByteArray bytes; // 12 bytes in file order
    };
    std::vector<Entry> entries;
    // Every other entry keeps its 12 raw bytes, and any offsets in them still reach their data
    // because the output begins with the whole input. Both date tags are dropped here, so an empty
    // date text leaves that tag out of the new directory.
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype e = exifIfd + 2 + 12 * i;
        const uint16_t tag = rd<uint16_t>(tiff, e, le);
        if (tag != 36867 && tag != 36868)
            entries.push_back({tag, tiff.mid(e, 12)});
    }
    // The value block starts on an even offset, so the new directory does too.
    const qsizetype base = n + (n & 1);
    QByteArray block;
    // Each date becomes a type-2 entry with count 20 whose value sits in block at base plus the
    // bytes already there, so a second date lands 20 bytes after the first.
    auto addDate = [&](uint16_t tag, const QByteArray &text) {
        if (text.isEmpty())
            return;
        QByteArray e(12, '\0');
        wr<uint16_t>(e.data(), tag, le);
        wr<uint16_t>(e.data() + 2, 2, le);
        wr<uint32_t>(e.data() + 4, 20, le);
        wr<uint32_t>(e.data() + 8, uint32_t(base + block.size()), le);
        // At most 19 characters are kept and zeros fill the rest, so the value always ends in at
        // least one zero; a 10-character text gets 10 zeros.
        QByteArray value = text.left(19);
        value.append(QByteArray(20 - value.size(), '\0'));
        block.append(value);
        entries.push_back({tag, e});
    };
    addDate(36867, dateTimeOriginal);
    addDate(36868, dateTimeDigitized);
    // Directory entries go in ascending tag order; stable_sort keeps entries with equal tags in
    // the order they were read.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
    const qsizetype newIfd = base + block.size();
    // The new directory's offset is stored in 32 bits and its entry count in 16.
    if (newIfd + 2 + 12 * qsizetype(entries.size()) + 4 > qsizetype(UINT32_MAX) || entries.size() > 0xFFFF)
        return tiff;
    // The output is the input, a pad byte when its size is odd, the date values, then the count,
    // the entries and a zero next-directory offset; with n = 1001, two dates and 10 entries the
    // directory starts at 1042 and the result is 1168 bytes.
    QByteArray out = tiff;
    if (n & 1)
        out.append('\0');
    out.append(block);
    char word[4];
    wr<uint16_t>(word, uint16_t(entries.size()), le);
    out.append(word, 2);
    for (const Entry &e : entries)
        out.append(e.bytes);
    out.append(QByteArray(4, '\0'));
    // Only the pointer entry's value changes; the old EXIF directory stays in the file but is no
    // longer referenced.
    wr<uint32_t>(out.data() + pointerEntry + 8, uint32_t(newIfd), le);
    if (changed)
        *changed = true;
    return out;
}

namespace {

// Reads a file with one of the given extensions, repairs its bytes and writes them back when
// they changed.
bool patchFile(const QString &path, std::initializer_list<const char *> extensions,
               const std::function<QByteArray(const QByteArray &, bool *)> &repair, QString *error)
{
    // Takes the text after the last dot, lowercased, and a path without a dot is compared whole;
    // other extensions count as success without the file being opened.
    const QString suffix = path.section(QLatin1Char('.'), -1).toLower();
    if (std::none_of(extensions.begin(), extensions.end(),
                     [&](const char *e) { return suffix == QLatin1String(e); }))
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray data = f.readAll();
    f.close();
    bool changed = false;
    const QByteArray out = repair(data, &changed);
    // Unchanged bytes are not written back; a failed write gives false with *error set by
    // writeBack.
    return !changed || writeBack(path, out, error);
}

} // namespace

bool patchJpegIptc(const QString &path, QString *error)
{
    // padIptcResource already has the repair signature, so it is passed directly.
    return patchFile(path, {"jpg", "jpeg"}, padIptcResource, error);
}

bool patchTiffExifDates(const QString &path, const QString &dateTimeOriginal,
                        const QString &dateTimeDigitized, QString *error)
{
    // Checked here too so that the file is not even read when there is nothing to set.
    if (dateTimeOriginal.isEmpty() && dateTimeDigitized.isEmpty())
        return true;
    return patchFile(
        path, {"tif", "tiff"},
        [&](const QByteArray &data, bool *changed) {
            // Characters outside Latin-1 do not survive toLatin1, so only Latin-1 date text is
            // stored as given.
            return setExifDates(data, dateTimeOriginal.toLatin1(), dateTimeDigitized.toLatin1(), changed);
        },
        error);
}

} // namespace MetadataPatch
