#include "standinlibs.h"
#include "vortest.h"

#include "environment/bvxaiengine.h"
#include "environment/environment.h"
#include "environment/sdengineholder.h"

#include <QSettings>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

// The scene-model holder chooses, switches and releases models correctly, also while other
// threads run them; the AI slots, the clip-art switch and its observers of Environment.
class TestSDEngineHolder : public QObject
{
    Q_OBJECT
    DynamicLibrary m_aiLib;
    standins::AITestApi ai;
    QString m_resources, m_models, m_presets;

    // Writes a model file of the stand-in format into a folder given by its letter: P presets,
    // R resources, M model folder. Kind "bad" writes a file that is no model.
    QString writeModel(const QString &spec)
    {
        // A spec is folder:file:kind:uid, so P:alpha.pnn:4:3000100 writes <presets>/alpha.pnn
        // declaring kind 4 and uid 3000100.
        const QStringList p = spec.split(':');
        // Folder letter: P is presets, R is resources, and anything else is the model folder.
        const QString folder = p[0] == "P" ? m_presets : p[0] == "R" ? m_resources : m_models;
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + p[1]);
        QFile f(path);
        // A model that cannot be written would leave the test checking the wrong files, so the
        // process stops.
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // A bad spec has only three parts; the kind is checked before the uid is read, so its
        // missing fourth part is never touched.
        if (p[2] == QLatin1String("bad"))
            f.write("not a model\n");
        else
            f.write(QStringLiteral("PNN 1\nkind %1\nuid %2\ninput 64\nresult 3 1 0 0\n")
                        .arg(p[2], p[3])
                        .toUtf8());
        return path;
    }

    QString pathOf(const QString &coded)
    {
        // An empty code stands for no loaded model and maps to an empty path, which is what
        // loadedSDPath reports then. Otherwise the same folder letters as in writeModel apply.
        if (coded.isEmpty())
            return QString();
        const QStringList p = coded.split(':');
        const QString folder = p[0] == "P" ? m_presets : p[0] == "R" ? m_resources : m_models;
        return QDir::cleanPath(folder + QLatin1Char('/') + p[1]);
    }

private slots:
    void initTestCase()
    {
        standins::open(m_aiLib, EngineLoader::aiEngineLibraryName());
        ai.resolve(m_aiLib);
    }

    void init()
    {
        // Each test starts from a reset environment and fresh folders. Clearing the settings keeps
        // a lastSdModelUid from an earlier test from choosing the model.
        vortest::resetEnvironment();
        vortest::freshFolders();
        Environment::initApp(QStringLiteral("Vorelle Test"), QStringLiteral("HolderTest"),
                             QStringLiteral("1.0"));
        QSettings().clear();
        m_presets = Environment::presetsLocation();
        m_resources = vortest::homeDir() + QStringLiteral("/resources");
        m_models = vortest::homeDir() + QStringLiteral("/models");
        for (const QString &dir : {m_presets, m_resources, m_models})
            QVERIFY(QDir().mkpath(dir));
        // Rows place models under R, so the resources folder must point at this test's folder
        // before any holder is made.
        Environment::setResourcesDirectory(m_resources);
        ai.reset();
        QCOMPARE(ai.liveEngines(), 0);
    }

    void cleanup() { QCOMPARE(ai.liveEngines(), 0); }

    void modelChoice_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("wanted"); // "lastSdModelUid", -1: not set
        QTest::addColumn<int>("uid");
        QTest::addColumn<QString>("loadedPath");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<bool>("skintone");
        QTest::addColumn<bool>("secondary");
        // File name of the default model. Its uid 20211221 is what the holder reports when nothing
        // else is chosen, even when no files exist.
        const QString def = QStringLiteral("pro_and_universal_20211221.pnn");
        QTest::newRow("no files") << QStringList() << -1 << 20211221 << QString() << false << false << false;
        QTest::newRow("default model in resources") << QStringList{"R:" + def + ":4:20211221"} << -1
                                                    << 20211221 << "R:" + def << true << false << false;
        QTest::newRow("wanted uid present")
            << QStringList{"P:alpha.pnn:4:3000100", "R:" + def + ":4:20211221"} << 3000100 << 3000100
            << "P:alpha.pnn" << true << false << false;
        // The wanted uid has no file, so the holder falls back to the default uid and still makes
        // an engine, while loadedSDPath stays empty.
        QTest::newRow("wanted uid missing: default from its fixed place")
            << QStringList{"P:alpha.pnn:4:3000100", "R:" + def + ":4:20211221"} << 3000999 << 20211221
            << QString() << true << false << false;
        // Presets are searched before resources, and resources before the model folder; a later
        // file with the same uid replaces an earlier one.
        QTest::newRow("two files of one uid: the later folder wins")
            << QStringList{"P:a.pnn:4:3000100", "R:b.pnn:4:3000100"} << 3000100 << 3000100 << "R:b.pnn"
            << true << false << false;
        QTest::newRow("model folder searched last")
            << QStringList{"P:a.pnn:4:3000100", "R:b.pnn:4:3000100", "M:c.pnn:4:3000100"} << 3000100
            << 3000100 << "M:c.pnn" << true << false << false;
        // A kind 1 file with the wanted uid is not taken as the scene model, so the uid falls back
        // to the default with no engine.
        QTest::newRow("only scene classifiers count") << QStringList{"P:dynamic.pnn:1:3000100"} << 3000100
                                                      << 20211221 << QString() << false << false << false;
        QTest::newRow("unreadable model skipped") << QStringList{"P:bad.pnn:bad", "R:" + def + ":4:20211221"}
                                                  << -1 << 20211221 << "R:" + def << true << false << false;
        QTest::newRow("extension in upper case") << QStringList{"P:alpha.PNN:4:3000100"} << 3000100 << 3000100
                                                 << "P:alpha.PNN" << true << false << false;
        // Uid 3000530 needs the model of uid 3000520 as a secondary engine, found under the name
        // sd_3000520.pnn.
        QTest::newRow("secondary model of 3000530")
            << QStringList{"P:m.pnn:4:3000530", "R:sd_3000520.pnn:4:3000520"} << 3000530 << 3000530
            << "P:m.pnn" << true << false << true;
        // Both skintone_20211221 and skintone_3000540 exist. The row expects the former to be
        // created, which the log check below confirms.
        QTest::newRow("skin-tone model of 3000540 is the default one")
            << QStringList{"P:m.pnn:4:3000540", "M:skintone_20211221.pnn:6:0", "M:skintone_3000540.pnn:6:0"}
            << 3000540 << 3000540 << "P:m.pnn" << true << true << false;
        QTest::newRow("skin-tone model of its own uid")
            << QStringList{"P:m.pnn:4:3000100", "R:skintone_3000100.pnn:6:0"} << 3000100 << 3000100
            << "P:m.pnn" << true << true << false;
    }

    void modelChoice()
    {
        QFETCH(QStringList, files);
        QFETCH(int, wanted);
        QFETCH(int, uid);
        QFETCH(QString, loadedPath);
        QFETCH(bool, engine);
        QFETCH(bool, skintone);
        QFETCH(bool, secondary);
        for (const QString &file : files)
            writeModel(file);
        if (wanted >= 0)
            QSettings().setValue(QStringLiteral("lastSdModelUid"), wanted);
        {
            // The holder lives in this block so that the check after it sees all its engines
            // released.
            SDEngineHolder holder(true, m_models);
            QCOMPARE(holder.currentUid(), uid);
            QCOMPARE(holder.engine() != nullptr, engine);
            QCOMPARE(holder.skintoneEngine() != nullptr, skintone);
            QCOMPARE(holder.secondaryEngine() != nullptr, secondary);
            QCOMPARE(Environment::loadedSDPath(), pathOf(loadedPath));
            // Expected to be true in every row, including the one with no files.
            QVERIFY(holder.hasModelForSDuid(20211221));
            // Each engine made counts once: main plus skin-tone gives 2, main plus secondary gives
            // 2, and main alone gives 1.
            QCOMPARE(ai.liveEngines(), int(engine) + int(skintone) + int(secondary));
            if (QTest::currentDataTag() == QLatin1String("skin-tone model of 3000540 is the default one")) {
                const QString log = standins::logText(ai.callLog);
                QVERIFY(log.contains("create " + pathOf("M:skintone_20211221.pnn")));
            }
            // Every model is opened by its absolute path.
            for (const QString &line : standins::logText(ai.callLog).split('\n', Qt::SkipEmptyParts))
                if (line.startsWith(QLatin1String("create ")))
                    QVERIFY2(line.mid(7).startsWith('/'), qPrintable(line));
        }
        QCOMPARE(ai.liveEngines(), 0);
    }

    // Empty and relative folder texts are never searched: a model in the working folder is not
    // found through an empty resources folder, and no path is made at the file-system root.
    void emptyFoldersSkipped()
    {
        const QString cwd = vortest::homeDir() + QStringLiteral("/cwd");
        QDir().mkpath(cwd);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(cwd);
        QFile f(cwd + QStringLiteral("/pro_and_universal_20211221.pnn"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PNN 1\nkind 4\nuid 20211221\n");
        f.close();
        Environment::setResourcesDirectory(QStringLiteral(""));
        {
            // A relative model folder and an empty resources folder are both passed. The model
            // file in the working folder must stay unseen, so no engine is created although the
            // default uid is reported.
            SDEngineHolder holder(true, QStringLiteral("relative-models"));
            QCOMPARE(holder.currentUid(), 20211221);
            QVERIFY(!holder.engine());
            QCOMPARE(holder.defaultSdModelPath(), QString());
            QCOMPARE(ai.callCount("create"), 0);
        }
        QDir::setCurrent(previous);
    }

    void withoutLibrary()
    {
        writeModel("R:pro_and_universal_20211221.pnn:4:20211221");
        // With the library disabled, the holder has no uid at all (-1), and loadSDEngine reports
        // -1.
        SDEngineHolder disabled(false, m_models);
        QCOMPARE(disabled.currentUid(), -1);
        QVERIFY(!disabled.engine());
        QCOMPARE(disabled.loadSDEngine(0), -1);
        // The constructor taking a pointer, given null, also refuses to load, even the default uid
        // whose file exists.
        SDEngineHolder borrowed(static_cast<void *>(nullptr), m_models);
        QCOMPARE(borrowed.loadSDEngine(20211221), -1);
    }

    // Switching models releases the previous engines; loading the current model again makes no
    // engine; every engine is released exactly once, down to none.
    void switchingAndReleaseCounts()
    {
        writeModel("P:alpha.pnn:4:3000100");
        writeModel("P:beta.pnn:4:3000530");
        writeModel("R:sd_3000520.pnn:4:3000520");
        writeModel("R:skintone_3000100.pnn:6:0");
        writeModel("R:pro_and_universal_20211221.pnn:4:20211221");
        QSettings().setValue(QStringLiteral("lastSdModelUid"), 3000100);
        auto holder = std::make_unique<SDEngineHolder>(true, m_models);
        Environment::setSDEngineHolder(holder.get());
        QCOMPARE(holder->currentUid(), 3000100);
        // Uid 3000100 has skintone_3000100.pnn, so a skin-tone engine comes with the main one,
        // giving 2 live engines.
        QVERIFY(Environment::aiEngineSkintone());
        QVERIFY(!Environment::aiEngineSecondary());
        QCOMPARE(ai.liveEngines(), 2);

        // Reloading the current uid is checked through the total created rather than the live
        // count, because a release followed by a re-creation would leave the live count unchanged.
        const int created = ai.createdEngines();
        QVERIFY(Environment::loadSDEngine(3000100));
        QCOMPARE(ai.createdEngines(), created);

        QVERIFY(Environment::loadSDEngine(3000530));
        QCOMPARE(Environment::aiEngine()->info(0).uid, 3000530);
        QVERIFY(Environment::aiEngineSecondary());
        QVERIFY(!Environment::aiEngineSkintone());
        // Uid 3000530 brings a secondary engine from sd_3000520.pnn and has no skin-tone file, so
        // again 2 engines are live and the previous pair is released.
        QCOMPARE(ai.liveEngines(), 2);
        QCOMPARE(Environment::loadedSDPath(), pathOf("P:beta.pnn"));

        // The default model reports success through uid 0.
        QVERIFY(Environment::loadSDEngine(0));
        QCOMPARE(holder->currentUid(), 20211221);
        // The default uid has neither a skin-tone nor a secondary file, which leaves only the main
        // engine.
        QCOMPARE(ai.liveEngines(), 1);

        // A model that cannot be loaded leaves the current one.
        IBVXAIEngine *current = Environment::aiEngine();
        // No file has uid 4242.
        QVERIFY(!Environment::loadSDEngine(4242));
        QCOMPARE(Environment::aiEngine(), current);
        // Forcing creation to return null makes a loadable uid fail as well; the fault is cleared
        // again before the holder is destroyed.
        ai.setFault(BVXAITEST_FAULT_CREATE_NULL, 1);
        QVERIFY(!Environment::loadSDEngine(3000100));
        QCOMPARE(Environment::aiEngine(), current);
        ai.setFault(BVXAITEST_FAULT_CREATE_NULL, 0);

        // A holder destroyed while still set is withdrawn from Environment with its engines.
        holder.reset();
        QVERIFY(!Environment::sdEngineHolder());
        QVERIFY(!Environment::aiEngine());
        QCOMPARE(ai.liveEngines(), 0);
    }

    void environmentSlots()
    {
        // Marker values that are only stored and compared, never called through.
        IBVXAIEngine *a = reinterpret_cast<IBVXAIEngine *>(0x1000);
        IBVXAIEngine *b = reinterpret_cast<IBVXAIEngine *>(0x2000);
        // Without a holder, every uid counts as available, yet a load cannot succeed.
        QVERIFY(Environment::hasModelForSDuid(12345));
        QVERIFY(!Environment::loadSDEngine(0));
        Environment::setAiEngine(a);
        Environment::setAiEngineSkintone(b);
        QCOMPARE(Environment::aiEngine(), a);
        QCOMPARE(Environment::aiEngineSkintone(), b);
        QVERIFY(!Environment::aiEngineSecondary());
        using Set = void (*)(IBVXAIEngine *);
        using Get = IBVXAIEngine *(*)();
        // Each pair is one slot's setter and getter; every slot must start empty and then return
        // what was set.
        const QList<QPair<Set, Get>> slotTable = {
            {Environment::setAiEngineDynamic, Environment::aiEngineDynamic},
            {Environment::setAiEngineFDfront, Environment::aiEngineFDfront},
            {Environment::setAiEngineFDback, Environment::aiEngineFDback},
            {Environment::setAiEngineFacemesh, Environment::aiEngineFacemesh},
            {Environment::setAiEngineAicolor, Environment::aiEngineAicolor},
            {Environment::setAiEngineFaceshape, Environment::aiEngineFaceshape}};
        for (const auto &slotPair : slotTable) {
            QVERIFY(!slotPair.second());
            slotPair.first(a);
            QCOMPARE(slotPair.second(), a);
        }
        QCOMPARE(Environment::aiEngineFDback(), a);

        // With a holder, its engines win even when it has none.
        {
            // This test writes no model files, so the holder has no engines. Its uid table
            // replaces the any-uid answer and knows only the default uid.
            SDEngineHolder holder(true, m_models);
            Environment::setSDEngineHolder(&holder);
            QVERIFY(!Environment::aiEngine());
            QVERIFY(!Environment::aiEngineSkintone());
            QVERIFY(!Environment::hasModelForSDuid(12345));
            QVERIFY(Environment::hasModelForSDuid(20211221));
            Environment::setSDEngineHolder(nullptr);
        }
        // Once the holder is withdrawn, the directly set engine is visible again.
        QCOMPARE(Environment::aiEngine(), a);

        // Uid 3000530 needs 3000520 as its secondary, while 3000520 itself needs none, which is
        // reported as 0.
        QCOMPARE(Environment::needsSecondarySEngineGuid(3000530), 3000520);
        QCOMPARE(Environment::needsSecondarySEngineGuid(3000520), 0);
        // For 3000530 the two classes combine into the pinned value, while for the default uid the
        // first class comes back unchanged.
        QCOMPARE(Environment::classFromTwoModels(3000530, 2, 5), -4289);
        QCOMPARE(Environment::classFromTwoModels(20211221, 2, 5), 2);
        QVERIFY(Environment::needSkintoneDetection());
        // Resetting clears the slots set above.
        vortest::resetEnvironment();
        QVERIFY(!Environment::aiEngineFaceshape());
    }

    // While another thread switches models, readers holding the reload lock never see a freed
    // engine (the sanitizers would report it).
    void threadedSwap()
    {
        writeModel("P:alpha.pnn:4:3000100");
        writeModel("P:beta.pnn:4:3000530");
        writeModel("R:sd_3000520.pnn:4:3000520");
        writeModel("R:skintone_3000100.pnn:6:0");
        auto holder = std::make_unique<SDEngineHolder>(true, m_models);
        Environment::setSDEngineHolder(holder.get());
        std::atomic<bool> stop{false};
        std::atomic<int> runs{0}, bad{0};
        // One 64 by 64 image of 3-byte pixels, so each row is 64 × 3 = 192 bytes, the stride
        // passed to run.
        const QByteArray pixels(64 * 64 * 3, '\x40');
        QList<QThread *> readers;
        for (int i = 0; i < 3; ++i)
            readers << QThread::create([&] {
                while (!stop) {
                    SDEngineReadLocker lock;
                    IBVXAIEngine *engine = Environment::aiEngine();
                    // A null engine, as after the holder is withdrawn, is skipped rather than
                    // counted as bad.
                    if (!engine)
                        continue;
                    const BVXAIModelInfo info = engine->info(0);
                    const BVXAIResult r =
                        engine->run(pixels.constData(), 64, 64, 192, 0, 0, 0, nullptr, nullptr, nullptr);
                    if (IBVXAIEngine *second = Environment::aiEngineSecondary())
                        second->run(pixels.constData(), 64, 64, 192, 0, 0, 0, nullptr, nullptr, nullptr);
                    if (IBVXAIEngine *skin = Environment::aiEngineSkintone())
                        if (skin->accepts(r))
                            skin->runWithPrior(pixels.constData(), 64, 64, 192, 0, 0, 0, r);
                    if (!r.valid || (info.uid != 3000100 && info.uid != 3000530))
                        ++bad;
                    ++runs;
                }
            });
        for (QThread *t : readers)
            t->start();
        // The swaps must overlap running readers, which a loaded machine may start late.
        QVERIFY(Environment::loadSDEngine(3000530));
        QTRY_VERIFY_WITH_TIMEOUT(runs.load() > 0, vortest::kWaitMs);
        // i = 0 asks for 3000530, which is already current, so the first pass is a reload. After
        // that the uid alternates 3000100, 3000530 and so on, 60 requests in all.
        for (int i = 0; i < 60; ++i)
            QVERIFY(Environment::loadSDEngine(i % 2 ? 3000100 : 3000530));
        // A change asked for on a thread that runs the engines is refused, not dead-locked.
        {
            SDEngineReadLocker lock;
            const int uid = holder->currentUid();
            QVERIFY(!Environment::loadSDEngine(uid == 3000100 ? 3000530 : 3000100));
            QCOMPARE(holder->currentUid(), uid);
        }
        // The holder is withdrawn and destroyed while the readers still run, so they also pass
        // through the no-engine path before stop is set.
        Environment::setSDEngineHolder(nullptr);
        holder.reset();
        stop = true;
        for (QThread *t : readers) {
            QVERIFY(t->wait(60000));
            delete t;
        }
        QCOMPARE(bad.load(), 0);
        QVERIFY(runs.load() > 0);
        QCOMPARE(ai.liveEngines(), 0);
    }

    // While the model folders are searched again, other threads asking which uids have a model
    // see the previous table or the new one, never one half built.
    void modelTableReadWhileSearched()
    {
        writeModel("P:alpha.pnn:4:3000100");
        writeModel("P:beta.pnn:4:3000530");
        writeModel("M:gamma.pnn:4:3000540");
        auto holder = std::make_unique<SDEngineHolder>(true, m_models);
        Environment::setSDEngineHolder(holder.get());
        std::atomic<bool> stop{false};
        std::atomic<int> missing{0}, reads{0};
        QThread *reader = QThread::create([&] {
            while (!stop) {
                // Both uids live in presets and so belong to every table; any miss means a reader
                // saw a partly built table.
                if (!Environment::hasModelForSDuid(3000100) || !holder->models().contains(3000530))
                    ++missing;
                ++reads;
            }
        });
        reader->start();
        // Even i searches with the model folder and odd i without it. Since i = 39 is last, the
        // final table lacks 3000540 from the model folder, while the preset uids are in every
        // table.
        for (int i = 0; i < 40; ++i)
            holder->init(i % 2 ? QString() : m_models);
        stop = true;
        QVERIFY(reader->wait(60000));
        delete reader;
        QCOMPARE(missing.load(), 0);
        QVERIFY(reads.load() > 0);
        QVERIFY(!holder->hasModelForSDuid(3000540)); // the last search had no model folder
        Environment::setSDEngineHolder(nullptr);
    }

    void clipartObservers()
    {
        QStringList calls;
        std::unique_ptr<ClipartDetectionObserver> second;
        // Constructed observers are notified without any explicit add, in the order they were
        // made.
        ClipartDetectionObserver first([&](bool on) { calls << QStringLiteral("first %1").arg(on); });
        ClipartDetectionObserver remover([&](bool on) {
            calls << QStringLiteral("remover %1").arg(on);
            second.reset(); // removes a later observer while notifying
        });
        second = std::make_unique<ClipartDetectionObserver>(
            [&](bool on) { calls << QStringLiteral("second %1").arg(on); });
        std::unique_ptr<ClipartDetectionObserver> added;
        ClipartDetectionObserver adder([&](bool on) {
            calls << QStringLiteral("adder %1").arg(on);
            if (!added)
                added = std::make_unique<ClipartDetectionObserver>(
                    [&](bool v) { calls << QStringLiteral("added %1").arg(v); });
        });
        // An observer with no function; the notifications below must pass it by without throwing.
        ClipartDetectionObserver empty{std::function<void(bool)>()};
        Environment::addClipartDetectionObserver(&first); // registered twice: notified twice

        QVERIFY(Environment::isClipartDetectionEnabled());
        // Detection is already enabled, so no observer is told.
        Environment::setClipartDetectionEnabled(true);
        QVERIFY(calls.isEmpty());
        Environment::setClipartDetectionEnabled(false);
        // second was removed by remover before its turn, added did not exist yet when the list was
        // walked, and first comes again last for its explicit registration.
        QCOMPARE(calls, QStringList({"first 0", "remover 0", "adder 0", "first 0"}));
        calls.clear();
        // One removal drops both registrations of first, since it is absent from the next round.
        Environment::removeClipartDetectionObserver(&first);
        Environment::setClipartDetectionEnabled(true);
        QCOMPARE(calls, QStringList({"remover 1", "adder 1", "added 1"}));
        // Calling the empty observer directly does throw, so the notifications above did not call
        // it.
        QVERIFY_EXCEPTION_THROWN(empty.observe(true), std::bad_function_call);
    }
};

VOR_TEST_GUILESS_MAIN(TestSDEngineHolder)
#include "tst_sdengineholder.moc"
