/*
 * Builds each product from a catalog entry and joins it with what the settings store records under
 * the product's name. The constructor reads the installed version and install path from that group
 * and derives the status without writing anything; setStatus with persist and setInstalledPath are
 * the only writers. When the name gives no group of its own, settings reads and writes are skipped
 * and the resource files have no path. The display rank, the available actions, the product id and
 * the bin folder are all derived from the name, type and status.
 */
#include "model/product.h"

#include "common/vorlog.h"
#include "model/settingsparser.h"

#include "environment/environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMap>

namespace {

const QString kVersionKey = QStringLiteral("version");
const QString kUrlKey = QStringLiteral("url");
const QString kHelpUrlKey = QStringLiteral("helpUrl");
const QString kTimeKey = QStringLiteral("time-utc");
const QString kInstallPathKey = QStringLiteral("installPath");

QUrl stripped(const QUrl &url)
{
    return url.adjusted(QUrl::StripTrailingSlash);
}

int orderOfType(int type)
{
    static const int orders[] = {4, 2, 3, 1, 3, 5};
    if (type < 0 || type > 5)
        return Product::UnknownTypeOrder;
    return orders[type];
}

} // namespace

Product::Product(const QString &name, const ProductVersion &availableVersion, const QUrl &url,
                 const QUrl &url2, const QUrl &helpUrl, const QString &remoteInstallerChecksum, int type,
                 const QString &fsProductVerbose)
    : m_name(name), m_availableVersion(availableVersion), m_url(stripped(url)), m_url2(stripped(url2)),
      m_helpUrl(stripped(helpUrl)), m_remoteInstallerChecksum(remoteInstallerChecksum), m_type(type),
      m_fsProductVerbose(fsProductVerbose)
{
    // Without a group the resource folder stays a default QDir, and iconFile and descriptionFile
    // return empty.
    if (hasSettingsGroup())
        m_resourceFolder = QDir(Environment::productResourceLocation(m_name));

    // Order matters here: deriveStatus compares this installed version with the available one, and
    // passing persist false keeps construction from writing to the settings store.
    m_installedVersion = determineInstalledVersion();
    qCDebug(ViduVezuderLibrary) << "Checking installation for" << m_name << m_installedVersion.toString();
    setStatus(deriveStatus(), false);

    // The two names tested here, by exact match, rank 0 and 1 ahead of every type; all other names
    // take their type's rank.
    if (m_name == QLatin1String("Vorelle Photo 2"))
        m_order = 0;
    else if (m_name == QLatin1String("Vorelle Photo"))
        m_order = 1;
    else
        m_order = orderOfType(m_type);

    if (hasSettingsGroup()) {
        QMap<QString, QString> map{{kInstallPathKey, QString()}};
        // readSettings fills the keys already present in the map; the flag from usesHKLM chooses
        // which store it reads.
        SettingsParser::readSettings(&m_name, map, usesHKLM());
        m_installPath = map.value(kInstallPathKey);
    }
}

bool Product::hasSettingsGroup() const
{
    // A product without a usable name has no group of its own; its settings would land at the
    // top level of the store.
    return SettingsParser::namesGroup(m_name);
}

bool Product::isInstalled() const
{
    // An outdated installation still counts as installed.
    return m_status == Installed || m_status == UpdateAvailable;
}

void Product::setInstalledUrl(const QString &url)
{
    m_installedUrl = url;
}

bool Product::setInstalledPath(const QString &path)
{
    m_installPath = path;
    // Without a group the path stays in memory only, and the call reports success.
    if (!hasSettingsGroup())
        return true;
    return SettingsParser::writeSettings(&m_name, {{kInstallPathKey, path}});
}

Product::Status Product::deriveStatus() const
{
    if (!m_installedVersion.isValid())
        return NotInstalled;
    if (m_installedVersion < m_availableVersion)
        return UpdateAvailable;
    return Installed;
}

bool Product::setStatus(Status status, bool persist)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_status = status;
    // Without persist only the in-memory status changes, and the installed version is left
    // untouched.
    if (!persist)
        return true;
    bool saved = true;
    switch (status) {
    case NotInstalled:
        if (hasSettingsGroup())
            saved = SettingsParser::removeSettings(&m_name, nullptr);
        // The installed version is reset even when there is no group to remove.
        m_installedVersion = ProductVersion();
        break;
    case Installed: {
        if (hasSettingsGroup()) {
            QMap<QString, QString> map;
            // Records the available version as the installed one, so the next
            // determineInstalledVersion reads back the version just installed.
            map.insert(kVersionKey, m_availableVersion.toString());
            map.insert(kUrlKey, m_installedUrl);
            if (!m_helpUrl.isEmpty())
                map.insert(kHelpUrlKey, m_helpUrl.toString());
            // Only the help address is optional; the installed url is written even when it is
            // empty.
            map.insert(kTimeKey, now.toString(Qt::TextDate));
            saved = SettingsParser::writeSettings(&m_name, map);
        }
        m_installedVersion = m_availableVersion;
        break;
    }
    // UpdateAvailable has nothing to persist and changes neither the store nor the installed
    // version.
    case UpdateAvailable:
        break;
    }
    return saved;
}

ProductVersion Product::determineInstalledVersion() const
{
    if (!hasSettingsGroup())
        return ProductVersion();
    QMap<QString, QString> map{{kVersionKey, QString()}};
    SettingsParser::readSettings(&m_name, map, usesHKLM());
    return ProductVersion(map.value(kVersionKey));
}

bool Product::refreshInstalledVersion()
{
    const ProductVersion recorded = determineInstalledVersion();
    // Compares all four fields; when they match, nothing changes.
    if (recorded == m_installedVersion)
        return false;
    qCDebug(ViduVezuderLibrary) << "Installed version of" << m_name
                                << "changed externally:" << m_installedVersion.toString() << "->"
                                << recorded.toString();
    m_installedVersion = recorded;
    // The new status is only derived, not written back, because the change came from the store
    // itself.
    setStatus(deriveStatus(), false);
    return true;
}

void Product::applyInstallState(const Product &other)
{
    // Only the install state is taken over; catalog fields such as the name, available version,
    // addresses and order stay as they are.
    m_installedVersion = other.m_installedVersion;
    m_status = other.m_status;
    m_installPath = other.m_installPath;
    m_installedUrl = other.m_installedUrl;
}

int Product::helpVersion() const
{
    if (!hasSettingsGroup())
        return 0;
    // Uses the first element of the pair the environment returns for this name.
    return Environment::findHelpFile(m_name).first;
}

QUrl Product::resourceUrl() const
{
    // With an empty help address the result is the bare path "/resources".
    return QUrl(m_helpUrl.toString() + QStringLiteral("/resources"));
}

QUrl Product::learnUrl() const
{
    // Runs of whitespace are collapsed and the spaces then removed: " My  App 2 " gives "MyApp2".
    QString page = m_name.simplified();
    page.remove(QLatin1Char(' '));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    if (Environment::isVorelleAMC()) {
        url.setHost(Environment::brandWebHost());
        url.setPath(QStringLiteral("/redirect/%1-learn.html").arg(page));
    } else {
        url.setHost(Environment::productWebHost());
        url.setPath(QStringLiteral("/assets/redirect/%1-learn.html").arg(page));
    }
    return url;
}

QString Product::actionName(Action action)
{
    switch (action) {
    case Install:
        return QCoreApplication::translate("Product", "Install");
    case Open:
        return QCoreApplication::translate("Product", "Open");
    case Update:
        return QCoreApplication::translate("Product", "Update");
    case Uninstall:
        return QCoreApplication::translate("Product", "Uninstall");
    }
    return QString();
}

QList<Product::Action> Product::availableActions() const
{
    // An installed product offers Update or Open before Uninstall; a product that is not installed
    // offers Install, unless its type is 2 or 4, which get no action.
    if (m_status == UpdateAvailable)
        return {Update, Uninstall};
    if (m_status == Installed)
        return {Open, Uninstall};
    if (m_type == 2 || m_type == 4)
        return {};
    return {Install};
}

QString Product::iconFile() const
{
    if (!hasSettingsGroup())
        return QString();
    return m_resourceFolder.absoluteFilePath(QStringLiteral("icon.png"));
}

QString Product::descriptionFile() const
{
    if (!hasSettingsGroup())
        return QString();
    return m_resourceFolder.absoluteFilePath(QStringLiteral("description.txt"));
}

QByteArray Product::bvxProductId() const
{
    // Each row maps a name test to a product id; rows marked whole need the exact name, and the
    // rest match a case-sensitive substring.
    struct Row
    {
        const char *test;
        bool whole;
        const char *id;
    };
    static const Row rows[] = {
        {"Brivex Quenta Halvorn", true, "Brivex Quenta Halvorn v3"},
        {"Brivex Quenta Brandelo", true, "Brivex Quenta Brandelo v3"},
        {"Brivex Quenta Dunmaris", true, "Brivex Quenta Dunmaris"},
        {"Brivex Quenta Tessarine", true, "Brivex Quenta Tessarine v3"},
        {"Mirrowfield", false, "Brivex Quenta Tessarine v3"},
        {"Brivex Quenta Ronsel", false, "Brivex Quenta Ronsel"},
        {"Vorelle Photo 2", false, "Vorelle Photo 2"},
        {"Vorelle Photo", false, "Vorelle Photo"},
        {"Ostrane Workflow", false, "Ostrane Workflow"},
        {"Quenmere Workflow", false, "Quenmere Workflow"},
        {"Saldine Workflow", false, "Saldine Workflow"},
        {"Truvell Workflow", false, "Truvell Workflow"},
    };
    // The first matching row wins, so a longer name is listed before any shorter name it contains;
    // a name that matches no row gives an empty id.
    for (const Row &row : rows) {
        const QLatin1String test(row.test);
        if (row.whole ? m_name == test : m_name.contains(test, Qt::CaseSensitive))
            return QByteArray(row.id);
    }
    qCDebug(ViduVezuderLibrary) << "dunno about " << m_name;
    return QByteArray();
}

QString Product::binDir() const
{
    QString path = m_installPath;
    // A recorded install path wins; otherwise the environment is asked by product id, which is
    // empty for names outside the table.
    if (path.isEmpty()) {
        path = Environment::getProductInstallPath(QString::fromUtf8(bvxProductId()));
        qCDebug(ViduVezuderLibrary) << "++++++++++install path is" << path;
    }
    // Without any install folder there is no bin folder; "/Contents/Frameworks" at the root of
    // the file system would be a wrong answer.
    const QString dir = path.isEmpty() ? QString() : Environment::getProductBinDir(path);
    qCDebug(ViduVezuderLibrary) << "++++++++++bin dir for" << m_name << dir;
    return dir;
}

bool Product::usesHKLM() const
{
    // Unknown names give false, as do the four ids listed below; every other id from the table
    // gives true.
    const QByteArray id = bvxProductId();
    if (id.isEmpty())
        return false;
    static const char *const own[] = {"Ostrane Workflow", "Quenmere Workflow", "Saldine Workflow",
                                      "Truvell Workflow"};
    for (const char *o : own) {
        if (id == o)
            return false;
    }
    return true;
}
