// The log file and the process-wide message handler.
#include "environment/environment.h"
#include "environment/environment_p.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Set while this thread is inside the handler: a message raised by the handler's own work is
// dropped instead of recursing.
thread_local bool t_inHandler = false;

const char *typeLabel(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return " Debug: ";
    case QtInfoMsg:
        return " Info: ";
    case QtWarningMsg:
        return " Warning: ";
    case QtCriticalMsg:
        return " Critical: ";
    case QtFatalMsg:
        return " Fatal: ";
    }
    return " Debug: ";
}

// A missing text is printed as "(null)", the way formatted output prints a null string.
QByteArray textOrNull(const char *text)
{
    return text ? QByteArray(text) : QByteArrayLiteral("(null)");
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

} // namespace

void Environment::setLogFileName(QString name)
{
    m_logFileName = name;
}

QString Environment::logFileName()
{
    return m_logFileName;
}

QString Environment::logFilePath()
{
    return brivexQuentaSharedlocation(false) + QLatin1Char('/') + m_logFileName + QStringLiteral(".log");
}

// Each message is one line, built whole and appended with a single write on a descriptor opened
// for this message only, so lines from several threads never interleave.
void Environment::redirectMessageOutput(QtMsgType type, const QMessageLogContext &context,
                                        const QString &message)
{
    if (t_inHandler) {
        if (type == QtFatalMsg)
            std::abort();
        return;
    }
    if (environment_private::staticsDestroyed) {
        // Late messages while the process exits: the log file's name is gone, standard error remains.
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        if (type == QtFatalMsg)
            std::abort();
        return;
    }
    t_inHandler = true;
    const QByteArray path = QDir::toNativeSeparators(logFilePath()).toUtf8();
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1();
        line += typeLabel(type);
        line += message.toLocal8Bit();
        line += " (";
        line += textOrNull(context.file);
        line += ':';
        line += QByteArray::number(uint(context.line));
        line += ", ";
        line += textOrNull(context.function);
        line += ")\n";
        writeAll(fd, line);
        ::close(fd);
    }
    t_inHandler = false;
    if (type == QtFatalMsg)
        std::abort();
}

void Environment::initLogging()
{
    // The folder of the log file is made here, so messages of the start-up are kept.
    QDir().mkpath(brivexQuentaSharedlocation(false));
    const QFileInfo log(logFilePath());
    if (log.exists() && log.size() > 1000000)
        QFile::remove(log.absoluteFilePath());
    qInstallMessageHandler(redirectMessageOutput);
    const std::unique_ptr<QSettings> settings = localeSettings();
    const QVariant selected = settings->value(QStringLiteral("SelectedLocale"));
    if (selected.isValid())
        qDebug() << "LOCALE from settings" << selected.toString();
    qDebug() << "Product Patchset"
             << "unknown";
}
