#pragma once

// Preset icons in two states, normal and selected (the selected one drawn in a highlight colour):
// from the initials of a name, or from SVG text whose "#FFFFFF" paint takes the highlight colour.

#include "vorelle_export.h"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

// The selected state's colour when none, or no valid one, is given.
extern VORELLE_EXPORT const char *const kDefaultPresetHighlightColor;

// The highlight colour text to use: `color` when it names a colour, else the default.
VORELLE_EXPORT QString presetHighlightColor(const QString &color);

// Reads the SVG file of a stored icon path. Only Qt resources (":/...") and regular files inside
// the resources folder are read, and none over 1 MiB; anything else gives empty text.
VORELLE_EXPORT QByteArray readPresetIconFile(const QString &path);

class VORELLE_EXPORT PresetIconGenerator
{
public:
    PresetIconGenerator(QString name, QSize size);

    QString name() const { return m_name; }
    void setName(QString name) { m_name = name; }
    QSize size() const { return m_size; }
    void setSize(QSize size) { m_size = size; }
    void setHighlightColor(QString color);

    // Up to three initials of the name's space-separated words, centred; drawn once.
    QIcon icon() const;

    // The initials of `name`: the first character (code point) of each of its first three words.
    static QString initials(const QString &name);

private:
    QString m_name;
    QSize m_size;
    QColor m_highlightColor;
    mutable QIcon m_icon;
};

class VORELLE_EXPORT PresetSvgIconGenerator
{
public:
    PresetSvgIconGenerator(QString path, QSize size);
    PresetSvgIconGenerator(QByteArray svg, QSize size);

    QByteArray file() const { return m_file; }
    void setFile(QByteArray svg);
    QSize size() const { return m_size; }
    void setSize(QSize size) { m_size = size; }
    void setHighlightColor(QString color);

    // The SVG drawn over the whole pixmap; null for empty text. Drawn once.
    QIcon icon() const;

private:
    QSize m_size;
    QByteArray m_file;
    QString m_highlightColor;
    mutable QIcon m_icon;
};
