// A host of the installed core library's C interface doing a whole job on fixtures it makes: a
// JPEG with EXIF and an Adobe RGB ICC profile, a DNG and a look in its own LUT folder. It creates a
// platform on the installed run-time folder (VORELLE_RUNTIME_DIR, from the package), loads the
// JPEG, reads its properties, a thumbnail and the histogram, corrects it with the default stack,
// the look and a built-in table, writes a cropped JPEG and TIFF through the batch output,
// develops the DNG, and checks every result.
// Usage: packagehost WORK_DIR LIBRAW_PATH; prints the library version and "ok".

#include <params/bvxdefaults.h>
#include <params/bvxfunctions.h>
#include <platform/bvxplatformapi.h>
#include <vorelleversion.h>

#include "dngwriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        ++g_failures;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
}

// An EXIF block (APP1 payload): Make, Model, Orientation and, in the EXIF directory, the ISO.
QByteArray exifBlock(const char *make, const char *model, int orientation, int iso)
{
    // A little-endian TIFF header. Every offset written below counts from this header, not from
    // the six-byte "Exif" prefix that is added in front of it at the end.
    QByteArray tiff("II*\0", 4);
    auto u16 = [&](int v) { tiff.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            tiff.append(char((v >> (8 * i)) & 0xff));
    };
    const QByteArray makeText = QByteArray(make) + '\0', modelText = QByteArray(model) + '\0';
    const int ifd0Entries = 4, exifEntries = 1;
    // The layout works out as follows. IFD0 sits at 8. The EXIF IFD follows IFD0's entry count,
    // its four 12-byte entries and its next-IFD link: 8 + 2 + 48 + 4 = 62. The strings come after
    // the EXIF IFD's single entry: 62 + 2 + 12 + 4 = 80. So Make starts at 80, and Model starts
    // right after Make and its terminating NUL.
    const quint32 ifd0 = 8, exifIfd = ifd0 + 2 + 12 * ifd0Entries + 4;
    const quint32 data = exifIfd + 2 + 12 * exifEntries + 4;
    u32(ifd0);
    u16(ifd0Entries);
    // Make and Model are ASCII (type 2) with counts that include the NUL. They are longer than
    // four bytes, so the entry holds their offset instead of the text.
    u16(0x010f), u16(2), u32(quint32(makeText.size())), u32(data);
    u16(0x0110), u16(2), u32(quint32(modelText.size())), u32(data + quint32(makeText.size()));
    // A single SHORT (type 3) fits in the four-byte value field, so it is written inline and
    // padded with a zero SHORT. The ISO entry in the EXIF IFD follows the same pattern.
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);
    // A LONG pointing at the EXIF IFD. Readers find the ISO only through this pointer.
    u16(0x8769), u16(4), u32(1), u32(exifIfd);
    // A next-IFD link of zero ends the chain after IFD0.
    u32(0);
    u16(exifEntries);
    u16(0x8827), u16(3), u32(1), u16(iso), u16(0);
    u32(0);
    // The strings must be appended in this order, because the Make and Model offsets above assume
    // Make comes first and Model follows it.
    tiff.append(makeText).append(modelText);
    return QByteArray("Exif\0\0", 6) + tiff;
}

// The payloads of a JPEG's APPn segments of one marker.
std::vector<QByteArray> appSegments(const QByteArray &jpeg, int marker)
{
    std::vector<QByteArray> found;
    // Starts just past the two-byte SOI marker.
    int pos = 2;
    // Each segment is FF, a marker byte and a big-endian length that counts its own two bytes. The
    // loop ends at the first byte that is not FF, or when fewer than four bytes remain.
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xff) {
        const int m = uchar(jpeg[pos + 1]);
        const int length = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        // SOS (0xDA) ends the headers, since entropy-coded data without lengths follows it. A
        // length below 2 would stop pos from advancing, so it also ends the scan.
        if (m == 0xda || length < 2)
            break;
        if (m == marker)
            found.push_back(jpeg.mid(pos + 4, length - 2));
        // Skips the two marker bytes plus the length. For example, a segment at pos 2 with length
        // 16 leads to the next one at 20.
        pos += 2 + length;
    }
    return found;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which looks the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the whole buffer was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 600 x 400 JPEG of colour gradients in Adobe RGB, stored sideways (EXIF orientation 6).
bool makeJpeg(const QString &path)
{
    // The channels stay within 0..255. For example, at x = 599 red is 40 + 599 * 160 / 600 = 199
    // and blue is 200 - 119 = 81.
    QImage image(600, 400, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x * 160 / 600, 60 + y * 150 / 400, 200 - x * 120 / 600));
    // Tagging the colour space makes Qt's writer embed the ICC profile. The fixture check and the
    // batch check both expect that profile.
    image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    if (!writer.write(image))
        return false;
    QByteArray jpeg = buffer.data();
    const QByteArray exif = exifBlock("Vorelle", "Fixture Cam", 6, 200);
    QByteArray segment("\xff\xe1", 2);
    // The APP1 length field counts its own two bytes plus the payload. Inserting at offset 2 puts
    // the segment directly after SOI, ahead of every segment Qt wrote.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    jpeg.insert(2, segment);
    return writeFile(path, jpeg);
}

// A look that inverts every colour, in the category "Looks" of the LUT folder's Output tree.
bool makeLook(const QString &lutDir)
{
    // mkpath also creates lutDir and Output when they are missing.
    if (!QDir().mkpath(lutDir + "/Output/Looks"))
        return false;
    // Two points per axis gives eight table entries.
    QByteArray cube("TITLE \"invert\"\nLUT_3D_SIZE 2\n");
    // Red varies fastest, then green, then blue, as the .cube order requires. Each output is 1
    // minus the input, so corner (0,0,0) maps to (1,1,1).
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                cube += QByteArray::number(1 - r) + ' ' + QByteArray::number(1 - g) + ' ' +
                        QByteArray::number(1 - b) + '\n';
    return writeFile(lutDir + "/Output/Looks/invert.cube", cube);
}

// The first three samples of every pixel of the platform's corrected preview.
std::vector<int> samplesOf(IBVXPlatform *p)
{
    std::vector<int> samples;
    BVXImageTransfer t{};
    // Any failure yields an empty list, which meanDifference turns into -1, so every check that
    // uses it fails.
    if (p->GetImage(&t, false, false) != 0 || !t.data[0] || t.width < 1 || t.height < 1)
        return samples;
    for (int y = 0; y < t.height; ++y) {
        // Rows are addressed through stride rather than width * bytesPerPixel, which allows for
        // padded rows. The size_t product keeps large images from overflowing int.
        const unsigned char *row = t.data[0] + std::size_t(y) * t.stride;
        for (int x = 0; x < t.width; ++x)
            for (int c = 0; c < 3; ++c)
                samples.push_back(row[x * t.bytesPerPixel + c]);
    }
    return samples;
}

// The mean absolute difference of two sample lists of one size (-1 otherwise), the second one
// inverted when asked.
double meanDifference(const std::vector<int> &a, const std::vector<int> &b, bool invertB = false)
{
    // -1 marks empty or mismatched lists. The callers require == 0 or >= 0, so -1 fails each of
    // their checks.
    if (a.empty() || a.size() != b.size())
        return -1;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - (invertB ? 255 - b[i] : b[i]));
    return sum / double(a.size());
}

// A one-layer correction stack over records the caller keeps.
struct Stack
{
    BVXParams params;
    BVXMask mask;
    BVXCropSettings crop;
    BVXParamsStack stack{};

    // The stack's pointers refer to this object's own members, so a Stack must stay where it was
    // built; a copy would still point into the original. The single mask covers the whole image,
    // and the crop is the library default.
    Stack()
    {
        BVX::initializeDefaultParams(&params);
        mask = BVX::defaultMask(0);
        mask.type = MASK_ALL;
        crop = BVX::defaultCrop();
        stack.count = 1;
        stack.params = &params;
        stack.masks = &mask;
        stack.crop = &crop;
    }
};

struct TiffFacts
{
    // Each field keeps its zero or empty default when libtiff reports the tag absent, so a missing
    // tag shows up as a failed check in main.
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, orientation = 0;
    uint32_t iccBytes = 0;
    bool exif = false;
    std::string model;
};

bool readTiff(const QString &path, TiffFacts *f)
{
    // encodeName gives the local 8-bit file name that libtiff's path-based open needs.
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return false;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f->width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f->height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &f->bits);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &f->orientation);
    void *icc = nullptr;
    // The ICC tag yields a byte count and a pointer into the open file's data. Only the count is
    // kept, because the pointer is not valid after TIFFClose.
    TIFFGetField(tif, TIFFTAG_ICCPROFILE, &f->iccBytes, &icc);
    toff_t exifOffset = 0;
    // EXIF counts as present only when the tag exists and its offset is nonzero.
    f->exif = TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) && exifOffset != 0;
    char *model = nullptr;
    if (TIFFGetField(tif, TIFFTAG_MODEL, &model) && model)
        f->model = model;
    TIFFClose(tif);
    // Returns true whenever the file opens. Tag contents are judged by the caller.
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Exit codes: 2 for missing arguments, 3 when a fixture cannot be made, 1 for any failed
    // check.
    if (argc < 3)
        return 2;
    std::printf("%s\n", VORELLE_VERSION);
    const QString work = QString::fromLocal8Bit(argv[1]);
    const QString jpeg = work + "/photo.jpg", dng = work + "/raw.dng", luts = work + "/luts";
    // The fixtures are rebuilt in WORK_DIR on every run, replacing earlier files.
    if (!QDir().mkpath(work) || !makeJpeg(jpeg) || !makeLook(luts) ||
        !dngfixture::write(QFile::encodeName(dng).toStdString()))
        return 3;
    {
        QImageReader fixture(jpeg);
        // Confirms Qt embedded the profile, so an ICC lost later is the platform's doing and not
        // the fixture's.
        check(fixture.read().colorSpace() == QColorSpace(QColorSpace::AdobeRgb),
              "the fixture carries its ICC");
    }
    const QByteArray jpegPath = QFile::encodeName(jpeg), dngPath = QFile::encodeName(dng);
    // One LibRaw handle is shared by every raw-capable call below. It is terminated only after the
    // platform is released.
    void *raw = BvxPlatformRawInit(argv[2]);
    check(raw != nullptr, "LibRaw opens");

    IBVXPlatform *p =
        BvxPlatformCreate("Vorelle Host", VORELLE_RUNTIME_DIR, QFile::encodeName(work).constData(),
                          QFile::encodeName(luts).constData(), false, 0);
    int a = 0, b = 0;
    // A non-null answer shows the engine library was found and loaded from the run-time folder.
    check(p->GetAutoSkintoneParameters(1, &a, &b) != nullptr, "the engine library is in the run-time folder");

    // Loading, properties, thumbnail, histogram.
    float scaling = 0;
    // A limit of 300 against the 600-pixel stored width gives a scaling of 300 / 600 = 0.5.
    check(p->LoadImageFromPath(jpegPath.constData(), nullptr, 300, &scaling, raw, nullptr, nullptr) == 0,
          "the JPEG loads");
    check(std::fabs(scaling - 0.5f) < 1e-6f, "the preview is scaled to 300");
    bool isRaw = true;
    std::string camera, lens;
    int width = 0, height = 0, iso = 0;
    check(p->GetImageProperties(&isRaw, &camera, &lens, &width, &height, &iso, nullptr, nullptr, nullptr,
                                nullptr) == 0,
          "properties");
    // The camera text is Make, a space and Model, taken from the fixture's EXIF.
    check(!isRaw && camera == "Vorelle Fixture Cam" && iso == 200, "camera and ISO from the EXIF");
    // The stored 600 x 400 pixels with orientation 6 are reported turned, as 400 x 600.
    check(width == 400 && height == 600, "the size is upright");
    BVXImageTransfer thumb{};
    int orientation = 0;
    check(p->CreateThumbnail(jpegPath.constData(), 160, &thumb, &orientation, raw) == 0, "thumbnail");
    // 160 is the long side. For 400 x 600 the short side is 160 * 400 / 600 = 106.67, cut to 106.
    // Orientation 1 shows the pixels are already turned.
    check(thumb.data[0] && thumb.height == 160 && thumb.width == 106 && orientation == 1,
          "upright thumbnail");
    // Releasing clears the record's data pointer.
    check(p->ReleaseThumbnail(&thumb) == 0 && !thumb.data[0], "thumbnail released");
    BVX_HISTOGRAM histogram{};
    check(p->GetHistogram(&histogram, nullptr, true, 0) == 0, "histogram");
    int filled = 0;
    // Counts the occupied luminance bins. The gradients spread over many bins, while an empty or
    // flat image would fill very few.
    for (int i = 0; i < 256; ++i)
        filled += histogram.luminance[i] > 0;
    check(filled > 20, "the histogram counts the gradients");

    // Corrections: the defaults, the same stack again, the look of the LUT folder, a built-in table.
    Stack plain;
    BVXDetector detector{};
    check(p->ApplyCorrection(&plain.stack, &detector, false) == 0, "correction with the defaults");
    const std::vector<int> plainSamples = samplesOf(p);
    // Here -1 means the repeated stack did no work, not that an error occurred. The next check
    // confirms the preview is unchanged.
    check(p->ApplyCorrection(&plain.stack, &detector, false) == -1, "the same stack again changes nothing");
    check(meanDifference(samplesOf(p), plainSamples) == 0, "the corrected image stays");
    const std::vector<std::string> looks = p->GetListOfLuts();
    // Exactly one look, since the LUT folder holds only invert.cube.
    check(looks.size() == 1, "the LUT folder's look is listed");
    Stack look;
    if (!looks.empty())
        look.params.outLUT = guidFromString(looks.front());
    look.params.boutLUT = true;
    look.params.bGroupLooks = true;
    look.params.iOutLUTstrength = 100;
    check(p->ApplyCorrection(&look.stack, &detector, false) == 0, "correction with the look");
    const double inverted = meanDifference(samplesOf(p), plainSamples, true);
    // The look should invert the default-corrected preview to within a mean of 4 levels out of
    // 255.
    check(inverted >= 0 && inverted < 4, "the look inverts the corrected image");
    Stack vibrancy;
    vibrancy.params.bBuiltinOutLutVibrancy = true;
    vibrancy.params.iBuiltinOutLutVibrancy = 100;
    vibrancy.params.bGroupColor = true;
    check(p->ApplyCorrection(&vibrancy.stack, &detector, false) == 0, "correction with a built-in table");
    const double vibrant = meanDifference(samplesOf(p), plainSamples);
    // The built-in table must move the preview by more than 2 levels on average, which shows it
    // actually applied.
    check(vibrant > 2, "the built-in table changes the image");

    // Batch output (the slot-8 operation): a cropped upright JPEG in the source's colour space and
    // a cropped 16-bit TIFF in the stored orientation.
    BVXSaveSettings save{};
    save.fJpegQuality = 0.9f;
    save.iColorSpace = 3;
    BVXCropSettings crop = BVX::defaultCrop();
    // Half the width and half the height around the default crop centre.
    crop.crop_w = 0.5f;
    crop.crop_h = 0.5f;
    const QString outJpeg = work + "/out/photo.jpg", outTiff = work + "/out/photo.tif";
    QDir().mkpath(work + "/out");
    check(p->ProcessImageFromPath(jpegPath.constData(), QFile::encodeName(outJpeg).constData(), &look.stack,
                                  true, &save, &crop, true, "Vorelle host", nullptr, nullptr, nullptr, 1, 2,
                                  raw, nullptr, nullptr, nullptr) == 0,
          "batch JPEG");
    {
        QImageReader reader(outJpeg);
        // Automatic transformation is off, so the size read is the stored pixels. This proves the
        // pixels were turned rather than an orientation tag kept.
        reader.setAutoTransform(false);
        const QImage out = reader.read();
        // The upright 400 x 600 image halved on each side gives 200 x 300.
        check(out.width() == 200 && out.height() == 300, "the JPEG is the upright crop");
        check(reader.transformation() == QImageIOHandler::TransformationNone, "orientation 1 written");
        check(out.colorSpace() == QColorSpace(QColorSpace::AdobeRgb), "the JPEG keeps the source's ICC");
        const std::vector<QByteArray> exif = appSegments(readFile(outJpeg), 0xe1);
        check(!exif.empty() && exif.front().startsWith(QByteArray("Exif\0\0", 6)) &&
                  exif.front().contains("Fixture Cam"),
              "the JPEG keeps the EXIF");
    }
    // With this depth setting, the checks below expect a 16-bit TIFF.
    save.depth = 1;
    check(p->ProcessImageFromPath(jpegPath.constData(), QFile::encodeName(outTiff).constData(), &plain.stack,
                                  true, &save, &crop, false, "Vorelle host", nullptr, nullptr, nullptr, 2, 2,
                                  raw, nullptr, nullptr, nullptr) == 0,
          "batch TIFF");
    {
        TiffFacts t;
        check(readTiff(outTiff, &t), "the TIFF opens");
        // The stored 600 x 400 image halved gives 300 x 200, and orientation 6 is kept in the tag.
        check(t.width == 300 && t.height == 200 && t.orientation == 6, "the TIFF is the stored crop");
        check(t.bits == 16, "the TIFF has 16 bits per sample");
        check(t.iccBytes > 0 && t.exif && t.model == "Fixture Cam", "the TIFF keeps ICC and EXIF");
    }
    // The missing folder is not created, so the write fails with -1 and leaves no file behind.
    check(p->ProcessImageFromPath(jpegPath.constData(),
                                  QFile::encodeName(work + "/missing/x.jpg").constData(), &plain.stack, true,
                                  &save, &crop, true, "", nullptr, nullptr, nullptr, 1, 1, raw, nullptr,
                                  nullptr, nullptr) == -1 &&
              !QFile::exists(work + "/missing/x.jpg"),
          "a failed write reports -1 and leaves no file");

    // The DNG: probed, developed through the batch output and loaded.
    char cameraText[1000] = {}, propertiesText[1000] = {};
    check(BvxPlatformRawIsSupported(dngPath.constData(), cameraText, propertiesText, raw),
          "the DNG is supported");
    const QString developed = work + "/out/raw.jpg";
    // Reset so the quality and depth from the JPEG and TIFF runs do not carry over into the DNG
    // development.
    save = BVXSaveSettings{};
    crop = BVX::defaultCrop();
    check(p->ProcessImageFromPath(dngPath.constData(), QFile::encodeName(developed).constData(), &plain.stack,
                                  true, &save, &crop, true, "", nullptr, nullptr, nullptr, 1, 1, raw, nullptr,
                                  nullptr, nullptr) == 0,
          "the DNG develops");
    // A file that does not decode gives a null image of size 0 x 0, which fails the size check.
    const QImage developedImage(developed);
    check(developedImage.width() == 64 && developedImage.height() == 48,
          "the development has the mosaic's size");
    check(p->LoadImageFromPath(dngPath.constData(), nullptr, 1200, nullptr, raw, nullptr, nullptr) == 0,
          "the DNG loads");
    check(p->GetImageProperties(&isRaw, &camera, &lens, &width, &height, &iso, nullptr, nullptr, nullptr,
                                nullptr) == 0 &&
              isRaw && width == 64 && height == 48,
          "the DNG's properties");
    // The library returns 1 for a file it accepts as a 3D LUT.
    check(BvxPlatform3dLutIsSupported(QFile::encodeName(luts + "/Output/Looks/invert.cube").constData(),
                                      nullptr) == 1,
          "the look is a LUT");

    // The copy is checked for null before use. Its GetImage must report the DNG's 64-pixel width.
    IBVXPlatform *copy = BvxPlatformCreateCopy(p, 1200, false, false);
    BVXImageTransfer image{};
    check(copy && copy->GetImage(&image, true, true) == 0 && image.width == 64, "a copy of the platform");
    if (copy)
        copy->Release();
    p->Release();
    // Closed after p->Release, so no platform call can use the handle once it is closed.
    check(BvxPlatformRawTerminate(raw) == 0, "LibRaw closes");

    // "ok" only when every check passed; each failure was already named on stderr.
    std::printf("%s\n", g_failures == 0 ? "ok" : "failed");
    return g_failures == 0 ? 0 : 1;
}
