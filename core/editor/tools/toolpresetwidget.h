#pragma once

// The preset row of a tool panel: a combo box of the tool's built-in and user presets and a menu
// button with Save, Delete, Export and Import, driving one ToolPresetManager. Remembers per image
// which preset was applied last. SaveToolPresetDialog asks for a new preset's name.

#include <QDialog>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "editor/tools/toolpreset.h"
#include "editor/tools/toolpresetmanager.h"
#include "vorelle_export.h"

class BvxImage;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

// Keeps the drop-down list of `box` as wide as its widest entry + 40 pixels, for as long as
// `context` lives.
VORELLE_EXPORT void makeComboBoxAutoResizable(QComboBox *box, QObject *context);

struct VORELLE_EXPORT ToolPresetWidgetForm
{
    QHBoxLayout *horizontalLayout = nullptr;
    QComboBox *comboBox = nullptr;
    QToolButton *presetMenuButton = nullptr;

    void setupUi(QWidget *widget);
};

class VORELLE_EXPORT ToolPresetWidget : public QWidget
{
    Q_OBJECT

public:
    // Data roles of a preset row; separators carry neither.
    enum Role
    {
        TypeRole = Qt::UserRole,        // int, ToolPresetType
        FileNameRole = Qt::UserRole + 1 // the preset's file name as the manager knows it
    };

    explicit ToolPresetWidget(QWidget *parent = nullptr);
    ~ToolPresetWidget() override;

    QComboBox *comboBox() const;
    QToolButton *presetMenuButton() const;
    QMenu *presetMenu() const { return m_menu; }
    ToolPresetManager *manager() const { return m_manager; }

    void initComboBox();
    void initMenu();
    // Lists the manager's presets and follows its folder. A manager set again or replaced is
    // listed afresh; the previous one's notifications are dropped.
    void setManager(ToolPresetManager *manager);
    void setPresetFileNames(const QList<QStringList> &builtInNames, const QStringList &userDefinedNames);
    void addComboBoxItem(const QString &fileName, const QString &text, ToolPresetType type);
    // The row's type; 0 for a separator or a missing row.
    ToolPresetType getToolPresetType(int index) const;
    // The built-in presets of the manager, one list per group (subfolders, then the root files).
    QList<QStringList> builtInPresetGroups() const;

    void activatePreset(int index);
    void onPresetAdded(const QString &fileName);
    void onPresetRemoved(const QString &fileName);
    void onPresetUpdated(const QString &fileName);

    void setCurrentImage(QSharedPointer<BvxImage> image);
    void deactivateCurrentPreset();
    void updateCurrentImagePresetName(const QString &fileName);

    void savePreset();
    void deletePreset();
    void exportPreset();
    void importPreset();
    // Replaces `name` by name_2, name_3, ... (the first not in `taken`) and tells the user.
    void generateNewPresetName(const QStringList &taken, QString &name);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildMenu();
    // The first row keyed `fileName`; among the rows of `type` only when type is not 0.
    int rowOf(const QString &fileName, int type = 0) const;
    QString settingsKey() const;
    // Shows the manager's last error; always false.
    bool reportFailure();

    std::unique_ptr<ToolPresetWidgetForm> m_ui;
    QPointer<ToolPresetManager> m_manager;
    bool m_activating = false;
    QSharedPointer<BvxImage> m_currentImage;
    QMenu *m_menu = nullptr;
    QList<QMetaObject::Connection> m_managerConnections;
};

struct VORELLE_EXPORT SaveToolPresetDialogForm
{
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QLabel *textLabel = nullptr;
    QLineEdit *presetNameLineEdit = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QSpacerItem *horizontalSpacer = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *okButton = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class VORELLE_EXPORT SaveToolPresetDialog : public QDialog
{
    Q_OBJECT

public:
    // Maps a typed name to the file name it is saved under.
    using NameRule = std::function<QString(const QString &)>;

    // `rule` null: names are compared as typed.
    SaveToolPresetDialog(const QList<QStringList> &builtInNames, const QStringList &userDefinedNames,
                         QWidget *parent = nullptr, NameRule rule = NameRule());
    ~SaveToolPresetDialog() override;

    // The text as typed.
    QString presetName() const;
    // Checks the name the file would get against the presets: a built-in name is refused, a user
    // name is replaced only after the user agrees.
    void savePreset();

private:
    std::unique_ptr<SaveToolPresetDialogForm> m_ui;
    QList<QStringList> m_builtInNames;
    QStringList m_userDefinedNames;
    NameRule m_rule;
};
