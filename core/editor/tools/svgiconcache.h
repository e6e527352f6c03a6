#pragma once

#include "vorelle_export.h"

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

class QPainter;
class QSvgRenderer;

// Process-wide cache of SVG renderers keyed by file name: each picture is parsed once and painted
// into rectangles from then on. GUI thread only.
class VORELLE_EXPORT SvgIconCache : public QObject
{
    Q_OBJECT

public:
    explicit SvgIconCache(QObject *parent = nullptr);
    ~SvgIconCache() override;

    static SvgIconCache *sharedInstance();

    // Paints the SVG file (or resource) name into rect. False, with nothing drawn, for a name
    // that does not end with ".svg" and for a picture that does not load (its renderer is kept,
    // so the file is not read again).
    bool drawIcon(QString name, QRect rect, QPainter *painter);
    bool drawIcon(const QString &name, const QRectF &rect, QPainter *painter);

private:
    QSvgRenderer *renderer(const QString &name);

    QMap<QString, QSvgRenderer *> m_renderers;
};
