/*
 * Exercises the tar-based installer and the ELF architecture probe against real tar runs in a
 * throwaway folder. Before every test, init makes a fresh work folder holding a src folder, where
 * shell scripts build packages, and a root folder that serves as the install target. cleanup
 * deletes the work folder again. Packages are written to work/pkg.tar.gz and passed to
 * tarinstaller::install, whose Result is checked. Refused packages must leave root unchanged. The
 * tar program and timeout are global installer settings that several tests replace with wrapper
 * scripts, so init restores both before each test.
 */
#include "platform/architecture.h"
#include "platform/tarinstaller.h"

#include "vortest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Runs a shell command in a folder; the test fails when it does not succeed.
bool sh(const QString &folder, const QString &script)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    // The wait is capped at 30 s. A timeout, a failed start or a non-zero exit status all print
    // the script and its stderr and return false, so callers wrap sh in QVERIFY.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << script << p.readAllStandardError();
        return false;
    }
    return true;
}

// Lists every entry below folder, hidden ones included, as sorted relative paths. An empty folder
// gives an empty list, which tests use to prove nothing was written. Without FollowSymlinks, links
// show up as entries but their targets are not walked.
QStringList tree(const QString &folder)
{
    QStringList list;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(QDir(folder).relativeFilePath(it.next()));
    list.sort();
    return list;
}

// Builds 64 zero bytes, the size of a 64-bit ELF header, and fills in the magic, class, data
// encoding and version 1. e_machine sits at offset 18 in the byte order chosen by data: 1 means
// little endian, anything else big endian. For example, machine 183 (0x00B7) gives bytes B7 00
// when data is 1 and 00 B7 when data is 2.
QByteArray elfHeader(char elfClass, char data, quint16 machine)
{
    QByteArray h(64, '\0');
    h[0] = 0x7f;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    h[4] = elfClass;
    h[5] = data;
    h[6] = 1;
    if (data == 1) {
        h[18] = char(machine & 0xff);
        h[19] = char(machine >> 8);
    } else {
        h[18] = char(machine >> 8);
        h[19] = char(machine & 0xff);
    }
    return h;
}

} // namespace

// Each slot runs on the fresh folders from init. Tests that swap the tar program rely on init to
// undo it for the next test.
class TestSystemInstaller : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void parseListingLine_data();
    void parseListingLine();
    void installsPackage();
    void refusesPackage_data();
    void refusesPackage();
    void refusesPackageThroughInstalledLink_data();
    void refusesPackageThroughInstalledLink();
    void reportsTarFailure();
    void stagedUpdate_data();
    void stagedUpdate();
    void clearsUnsafeModes();
    void removesLeftovers();
    void timesOut();
    void probeLibrary_data();
    void probeLibrary();
    void cpuVendor();

private:
    // Owned by the fixture and recreated per test. Deleting it removes the whole work folder along
    // with src and root.
    QTemporaryDir *m_work = nullptr;
    QString m_src;
    QString m_root;
};

void TestSystemInstaller::init()
{
    // These setters are module-wide state that persists between tests. Without this reset, a
    // wrapper script or the 300 ms timeout from an earlier test would leak into the next one.
    tarinstaller::setTarProgram(QStringLiteral("tar"));
    tarinstaller::setTimeoutMs(30000);
    m_work = new QTemporaryDir;
    QVERIFY(m_work->isValid());
    m_src = m_work->filePath(QStringLiteral("src"));
    m_root = m_work->filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(m_src));
    QVERIFY(QDir().mkpath(m_root));
}

void TestSystemInstaller::cleanup()
{
    delete m_work;
    m_work = nullptr;
}

void TestSystemInstaller::parseListingLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");

    // Rows are shaped like a verbose tar listing with quoted names. The type is the first
    // character of the mode, and the path is the unquoted name.
    QTest::newRow("file") << QByteArray("-rw-r--r-- 0/0         3 2024-01-01 00:00 \"a b/f 1\"") << true
                          << "-"
                          << "a b/f 1"
                          << "";
    QTest::newRow("folder") << QByteArray("drwxr-xr-x 1000/1000   0 2024-01-01 00:00 \"a b/\"") << true << "d"
                            << "a b/"
                            << "";
    // Symbolic links carry their target after "->", and hard links carry theirs after "link to".
    QTest::newRow("symlink") << QByteArray("lrwxrwxrwx 0/0 0 2024-01-01 00:00 \"a/l\" -> \"../c/f 1\"")
                             << true << "l"
                             << "a/l"
                             << "../c/f 1";
    QTest::newRow("hard link") << QByteArray("hrw-r--r-- 0/0 0 2024-01-01 00:00 \"a/g\" link to \"a/h\"")
                               << true << "h"
                               << "a/g"
                               << "a/h";
    QTest::newRow("escapes") << QByteArray("-rw-r--r-- 0/0 1 2024-01-01 00:00 \"q\\\"uo\\\\te\\n\"") << true
                             << "-"
                             << "q\"uo\\te\n"
                             << "";
    // Octal escapes yield raw bytes, which are then read as UTF-8 to form the name.
    QTest::newRow("octal utf-8") << QByteArray("-rw-r--r-- 0/0 1 2024-01-01 00:00 \"caf\\303\\251\"") << true
                                 << "-" << QString::fromUtf8("caf\xc3\xa9") << "";
    // An arrow inside the quotes belongs to the name. Only the closing quote ends it, so no link
    // target is split off.
    QTest::newRow("arrow inside name")
        << QByteArray("-rw-r--r-- 0/0 1 2024-01-01 00:00 \"x -> y\"") << true << "-"
        << "x -> y"
        << "";
    // A link line without a target, an unclosed quote and a missing name must all make parsing
    // fail.
    QTest::newRow("symlink without target")
        << QByteArray("lrwxrwxrwx 0/0 0 2024-01-01 00:00 \"a/l\"") << false << ""
        << ""
        << "";
    QTest::newRow("unterminated") << QByteArray("-rw-r--r-- 0/0 1 2024-01-01 00:00 \"abc") << false << ""
                                  << ""
                                  << "";
    QTest::newRow("no name") << QByteArray("-rw-r--r-- 0/0 1 2024-01-01 00:00") << false << ""
                             << ""
                             << "";
}

void TestSystemInstaller::parseListingLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    tarinstaller::Member m;
    // When parsing fails, the contents of m are not checked.
    QCOMPARE(tarinstaller::parseListingLine(line, &m), ok);
    if (!ok)
        return;
    QFETCH(QString, type);
    QFETCH(QString, path);
    QFETCH(QString, target);
    // The type is a single Latin-1 character, compared here as a one-character string.
    QCOMPARE(QString(QChar::fromLatin1(m.type)), type);
    QCOMPARE(m.path, path);
    QCOMPARE(m.linkTarget, target);
}

void TestSystemInstaller::installsPackage()
{
    // Every level of this path holds spaces, so quoting has to survive listing and extraction
    // alike.
    const QString app = QStringLiteral("Vorelle Imaging Labs/Vorelle Photo 2/Vorelle Photo 2.app");
    // The package holds a library file, a relative link to it beside it, and a link to a whole
    // folder.
    QVERIFY(sh(m_src,
               QStringLiteral(
                   "mkdir -p '%1/Contents/Frameworks' && echo engine > "
                   "'%1/Contents/Frameworks/libBrivexQuentaPro_x64.so.1' && "
                   "ln -s libBrivexQuentaPro_x64.so.1 '%1/Contents/Frameworks/libBrivexQuentaPro_x64.so' && "
                   "ln -s ../Frameworks '%1/Contents/Libs' && "
                   "tar -czf ../pkg.tar.gz 'Vorelle Imaging Labs'")
                   .arg(app)));
    // An existing product folder is updated in place.
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/Vorelle Imaging Labs")));
    // The third argument names the product folder inside root. Its parent already exists, so the
    // install has to merge into it.
    const tarinstaller::Result r =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root, app);
    QVERIFY2(r.ok, qPrintable(r.errorText));
    QVERIFY(r.errorText.isEmpty());
    QFile lib(m_root + QLatin1Char('/') + app +
              QStringLiteral("/Contents/Frameworks/libBrivexQuentaPro_x64.so"));
    QVERIFY(lib.open(QIODevice::ReadOnly));
    // Reading through the relative link returns the file's contents, so the link was extracted
    // with its target intact.
    QCOMPARE(lib.readAll(), QByteArray("engine\n"));
    QVERIFY(QFileInfo(m_root + QLatin1Char('/') + app + QStringLiteral("/Contents/Libs")).isSymLink());

    // Installing it again over its own links (an update) still works.
    const tarinstaller::Result again =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root, app);
    // The second run replaces a tree that already contains the links extracted by the first run.
    QVERIFY2(again.ok, qPrintable(again.errorText));
}

void TestSystemInstaller::refusesPackage_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error");

    // -P keeps the leading slash, so the member name is absolute. Only the prefix is compared
    // because the path depends on the work folder.
    QTest::newRow("absolute member") << "echo x > f && tar -czPf ../pkg.tar.gz \"$PWD/f\""
                                     << "the package member path is absolute: ";
    QTest::newRow("parent member") << "mkdir d && echo x > f && cd d && tar -czPf ../../pkg.tar.gz ../f"
                                   << "the package member path contains \"..\": ../f";
    QTest::newRow("inner parent member") << "mkdir d && echo x > f && tar -czPf ../pkg.tar.gz d/../f"
                                         << "the package member path contains \"..\": d/../f";
    QTest::newRow("absolute link") << "mkdir a && ln -s /etc a/etc && tar -czf ../pkg.tar.gz a"
                                   << "the package link leads outside the applications folder: a/etc";
    QTest::newRow("link leaving the root") << "mkdir a && ln -s ../../x a/up && tar -czf ../pkg.tar.gz a"
                                           << "the package link leads outside the applications folder: a/up";
    // a/b points at root itself, which is allowed. a/c points at b/.., that is root/.., so only
    // following the chain of links reveals the escape.
    QTest::newRow("link chain leaving the root")
        << "mkdir a && ln -s .. a/b && ln -s b/.. a/c && tar -czf ../pkg.tar.gz a"
        << "the package link leads outside the applications folder: a/c";
    // Extracting a/l/f would write through the link a/l into b.
    QTest::newRow("member below a link") << "mkdir a b && ln -s ../b a/l && echo x > b/f && "
                                            "tar -czf ../pkg.tar.gz a/l a/l/f"
                                         << "the package member lies below a link: a/l/f";
    // l2 is a hard link whose target a/b/l is itself a symbolic link.
    QTest::newRow("hard link to a link")
        << "mkdir -p a/b && ln -s ../x a/b/l && ln a/b/l l2 && tar -czf ../pkg.tar.gz a l2"
        << "the package hard link names a symbolic link: l2";
    QTest::newRow("fifo") << "mkdir a && mkfifo a/p && tar -czf ../pkg.tar.gz a"
                          << "the package member is neither a file, a folder nor a link: a/p";
    // An archive built from an empty file list has no members at all.
    QTest::newRow("empty") << "tar -czf ../pkg.tar.gz -T /dev/null"
                           << "the package is empty";
    // Plain text makes tar fail while listing. Only the prefix is checked because tar's own
    // message follows it.
    QTest::newRow("not gzip") << "echo plain > ../pkg.tar.gz"
                              << "the installer failed with exit status 2 while reading the package: ";
}

void TestSystemInstaller::refusesPackage()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    // The script runs in src, so ../pkg.tar.gz lands in the work folder.
    QVERIFY(sh(m_src, script));
    const tarinstaller::Result r =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root);
    QVERIFY(!r.ok);
    QVERIFY2(r.errorText.startsWith(error), qPrintable(r.errorText));
    // Root stays empty even for failures found during listing, so nothing is extracted before
    // every check passes.
    QCOMPARE(tree(m_root), QStringList());
}

void TestSystemInstaller::refusesPackageThroughInstalledLink_data()
{
    QTest::addColumn<QString>("installed"); // run in the root before: links left by earlier packages
    QTest::addColumn<QString>("script");    // makes the package
    QTest::addColumn<QString>("error");

    // "A/up" leads to the root itself; through it, "B/esc" would lead to the root's parent.
    QTest::newRow("link chain through an installed link")
        << "mkdir A && ln -s .. A/up"
        << "mkdir B && ln -s ../A/up/.. B/esc && tar -czf ../pkg.tar.gz B"
        << "the package link leads outside the applications folder: B/esc";
    // From root/A, ../../outside reaches the work folder's outside folder, so A/out/f would land
    // outside root.
    QTest::newRow("member below an installed link")
        << "mkdir A && ln -s ../../outside A/out"
        << "mkdir -p A/out && echo x > A/out/f && tar -czf ../pkg.tar.gz A/out/f"
        << "the package member lies below a link: A/out/f";
}

void TestSystemInstaller::refusesPackageThroughInstalledLink()
{
    QFETCH(QString, installed);
    QFETCH(QString, script);
    QFETCH(QString, error);
    // The outside folder exists so that the installed link has a real target whose contents can be
    // inspected afterwards.
    const QString outside = m_work->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(sh(m_root, installed));
    const QStringList before = tree(m_root);
    QVERIFY(sh(m_src, script));
    const tarinstaller::Result r =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root);
    QVERIFY(!r.ok);
    // Here the whole error text is compared, not just a prefix.
    QCOMPARE(r.errorText, error);
    // Both the links already installed and the folder they point to must stay exactly as they
    // were.
    QCOMPARE(tree(m_root), before);
    QCOMPARE(tree(outside), QStringList());
}

void TestSystemInstaller::reportsTarFailure()
{
    // A tar that lists like GNU tar but fails to extract: its exit status and message decide.
    QVERIFY(sh(m_work->path(),
               QStringLiteral("printf '#!/bin/sh\\nif [ \"$1\" = --list ]; then exec tar \"$@\"; fi\\n"
                              "echo \"tar: a/f: Cannot open: No space left on device\" >&2\\nexit 2\\n' "
                              "> failing-tar && chmod +x failing-tar")));
    // The package itself is valid; only the extraction run of the fake tar fails.
    QVERIFY(sh(m_src, QStringLiteral("mkdir a && echo x > a/f && tar -czf ../pkg.tar.gz a")));
    tarinstaller::setTarProgram(m_work->filePath(QStringLiteral("failing-tar")));
    const tarinstaller::Result r =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root);
    QVERIFY(!r.ok);
    // The text holds the exit status and the tool's stderr in one sentence.
    QCOMPARE(r.errorText,
             QStringLiteral("the installer failed with exit status 2 while extracting the package: "
                            "tar: a/f: Cannot open: No space left on device"));

    // With the real tar restored, a package path that does not exist yields its own message.
    tarinstaller::setTarProgram(QStringLiteral("tar"));
    const QString none = m_work->filePath(QStringLiteral("none.tar.gz"));
    const tarinstaller::Result missing = tarinstaller::install(none, m_root);
    QVERIFY(!missing.ok);
    QCOMPARE(missing.errorText, QStringLiteral("the installer package %1 does not exist").arg(none));

    // A tar program that cannot be started is reported by its path, separately from a tar that ran
    // and failed.
    tarinstaller::setTarProgram(m_work->filePath(QStringLiteral("no-such-tar")));
    const tarinstaller::Result noTar =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root);
    QVERIFY(!noTar.ok);
    QCOMPARE(noTar.errorText, QStringLiteral("the installer program %1 could not be started")
                                  .arg(m_work->filePath(QStringLiteral("no-such-tar"))));
}

void TestSystemInstaller::stagedUpdate_data()
{
    // All rows start from the v1 install that stagedUpdate makes of A/P.
    QTest::addColumn<QStringList>("scripts"); // each makes ../pkg.tar.gz in a fresh source folder
    QTest::addColumn<QString>("tar");         // body of a tar wrapper script, empty for tar itself
    QTest::addColumn<QString>("error");       // every package is refused with a text starting so

    // Each package only goes on from what the earlier ones left on disk.
    QTest::newRow("link chain through a name that is not UTF-8")
        << QStringList{QStringLiteral(
                           "mkdir -p A/P && echo x > A/P/f && ln -s . \"A/P/$(printf '\\377')\" && "
                           "tar -czf ../pkg.tar.gz A"),
                       QStringLiteral("mkdir -p \"A/P/$(printf '\\377')\" && ln -s ../../.. \"A/P/$(printf "
                                      "'\\377')/up\" && "
                                      "tar -czf ../pkg.tar.gz A"),
                       QStringLiteral("mkdir -p \"A/P/$(printf '\\377')/up\" && echo x > \"A/P/$(printf "
                                      "'\\377')/up/escaped\" && "
                                      "tar -czf ../pkg.tar.gz A")}
        << QString() << "the package member name is not valid UTF-8: ";
    // An update for product folder A/P must contain A/P itself.
    QTest::newRow("update without the product folder")
        << QStringList{QStringLiteral("mkdir -p A/Q && echo 2 > A/Q/f && tar -czf ../pkg.tar.gz A")}
        << QString() << "the package does not hold the product folder A/P";
    QTest::newRow("member beside the product folder")
        << QStringList{QStringLiteral(
               "mkdir -p A/P B && echo 2 > A/P/f && echo 2 > B/g && tar -czf ../pkg.tar.gz A B")}
        << QString() << "the package member lies outside the product folder A/P: B";
    // ../../B stays inside root but leaves A/P. For updates, links must stay within the product
    // folder.
    QTest::newRow("link into the rest of the root")
        << QStringList{QStringLiteral(
               "mkdir -p A/P && echo 2 > A/P/f && ln -s ../../B A/P/l && tar -czf ../pkg.tar.gz A")}
        << QString() << "the package link leads outside the product folder: A/P/l";
    // Extraction that ends half way, as on a full disk: what was written is dropped.
    QTest::newRow("extraction failing midway")
        << QStringList{QStringLiteral(
               "mkdir -p A/P && echo 2 > A/P/f && echo 2 > A/P/g && tar -czf ../pkg.tar.gz A")}
        << QStringLiteral("if [ \"$1\" = --extract ]; then tar \"$@\"; echo \"tar: A/P/g: Cannot write: "
                          "No space left on device\" >&2; exit 2; fi; exec tar \"$@\"")
        << "the installer failed with exit status 2 while extracting the package: tar: A/P/g: Cannot write";
}

void TestSystemInstaller::stagedUpdate()
{
    QFETCH(QStringList, scripts);
    QFETCH(QString, tar);
    QFETCH(QString, error);

    const QString outside = m_work->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    // The link outside/x/root points back at root, so tree(outside) ending up as exactly x and
    // x/root shows nothing was added outside.
    QVERIFY(sh(m_root, QStringLiteral("mkdir -p ../outside/x && cd ../outside/x && ln -s ../../root root")));
    // v1 holds a file, a subfolder and a relative link to a file inside that subfolder.
    QVERIFY(sh(m_src, QStringLiteral("mkdir -p A/P/d && echo 1 > A/P/f && echo 1 > A/P/d/g && "
                                     "ln -s d/g A/P/l && tar -czf ../v1.tar.gz A")));
    const tarinstaller::Result v1 =
        tarinstaller::install(m_work->filePath(QStringLiteral("v1.tar.gz")), m_root, QStringLiteral("A/P"));
    QVERIFY2(v1.ok, qPrintable(v1.errorText));
    const QStringList before = tree(m_root);
    QCOMPARE(before, (QStringList{"A", "A/P", "A/P/d", "A/P/d/g", "A/P/f", "A/P/l"}));

    if (!tar.isEmpty()) {
        // The row's body becomes a one-line shell script that stands in for tar.
        QVERIFY(sh(m_work->path(),
                   QStringLiteral("printf '#!/bin/sh\\n%s\\n' '%1' > wrapped-tar && chmod +x wrapped-tar")
                       .arg(tar)));
        tarinstaller::setTarProgram(m_work->filePath(QStringLiteral("wrapped-tar")));
    }
    for (const QString &script : scripts) {
        // Each script gets an empty src so packages do not share members.
        QVERIFY(sh(m_work->path(), QStringLiteral("rm -rf src && mkdir src")));
        QVERIFY(sh(m_src, script));
        const tarinstaller::Result r = tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")),
                                                             m_root, QStringLiteral("A/P"));
        QVERIFY(!r.ok);
        QVERIFY2(r.errorText.startsWith(error), qPrintable(r.errorText));
    }
    // The previous version is there as it was, nothing was left behind, nothing reached outside.
    QCOMPARE(tree(m_root), before);
    // Both the file and the file behind the link still hold v1's content "1".
    QCOMPARE(sh(m_root, QStringLiteral("test \"$(cat A/P/f A/P/l)\" = \"$(printf '1\\n1')\"")), true);
    QCOMPARE(tree(outside), (QStringList{"x", "x/root"}));
    // This is the path the non-UTF-8 chain of links would have reached.
    QVERIFY(!QFileInfo::exists(m_work->filePath(QStringLiteral("escaped"))));
}

void TestSystemInstaller::clearsUnsafeModes()
{
    // Modes of the package never make files setuid, setgid or writable by everyone, also as root.
    QVERIFY(sh(m_src, QStringLiteral("mkdir -p A/P/open && echo x > A/P/suid && echo x > A/P/sgid && "
                                     "echo x > A/P/shared && chmod 4755 A/P/suid && chmod 2755 A/P/sgid && "
                                     "chmod 0777 A/P/shared A/P/open && chmod 2777 A/P && "
                                     "tar -czf ../pkg.tar.gz A")));
    const tarinstaller::Result r =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root, QStringLiteral("A/P"));
    QVERIFY2(r.ok, qPrintable(r.errorText));
    // The product folder itself was packed as 2777, so it is checked along with its members.
    for (const char *name : {"A/P", "A/P/open", "A/P/suid", "A/P/sgid", "A/P/shared"}) {
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(m_root + QLatin1Char('/') + QLatin1String(name)).constData(), &st),
                 0);
        // No setuid, setgid or world-writable bit survives extraction.
        QVERIFY2((st.st_mode & (S_ISUID | S_ISGID | S_IWOTH)) == 0, name);
        // The owner can still read each entry after the unsafe bits are cleared.
        QVERIFY2((st.st_mode & S_IRUSR) != 0, name);
    }
}

void TestSystemInstaller::removesLeftovers()
{
    // A start after a crash during a swap: the version set aside comes back, the staging folders go.
    QVERIFY(sh(m_root, QStringLiteral(
                           "mkdir -p A/.vor-staging-a1/old/d A/.vor-staging-a1/tree/A/P && "
                           "echo old > A/.vor-staging-a1/old/f && printf A/P > A/.vor-staging-a1/target && "
                           "mkdir -p B/Q B/.vor-staging-b2/old B/.vor-staging-b2/tree && echo new > B/Q/f && "
                           "echo stale > B/.vor-staging-b2/old/f && printf B/Q > B/.vor-staging-b2/target && "
                           "mkdir -p C/x/y/.vor-staging-c3/tree/z && chmod 0 C/x/y/.vor-staging-c3/tree && "
                           "mkdir -p .vor-staging-d4/old && printf ../outside > .vor-staging-d4/target && "
                           "mkdir -p E/.vor-staging-e5/old && printf F/P > E/.vor-staging-e5/target && "
                           "echo keep > .vor-keep && ln -s ../outside-link L")));
    // As the expected tree shows: A/P is missing, so A's old copy becomes A/P. B/Q exists, so its
    // new copy stays and the stale old copy goes. C's unreadable tree is removed. The staging
    // folders at root and in E, whose targets are ../outside and F/P, are removed without creating
    // anything.
    tarinstaller::removeLeftovers(m_root);
    // .vor-keep and the link L are left untouched, and L's target is not walked.
    QCOMPARE(tree(m_root), (QStringList{".vor-keep", "A", "A/P", "A/P/d", "A/P/f", "B", "B/Q", "B/Q/f", "C",
                                        "C/x", "C/x/y", "E", "L"}));
    QVERIFY(sh(m_root, QStringLiteral("grep -q old A/P/f && grep -q new B/Q/f")));
    // The target ../outside did not cause that folder to be created.
    QVERIFY(!QFileInfo::exists(m_work->filePath(QStringLiteral("outside"))));
}

void TestSystemInstaller::timesOut()
{
    const QString script = m_work->filePath(QStringLiteral("slow-tar"));
    // The fake tar sleeps far longer than the 300 ms timeout set below.
    QVERIFY(sh(m_work->path(),
               QStringLiteral("printf '#!/bin/sh\\nexec sleep 20\\n' > slow-tar && chmod +x slow-tar")));
    QVERIFY(sh(m_src, QStringLiteral("echo x > f && tar -czf ../pkg.tar.gz f")));
    tarinstaller::setTarProgram(script);
    tarinstaller::setTimeoutMs(300);
    const tarinstaller::Result r =
        tarinstaller::install(m_work->filePath(QStringLiteral("pkg.tar.gz")), m_root);
    QVERIFY(!r.ok);
    // Only the prefix is checked, because the rest of the message depends on the time limit.
    QVERIFY2(r.errorText.startsWith(QStringLiteral("the installer did not end within")),
             qPrintable(r.errorText));
}

void TestSystemInstaller::probeLibrary_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");

    QTest::newRow("x86_64") << elfHeader(2, 1, 62) << "x86_64";
    QTest::newRow("aarch64") << elfHeader(2, 1, 183) << "arm64";
    QTest::newRow("i386") << elfHeader(1, 1, 3) << "i386";
    // The same machine number stored big endian gives the same text, so the byte order field is
    // honoured.
    QTest::newRow("big-endian") << elfHeader(2, 2, 62) << "x86_64";
    // A machine number without a name is reported as its number.
    QTest::newRow("other machine") << elfHeader(2, 1, 243) << "elf machine 243";
    QTest::newRow("not elf") << QByteArray("#!/bin/sh\necho x86_64 arm64\n") << "";
    // Six bytes have the magic, class and data fields but end before the machine field, so nothing
    // is reported.
    QTest::newRow("short") << QByteArray("\x7f"
                                         "ELF\x02\x01")
                           << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestSystemInstaller::probeLibrary()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    QFile f(m_work->filePath(QStringLiteral("lib.so")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QCOMPARE(architecture::probeLibrary(f.fileName()), text);
    // A file that does not exist gives an empty string, just like unreadable content.
    QCOMPARE(architecture::probeLibrary(m_work->filePath(QStringLiteral("missing.so"))), QString());
}

void TestSystemInstaller::cpuVendor()
{
#if defined(__x86_64__) || defined(__i386__)
    // On x86 builds the exact vendor text is expected.
    QCOMPARE(architecture::cpuVendor(), QStringLiteral("Intel"));
    // The test program itself is an ELF file of the machine's architecture.
    QCOMPARE(architecture::probeLibrary(QCoreApplication::applicationFilePath()),
             QString::fromLatin1(sizeof(void *) == 8 ? "x86_64" : "i386"));
#else
    // On other architectures no vendor text is reported.
    QCOMPARE(architecture::cpuVendor(), QString());
#endif
}

VOR_TEST_GUILESS_MAIN(TestSystemInstaller)
#include "tst_systeminstaller.moc"
