/*
 * Builds a throwaway certificate authority and four server identities by running the openssl
 * command line in a temporary folder, then loads the PEM files into Qt certificate and key
 * objects. The constructor first makes a self-signed CA. It then writes the config and extension
 * files that `openssl ca` reads, issues three leaves through a request-then-sign lambda, and makes
 * one self-signed leaf outside the CA. Every file is read back before the temporary folder is
 * removed at the end of the constructor, so the loaded objects are the only copies kept. Any
 * failing step ends the process through qFatal rather than returning an error.
 */
#include "testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTextStream>

namespace vortest {

namespace {

// Aborts with openssl's own output when the process cannot start, runs past 30 seconds, crashes or
// exits non-zero. A missing openssl binary makes waitForFinished return false, so it reaches the
// same fatal message.
void runOpenssl(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // Merging stderr into stdout lets the single readAll in the failure message show openssl's
    // diagnostics.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("openssl %s failed: %s %s", qPrintable(args.join(QLatin1Char(' '))),
               qPrintable(p.errorString()), p.readAll().constData());
}

// An existing file is emptied first; only a failed open is fatal.
void writeText(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
}

// Returns the whole file, or aborts when it cannot be opened.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Openssl arguments shared by every key: a fresh P-256 elliptic-curve key written without a pass
// phrase (-nodes), so load() can read it directly as QSsl::Ec.
QStringList ecKey()
{
    return {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
}

// Reads <dir>/<name>.crt and <dir>/<name>.key as PEM, parsing the key as elliptic curve to match
// ecKey(). A null certificate or key is fatal, so callers always receive a loaded identity.
ServerIdentity load(const QString &dir, const QString &name)
{
    ServerIdentity id;
    id.certificate =
        QSslCertificate(readBytes(dir + QLatin1Char('/') + name + QStringLiteral(".crt")), QSsl::Pem);
    id.key = QSslKey(readBytes(dir + QLatin1Char('/') + name + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
    if (id.certificate.isNull() || id.key.isNull())
        qFatal("cannot load the test certificate %s", qPrintable(name));
    return id;
}

} // namespace

// Function-local static: openssl runs only on the first call and later calls return the same
// object, with C++ guaranteeing a single initialisation.
TestCertificates &TestCertificates::instance()
{
    static TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    // The folder and everything openssl writes into it are deleted when tmp goes out of scope at
    // the end of the constructor.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        qFatal("cannot make a folder for the test certificates");
    const QString d = tmp.path();

    // Self-signed CA valid for 3650 days, marked as a CA with critical basic constraints and
    // allowed to sign certificates and CRLs; ca.key is used later through ca.cnf.
    runOpenssl(d, QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                      << ecKey()
                      << QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                     QStringLiteral("-out"), QStringLiteral("ca.crt"),
                                     QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=Vorelle Test CA"), QStringLiteral("-addext"),
                                     QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                     QStringLiteral("-addext"),
                                     QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});

    // `openssl ca` needs an existing, here empty, database file and a hex serial file; the first
    // issued certificate gets serial 1000.
    writeText(d + QStringLiteral("/index.txt"), QString());
    writeText(d + QStringLiteral("/serial"), QStringLiteral("1000\n"));
    writeText(d + QStringLiteral("/ca.cnf"),
              QStringLiteral("[ca]\ndefault_ca = testca\n"
                             "[testca]\ndatabase = %1/index.txt\nnew_certs_dir = %1\nserial = %1/serial\n"
                             "certificate = %1/ca.crt\nprivate_key = %1/ca.key\ndefault_md = sha256\n"
                             "policy = anything\nunique_subject = no\ncopy_extensions = none\n"
                             "[anything]\ncommonName = supplied\n")
                  .arg(d));
    writeText(d + QStringLiteral("/local.ext"),
              QStringLiteral("basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                             "subjectAltName = IP:127.0.0.1,DNS:localhost\n"));
    // Same leaf extensions but naming only a host the client never connects to, so the chain
    // verifies while the host-name check fails.
    writeText(d + QStringLiteral("/wrong.ext"),
              QStringLiteral("basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n"
                             "subjectAltName = DNS:wrong-name.invalid\n"));

    // Creates name.key and name.csr with a new key and the given CN, then has the CA sign the
    // request into name.crt with the chosen extension file. dates is either -days or an explicit
    // -startdate/-enddate pair.
    auto issue = [&](const QString &name, const QString &cn, const QString &ext, const QStringList &dates) {
        runOpenssl(d, QStringList{QStringLiteral("req"), QStringLiteral("-new")}
                          << ecKey()
                          << QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                         QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                         QStringLiteral("-subj"), QStringLiteral("/CN=") + cn});
        runOpenssl(d, QStringList{QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                                  QStringLiteral("-config"), QStringLiteral("ca.cnf"),
                                  QStringLiteral("-extfile"), ext, QStringLiteral("-in"),
                                  name + QStringLiteral(".csr"), QStringLiteral("-out"),
                                  name + QStringLiteral(".crt")}
                          << dates);
    };
    issue(QStringLiteral("good"), QStringLiteral("127.0.0.1"), QStringLiteral("local.ext"),
          {QStringLiteral("-days"), QStringLiteral("30")});
    issue(QStringLiteral("wrong"), QStringLiteral("wrong-name.invalid"), QStringLiteral("wrong.ext"),
          {QStringLiteral("-days"), QStringLiteral("30")});
    // Start and end dates both in the past give a correctly signed certificate from the trusted CA
    // that is already expired.
    issue(QStringLiteral("expired"), QStringLiteral("127.0.0.1"), QStringLiteral("local.ext"),
          {QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
           QStringLiteral("20200201000000Z")});
    // Self-signed with the right names, so only the chain of trust fails.
    runOpenssl(d, QStringList{QStringLiteral("req"), QStringLiteral("-x509")}
                      << ecKey()
                      << QStringList{QStringLiteral("-keyout"), QStringLiteral("untrusted.key"),
                                     QStringLiteral("-out"), QStringLiteral("untrusted.crt"),
                                     QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                                     QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                     QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});

    // All five certificates and four keys are read here, while the temporary folder still exists.
    m_ca = QSslCertificate(readBytes(d + QStringLiteral("/ca.crt")), QSsl::Pem);
    if (m_ca.isNull())
        qFatal("cannot load the test CA");
    m_good = load(d, QStringLiteral("good"));
    m_wrongName = load(d, QStringLiteral("wrong"));
    m_expired = load(d, QStringLiteral("expired"));
    m_untrusted = load(d, QStringLiteral("untrusted"));
}

// Returns a copy of the stored identity; the return after the switch yields Good for a value
// outside the enum.
ServerIdentity TestCertificates::identity(CertKind kind) const
{
    switch (kind) {
    case CertKind::Good:
        return m_good;
    case CertKind::WrongName:
        return m_wrongName;
    case CertKind::Expired:
        return m_expired;
    case CertKind::Untrusted:
        return m_untrusted;
    }
    return m_good;
}

// Copies Qt's process-wide default SSL configuration, adds the test CA only when absent, and
// installs the result, so repeated calls add no duplicates.
void TestCertificates::trustTestCa()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const QSslCertificate ca = instance().caCertificate();
    if (!conf.caCertificates().contains(ca)) {
        conf.addCaCertificate(ca);
        QSslConfiguration::setDefaultConfiguration(conf);
    }
}

} // namespace vortest
