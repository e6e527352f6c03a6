#pragma once

#include "platform/helperprotocol.h"

#include <QProcess>
#include <QString>

#include <memory>

// The manager's side of the uninstaller helper channel: one helper process, started for one
// operation and never shared, with requests on its standard input and replies on its standard
// output. Every wait has a time limit; a helper that does not answer in time is killed.
class HelperClient
{
public:
    HelperClient();
    ~HelperClient();
    HelperClient(const HelperClient &) = delete;
    HelperClient &operator=(const HelperClient &) = delete;

    // The helper executable: the label's name in the folder of the running program unless set.
    static QString helperProgram();
    static void setHelperProgram(const QString &path);
    // Time allowed for the helper to start and for each reply, in milliseconds. Default 120 s.
    static int replyTimeoutMs();
    static void setReplyTimeoutMs(int ms);

    bool start(QString *error);
    // Sends one request line and waits for one reply line. False, with the reason, when the helper
    // cannot be reached, ends or does not answer in time, or answers without a "return" number.
    bool send(const QByteArray &request, helperprotocol::Reply *reply, QString *error);
    // Closes the channel and waits (within the limit) for the helper to end; kills it otherwise.
    void finish();
    // Ends the helper at once (after a failed exchange).
    void abort();

private:
    bool readLine(QByteArray *line, QString *error);

    std::unique_ptr<QProcess> m_process;
};

// Removes an installed product through the helper: uninstall request, reply, and, after success,
// the exit request. Returns 0 when the product was removed; otherwise the helper's non-zero
// "return" or -1 when the channel failed, with the reason in error.
int uninstallProductLinux(const QString &productName, QString &error);
