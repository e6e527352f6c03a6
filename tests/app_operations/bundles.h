/*
 * Test helpers that turn a map of file names and contents into the bytes of a binary Qt resource
 * by running rcc on a generated .qrc inside a temporary folder; bannerBundle wraps one text in an
 * index.html page. A failed write, an rcc run that does not finish within 30 s or a non-zero exit
 * code gives an empty array, which callers check for.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Builds a Qt binary resource bundle (".rcc") holding the given files at its root, with the
// rcc tool of the Qt build.
inline QByteArray makeBundle(const QMap<QString, QByteArray> &files)
{
    QTemporaryDir dir;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(dir.filePath(it.key()));
        if (!f.open(QIODevice::WriteOnly))
            return QByteArray();
        f.write(it.value());
        qrc += QStringLiteral("<file>%1</file>").arg(it.key());
    }
    qrc += QStringLiteral("</qresource></RCC>");
    QFile q(dir.filePath(QStringLiteral("bundle.qrc")));
    if (!q.open(QIODevice::WriteOnly))
        return QByteArray();
    q.write(qrc.toUtf8());
    q.close();
    QProcess rcc;
    // Relative names in the .qrc and the output path resolve inside the temporary folder.
    rcc.setWorkingDirectory(dir.path());
    rcc.start(QStringLiteral(VOR_RCC_PATH), {QStringLiteral("-binary"), QStringLiteral("bundle.qrc"),
                                             QStringLiteral("-o"), QStringLiteral("bundle.rcc")});
    if (!rcc.waitForFinished(30000) || rcc.exitCode() != 0)
        return QByteArray();
    QFile out(dir.filePath(QStringLiteral("bundle.rcc")));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

inline QByteArray bannerBundle(const QString &text)
{
    return makeBundle(
        {{QStringLiteral("index.html"), "<html><body><p>" + text.toUtf8() + "</p></body></html>"}});
}
