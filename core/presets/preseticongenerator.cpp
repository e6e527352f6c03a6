/*
 * Draws two-state preset icons: a plain Off pixmap and an On pixmap in the highlight colour,
 * either as centred initials of a name or by rendering SVG text. Each generator draws on the first
 * icon() call and keeps the result in a mutable member. SVG text comes through readPresetIconFile
 * or setFile, both of which refuse text above kMaxSvgBytes.
 */
#include "presets/preseticongenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QVector>

#include "environment/environment.h"
#include "environment/fileutils.h"

const char *const kDefaultPresetHighlightColor = "#46D2F2";

namespace {

constexpr qint64 kMaxSvgBytes = 1024 * 1024;
// Alpha 0 makes the fill fully transparent whatever the RGB values.
const QColor kBackground(42, 42, 42, 0);

QSize sizeOr(QSize size, int fallback)
{
    // Any negative dimension, as in a default QSize of (-1, -1), gives a square of the fallback
    // side; zero sizes pass through unchanged.
    return size.width() < 0 || size.height() < 0 ? QSize(fallback, fallback) : size;
}

QPixmap blankPixmap(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(kBackground);
    return pixmap;
}

QPixmap renderSvg(const QByteArray &svg, QSize size)
{
    QPixmap pixmap = blankPixmap(size);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace

QString presetHighlightColor(const QString &color)
{
    return QColor::isValidColor(color) ? color : QString::fromLatin1(kDefaultPresetHighlightColor);
}

QByteArray readPresetIconFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (!path.startsWith(QLatin1Char(':'))) {
        // A regular file whose real location lies in the resources folder: no device, FIFO or
        // file reached through a link that leads elsewhere.
        const QString canonical = QFileInfo(path).canonicalFilePath();
        const QString resources = Environment::resourcesDirectory();
        QByteArray data;
        // canonicalFilePath resolves links and is empty for a missing path, so a missing file is
        // refused here, as is a file whose resolved folder lies outside the resources folder.
        if (canonical.isEmpty() || resources.isEmpty() ||
            !FileUtils::directoryContains(resources, QFileInfo(canonical).absolutePath()) ||
            !FileUtils::readRegularFile(canonical, &data, kMaxSvgBytes))
            return {};
        return data.size() > kMaxSvgBytes ? QByteArray() : data;
    }
    QFile file(path);
    // Resource paths skip the folder check; the size test refuses an over-large resource before
    // reading it.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSvgBytes)
        return {};
    // Reading one byte past the limit tells a file of exactly the limit (kept) from a longer one
    // (refused).
    const QByteArray data = file.read(kMaxSvgBytes + 1);
    return data.size() > kMaxSvgBytes ? QByteArray() : data;
}

PresetIconGenerator::PresetIconGenerator(QString name, QSize size) : m_name(name), m_size(sizeOr(size, 32)) {}

void PresetIconGenerator::setHighlightColor(QString color)
{
    m_highlightColor = QColor(presetHighlightColor(color));
}

QString PresetIconGenerator::initials(const QString &name)
{
    QString result;
    int words = 0;
    // The counter is tested before each word, so the fourth non-empty word ends the loop. E.g.
    // "deep blue  sea dive" gives "DBS"; the double space adds no word.
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (words++ == 3)
            break;
        // A word starting with a high surrogate takes two UTF-16 units so the whole code point is
        // kept; a word whose conversion comes out empty is skipped.
        const QVector<uint> ucs4 = word.left(word.at(0).isHighSurrogate() ? 2 : 1).toUcs4();
        if (ucs4.isEmpty())
            continue;
        const uint upper = QChar::toUpper(ucs4.first());
        result += QString::fromUcs4(&upper, 1);
    }
    return result;
}

QIcon PresetIconGenerator::icon() const
{
    if (!m_icon.isNull())
        return m_icon;
    const QString text = initials(m_name);
    QFont font;
    font.setWeight(75);
    font.setPixelSize(15);
    // An unset colour is invalid, so the default applies until setHighlightColor gives one.
    const QColor highlight =
        m_highlightColor.isValid() ? m_highlightColor : QColor(kDefaultPresetHighlightColor);
    // The same initials are drawn twice: white for the Off state, the highlight colour for the On
    // state.
    for (const auto &[color, state] :
         {std::make_pair(QColor(Qt::white), QIcon::Off), std::make_pair(highlight, QIcon::On)}) {
        QPixmap pixmap = blankPixmap(m_size);
        QPainter painter(&pixmap);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRect(QPoint(0, 0), m_size), Qt::AlignCenter, text);
        painter.end();
        m_icon.addPixmap(pixmap, QIcon::Normal, state);
    }
    return m_icon;
}

PresetSvgIconGenerator::PresetSvgIconGenerator(QString path, QSize size)
    : m_size(sizeOr(size, 64)), m_file(readPresetIconFile(path))
{
}

PresetSvgIconGenerator::PresetSvgIconGenerator(QByteArray svg, QSize size) : m_size(sizeOr(size, 64))
{
    setFile(svg);
}

void PresetSvgIconGenerator::setFile(QByteArray svg)
{
    // Text over the size limit is refused like an unreadable file.
    m_file = svg.size() > kMaxSvgBytes ? QByteArray() : svg;
}

void PresetSvgIconGenerator::setHighlightColor(QString color)
{
    m_highlightColor = presetHighlightColor(color);
}

QIcon PresetSvgIconGenerator::icon() const
{
    // Empty text, which is also what a refused or unreadable file leaves, yields a null icon and
    // caches nothing.
    if (m_file.isEmpty())
        return QIcon();
    if (!m_icon.isNull())
        return m_icon;
    const QString highlight =
        m_highlightColor.isEmpty() ? QString::fromLatin1(kDefaultPresetHighlightColor) : m_highlightColor;
    QByteArray selected = m_file;
    // Only the exact text "#FFFFFF" is replaced; other spellings of white stay white in the
    // selected state.
    selected.replace(QByteArrayLiteral("#FFFFFF"), highlight.toUtf8());
    m_icon.addPixmap(renderSvg(m_file, m_size), QIcon::Normal, QIcon::Off);
    m_icon.addPixmap(renderSvg(selected, m_size), QIcon::Normal, QIcon::On);
    return m_icon;
}
