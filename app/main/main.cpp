// Entry point of the apps manager: serialises starts with a lock file, sets up the application,
// then runs as the user's first instance, hands a command to the first instance, or ends.

#include "common/vorlog.h"
#include "main/commandchannel.h"
#include "main/language.h"
#include "mainwindow/amccommand.h"
#include "mainwindow/mainwindow.h"
#include "platform/catrust.h"
#include "platform/tarinstaller.h"
#include "resources/resources.h"
#include "singleapplication/singleapplication.h"

#include "environment/environment.h"
#include "vorelleversion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLockFile>
#include <QTranslator>

#include <cstdio>
#include <memory>

namespace {

const char *const kVersion = VORELLE_VERSION;

QString lockFilePath()
{
    // Lock files live in the user's private runtime folder, not in the shared /tmp.
    QString folder = Environment::runtimeLocation();
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/VorelleManager.lock");
}

void applyStyleSheet(QApplication &app)
{
    QFile sheet(QStringLiteral(":/Style/VorStylesheet.css"));
    if (!sheet.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = sheet.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    app.setStyleSheet(QString::fromUtf8(bytes));
}

void loadFonts(QApplication &app)
{
    const int light = QFontDatabase::addApplicationFont(QStringLiteral(":/Style/Fonts/Gilroy-Light.ttf"));
    const int mono = QFontDatabase::addApplicationFont(QStringLiteral(":/Style/Fonts/Inconsolata-Light.ttf"));
    qDebug() << "FONT LOADING" << light << mono;
    QFontDatabase database;
    for (int id : {light, mono}) {
        if (id == -1)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        qDebug() << families << (families.isEmpty() ? QStringList() : database.styles(families.first()));
    }
    // The light font is a free one whose family has its own name; its family is the default.
    QString family = QStringLiteral("Gilroy-Light");
    QString style = QStringLiteral("Light");
    if (light != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(light);
        if (!families.isEmpty()) {
            family = families.first();
            const QStringList styles = database.styles(family);
            if (!styles.contains(style) && styles.contains(QStringLiteral("ExtraLight")))
                style = QStringLiteral("ExtraLight");
        }
    }
    app.setFont(database.font(family, style, 12));
}

} // namespace

int main(int argc, char **argv)
{
    QLockFile lockFile(lockFilePath());
    // The lock is held across the first instance's whole start-up; it counts as stale only when
    // its holder no longer runs, and a start gives up after a time limit instead of waiting
    // without end for a first instance that hangs.
    lockFile.setStaleLockTime(0);
    if (!lockFile.tryLock(CommandChannel::LockWaitMs))
        return CommandChannel::NoCommand;

    qInitResources_translations();
    qInitResources_style();

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    SingleApplication app(argc, argv, true, SingleApplication::User, 1000);

    Environment::initApp(QStringLiteral("Vorelle Imaging Labs"), QStringLiteral("Vorelle Manager"),
                         QString::fromLatin1(kVersion));
    Environment::setProductId("Vorelle Manager");
    Environment::setLogFileName(QStringLiteral("VorelleManager"));

    applyStyleSheet(app);
    Environment::initLogging();

    std::fputs("ViduVezuder client version ", stdout);
    std::fputs(QByteArray(kVersion).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);

    const std::unique_ptr<QTranslator> translator = Language::installTranslation();

    loadFonts(app);
    Language::applyFontFallback(app, Environment::languageIsoCode());
    Environment::ensurePathsExist();
    catrust::trustConfiguredAuthorities();

    QCommandLineParser parser;
    parser.addOption(
        QCommandLineOption(QStringList{QStringLiteral("c")},
                           QStringLiteral("Command: checkupdate, uploadevents, show, install or quit."),
                           QStringLiteral("command")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("p")}, QStringLiteral("Product ID"),
                                        QStringLiteral("none")));
    parser.process(app);
    const QString command = parser.isSet(QStringLiteral("c")) ? parser.value(QStringLiteral("c")) : QString();
    const QString productId =
        parser.isSet(QStringLiteral("p")) ? parser.value(QStringLiteral("p")) : QString();

    if (app.isSecondary()) {
        lockFile.unlock();
        if (command.isEmpty())
            return CommandChannel::NoCommand;
        return CommandChannel::runLaterInstance(app, CommandChannel::commandMessage(command, productId));
    }

    if (command == QLatin1String("quit")) {
        lockFile.unlock();
        return 0;
    }

    // This is the only running manager: what an interrupted installation left behind goes now.
    tarinstaller::removeLeftovers(Environment::applicationsRoot());

    const AMCCommand amcCommand = commandFromString(command);
    MainWindow window(amcCommand, productId, nullptr);
    bool transient = false;
    if (amcCommand == AMCCheckUpdate) {
        if (window.productUpdateAvailable(productId)) {
            window.doCommand(AMCCheckUpdate, productId);
        } else {
            window.setTransientInstance(true);
            window.doCommand(AMCUploadEvents, productId);
            transient = true;
        }
    } else if (amcCommand == AMCUploadEvents) {
        window.setTransientInstance(true);
        window.doCommand(AMCUploadEvents, QString());
        transient = true;
    }

    if (transient) {
        QObject::connect(&app, &SingleApplication::receivedMessage, &app,
                         &CommandChannel::transientMessageHandler);
        lockFile.unlock();
    } else {
        CommandChannel::setCommandWindow(&window);
        QObject::connect(&app, &SingleApplication::receivedMessage, &app,
                         &CommandChannel::primaryMessageHandler);
        lockFile.unlock();
        window.show();
    }
    const int code = app.exec();
    CommandChannel::setCommandWindow(nullptr);
    return code;
}
