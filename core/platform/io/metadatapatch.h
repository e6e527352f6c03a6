#pragma once

// Repairs of written files' metadata: the pad byte of an odd-sized IPTC resource in a JPEG's
// Photoshop segment, and the two EXIF dates of a TIFF.

#include <QByteArray>
#include <QString>

namespace MetadataPatch {

// The repaired bytes of a JPEG whose first IPTC resource (8BIM 0x0404, empty name) has an odd size
// and no pad byte; the input unchanged when nothing needs doing or the data is malformed.
QByteArray padIptcResource(const QByteArray &jpeg, bool *changed);
// The TIFF with a new EXIF directory holding the two dates (empty ones are left out); the input
// unchanged for foreign, BigTIFF or damaged files and files without an EXIF directory.
QByteArray setExifDates(const QByteArray &tiff, const QByteArray &dateTimeOriginal,
                        const QByteArray &dateTimeDigitized, bool *changed);

// The same on files (written atomically; files of other extensions are left alone). True when the
// file needed nothing or was repaired; false with *error set when it could not be read or written.
bool patchJpegIptc(const QString &path, QString *error = nullptr);
bool patchTiffExifDates(const QString &path, const QString &dateTimeOriginal,
                        const QString &dateTimeDigitized, QString *error = nullptr);

} // namespace MetadataPatch
