/*
 * Validates an in-memory resource bundle before Qt is given it. problem() first reads the
 * big-endian header: magic, version, and the offsets of the tree, data and name sections. It then
 * walks the node tree depth-first from node 0, using a stack and a set of visited indices. Each
 * node's name, each folder's child range and each file's data block is checked against the
 * bundle's size through Reader. The first fault found is returned as text.
 */
#include "model/resourcebundle.h"

#include <QFile>
#include <QSet>
#include <QVector>

namespace resourcebundle {

namespace {

enum NodeFlag : quint16
{
    Compressed = 0x01,
    Directory = 0x02,
    CompressedZstd = 0x04
};

// Reads big-endian integers from the bundle. u32 and u16 check no bounds, so every call in
// problem() comes after a has() test that covers its bytes.
struct Reader
{
    const QByteArray &data;

    bool has(qint64 offset, qint64 length) const
    {
        // Tests that [offset, offset+length) lies inside the data without ever computing
        // offset+length, so large 32-bit offsets can't overflow. A zero length exactly at the end
        // passes.
        return offset >= 0 && length >= 0 && offset <= data.size() && length <= data.size() - offset;
    }
    quint32 u32(qint64 offset) const
    {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + offset);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }
    quint16 u16(qint64 offset) const
    {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + offset);
        return quint16((p[0] << 8) | p[1]);
    }
};

} // namespace

QString problem(const QByteArray &bundle)
{
    const Reader r{bundle};
    if (!r.has(0, 20) || !bundle.startsWith("qres"))
        return QStringLiteral("not a resource bundle");
    const quint32 version = r.u32(4);
    const qint64 treeOffset = r.u32(8);
    const qint64 dataOffset = r.u32(12);
    const qint64 namesOffset = r.u32(16);
    if (version < 1 || version > 3)
        return QStringLiteral("unknown bundle version %1").arg(version);
    // Version 3 headers carry four more bytes after the first twenty.
    if (version >= 3 && !r.has(20, 4))
        return QStringLiteral("the bundle header is cut short");
    const qint64 nodeSize = version >= 2 ? 22 : 14;
    if (!r.has(treeOffset, nodeSize) || !r.has(dataOffset, 0) || !r.has(namesOffset, 0))
        return QStringLiteral("the bundle's sections lie outside the file");
    // Upper bound on node indices. For example, a 1000-byte bundle with its tree at 560 and
    // 22-byte nodes gives 440 / 22 = 20, so indices 0 to 19.
    const qint64 nodeCount = (bundle.size() - treeOffset) / nodeSize;

    // The root is node 0 and a folder; every node reachable from it is checked once.
    QVector<qint64> pending{0};
    QSet<qint64> seen{0};
    bool root = true;
    while (!pending.isEmpty()) {
        const qint64 node = pending.takeLast();
        const qint64 at = treeOffset + node * nodeSize;
        if (!r.has(at, nodeSize))
            return QStringLiteral("a node of the bundle lies outside the file");
        const quint16 flags = r.u16(at + 4);
        if (!root) {
            const qint64 name = namesOffset + r.u32(at);
            // A name record is a two-byte length and four further bytes, followed by that many
            // two-byte characters. The root's name is never read.
            if (!r.has(name, 6) || !r.has(name + 6, qint64(r.u16(name)) * 2))
                return QStringLiteral("a name of the bundle lies outside the file");
        }
        if (flags & Directory) {
            const qint64 children = r.u32(at + 6);
            const qint64 first = r.u32(at + 10);
            // Written as first > nodeCount - children so that first + children can't overflow.
            // With 20 nodes, 5 children from index 16 are refused (16 > 15), while 5 children from
            // index 15 are accepted.
            if (children > nodeCount || first > nodeCount - children)
                return QStringLiteral("a folder of the bundle claims more entries than the file holds");
            for (qint64 child = first; child < first + children; ++child) {
                // Node 0 starts in seen, so a child listed twice, or a folder listing itself or an
                // ancestor, ends the walk instead of looping.
                if (seen.contains(child))
                    return QStringLiteral("an entry of the bundle is reached twice");
                seen.insert(child);
                pending.append(child);
            }
        } else if (root) {
            return QStringLiteral("the root of the bundle is not a folder");
        } else {
            const qint64 block = dataOffset + r.u32(at + 10);
            // A data block is a four-byte size followed by that many bytes.
            if (!r.has(block, 4) || !r.has(block + 4, r.u32(block)))
                return QStringLiteral("a file of the bundle lies outside the file");
            // For compressed entries the first four payload bytes hold a claimed size. They are
            // read only after the `< 4` test has shown they exist.
            if ((flags & Compressed) && (r.u32(block) < 4 || r.u32(block + 4) > MaxBundleBytes))
                return QStringLiteral("a compressed file of the bundle claims a size beyond the limit");
            if ((flags & CompressedZstd) && (flags & Compressed))
                return QStringLiteral("a file of the bundle has conflicting compression flags");
        }
        root = false;
    }
    return QString();
}

QString fileProblem(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the bundle cannot be read: %1").arg(file.errorString());
    if (file.size() > MaxBundleBytes)
        return QStringLiteral("the bundle is larger than %1 bytes").arg(MaxBundleBytes);
    return problem(file.readAll());
}

} // namespace resourcebundle
