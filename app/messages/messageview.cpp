/*
 * Shows banner pages from resource roots in a text browser and rotates through them. setMessages
 * stores the roots, loads the first one and starts the single-shot timer when there are two or
 * more. Each timeout calls rotate, which moves on unless the pointer is over the view and then
 * restarts the timer, so the cycle keeps running. Every HTML page passes through loadResource,
 * which decodes it and replaces auto margins with 0. Clicked qrc links load inside the view, web
 * and mail links open outside it, and any other link is refused.
 */
#include "messageview.h"

#include "common/vorlog.h"
#include "environment/environment.h"
#include "resources/resources.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextDocument>

MessageView::MessageView(QWidget *parent) : QTextBrowser(parent), m_rotation(new QTimer(this))
{
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The browser follows no link by itself; onAnchorClicked decides each one.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &MessageView::onAnchorClicked);

    m_rotation->setObjectName(QStringLiteral("rotationTimer"));
    m_rotation->setSingleShot(true);
    // The timer is single shot and is restarted at the end of each rotate, so ten seconds pass
    // after each change.
    m_rotation->setInterval(10000);
    connect(m_rotation, &QTimer::timeout, this, &MessageView::rotate);

    // The banner resources are registered before the first page is loaded from them.
    qInitResources_default_message();
    qInitResources_install_message();
    setMessages(QStringList{Environment::isVorelleAMC() ? QStringLiteral(":/vorelle_message/")
                                                        : QStringLiteral(":/default_message/")});
}

QUrl MessageView::toUrl(const QString &root)
{
    if (!root.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + root + QStringLiteral("index.html"));
    // The root is a resource path taken whole: a message id may hold "#", "?" or "%", which
    // must stay in the path instead of starting a fragment, a query or an escape.
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    // Example: ":/default_message/" gives scheme qrc and the path "/default_message/index.html".
    url.setPath(root.mid(1) + QStringLiteral("index.html"));
    return url;
}

void MessageView::setMessages(QStringList roots)
{
    m_roots = roots;
    if (!m_roots.isEmpty())
        setCurrentMessage(0);
    // One rotation cycle per view: a later list does not start another.
    if (m_roots.size() >= 2 && !m_rotation->isActive())
        m_rotation->start();
}

void MessageView::loadSource(QUrl url)
{
    setSource(url);
    // The banner has no back or forward: without this every rotation would add a history entry
    // for as long as the window is open.
    clearHistory();
    // The margin is set after each load, so every page is drawn without the document's default
    // margin.
    document()->setDocumentMargin(0);
}

void MessageView::setCurrentMessage(int index)
{
    if (m_roots.isEmpty())
        return;
    // An index out of range is clamped: -3 gives 0, and 7 on a list of three gives 2.
    m_current = qBound(0, index, m_roots.size() - 1);
    loadSource(toUrl(m_roots.at(m_current)));
    emit currentMessageChanged(m_current);
}

void MessageView::nextMessage()
{
    // The index wraps: on three banners, index 2 goes to 0.
    if (!m_roots.isEmpty())
        setCurrentMessage((m_current + 1) % m_roots.size());
}

void MessageView::previousMessage()
{
    // Going back from 0 on three banners gives 2.
    if (!m_roots.isEmpty())
        setCurrentMessage(m_current - 1 < 0 ? m_roots.size() - 1 : m_current - 1);
}

void MessageView::rotate()
{
    if (m_autoRotate && !m_roots.isEmpty())
        nextMessage();
    // The timer restarts even while rotation is paused under the pointer, so rotation resumes
    // within ten seconds after the pointer leaves.
    m_rotation->start();
}

void MessageView::enterEvent(QEvent *event)
{
    m_autoRotate = false;
    QTextBrowser::enterEvent(event);
}

void MessageView::leaveEvent(QEvent *event)
{
    m_autoRotate = true;
    QTextBrowser::leaveEvent(event);
}

void MessageView::onAnchorClicked(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc")) {
        loadSource(url);
        return;
    }
    // Only web and mail addresses leave the banner; anything else a page names is refused.
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
        scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
        return;
    }
    qCWarning(ViduVezuderLibrary) << "banner link ignored:" << url.toString();
}

QString MessageView::rewriteMargins(const QString &html)
{
    // The pattern matches margin or margin-left, -right, -top or -bottom in any case, then
    // optional spaces, a colon and the value up to the next semicolon, closing brace or angle
    // bracket.
    static const QRegularExpression margin(QStringLiteral("margin(?:-left|-right|-top|-bottom)?\\s*:[^;}<]*"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression autoWord(QStringLiteral("\\bauto\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString result;
    result.reserve(html.size());
    int last = 0;
    // Text between matches is copied unchanged; only the matched declarations are rewritten.
    QRegularExpressionMatchIterator it = margin.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += html.midRef(last, match.capturedStart() - last);
        QString declaration = match.captured();
        // Example: "margin: 0 auto" becomes "margin: 0 0", while the word boundary leaves
        // "autoplay" untouched.
        declaration.replace(autoWord, QStringLiteral("0"));
        result += declaration;
        last = match.capturedEnd();
    }
    result += html.midRef(last);
    return result;
}

QVariant MessageView::loadResource(int type, const QUrl &name)
{
    const QVariant loaded = QTextBrowser::loadResource(type, name);
    // Images and style sheets pass through unchanged.
    if (type != QTextDocument::HtmlResource)
        return loaded;
    QString text;
    if (loaded.type() == QVariant::ByteArray) {
        const QByteArray bytes = loaded.toByteArray();
        // Raw bytes are decoded by the page's byte-order mark or meta charset, falling back to
        // UTF-8.
        text = QTextCodec::codecForHtml(bytes, QTextCodec::codecForName("UTF-8"))->toUnicode(bytes);
    } else {
        text = loaded.toString();
    }
    return rewriteMargins(text);
}
