/*
 * Tests two byte-level metadata patches: padding an odd-sized, unnamed 0x0404 Photoshop resource
 * inside a JPEG's APP13 segment, and moving a TIFF's EXIF directory to the end of the file with
 * new original and digitized dates. The helpers build JPEG bytes by hand, so each row controls
 * segment lengths and resource sizes exactly. Both patches are checked on bytes and on files, and
 * unchanged cases must give back the input byte for byte. The file patches must return true even
 * when they change nothing. They must also replace the whole file, both through a symbolic link
 * and on a full disk.
 */
#include "vortest.h"

#include "fixtures.h"
#include "platform/io/imagecodecs.h"
#include "platform/io/metadatapatch.h"
#include "platform/pipeline/bitmaputils.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Two bytes, most significant first; only the low 16 bits of v are kept, e.g. 0x1234 gives 0x12
// 0x34.
QByteArray be16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char((v >> 8) & 0xFF);
    b[1] = char(v & 0xFF);
    return b;
}

QByteArray be32(uint32_t v)
{
    // Big-endian 32 bits built from two big-endian halves, e.g. 0x00010002 gives 00 01 00 02.
    return be16(int(v >> 16)) + be16(int(v & 0xFFFF));
}

// One Photoshop image resource with an empty name.
QByteArray resource(int id, const QByteArray &data, bool pad)
{
    // The header is 12 bytes: signature, id, a zero-length name with its pad byte, then the size.
    // The size records the data length without any pad.
    QByteArray r = "8BIM" + be16(id) + QByteArray(2, '\0') + be32(uint32_t(data.size())) + data;
    // Only odd data gets a pad, so a resource with 3 data bytes and pad set is 16 bytes, while one
    // with 16 data bytes is 28 whatever pad says.
    if (pad && (data.size() & 1))
        r.append('\0');
    return r;
}

// SOI, an APP1 filler, the APP13 segment with the given resources (plus extra trailing bytes),
// then a minimal rest of a file.
QByteArray jpegWith(const QByteArray &resources, const QByteArray &trailing = {}, int lengthOverride = -1)
{
    // The signature plus its terminating zero is 14 bytes, and it counts toward the segment
    // length.
    const QByteArray payload = QByteArray("Photoshop 3.0", 14) + resources + trailing;
    // A JPEG segment length counts its own two bytes but not the marker. lengthOverride lets a row
    // declare a length that differs from the bytes present.
    const int length = lengthOverride >= 0 ? lengthOverride : payload.size() + 2;
    // The APP1 length of 8 covers its 2 length bytes and the 6 signature bytes, so a scanner must
    // step over this segment to reach APP13.
    QByteArray app1 = QByteArray("\xFF\xE1", 2) + be16(8) + QByteArray("Exif\0\0", 6);
    // After APP13 come a scan header of length 2, two data bytes and the end-of-image marker.
    return QByteArray("\xFF\xD8", 2) + app1 + QByteArray("\xFF\xED", 2) + be16(length) + payload +
           QByteArray("\xFF\xDA\x00\x02\x11\x22\xFF\xD9", 8);
}

} // namespace

class TestMetadataPatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void iptcPad_data()
    {
        QTest::addColumn<QByteArray>("input");
        // An empty expected value means the patch must report no change and return the input as it
        // is.
        QTest::addColumn<QByteArray>("expected"); // empty: unchanged

        const QByteArray odd = resource(0x0404, "\x1c\x02\x05", false);
        // Sixteen data bytes is even, so this resource never gets a pad; it only moves when the
        // resource before it grows.
        const QByteArray next = resource(0x0425, QByteArray(16, 'x'), true);
        // Odd size followed by a non-zero byte: a pad is inserted and the segment grows by one.
        const QByteArray fixedNext = resource(0x0404, "\x1c\x02\x05", true) + next;
        // The input payload is 14 + 15 + 28 = 57 bytes with a length of 59. The patched payload is
        // 58 bytes with a length of 60.
        QTest::newRow("odd size, next resource follows") << jpegWith(odd + next) << jpegWith(fixedNext);
        // Odd size with a zero at the segment's end: the zero is dropped, the length stays.
        QTest::newRow("odd size, zero at segment end")
            << jpegWith(odd + next, QByteArray(1, '\0'))
            << jpegWith(fixedNext, QByteArray(), int(14 + fixedNext.size() + 2));
        // The data runs to the segment's end: the pad goes inside a segment one byte longer.
        QTest::newRow("odd size at segment end")
            << jpegWith(odd) << jpegWith(resource(0x0404, "\x1c\x02\x05", true));
        // Four data bytes, one of them zero, is an even size, so nothing is padded.
        QTest::newRow("even size") << jpegWith(resource(0x0404, QByteArray("\x1c\x02\x05\x00", 4), false) +
                                               next)
                                   << QByteArray();
        QTest::newRow("already padded")
            << jpegWith(resource(0x0404, "\x1c\x02\x05", true) + next) << QByteArray();
        // The name field here is a length byte of 1 and one character. That makes this a named
        // resource, and it is left alone.
        QTest::newRow("named resource is not the IPTC block")
            << jpegWith("8BIM" + be16(0x0404) + QByteArray("\x01N", 2) + be32(3) + "abc" + next)
            << QByteArray();
        // A segment of 0xFFFF bytes cannot grow.
        const QByteArray big = resource(0x0425, QByteArray(0xFFFF - 2 - 14 - 12 - 3 - 12, 'y'), false);
        // The big resource holds 65492 bytes, so the payload is 14 + 65504 + 15 = 65533 and the
        // length field is exactly 0xFFFF. One more byte would not fit the 16-bit field, so nothing
        // changes.
        QTest::newRow("segment at 0xFFFF") << jpegWith(big + odd) << QByteArray();
        // A declared length of 0x4000 runs past the end of these bytes, and the patch leaves them
        // unchanged.
        QTest::newRow("length beyond the file") << jpegWith(odd + next, {}, 0x4000) << QByteArray();
        // A size of 0x7FFFFFF1 is odd but far larger than the segment, so the resource is not
        // padded.
        QTest::newRow("resource size beyond segment")
            << jpegWith("8BIM" + be16(0x0404) + QByteArray(2, '\0') + be32(0x7FFFFFF1) + "abc")
            << QByteArray();
        // Photoshop bytes inside another segment are not a segment.
        QByteArray hidden = QByteArray("\xFF\xD8\xFF\xE1", 4);
        // These bytes look like an APP13 header but sit inside APP1's data. A scanner that follows
        // segment lengths passes over them.
        const QByteArray inner =
            QByteArray("\xFF\xED\x00\x20Photoshop 3.0", 18) + QByteArray(1, '\0') + odd + "ZZ";
        // The APP1 length covers the whole inner block, and the file ends right after it without
        // any real APP13.
        hidden += be16(inner.size() + 2) + inner + QByteArray("\xFF\xD9", 2);
        QTest::newRow("no APP13 segment, only look-alike bytes") << hidden << QByteArray();
        // Without the start-of-image marker the input comes back unchanged.
        QTest::newRow("not a jpeg") << QByteArray("GIF89a....") << QByteArray();
    }

    void iptcPad()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // Starting from true checks that the patch writes false on every unchanged row rather than
        // leaving the flag alone.
        bool changed = true;
        const QByteArray out = MetadataPatch::padIptcResource(input, &changed);
        QCOMPARE(changed, !expected.isEmpty());
        // Unchanged rows are compared with the input itself, so the returned bytes must equal it
        // exactly.
        QCOMPARE(out, expected.isEmpty() ? input : expected);
        // The file form: only JPEG names are touched.
        const QString jpg = m_dir.filePath(QStringLiteral("p.jpg"));
        const QString other = m_dir.filePath(QStringLiteral("p.png"));
        QVERIFY(fixtures::writeAll(jpg, input));
        // The same bytes are also written under a .png name.
        QVERIFY(fixtures::writeAll(other, input));
        QVERIFY(BitmapUtils::patchJPEG_8BIM_IPTC(jpg));
        // The call succeeds for the .png name as well, but that file's bytes must stay as written.
        QVERIFY(BitmapUtils::patchJPEG_8BIM_IPTC(other));
        // The file form must produce exactly the bytes that padIptcResource returned.
        QCOMPARE(fixtures::readAll(jpg), out);
        QCOMPARE(fixtures::readAll(other), input);
    }

    // A patch replaces the file whole: on a full disk it fails and leaves the file as it was,
    // and through a link it patches the linked file and keeps the link.
    void patchIsWholeOrNothing()
    {
        const QByteArray odd = resource(0x0404, "\x1c\x02\x05", false);
        const QByteArray next = resource(0x0425, QByteArray(6000, 'x'), true);
        const QByteArray input = jpegWith(odd + next);
        bool changed = false;
        const QByteArray patched = MetadataPatch::padIptcResource(input, &changed);
        // This guards the comparisons below: if the input needed no change, an untouched file
        // would pass them.
        QVERIFY(changed && patched != input);

        const QString target = m_dir.filePath(QStringLiteral("linked-target.jpg"));
        const QString link = m_dir.filePath(QStringLiteral("link.jpg"));
        QVERIFY(fixtures::writeAll(target, input));
        QVERIFY(QFile::link(target, link));
        QVERIFY(MetadataPatch::patchJpegIptc(link));
        // The link must still be a link afterwards, and the patched bytes must be in the file it
        // points to.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fixtures::readAll(target), patched);

        const QString folder = m_dir.filePath(QStringLiteral("full"));
        // A 1 MiB file system at folder. If it cannot be set up, the test is skipped with the
        // reason it reports.
        vortest::SmallFileSystem disk(folder, 1024 * 1024);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(disk.error()));
        const QString path = folder + QStringLiteral("/p.jpg");
        QVERIFY(fixtures::writeAll(path, input));
        // Fills the rest of the disk with the .filler file, so the patched copy cannot be written.
        QVERIFY(disk.leaveFree(0));
        QString error;
        QVERIFY(!MetadataPatch::patchJpegIptc(path, &error));
        QVERIFY(!error.isEmpty());
        // On failure an error text is given and the original bytes stay in place.
        QCOMPARE(fixtures::readAll(path), input);
        // Only the filler and the original remain, so the failed patch leaves no other file
        // behind. QDir::Hidden makes dot files count here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".filler"), QStringLiteral("p.jpg")}));
    }

    void exifDates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("changed");
        QTest::newRow("little-endian with exif directory") << "le" << true;
        // Width 3 and possibly an appended zero give this row an odd file length.
        QTest::newRow("odd file length") << "odd" << true;
        QTest::newRow("big-endian") << "be" << true;
        QTest::newRow("no exif pointer") << "noexif" << false;
        QTest::newRow("truncated exif directory") << "truncated" << false;
        QTest::newRow("entry count beyond file") << "hugecount" << false;
        QTest::newRow("bigtiff") << "bigtiff" << false;
        QTest::newRow("foreign file") << "foreign" << false;
    }

    void exifDates()
    {
        QFETCH(QString, kind);
        QFETCH(bool, changed);
        const QString p = m_dir.filePath(QStringLiteral("d.tif"));
        // Every row writes the same path, so the previous row's file is removed first.
        QFile::remove(p);
        if (kind == QLatin1String("foreign")) {
            // A JPEG stored under a .tif name; the patch must leave it unchanged.
            QVERIFY(fixtures::writeJpegComponents(p, 8, 8, 3));
        } else if (kind == QLatin1String("bigtiff") || kind == QLatin1String("be")) {
            // libtiff's "8" mode writes BigTIFF, "b" big-endian classic TIFF.
            TIFF *tif = TIFFOpen(QFile::encodeName(p).constData(), kind == QLatin1String("be") ? "wb" : "w8");
            QVERIFY(tif);
            // libtiff writes a single row of four 8-bit grey pixels.
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            uint8_t row[4] = {1, 2, 3, 4};
            TIFFWriteScanline(tif, row, 0, 0);
            TIFFClose(tif);
        } else {
            // The pattern is 3 wide for the odd row and 4 wide otherwise, 3 high in both cases.
            QVERIFY(ImageCodecs::writeTiff(fixtures::pattern(kind == QLatin1String("odd") ? 3 : 4, 3), p,
                                           false, {}, 0, 0, nullptr));
        }
        // Only the le, odd, be, truncated and hugecount rows get an EXIF directory. noexif,
        // foreign and bigtiff go to the patch without one.
        if (kind != QLatin1String("noexif") && kind != QLatin1String("foreign") &&
            kind != QLatin1String("bigtiff")) {
            fixtures::editMetadata(p, [](Exiv2::ExifData &exif, Exiv2::XmpData &) {
                exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 60);
                exif["Exif.Photo.DateTimeOriginal"] = std::string("2001:01:01 01:01:01");
                exif["Exif.Photo.UserComment"] = std::string("charset=Ascii kept");
            });
        }
        QByteArray bytes = fixtures::readAll(p);
        // Appending a zero makes the length odd whatever length the writer produced.
        if (kind == QLatin1String("odd") && (bytes.size() % 2) == 0)
            bytes.append('\0'); // make the file length odd
        // The first two bytes give the TIFF byte order, "II" meaning little-endian.
        const bool le = bytes.startsWith("II");
        if (kind == QLatin1String("truncated") || kind == QLatin1String("hugecount")) {
            // Locate the EXIF directory through exiv2's offset tag and damage it.
            const Exiv2::ExifData exif = fixtures::exifOf(p);
            // The ExifTag value is the EXIF directory's offset from the start of the file.
            const uint32_t exifIfd = uint32_t(exif.findKey(Exiv2::ExifKey("Exif.Image.ExifTag"))->toLong(0));
            if (kind == QLatin1String("truncated")) {
                // Keeps the 2-byte entry count and one 12-byte entry, cutting off the remaining
                // entries and the next-directory offset.
                bytes.truncate(int(exifIfd) + 2 + 12);
            } else {
                // Writes 0x7F into the high byte of the entry count, which is the second byte in
                // little-endian order and the first in big-endian. The count becomes at least
                // 0x7F00 = 32512 entries, far past the end of the file.
                bytes[int(exifIfd) + (le ? 1 : 0)] = char(0x7F);
            }
        }
        QVERIFY(fixtures::writeAll(p, bytes));
        // The call must return true in every row, including those that must stay unchanged.
        QVERIFY(BitmapUtils::patchTIFF_ExifDateTimes(p, QStringLiteral("2024:05:06 07:08:09"),
                                                     QStringLiteral("2024:05:06 07:08:10")));
        const QByteArray after = fixtures::readAll(p);
        if (!changed) {
            // Rows that cannot be patched must keep every byte.
            QCOMPARE(after, bytes);
            return;
        }
        // Only the EXIF pointer's value changes in the old bytes; the rest is appended.
        QVERIFY(after.size() > bytes.size());
        int differing = 0;
        for (int i = 0; i < bytes.size(); ++i)
            differing += after[i] != bytes[i];
        // At most four old bytes may differ: the 32-bit ExifTag value, which now points at the
        // appended directory.
        QVERIFY2(differing <= 4, qPrintable(QString::number(differing)));
        const Exiv2::ExifData exif = fixtures::exifOf(p);
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.DateTimeOriginal"), std::string("2024:05:06 07:08:09"));
        QCOMPARE(fixtures::exifText(exif, "Exif.Photo.DateTimeDigitized"),
                 std::string("2024:05:06 07:08:10"));
        if (kind != QLatin1String("be")) {
            // In the other changed rows, exposure time and user comment must survive the move.
            QCOMPARE(fixtures::exifText(exif, "Exif.Photo.ExposureTime"), std::string("1/60"));
            QVERIFY(fixtures::exifText(exif, "Exif.Photo.UserComment").find("kept") != std::string::npos);
        }
        const uint32_t newIfd = uint32_t(exif.findKey(Exiv2::ExifKey("Exif.Image.ExifTag"))->toLong(0));
        // The new directory starts at an even offset no lower than the old file size. So an
        // odd-length file cannot have it placed right at its old end.
        QCOMPARE(newIfd % 2, 0u);
        QVERIFY(newIfd >= uint32_t(bytes.size()));
        // The image itself still decodes.
        QVERIFY(!ImageCodecs::decodeFile(p).image.isNull());
    }

    void exifDatesNeedADate()
    {
        const QString p = m_dir.filePath(QStringLiteral("n.tif"));
        QVERIFY(ImageCodecs::writeTiff(fixtures::pattern(4, 4), p, false, {}, 0, 0, nullptr));
        fixtures::editMetadata(p, [](Exiv2::ExifData &exif, Exiv2::XmpData &) {
            exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 60);
        });
        const QByteArray before = fixtures::readAll(p);
        // Both date strings are empty: the call returns true but must leave every byte as it was.
        QVERIFY(BitmapUtils::patchTIFF_ExifDateTimes(p, QString(), QString()));
        QCOMPARE(fixtures::readAll(p), before);
    }
};

VOR_TEST_MAIN(TestMetadataPatch)
#include "tst_metadatapatch.moc"
