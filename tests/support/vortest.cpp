#include "vortest.h"

#include "environment/environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

namespace vortest {

namespace {

QTemporaryDir *processRoot()
{
    // Deliberately leaked until exit: destroyed by the static below after the test ran.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vortest-XXXXXX"));
    return &dir;
}

void makeFolders(const QString &home)
{
    const char *vars[][2] = {
        {"XDG_CONFIG_HOME", "/.config"},  {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CACHE_HOME", "/.cache"},    {"XDG_STATE_HOME", "/.local/state"},
        {"XDG_RUNTIME_DIR", "/.runtime"}, {"CALDERWYN_APPLICATIONS_ROOT", "/Applications"}};
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    for (const auto &v : vars) {
        const QString path = home + QLatin1String(v[1]);
        QDir().mkpath(path);
        qputenv(v[0], path.toLocal8Bit());
    }
    // The runtime folder must be private to the user, as the session manager makes it.
    ::chmod(QFile::encodeName(home + QStringLiteral("/.runtime")).constData(), 0700);
}

} // namespace

void setUpProcess()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("CALDERWYN_APP_MANAGER_SERVER");
    qunsetenv("CALDERWYN_APP_MANAGER_SCHEME");
    QTemporaryDir *root = processRoot();
    if (!root->isValid())
        qFatal("cannot create the test's temporary folder");
    makeFolders(homeDir());
}

QString homeDir()
{
    return processRoot()->path() + QStringLiteral("/home");
}

void freshFolders()
{
    QDir(homeDir()).removeRecursively();
    makeFolders(homeDir());
}

void resetEnvironment()
{
    Environment::resetToDefaults();
}

} // namespace vortest
