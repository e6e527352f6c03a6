/*
 * Keeps one QSvgRenderer per file name for as long as the cache lives. Each renderer is created on
 * first request and deleted in the destructor, and drawIcon paints through it.
 */
#include "editor/tools/svgiconcache.h"

#include <QSvgRenderer>

SvgIconCache::SvgIconCache(QObject *parent) : QObject(parent) {}

SvgIconCache::~SvgIconCache()
{
    qDeleteAll(m_renderers);
}

SvgIconCache *SvgIconCache::sharedInstance()
{
    // Lives until the process ends; the static pointer keeps it and its renderers reachable.
    static SvgIconCache *const instance = new SvgIconCache(nullptr);
    return instance;
}

QSvgRenderer *SvgIconCache::renderer(const QString &name)
{
    // The suffix test is case-sensitive: a name ending in .SVG gets no renderer, and nothing is
    // cached for it.
    if (!name.endsWith(QLatin1String(".svg")))
        return nullptr;
    auto it = m_renderers.find(name);
    if (it == m_renderers.end())
        it = m_renderers.insert(name, new QSvgRenderer(name));
    return it.value();
}

bool SvgIconCache::drawIcon(QString name, QRect rect, QPainter *painter)
{
    return drawIcon(name, QRectF(rect.left(), rect.top(), rect.width(), rect.height()), painter);
}

bool SvgIconCache::drawIcon(const QString &name, const QRectF &rect, QPainter *painter)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || !svg->isValid())
        return false;
    svg->render(painter, rect);
    return true;
}
