#pragma once

#include <QStringList>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVariant>

// Shows one banner at a time from a list of resource roots (each holding "index.html") and
// rotates through them every 10 seconds while the pointer is not over it.
class MessageView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit MessageView(QWidget *parent = nullptr);

    void setMessages(QStringList roots);
    int currentMessage() const { return m_current; }
    void setAutoRotate(bool on) { m_autoRotate = on; }
    bool autoRotate() const { return m_autoRotate; }
    void loadSource(QUrl url);

    QVariant loadResource(int type, const QUrl &name) override;

    // The page address of a banner root: "qrc" + root + "index.html".
    static QUrl toUrl(const QString &root);
    // Replaces every "auto" inside CSS margin declarations by "0".
    static QString rewriteMargins(const QString &html);

    bool isRotating() const { return m_rotation->isActive(); }

public slots:
    void nextMessage();
    void previousMessage();
    void setCurrentMessage(int index);
    void rotate();
    void onAnchorClicked(QUrl url);

signals:
    void currentMessageChanged(int index);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_current = 0;
    QStringList m_roots;
    bool m_autoRotate = true;
    QTimer *m_rotation;
};
