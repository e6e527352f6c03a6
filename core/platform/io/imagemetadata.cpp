/*
 * Reads shooting data from image files and writes a source file's metadata into a newly encoded
 * target, both through exiv2, with HEIC EXIF taken from libheif. loadSource gathers a file's EXIF,
 * IPTC and XMP into a SourceMetadata. read turns that EXIF into ImageMetadata fields and lists the
 * XMP paths. write maps the target, copies the source's EXIF into it without the structure tags
 * (and, in merge mode, without most Photo tags), and sets software, orientation, resolution, size
 * and colour space. It then replaces the target with exiv2's rewritten buffer.
 */
#include "platform/io/imagemetadata.h"

#include "environment/fileutils.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/tifftags.h"

#include <QFile>

#include <climits>
#include <cmath>
#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <libheif/heif.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // exiv2 0.27 hands out std::auto_ptr

namespace {

// exiv2's XMP toolkit is shared by every thread; it takes this lock around its work.
void xmpLock(void *data, bool lock)
{
    // data is the mutex handed to XmpParser::initialize; exiv2 calls this with lock true before
    // its XMP work and false after it.
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

void initExiv2()
{
    // Both statics live for the whole process, so the mutex stays valid for every later lock call,
    // and call_once runs the setup once even when several threads load files at the same time.
    static std::once_flag once;
    static std::mutex xmpMutex;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(xmpLock, &xmpMutex);
    });
}

struct SourceMetadata
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

// HEIC: the EXIF block of the primary image (a 4-byte offset to the TIFF header, then the data).
// False with *error set when the file has no readable primary image; a damaged EXIF block is left
// out.
bool readHeicExif(const QString &path, Exiv2::ExifData &exif, QString *error)
{
    // The context is freed on every path; the handle is released only when it was obtained.
    heif_context *ctx = heif_context_alloc();
    heif_image_handle *handle = nullptr;
    bool ok = false;
    if (heif_context_read_from_file(ctx, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
        ok = true;
        heif_item_id id = 0;
        // Asks for at most one ID, so only the first Exif block is decoded.
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) == 1) {
            const size_t size = heif_image_handle_get_metadata_size(handle, id);
            std::vector<Exiv2::byte> block(size);
            if (size > 4 && heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok) {
                // The first four bytes are a big-endian offset. For example, bytes 00 00 00 06
                // give skip 6, so decoding starts at block[10] with size - 10 bytes.
                const uint32_t skip = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) |
                                      (uint32_t(block[2]) << 8) | uint32_t(block[3]);
                // size > 4 keeps size - 4 from wrapping, and skip < size - 4 keeps the start
                // inside the block with at least one byte to decode.
                if (skip < size - 4) {
                    try {
                        Exiv2::ExifParser::decode(exif, block.data() + 4 + skip, uint32_t(size - 4 - skip));
                    } catch (const Exiv2::AnyError &) {
                        // A damaged EXIF block: the picture has no shooting data.
                    }
                }
            }
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(ctx);
    if (!ok && error)
        *error = QStringLiteral("not a readable HEIC file");
    return ok;
}

// The metadata of a source file; false with *error set (and *out left empty) when it cannot be
// read.
bool loadSource(const QString &path, SourceMetadata *out, QString *error)
{
    // Must precede any exiv2 call; read and write both reach exiv2 only through here first.
    initExiv2();
    // HEIC files fill only exif; iptc and xmp stay empty.
    if (ImageCodecs::kindOfFile(path) == ImageCodecs::FileKind::Heic)
        return readHeicExif(path, out->exif, error);
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        // A null image means exiv2 recognised no format it handles.
        if (!image.get()) {
            if (error)
                *error = QStringLiteral("unsupported file type");
            return false;
        }
        image->readMetadata();
        out->exif = image->exifData();
        out->iptc = image->iptcData();
        out->xmp = image->xmpData();
        return true;
    } catch (const Exiv2::AnyError &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

// Returns null both for absent keys and for entries without values, so callers can read index 0
// without checking.
const Exiv2::Exifdatum *find(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() || it->count() == 0 ? nullptr : &*it;
}

// Rational types are divided by hand so a zero denominator is refused; other types go through
// toFloat. *out is written only on success. Example: FNumber 28/10 gives 2.8.
bool number(const Exiv2::ExifData &exif, const char *key, double *out)
{
    const Exiv2::Exifdatum *d = find(exif, key);
    if (!d)
        return false;
    const Exiv2::Rational r = d->toRational(0);
    double v = 0;
    if (d->typeId() == Exiv2::unsignedRational || d->typeId() == Exiv2::signedRational) {
        if (r.second == 0)
            return false;
        v = double(r.first) / double(r.second);
    } else {
        v = double(d->toFloat(0));
    }
    if (!std::isfinite(v))
        return false;
    *out = v;
    return true;
}

QString text(const Exiv2::ExifData &exif, const char *key)
{
    const Exiv2::Exifdatum *d = find(exif, key);
    if (!d)
        return QString();
    return QString::fromStdString(d->toString()).trimmed();
}

// Tags that describe the encoded image itself; the written file keeps its own.
bool isStructureTag(const Exiv2::Exifdatum &d)
{
    // Compared by tag number alone; the caller applies it only to the Image group.
    static const uint16_t tags[] = {0x00fe, 0x00ff, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x010a, 0x0111,
                                    0x0115, 0x0116, 0x0117, 0x011c, 0x0122, 0x0123, 0x0140, 0x0142, 0x0143,
                                    0x0144, 0x0145, 0x014a, 0x0152, 0x0153, 0x0154, 0x0155, 0x013d, 0x015b,
                                    0x0201, 0x0202, 0x8773, 0x0112, 0x011a, 0x011b, 0x0128, 0x0131};
    for (uint16_t t : tags)
        if (d.tag() == t)
            return true;
    return false;
}

} // namespace

double ImageMetadata::aperture() const
{
    if (hasFNumber)
        return fNumber;
    if (hasApertureValue)
        return std::pow(2.0, apertureValue / 2.0);
    return 0;
}

double ImageMetadata::shutterTime() const
{
    if (hasExposureTime)
        return exposureTime;
    // APEX shutter speed to seconds: ShutterSpeedValue 7 gives 2^-7 = 1/128 s.
    if (hasShutterSpeedValue)
        return std::pow(2.0, -shutterSpeedValue);
    return 0;
}

QString ImageMetadata::cameraModel() const
{
    if (make.isEmpty() && model.isEmpty())
        return QString();
    return QStringLiteral("%1 %2").arg(make, model);
}

int ImageMetadata::batchIso() const
{
    // A present ISO of 6400 gives 3200; a present 0 stays 0, distinct from -1 for none.
    return hasIso ? qMin(iso, 3200) : -1;
}

bool ImageMetadata::needsXmpMerge() const
{
    // The first path outside the listed namespaces decides; an empty list gives false.
    for (const QString &p : xmpPaths) {
        if (p.startsWith(QLatin1String("exif:")) || p.startsWith(QLatin1String("tiff:")) ||
            p.startsWith(QLatin1String("photoshop:")) || p == QLatin1String("xmp:CreatorTool"))
            continue;
        return true;
    }
    return false;
}

namespace ImageMetadataIO {

const QStringList &xmpPathsRemovedBeforeMerge()
{
    // Built once on first call; the reference stays valid for the program's life.
    static const QStringList paths = {
        QStringLiteral("tiff:XResolution"),     QStringLiteral("tiff:YResolution"),
        QStringLiteral("exif:PixelYDimension"), QStringLiteral("exif:PixelXDimension"),
        QStringLiteral("tiff:Orientation"),     QStringLiteral("tiff:ResolutionUnit"),
        QStringLiteral("exif:ColorSpace"),      QStringLiteral("xmp:CreatorTool"),
        QStringLiteral("tiff:DateTime")};
    return paths;
}

const QStringList &exifKeysKeptOnMerge()
{
    static const QStringList keys = {QStringLiteral("PixelXDimension"),  QStringLiteral("PixelYDimension"),
                                     QStringLiteral("DateTimeOriginal"), QStringLiteral("DateTimeDigitized"),
                                     QStringLiteral("DateTime"),         QStringLiteral("ColorSpace")};
    return keys;
}

ImageMetadata read(const QString &path, QString *error)
{
    ImageMetadata m;
    SourceMetadata src;
    // When the metadata cannot be read, *error is set there and src stays empty, so every field
    // below keeps its default.
    loadSource(path, &src, error);
    const Exiv2::ExifData &e = src.exif;
    if (const Exiv2::Exifdatum *d = find(e, "Exif.Image.Orientation")) {
        // EXIF defines 1 to 8; any other value leaves the picture as stored (a negative value
        // would otherwise be taken for an inverse transform).
        const long value = d->toLong(0);
        m.hasOrientation = true;
        m.orientation = value >= 1 && value <= 8 ? int(value) : 1;
    }
    if (const Exiv2::Exifdatum *d = find(e, "Exif.Photo.ISOSpeedRatings")) {
        m.hasIso = true;
        // Only the first value of the ratings is kept.
        m.iso = int(d->toLong(0));
    }
    if (const Exiv2::Exifdatum *d = find(e, "Exif.Photo.Flash")) {
        m.hasFlash = true;
        m.flash = int(d->toLong(0));
    }
    m.lensModel = text(e, "Exif.Photo.LensModel");
    m.hasFNumber = number(e, "Exif.Photo.FNumber", &m.fNumber);
    m.hasApertureValue = number(e, "Exif.Photo.ApertureValue", &m.apertureValue);
    m.hasExposureTime = number(e, "Exif.Photo.ExposureTime", &m.exposureTime);
    m.hasShutterSpeedValue = number(e, "Exif.Photo.ShutterSpeedValue", &m.shutterSpeedValue);
    // No has-flag for these: a missing entry leaves 0.
    number(e, "Exif.Photo.FocalLength", &m.focalLength);
    number(e, "Exif.Photo.ExposureBiasValue", &m.exposureBias);
    m.make = text(e, "Exif.Image.Make");
    m.model = text(e, "Exif.Image.Model");
    m.software = text(e, "Exif.Image.Software");
    // Y is read only when X succeeds; if X succeeds and Y does not, xResolution holds a value
    // while hasResolution is false.
    m.hasResolution = number(e, "Exif.Image.XResolution", &m.xResolution) &&
                      number(e, "Exif.Image.YResolution", &m.yResolution);
    double unit = 0;
    // Read through number, so a stored unit is converted to double and truncated back.
    if (number(e, "Exif.Image.ResolutionUnit", &unit))
        m.resolutionUnit = int(unit);
    m.dateTime = text(e, "Exif.Image.DateTime");
    m.dateTimeOriginal = text(e, "Exif.Photo.DateTimeOriginal");
    m.dateTimeDigitized = text(e, "Exif.Photo.DateTimeDigitized");
    for (const Exiv2::Xmpdatum &x : src.xmp)
        m.xmpPaths << QString::fromStdString(x.groupName() + ":" + x.tagName());
    return m;
}

namespace {

bool xmpRemoved(const Exiv2::Xmpdatum &x)
{
    const QString path = QString::fromStdString(x.groupName() + ":" + x.tagName());
    return xmpPathsRemovedBeforeMerge().contains(path);
}

} // namespace

bool write(const QString &target, const QString &source, const OutputMetadata &out, QString *error)
{
    // A source without readable metadata gives the target only the changes.
    SourceMetadata src;
    // The return value is ignored: on failure src stays empty and only the changes below are
    // written.
    loadSource(source, &src, nullptr);
    // The target is read whole and its metadata written in memory; the result then replaces the
    // file in one checked write (FileUtils::replaceFile). Writing in place would leave a short
    // write on a full disk unreported and the file cut short.
    QFile in;
    QString openError;
    if (!FileUtils::openRegularFile(in, target, -1, false, &openError)) {
        if (error)
            *error = openError;
        return false;
    }
    // Mapped, not copied: the file can be as large as the image. Privately, as exiv2 may change
    // the data in place; the file itself is only ever replaced.
    const qint64 size = in.size();
    // exiv2 takes the length as long, so sizes from LONG_MAX up are refused, as is an empty file.
    uchar *original = size > 0 && size < LONG_MAX ? in.map(0, size, QFileDevice::MapPrivateOption) : nullptr;
    if (!original) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(target);
        return false;
    }
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(original), long(size));
        if (!image.get()) {
            if (error)
                *error = QStringLiteral("unsupported file type");
            return false;
        }
        image->readMetadata(); // keeps the target's ICC profile and image structure
        Exiv2::ExifData exif = image->exifData();
        // Only the Image, Photo, GPSInfo and Iop groups are copied; maker notes and thumbnail
        // groups are not. In merge mode, for example, Photo.ExposureTime is skipped while
        // Photo.DateTimeOriginal is copied; GPS and Iop entries are always copied.
        for (const Exiv2::Exifdatum &d : src.exif) {
            const std::string group = d.groupName();
            if (group != "Image" && group != "Photo" && group != "GPSInfo" && group != "Iop")
                continue;
            if (group == "Image" && isStructureTag(d))
                continue;
            if (out.merge && group == "Photo" &&
                !exifKeysKeptOnMerge().contains(QString::fromStdString(d.tagName())))
                continue;
            // Overwrites any entry of the same key that the target already had.
            exif[d.key()] = d.value();
        }
        // Set even when out.software is empty.
        exif["Exif.Image.Software"] = out.software.toStdString();
        // Without fixOrientation and without a source orientation, the target's own entry, if any,
        // stays.
        if (out.fixOrientation) {
            exif["Exif.Image.Orientation"] = uint16_t(1);
        } else if (const Exiv2::Exifdatum *o = find(src.exif, "Exif.Image.Orientation")) {
            exif["Exif.Image.Orientation"] = uint16_t(o->toLong(0));
        }
        auto rational = [](double v) {
            // Negative resolutions are clamped to 0 before the conversion.
            const Rational r = rationalFromFloat(std::max(0.0, v));
            return Exiv2::URational(uint32_t(r.numerator), uint32_t(r.denominator));
        };
        exif["Exif.Image.XResolution"] = rational(out.dpiX);
        exif["Exif.Image.YResolution"] = rational(out.dpiY);
        // EXIF unit 2 is inches, matching dpiX and dpiY.
        exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
        // When either side is missing, the target's own dimensions, or those copied from the
        // source's Photo group in non-merge mode, stay.
        if (out.width > 0 && out.height > 0) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(out.width);
            exif["Exif.Photo.PixelYDimension"] = uint32_t(out.height);
        }
        exif["Exif.Photo.ColorSpace"] = uint16_t(out.sRGB ? 1 : 0xFFFF);
        image->setExifData(exif);
        // Replaces the target's IPTC; an unreadable source leaves it empty.
        image->setIptcData(src.iptc);
        // Starts empty, so without merge the target ends up with no XMP at all.
        Exiv2::XmpData xmp;
        if (out.merge) {
            for (const Exiv2::Xmpdatum &x : src.xmp)
                if (!xmpRemoved(x))
                    xmp.add(x);
            if (out.fixOrientation)
                xmp["Xmp.tiff.Orientation"] = "1";
        }
        image->setXmpData(xmp);
        // Rewrites the file into exiv2's memory buffer; the mapped original is left as it was.
        image->writeMetadata();
        // The new file is the image's memory buffer, written out without a further copy.
        Exiv2::BasicIo &io = image->io();
        const size_t length = io.size();
        // open() returns 0 on success; the buffer is mapped read-only.
        const Exiv2::byte *bytes = length > 0 && io.open() == 0 ? io.mmap(false) : nullptr;
        if (!bytes) {
            if (error)
                *error = QStringLiteral("metadata could not be written");
            return false;
        }
        ReplacingFile file(target, true);
        // Short-circuits: nothing is written unless the file opened, and nothing is committed
        // unless the whole buffer was written.
        const bool ok = file.isOpen() && file.write(reinterpret_cast<const char *>(bytes), qint64(length)) &&
                        file.commit();
        // Unmapped and closed whether or not the replacement succeeded, before the result is
        // returned.
        io.munmap();
        io.close();
        if (!ok && error)
            *error = file.errorString();
        return ok;
    } catch (const Exiv2::AnyError &e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
}

} // namespace ImageMetadataIO
