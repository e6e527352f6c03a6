/*
 * Tests the preset picker for the selective colour tool against a real ToolPresetManager, fed by a
 * FakePanel and by preset files written into the user presets folder. Before every slot, init
 * resets the environment, wipes that folder and clears QSettings, so rows come only from the
 * built-ins and from files a test writes before makeWidget. Modal dialogs are driven by
 * ModalScript steps set up before a menu action fires, and run then waits up to ten seconds for
 * every step to be used. Assertions read the combo box through rows and currentKey, along with the
 * menu's enabled states, the files on disk and the preset name stored on a BvxImage.
 */
#include "vortest.h"

#include "modalscript.h"

#include "editor/document/bvximage.h"
#include "editor/tools/toolpresetmanager.h"
#include "editor/tools/toolpresetwidget.h"
#include "environment/environment.h"
#include "presets/preset.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// A tool panel whose state is a stack; counts what the manager asks of it.
class FakePanel : public QObject, public BVXParamsFill
{
    Q_OBJECT
public:
    FakePanel() : state(4) {}
    // Hands the manager a copy of the panel's state, so saving or exporting writes whatever a test
    // has put into state.
    void fillParams(QBVXParams *params) override { params->CopyParams(&state); }
    void readParams(const QBVXParams *params) override
    {
        // reads counts every apply from the manager; tests compare it before and after a signal to
        // show that exactly one re-apply happened.
        ++reads;
        state.CopyParams(params);
    }
    QBVXParams state;
    int reads = 0;
signals:
    void changed(bool moving);
};

QString userFolder()
{
    // The folder name is appended to the presets location with no separator added here; init
    // removes this folder before each test.
    return Environment::presetsLocation() + QStringLiteral("SelectiveColor");
}

QString userFile(const QString &base)
{
    // For example, userFile("Mine") gives the user folder plus "/Mine.selectivecolor".
    return userFolder() + QLatin1Char('/') + base + QStringLiteral(".selectivecolor");
}

void writeFile(const QString &path, const QByteArray &data)
{
    // mkpath runs first so a file can go into a folder that init has just removed, or into a
    // test's outside folder under the home dir.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // qFatal aborts the whole test binary, not just the current slot.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(data);
}

QByteArray presetFile(int warm, const QByteArray &names = QByteArray())
{
    // Builds a minimal preset: an optional names block, then params with only iSplitColorWarm set;
    // presetFile(12) yields
    // <SelectiveColorPreset><params><iSplitColorWarm>12</iSplitColorWarm></params></SelectiveColorPreset>.
    return "<SelectiveColorPreset>" + names + "<params><iSplitColorWarm>" + QByteArray::number(warm) +
           "</iSplitColorWarm></params></SelectiveColorPreset>";
}

// Display texts, "-" for a separator.
QStringList rows(const QComboBox *box)
{
    QStringList out;
    // Separator rows carry no TypeRole data, which is how they are told apart from preset rows.
    for (int i = 0; i < box->count(); ++i)
        out << (box->itemData(i, ToolPresetWidget::TypeRole).isValid() ? box->itemText(i)
                                                                       : QStringLiteral("-"));
    return out;
}

QString currentKey(const QComboBox *box)
{
    // Returns the FileNameRole of the selected row, which can differ from its shown text, and an
    // empty string when the index is -1.
    return box->currentIndex() < 0
               ? QString()
               : box->itemData(box->currentIndex(), ToolPresetWidget::FileNameRole).toString();
}

// The built-in rows with their separator, as rows() renders them. Once any user file exists, a
// further separator and the user rows follow, so the first user row is index 7.
const QStringList kBuiltIns = {"Warm", "Cool", "-", "Dawn", "Dusk", "Noon"};

// Saves through the dialog, typing `typed` and clicking Save, then running `more` steps.
ModalScript::Step typeAndSave(const QString &typed)
{
    // Returns false when the widget shown is not a SaveToolPresetDialog. Otherwise it sets the
    // name before clicking Save, since an empty field keeps Save disabled.
    return [typed](QWidget *w) {
        SaveToolPresetDialog *dialog = qobject_cast<SaveToolPresetDialog *>(w);
        if (!dialog)
            return false;
        dialog->findChild<QLineEdit *>("presetNameLineEdit")->setText(typed);
        ModalScript::click(dialog->findChild<QPushButton *>("okButton"));
        return true;
    };
}

ModalScript::Step cancelSave()
{
    // In builtInClash this closes the save dialog that is shown again after the built-in clash
    // message.
    return [](QWidget *w) {
        SaveToolPresetDialog *dialog = qobject_cast<SaveToolPresetDialog *>(w);
        if (!dialog)
            return false;
        ModalScript::click(dialog->findChild<QPushButton *>("cancelButton"));
        return true;
    };
}

} // namespace

// Each test builds a fresh panel, manager and widget through makeWidget; cleanup destroys them in
// reverse order.
class TestToolPresetWidget : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakePanel> m_panel;
    // Held by unique_ptr so that cleanup controls the teardown order.
    std::unique_ptr<ToolPresetManager> m_manager;
    std::unique_ptr<ToolPresetWidget> m_widget;

    QComboBox *box() const { return m_widget->comboBox(); }

    // Must run after any files a test writes, because the rows come from the folder when the
    // manager and widget are set up. The panel is passed by reference, so it must outlive the
    // manager.
    void makeWidget()
    {
        m_panel.reset(new FakePanel);
        m_manager.reset(new ToolPresetManager(ToolWidgetType::SelectiveColor, "SelectiveColor",
                                              "selectivecolor", *m_panel));
        m_widget.reset(new ToolPresetWidget);
        m_widget->setManager(m_manager.get());
    }

    // The menu as it opens: enabled state of each action by text.
    QMap<QString, bool> openMenu()
    {
        // aboutToShow is emitted by hand so the widget refreshes its actions as it would when the
        // user opens the menu, without showing a popup.
        emit m_widget->presetMenu()->aboutToShow();
        QMap<QString, bool> out;
        for (QAction *a : m_widget->presetMenu()->actions())
            out.insert(a->text(), a->isEnabled());
        return out;
    }

    void trigger(const QString &text)
    {
        // The menu is opened first so the enabled states match the current row. QFAIL marks the
        // test failed and returns from this helper only.
        openMenu();
        for (QAction *a : m_widget->presetMenu()->actions()) {
            if (a->text() == text) {
                a->trigger();
                return;
            }
        }
        QFAIL("no such action");
    }

    void run(const QString &action, QList<ModalScript::Step> steps)
    {
        // The script exists before the action fires, so its steps are in place when the first
        // modal opens; the wait fails the test if a step is never used.
        ModalScript script(std::move(steps));
        trigger(action);
        QTRY_VERIFY_WITH_TIMEOUT(script.done(), 10000);
    }

private slots:
    void init()
    {
        // Every slot starts with only the built-in presets, an empty user folder and no remembered
        // export path.
        vortest::resetEnvironment();
        QDir(userFolder()).removeRecursively();
        QSettings().clear();
    }

    void cleanup()
    {
        // The widget goes first because it holds a pointer to the manager, and the manager holds a
        // reference to the panel.
        m_widget.reset();
        m_manager.reset();
        m_panel.reset();
    }

    void form()
    {
        makeWidget();
        QToolButton *button = m_widget->findChild<QToolButton *>("presetMenuButton");
        QVERIFY(button);
        QCOMPARE(button->minimumSize(), QSize(24, 24));
        QCOMPARE(button->maximumSize(), QSize(24, 24));
        QCOMPARE(button->accessibleName(), QString("presetWidget/presetMenuButton"));
        // InstantPopup opens the menu on any click of the button.
        QCOMPARE(button->popupMode(), QToolButton::InstantPopup);
        QCOMPARE(button->menu()->objectName(), QString("presetMenu"));
        QCOMPARE(box()->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(m_widget->objectName(), QString("ToolPresetWidget"));
    }

    void rowOrder()
    {
        writeFile(userFile("Mine"), presetFile(12));
        makeWidget();
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-", "Mine"}));
        QCOMPARE(box()->currentIndex(), -1);
        // Types by row: row 0 (Warm) is 1, row 2 (a separator) is 0, and row 7 (Mine) is 2.
        QCOMPARE(int(m_widget->getToolPresetType(0)), 1);
        QCOMPARE(int(m_widget->getToolPresetType(2)), 0);
        QCOMPARE(int(m_widget->getToolPresetType(7)), 2);
        QCOMPARE(box()->itemData(7, ToolPresetWidget::FileNameRole).toString(), QString("Mine"));

        // A manager set again is listed once and notifies once.
        m_widget->setManager(m_manager.get());
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-", "Mine"}));
        box()->setCurrentIndex(7);
        const int reads = m_panel->reads;
        // If the second setManager had doubled the connection, reads would rise by 2 here.
        emit m_manager->presetUpdated("Mine");
        QCOMPARE(m_panel->reads, reads + 1);
        QCOMPARE(box()->currentIndex(), 7);
    }

    void updateReappliesWithRowType()
    {
        makeWidget();
        box()->setCurrentIndex(0); // built-in Warm; there is no user file of that name
        const int reads = m_panel->reads;
        emit m_manager->presetUpdated("Warm");
        QCOMPARE(m_panel->reads, reads + 1);
        // The re-apply goes by the row's built-in type, so the built-in Warm values reach the
        // panel, here iSplitColorWarm 30.
        QCOMPARE(m_panel->state.layers[0].iSplitColorWarm, 30);
    }

    void menuEnabled_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("remove");
        // With nothing selected, only Save is allowed; the built-in Warm at row 0 allows neither
        // Save nor Delete; the user file Mine at row 7 allows Delete only.
        QTest::newRow("none") << -1 << true << false;
        QTest::newRow("built-in") << 0 << false << false;
        QTest::newRow("user") << 7 << false << true;
    }

    void menuEnabled()
    {
        QFETCH(int, current);
        QFETCH(bool, save);
        QFETCH(bool, remove);
        writeFile(userFile("Mine"), presetFile(12));
        makeWidget();
        box()->setCurrentIndex(current);
        const QMap<QString, bool> menu = openMenu();
        // Four distinct action texts, each checked below.
        QCOMPARE(menu.keys().size(), 4);
        QCOMPARE(menu.value("Save preset..."), save);
        QCOMPARE(menu.value("Delete preset"), remove);
        QVERIFY(menu.value("Export preset..."));
        QVERIFY(menu.value("Import preset..."));
        // Reopening does not add actions.
        QCOMPARE(openMenu().size(), 4);
        QCOMPARE(m_widget->presetMenu()->actions().size(), 4);
    }

    void firstUserSave()
    {
        makeWidget();
        auto image = QSharedPointer<BvxImage>::create("/x/a.jpg");
        m_widget->setCurrentImage(image);
        m_panel->state.layers[0].iSplitColorWarm = 44;
        // Saving takes the panel's state through fillParams, adds Fresh after a new separator at
        // row 7, selects it and records its name on the image.
        run("Save preset...", {typeAndSave("Fresh")});
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-", "Fresh"}));
        QCOMPARE(box()->currentIndex(), 7);
        QCOMPARE(currentKey(box()), QString("Fresh"));
        QCOMPARE(image->getToolPresetName("SelectiveColor"), QString("Fresh"));
        QVERIFY(QFileInfo::exists(userFile("Fresh")));
        // The watcher's later report of the same file adds nothing.
        emit m_manager->presetAdded("Fresh");
        QCOMPARE(box()->count(), 8);
    }

    void saveOverExisting()
    {
        writeFile(userFile("Mine"), presetFile(12));
        makeWidget();
        QString question;
        // Typing an existing user name first asks a Question; Yes overwrites it, so the rows stay
        // the same and Mine is selected.
        run("Save preset...", {typeAndSave("Mine"),
                               ModalScript::messageBox(QMessageBox::Question, QMessageBox::Yes, &question)});
        QVERIFY(question.contains("'Mine'"));
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-", "Mine"}));
        QCOMPARE(box()->currentIndex(), 7);
    }

    void builtInClash()
    {
        makeWidget();
        QString info;
        // A built-in name cannot be overwritten: an Information box appears, the dialog comes
        // back, and Cancel leaves the list and the folder untouched.
        run("Save preset...",
            {typeAndSave("Warm"), ModalScript::messageBox(QMessageBox::Information, QMessageBox::Ok, &info),
             cancelSave()});
        QVERIFY(info.contains("built-in"));
        QVERIFY(info.contains("'Warm'"));
        QCOMPARE(rows(box()), kBuiltIns);
        QVERIFY(!QFileInfo::exists(userFile("Warm")));
    }

    // The name checked is the file's name: what the sanitiser and the leading dots leave.
    void sanitisedClash_data()
    {
        QTest::addColumn<QString>("typed");
        // All three forms reduce to ab: the slash is dropped from a/b, the leading dots from ..ab
        // and the outer blanks from "  ab ".
        QTest::newRow("separator") << "a/b";
        QTest::newRow("leading dots") << "..ab";
        QTest::newRow("blanks") << "  ab ";
    }

    void sanitisedClash()
    {
        QFETCH(QString, typed);
        // The file's shown name differs from its key: the row is found by its key.
        writeFile(userFile("ab"), presetFile(3, "<names><name lang=\"user\">Shown</name></names>"));
        makeWidget();
        // The row shows the user-language name Shown, while its key is the file name ab.
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-", "Shown"}));
        QString question;
        run("Save preset...", {typeAndSave(typed),
                               ModalScript::messageBox(QMessageBox::Question, QMessageBox::Yes, &question)});
        // After Yes there is still one user row, selected by the key ab, and one file.
        QVERIFY2(question.contains("'ab'"), qPrintable(question));
        QCOMPARE(box()->count(), 8);
        QCOMPARE(currentKey(box()), QString("ab"));
        QCOMPARE(QDir(userFolder()).entryList(QDir::Files), QStringList{"ab.selectivecolor"});
    }

    void saveEnabled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        // An empty field disables Save, but blanks alone do not, and presetName returns the text
        // untrimmed.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << true;
        QTest::newRow("name") << "x" << true;
    }

    void saveEnabled()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        SaveToolPresetDialog dialog({}, {});
        QPushButton *ok = dialog.findChild<QPushButton *>("okButton");
        QVERIFY(!ok->isEnabled());
        // Setting "seed" first forces a real text change, so setting an empty string afterwards
        // still updates the button.
        dialog.findChild<QLineEdit *>("presetNameLineEdit")->setText("seed");
        dialog.findChild<QLineEdit *>("presetNameLineEdit")->setText(text);
        QCOMPARE(ok->isEnabled(), enabled);
        QCOMPARE(dialog.presetName(), text);
        QCOMPARE(dialog.size(), QSize(610, 155));
        QCOMPARE(ok->property("buttonType").toString(), QString("secondary"));
        QCOMPARE(dialog.findChild<QPushButton *>("cancelButton")->property("buttonType").toString(),
                 QString("tertiary"));
    }

    void dialogStyleByEdition()
    {
        SaveToolPresetDialog standard({}, {});
        // The product id changes only after the first dialog exists, so the two dialogs are built
        // under different editions.
        Environment::setProductId("Vorelle Photo 2");
        QVERIFY(Environment::isVorelle());
        SaveToolPresetDialog vorelle({}, {});
        QVERIFY(!standard.styleSheet().isEmpty());
        QVERIFY(!vorelle.styleSheet().isEmpty());
        QVERIFY(standard.styleSheet() != vorelle.styleSheet());
    }

    void importRenames_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("info");
        // Soft and Soft_2 exist, so Soft imports as Soft_3. Warm clashes with a built-in and
        // becomes Warm_2. My.Warm keeps its full name instead of clashing with My, and shows no
        // message.
        QTest::newRow("user clash twice") << "Soft"
                                          << "Soft_3" << true;
        QTest::newRow("dotted name") << "My.Warm"
                                     << "My.Warm" << false;
        QTest::newRow("built-in clash") << "Warm"
                                        << "Warm_2" << true;
    }

    void importRenames()
    {
        QFETCH(QString, base);
        QFETCH(QString, key);
        QFETCH(bool, info);
        writeFile(userFile("Soft"), presetFile(1));
        writeFile(userFile("Soft_2"), presetFile(2));
        writeFile(userFile("My"), presetFile(3));
        // The source file lies outside the presets folder, under the test home dir.
        const QString outside = vortest::homeDir() + "/in/" + base + ".selectivecolor";
        writeFile(outside, presetFile(77));
        makeWidget();
        auto image = QSharedPointer<BvxImage>::create("/x/a.jpg");
        m_widget->setCurrentImage(image);
        const int before = box()->count();
        QString infoText;
        QList<ModalScript::Step> steps{ModalScript::fileDialog(outside)};
        if (info)
            steps << ModalScript::messageBox(QMessageBox::Information, QMessageBox::Ok, &infoText);
        run("Import preset...", steps);
        // One row is added for the copy, which is selected, recorded on the image and applied to
        // the panel (77 from the source).
        QCOMPARE(box()->count(), before + 1);
        QCOMPARE(currentKey(box()), key);
        QCOMPARE(box()->currentText(), key);
        QCOMPARE(image->getToolPresetName("SelectiveColor"), key);
        QVERIFY(QFileInfo::exists(userFile(key)));
        QCOMPARE(m_panel->state.layers[0].iSplitColorWarm, 77);
        // When the info box is shown, it names the new key.
        QCOMPARE(infoText.contains(key), info);
        // The remembered path is the canonical path of the imported source file.
        QCOMPARE(QSettings().value("SelectiveColorPresetSavePath").toString(),
                 QFileInfo(outside).canonicalFilePath());
        // The row deletes its own file and no other.
        trigger("Delete preset");
        QVERIFY(!QFileInfo::exists(userFile(key)));
        QVERIFY(QFileInfo::exists(userFile("My")));
        QVERIFY(QFileInfo::exists(userFile("Soft")));
    }

    void importBroken()
    {
        const QString outside = vortest::homeDir() + "/in/Broken.selectivecolor";
        // Truncated XML: the import must warn and leave the rows, the folder and the panel as they
        // were, with iSplitColorWarm still 9.
        writeFile(outside, "<SelectiveColorPreset><params>");
        makeWidget();
        m_panel->state.layers[0].iSplitColorWarm = 9;
        QString warning;
        run("Import preset...", {ModalScript::fileDialog(outside),
                                 ModalScript::messageBox(QMessageBox::Warning, QMessageBox::Ok, &warning)});
        QVERIFY(!warning.isEmpty());
        QCOMPARE(rows(box()), kBuiltIns);
        // The folder may not exist at all, since nothing was saved.
        QVERIFY(!QFileInfo::exists(userFolder()) || QDir(userFolder()).entryList(QDir::Files).isEmpty());
        QCOMPARE(m_panel->state.layers[0].iSplitColorWarm, 9);
    }

    void exportProposalAndKey()
    {
        makeWidget();
        // With no row selected and no remembered path, the dialog proposes "Preset" on the
        // desktop; mkpath makes sure that folder exists.
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        QDir().mkpath(desktop);
        QString proposed;
        const QString target = vortest::homeDir() + "/out/first";
        QDir().mkpath(vortest::homeDir() + "/out");
        run("Export preset...", {ModalScript::fileDialog(target, &proposed)});
        QCOMPARE(proposed, desktop + "/Preset");
        // The target was typed without a suffix, and the export appends .selectivecolor.
        const QString written = target + ".selectivecolor";
        QVERIFY(QFileInfo::exists(written));
        QCOMPARE(QSettings().value("SelectiveColorPresetSavePath").toString(),
                 QFileInfo(written).canonicalFilePath());

        // With a preset selected its name is proposed, in the folder of the last export.
        box()->setCurrentIndex(3);
        run("Export preset...", {ModalScript::fileDialog(QString(), &proposed)});
        QCOMPARE(proposed, QFileInfo(vortest::homeDir() + "/out").canonicalFilePath() + "/Dawn");
    }

    void failuresAddNothing()
    {
        makeWidget();
        // The user folder's place is taken by a file: nothing can be saved there.
        QDir().mkpath(QFileInfo(userFolder()).absolutePath());
        writeFile(userFolder(), "not a folder");
        QString warning;
        run("Save preset...",
            {typeAndSave("Fresh"), ModalScript::messageBox(QMessageBox::Warning, QMessageBox::Ok, &warning)});
        QVERIFY(!warning.isEmpty());
        QCOMPARE(rows(box()), kBuiltIns);
        QCOMPARE(box()->currentIndex(), -1);
        // The blocking file is removed so the next part can create the folder.
        QFile::remove(userFolder());

        // A row whose file cannot be deleted stays.
        QDir().mkpath(userFile("Stuck"));
        // A directory sits where the preset file would be, so the delete fails with a Warning. The
        // row is added by hand as UserDefined and selected as the last row.
        m_widget->addComboBoxItem("Stuck", "Stuck", ToolPresetType::UserDefined);
        box()->setCurrentIndex(box()->count() - 1);
        run("Delete preset", {ModalScript::messageBox(QMessageBox::Warning, QMessageBox::Ok, &warning)});
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-", "Stuck"}));
    }

    void deleteUserPreset()
    {
        writeFile(userFile("Mine"), presetFile(12));
        makeWidget();
        box()->setCurrentIndex(7);
        trigger("Delete preset");
        // Deleting the only user row leaves its separator behind and clears the selection.
        QCOMPARE(rows(box()), (kBuiltIns + QStringList{"-"}));
        QCOMPARE(box()->currentIndex(), -1);
        QVERIFY(!QFileInfo::exists(userFile("Mine")));
    }

    void watcher()
    {
        writeFile(userFile("Mine"), presetFile(12));
        makeWidget();
        // Written after the widget exists, so only the folder watch can add Other; QTRY polls for
        // up to ten seconds.
        writeFile(userFile("Other"), presetFile(13));
        QTRY_COMPARE_WITH_TIMEOUT(rows(box()), (kBuiltIns + QStringList{"-", "Mine", "Other"}), 10000);

        box()->setCurrentIndex(7);
        const int reads = m_panel->reads;
        // Rewriting the selected file re-applies it to the panel, 55 here, while the selection
        // stays.
        writeFile(userFile("Mine"), presetFile(55));
        QTRY_VERIFY_WITH_TIMEOUT(m_panel->reads > reads, 10000);
        QCOMPARE(m_panel->state.layers[0].iSplitColorWarm, 55);
        QCOMPARE(box()->currentIndex(), 7);

        // Removing the selected file drops its row and leaves nothing selected.
        QFile::remove(userFile("Mine"));
        QTRY_COMPARE_WITH_TIMEOUT(rows(box()), (kBuiltIns + QStringList{"-", "Other"}), 10000);
        QCOMPARE(box()->currentIndex(), -1);
    }

    void imagesRememberTheirPreset()
    {
        makeWidget();
        auto first = QSharedPointer<BvxImage>::create("/x/a.jpg");
        auto second = QSharedPointer<BvxImage>::create("/x/b.jpg");
        // Mimics the tool: show an image, load its stored params into the panel, pick and activate
        // a row, then store the panel's result back on the image.
        auto apply = [&](QSharedPointer<BvxImage> image, int row) {
            m_widget->setCurrentImage(image);
            m_panel->state.CopyParams(image->preset()->paramsStack());
            box()->setCurrentIndex(row);
            m_widget->activatePreset(row);
            image->setCorrectionParamsGF(m_panel->state, "selectiveColor");
        };
        apply(first, 0);  // Warm
        apply(second, 4); // Dusk
        QCOMPARE(first->getToolPresetName("SelectiveColor"), QString("Warm"));
        QCOMPARE(second->getToolPresetName("SelectiveColor"), QString("Dusk"));
        // Returning to an image reselects the row it remembered.
        m_widget->setCurrentImage(first);
        QCOMPARE(box()->currentText(), QString("Warm"));
        m_widget->setCurrentImage(second);
        QCOMPARE(box()->currentText(), QString("Dusk"));

        // Changed by hand afterwards: no row.
        QBVXParams edited(*first->preset()->paramsStack());
        edited.layers[0].iSplitColorWarm += 1;
        first->setCorrectionParamsGF(edited, "selectiveColor");
        m_widget->setCurrentImage(first);
        QCOMPARE(box()->currentIndex(), -1);

        // A hand change while shown forgets the name.
        m_widget->setCurrentImage(second);
        m_widget->deactivateCurrentPreset();
        QCOMPARE(box()->currentIndex(), -1);
        QVERIFY(second->getToolPresetName("SelectiveColor").isEmpty());
    }

    void wheelLeavesSelection()
    {
        makeWidget();
        box()->setCurrentIndex(1);
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Accepted beforehand, so the check below shows that the box ignored the event and left it
        // free to reach a parent.
        wheel.accept();
        QApplication::sendEvent(box(), &wheel);
        // A downward wheel over the box leaves row 1 selected.
        QCOMPARE(box()->currentIndex(), 1);
        QVERIFY(!wheel.isAccepted());
    }

    void listWidth()
    {
        QComboBox combo;
        QObject context;
        // The list's minimum width follows the widest item plus 40, is 40 alone when empty, and
        // shrinks again when the widest item is removed.
        makeComboBoxAutoResizable(&combo, &context);
        // Widths are measured with the list view's font, not the combo box's.
        const QFontMetrics metrics(combo.view()->font());
        QCOMPARE(combo.view()->minimumWidth(), 40);
        combo.addItem("short");
        combo.addItem("a rather longer entry");
        const int wide = metrics.horizontalAdvance("a rather longer entry");
        QCOMPARE(combo.view()->minimumWidth(), wide + 40);
        combo.addItem("the longest entry of all the entries here");
        QCOMPARE(combo.view()->minimumWidth(),
                 metrics.horizontalAdvance("the longest entry of all the entries here") + 40);
        combo.removeItem(2);
        QCOMPARE(combo.view()->minimumWidth(), wide + 40);
    }
};

VOR_TEST_MAIN(TestToolPresetWidget)
#include "tst_toolpresetwidget.moc"
