/*
 * Installs one catalog product from a gzip tar package. asyncPerform checks that the package name
 * is usable and that the catalog gives a checksum, then reuses a cached package whose SHA-1
 * matches or downloads one through a blocking HttpGetOperation and verifies it. It then stages the
 * archive beside the installed version and swaps it in, records the new state in the product's
 * settings, and rolls the files, settings and product back if recording fails. The free helpers
 * pick the address by architecture and hash files.
 */
#include "operations/installoperation.h"

#include "common/vorlog.h"
#include "environment/environment.h"
#include "environment/fileutils.h"
#include "model/product.h"
#include "model/settingsparser.h"
#include "operations/httpgetoperation.h"
#include "operations/transfer.h"
#include "platform/architecture.h"
#include "platform/tarinstaller.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Installer downloads may take long on slow lines: 200 minutes.
constexpr unsigned int kDownloadTimeoutMs = 12000000;

// Hex digests compare without regard to case.
bool sameChecksum(const QString &a, const QString &b)
{
    // An empty digest never matches, so a file that could not be read is never taken for the
    // cataloged one.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString installerExtension()
{
#ifdef Q_OS_MACOS
    return QStringLiteral(".pkg");
#else
    return QStringLiteral(".tar.gz");
#endif
}

QPair<bool, QString> installProduct(const QFile *package)
{
    return installPlatformSpecific(package);
}

QPair<bool, QString> installPlatformSpecific(const QFile *package)
{
    // The applications root is an ordinary folder of the user's; the first installation makes it.
    const QString root = Environment::applicationsRoot();
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(root);
    const tarinstaller::Result r = tarinstaller::install(package->fileName(), root);
    return qMakePair(r.ok, r.errorText);
}

// Worked case: installed with probe "arm64" but url2 empty falls through to the vendor test, so
// vendor "AMD" then returns url. A probe naming neither architecture is handled the same way.
QUrl chooseInstallerUrl(bool installed, const QString &probeText, const QString &vendor, const QUrl &url,
                        const QUrl &url2)
{
    if (installed) {
        qCDebug(ViduVezuderLibrary) << "    already installed";
        if (probeText.contains(QLatin1String("x86_64")))
            return url;
        if (probeText.contains(QLatin1String("arm64")) && !url2.isEmpty())
            return url2;
    }
    qCDebug(ViduVezuderLibrary) << "    Not yet installed";
    if (vendor.contains(QLatin1String("Intel")))
        return url;
    return url2.isEmpty() ? url : url2;
}

QString fileSha1(const QString &path)
{
    // The file is closed again before anything else (a download) may replace it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // addData fails on a read error, which yields empty text rather than the digest of a partial
    // read.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

InstallOperation::InstallOperation(Product *product, const QString &downloadDir, QObject *parent)
    : Operation(parent), m_product(product), m_downloadDir(downloadDir)
{
}

InstallOperation::InstallOperation(Product *product, QObject *parent)
    : InstallOperation(product, QStandardPaths::writableLocation(QStandardPaths::CacheLocation), parent)
{
}

Product *InstallOperation::product() const
{
    return m_product;
}

QString InstallOperation::downloadFolder() const
{
    return m_downloadDir.absolutePath();
}

void InstallOperation::doPerform()
{
    asyncPerform();
}

void InstallOperation::onProgress(float percent)
{
    setProgress(percent);
}

QUrl InstallOperation::installerUrl() const
{
    QString probe;
    // Without a known bin folder there is no library to probe (not one at the file system's root).
    const QString binDir = m_product->isInstalled() ? m_product->binDir() : QString();
    if (!binDir.isEmpty())
        probe = architecture::probeLibrary(binDir + QStringLiteral("/libBrivexQuentaPro_x64.so"));
    return chooseInstallerUrl(m_product->isInstalled(), probe, architecture::cpuVendor(), m_product->url(),
                              m_product->url2());
}

void InstallOperation::fail(const QString &text)
{
    qCWarning(ViduVezuderLibrary).noquote() << text;
    setErrorString(text);
    setStatus(Failed);
}

// Each failure path sets the error text and status Failed and returns at once, so exactly one
// report is made per run.
void InstallOperation::asyncPerform()
{
    const QString name = m_product->name();
    const QString installFailure =
        QStringLiteral("Can't install product ") + name + QStringLiteral(" error: ");
    const QString downloadFailure = QStringLiteral("Can't download installer for product ") + name;

    QDir().mkpath(m_downloadDir.absolutePath());
    // An empty result means the product name cannot be a single child of the download folder, so
    // nothing is written outside it.
    const QString packagePath =
        FileUtils::childPath(m_downloadDir.absolutePath(), name + installerExtension());
    if (packagePath.isEmpty()) {
        fail(installFailure + QStringLiteral("the product name cannot name a file"));
        return;
    }
    // Nothing that is not checked against the catalog's checksum is ever installed.
    const QString checksum = m_product->remoteInstallerChecksum();
    if (checksum.isEmpty()) {
        fail(installFailure + QStringLiteral("the catalog gives no checksum for the installer package"));
        return;
    }

    QString url;
    bool cached = false;
    // A cached file whose digest differs is not deleted here; the download below overwrites it.
    if (QFileInfo::exists(packagePath)) {
        const QString digest = fileSha1(packagePath);
        if (!digest.isEmpty()) {
            qCDebug(ViduVezuderLibrary).noquote() << "cached installer checksum=" + digest;
            cached = sameChecksum(digest, checksum);
        }
    }
    if (cached) {
        qCDebug(ViduVezuderLibrary).noquote() << "Using cached installer for " + name + " in " + packagePath;
    } else {
        qCDebug(ViduVezuderLibrary).noquote() << "Downloading installer for " + name + " to " + packagePath;
        const QUrl address = installerUrl();
        url = address.toString();
        qCDebug(ViduVezuderLibrary).noquote() << "  Downloading from " + url;
        // Only https, or http to a loopback host, is fetched.
        if (!transfer::schemeAllowed(address)) {
            qCWarning(ViduVezuderLibrary).noquote()
                << "Can't download installer for product " + name + " under url " + url + " (https only)";
            setErrorString(downloadFailure);
            setStatus(Failed);
            return;
        }
        QFile target(packagePath);
        HttpGetOperation download(address, &target);
        connect(&download, &Operation::progress, this, &InstallOperation::onProgress);
        // Any non-zero status counts as failure, including NotRun when the time-out passes before
        // the download reports.
        if (performBlocking(&download, kDownloadTimeoutMs) != 0) {
            qCWarning(ViduVezuderLibrary).noquote() << "Can't download installer for product " + name +
                                                           " under url " + url + ": " +
                                                           download.errorString();
            setErrorString(downloadFailure);
            setStatus(Failed);
            return;
        }
        // A file that cannot be read gives an empty digest, which never matches, so it is removed
        // as well.
        if (!sameChecksum(fileSha1(packagePath), checksum)) {
            // A package that is not the one the catalog names is of no use later either.
            QFile::remove(packagePath);
            fail(installFailure +
                 QStringLiteral("the downloaded installer package does not match the catalog checksum"));
            return;
        }
    }

    qCDebug(ViduVezuderLibrary).noquote() << "Starting installer for " + packagePath;
    // The product is staged beside the installed version and swapped in; the old version comes
    // back when anything below fails, the settings included.
    const QString root = Environment::applicationsRoot();
    QDir().mkpath(root);
    const QString installPath =
        Environment::getProductInstallPath(QString::fromUtf8(m_product->bvxProductId()));
    tarinstaller::StagedInstall staged;
    tarinstaller::Result result = staged.prepare(
        packagePath, root, installPath.isEmpty() ? QString() : QDir(root).relativeFilePath(installPath));
    if (result.ok)
        result = staged.swap();
    if (!result.ok) {
        fail(installFailure + result.errorText);
        return;
    }

    // Snapshots of the product and of its settings group, taken before anything is written, so
    // that a failed save can be fully undone.
    const Product before = *m_product;
    const QVariantMap recorded = SettingsParser::groupValues(name);
    // When the cached package was used, url is still empty and that value is recorded.
    m_product->setInstalledUrl(url);
    const bool saved =
        m_product->setStatus(Product::Installed, true) && m_product->setInstalledPath(installPath);
    if (!saved) {
        // The files go back first, then the settings group, then the in-memory product.
        staged.rollback();
        SettingsParser::restoreGroup(name, recorded);
        m_product->applyInstallState(before);
        fail(installFailure + QStringLiteral("the installation cannot be recorded in the settings"));
        return;
    }
    // The staged swap is made final only after the settings were saved; the package is then
    // deleted from the cache.
    staged.commit();
    QFile::remove(packagePath);
    qCDebug(ViduVezuderLibrary).noquote() << "Installation finished for product " + name;
    setStatus(Succeeded);
}
