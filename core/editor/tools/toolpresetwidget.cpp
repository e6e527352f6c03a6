/*
 * Shows a tool's presets in a combo box with a menu button beside it, backed by a
 * ToolPresetManager. setManager fills the box with the built-in groups and then the user presets,
 * with separators between non-empty sections; each row holds its file name under FileNameRole and
 * its ToolPresetType as item data read back through TypeRole. Choosing a row loads that preset
 * into the panel, the menu rebuilt on each opening saves, deletes, exports and imports, and the
 * manager's signals add, drop or reload user rows. m_activating brackets loads so
 * deactivateCurrentPreset keeps the row meanwhile, and the current image remembers the chosen file
 * name per preset folder. SaveToolPresetDialog asks for a name and checks it against those taken.
 */
#include "editor/tools/toolpresetwidget.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "editor/document/bvximage.h"
#include "editor/tools/toolpresetmanager.h"
#include "environment/environment.h"
#include "presets/preset.h"
#include "presets/presetfile.h"

// --- Combo box width ---

void makeComboBoxAutoResizable(QComboBox *box, QObject *context)
{
    if (!box)
        return;
    QListView *view = qobject_cast<QListView *>(box->view());
    if (!view)
        return;
    // The guard lets the slot outlive the box: once the box is gone, resize does nothing. The
    // connections end with `context`.
    QPointer<QComboBox> guard(box);
    auto resize = [guard, view]() {
        if (!guard)
            return;
        const QFontMetrics metrics(view->font());
        int widest = 0;
        for (int i = 0; i < guard->count(); ++i)
            widest = qMax(widest, metrics.horizontalAdvance(guard->itemText(i)));
        // The popup's minimum width is the widest item text plus 40 pixels; a widest text of 120
        // pixels gives 160.
        view->setMinimumWidth(widest + 40);
    };
    QAbstractItemModel *model = box->model();
    // Later inserts and removals resize again; the direct call below covers the rows already
    // present.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, context, resize);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, context, resize);
    resize();
}

// --- ToolPresetWidget ---

void ToolPresetWidgetForm::setupUi(QWidget *widget)
{
    // An object name set by the caller is kept.
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("ToolPresetWidget"));
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    comboBox = new QComboBox(widget);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    horizontalLayout->addWidget(comboBox);
    presetMenuButton = new QToolButton(widget);
    presetMenuButton->setObjectName(QStringLiteral("presetMenuButton"));
    presetMenuButton->setMinimumSize(24, 24);
    presetMenuButton->setMaximumSize(24, 24);
    presetMenuButton->setAccessibleName(QStringLiteral("presetWidget/presetMenuButton"));
    // InstantPopup opens the menu on any press of the button.
    presetMenuButton->setPopupMode(QToolButton::InstantPopup);
    presetMenuButton->setText(QString());
    horizontalLayout->addWidget(presetMenuButton);
    QMetaObject::connectSlotsByName(widget);
}

ToolPresetWidget::ToolPresetWidget(QWidget *parent) : QWidget(parent), m_ui(new ToolPresetWidgetForm)
{
    // setupUi comes first since every step after it uses m_ui.
    m_ui->setupUi(this);
    makeComboBoxAutoResizable(m_ui->comboBox, this);
    m_ui->comboBox->setFocusPolicy(Qt::StrongFocus);
    // The filter swallows wheel events over the box; see eventFilter.
    m_ui->comboBox->installEventFilter(this);
    initMenu();
    // activated fires only on a user's choice, so the setCurrentIndex calls elsewhere in this
    // class select rows without loading presets.
    connect(m_ui->comboBox, QOverload<int>::of(&QComboBox::activated), this,
            &ToolPresetWidget::activatePreset);
    if (QListView *view = qobject_cast<QListView *>(m_ui->comboBox->view()))
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

ToolPresetWidget::~ToolPresetWidget() = default;

QComboBox *ToolPresetWidget::comboBox() const
{
    return m_ui->comboBox;
}

QToolButton *ToolPresetWidget::presetMenuButton() const
{
    return m_ui->presetMenuButton;
}

void ToolPresetWidget::initComboBox()
{
    makeComboBoxAutoResizable(m_ui->comboBox, this);
    m_ui->comboBox->setFocusPolicy(Qt::StrongFocus);
    m_ui->comboBox->installEventFilter(this);
}

void ToolPresetWidget::initMenu()
{
    // Only one menu is ever made; a second call does nothing.
    if (m_menu)
        return;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("presetMenu"));
    // The actions are rebuilt on every opening so their enabled states match the row selected at
    // that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &ToolPresetWidget::rebuildMenu);
    m_ui->presetMenuButton->setMenu(m_menu);
    m_menu->setFixedWidth(m_menu->width() * 2);
}

void ToolPresetWidget::rebuildMenu()
{
    // The actions are the menu's children: clearing it frees those of the previous opening.
    m_menu->clear();
    const int index = m_ui->comboBox->currentIndex();
    QAction *save = m_menu->addAction(tr("Save preset..."), this, &ToolPresetWidget::savePreset);
    // Saving is offered only with no row selected, and deleting only with a user row selected, so
    // built-in rows can never be deleted here.
    save->setEnabled(index == -1);
    QAction *remove = m_menu->addAction(tr("Delete preset"), this, &ToolPresetWidget::deletePreset);
    remove->setEnabled(index != -1 && getToolPresetType(index) == ToolPresetType::UserDefined);
    m_menu->addAction(tr("Export preset..."), this, &ToolPresetWidget::exportPreset);
    m_menu->addAction(tr("Import preset..."), this, &ToolPresetWidget::importPreset);
}

QList<QStringList> ToolPresetWidget::builtInPresetGroups() const
{
    QList<QStringList> groups;
    if (!m_manager)
        return groups;
    // Same order as ToolPresetManager::getBuiltInPresetFileNames, but each subfolder stays a
    // separate list and the root's files form the last one, so separators and clash messages can
    // tell groups apart.
    const QDir root(m_manager->builtInRoot());
    for (const QString &sub :
         root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        groups << m_manager->getPresetFileNames(root.path() + QLatin1Char('/') + sub);
    groups << m_manager->getPresetFileNames(root.path());
    return groups;
}

void ToolPresetWidget::setManager(ToolPresetManager *manager)
{
    // Connections to a previous manager are cut first so its signals no longer touch this box.
    for (const QMetaObject::Connection &c : qAsConst(m_managerConnections))
        disconnect(c);
    m_managerConnections.clear();
    m_ui->comboBox->clear();
    m_manager = manager;
    // A null manager leaves the box empty.
    if (!manager)
        return;
    setPresetFileNames(builtInPresetGroups(), manager->getUserDefinedPresetFileNames());
    m_managerConnections
        << connect(manager, &ToolPresetManager::presetAdded, this, &ToolPresetWidget::onPresetAdded)
        << connect(manager, &ToolPresetManager::presetRemoved, this, &ToolPresetWidget::onPresetRemoved)
        << connect(manager, &ToolPresetManager::presetUpdated, this, &ToolPresetWidget::onPresetUpdated);
}

void ToolPresetWidget::setPresetFileNames(const QList<QStringList> &builtInNames,
                                          const QStringList &userDefinedNames)
{
    QComboBox *box = m_ui->comboBox;
    for (const QStringList &group : builtInNames) {
        // A separator goes in only before a non-empty section after existing rows, so empty groups
        // leave no doubled lines.
        if (box->count() > 0 && !group.isEmpty())
            box->insertSeparator(box->count());
        // Each row's text is the preset's display name, which reads and parses that file; a file
        // that cannot be read gives an empty text.
        for (const QString &fileName : group)
            addComboBoxItem(fileName, m_manager ? m_manager->getPresetName(fileName) : fileName,
                            ToolPresetType::BuiltIn);
    }
    if (box->count() > 0 && !userDefinedNames.isEmpty())
        box->insertSeparator(box->count());
    for (const QString &fileName : userDefinedNames)
        addComboBoxItem(fileName, m_manager ? m_manager->getPresetName(fileName) : fileName,
                        ToolPresetType::UserDefined);
    // No row is selected after filling, so no preset appears loaded.
    box->setCurrentIndex(-1);
}

void ToolPresetWidget::addComboBoxItem(const QString &fileName, const QString &text, ToolPresetType type)
{
    QComboBox *box = m_ui->comboBox;
    // A user row following a built-in row gets a separator first, so a user preset added when none
    // existed still sits apart.
    if (type == ToolPresetType::UserDefined && box->count() > 0 &&
        getToolPresetType(box->count() - 1) == ToolPresetType::BuiltIn)
        box->insertSeparator(box->count());
    const int row = box->count();
    // The text may differ from the file name; the file name under FileNameRole is the row's key
    // for rowOf and the manager.
    box->insertItem(row, QIcon(), text, int(type));
    box->setItemData(row, fileName, FileNameRole);
}

ToolPresetType ToolPresetWidget::getToolPresetType(int index) const
{
    return ToolPresetType(m_ui->comboBox->itemData(index, TypeRole).toInt());
}

int ToolPresetWidget::rowOf(const QString &fileName, int type) const
{
    const QComboBox *box = m_ui->comboBox;
    for (int i = 0; i < box->count(); ++i) {
        const QVariant key = box->itemData(i, FileNameRole);
        // Separators hold no file name and fail isValid(); a type of 0 matches any type. With a
        // built-in and a user preset both named "Soft", rowOf("Soft") finds the built-in, as
        // built-ins come first.
        if (key.isValid() && key.toString() == fileName && (type == 0 || int(getToolPresetType(i)) == type))
            return i;
    }
    return -1;
}

void ToolPresetWidget::activatePreset(int index)
{
    if (index < 0 || !m_manager)
        return;
    const QString fileName = m_ui->comboBox->itemData(index, FileNameRole).toString();
    const ToolPresetType type = getToolPresetType(index);
    // While m_activating is set, a call to deactivateCurrentPreset returns without clearing the
    // row.
    m_activating = true;
    const bool ok = m_manager->activatePreset(fileName, type);
    m_activating = false;
    // A failed load leaves the panel as it was, so the row is unselected and the manager's message
    // is shown.
    if (!ok) {
        m_ui->comboBox->setCurrentIndex(-1);
        reportFailure();
        return;
    }
    // Only a successful load makes the image remember the preset.
    updateCurrentImagePresetName(fileName);
}

void ToolPresetWidget::onPresetAdded(const QString &fileName)
{
    // A row already present is left alone, so a save that added its own row is not listed twice
    // when the watcher announces the file.
    if (rowOf(fileName, int(ToolPresetType::UserDefined)) >= 0)
        return;
    addComboBoxItem(fileName, m_manager ? m_manager->getPresetName(fileName) : fileName,
                    ToolPresetType::UserDefined);
}

void ToolPresetWidget::onPresetRemoved(const QString &fileName)
{
    const int row = rowOf(fileName, int(ToolPresetType::UserDefined));
    if (row < 0)
        return;
    QComboBox *box = m_ui->comboBox;
    const int current = box->currentIndex();
    box->removeItem(row);
    // Clearing the selection when the selected row goes keeps the box from showing a preset that
    // no longer exists; rows after the removed one shift up by one.
    if (row == current)
        box->setCurrentIndex(-1);
}

void ToolPresetWidget::onPresetUpdated(const QString &fileName)
{
    const int current = m_ui->comboBox->currentIndex();
    // Only a change to the selected preset's file matters; it is reloaded into the panel, and a
    // failed reload is not reported.
    if (current < 0 || !m_manager || m_ui->comboBox->itemData(current, FileNameRole).toString() != fileName)
        return;
    m_activating = true;
    m_manager->activatePreset(fileName, getToolPresetType(current));
    m_activating = false;
}

void ToolPresetWidget::setCurrentImage(QSharedPointer<BvxImage> image)
{
    m_currentImage = image;
    int index = -1;
    if (image && m_manager) {
        const QString name = image->getToolPresetName(m_manager->getPresetDirectory());
        const QSharedPointer<Preset> preset = image->preset();
        // A row is selected only when the image remembers a preset for this folder and its
        // parameters still equal that preset's file; otherwise none is, and saving becomes
        // available.
        if (!name.isEmpty() && preset && m_manager->paramsEqual(name, preset->paramsStack()))
            index = rowOf(name);
    }
    m_ui->comboBox->setCurrentIndex(index);
}

void ToolPresetWidget::deactivateCurrentPreset()
{
    // During a load the selection is kept; otherwise the row is cleared and the image forgets its
    // preset for this folder.
    if (m_activating)
        return;
    m_ui->comboBox->setCurrentIndex(-1);
    if (m_currentImage && m_manager)
        m_currentImage->deleteToolPresetName(m_manager->getPresetDirectory());
}

void ToolPresetWidget::updateCurrentImagePresetName(const QString &fileName)
{
    if (m_currentImage && m_manager)
        m_currentImage->setToolPresetName(m_manager->getPresetDirectory(), fileName);
}

bool ToolPresetWidget::reportFailure()
{
    // With no manager the warning has an empty text.
    QMessageBox::warning(this, tr("Preset"), m_manager ? m_manager->lastError() : QString());
    return false;
}

void ToolPresetWidget::savePreset()
{
    if (!m_manager)
        return;
    // The name rule holds a QPointer to the manager, so the dialog checks clashes against the very
    // file name the save will use.
    QPointer<ToolPresetManager> manager = m_manager;
    SaveToolPresetDialog dialog(builtInPresetGroups(), manager->getUserDefinedPresetFileNames(), this,
                                [manager](const QString &typed) { return manager->presetFileName(typed); });
    // The dialog runs its own event loop, so m_manager is checked again after it.
    if (dialog.exec() != QDialog::Accepted || !m_manager)
        return;
    // The name the file gets is the row's key, its text and the name the image remembers.
    const QString name = m_manager->presetFileName(dialog.presetName());
    // Whether the file existed is read before saving: an existing name already has its row, while
    // a new one gets a row whose text is the name itself.
    const bool existed = m_manager->getUserDefinedPresetFileNames().contains(name);
    if (!m_manager->savePreset(name)) {
        reportFailure();
        return;
    }
    if (!existed && rowOf(name, int(ToolPresetType::UserDefined)) < 0)
        addComboBoxItem(name, name, ToolPresetType::UserDefined);
    // Selecting the saved row shows the panel's state as this preset.
    m_ui->comboBox->setCurrentIndex(rowOf(name, int(ToolPresetType::UserDefined)));
    updateCurrentImagePresetName(name);
}

void ToolPresetWidget::deletePreset()
{
    QComboBox *box = m_ui->comboBox;
    const int current = box->currentIndex();
    if (current < 0 || !m_manager)
        return;
    const QString fileName = box->itemData(current, FileNameRole).toString();
    // The row goes at once; the watcher's later presetRemoved then finds no row and does nothing.
    if (!m_manager->deletePreset(fileName)) {
        reportFailure();
        return;
    }
    box->removeItem(current);
    box->setCurrentIndex(-1);
}

QString ToolPresetWidget::settingsKey() const
{
    // One setting per preset folder; callers check m_manager before this dereferences it.
    return m_manager->getPresetDirectory() + QStringLiteral("PresetSavePath");
}

void ToolPresetWidget::exportPreset()
{
    if (!m_manager)
        return;
    const QString ext = m_manager->getPresetFileExtension();
    const QString filter = QStringLiteral("*.") + ext;
    QString proposed = m_ui->comboBox->currentText();
    if (proposed.isEmpty())
        proposed = tr("Preset");
    // The suggestion is the selected row's text, or "Preset" when none is selected, made fit for a
    // file name.
    proposed = PresetFileNameSanitizer::sanitizeFileName(proposed);

    QSettings settings;
    const QString stored = settings.value(settingsKey()).toString();
    QString folder;
    const QFileInfo storedInfo(stored);
    // The folder of the last used file is offered while that file still exists, else the desktop.
    if (!stored.isEmpty() && storedInfo.exists())
        folder = QFileInfo(storedInfo.absolutePath()).canonicalFilePath();
    else
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);

    QString path =
        QFileDialog::getSaveFileName(this, tr("Export to file…"), folder + QLatin1Char('/') + proposed,
                                     filter, nullptr, QFileDialog::Options());
    if (path.isNull())
        return;
    // The extension is added when missing, compared case-sensitively: with extension "ext", "Warm"
    // becomes "Warm.ext" and "Warm.EXT" becomes "Warm.EXT.ext".
    if (!path.endsWith(QLatin1Char('.') + ext))
        path += QLatin1Char('.') + ext;
    if (!m_manager->exportPreset(path)) {
        reportFailure();
        return;
    }
    // The path is remembered only after a successful export.
    settings.setValue(settingsKey(), QFileInfo(path).canonicalFilePath());
}

void ToolPresetWidget::importPreset()
{
    if (!m_manager)
        return;
    const QString ext = m_manager->getPresetFileExtension();
    QSettings settings;
    const QString start =
        settings.value(settingsKey(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
            .toString();
    // Files of the tool's extension and .xml files are offered.
    const QString path = QFileDialog::getOpenFileName(nullptr, tr("Import preset"), start,
                                                      QStringLiteral("*.") + ext + QStringLiteral(" *.xml"),
                                                      nullptr, QFileDialog::Options());
    if (path.isEmpty())
        return;
    // The chosen path is remembered even when the import then fails.
    settings.setValue(settingsKey(), QFileInfo(path).canonicalFilePath());
    // A file that cannot be read is reported; the panel's state is neither saved nor listed.
    if (!m_manager->importPreset(path)) {
        reportFailure();
        return;
    }
    // The row's key is the file name the preset is saved under.
    QString name = m_manager->presetFileName(QFileInfo(path).completeBaseName());
    // Names of user and built-in presets both count as taken; importing "Warm.xml" while "Warm"
    // exists saves it as "Warm_2".
    QStringList taken = m_manager->getUserDefinedPresetFileNames();
    for (const QStringList &group : builtInPresetGroups())
        taken += group;
    if (taken.contains(name))
        generateNewPresetName(taken, name);
    // The imported state, now in the panel, is saved the same way as a typed save.
    if (!m_manager->savePreset(name)) {
        reportFailure();
        return;
    }
    if (rowOf(name, int(ToolPresetType::UserDefined)) < 0)
        addComboBoxItem(name, name, ToolPresetType::UserDefined);
    m_ui->comboBox->setCurrentIndex(rowOf(name, int(ToolPresetType::UserDefined)));
    updateCurrentImagePresetName(name);
}

void ToolPresetWidget::generateNewPresetName(const QStringList &taken, QString &name)
{
    QString candidate;
    // The first free suffix counting from 2 is taken: with "Warm" and "Warm_2" taken, "Warm_3" is
    // chosen.
    for (int n = 2;; ++n) {
        candidate = name + QStringLiteral("_%1").arg(n);
        if (!taken.contains(candidate))
            break;
    }
    bool builtIn = false;
    // The message says whether the clash is with a built-in preset.
    for (const QStringList &group : builtInPresetGroups())
        builtIn = builtIn || group.contains(name);
    const QString text =
        builtIn
            ? tr("A built-in preset with the name '%1' already exists. It will be saved as %2.")
                  .arg(name, candidate)
            : tr("A preset with the name '%1' already exists. It will be saved as %2.").arg(name, candidate);
    QMessageBox box(QMessageBox::Information, tr("Info"), text, QMessageBox::Ok, this);
    box.exec();
    // `name` is an in-out argument and ends as the free candidate.
    name = candidate;
}

bool ToolPresetWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Wheel events over the box are consumed, so scrolling across the panel cannot change the
    // selected preset.
    if (watched == m_ui->comboBox && event->type() == QEvent::Wheel) {
        event->ignore();
        return true;
    }
    return false;
}

// --- SaveToolPresetDialog ---

void SaveToolPresetDialogForm::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SaveToolPresetDialog"));
    dialog->resize(610, 155);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(20);
    verticalLayout->setContentsMargins(12, 12, 12, 12);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(40);
    textLabel = new QLabel(dialog);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    horizontalLayout_2->addWidget(textLabel);
    presetNameLineEdit = new QLineEdit(dialog);
    presetNameLineEdit->setObjectName(QStringLiteral("presetNameLineEdit"));
    horizontalLayout_2->addWidget(presetNameLineEdit);
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    // Each button is 32 pixels high at any width (16777215 is Qt's largest widget size), is not
    // auto-default and carries its kind in a buttonType property.
    auto makeButton = [dialog](const char *name, const char *kind) {
        QPushButton *button = new QPushButton(dialog);
        button->setObjectName(QLatin1String(name));
        button->setMinimumSize(0, 32);
        button->setMaximumSize(16777215, 32);
        button->setAutoDefault(false);
        button->setProperty("buttonType", QString::fromLatin1(kind));
        return button;
    };
    cancelButton = makeButton("cancelButton", "tertiary");
    horizontalLayout->addWidget(cancelButton);
    okButton = makeButton("okButton", "secondary");
    horizontalLayout->addWidget(okButton);
    verticalLayout->addLayout(horizontalLayout);
    retranslateUi(dialog);
    // Save is made the default button after the auto-default flags are cleared, so Enter triggers
    // it.
    okButton->setDefault(true);
    QMetaObject::connectSlotsByName(dialog);
}

void SaveToolPresetDialogForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(SaveToolPresetDialog::tr("Save preset"));
    textLabel->setText(SaveToolPresetDialog::tr("Preset Name"));
    cancelButton->setText(SaveToolPresetDialog::tr("Cancel"));
    okButton->setText(SaveToolPresetDialog::tr("Save"));
}

SaveToolPresetDialog::SaveToolPresetDialog(const QList<QStringList> &builtInNames,
                                           const QStringList &userDefinedNames, QWidget *parent,
                                           NameRule rule)
    : QDialog(parent), m_ui(new SaveToolPresetDialogForm), m_builtInNames(builtInNames),
      m_userDefinedNames(userDefinedNames), m_rule(std::move(rule))
{
    m_ui->setupUi(this);
    // The context help button is removed from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    QFile css(Environment::isVorelle() ? QStringLiteral(":/Style/vorelle-dialog-styles.css")
                                       : QStringLiteral(":/Style/dialog-styles.css"));
    // A style sheet that cannot be opened leaves the dialog unstyled.
    setStyleSheet(css.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(css.readAll())
                                                                  : QString());
    m_ui->presetNameLineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Save does not accept directly; savePreset checks the name first.
    connect(m_ui->okButton, &QPushButton::clicked, this, &SaveToolPresetDialog::savePreset);
    QPushButton *ok = m_ui->okButton;
    connect(m_ui->presetNameLineEdit, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.isEmpty()); });
    // Save starts disabled and is enabled while the field holds any text.
    ok->setEnabled(false);
}

SaveToolPresetDialog::~SaveToolPresetDialog() = default;

QString SaveToolPresetDialog::presetName() const
{
    // The raw typed text, before any name rule; the caller applies presetFileName to it again.
    return m_ui->presetNameLineEdit->text();
}

void SaveToolPresetDialog::savePreset()
{
    // The name that becomes the file is the one that must not clash.
    const QString name = m_rule ? m_rule(presetName()) : presetName();
    // A clash with any built-in name is refused outright; with presetFileName as the rule, a typed
    // ".Soft" is checked as "Soft".
    for (const QStringList &group : qAsConst(m_builtInNames)) {
        if (group.contains(name)) {
            QMessageBox box(
                QMessageBox::Information, windowTitle(),
                tr("A built-in preset with the name '%1' already exists. Please enter a different name.")
                    .arg(name),
                QMessageBox::Ok, this);
            box.exec();
            return;
        }
    }
    // A clash with a user preset only asks; answering Yes lets the save overwrite that file.
    if (m_userDefinedNames.contains(name)) {
        QMessageBox box(
            QMessageBox::Question, windowTitle(),
            tr("A preset with the name '%1' already exists. Do you want to replace the existing preset "
               "with a new one?")
                .arg(name),
            QMessageBox::Yes | QMessageBox::No, this);
        if (box.exec() == QMessageBox::No)
            return;
    }
    accept();
}
