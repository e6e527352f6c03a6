/*
 * Tests how resourcebundle::problem validates rcc bundle files and how MessageCatalog handles bad
 * or suspect bundles. A sound two-file bundle built in initTestCase is copied and damaged at
 * offsets that layoutOf reads from its header and tree. problem must then report a message with
 * the expected prefix. A MessageCatalog started offline on a cache holding the damaged and the
 * sound bundle must delete the damaged one and register only the other. A second test forks a
 * child that exits without cleanup to check how the pending file changes the next start.
 */
#include "bundles.h"
#include "catalogs/messagecatalog.h"
#include "model/resourcebundle.h"
#include "vortest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <QtEndian>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads a big-endian 32-bit word at byte offset at. Nothing checks bounds, so at + 4 must lie
// within b.
quint32 u32(const QByteArray &b, int at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(b.constData() + at));
}

// Writes value big-endian in place. It has the same precondition as u32: at + 4 must lie within b.
void put32(QByteArray &b, int at, quint32 value)
{
    qToBigEndian<quint32>(value, reinterpret_cast<uchar *>(b.data() + at));
}

// Offsets inside a bundle made by rcc, to aim the damage.
struct Layout
{
    int tree = 0;
    int data = 0;
    int names = 0;
    int nodeSize = 0;
    int firstFile = -1; // position of the first file node below the root
    int firstDir = -1;  // position of the first folder node below the root
};

Layout layoutOf(const QByteArray &b)
{
    Layout l;
    l.tree = int(u32(b, 8));
    l.data = int(u32(b, 12));
    l.names = int(u32(b, 16));
    // The header word at offset 4 picks the node size: 22 bytes when it is 2 or more, otherwise
    // 14. Offsets 8, 12 and 16 give the tree, data and names sections.
    l.nodeSize = u32(b, 4) >= 2 ? 22 : 14;
    // The root node at the start of the tree holds its child count at +6 and its first child's
    // node index at +10. Children are visited as consecutive indexes, each nodeSize bytes apart.
    const int count = int(u32(b, l.tree + 6));
    const int first = int(u32(b, l.tree + 10));
    for (int i = first; i < first + count; ++i) {
        const int at = l.tree + i * l.nodeSize;
        // Bit 2 of the 16-bit flags at +4 marks a folder node.
        const bool dir =
            (qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(b.constData() + at + 4)) & 2) != 0;
        if (dir && l.firstDir < 0)
            l.firstDir = at;
        if (!dir && l.firstFile < 0)
            l.firstFile = at;
    }
    return l;
}

// Every id gets type "1" and a URL on port 1, where nothing listens, so a catalog built on this
// cache works only from local files.
QByteArray messageCatalog(const QStringList &ids)
{
    QJsonArray messages;
    for (const QString &id : ids)
        messages.append(QJsonObject{{"Id", id}, {"URL", "https://127.0.0.1:1/" + id}, {"Type", "1"}});
    return QJsonDocument(QJsonObject{{"MessageCatalog", QJsonObject{{"Version", 1}, {"Messages", messages}}}})
        .toJson();
}

// Returns true only when the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

QString pageText(const QString &root)
{
    QFile f(root + QStringLiteral("index.html"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestResourceBundle : public QObject
{
    Q_OBJECT

    QByteArray m_good;

private slots:
    void initTestCase()
    {
        m_good = makeBundle({{QStringLiteral("index.html"), "<html><body><p>sound</p></body></html>"},
                             {QStringLiteral("logo.svg"), QByteArray(3000, 'x')}});
        QVERIFY(!m_good.isEmpty());
    }

    void init() { vortest::resetEnvironment(); }

    void damagedBundles_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problem"); // empty: sound

        QTest::newRow("sound") << ""
                               << "";
        QTest::newRow("root claims many children") << "root count"
                                                   << "a folder of the bundle claims more entries";
        QTest::newRow("root children beyond the tree") << "root first"
                                                       << "a folder of the bundle claims more entries";
        QTest::newRow("root lists itself") << "root cycle"
                                           << "an entry of the bundle is reached twice";
        QTest::newRow("name beyond the file") << "name"
                                              << "a name of the bundle lies outside the file";
        QTest::newRow("data beyond the file") << "data"
                                              << "a file of the bundle lies outside the file";
        QTest::newRow("data size beyond the file") << "size"
                                                   << "a file of the bundle lies outside the file";
        QTest::newRow("tree beyond the file") << "tree"
                                              << "the bundle's sections lie outside the file";
        QTest::newRow("unknown version") << "version"
                                         << "unknown bundle version";
        // These rows give an empty prefix, so any non-empty message passes because every string
        // starts with "".
        QTest::newRow("cut in half") << "truncate"
                                     << "";
        QTest::newRow("header only") << "header"
                                     << "";
        QTest::newRow("not a bundle") << "magic"
                                      << "not a resource bundle";
    }

    void damagedBundles()
    {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        QByteArray b = m_good;
        const Layout l = layoutOf(b);
        QVERIFY(l.firstFile > 0);
        // Each damage writes one field: a huge root child count, a first child past the tree, the
        // root as its own child (index 0), the first file's name or data offset, the size word at
        // the start of its data, a tree offset past the end, version 9, a cut file, or a wrong
        // first byte.
        if (damage == QLatin1String("root count"))
            put32(b, l.tree + 6, 0x00ffffff);
        else if (damage == QLatin1String("root first"))
            put32(b, l.tree + 10, 0x7fffffff);
        else if (damage == QLatin1String("root cycle"))
            put32(b, l.tree + 10, 0);
        else if (damage == QLatin1String("name"))
            put32(b, l.firstFile, 0x7ffffff0);
        else if (damage == QLatin1String("data"))
            put32(b, l.firstFile + 10, 0x7ffffff0);
        else if (damage == QLatin1String("size"))
            put32(b, l.data + int(u32(b, l.firstFile + 10)), 0x7ffffff0);
        else if (damage == QLatin1String("tree"))
            put32(b, 8, quint32(b.size() + 10));
        else if (damage == QLatin1String("version"))
            put32(b, 4, 9);
        else if (damage == QLatin1String("truncate"))
            b.truncate(b.size() / 2);
        else if (damage == QLatin1String("header"))
            b.truncate(24);
        else if (damage == QLatin1String("magic"))
            b[0] = 'x';

        const QString found = resourcebundle::problem(b);
        if (damage.isEmpty()) {
            QCOMPARE(found, QString());
            return;
        }
        QVERIFY2(!found.isEmpty(), "a damaged bundle passed");
        QVERIFY2(found.startsWith(problem), qPrintable(found));

        // The catalog deletes such a bundle and never hands it to Qt's resource system.
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath("message_catalog.json"), messageCatalog({"bad.rcc", "good.rcc"})));
        QVERIFY(writeFile(folder.filePath("bad.rcc"), b));
        QVERIFY(writeFile(folder.filePath("good.rcc"), m_good));
        // No server answers, so construction alone loads from the cache and validates each bundle.
        MessageCatalog messages(QUrl(QStringLiteral("https://127.0.0.1:1/catalog")), folder.path());
        QCOMPARE(messages.messages(), QStringList{":/message_catalog/good.rcc/"});
        QVERIFY(!QFile::exists(folder.filePath("bad.rcc")));
        // The damaged bundle was never registered with Qt's resource system.
        QVERIFY(!QResource(QStringLiteral(":/message_catalog/bad.rcc/index.html")).isValid());
        QVERIFY(pageText(QStringLiteral(":/message_catalog/good.rcc/")).contains(QLatin1String("sound")));
    }

    void startAfterCrashSetsBundlesAside()
    {
        QTemporaryDir folder;
        QVERIFY(
            writeFile(folder.filePath("message_catalog.json"), messageCatalog({"first.rcc", "second.rcc"})));
        QVERIFY(writeFile(folder.filePath("first.rcc"), m_good));
        QVERIFY(writeFile(folder.filePath("second.rcc"), m_good));

        // A run that registers the bundles, shows the first banner and dies before the second.
        const pid_t child = ::fork();
        // The child's exit code is 0 only when both bundles were listed, and 3 otherwise. _exit
        // skips destructors, and the catalog is never deleted, so the child ends without an
        // orderly shutdown.
        QVERIFY(child >= 0);
        if (child == 0) {
            auto *messages =
                new MessageCatalog(QUrl(QStringLiteral("https://127.0.0.1:1/catalog")), folder.path());
            const bool listed = messages->messages().size() == 2;
            messages->markShown(QStringLiteral(":/message_catalog/first.rcc/"));
            ::_exit(listed ? 0 : 3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // The pending file the child left behind marks a display that never finished.
        QVERIFY(QFile::exists(folder.filePath(MessageCatalog::pendingFileName())));

        // The next start leaves the bundle that was being shown aside, for good.
        {
            MessageCatalog messages(QUrl(QStringLiteral("https://127.0.0.1:1/catalog")), folder.path());
            // This start renames second.rcc to second.rcc.bad and lists only first. Marking first
            // as shown then removes the pending file.
            QCOMPARE(messages.messages(), QStringList{":/message_catalog/first.rcc/"});
            QVERIFY(!QFile::exists(folder.filePath("second.rcc")));
            QVERIFY(QFile::exists(folder.filePath("second.rcc.bad")));
            messages.markShown(QStringLiteral(":/message_catalog/first.rcc/"));
            QVERIFY(!QFile::exists(folder.filePath(MessageCatalog::pendingFileName())));
        }
        // An orderly end leaves nothing suspect.
        {
            MessageCatalog messages(QUrl(QStringLiteral("https://127.0.0.1:1/catalog")), folder.path());
            QCOMPARE(messages.messages(), QStringList{":/message_catalog/first.rcc/"});
            QVERIFY(QFile::exists(folder.filePath(MessageCatalog::pendingFileName())));
        }
        QVERIFY(!QFile::exists(folder.filePath(MessageCatalog::pendingFileName())));
        MessageCatalog again(QUrl(QStringLiteral("https://127.0.0.1:1/catalog")), folder.path());
        // After an orderly end, first.rcc is neither set aside nor deleted.
        QCOMPARE(again.messages(), QStringList{":/message_catalog/first.rcc/"});
        QVERIFY(QFile::exists(folder.filePath("first.rcc")));
    }
};

VOR_TEST_MAIN(TestResourceBundle)
#include "tst_resourcebundle.moc"
