/*
 * Holds a save dialog's options, keeps part of them in an XML file in the user's shared data
 * folder, and turns them into output paths, pixel sizes, JPEG quality, colour spaces and
 * resolutions. The constructor, awakeFromNib and toDefault reset the fields, after which load()
 * overlays whatever the file holds; save() writes the same persisted fields back. getOutPath
 * combines getSavedLocations, baseName and extensionFor, then settles clashes with existing files
 * by iOverwriteMode. Custom sizes, sharpening, depth, DPI and the fixed JPEG quality are never
 * read from or written to the file; makeEqualTo copies them between objects.
 */
#include "savesettings.h"

#include "environment/fileutils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>

#include <cmath>

namespace {

// The settings file holds a dozen short values; anything far larger is not one.
constexpr qint64 kMaxDataFileBytes = 1024 * 1024;

// Integer value of a text the way the settings file has always been read: leading white space,
// an optional sign and the digits that follow; anything else gives 0.
int intValue(const QString &text)
{
    // " -12abc" gives -12, while "abc" and an empty text give 0; digits beyond INT32_MAX clamp
    // there, so a long negative number gives -INT32_MAX.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    long long v = 0;
    for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i) {
        v = v * 10 + (t[i].unicode() - '0');
        if (v > INT32_MAX)
            v = INT32_MAX;
    }
    return int(negative ? -v : v);
}

// A name from the settings that is used as one component of a path.
bool isOnePathComponent(const QString &name)
{
    // Rejects empty names, "." and "..", either separator and NUL, so joining the name to a folder
    // cannot leave that folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isSameFile(const QString &a, const QString &b)
{
    // A path that does not exist has an empty canonical path and so never matches; links are
    // resolved before the comparison.
    const QString ca = QFileInfo(a).canonicalFilePath(), cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca == cb;
}

} // namespace

SaveSettings::SaveSettings()
{
    toDefault();
}

void SaveSettings::awakeFromNib()
{
    // Resets exactly as the constructor does, which includes reading the settings file.
    toDefault();
}

void SaveSettings::toDefault()
{
    // Every persisted field gets a default first, so when load() cannot open or parse the file
    // these defaults stay.
    iWhereMode = 0;
    bSubfolder = false;
    sSubfolder = QStringLiteral("KORiN");
    iNameTemplate = 0;
    iOverwriteMode = 0;
    sPrefix = QString();
    iFileType = 0;
    bResize = false;
    iResizeMode = 0;
    bShowDialog = true;
    sLastLocations = QString();
    _selfFolder = QString();
    _bFixedJpegQuality = false;
    iColorSpace = 0;
    iCustomW = 0;
    iCustomH = 0;
    bSharpen = false;
    bAutoShapren = false;
    iSharpen = 0;
    load();
}

QString SaveSettings::pathForDataFile()
{
    // The folder is created on each call so that save() has somewhere to write.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Calderwyn/Brivex Quenta Shared/");
    QDir().mkpath(folder);
    return folder + QStringLiteral("SaveSettings.xml");
}

void SaveSettings::load()
{
    QFile file;
    // When the file cannot be opened under the kMaxDataFileBytes limit, every field stays as it
    // is.
    if (!FileUtils::openRegularFile(file, pathForDataFile(), kMaxDataFileBytes))
        return;
    // Read into a copy and take it only when the whole document parses.
    struct Values
    {
        // v starts from the current values, so an element missing from the file keeps the value
        // the field already had.
        int iWhereMode, iNameTemplate, iOverwriteMode, iFileType, iResizeMode, iColorSpace;
        bool bSubfolder, bResize, bShowDialog;
        QString sSubfolder, sPrefix, sLastLocations;
    } v{iWhereMode, iNameTemplate, iOverwriteMode, iFileType,  iResizeMode, iColorSpace,
        bSubfolder, bResize,       bShowDialog,    sSubfolder, sPrefix,     sLastLocations};

    // The first start element is the root, whatever its name; its children are the settings.
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement())
        return;
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        // IncludeChildElements gathers the text of nested elements instead of raising an error,
        // and leaves the reader past this element so the loop moves on to the next sibling.
        // Unknown names are read and ignored. Booleans are true only for the value 1, the form
        // save() writes, so "2" reads as false.
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("iWhereMode"))
            v.iWhereMode = intValue(text);
        else if (name == QLatin1String("iNameTemplate"))
            v.iNameTemplate = intValue(text);
        else if (name == QLatin1String("iOverwriteMode"))
            v.iOverwriteMode = intValue(text);
        else if (name == QLatin1String("iFileType"))
            v.iFileType = intValue(text);
        else if (name == QLatin1String("iResizeMode"))
            v.iResizeMode = intValue(text);
        else if (name == QLatin1String("iColorSpace"))
            v.iColorSpace = intValue(text);
        else if (name == QLatin1String("bSubfolder"))
            v.bSubfolder = intValue(text) == 1;
        else if (name == QLatin1String("bResize"))
            v.bResize = intValue(text) == 1;
        else if (name == QLatin1String("bShowDialog"))
            v.bShowDialog = intValue(text) == 1;
        else if (name == QLatin1String("sSubfolder"))
            v.sSubfolder = text;
        else if (name == QLatin1String("sPrefix"))
            v.sPrefix = text;
        else if (name == QLatin1String("sLastLocations"))
            v.sLastLocations = text;
        // The dialog is always shown and existing outputs always get numbered alternatives.
        v.bShowDialog = true;
        v.iOverwriteMode = 1;
        // Resize modes above 15 become 15; these fixes run after each child element, so a root
        // without children leaves the values as they were.
        if (v.iResizeMode > 15)
            v.iResizeMode = 15;
    }
    // A parse error anywhere, a truncated file included, discards v and keeps all current fields.
    if (xml.hasError())
        return;
    iWhereMode = v.iWhereMode;
    iNameTemplate = v.iNameTemplate;
    iOverwriteMode = v.iOverwriteMode;
    iFileType = v.iFileType;
    iResizeMode = v.iResizeMode;
    iColorSpace = v.iColorSpace;
    bSubfolder = v.bSubfolder;
    bResize = v.bResize;
    bShowDialog = v.bShowDialog;
    sSubfolder = v.sSubfolder;
    sPrefix = v.sPrefix;
    sLastLocations = v.sLastLocations;
}

bool SaveSettings::save() const
{
    // Written beside the old file and renamed over its name (a link there is replaced, not
    // written through).
    QByteArray bytes;
    // The whole document is built in memory first, so the file is not touched until the text is
    // complete.
    QBuffer file(&bytes);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        QXmlStreamWriter xml(&file);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("saveSettings"));
        auto number = [&](const char *name, int value) {
            xml.writeTextElement(QLatin1String(name), QString::number(value));
        };
        // Element order does not matter to load(), which matches by name; booleans are written as
        // 1 or 0.
        number("iWhereMode", iWhereMode);
        number("bSubfolder", bSubfolder ? 1 : 0);
        xml.writeTextElement(QStringLiteral("sSubfolder"), sSubfolder);
        number("iNameTemplate", iNameTemplate);
        number("iOverwriteMode", iOverwriteMode);
        xml.writeTextElement(QStringLiteral("sPrefix"), sPrefix);
        number("iFileType", iFileType);
        number("bResize", bResize ? 1 : 0);
        number("iResizeMode", iResizeMode);
        number("bShowDialog", bShowDialog ? 1 : 0);
        xml.writeTextElement(QStringLiteral("sLastLocations"), sLastLocations);
        number("iColorSpace", iColorSpace);
        xml.writeEndElement();
        xml.writeEndDocument();
        // replaceFile runs only if the XML writer reported no error; a failure in either leaves ok
        // false and logs a warning.
        ok = !xml.hasError() && FileUtils::replaceFile(pathForDataFile(), bytes);
    }
    if (!ok)
        qWarning("Could not write document out...");
    return ok;
}

QStringList SaveSettings::getSavedLocations() const
{
    // Locations are separated by colons, and a leading empty item from an empty string or one
    // starting with ':' is dropped: "" gives an empty list and ":/a:/b" gives /a and /b. Empty
    // items elsewhere stay.
    QStringList items = sLastLocations.split(QLatin1Char(':'));
    if (!items.isEmpty() && items.first().isEmpty())
        items.removeFirst();
    return items;
}

void SaveSettings::setSavedLocations(const QStringList &locations)
{
    // Joins in list order, so the first location is the one saveLocation and getOutPath use.
    sLastLocations = locations.join(QLatin1Char(':'));
}

QString SaveSettings::saveLocation() const
{
    // Mode 0 uses the folder given to setSaveLocation; every other mode uses the first saved
    // location, or an empty string when there is none.
    if (iWhereMode == 0)
        return _selfFolder;
    const QStringList list = getSavedLocations();
    return list.isEmpty() ? QString() : list.first();
}

void SaveSettings::setSaveLocation(const QString &folder)
{
    // Not saved by save(), and toDefault clears it.
    _selfFolder = folder;
}

void SaveSettings::makeEqualTo(const SaveSettings &o)
{
    // Copies every option, including those that are not stored in the file, but not _selfFolder.
    iWhereMode = o.iWhereMode;
    bSubfolder = o.bSubfolder;
    iNameTemplate = o.iNameTemplate;
    iOverwriteMode = o.iOverwriteMode;
    iFileType = o.iFileType;
    bResize = o.bResize;
    iResizeMode = o.iResizeMode;
    bShowDialog = o.bShowDialog;
    iColorSpace = o.iColorSpace;
    iCustomW = o.iCustomW;
    iCustomH = o.iCustomH;
    bSharpen = o.bSharpen;
    bAutoShapren = o.bAutoShapren;
    iSharpen = o.iSharpen;
    depth = o.depth;
    iDefaultDPI = o.iDefaultDPI;
    // Going through setJPEGQuality checks the range again, so an out-of-range fixed quality on o
    // ends up unfixed here.
    if (o._bFixedJpegQuality)
        setJPEGQuality(o._fJpegQiality);
    else
        _bFixedJpegQuality = false;
    sSubfolder = o.sSubfolder;
    sPrefix = o.sPrefix;
    sLastLocations = o.sLastLocations;
}

QString SaveSettings::baseName(const QString &name, int counter) const
{
    // Case 1 ignores the source name: prefix "img" with counter 7 gives img_007, and counters
    // above 999 get more digits. Templates outside 0 to 2 keep the name unchanged.
    switch (iNameTemplate) {
    case 2:
        return name + sPrefix;
    case 1:
        return QStringLiteral("%1_%2").arg(sPrefix).arg(counter, 3, 10, QLatin1Char('0'));
    case 0:
        return name + QStringLiteral("_KORiN");
    default:
        return name;
    }
}

QString SaveSettings::extensionFor(const QString &sourceExtension) const
{
    // File type 1 forces jpg; every other type keeps the source's extension.
    return iFileType == 1 ? QStringLiteral("jpg") : sourceExtension;
}

QString SaveSettings::getExampleString(const QString &sourcePath) const
{
    // No example for templates outside 0 to 2; the example always uses counter 1.
    if (iNameTemplate < 0 || iNameTemplate > 2)
        return QString(QLatin1String(""));
    const QFileInfo info(sourcePath);
    // completeBaseName keeps every dot but the last, so a.b.tif gives the base a.b and the suffix
    // tif.
    return baseName(info.completeBaseName(), 1) + QLatin1Char('.') + extensionFor(info.suffix());
}

QString SaveSettings::getOutPath(const QString &sourcePath, int counter) const
{
    const QFileInfo info(sourcePath);
    // Modes other than 1 write beside the source.
    QString folder = info.path();
    if (iWhereMode == 1) {
        const QStringList list = getSavedLocations();
        if (list.isEmpty())
            return QString();
        folder = list.first();
    }
    if (bSubfolder && !sSubfolder.isEmpty()) {
        // A subfolder name that would leave the folder, or a folder that cannot be created, gives
        // an empty path; every later failure also returns empty, meaning no output path.
        if (!isOnePathComponent(sSubfolder))
            return QString();
        folder = folder + QLatin1Char('/') + sSubfolder;
        if (!QDir().mkpath(folder))
            return QString();
    }
    const QString base = baseName(info.completeBaseName(), counter);
    // The base can pick up separators through sPrefix, or be empty with template 2, an empty name
    // and an empty prefix.
    if (!isOnePathComponent(base))
        return QString();
    const QString ext = extensionFor(info.suffix());
    const QString path = folder + QLatin1Char('/') + base + QLatin1Char('.') + ext;
    if (!QFileInfo::exists(path))
        return path;
    // Mode 2 never uses a name that already exists.
    if (iOverwriteMode == 2)
        return QString();
    // An existing output is overwritten only in the overwrite mode, and never when it is the source.
    if (iOverwriteMode != 1 && !isSameFile(path, sourcePath))
        return path;
    // Numbered names are tried up to 9999: base x gives "x [001].jpg", then "x [002].jpg", and
    // when all are taken the result is empty.
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = folder + QLatin1Char('/') +
                                  QStringLiteral("%1 [%2]").arg(base).arg(n, 3, 10, QLatin1Char('0')) +
                                  QLatin1Char('.') + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

QSize SaveSettings::getScaledSize(int width, int height) const
{
    // Without resizing, or for a zero or negative size, the input size comes back unchanged.
    if (!bResize || width <= 0 || height <= 0)
        return QSize(width, height);
    double w = width, h = height;
    // a is the aspect ratio, width over height, which the pixel-count and side limits keep.
    const double a = w / h;
    // Caps the pixel count at n: w = sqrt(a*n) and h = w/a multiply to n. 6000x4000 with mode 3
    // (1,000,000) gives 1224.7 x 816.5, truncated to 1224x816; smaller images are not enlarged.
    auto atMost = [&](double n) {
        if (w * h > n) {
            w = std::sqrt(a * n);
            h = w / a;
        }
    };
    // Caps the longer side, with a square counting as landscape; mode 4 turns 4000x3000 into
    // 2048x1536.
    auto longSide = [&](double side) {
        if (w >= h) {
            if (w > side)
                w = side, h = side / a;
        } else if (h > side) {
            h = side, w = a * side;
        }
    };
    const int mode = iResizeMode;
    // Mode 0 and negative modes cap at 10 million pixels, and modes above 15 keep the size. Mode 6
    // takes the custom size as it is, even zero or larger than the image; modes 8 and 9 halve and
    // quarter both sides.
    if (mode <= 0)
        atMost(10000000);
    else if (mode == 1)
        atMost(5000000);
    else if (mode == 2)
        atMost(2000000);
    else if (mode == 3)
        atMost(1000000);
    else if (mode == 4)
        longSide(2048);
    else if (mode == 5)
        longSide(1024);
    else if (mode == 6)
        w = iCustomW, h = iCustomH;
    else if (mode == 7) {
        // Mode 7 needs both custom sides positive; otherwise the size stays as it was.
        if (iCustomW > 0 && iCustomH > 0) {
            double bw = iCustomW, bh = iCustomH;
            // The box takes the image's orientation.
            if ((a < 1 && bw > bh) || (a > 1 && bw < bh))
                std::swap(bw, bh);
            const double f = bw / bh;
            if (a < f)
                w = bw, h = bw / f;
            else
                h = bh, w = f * bh;
        }
    } else if (mode == 8)
        w /= 2, h /= 2;
    else if (mode == 9)
        w /= 4, h /= 4;
    else if (mode == 10) {
        // Modes 10 and 11 cap only the height or only the width at the custom value and scale the
        // other side by a; a custom value of zero disables the cap.
        if (iCustomH > 0 && h > iCustomH)
            h = iCustomH, w = a * iCustomH;
    } else if (mode == 11) {
        if (iCustomW > 0 && w > iCustomW)
            w = iCustomW, h = iCustomW / a;
    } else if (mode == 12)
        atMost(24000000);
    else if (mode == 13)
        atMost(12000000);
    else if (mode == 14)
        atMost(6000000);
    else if (mode == 15)
        atMost(2000000);
    // Fractions are dropped, not rounded.
    return QSize(int(w), int(h));
}

float SaveSettings::getJPEGQuality() const
{
    // A fixed quality from setJPEGQuality wins; otherwise the quality is 0.93, lowered to 0.85 for
    // mode 4 and 0.80 for mode 5 only when resizing is on.
    if (_bFixedJpegQuality)
        return _fJpegQiality;
    if (!bResize)
        return 0.93f;
    if (iResizeMode == 4)
        return 0.85f;
    if (iResizeMode == 5)
        return 0.80f;
    return 0.93f;
}

void SaveSettings::setJPEGQuality(float quality)
{
    // Written as a negated range test so that NaN also falls outside and returns to the derived
    // quality.
    if (!(quality <= 1.0f && quality >= 0.1f)) {
        _bFixedJpegQuality = false;
        return;
    }
    _fJpegQiality = quality;
    _bFixedJpegQuality = true;
}

QColorSpace SaveSettings::createOutputColorSpace(const QColorSpace &sourceSpace,
                                                 const QString &proPhotoIccPath) const
{
    // Choices 3 to 5 keep the source's space when it is valid and otherwise act as the choice
    // minus 3; a choice above 5 with an invalid source falls to sRGB.
    int choice = iColorSpace;
    if (choice > 2 && sourceSpace.isValid())
        return sourceSpace;
    if (choice >= 3 && choice <= 5)
        choice -= 3;
    switch (choice) {
    case 1: {
        // Choice 1 loads an ICC profile from proPhotoIccPath; an empty path, an unreadable file or
        // an invalid profile falls back to sRGB.
        QFile icc(proPhotoIccPath);
        if (!proPhotoIccPath.isEmpty() && icc.open(QIODevice::ReadOnly)) {
            const QColorSpace space = QColorSpace::fromIccProfile(icc.readAll());
            if (space.isValid())
                return space;
        }
        return QColorSpace(QColorSpace::SRgb);
    }
    case 2:
        return QColorSpace(QColorSpace::AdobeRgb);
    default:
        return QColorSpace(QColorSpace::SRgb);
    }
}

void SaveSettings::disableOriginalColorSpace()
{
    // Turns the keep-source choices into their fallbacks, so 4 becomes 1.
    if (iColorSpace > 2)
        iColorSpace -= 3;
}

void SaveSettings::updateResolutionInDictionary(QVariantMap &imageProperties,
                                                QVariantMap &tiffDictionary) const
{
    // Axes without a value use iDefaultDPI, or 72 when it is below 1.
    const double fallback = iDefaultDPI < 1 ? 72 : iDefaultDPI;
    double x = fallback, y = fallback;
    const bool tiffX = tiffDictionary.contains(QStringLiteral("XResolution"));
    const bool tiffY = tiffDictionary.contains(QStringLiteral("YResolution"));
    // Each axis prefers the TIFF dictionary, then the image's DPI property, then the fallback.
    if (tiffX)
        x = tiffDictionary.value(QStringLiteral("XResolution")).toDouble();
    else if (imageProperties.contains(QStringLiteral("DPIWidth")))
        x = imageProperties.value(QStringLiteral("DPIWidth")).toDouble();
    if (tiffY)
        y = tiffDictionary.value(QStringLiteral("YResolution")).toDouble();
    else if (imageProperties.contains(QStringLiteral("DPIHeight")))
        y = imageProperties.value(QStringLiteral("DPIHeight")).toDouble();
    // Both values go into the TIFF dictionary, with unit 2 (inches), only when it has neither
    // resolution; when it has one, the other is used but not added.
    if (!tiffX && !tiffY) {
        tiffDictionary.insert(QStringLiteral("ResolutionUnit"), 2);
        tiffDictionary.insert(QStringLiteral("XResolution"), x);
        tiffDictionary.insert(QStringLiteral("YResolution"), y);
    } else if (tiffDictionary.value(QStringLiteral("ResolutionUnit")).toInt() == 3) {
        // Unit 3 is per centimetre, so the values are turned into dots per inch, truncated, for
        // the image properties only: 118 gives 299. The TIFF dictionary keeps its centimetre
        // values.
        x = std::trunc(x * 2.54);
        y = std::trunc(y * 2.54);
    }
    // The image properties always end up with both DPI values, replacing any already there.
    imageProperties.insert(QStringLiteral("DPIWidth"), x);
    imageProperties.insert(QStringLiteral("DPIHeight"), y);
}
