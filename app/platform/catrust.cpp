/*
 * Reads a PEM file named by an environment variable and adds its certificates to Qt's process-wide
 * default TLS configuration, but only when the configured server host is a loopback host. Every
 * path that stops early returns 0 without touching the configuration, and all of them except an
 * unset variable log a warning.
 */
#include "platform/catrust.h"

#include "common/vorlog.h"

#include "environment/environment.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace catrust {

QString variableName()
{
    return QStringLiteral("CALDERWYN_APP_MANAGER_CA_FILE");
}

int trustConfiguredAuthorities()
{
    // An unset variable, or one that holds only whitespace, silently adds nothing.
    const QString path = QString::fromLocal8Bit(qgetenv(variableName().toLatin1().constData())).trimmed();
    if (path.isEmpty())
        return 0;
    const QString host = Environment::server().first;
    if (!Environment::isLoopbackHost(host)) {
        qCWarning(ViduVezuderLibrary)
            << "ignoring" << variableName() << "for the server" << host << "which is not a loopback host";
        return 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(ViduVezuderLibrary)
            << "can't read the certificate authorities of" << variableName() << path;
        return 0;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (authorities.isEmpty()) {
        qCWarning(ViduVezuderLibrary) << "no PEM certificate in" << path;
        return 0;
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    int added = 0;
    // Certificates that are already trusted are skipped and not counted, so a file that holds only
    // known authorities returns 0 even though the configuration is still set again.
    const QList<QSslCertificate> known = conf.caCertificates();
    for (const QSslCertificate &ca : authorities) {
        if (known.contains(ca))
            continue;
        conf.addCaCertificate(ca);
        ++added;
    }
    // The new default applies only to TLS connections made after this call, so it has to run
    // before the requests that rely on it.
    QSslConfiguration::setDefaultConfiguration(conf);
    qCDebug(ViduVezuderLibrary) << "trusting" << added << "certificate authorities from" << path;
    return added;
}

} // namespace catrust
