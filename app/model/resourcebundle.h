#pragma once

#include <QByteArray>
#include <QString>

// Checks a Qt binary resource bundle (".rcc") before it is handed to Qt's resource system, which
// trusts the offsets and counts inside the file: the header, every node of the tree reachable from
// the root, every name and every data block must lie within the file, and no node is reached
// twice.
namespace resourcebundle {

// Largest bundle file that is read at all, and largest size a compressed entry may claim.
constexpr qint64 MaxBundleBytes = 64 * 1024 * 1024;

// Empty text when the bundle's structure is sound, else the reason.
QString problem(const QByteArray &bundle);

// The same for a bundle file.
QString fileProblem(const QString &path);

} // namespace resourcebundle
