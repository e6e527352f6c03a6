#pragma once

// Repairs of written files' metadata: the pad byte of an odd-sized IPTC resource in a JPEG's
// Photoshop segment, and the two EXIF dates of a TIFF.

#include <QByteArray>
#include <QString>

namespace MetadataPatch {

enum class Result { Unchanged, Patched, Failed };

// The repaired bytes of a JPEG whose first IPTC resource (8BIM 0x0404, empty name) has an odd size
// and no pad byte; the input unchanged when nothing needs doing or the data is malformed.
QByteArray padIptcResource(const QByteArray &jpeg, bool *changed);
// The TIFF with a new EXIF directory holding the two dates (empty ones are left out); the input
// unchanged for foreign, BigTIFF or damaged files and files without an EXIF directory.
QByteArray setExifDates(const QByteArray &tiff, const QByteArray &dateTimeOriginal,
                        const QByteArray &dateTimeDigitized, bool *changed);

// The same on files (written atomically).
Result patchJpegIptc(const QString &path);
Result patchTiffExifDates(const QString &path, const QString &dateTimeOriginal, const QString &dateTimeDigitized);

} // namespace MetadataPatch
