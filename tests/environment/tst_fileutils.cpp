/*
 * Tests the FileUtils helpers by building small files, folders and links under m_root and checking
 * both the returned flags and what is left on disk. init calls vortest::freshFolders before every
 * case and recreates m_root under vortest::homeDir. Cases build their trees with path, write and
 * makeTree and inspect the results with read. cleanup gives owner rights back to "locked" and "A",
 * because some cases remove them. Data-driven cases pair a _data function with QFETCH and QTEST,
 * and two cases run the call under vortest helpers, either in a child process or as an
 * unprivileged user.
 */
#include "vortest.h"

#include "environment/fileutils.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

// File helpers: forced rename and move, copies of files and folder trees, paths and touching.
class TestFileUtils : public QObject
{
    Q_OBJECT

    QString m_root;

    // Joins with exactly one slash and keeps whatever the relative part ends with, so path("A/")
    // still ends in "/" for folderWithFinalSlash.
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }

    // Creates the parent folders first, so a deep name such as "A/B/y" can be written in one call;
    // a failed open fails the case through QVERIFY and leaves the file unwritten.
    static void write(const QString &file, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Returns the sentinel "<missing>" for a file that cannot be opened, so an absent file and an
    // empty one compare differently, as copyDir_data relies on for "keep, stop".
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A/x, A/.hidden, A/B/y
    void makeTree()
    {
        write(path("A/x"), "x");
        // The hidden entry lets the copy cases check that names starting with a dot are not
        // copied, as cpFolderTree and copyDir assert for T/A/.hidden.
        write(path("A/.hidden"), "h");
        write(path("A/B/y"), "y");
    }

private slots:
    // Runs before each case, so every case starts with m_root created again after
    // vortest::freshFolders.
    void init()
    {
        vortest::freshFolders();
        m_root = vortest::homeDir() + QStringLiteral("/files");
        QDir().mkpath(m_root);
    }

    // Runs after every case, even a failed one; for a folder that was never made, setPermissions
    // simply returns false, and that result is ignored.
    void cleanup()
    {
        // Give back write permission so the next case can clear the folders.
        for (const QString &folder : {path("locked"), path("A")})
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void mkdirForFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("expected");
        // An empty name is passed through as an empty QString, not as m_root plus "/", and must be
        // reported as a failure.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("folder exists") << "f.txt" << true;
        QTest::newRow("missing parents") << "a/b/c/f.txt" << true;
        // "plain" is written as a file by the case itself, so no folder can be made beneath it.
        QTest::newRow("parent is a file") << "plain/f.txt" << false;
    }

    void mkdirForFile()
    {
        QFETCH(QString, file);
        write(path("plain"), "p");
        const QString full = file.isEmpty() ? QString() : path(file);
        QTEST(FileUtils::mkdirForFile(full), "expected");
        // The parent folder must exist afterwards, except in the row where a file blocks it.
        if (!full.isEmpty() && QTest::currentDataTag() != QByteArray("parent is a file"))
            QVERIFY(QFileInfo(QFileInfo(full).absolutePath()).isDir());
        // mkdirForFile only makes folders: the file itself must never be created, and the empty
        // row passes trivially.
        QVERIFY(!QFileInfo::exists(full) || full.isEmpty());
    }

    void forceRenameReplaces()
    {
        write(path("from"), "new");
        write(path("to"), "old");
        QVERIFY(FileUtils::forceRename(path("from"), path("to")));
        QCOMPARE(read(path("to")), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(path("from")));
        // Listing hidden entries too proves that no temporary or backup file is left beside the
        // target.
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"to"});
    }

    void forceRenameKeepsTargetOnFailure()
    {
        write(path("to"), "old");
        QVERIFY(!FileUtils::forceRename(path("missing"), path("to")));
        QCOMPARE(read(path("to")), QByteArray("old"));

        // A folder cannot replace a file through a rename: the file stays.
        QDir().mkpath(path("folder/inside"));
        // The target "to/x" lies under the file "to", so the rename fails before anything is
        // moved.
        QVERIFY(!FileUtils::forceRename(path("folder"), path("to/x")));
        QCOMPARE(read(path("to")), QByteArray("old"));
        // Only files are listed, so the folder "folder" does not count; the single "to" shows that
        // no temporary file was left behind.
        QCOMPARE(QDir(m_root).entryList(QDir::Files | QDir::Hidden), QStringList{"to"});
    }

    void forceRenameOntoItself()
    {
        write(path("same"), "keep");
        // Renaming a file onto its own name counts as success and must leave its content
        // unchanged.
        QVERIFY(FileUtils::forceRename(path("same"), path("same")));
        QCOMPARE(read(path("same")), QByteArray("keep"));
    }

    // A link that points at the source is replaced by the source like any other target.
    void forceRenameOntoLinkToSource()
    {
        write(path("from"), "new");
        QVERIFY(QFile::link(path("from"), path("to")));
        QVERIFY(FileUtils::forceRename(path("from"), path("to")));
        // The link itself is replaced rather than followed, so "to" becomes a plain file holding
        // the source's bytes.
        QVERIFY(!QFileInfo(path("to")).isSymLink());
        QCOMPARE(read(path("to")), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(path("from")));
    }

    void forceRenameLockedTarget()
    {
        write(path("from"), "new");
        write(path("locked/to"), "old");
        VOR_MAKE_UNWRITABLE(path("locked"));
        // cleanup later gives write permission back to "locked"; until then the rename must fail
        // and leave both the source and the old target as they were.
        QVERIFY(!FileUtils::forceRename(path("from"), path("locked/to")));
        QCOMPARE(read(path("locked/to")), QByteArray("old"));
        QCOMPARE(read(path("from")), QByteArray("new"));
    }

    void forcedMoveFile()
    {
        write(path("from"), "data");
        // The missing parents "deep/er" are created for the move.
        QVERIFY(FileUtils::forcedMoveFile(path("from"), path("deep/er/to")));
        QCOMPARE(read(path("deep/er/to")), QByteArray("data"));
        write(path("plain"), "p");
        write(path("from2"), "data");
        // Here the parent "plain" is a file, so the move fails and the source file stays where it
        // was.
        QVERIFY(!FileUtils::forcedMoveFile(path("from2"), path("plain/to")));
        QVERIFY(QFileInfo::exists(path("from2")));
    }

    void relativePath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        // None of these paths is created on disk, so the expected answers depend only on the path
        // strings.
        QTest::newRow("below") << "/a/b"
                               << "/a/b/c/d.cube"
                               << "c/d.cube";
        QTest::newRow("beside") << "/a/b"
                                << "/a/x"
                                << "../x";
        // Equal paths give "." rather than an empty string.
        QTest::newRow("same") << "/a/b"
                              << "/a/b"
                              << ".";
    }

    void relativePath()
    {
        QFETCH(QString, base);
        QFETCH(QString, target);
        QTEST(FileUtils::relativePath(base, target), "expected");
    }

    void cpFolderTree()
    {
        makeTree();
        // cp copies the folder into the target as a folder of its own name, giving T/A.
        QVERIFY(FileUtils::cp(path("A"), path("T")));
        QCOMPARE(read(path("T/A/x")), QByteArray("x"));
        QCOMPARE(read(path("T/A/B/y")), QByteArray("y"));
        QVERIFY(!QFileInfo::exists(path("T/A/.hidden")));
        // A second copy meets the existing files and fails: copies never overwrite.
        QVERIFY(!FileUtils::cp(path("A"), path("T")));
    }

    // A folder given with a final "/" (as the presets and looks locations are) is still copied
    // as a folder of its own name.
    void folderWithFinalSlash()
    {
        makeTree();
        QVERIFY(FileUtils::cp(path("A/"), path("T")));
        QCOMPARE(read(path("T/A/x")), QByteArray("x"));
        // The arguments are overwrite false and stopOnError true, in the order copyDir_data names
        // them.
        QVERIFY(FileUtils::copyDir(path("A/"), path("U"), false, true));
        QCOMPARE(read(path("U/A/B/y")), QByteArray("y"));
        QVERIFY(!QFileInfo::exists(path("T/x")));
        QVERIFY(!QFileInfo::exists(path("U/x")));
    }

    void cpFile()
    {
        write(path("f.txt"), "new");
        // Copying a file into a folder creates the missing "made/here" and keeps the file's name.
        QVERIFY(FileUtils::cp(path("f.txt"), path("made/here")));
        QCOMPARE(read(path("made/here/f.txt")), QByteArray("new"));
        write(path("made/here/f.txt"), "old");
        // With a file of that name already there, the copy fails and the old content stays.
        QVERIFY(!FileUtils::cp(path("f.txt"), path("made/here")));
        QCOMPARE(read(path("made/here/f.txt")), QByteArray("old"));
        // A missing source also fails.
        QVERIFY(!FileUtils::cp(path("missing"), path("made")));
    }

    void copyIntoItselfIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the folder itself") << "A";
        QTest::newRow("a sub-folder") << "A/B";
        // The target "A/new/deeper" does not exist yet, so the refusal cannot depend on the target
        // already existing.
        QTest::newRow("a new sub-folder") << "A/new/deeper";
        // linkToA points at A, so linkToA/sub resolves to a place inside the source.
        QTest::newRow("through a link") << "linkToA/sub";
    }

    void copyIntoItselfIsRefused()
    {
        QFETCH(QString, target);
        makeTree();
        QVERIFY(QFile::link(path("A"), path("linkToA")));
        QVERIFY(!FileUtils::cp(path("A"), path(target)));
        // copyDir must refuse even with overwrite on and stopOnError off.
        QVERIFY(!FileUtils::copyDir(path("A"), path(target), true, false));
        // No partial copy may appear inside the source in any row.
        QVERIFY(!QFileInfo::exists(path("A/A")));
        QVERIFY(!QFileInfo::exists(path("A/B/A")));
        QVERIFY(!QFileInfo::exists(path("A/new")));
        QVERIFY(!QFileInfo::exists(path("A/sub")));
    }

    void linksToFoldersAreNotFollowed()
    {
        makeTree();
        // A link that points back above itself would make a followed copy endless.
        QVERIFY(QFile::link(path("A"), path("A/B/up")));
        QVERIFY(QFile::link(path("A/x"), path("A/xlink")));
        QVERIFY(FileUtils::cp(path("A"), path("T")));
        QVERIFY(QFileInfo(path("T/A/B/up")).isSymLink());
        // The copied link keeps the absolute target it had, so it still points at the original A,
        // not at T/A.
        QCOMPARE(QFileInfo(path("T/A/B/up")).symLinkTarget(), path("A"));
        // Links to files are copied as files.
        QVERIFY(!QFileInfo(path("T/A/xlink")).isSymLink());
        QCOMPARE(read(path("T/A/xlink")), QByteArray("x"));

        // The arguments are overwrite false and stopOnError true.
        QVERIFY(FileUtils::copyDir(path("A"), path("U"), false, true));
        QVERIFY(QFileInfo(path("U/A/B/up")).isSymLink());
    }

    // A relative link keeps its target text, so in the copy it points inside the copy.
    void relativeLinksStayRelative()
    {
        makeTree();
        // The raw POSIX call stores the text ".." exactly as the link target.
        QVERIFY(::symlink("..", QFile::encodeName(path("A/B/parent")).constData()) == 0);
        QVERIFY(FileUtils::cp(path("A"), path("T")));
        QVERIFY(FileUtils::copyDir(path("A"), path("U"), false, true));
        for (const QString &copy : {path("T/A/B/parent"), path("U/A/B/parent")}) {
            char target[16] = {};
            // readlink does not add a terminating zero, so the buffer starts zeroed and one byte
            // is held back; the expected length is 2, for "..".
            QCOMPARE(::readlink(QFile::encodeName(copy).constData(), target, sizeof target - 1), ssize_t(2));
            QCOMPARE(QByteArray(target), QByteArray(".."));
        }
        // Inside the copy, T/A/B/.. resolves to T/A, so the copied link points within the copy.
        QCOMPARE(QFileInfo(path("T/A/B/parent")).canonicalFilePath(),
                 QFileInfo(path("T/A")).canonicalFilePath());
    }

    void copyDir_data()
    {
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<bool>("stopOnError");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QByteArray>("x"); // content of T/A/x afterwards
        QTest::addColumn<QByteArray>("z"); // content of T/A/z (listed after x) afterwards
        // T/A/x already holds "old"; with overwrite on, both x and z receive the source contents.
        QTest::newRow("overwrite") << true << true << true << QByteArray("x") << QByteArray("z");
        QTest::newRow("overwrite, go on") << true << false << true << QByteArray("x") << QByteArray("z");
        // Existing files fail their copy; the others are still copied and the failure reported.
        QTest::newRow("keep, go on") << false << false << false << QByteArray("old") << QByteArray("z");
        // x fails first and the copy stops, so z is never written and reads back as "<missing>".
        QTest::newRow("keep, stop") << false << true << false << QByteArray("old") << QByteArray("<missing>");
    }

    void copyDir()
    {
        QFETCH(bool, overwrite);
        QFETCH(bool, stopOnError);
        makeTree();
        write(path("A/z"), "z");
        write(path("T/A/x"), "old");
        QTEST(FileUtils::copyDir(path("A"), path("T"), overwrite, stopOnError), "expected");
        QTEST(read(path("T/A/x")), "x");
        QTEST(read(path("T/A/z")), "z");
        // Every row expects T/A/B/y, including "keep, stop".
        QCOMPARE(read(path("T/A/B/y")), QByteArray("y"));
        QVERIFY(!QFileInfo::exists(path("T/A/.hidden")));
    }

    void copyDirOfAFile()
    {
        write(path("f"), "f");
        // copyDir refuses a source that is a plain file and a source that is missing.
        QVERIFY(!FileUtils::copyDir(path("f"), path("T"), true, true));
        QVERIFY(!FileUtils::copyDir(path("missing"), path("T"), true, true));
    }

    // Root reads every file: the copies then run as an unprivileged user.
    void copyWithUnreadableEntry()
    {
        makeTree();
        write(path("A/z"), "z");
        // Leaving the owner only write permission makes x unreadable to an unprivileged user.
        QVERIFY(QFile::setPermissions(path("A/x"), QFileDevice::WriteOwner));
        const auto check = [this] {
            // With stopOnError false, the unreadable x makes the call fail while z is still
            // copied.
            VOR_CHECK(!FileUtils::copyDir(path("A"), path("T"), false, false));
            VOR_CHECK(read(path("T/A/z")) == QByteArray("z"));
            // cp also meets the unreadable x and fails.
            VOR_CHECK(!FileUtils::cp(path("A"), path("U")));
            return QString();
        };
        VOR_VERIFY_AS_UNPRIVILEGED(QStringList{m_root}, check);
        // What was copied is on disk, whichever process copied it.
        QCOMPARE(read(path("T/A/z")), QByteArray("z"));
        // B/y was copied as well, since this copy did not stop at the failure on x.
        QCOMPARE(read(path("T/A/B/y")), QByteArray("y"));
    }

    void directoryContains_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("expected");
        QTest::newRow("itself") << "a/b"
                                << "a/b" << true;
        QTest::newRow("child") << "a"
                               << "a/b" << true;
        QTest::newRow("sibling with a longer name") << "a/b"
                                                    << "a/bc" << false;
        QTest::newRow("parent") << "a/b"
                                << "a" << false;
        QTest::newRow("through a link") << "a/b"
                                        << "l/x" << true;
        QTest::newRow("file") << "a"
                              << "a/f" << false;
        QTest::newRow("missing") << "a"
                                 << "a/none" << false;
        QTest::newRow("empty") << ""
                               << "a" << false;
    }

    void directoryContains()
    {
        QFETCH(QString, folder);
        QFETCH(QString, candidate);
        QDir().mkpath(path("a/b/x"));
        QDir().mkpath(path("a/bc"));
        write(path("a/f"), "f");
        QVERIFY(QFile::link(path("a/b"), path("l")));
        // For the empty row the folder stays empty rather than becoming m_root plus "/".
        QTEST(FileUtils::directoryContains(folder.isEmpty() ? folder : path(folder), path(candidate)),
              "expected");
    }

    void expandHome_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Only a leading "~/" is expanded; "~x", a lone "~" and a "~" inside the path are returned
        // unchanged.
        QTest::newRow("~/x") << "~/x" << QDir::homePath() + "/x";
        QTest::newRow("~x") << "~x"
                            << "~x";
        QTest::newRow("~") << "~"
                           << "~";
        QTest::newRow("/x") << "/x"
                            << "/x";
        QTest::newRow("x/~/y") << "x/~/y"
                               << "x/~/y";
    }

    void expandHome()
    {
        QFETCH(QString, input);
        QTEST(FileUtils::expandHome(input), "expected");
    }

    void touchFile()
    {
        write(path("t"), "content");
        QFile file(path("t"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The modification time is set two days back so a touch can be told apart from it.
        const QDateTime old = QDateTime::currentDateTime().addDays(-2);
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        file.close();

        QVERIFY(FileUtils::touchFile(path("t")));
        QCOMPARE(read(path("t")), QByteArray("content"));
        // After the touch the time must be later than one day ago, and the content must stay as it
        // was.
        QVERIFY(QFileInfo(path("t")).lastModified() > old.addDays(1));

        // Missing parent folders are created, and a new empty file is made.
        QVERIFY(FileUtils::touchFile(path("new/folder/t")));
        QCOMPARE(read(path("new/folder/t")), QByteArray());
        // An empty path fails.
        QVERIFY(!FileUtils::touchFile(QString()));
    }

    void pathComponents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("single");
        QTest::newRow("plain") << "Vorelle Photo 2" << true;
        QTest::newRow("dots inside") << "a..b" << true;
        QTest::newRow("hidden name") << ".profile" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow(".") << "." << false;
        QTest::newRow("..") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        // fromUtf8 with a length of 3 keeps the embedded NUL, which a plain literal would cut off
        // after "a".
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << false;
    }

    void pathComponents()
    {
        QFETCH(QString, name);
        QFETCH(bool, single);
        QCOMPARE(FileUtils::isSinglePathComponent(name), single);
        // The base already ends in "/", so the expected child is the base plus the name with no
        // slash added; a name that is not a single component gives an empty string.
        const QString child = FileUtils::childPath(QStringLiteral("/base/folder/"), name);
        QCOMPARE(child, single ? QStringLiteral("/base/folder/") + name : QString());
        // An empty base always gives an empty string.
        QCOMPARE(FileUtils::childPath(QString(), name), QString());
    }

    // replaceFile: the new content takes the name; a link there is replaced itself; a failure
    // leaves what was there and no temporary file.
    void replaceFile_data()
    {
        QTest::addColumn<QString>("before"); // what lies at the name
        QTest::addColumn<bool>("replaced");
        QTest::newRow("nothing") << "none" << true;
        QTest::newRow("a file") << "file" << true;
        QTest::newRow("a link to a file outside") << "link" << true;
        QTest::newRow("a link to a missing file outside") << "dangling" << true;
        QTest::newRow("a hard link to a file outside") << "hardlink" << true;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a missing folder above") << "nofolder" << false;
    }
    void replaceFile()
    {
        QFETCH(QString, before);
        QFETCH(bool, replaced);
        const QString outside = path("outside/victim");
        // The "victim" file outside "in" must stay unchanged in every row, so a link at the name
        // must never be written through.
        write(outside, "victim");
        QDir().mkpath(path("in"));
        QString target = path("in/name");
        if (before == QLatin1String("file"))
            write(target, "old");
        else if (before == QLatin1String("link"))
            QVERIFY(QFile::link(outside, target));
        else if (before == QLatin1String("dangling"))
            QVERIFY(QFile::link(path("outside/missing"), target));
        else if (before == QLatin1String("hardlink"))
            QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(target).constData()),
                     0);
        else if (before == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(target));
        else if (before == QLatin1String("nofolder"))
            target = path("in/missing/name");
        // Snapshot of "in" before the call, so that a failure can be shown to leave the folder
        // exactly as it was.
        const QStringList entriesBefore =
            QDir(path("in")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QString error;
        QCOMPARE(FileUtils::replaceFile(target, "new", &error), replaced);
        // The error text is empty exactly when the call succeeds.
        QCOMPARE(error.isEmpty(), replaced);
        QCOMPARE(read(outside), QByteArray("victim"));
        // A dangling link must not cause its missing target to be created.
        QVERIFY(!QFileInfo::exists(path("outside/missing")));
        if (replaced) {
            QCOMPARE(read(target), QByteArray("new"));
            QVERIFY(!QFileInfo(target).isSymLink());
            // A new file's mode, as the umask gives it.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
            QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
            // Only "name" is left, so no temporary file remains after success.
            QCOMPARE(QDir(path("in")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"name"});
        } else {
            QCOMPARE(QDir(path("in")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     entriesBefore);
        }
    }

    // A full disk: the write fails, the old file stays byte for byte, no temporary file is left.
    void replaceFileOnFullDisk()
    {
        // The small file system is 256 KiB; if it cannot be made, the case is skipped with its
        // error text.
        vortest::SmallFileSystem disk(path("small"), 256 * 1024);
        if (!disk.error().isEmpty())
            QSKIP(qPrintable(disk.error()));
        const QString target = path("small/name");
        write(target, "old");
        // With two blocks free, content of three blocks cannot fit; with blocks of 4096 bytes that
        // is 12288 bytes against 8192 free.
        QVERIFY(disk.leaveFree(2 * disk.blockSize()));
        QString error;
        QVERIFY(!FileUtils::replaceFile(target, QByteArray(3 * int(disk.blockSize()), 'n'), &error));
        QVERIFY2(error.contains(QStringLiteral("No space")), qPrintable(error));
        QCOMPARE(read(target), QByteArray("old"));
        // Removing the filler file frees space again; afterwards only "name" may be listed,
        // showing that the failed write left no temporary file.
        QVERIFY(QFile::remove(disk.fillerPath()));
        QCOMPARE(QDir(path("small")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"name"});
        // The same replace now succeeds and writes all three blocks.
        QVERIFY(FileUtils::replaceFile(target, QByteArray(3 * int(disk.blockSize()), 'n')));
        QCOMPARE(read(target).size(), 3 * int(disk.blockSize()));
    }

    // openRegularFile: only a regular file within the size given; a FIFO is refused without
    // waiting for a writer.
    void openRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("opened");
        QTest::newRow("file") << "file" << qint64(-1) << true;
        // The content "text" is 4 bytes, so a limit of 4 accepts it and a limit of 3 refuses it.
        QTest::newRow("file at the limit") << "file" << qint64(4) << true;
        QTest::newRow("file over the limit") << "file" << qint64(3) << false;
        QTest::newRow("link to a file") << "link" << qint64(-1) << true;
        QTest::newRow("FIFO") << "fifo" << qint64(-1) << false;
        QTest::newRow("link to /dev/zero") << "zero" << qint64(-1) << false;
        QTest::newRow("folder") << "folder" << qint64(-1) << false;
        QTest::newRow("missing") << "missing" << qint64(-1) << false;
    }
    void openRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, opened);
        const QString target = path("target");
        write(path("real"), "text");
        if (kind == QLatin1String("file"))
            write(target, "text");
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(path("real"), target));
        else if (kind != QLatin1String("missing"))
            QVERIFY(vortest::makeSpecialFile(target, kind));
        // The call runs inside vortest::resultInChild, and only its int result is compared.
        const int result = vortest::resultInChild([&] {
            QFile f;
            QString error;
            const bool ok = FileUtils::openRegularFile(f, target, maxBytes, false, &error);
            // 2 marks a success flag that disagrees with whether an error text was set.
            if (ok != error.isEmpty())
                return 2;
            // 1 means opened and read "text", 3 means opened but with other content, and 0 means
            // refused.
            return ok && f.readAll() == "text" ? 1 : (ok ? 3 : 0);
        });
        QCOMPARE(result, opened ? 1 : 0);
    }
};

// The class is declared in this source file, so its moc output is included after the main macro.
VOR_TEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
