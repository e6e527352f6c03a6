#pragma once

#include "testhttpsserver.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

// Shared pieces of the install, uninstall and help tests: real gzip tar packages made with the tar
// command, the product's settings group, and a private applications root.
namespace installfixture {

inline const QString kProduct = QStringLiteral("Vorelle Photo 2");
inline const QString kBundle = QStringLiteral("Vorelle Imaging Labs/Vorelle Photo 2/Vorelle Photo 2.app");

inline QString applicationsRoot()
{
    return QString::fromLocal8Bit(qgetenv("CALDERWYN_APPLICATIONS_ROOT"));
}

inline QString bundlePath()
{
    return applicationsRoot() + QLatin1Char('/') + kBundle;
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A minimal ELF header of the given machine (62 x86_64, 183 aarch64), as the engine library.
inline QByteArray engineLibrary(quint16 machine)
{
    QByteArray h(64, '\0');
    h[0] = 0x7f;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    h[4] = 2;
    h[5] = 1;
    h[6] = 1;
    h[18] = char(machine & 0xff);
    h[19] = char(machine >> 8);
    return h;
}

// A gzip tar package holding the given files (paths relative to the applications root).
inline QByteArray makePackage(const QList<QPair<QString, QByteArray>> &files)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    QStringList tops;
    for (const auto &file : files) {
        writeFile(dir.filePath(QStringLiteral("src/") + file.first), file.second);
        const QString top = file.first.section(QLatin1Char('/'), 0, 0);
        if (!tops.contains(top))
            tops.append(top);
    }
    QProcess tar;
    tar.setWorkingDirectory(dir.filePath(QStringLiteral("src")));
    tar.start(QStringLiteral("tar"),
              QStringList{QStringLiteral("-czf"), dir.filePath(QStringLiteral("p.tar.gz"))} + tops);
    if (!tar.waitForFinished(30000) || tar.exitCode() != 0)
        return QByteArray();
    return readFile(dir.filePath(QStringLiteral("p.tar.gz")));
}

// A package whose only member, "../escape.txt", would land beside the applications root.
inline QByteArray escapingPackage()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !writeFile(dir.filePath(QStringLiteral("escape.txt")), "x") ||
        !QDir().mkpath(dir.filePath(QStringLiteral("src"))))
        return QByteArray();
    QProcess tar;
    tar.setWorkingDirectory(dir.filePath(QStringLiteral("src")));
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czPf"), dir.filePath(QStringLiteral("p.tar.gz")),
                                      QStringLiteral("../escape.txt")});
    if (!tar.waitForFinished(30000) || tar.exitCode() != 0)
        return QByteArray();
    return readFile(dir.filePath(QStringLiteral("p.tar.gz")));
}

// The product's bundle with an engine library of the given machine and a version marker.
inline QByteArray productPackage(quint16 machine, const QByteArray &marker)
{
    return makePackage(
        {{kBundle + QStringLiteral("/Contents/Frameworks/libBrivexQuentaPro_x64.so"), engineLibrary(machine)},
         {kBundle + QStringLiteral("/Contents/Resources/version.txt"), marker}});
}

inline QString sha1(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

inline QString setting(const QString &key)
{
    QSettings settings;
    return settings.value(kProduct.toLower() + QLatin1Char('/') + key).toString();
}

inline QStringList settingKeys()
{
    QSettings settings;
    settings.beginGroup(kProduct.toLower());
    return settings.allKeys();
}

inline void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

} // namespace installfixture
