#pragma once

#include <QException>
#include <QString>

// Failure of a controller factory; carried from the controller thread to the thread that
// constructs the ControllerThread.
class ControllerException : public QException
{
public:
    explicit ControllerException(const QString &message);
    ~ControllerException() override;

    void raise() const override;
    ControllerException *clone() const override;

    QString msg() const;

private:
    QString m_message;
};
