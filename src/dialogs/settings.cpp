#include "settings.h"

#include "window/config/language.h"
#include "window/config/preferences.h"

#include <QEvent>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>

namespace {
// Known by name before any window exists, so queued or by-name connections
// to confirmPressed work from the start.
const int settingsSetTypeId = qRegisterMetaType<Settings::set>("Settings::set");
} // namespace

Settings::Settings(QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(settingsSetTypeId);
    ui.setupUi(this);
    // Its contents' size now, before it is placed over the main window.
    adjustSize();
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    // Naming hints switches off the ones left unnamed: no minimise or
    // maximise. Qt::Window is stated so that it stays a top-level window.
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    // Not a dialog, so Esc would do nothing by itself.
    new QShortcut(QKeySequence::Cancel, this, this, &QWidget::close);

    // Kept in the user's configuration, not in settings.json.
    ui.reopenFoldersBox->setChecked(Preferences::reopenLastFolders());
    ui.includeSubfoldersBox->setChecked(Preferences::includeSubfolders());

    // The language ticked is the one start-up applies to the same file: the
    // desktop's without a readable file or a language in it, Chinese for
    // exactly "Chinese", English for anything else. Confirming then changes
    // nothing the user did not choose.
    const SettingsFileRead read = readSettingsFile();
    if (read.status != SettingsFileRead::Ok) {
        showLanguage(languageToShow(QString()));
        return;
    }
    const Settings::set &stored = read.values;
    ui.ignoreLyricBox->setChecked(stored.ignoreLyric);
    switch (stored.sortBy) {
    case 2:
        ui.artistSelect->setChecked(true);
        break;
    case 3:
        ui.albumSelect->setChecked(true);
        break;
    default:
        ui.titleSelect->setChecked(true);
        break;
    }
    showLanguage(languageToShow(stored.language));
}

void Settings::showLanguage(const QString &language)
{
    if (language == QLatin1String("Chinese"))
        ui.chineseButton->setChecked(true);
    else
        ui.englishButton->setChecked(true);
}

Settings::~Settings() = default;

Settings::set Settings::getSettings() const
{
    Settings::set values;
    values.ignoreLyric = ui.ignoreLyricBox->isChecked();
    if (ui.titleSelect->isChecked())
        values.sortBy = 1;
    else if (ui.artistSelect->isChecked())
        values.sortBy = 2;
    else if (ui.albumSelect->isChecked())
        values.sortBy = 3;
    if (ui.chineseButton->isChecked())
        values.language = QStringLiteral("Chinese");
    else if (ui.englishButton->isChecked())
        values.language = QStringLiteral("English");
    return values;
}

bool Settings::reopensLastFolders() const
{
    return ui.reopenFoldersBox->isChecked();
}

bool Settings::includesSubfolders() const
{
    return ui.includeSubfoldersBox->isChecked();
}

void Settings::on_confirmButton_clicked()
{
    hide();
    const Settings::set values = getSettings();
    emit confirmPressed(values);
    deleteLater();
}

void Settings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}
