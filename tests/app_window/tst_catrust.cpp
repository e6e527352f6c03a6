/*
 * Checks that catrust::trustConfiguredAuthorities adds the CA certificate from the file named by
 * its environment variable to the default TLS configuration, returning how many it added. It adds
 * one only when the configured manager server is loopback or localhost and the file holds PEM
 * data, never the same one twice, and none once the variable is unset.
 */
#include "platform/catrust.h"

#include "environment/environment.h"
#include "testhttpsserver.h"
#include "vortest.h"

#include <QSslConfiguration>

class TestCaTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                             QStringLiteral("1.1.0.255"));
        Environment::setProductId("Vorelle Manager");
    }

    void trust_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("file"); // content of the CA file; "<none>": no such file
        QTest::addColumn<int>("added");
        const QByteArray ca = vortest::TestCertificates::instance().caCertificate().toPem();
        QTest::newRow("loopback address") << "127.0.0.1:8443" << ca << 1;
        QTest::newRow("localhost") << "localhost" << ca << 1;
        QTest::newRow("another host is refused") << "updates.example.com" << ca << 0;
        QTest::newRow("missing file") << "127.0.0.1:8443" << QByteArray("<none>") << 0;
        QTest::newRow("not PEM") << "127.0.0.1:8443" << QByteArray("not a certificate") << 0;
    }
    void trust()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, file);
        QFETCH(int, added);
        // Resetting the default configuration keeps a certificate added by an earlier row from
        // making the contains check pass.
        QSslConfiguration::setDefaultConfiguration(QSslConfiguration());
        const QString path = vortest::homeDir() + QStringLiteral("/ca.pem");
        QFile::remove(path);
        if (file != "<none>") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        // This server value decides whether the file is honoured; an address with a port and a
        // bare host name are both accepted.
        qputenv("CALDERWYN_APP_MANAGER_SERVER", server.toUtf8());
        qputenv(catrust::variableName().toLatin1().constData(), QFile::encodeName(path));
        QCOMPARE(catrust::trustConfiguredAuthorities(), added);
        QCOMPARE(QSslConfiguration::defaultConfiguration().caCertificates().contains(
                     vortest::TestCertificates::instance().caCertificate()),
                 added > 0);
        // A second call adds nothing twice.
        if (added)
            QCOMPARE(catrust::trustConfiguredAuthorities(), 0);
        qunsetenv(catrust::variableName().toLatin1().constData());
        // With the path variable unset nothing is added, whatever the server.
        QCOMPARE(catrust::trustConfiguredAuthorities(), 0);
    }
};

VOR_TEST_GUILESS_MAIN(TestCaTrust)
#include "tst_catrust.moc"
