// Folders on disk and addresses on the network.
#include "environment/environment.h"
#include "environment/fileutils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {

// Application name of the SE edition. It is compared exactly with
// QCoreApplication::applicationName() to choose that edition's help pages and its looks folder.
const char kSEApplication[] = "Brivex Quenta SE for Zelto ZQP";

// Host names of the two apps-manager servers and of the two web sites. Each passes through the
// configuration table, so a configuration file can replace it.
const char kVorelleServerHost[] = "amc.vorelle-imaging.example";
const char kTavoServerHost[] = "amc.calderwyn.example";
const char kBrandWebHost[] = "www.vorelle-imaging.example";
const char kProductWebHost[] = "www.calderwyn.example";
// Port of the apps-manager servers whenever no override names a port.
const int kServerPort = 443;
// Port of the appcast feed; an override port replaces it as well.
const int kAppCastPort = 20080;

// Guards m_workDir, which workDirectory may fill in lazily from any thread.
QMutex g_workDirMutex;

// CALDERWYN_APP_MANAGER_SERVER: "host", "host:port", "[v6-address]" or "[v6-address]:port".
struct ServerOverride
{
    bool set = false;
    QString host;
    int port = -1; // -1: the designed port stays
};

ServerOverride serverOverride()
{
    // The result stays unset (set false) on any malformed value, so the built-in hosts stay in
    // use.
    ServerOverride result;
    const QString raw = QString::fromLocal8Bit(qgetenv("CALDERWYN_APP_MANAGER_SERVER")).trimmed();
    if (raw.isEmpty())
        return result;
    QString host = raw;
    QString port;
    if (raw.startsWith(QLatin1Char('['))) {
        // For a bracketed value such as "[::1]:8443" the host becomes "::1" and the port 8443. A
        // closing bracket followed by anything other than ':' discards the override.
        const int close = raw.indexOf(QLatin1Char(']'));
        if (close < 0)
            return result;
        host = raw.mid(1, close - 1);
        const QString rest = raw.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            port = rest.mid(1);
        else if (!rest.isEmpty())
            return result;
    } else if (raw.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means host:port, e.g. "example.test:8443". An unbracketed IPv6 address
        // such as "::1" has more colons and is kept whole as the host, with no port.
        host = raw.section(QLatin1Char(':'), 0, 0);
        port = raw.section(QLatin1Char(':'), 1);
    }
    // Catches "[]" and ":443", which leave no host.
    if (host.isEmpty())
        return result;
    // A trailing colon, as in "host:", leaves the port text empty, so the host is used with the
    // default port.
    if (!port.isEmpty()) {
        bool ok = false;
        const int value = port.toInt(&ok);
        // The port must be a whole number from 1 to 65535. Values such as "0", "70000" or "80x"
        // discard the whole override, host included.
        if (!ok || value <= 0 || value > 65535) {
            qWarning() << "ignoring CALDERWYN_APP_MANAGER_SERVER with a bad port:" << raw;
            return result;
        }
        result.port = value;
    }
    result.set = true;
    result.host = host;
    return result;
}

ServerAddress managerServer(const char *defaultHost)
{
    // An override replaces the host of both servers alike, whichever default host is asked for.
    // Otherwise the built-in name goes through the configuration table and the port is
    // kServerPort.
    const ServerOverride o = serverOverride();
    if (o.set)
        return qMakePair(o.host, o.port > 0 ? o.port : kServerPort);
    return qMakePair(Environment::configString(QString::fromLatin1(defaultHost)), kServerPort);
}

QUrl managerUrl(const QString &path)
{
    // server() is evaluated here and again inside scheme(), and each evaluation reads the
    // environment afresh.
    const ServerAddress address = Environment::server();
    QUrl url;
    url.setScheme(Environment::scheme());
    url.setHost(address.first);
    url.setPort(address.second);
    url.setPath(path);
    return url;
}

// Help pages: the default text "https://" + site + path, replaceable through the configuration table.
QUrl helpUrl(const QString &site, const QString &path)
{
    // TolerantMode lets a configured text with small mistakes, such as stray spaces, still parse
    // into a URL.
    return QUrl(Environment::configString(QStringLiteral("https://") + site + path), QUrl::TolerantMode);
}

// One help path per edition; editionHelpUrl picks one of them.
struct HelpPaths
{
    const char *vorelle;
    const char *brandelo;
    const char *tessarine;
    const char *se;
    const char *other;
};

QUrl editionHelpUrl(const HelpPaths &paths)
{
    // isVorelle() is checked first and always uses the brand site; every other edition uses the
    // product site.
    if (Environment::isVorelle())
        return helpUrl(Environment::brandWebHost(), QString::fromLatin1(paths.vorelle));
    const QString app = QCoreApplication::applicationName();
    const char *path = paths.other;
    // The brandelo and tessarine paths are chosen by a substring of the application name, checked
    // in that order, so a name containing both picks brandelo. The se path needs an exact match,
    // and anything else gets other.
    if (app.contains(QLatin1String("Brandelo")))
        path = paths.brandelo;
    else if (app.contains(QLatin1String("Tessarine")))
        path = paths.tessarine;
    else if (app == QLatin1String(kSEApplication))
        path = paths.se;
    return helpUrl(Environment::productWebHost(), QString::fromLatin1(path));
}

// A folder below the generic cache, named after a product that comes from outside: the name must be
// one path component and the result must lie inside <generic cache>/<organisation>/<kind>.
QString productCacheFolder(const QString &kind, const QString &product)
{
    // A name such as "a/b" is refused before any folder is made, and the caller receives empty
    // text.
    if (!FileUtils::isSinglePathComponent(product)) {
        qWarning() << "refusing product name as a folder name:" << product;
        return QString();
    }
    const QString base = QDir(Environment::genericCacheLocation() + QLatin1Char('/') +
                              QCoreApplication::organizationName() + QLatin1Char('/') + kind)
                             .absolutePath();
    // An empty result from childPath is passed on unchanged, and no folder is made.
    const QString path = FileUtils::childPath(base, product);
    if (path.isEmpty())
        return QString();
    // The folder is made when it is missing, so a first lookup also creates it.
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

// Returns the largest run of digits as a number, or 0 when there is none; e.g. "v12 build 7" gives
// 12. A run too long for int fails toInt and is skipped.
int largestNumberIn(const QString &text)
{
    int best = 0;
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    auto it = digits.globalMatch(text);
    while (it.hasNext()) {
        bool ok = false;
        const int value = it.next().captured(0).toInt(&ok);
        if (ok && value > best)
            best = value;
    }
    return best;
}

// Without bundles on this platform, an application bundle is a folder whose name ends with ".app".
bool isApplicationBundle(const QString &path)
{
    const QFileInfo info(path);
    // A plain file whose name ends in ".app" does not count; the folder must exist.
    return info.isDir() && info.fileName().endsWith(QLatin1String(".app"));
}

} // namespace

// --- Host-set folders ---

void Environment::setBinDirectory(QString dir)
{
    m_binDir = dir;
}

QString Environment::binDirectory()
{
    return m_binDir;
}

void Environment::setResourcesDirectory(QString dir)
{
    m_resourcesDir = dir;
}

QString Environment::resourcesDirectory()
{
    // Only a never-set (null) value falls back to the bin folder. An explicitly set empty but
    // non-null string, such as QString(""), is returned as it is.
    return m_resourcesDir.isNull() ? m_binDir : m_resourcesDir;
}

void Environment::setWorkDirectory(QString dir)
{
    QMutexLocker lock(&g_workDirMutex);
    m_workDir = dir;
}

QString Environment::workDirectory()
{
    QMutexLocker lock(&g_workDirMutex);
    // Filled on first read with the system temp folder, which is created if missing, and then
    // cached. Setting an empty folder later makes the next read fall back again.
    if (m_workDir.isEmpty()) {
        m_workDir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        if (!QFileInfo::exists(m_workDir))
            QDir().mkpath(m_workDir);
    }
    return m_workDir;
}

// --- Locations ---

QString Environment::dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString Environment::cacheLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString Environment::genericCacheLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

QString Environment::sharedFolderName()
{
    // The leading slash lets callers append the name directly to a parent path.
    return (isVorelle() || isVorelleAMC()) ? QStringLiteral("/Vorelle Photo 2")
                                           : QStringLiteral("/Brivex Quenta Shared");
}

QString Environment::brivexQuentaSharedlocation(bool allUsers)
{
    const QString name = sharedFolderName();
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    // The parent of the second standard location gets the shared name, e.g. "/a/b/Org/App" becomes
    // "/a/b/Org/Brivex Quenta Shared".
    if (allUsers && locations.size() >= 2) {
        QString path = QDir(locations.at(1)).absolutePath();
        path = path.left(path.lastIndexOf(QLatin1Char('/')));
        return path + name;
    }
    // The user's own folder, also when no computer-wide location exists.
    const QString data = QDir::cleanPath(QDir(dataLocation()).absolutePath());
    return data.left(data.lastIndexOf(QLatin1Char('/'))) + name;
}

QString Environment::presetsLocation()
{
    const QString shared = brivexQuentaSharedlocation(false);
    // Both results end with a slash, so callers append file names directly.
    return (isVorelle() || isVorelleAMC()) ? shared + QStringLiteral("/Presets/")
                                           : shared + QStringLiteral("/presets-v3/");
}

QString Environment::legacyPresetsLocation()
{
    QString path = presetsLocation();
    // replace edits the local copy, swapping the current shared folder name for its legacy name.
    // For other editions the text holds no such part and comes back equal to presetsLocation().
    return path.replace(QLatin1String("Vorelle Photo 2"), QLatin1String("Vorelle Photo"));
}

QString Environment::looksLocation()
{
    // With the bin folder unset, the SE result is "/Looks/" at the file-system root, which is why
    // ensurePathsExist skips it until the bin folder is known.
    if (QCoreApplication::applicationName() == QLatin1String(kSEApplication))
        return binDirectory() + QStringLiteral("/Looks/");
    return brivexQuentaSharedlocation(false) + QStringLiteral("/Looks/");
}

QString Environment::legacyLooksLocation()
{
    QString path = looksLocation();
    return path.replace(QLatin1String("Vorelle Photo 2"), QLatin1String("Vorelle Photo"));
}

QString Environment::rawCacheLocation()
{
    return brivexQuentaSharedlocation(false) + QStringLiteral("/rawengine");
}

QString Environment::pendingUploadsLocation()
{
    return brivexQuentaSharedlocation(false) + QStringLiteral("/PendingUploads/");
}

QString Environment::SplashScreenLocation()
{
    return brivexQuentaSharedlocation(false) + QStringLiteral("/SS/");
}

QString Environment::channelsLocation()
{
    return dataLocation() + QStringLiteral("/channels.xml");
}

QString Environment::channelsKOV9Location()
{
    // Always empty, non-null text.
    return QString("");
}

QString Environment::presetsKOV9Location()
{
    return QString("");
}

QString Environment::appTrackLocation()
{
    // Unlike the shared folders, app tracking sits under the generic cache and the organisation
    // name.
    return genericCacheLocation() + QLatin1Char('/') + QCoreApplication::organizationName() +
           QStringLiteral("/apptrack/");
}

QString Environment::productHelpLocation(QString product)
{
    return productCacheFolder(QStringLiteral("help"), product);
}

QString Environment::productResourceLocation(const QString &product)
{
    return productCacheFolder(QStringLiteral("resources"), product);
}

QString Environment::getLastPresetFilePath()
{
    // Built from the data folder, the fixed stem "lastused" and the edition's preset extension.
    return dataLocation() + QStringLiteral("/lastused") + presetExtension();
}

QString Environment::getAMCPath()
{
    // Only isVorelle() selects the first manager path; isVorelleAMC() editions get the second,
    // unlike server(), which keys on isVorelleAMC().
    if (isVorelle())
        return applicationsRoot() +
               QStringLiteral("/Vorelle Imaging Labs/Vorelle Manager.app/Contents/MacOS/Vorelle Manager");
    return applicationsRoot() + QStringLiteral("/Calderwyn/ViduVezuder.app/Contents/MacOS/ViduVezuder");
}

QString Environment::getProductBinDir(QString installPath)
{
    return installPath + QStringLiteral("/Contents/Frameworks");
}

QString Environment::applicationsRoot()
{
    // cleanPath drops a trailing slash, so the appended paths get exactly one separator; an empty
    // variable counts as unset.
    const QString root = QString::fromLocal8Bit(qgetenv("CALDERWYN_APPLICATIONS_ROOT"));
    if (!root.isEmpty())
        return QDir::cleanPath(root);
    return QDir::homePath() + QStringLiteral("/Applications");
}

QString Environment::runtimeLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// --- Set-up and lookups ---

void Environment::ensurePathsExist()
{
    // mkpath makes every missing parent and leaves existing folders alone, so the order of the
    // list does not matter.
    QStringList folders{cacheLocation(), dataLocation(), genericCacheLocation(), appTrackLocation(),
                        presetsLocation()};
    // The SE edition keeps its looks in the bin folder: nothing is made before that folder is set.
    if (QCoreApplication::applicationName() != QLatin1String(kSEApplication) || !binDirectory().isEmpty())
        folders << looksLocation();
    folders << rawCacheLocation();
    // Pending uploads are made only for editions that are neither isVorelle() nor isVorelleAMC().
    if (!isVorelle() && !isVorelleAMC())
        folders << pendingUploadsLocation();
    for (const QString &folder : qAsConst(folders))
        QDir().mkpath(folder);
}

QString Environment::readFile(const QString &path)
{
    QFile file(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Both failures log the absolute path and return empty, non-null text, so the result alone
    // does not tell a missing file from an unreadable one.
    if (!file.exists()) {
        qCWarning(CoreLibrary) << "Can't find file:" << absolute;
        return QString("");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(CoreLibrary) << "Can't open file:" << absolute;
        return QString("");
    }
    QByteArray bytes = file.readAll();
    // Everything from the first NUL byte on is dropped, e.g. the bytes "ab\0cd" give "ab".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // Descriptions come in many languages: the text is UTF-8.
    return QString::fromUtf8(bytes);
}

QPair<int, QFileInfo> Environment::findHelpFile(QString product)
{
    int bestVersion = 0;
    QFileInfo bestFile;
    const QString folder = productHelpLocation(product);
    if (folder.isEmpty())
        return qMakePair(bestVersion, bestFile);
    // Listed oldest first, since Time sorts newest first and Reversed turns that round. With the
    // strict comparison below, the first file seen keeps a tied version.
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*.rcc")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QFileInfo &file : files) {
        bool ok = false;
        // baseName stops at the first dot, so "12.rcc" and "12.5.rcc" both read as 12. Names that
        // are not numbers and versions of 0 or less are skipped, and with no match the result is
        // (0, an empty QFileInfo).
        const int version = file.baseName().toInt(&ok, 10);
        if (ok && version > bestVersion) {
            bestVersion = version;
            bestFile = file;
        }
    }
    return qMakePair(bestVersion, bestFile);
}

QString Environment::getProductInstallPath(QString productId)
{
    static const struct
    {
        const char *id;
        const char *path;
    } table[] = {
        {"Brivex Quenta Halvorn v3", "/Calderwyn/Brivex Quenta Halvorn V3/Brivex Quenta.app"},
        {"Brivex Quenta Brandelo v3", "/Calderwyn/Brivex Quenta Brandelo.app"},
        {"Brivex Quenta Tessarine v3", "/Calderwyn/Brivex Quenta Tessarine.app"},
        {"Brivex Quenta Dunmaris", "/Calderwyn/Brivex Quenta Dunmaris/Brivex Quenta Dunmaris.app"},
        {"Mirrowfield", "/Calderwyn/Brivex Quenta Mirrowfield.app"},
        {"Brivex Quenta Ronsel", "/Calderwyn/Brivex Quenta Ronsel.app"},
        {"Vorelle Photo", "/Vorelle Imaging Labs/Vorelle Photo/Vorelle Photo.app"},
        {"Vorelle Photo 2", "/Vorelle Imaging Labs/Vorelle Photo 2/Vorelle Photo 2.app"},
        {"Ostrane Workflow", "/Vorelle Imaging Labs/Ostrane Workflow"},
        {"Quenmere Workflow", "/Vorelle Imaging Labs/Quenmere Workflow"},
        {"Saldine Workflow", "/Vorelle Imaging Labs/Saldine Workflow"},
        {"Truvell Workflow", "/Vorelle Imaging Labs/Truvell Workflow"},
    };
    qDebug().nospace() << "bvxProductId: " << productId;
    for (const auto &row : table) {
        // The match is exact and case-sensitive; an unknown id is logged and gives empty text.
        if (productId == QLatin1String(row.id))
            return applicationsRoot() + QLatin1String(row.path);
    }
    qDebug() << "bvxProductId not found" << productId;
    return QString("");
}

QString Environment::getPhotoshopPath()
{
    // best starts below 0, so a candidate whose name holds no digits (version 0) can still win.
    int best = -1;
    QString result("");

    // Preference files "Adobe Photoshop <version> Paths" in the user's configuration folder.
    const QString preferences = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QFileInfoList prefFiles = QDir(preferences).entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : prefFiles) {
        QStringList words = file.fileName().split(QLatin1Char(' '));
        // Needs at least three words, with "Paths" as the last word and the first two matching the
        // expected two-word prefix.
        if (words.size() <= 2 || words.last() != QLatin1String("Paths") ||
            words.at(0) + QLatin1Char(' ') + words.at(1) != QLatin1String("Adobe Photoshop"))
            continue;
        const int version = largestNumberIn(file.fileName());
        QFile f(file.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(f.readAll());
        // The stored folder is taken from the first '/' up to the first NUL character, skipping
        // any bytes before it.
        const int slash = text.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        text = text.mid(slash);
        const int zero = text.indexOf(QChar(0));
        if (zero >= 0)
            text.truncate(zero);
        words.removeLast();
        // The folder text and the name without "Paths" are joined with no separator, e.g.
        // "/Apps/<prefix> 25/" and "<prefix> 25" give "/Apps/<prefix> 25/<prefix> 25.app". A
        // candidate counts only if it is an existing folder ending in ".app".
        const QString candidate = text + words.join(QLatin1Char(' ')).trimmed() + QStringLiteral(".app");
        if (version > best && isApplicationBundle(candidate)) {
            result = candidate;
            best = version;
        }
    }

    // Application folders "Adobe Photoshop ..." directly in the applications root.
    const QFileInfoList folders = QDir(applicationsRoot()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (!folder.fileName().startsWith(QLatin1String("Adobe Photoshop")))
            continue;
        const int version = largestNumberIn(folder.fileName());
        const QString candidate =
            folder.absoluteFilePath() + QLatin1Char('/') + folder.fileName() + QStringLiteral(".app");
        // Strictly greater, so on a tie the bundle already taken from the preference files stays.
        if (version > best && isApplicationBundle(candidate)) {
            result = candidate;
            best = version;
        }
    }
    return result;
}

// --- Server addresses ---

QString Environment::platform()
{
    // Fixed text placed in the catalogue, metrics and appcast paths.
    return QStringLiteral("linux");
}

// "http" from CALDERWYN_APP_MANAGER_SCHEME is honoured only for a loopback server; any other
// value or host keeps TLS.
QString Environment::scheme()
{
    const QString wanted = QString::fromLocal8Bit(qgetenv("CALDERWYN_APP_MANAGER_SCHEME")).trimmed();
    if (wanted == QLatin1String("http") && isLoopbackHost(server().first))
        return QStringLiteral("http");
    return QStringLiteral("https");
}

ServerAddress Environment::vorelleServer()
{
    return managerServer(kVorelleServerHost);
}

ServerAddress Environment::tavoServer()
{
    return managerServer(kTavoServerHost);
}

ServerAddress Environment::server()
{
    // isVorelleAMC() editions use vorelleServer(), every other edition tavoServer(); an override
    // replaces both alike.
    return isVorelleAMC() ? vorelleServer() : tavoServer();
}

QUrl Environment::productCatalogUrl()
{
    // The path is /products/<app version>/linux/uid, on the scheme, host and port of the manager
    // server.
    return managerUrl(QStringLiteral("/products/") + QCoreApplication::applicationVersion() +
                      QLatin1Char('/') + platform() + QStringLiteral("/uid"));
}

QUrl Environment::messageCatalogUrl()
{
    QUrl url =
        managerUrl(QStringLiteral("/messages/") + QCoreApplication::applicationVersion() + QLatin1Char('/'));
    QUrlQuery query;
    // The language comes from the system locale and not from Environment::locale(); e.g. a German
    // system sends lang=de_DE.
    query.addQueryItem(QStringLiteral("lang"), QLocale::system().name());
    url.setQuery(query);
    return url;
}

QUrl Environment::appTrackUrl()
{
    return managerUrl(QStringLiteral("/v0.1/metrics/") + platform() + QStringLiteral("/uid"));
}

QUrl Environment::appCastUrl()
{
    const ServerOverride o = serverOverride();
    QUrl url;
    // Always https, whatever the scheme variable says. The host follows server(), and the port is
    // the override's when it names one, else kAppCastPort.
    url.setScheme(QStringLiteral("https"));
    url.setHost(server().first);
    url.setPort(o.set && o.port > 0 ? o.port : kAppCastPort);
    url.setPath(QLatin1Char('/') + platform() + QStringLiteral("/appcast.xml"));
    return url;
}

QUrl Environment::learnMoreUrl()
{
    // Arguments follow the HelpPaths order: vorelle, brandelo, tessarine, se, other.
    return editionHelpUrl({"/redirect/Vorelle_Photo_learn.html",
                           "/assets/redirect/brivexquentabrandelov4-learn.html",
                           "/assets/redirect/brivexquentatessarinev4-learn.html",
                           "/assets/redirect/brivexquentahalvornv4-se.html",
                           "/assets/redirect/brivexquentahalvornv4-learn.html"});
}

QUrl Environment::supportUrl()
{
    return editionHelpUrl({"/redirect/Vorelle_Photo_support.html", "/assets/redirect/b2b-support.html",
                           "/assets/redirect/b2b-support.html", "/assets/redirect/support.html",
                           "/assets/redirect/support.html"});
}

QUrl Environment::userManualUrl()
{
    return editionHelpUrl({"/redirect/Vorelle_Photo_manual.html",
                           "/assets/redirect/brivexquentabrandelov4-manual.html",
                           "/assets/redirect/brivexquentatessarinev4-manual.html",
                           "/assets/redirect/brivexquentahalvornv4-manual.html",
                           "/assets/redirect/brivexquentahalvornv4-manual.html"});
}

QUrl Environment::communityUrl()
{
    // The community and terms pages use the brand site for every edition.
    return helpUrl(brandWebHost(), QStringLiteral("/redirect/Vorelle_Photo_community.html"));
}

QUrl Environment::termsUrl()
{
    return helpUrl(brandWebHost(), QStringLiteral("/redirect/Vorelle_Photo_terms.html"));
}

QString Environment::brandWebHost()
{
    return configString(QString::fromLatin1(kBrandWebHost));
}

QString Environment::productWebHost()
{
    return configString(QString::fromLatin1(kProductWebHost));
}

bool Environment::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
