#pragma once

#include "mainwindow/mainwindow.h"
#include "mainwindow/productwidget.h"
#include "model/product.h"
#include "operations/installoperation.h"
#include "operations/operationfactory.h"
#include "operations/uninstalloperation.h"

#include "environment/environment.h"

#include "testhttpsserver.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSettings>

#include <cmath>
#include <memory>

// Shared pieces of the tile and window tests: products with a recorded installation, fresh or
// aged tile resources, and an operation factory whose operations only record the outcome they
// are told to have.
Q_DECLARE_METATYPE(const Product *)

namespace windowfixture {

inline void recordInstalled(const QString &name, const QString &version)
{
    QSettings settings;
    settings.setValue(name.toLower() + QStringLiteral("/version"), version);
    settings.sync();
}

inline void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

inline Product product(const QString &name, int type,
                       const ProductVersion &available = ProductVersion(1, 2, 0, 0),
                       const QUrl &helpUrl = QUrl())
{
    return Product(name, available, QUrl(), QUrl(), helpUrl, QString(), type, QString());
}

// Gives the product an icon and a description last modified ageDays ago.
inline void writeResources(const Product &p, int ageDays, const QByteArray &description = "A product.")
{
    const QDateTime when = QDateTime::currentDateTime().addDays(-ageDays);
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    icon.save(p.iconFile(), "PNG");
    QFile text(p.descriptionFile());
    if (text.open(QIODevice::WriteOnly | QIODevice::Truncate))
        text.write(description);
    text.close();
    for (const QString &path : {p.iconFile(), p.descriptionFile()}) {
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

// What the fake operations do, shared by every operation a factory makes.
struct Script
{
    bool fail = false;
    float progress = NAN;                // reported before the end when set
    QSemaphore *gate = nullptr;          // acquired before an install ends, when set
    QSemaphore *uninstallGate = nullptr; // acquired before an uninstall ends, when set
    QAtomicInt installs = 0;
    QAtomicInt uninstalls = 0;
};

class FakeInstall : public InstallOperation
{
public:
    FakeInstall(Product *product, std::shared_ptr<Script> script)
        : InstallOperation(product), m_script(script)
    {
    }
    void doPerform() override
    {
        m_script->installs.ref();
        if (m_script->gate)
            m_script->gate->acquire();
        if (!std::isnan(m_script->progress))
            setProgress(m_script->progress);
        if (m_script->fail) {
            setErrorString(QStringLiteral("scripted failure"));
            setStatus(Failed);
            return;
        }
        product()->setStatus(Product::Installed, true);
        setStatus(Succeeded);
    }

private:
    std::shared_ptr<Script> m_script;
};

class FakeUninstall : public UninstallOperation
{
public:
    FakeUninstall(Product *product, std::shared_ptr<Script> script)
        : UninstallOperation(product), m_script(script)
    {
    }
    void doPerform() override
    {
        m_script->uninstalls.ref();
        if (m_script->uninstallGate)
            m_script->uninstallGate->acquire();
        if (m_script->fail) {
            setStatus(Failed);
            return;
        }
        product()->setStatus(Product::NotInstalled, true);
        setStatus(Succeeded);
    }

private:
    std::shared_ptr<Script> m_script;
};

class FakeFactory : public OperationFactory
{
public:
    explicit FakeFactory(std::shared_ptr<Script> script) : m_script(script) {}
    InstallOperation *createInstallOperation(Product *product, const QString &, QObject *) override
    {
        return new FakeInstall(product, m_script);
    }
    InstallOperation *createInstallOperation(Product *product, QObject *) override
    {
        return new FakeInstall(product, m_script);
    }
    UninstallOperation *createUninstallOperation(Product *product, const QString &, QObject *) override
    {
        return new FakeUninstall(product, m_script);
    }
    UninstallOperation *createUninstallOperation(Product *product, QObject *) override
    {
        return new FakeUninstall(product, m_script);
    }

private:
    std::shared_ptr<Script> m_script;
};

// A product of the served catalog: its name and its type ("forSale").
struct Entry
{
    QString name;
    int type;
};

// The product catalog as the server sends it; every product is offered at 2.1.0.0 with its help
// and resources on the test server.
inline QByteArray catalogJson(const QList<Entry> &entries, const vortest::TestHttpsServer &server)
{
    QJsonArray products;
    for (const Entry &e : entries) {
        QJsonObject o;
        o.insert(QStringLiteral("Product"), e.name);
        o.insert(QStringLiteral("Version"), QJsonArray{2, 1, 0, 0});
        o.insert(QStringLiteral("HelpURL"), server.url(QStringLiteral("/help/x")).toString());
        o.insert(QStringLiteral("forSale"), QString::number(e.type));
        products.append(o);
    }
    QJsonObject root{{QStringLiteral("Version"), 1}, {QStringLiteral("Products"), products}};
    return QJsonDocument(QJsonObject{{QStringLiteral("ProductCatalog"), root}}).toJson();
}

// The window's tile of the named product, or null.
inline ProductWidget *tileOf(MainWindow *w, const QString &name)
{
    const QList<ProductWidget *> tiles = w->tiles();
    for (ProductWidget *t : tiles) {
        if (t->product()->name() == name)
            return t;
    }
    return nullptr;
}

} // namespace windowfixture
