/*
 * Writes crop and head-crop settings to XML and reads them back, converts a crop into the engine's
 * settings record, and compares settings with a relative tolerance. Writers and readers use the
 * same element names. Each reader loops over the child elements until its enclosing element ends,
 * skips unknown ones, and keeps defaults for missing or unreadable values. Numbers are written
 * with 6 significant digits, so a value read back can differ slightly from the one written.
 */
#include "editor/document/cropsettings.h"

#include <QStringList>
#include <QTransform>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtMath>

namespace {

QString number(double v)
{
    // Six significant digits: 0.1234567 is written as 0.123457.
    return QString::number(v, 'g', 6);
}

QString flag(bool b)
{
    // readFlag accepts only the exact text true, so anything else reads back as false.
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Equal under Qt's fuzzy rule (a value equals 0 only when it is 0); infinities equal themselves
// and two NaNs count as equal, so every value equals itself.
bool fuzzyEqual(double a, double b)
{
    // Example: 1.0 and 1.0 + 1e-13 are equal, while 0 and 1e-300 are not.
    if (a == b)
        return true;
    if (qIsNaN(a) || qIsNaN(b))
        return qIsNaN(a) && qIsNaN(b);
    return qFuzzyCompare(a, b);
}

// Aspect ratios compare as quotients (4:5 equals 8:10). With a zero part the quotient is not a
// number or infinite, so such ratios compare by cross-multiplication with their zeros in the same
// places.
bool sameRatio(int w1, int h1, int w2, int h2)
{
    // Example: 4:5 and 8:10 both give 0.8, so they are the same ratio.
    if (w1 != 0 && h1 != 0 && w2 != 0 && h2 != 0)
        return fuzzyEqual(double(w1) / h1, double(w2) / h2);
    // Example: 0:5 and 0:10 have their zeros in the same place and 0 * 10 == 0 * 5, so they are
    // equal; 4:0 and 0:4 are not.
    return (w1 == 0) == (w2 == 0) && (h1 == 0) == (h2 == 0) && double(w1) * h2 == double(w2) * h1;
}

// Reads the element's text as a finite number; anything else leaves `value` as it is. Text that
// does not convert reads as 0.
void readNumber(QXmlStreamReader &reader, double &value)
{
    const double v = reader.readElementText().toDouble();
    if (qIsFinite(v))
        value = v;
}

bool readFlag(QXmlStreamReader &reader)
{
    return reader.readElementText() == QLatin1String("true");
}

} // namespace

void QHeadCropProperties::toXml(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("head_crop_properties"));
    writer.writeTextElement(QStringLiteral("headSize"), number(headSize));
    writer.writeTextElement(QStringLiteral("offX"), number(offX));
    writer.writeTextElement(QStringLiteral("offY"), number(offY));
    writer.writeTextElement(QStringLiteral("widthRatio"), QString::number(widthRatio));
    writer.writeTextElement(QStringLiteral("heightRatio"), QString::number(heightRatio));
    writer.writeTextElement(QStringLiteral("targetHeadTopGap"), number(targetHeadTopGap));
    writer.writeTextElement(QStringLiteral("cropIsSet"), flag(cropIsSet));
    writer.writeTextElement(QStringLiteral("uiAR"), QString::number(uiAR));
    writer.writeTextElement(QStringLiteral("uiCustomArW"), number(uiCustomArW));
    writer.writeTextElement(QStringLiteral("uiCustomArH"), number(uiCustomArH));
    writer.writeTextElement(QStringLiteral("type"), QString::number(type));
    writer.writeEndElement();
}

QHeadCropProperties QHeadCropProperties::fromXml(QXmlStreamReader &reader)
{
    QHeadCropProperties p;
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        // Each branch consumes its whole element, so the loop moves on to the next sibling and
        // stops at the closing tag of head_crop_properties.
        if (name == QLatin1String("headSize")) {
            readNumber(reader, p.headSize);
        } else if (name == QLatin1String("offX")) {
            readNumber(reader, p.offX);
        } else if (name == QLatin1String("offY")) {
            readNumber(reader, p.offY);
        } else if (name == QLatin1String("widthRatio") || name == QLatin1String("heightRatio")) {
            // A ratio part must be positive: 0 or less would divide by zero wherever the ratio is used.
            int &part = name == QLatin1String("widthRatio") ? p.widthRatio : p.heightRatio;
            const int v = reader.readElementText().toInt();
            if (v > 0)
                part = v;
        } else if (name == QLatin1String("targetHeadTopGap")) {
            readNumber(reader, p.targetHeadTopGap);
        } else if (name == QLatin1String("cropIsSet")) {
            p.cropIsSet = readFlag(reader);
        } else if (name == QLatin1String("uiAR")) {
            // uiAR and type are taken as read with no range check; unreadable text gives 0.
            p.uiAR = reader.readElementText().toInt();
        } else if (name == QLatin1String("uiCustomArW")) {
            readNumber(reader, p.uiCustomArW);
        } else if (name == QLatin1String("uiCustomArH")) {
            readNumber(reader, p.uiCustomArH);
        } else if (name == QLatin1String("type")) {
            p.type = reader.readElementText().toInt();
        } else {
            // Extra elements and their children are skipped, so they do not stop the load.
            reader.skipCurrentElement();
        }
    }
    return p;
}

BVXCropSettings CropSettings::toBVXSettings() const
{
    // Zero-initialised, so any field not set here is 0.
    BVXCropSettings s = {};
    s.bFlipX = flipX;
    s.bFlipY = flipY;
    s.crop_alpha = float(rotation);
    // Rotates the crop about the image centre (0.5, 0.5) by -rotation, takes the bounding box and
    // clips it to the unit square. With rotation 0, a crop at x 0.9 of width 0.2 clips to width
    // 0.1 with centre x 0.95.
    QTransform t = QTransform::fromTranslate(0.5, 0.5);
    t.rotate(-rotation);
    t.translate(-0.5, -0.5);
    const QRectF c = t.mapRect(cropRect) & QRectF(0, 0, 1, 1);
    s.crop_center_x = float(c.x() + c.width() * 0.5);
    s.crop_center_y = float(c.y() + c.height() * 0.5);
    s.crop_w = float(c.width());
    s.crop_h = float(c.height());
    s.angle45 = float(angle45);
    return s;
}

void CropSettings::toXml(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("crop"));
    writer.writeTextElement(QStringLiteral("flipX"), flag(flipX));
    writer.writeTextElement(QStringLiteral("flipY"), flag(flipY));
    writer.writeTextElement(QStringLiteral("rotation"), number(rotation));
    writer.writeTextElement(QStringLiteral("angle45"), number(angle45));
    // The rectangle is one element holding x, y, width and height joined by |, which fromXml
    // splits back into four parts.
    writer.writeTextElement(QStringLiteral("cropRect"),
                            QStringList{number(cropRect.x()), number(cropRect.y()), number(cropRect.width()),
                                        number(cropRect.height())}
                                .join(QLatin1Char('|')));
    writer.writeTextElement(QStringLiteral("useAHC"), flag(useAHC));
    headCropProperties.toXml(writer);
    writer.writeEndElement();
}

CropSettings CropSettings::fromXml(QXmlStreamReader &reader)
{
    CropSettings c;
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("flipX")) {
            c.flipX = readFlag(reader);
        } else if (name == QLatin1String("flipY")) {
            c.flipY = readFlag(reader);
        } else if (name == QLatin1String("rotation")) {
            readNumber(reader, c.rotation);
        } else if (name == QLatin1String("angle45")) {
            readNumber(reader, c.angle45);
        } else if (name == QLatin1String("cropRect")) {
            // Parts that do not convert read as 0.
            const QStringList parts = reader.readElementText().split(QLatin1Char('|'), Qt::KeepEmptyParts);
            QRectF r;
            if (parts.size() == 4)
                r = QRectF(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(),
                           parts[3].toDouble());
            // A rectangle with a non-finite value keeps the default, like every other number.
            if (qIsFinite(r.x()) && qIsFinite(r.y()) && qIsFinite(r.width()) && qIsFinite(r.height()))
                c.cropRect = r;
        } else if (name == QLatin1String("useAHC")) {
            c.useAHC = readFlag(reader);
        } else if (name == QLatin1String("head_crop_properties")) {
            // Reads the nested element to its end, so the outer loop resumes after it.
            c.headCropProperties = QHeadCropProperties::fromXml(reader);
        } else {
            reader.skipCurrentElement();
        }
    }
    return c;
}

// Only the double fields are checked, since only they can be infinite or NaN.
bool CropSettings::isFinite() const
{
    const QHeadCropProperties &h = headCropProperties;
    for (double v : {rotation, angle45, cropRect.x(), cropRect.y(), cropRect.width(), cropRect.height(),
                     h.headSize, h.offX, h.offY, h.targetHeadTopGap, h.uiCustomArW, h.uiCustomArH}) {
        if (!qIsFinite(v))
            return false;
    }
    return true;
}

bool CropSettings::operator==(const CropSettings &o) const
{
    // Head-crop properties count only when head crop is on; flips and crop geometry always count.
    if (useAHC != o.useAHC)
        return false;
    if (flipX != o.flipX || flipY != o.flipY || !fuzzyEqual(rotation, o.rotation) ||
        !fuzzyEqual(angle45, o.angle45) || !fuzzyEqual(cropRect.x(), o.cropRect.x()) ||
        !fuzzyEqual(cropRect.y(), o.cropRect.y()) || !fuzzyEqual(cropRect.width(), o.cropRect.width()) ||
        !fuzzyEqual(cropRect.height(), o.cropRect.height()))
        return false;
    if (!useAHC)
        return true;
    const QHeadCropProperties &a = headCropProperties;
    const QHeadCropProperties &b = o.headCropProperties;
    // Ratios compare as quotients, so 4:5 equals 8:10; type must match exactly.
    return fuzzyEqual(a.headSize, b.headSize) && fuzzyEqual(a.offX, b.offX) && fuzzyEqual(a.offY, b.offY) &&
           sameRatio(a.widthRatio, a.heightRatio, b.widthRatio, b.heightRatio) &&
           fuzzyEqual(a.targetHeadTopGap, b.targetHeadTopGap) && a.type == b.type;
}
