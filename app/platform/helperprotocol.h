#pragma once

#include <QByteArray>
#include <QString>

// Messages between the apps manager and its uninstaller helper. Each message is one JSON object
// in compact form on one line, ended by a line feed:
//   uninstall request  {"cmd":1,"param":"com.Calderwyn.<product name>"}
//   exit request       {"cmd":2}
//   reply              {"error":"<text>","return":<n>}   ("return" 0 means success; "error" may be absent)
// On Linux the channel is the helper's standard input (requests) and standard output (replies);
// the manager starts one helper process for each operation.
namespace helperprotocol {

enum Command
{
    Uninstall = 1,
    Exit = 2,
};

// Name of the helper, and of its executable beside the manager.
QString label();
// Text put before the product name in "param".
QString paramPrefix();

QByteArray uninstallRequest(const QString &productName);
QByteArray exitRequest();
QByteArray reply(int code, const QString &error);

struct Reply
{
    bool valid = false; // false when the line is not a JSON object with a whole number "return"
    int code = -1;
    QString error;
};

Reply parseReply(const QByteArray &line);

} // namespace helperprotocol
