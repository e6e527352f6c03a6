#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace vortest {

// Certificates that the test HTTPS server can present.
enum class CertKind
{
    Good,      // issued by the test CA for 127.0.0.1 and localhost, valid now
    WrongName, // issued by the test CA for another host name only
    Expired,   // issued by the test CA for 127.0.0.1, validity ended in the past
    Untrusted  // self-signed for 127.0.0.1, not issued by the test CA
};

struct ServerIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Makes (once per process, with the openssl command in a temporary folder) the test CA and
// the server certificates. Fails the process with a clear message when openssl is missing.
class TestCertificates
{
public:
    static TestCertificates &instance();

    QSslCertificate caCertificate() const { return m_ca; }
    ServerIdentity identity(CertKind kind) const;

    // Adds the test CA to Qt's default SSL configuration, so production code verifying
    // peers trusts the test server's good certificate.
    static void trustTestCa();

private:
    TestCertificates();
    QSslCertificate m_ca;
    ServerIdentity m_good, m_wrongName, m_expired, m_untrusted;
};

} // namespace vortest
