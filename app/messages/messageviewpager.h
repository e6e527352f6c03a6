#pragma once

#include <QRect>
#include <QVector>
#include <QWidget>

// One dot per banner below the banner view; the current one is marked and a click on a dot
// selects its banner.
class MessageViewPager : public QWidget
{
    Q_OBJECT
public:
    explicit MessageViewPager(QWidget *parent = nullptr);

    int messageCount() const { return m_count; }
    int currentMessage() const { return m_current; }
    void calculateMarkers();
    QVector<QRect> markers() const { return m_markers; }

public slots:
    void setMessageCount(int count);
    void setCurrentMessage(int index);

signals:
    void messageSelected(int index);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int markerAt(const QPoint &pos) const;

    int m_count = 0;
    int m_current = -1;
    int m_hovered = -1;
    QVector<QRect> m_markers;
};
