/*
 * Carries out the helper's requests. handle parses one JSON request line and answers an exit
 * command at once. For an uninstall it strips the parameter prefix and passes the rest to
 * removeProduct, whose code and error text become the reply line. removeProduct checks the name,
 * asks the resolver for the install folder, checks that the folder lies inside the applications
 * root both as written and with links resolved, removes it, and then removes parent folders left
 * empty.
 */
#include "platform/helperservice.h"

#include "platform/helperprotocol.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isSingleComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isInside(const QString &path, const QString &folder)
{
    // Text must follow the folder and its slash, so the root itself is not inside, and neither is
    // a sibling such as /apps2 when the folder is /apps.
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/')) && path.size() > folder.size() + 1;
}

} // namespace

HelperService::HelperService(const QString &applicationsRoot, Resolver resolver)
    : m_root(applicationsRoot), m_resolver(std::move(resolver))
{
}

QByteArray HelperService::handle(const QByteArray &requestLine, bool *exitRequested)
{
    *exitRequested = false;
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(requestLine.trimmed(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return helperprotocol::reply(BadRequest, QStringLiteral("The request is not a JSON object."));
    const QJsonObject request = doc.object();
    const QJsonValue cmd = request.value(QStringLiteral("cmd"));
    if (!cmd.isDouble())
        return helperprotocol::reply(BadRequest, QStringLiteral("The request has no command."));
    const double command = cmd.toDouble();
    // JSON numbers arrive as doubles: 2.0 matches Exit, while 2.5 matches no command and gets
    // BadRequest.
    if (command == helperprotocol::Exit) {
        *exitRequested = true;
        return helperprotocol::reply(Success, QString());
    }
    if (command != helperprotocol::Uninstall)
        return helperprotocol::reply(BadRequest, QStringLiteral("Unknown command %1.").arg(command));

    const QString param = request.value(QStringLiteral("param")).toString();
    if (!param.startsWith(helperprotocol::paramPrefix()))
        return helperprotocol::reply(BadRequest, QStringLiteral("The request names no product."));
    QString error;
    // An empty remainder after the prefix fails the single-component check in removeProduct.
    const int code = removeProduct(param.mid(helperprotocol::paramPrefix().size()), &error);
    return helperprotocol::reply(code, error);
}

int HelperService::removeProduct(const QString &productName, QString *error)
{
    if (!isSingleComponent(productName)) {
        *error = QStringLiteral("Unknown product %1.").arg(productName);
        return UnknownProduct;
    }
    const QString installPath = m_resolver ? m_resolver(productName) : QString();
    if (installPath.isEmpty()) {
        *error = QStringLiteral("Unknown product %1.").arg(productName);
        return UnknownProduct;
    }
    const QString root = QDir::cleanPath(QDir(m_root).absolutePath());
    const QString path = QDir::cleanPath(QDir(installPath).absolutePath());
    if (!isInside(path, root)) {
        *error = QStringLiteral("The folder %1 is not inside the applications folder.").arg(path);
        return OutsideRoot;
    }
    const QFileInfo info(path);
    // A dangling link reports exists() false but isSymLink() true, so it goes on to the checks
    // below instead of counting as removed.
    if (!info.exists() && !info.isSymLink()) {
        // Already removed (by hand or by an earlier run): nothing is left to do.
        return Success;
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Canonical paths catch a parent folder that is a link leading out of the root; the install
    // folder itself must be a real folder.
    if (info.isSymLink() || !info.isDir() || !isInside(info.canonicalFilePath(), canonicalRoot)) {
        *error = QStringLiteral("The folder %1 is not inside the applications folder.").arg(path);
        return OutsideRoot;
    }
    if (!QDir(path).removeRecursively()) {
        *error = QStringLiteral("Could not remove %1.").arg(path);
        return RemovalFailed;
    }
    // The folders that held only this product go too; the first one still in use stops the walk.
    QString parent = QFileInfo(path).absolutePath();
    // rmdir removes only empty folders, so the walk stops at the first parent that still holds
    // something; isInside keeps the root itself.
    while (isInside(parent, root) && QDir().rmdir(parent))
        parent = QFileInfo(parent).absolutePath();
    return Success;
}
