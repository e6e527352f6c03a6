/*
 * Builds the language choice and stores the user's pick. The constructor fills the combo box with
 * display names and language codes, adding four more when Environment::isVorelleAMC() is true. It
 * then selects the entry matching the current locale, and only after that connects the selection
 * signal, so onLanguageChosen runs only on a user change and writes the chosen code through
 * Environment::setLocale.
 */
#include "mainwindow/settingsdialog.h"

#include "environment/environment.h"

#include "ui_settingsdialog.h"

#include <QComboBox>

SettingsDialog::SettingsDialog(QWidget *parent) : QDialog(parent), m_ui(new Ui::SettingsDialog)
{
    m_ui->setupUi(this);
    // Removes the help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (Environment::isVorelleAMC()) {
        setWindowTitle(tr("Vorelle Manager settings"));
        setFixedHeight(200);
    } else {
        setWindowTitle(tr("Apps Manager Menu"));
    }

    // Language names are shown in their own language, untranslated.
    struct Language
    {
        const char *name;
        const char *code;
    };
    static const Language common[] = {{"English", "en"}, {"Deutsch", "de"}, {"Français", "fr"},
                                      {"Español", "es"}, {"中文", "zh"},    {"Русский", "ru"}};
    static const Language more[] = {
        {"한국어", "ko"}, {"日本語", "ja"}, {"Nederlands", "nl"}, {"Português (Brasil)", "pt"}};
    for (const Language &l : common)
        m_ui->langComboBox->addItem(QString::fromUtf8(l.name), QString::fromLatin1(l.code));
    if (Environment::isVorelleAMC()) {
        for (const Language &l : more)
            m_ui->langComboBox->addItem(QString::fromUtf8(l.name), QString::fromLatin1(l.code));
    }
    // findData returns -1 when the locale's code is not in the list, which leaves no entry
    // selected.
    m_ui->langComboBox->setCurrentIndex(m_ui->langComboBox->findData(Environment::locale().bcp47Name()));

    // Watched only now, so showing the current language changes no setting.
    connect(m_ui->langComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::onLanguageChosen);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::onLanguageChosen(int index)
{
    const QString code = m_ui->langComboBox->itemData(index).toString();
    // An entry without a code is ignored instead of being stored.
    if (!code.isEmpty())
        Environment::setLocale(code);
}
