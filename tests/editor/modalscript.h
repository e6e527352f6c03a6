#pragma once

// Answers the modal dialogs a call opens, one step per dialog, from a timer: each step gets the
// active modal widget and returns true once it handled it. Steps act through queued calls so that
// a dialog opened by their click runs its own loop outside the timer.

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

class ModalScript : public QObject
{
public:
    using Step = std::function<bool(QWidget *)>;

    explicit ModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    bool done() const { return m_steps.isEmpty(); }

    // Queued click of `button`.
    static void click(QAbstractButton *button)
    {
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }

    // A message box of `icon`: its text into *text, then `answer` clicked.
    static Step messageBox(QMessageBox::Icon icon, QMessageBox::StandardButton answer,
                           QString *text = nullptr)
    {
        return [=](QWidget *w) {
            QMessageBox *box = qobject_cast<QMessageBox *>(w);
            if (!box || box->icon() != icon)
                return false;
            if (text)
                *text = box->text();
            click(box->button(answer));
            return true;
        };
    }

    // A file dialog: its proposal into *proposed, then `path` chosen (an empty path cancels).
    static Step fileDialog(const QString &path, QString *proposed = nullptr)
    {
        return [=](QWidget *w) {
            QFileDialog *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog)
                return false;
            if (proposed) {
                const QStringList selected = dialog->selectedFiles();
                *proposed = selected.isEmpty() ? QString() : selected.first();
            }
            if (path.isEmpty()) {
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            } else {
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
            return true;
        };
    }

private:
    void tick()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || m_steps.isEmpty() || w == m_last)
            return;
        if (m_steps.first()(w)) {
            m_last = w;
            m_steps.removeFirst();
        }
    }

    QList<Step> m_steps;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};
