#include "standinlibs.h"
#include "vortest.h"

#include <QFile>
#include <QTemporaryDir>

// Opening the run-time libraries: by absolute path from the bin folder, the AVX name chosen from
// the CPU flags, and a clear error for a missing library or entry point.
class TestLoader : public QObject
{
    Q_OBJECT
private:
    // Root of the per-row bin folders. It lives as long as the test object, so each row's folder
    // stays beside the others under its own name.
    QTemporaryDir m_tmp;

    // A bin folder holding copies of the named libraries of the real bin folder.
    QString binWith(const QString &name, const QStringList &libraries)
    {
        // Example: name both with libBrivexQuentaPro_x64.so and libRedEye.so gives <tmp>/both,
        // holding copies of those two files and nothing else.
        const QString dir = m_tmp.path() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        for (const QString &lib : libraries)
            QFile::copy(standins::binDir() + QLatin1Char('/') + lib, dir + QLatin1Char('/') + lib);
        return dir;
    }

private slots:
    void cleanup() { EngineLoader::setCpuFlagsForTesting(-1); }

    void libraryNames()
    {
        EngineLoader::setCpuFlagsForTesting(0);
        QCOMPARE(EngineLoader::engineLibraryName(), QStringLiteral("libBrivexQuentaPro_x64.so"));
        EngineLoader::setCpuFlagsForTesting(EngineLoader::CpuHasAVX | 0x1);
        QCOMPARE(EngineLoader::engineLibraryName(), QStringLiteral("libBrivexQuentaPro_x64_AVX.so"));
        QCOMPARE(EngineLoader::redEyeLibraryName(), QStringLiteral("libRedEye.so"));
        QCOMPARE(EngineLoader::aiEngineLibraryName(), QStringLiteral("libBVXAIEngine.so"));
        // A bin folder that is not absolute yields an empty path instead of any file path.
        QCOMPARE(EngineLoader::libraryPath(QStringLiteral("relative/bin"), QStringLiteral("libRedEye.so")),
                 QString());
    }

    void loading_data()
    {
        QTest::addColumn<QString>("bin");
        QTest::addColumn<int>("cpuFlags");
        QTest::addColumn<bool>("engineOpens");
        QTest::addColumn<bool>("redEyeOpens");
        QTest::addColumn<QString>(
            "errorPart"); // in the engine error, or the red-eye error when the engine opens
        // Count of non-null entry pointers after loading: 24 for a full engine, 23 when only
        // BVX_Sharpen is absent, and 0 when the engine does not open.
        QTest::addColumn<int>("engineEntries");
        const QString plain = QStringLiteral("libBrivexQuentaPro_x64.so");
        const QString avx = QStringLiteral("libBrivexQuentaPro_x64_AVX.so");
        const QString redEye = QStringLiteral("libRedEye.so");
        QTest::newRow("both libraries")
            << QStringLiteral("both:") + plain + "," + redEye << 0 << true << true << QString() << 24;
        QTest::newRow("AVX name chosen")
            << QStringLiteral("avx:") + avx + "," + redEye << 0x201 << true << true << QString() << 24;
        // Uses the flags that select the AVX name in the row above, but only the plain library is
        // present. The engine therefore does not open, and the error names the AVX file, so no
        // fallback to the plain name is expected.
        QTest::newRow("AVX library missing")
            << QStringLiteral("noavx:") + plain + "," + redEye << 0x201 << false << true << avx << 0;
        QTest::newRow("red-eye missing")
            << QStringLiteral("noredeye:") + plain << 0 << true << false << redEye << 24;
        QTest::newRow("engine missing")
            << QStringLiteral("noengine:") + redEye << 0 << false << true << plain << 0;
        // Uses a prepared folder inside the real bin folder. The engine still opens though an
        // entry is missing, and its error names that entry.
        QTest::newRow("entry missing")
            << QStringLiteral("missing-entry") << 0 << true << false << QStringLiteral("BVX_Sharpen") << 23;
        QTest::newRow("relative bin folder") << QStringLiteral("relative") << 0 << false << false
                                             << QStringLiteral("not an absolute path") << 0;
    }

    void loading()
    {
        QFETCH(QString, bin);
        QFETCH(int, cpuFlags);
        QFETCH(bool, engineOpens);
        QFETCH(bool, redEyeOpens);
        QFETCH(QString, errorPart);
        QFETCH(int, engineEntries);
        QVERIFY(m_tmp.isValid());
        QString dir;
        // The bin text is folder:comma-separated libraries, except for the two special rows that
        // name a fixed folder.
        if (bin == QLatin1String("missing-entry"))
            dir = standins::binDir() + QStringLiteral("/missing-entry");
        else if (bin == QLatin1String("relative"))
            dir = QStringLiteral("bin");
        else
            dir = binWith(bin.section(':', 0, 0), bin.section(':', 1).split(',', Qt::SkipEmptyParts));
        EngineLoader::setCpuFlagsForTesting(cpuFlags);

        DynamicLibrary engineLib, redEyeLib;
        BVXEngineEntries entries;
        RedEyeEntries redEyeEntries;
        QString engineError, redEyeError;
        QCOMPARE(EngineLoader::loadEngine(dir, engineLib, entries, &engineError), engineOpens);
        QCOMPARE(EngineLoader::loadRedEye(dir, redEyeLib, redEyeEntries, &redEyeError), redEyeOpens);
        QCOMPARE(engineLib.isOpen(), engineOpens);
        if (engineOpens)
            QVERIFY(engineLib.path().startsWith(dir + QLatin1Char('/')));
        // When the engine opened with no complaint, the expected fragment belongs to the red-eye
        // error; otherwise it is looked for in the engine error.
        const QString error = (engineOpens && engineError.isEmpty()) ? redEyeError : engineError;
        if (errorPart.isEmpty()) {
            QVERIFY2(engineError.isEmpty() && redEyeError.isEmpty(), qPrintable(engineError + redEyeError));
        } else {
            QVERIFY2(error.contains(errorPart), qPrintable(error));
        }
        // Counts resolved entries by reading the entries record as an array of pointers, which
        // relies on it holding only pointer-sized members.
        void *const *entryTable = reinterpret_cast<void *const *>(&entries);
        int found = 0;
        for (size_t i = 0; i < sizeof(entries) / sizeof(void *); ++i)
            found += entryTable[i] ? 1 : 0;
        QCOMPARE(found, engineEntries);
        // For the missing-entry row, the one absent pointer must be BVX_Sharpen, while the rest,
        // BVX_Apply among them, are set.
        if (engineEntries == 23)
            QVERIFY(!entries.BVX_Sharpen && entries.BVX_Apply);
        if (redEyeOpens) {
            QVERIFY(redEyeEntries.ReDetectAutoEx && redEyeEntries.ReCorrectAuto &&
                    redEyeEntries.ReCorrectRegions && redEyeEntries.ReListEmpty);
        } else {
            QVERIFY(!redEyeEntries.ReDetectAutoEx && !redEyeEntries.ReListEmpty);
        }
        // A library that opens makes an engine through the entry found.
        if (entries.BVX_CreateEngine) {
            BVXENGINE engine = entries.BVX_CreateEngine();
            QVERIFY(engine);
            entries.BVX_DestroyEngine(engine);
        }
    }

    // Each stand-in exports exactly its entry points and the test surface, nothing of the other
    // libraries (symbols stay local to each library).
    void entriesStayInTheirLibrary()
    {
        DynamicLibrary engine, redEye, ai;
        // standins::open ends the process if any of the three libraries cannot be opened.
        standins::open(engine, EngineLoader::engineLibraryName());
        standins::open(redEye, EngineLoader::redEyeLibraryName());
        standins::open(ai, EngineLoader::aiEngineLibraryName());
        QVERIFY(engine.resolve("BVX_Calc") && !engine.resolve("ReDetectAutoEx") &&
                !engine.resolve("createBVXAIEngine"));
        QVERIFY(!engine.resolve("analyse")); // internal helpers are hidden
        QVERIFY(redEye.resolve("ReListEmpty") && !redEye.resolve("BVX_Calc"));
        QVERIFY(ai.resolve("createBVXAIEngine") && !ai.resolve("BVX_Apply"));
    }
};

VOR_TEST_GUILESS_MAIN(TestLoader)
#include "tst_loader.moc"
