// The uninstaller helper: started by the apps manager for one operation, it reads requests from its
// standard input and answers each on its standard output (one JSON object per line), until the
// exit request or the end of its input. It removes only the install folder of a product it knows,
// inside the applications root; it needs no privileges.

#include "environment/environment.h"
#include "model/product.h"
#include "platform/helperservice.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString installPathOf(const QString &productName)
{
    const Product product(productName, ProductVersion(), QUrl(), QUrl(), QUrl(), QString(), 0, QString());
    const QByteArray id = product.bvxProductId();
    return id.isEmpty() ? QString() : Environment::getProductInstallPath(QString::fromUtf8(id));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The manager's identity, so the product table and folders are the manager's own.
    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QStringLiteral(VOR_HELPER_VERSION));
    HelperService service(Environment::applicationsRoot(), installPathOf);
    std::string line;
    while (std::getline(std::cin, line)) {
        bool exitRequested = false;
        const QByteArray reply = service.handle(QByteArray::fromStdString(line), &exitRequested);
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        std::fflush(stdout);
        if (exitRequested)
            break;
    }
    return 0;
}
