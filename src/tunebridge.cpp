/*
 * Builds the main window and joins its two sides, the computer's and the device's, to the form,
 * the keyboard, the status bar and the flows that copy, remove and find duplicates. Most slots and
 * public methods only pick a side from `sides` and hand the work on. Construction goes from form
 * to databases to commands to sides, since each step uses what came before it. Afterwards a side's
 * statusChanged signal leads to updateStatus(), which refreshes folder figures, notices, copy
 * refusals and the selection's size together. Language changes come in through changeEvent(),
 * which rewrites the texts the same way.
 */
#include "tunebridge.h"

#include "base/log.h"
#include "base/settingsfile.h"
#include "dialogs/aboutpage.h"
#include "dialogs/conversiondialog.h"
#include "flows/copyflow.h"
#include "flows/duplicatesflow.h"
#include "flows/removalflow.h"
#include "window/config/lastfolders.h"
#include "window/config/preferences.h"
#include "window/config/recentfoldersmenu.h"
#include "window/keyboard.h"
#include "window/placement.h"
#include "window/progress/scanprogress.h"
#include "window/searchastyping.h"
#include "window/sidepane.h"
#include "window/status/selectioninfo.h"
#include "window/status/statuslabels.h"
#include "window/status/statusmessages.h"
#include "window/table/songcell.h"
#include "window/table/songcolumns.h"
#include "window/table/songtable.h"
#include "window/wording/problemmessages.h"
#include "window/wording/sidewording.h"
#include "window/wording/statustexts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QTableWidget>

// The loading page as a side's scan uses it: over this window, painted
// before the scan starts.
class Tunebridge::Busy final : public BusyWindow
{
public:
    explicit Busy(Tunebridge &window)
        : m_window(window)
    {
    }

    // The text is set before the page is shown, so it never appears with the previous scan's
    // message. Handling the pending events here puts it on screen now; otherwise it would wait for
    // the next return to the event loop, which the scan may delay.
    void begin(const QString &text, const QString &folder) override
    {
        m_window.loadingPage.setMessage(text, folder);
        m_window.showLoading();
        QCoreApplication::processEvents();
    }
    void setProgress(int done, int total) override { m_window.loadingPage.setProgress(done, total); }
    void setSong(const QString &song) override { m_window.loadingPage.setSong(song); }
    bool cancelRequested() const override { return m_window.loadingPage.cancelRequested(); }
    void end() override { m_window.stopLoading(); }

private:
    Tunebridge &m_window;
};

Tunebridge::Tunebridge(QWidget *parent)
    : QMainWindow(parent)
    , busy(std::make_unique<Busy>(*this))
{
    // These defaults stay in force when the settings file cannot be read; a good read further down
    // replaces all of them at once.
    currentSettings.ignoreLyric = false;
    currentSettings.sortBy = 1;
    currentSettings.language.clear();

    ui.setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    placeOnScreen(this); // the form's size where the screen has room, less where it has not

    // Each side has its own named connection, so the two catalogues can be open at the same time
    // and neither takes Qt's default connection.
    dbLocal = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoLocal"));
    dbRemote = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("musicInfoRemote"));
    queryLocal = QSqlQuery(dbLocal);
    queryRemote = QSqlQuery(dbRemote);

    // The commands come first because setUpSides() connects to the keyboard and asks it which side
    // has the focus. Both come before the language is applied, so the texts that follow a language
    // change already have their widgets.
    setUpCommands();
    setUpSides();
    retranslateExtras();
    updateStatus();

    const SettingsFileRead read = readSettingsFile();
    if (read.status == SettingsFileRead::Ok) {
        settingsDoc = read.document;
        currentSettings = read.values;
    }
    // With no language chosen, the desktop's; a file's choice is logged.
    language.apply(languageToShow(currentSettings.language), read.status == SettingsFileRead::Ok);
}

Tunebridge::~Tunebridge()
{
    if (dbLocal.isOpen())
        dbLocal.close();
    if (dbRemote.isOpen())
        dbRemote.close();
}

// The keyboard's commands and the recent folders' menu.
void Tunebridge::setUpCommands()
{
    keyboard = std::make_unique<Keyboard>(ui, this);
    // The side is looked up when the signal arrives and not now, which is why this can be
    // connected while `sides` is still empty.
    connect(keyboard.get(), &Keyboard::refreshRequested, this, [this](pathType side) { sides.at(side)->refresh(); });
    connect(keyboard.get(), &Keyboard::copyRequested, this, &Tunebridge::copySelection);
    recentMenu = new RecentFoldersMenu(ui.menu);
    ui.menu->insertMenu(ui.actionSettings, recentMenu);
    connect(recentMenu, &RecentFoldersMenu::folderChosen, this,
            [this](pathType side, const QString &folder) { sides.at(side)->openRecent(folder); });
    // The device's conversion, beside where the device is chosen and in the Music menu.
    auto *conversion = new QAction(this);
    // The name is how retranslateExtras() finds this action again, as no member keeps it; renaming
    // it here alone would leave its text in the old language.
    conversion->setObjectName(QStringLiteral("actionConversion"));
    ui.menu_2->addAction(conversion);
    ui.menu_3->addAction(conversion);
    showConversionIn(conversion, nullptr); // the sides come next
    // One action sits in both menus and is brought up to date as either opens, so it describes the
    // device as it is at that moment.
    for (QMenu *menu : {ui.menu_2, ui.menu_3})
        connect(menu, &QMenu::aboutToShow, this, [this, conversion] { showConversionIn(conversion, sides.at(REMOTE).get()); });
    connect(conversion, &QAction::triggered, this, [this] {
        chooseConversionFor(this, *sides.at(REMOTE));
        selectionInfo->update(); // its size is the converted one now, or no longer
    });
}

// Each side with this window's members of it and its half of the form,
// then what serves both: the status bar, the flows.
void Tunebridge::setUpSides()
{
    const StatusLabels labels(ui.statusBar, ui.gridLayout, 7, this); // under the sides' buttons
    messages = std::make_unique<StatusMessages>(ui.statusBar);
    searchTyping = new SearchAsTyping(std::array<QLineEdit *, 2>{ui.searchLocal, ui.searchRemote}, this);
    // The message and search objects are dereferenced here, so both must have been created above.
    // Each side gets the same set, while its Members hold what belongs to it alone.
    const Side::Shared shared{this, ui.gridLayout, currentSettings, compared, *busy, *messages, *searchTyping};
    // The headings' folder lines go under their captions, in the grid's free
    // row above the tables.
    sides.at(LOCAL) = std::make_unique<Side>(
        Side::Members{LOCAL, pathLocal, dbLocal, queryLocal, ui.tableWidgetLocal, ui.searchLocal, ui.missingOnlyLocal,
                      ui.localText, 0, labels.folder(LOCAL), QStringLiteral("Local")},
        shared);
    sides.at(REMOTE) = std::make_unique<Side>(
        Side::Members{REMOTE, pathRemote, dbRemote, queryRemote, ui.tableWidgetRemote, ui.searchRemote,
                      ui.missingOnlyRemote, ui.RemoteText, 2, labels.folder(REMOTE), QStringLiteral("Remote")},
        shared);
    // Pairing waits until both sides exist, since each is given a reference to the other.
    sides.at(LOCAL)->pairWith(*sides.at(REMOTE));
    sides.at(REMOTE)->pairWith(*sides.at(LOCAL));

    // The side find and refresh act on, marked in its heading.
    const auto markSide = [this](pathType active) {
        for (const auto &side : sides)
            side->setActive(side->which() == active);
    };
    connect(keyboard.get(), &Keyboard::sideChanged, this, markSide);
    markSide(keyboard->focusedSide());
    connect(searchTyping, &SearchAsTyping::filterRequested, this,
            [this](pathType side) { sides.at(side)->filterAsTyped(); });
    // No room is known for a device that is not there: its path now leads
    // to the computer's own disk. The selection is sized by the copy's own
    // rule, with what the scan read.
    selectionInfo = std::make_unique<SelectionInfo>(
        labels.selection(), std::array<QTableWidget *, 2>{ui.tableWidgetLocal, ui.tableWidgetRemote},
        [this](pathType side) { return sides.at(side)->reachableFolder(); });
    selectionInfo->setLyrics([this] { return !currentSettings.ignoreLyric; },
                             [this](pathType side) { return sides.at(side)->knownLyrics(); });
    // A reason that is not empty means the side takes no copies; the same text disables the copy
    // commands in updateStatus() and showRowMenu().
    selectionInfo->setRefusing([this](pathType side) { return !sides.at(side)->whyNoCopiesInto().isEmpty(); });
    selectionInfo->setLacking([this](pathType side, int row) { return sides.at(side)->lacksOnOtherSide(row); });
    // As a copy takes it: the device converts by its own choice, the computer never.
    selectionInfo->setConversion([this](pathType target) {
        // Two cases give a default setting: a copy to the computer, and a device with no folder or
        // no valid identity to look a choice up by.
        const Side &device = *sides.at(REMOTE);
        return target == REMOTE && device.hasFolder() && device.folder().identity.isValid()
            ? loadConversionSetting(device.folder().identity)
            : ConversionSetting();
    });

    copies = std::make_unique<CopyFlow>(this, currentSettings, *messages);
    copies->onCopied([this] { updateStatus(); }); // what the other side has already changed
    removals = std::make_unique<RemovalFlow>(this, *messages);
    duplicates = std::make_unique<DuplicatesFlow>(this, *messages);
    // These connections come last because they lead into the selection info and the flows, which
    // must exist before a side can signal. The raw pointer stays good as long as `sides` owns the
    // object.
    for (const auto &pane : sides) {
        Side *side = pane.get();
        connect(side, &Side::statusChanged, this, &Tunebridge::updateStatus);
        connect(side, &Side::connectionChanged, selectionInfo.get(), &SelectionInfo::update);
        connect(side, &Side::removeRequested, this, [this, side] { removals->removeSelection(*side); });
        connect(side, &Side::rowMenuRequested, this, [this, side](const QPoint &at) { showRowMenu(*side, at); });
    }
}

void Tunebridge::changeEvent(QEvent *event)
{
    // The order matters: the form's texts are set first, then the captions and texts made in code,
    // which the form would otherwise be able to overwrite. The status comes last, because its
    // figures are written in the new language.
    if (event->type() == QEvent::LanguageChange) {
        // A header sort follows the new language's order at once.
        if (SongCell::setSortLanguage(language.locale())) {
            SongTable::sortAgain(ui.tableWidgetLocal);
            SongTable::sortAgain(ui.tableWidgetRemote);
        }
        ui.retranslateUi(this);
        SongColumns::setCaptions(ui.tableWidgetLocal);
        SongColumns::setCaptions(ui.tableWidgetRemote);
        retranslateExtras();
        if (messages)
            messages->retranslate();
        updateStatus();
    }
    QMainWindow::changeEvent(event);
}

// Every part is checked before use, since this runs during construction and on language changes
// and must not depend on how much of the window is built.
void Tunebridge::retranslateExtras()
{
    if (keyboard)
        keyboard->retranslate();
    if (recentMenu)
        recentMenu->retranslate();
    if (auto *conversion = findChild<QAction *>(QStringLiteral("actionConversion")))
        showConversionIn(conversion, sides.at(REMOTE).get());
    for (const auto &side : sides) {
        if (side)
            side->retranslate();
    }
}

// The one place that refreshes everything shown about the folders. It can run before the sides
// exist, so each part is guarded, and the constructor calls it once more than the signals do.
void Tunebridge::updateStatus()
{
    for (const auto &side : sides) {
        if (side)
            side->showFolderInfo();
    }
    updateNotices();
    if (keyboard && sides.at(LOCAL) && sides.at(REMOTE)) {
        // The target decides whether a copy is possible: for copies from LOCAL the reason comes
        // from REMOTE, and the other way round. An empty reason lets the copy through.
        for (pathType from : {LOCAL, REMOTE})
            keyboard->refuseCopies(from, sides.at(otherSide(from))->whyNoCopiesInto());
    }
    if (selectionInfo)
        selectionInfo->update();
}

void Tunebridge::updateNotices()
{
    if (!messages || !sides.at(LOCAL) || !sides.at(REMOTE))
        return;
    // The list is built afresh and replaces the former one, so a notice goes away once its cause
    // is gone. Two incomplete sides showing the same folder give three notices; with no cause an
    // empty list is passed. They are functions, so that their words can follow the language.
    QList<StatusMessages::Wording> notices;
    for (const auto &side : sides) {
        if (side->isIncomplete())
            notices << [which = side->which()] { return StatusTexts::incompleteNotice(which); };
    }
    if (sides.at(LOCAL)->sharesFolderWith(*sides.at(REMOTE)))
        notices << [] { return StatusTexts::sameFolderNotice(); };
    messages->setNotices(notices);
}

void Tunebridge::showLoading()
{
    centreOver(&loadingPage, this);
    loadingPage.showPage();
}

void Tunebridge::stopLoading()
{
    loadingPage.stopPage();
}

void Tunebridge::openFolder(pathType side)
{
    sides.at(side)->chooseFolder();
}

void Tunebridge::getMusic(pathType side)
{
    sides.at(side)->scan();
}

void Tunebridge::showMusic(pathType side)
{
    sides.at(side)->showMusic();
}

void Tunebridge::searchMusic(pathType side, QString text)
{
    sides.at(side)->search(text);
}

QList<QString> Tunebridge::getSelectedMusic(pathType side)
{
    return sides.at(side)->selectedNames();
}

// Compares the paths as plain text, so another spelling of the same folder finds no side and gives
// null. When both sides show the folder, `first` wins: copyMusic() prefers LOCAL for the source
// and REMOTE for the target.
const Side *Tunebridge::sideShowing(const QString &folder, pathType first) const
{
    for (pathType side : {first, otherSide(first)}) {
        if (sides.at(side)->path() == folder)
            return sides.at(side).get();
    }
    return nullptr;
}

// Copies, shows the report, and when the user asks for the songs held back
// for want of lyrics, copies exactly those, audio only, and reports again.
int Tunebridge::copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const
{
    // Folders named by the caller: each end is a side's when a side shows it.
    return copies->copy({sourceFolder, sideShowing(sourceFolder, LOCAL)}, names,
                        {targetFolder, sideShowing(targetFolder, REMOTE)});
}

// Both copy buttons: the selection of one side into the other side's folder.
void Tunebridge::copySelection(pathType from)
{
    copies->copySelection(*sides.at(from), *sides.at(otherSide(from)));
}

QList<QString> Tunebridge::getDuplicatedMusic(pathType side)
{
    return duplicates->find(*sides.at(side));
}

bool Tunebridge::lacksOnOtherSide(pathType side, int row) const
{
    return sides.at(side)->lacksOnOtherSide(row);
}

QString Tunebridge::missingMark(pathType side, int row) const
{
    return sides.at(side)->missingMark(row);
}

int Tunebridge::rowsMissingOnOtherSide(pathType side) const
{
    return sides.at(side)->rowsMissingOnOtherSide();
}

void Tunebridge::updateComparison(pathType side, SongKeys *keys)
{
    sides.at(side)->updateComparison(keys);
}

// Does nothing when the preference is off. main() queues it to run once the event loop starts; a
// side that already has a folder keeps it, and one with no remembered folder is passed over.
void Tunebridge::reopenLastFolders()
{
    if (!Preferences::reopenLastFolders())
        return;
    for (const auto &side : sides) {
        const QString folder = LastFolders::of(side->which());
        if (!folder.isEmpty() && !side->hasFolder())
            side->reopen(folder);
    }
    updateStatus();
}

bool Tunebridge::includeSubfolders() const
{
    return Preferences::includeSubfolders();
}

void Tunebridge::setIncludeSubfolders(bool on)
{
    Preferences::setIncludeSubfolders(on);
}

// The rows' context menu, by the mouse or the Menu key.
void Tunebridge::showRowMenu(Side &side, const QPoint &at)
{
    QTableWidget *table = side.table();
    // popup() returns at once, so the menu must outlive this method; it is created on the heap and
    // deletes itself when closed.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = table->selectionModel()->hasSelection();
    QAction *copy = menu->addAction(SideWording::copyToOther(side.which()), this,
                                    [this, from = side.which()] { copySelection(from); });
    copy->setObjectName(QStringLiteral("rowMenuCopy"));
    // The reason serves twice: when not empty it disables the copy, and it is also the tooltip
    // telling the user why. An empty selection disables the copy without a reason.
    const QString refused = sides.at(otherSide(side.which()))->whyNoCopiesInto();
    copy->setEnabled(selected && refused.isEmpty());
    copy->setToolTip(refused);
    menu->setToolTipsVisible(true);
    QAction *remove = menu->addAction(SideWording::removeSelected(), this, [this, &side] { removals->removeSelection(side); });
    remove->setObjectName(QStringLiteral("rowMenuDelete"));
    remove->setShortcut(QKeySequence::Delete);
    remove->setEnabled(selected);
    menu->addSeparator();
    QAction *missing = menu->addAction(SideWording::selectMissing(side.which()), &side, &Side::selectMissing);
    missing->setObjectName(QStringLiteral("rowMenuSelectMissing"));
    missing->setEnabled(side.comparing());
    QAction *open = menu->addAction(tr("打开所在的文件夹"), &side, &Side::openContainingFolder);
    open->setObjectName(QStringLiteral("rowMenuOpenFolder"));
    open->setEnabled(side.hasFolder());
    // The mouse opens it where it is; the Menu key, at the current row.
    QPoint where = at;
    // What decides is whether a table item lies at `at`, not which device asked. With no item
    // there, the menu goes to the middle of the current row's cell; with no current item either,
    // it stays at `at`.
    const QTableWidgetItem *current = table->currentItem();
    if (current && table->itemAt(at) == nullptr)
        where = table->visualItemRect(current).center();
    // Both possible positions are in the viewport's coordinates, which leave out the headings, so
    // the viewport and not the table must convert them.
    menu->popup(table->viewport()->mapToGlobal(where));
}

// The folder is checked after the chooser, because the user may have cancelled it; a side without
// a folder is not scanned. The offer about subfolders follows the scan, so it can build on what
// was read.
void Tunebridge::chooseAndScan(pathType side)
{
    openFolder(side);
    if (sides.at(side)->hasFolder()) {
        getMusic(side);
        sides.at(side)->offerSubfolders();
    }
}

void Tunebridge::on_actionLocal_triggered(bool)
{
    chooseAndScan(LOCAL);
}

void Tunebridge::on_actionRemote_triggered(bool)
{
    chooseAndScan(REMOTE);
}

void Tunebridge::on_copyToRemote_clicked()
{
    copySelection(LOCAL);
}

void Tunebridge::on_copyToLocal_clicked()
{
    copySelection(REMOTE);
}

void Tunebridge::on_actionDupeLocal_triggered(bool)
{
    getDuplicatedMusic(LOCAL);
}

void Tunebridge::on_actionDupeRemote_triggered(bool)
{
    getDuplicatedMusic(REMOTE);
}

void Tunebridge::on_refreshLocal_clicked()
{
    sides.at(LOCAL)->refresh();
}

void Tunebridge::on_refreshRemote_clicked()
{
    sides.at(REMOTE)->refresh();
}

void Tunebridge::on_searchLocal_returnPressed()
{
    // Enter searches at once. The filter still waiting from the typing is dropped first, or it
    // would run again after this search.
    searchTyping->cancelPending(LOCAL);
    searchMusic(LOCAL, ui.searchLocal->text());
}

void Tunebridge::on_searchRemote_returnPressed()
{
    searchTyping->cancelPending(REMOTE);
    searchMusic(REMOTE, ui.searchRemote->text());
}

void Tunebridge::on_missingOnlyLocal_toggled(bool)
{
    // The box's new state is not passed on, because the side was given the check box itself in
    // setUpSides().
    sides.at(LOCAL)->refill();
}

void Tunebridge::on_missingOnlyRemote_toggled(bool)
{
    sides.at(REMOTE)->refill();
}

void Tunebridge::on_actionSelectMissingLocal_triggered(bool)
{
    sides.at(LOCAL)->selectMissing();
}

void Tunebridge::on_actionSelectMissingRemote_triggered(bool)
{
    sides.at(REMOTE)->selectMissing();
}

void Tunebridge::on_actionSettings_triggered(bool)
{
    showSettings();
}

void Tunebridge::showSettings()
{
    // A second window could later undo what the first one saved.
    if (settingsWindow) {
        settingsWindow->show();
        settingsWindow->raise();
        settingsWindow->activateWindow();
        return;
    }
    auto *window = new Settings(nullptr);
    // Cancel and the title bar only close the window; release it then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showLanguage(language.shown());
    // This connection is made by name, so a wrong signature shows up only at run time, and the
    // type must be spelled as in the declaration. It is made before the next one, and Qt calls
    // slots in the order of their connection: the settings are saved before the preferences below
    // are handled.
    connect(window, SIGNAL(confirmPressed(Settings::set)), this, SLOT(saveSettings(Settings::set)));
    connect(window, &Settings::confirmPressed, this, [this, window] {
        Preferences::setReopenLastFolders(window->reopensLastFolders());
        // The window's choice is compared with the stored one, so confirming without a change
        // starts no scan here. The new choice is stored before the scans so that they can go by
        // it.
        if (window->includesSubfolders() != includeSubfolders()) {
            // Another set of songs: both sides read again.
            setIncludeSubfolders(window->includesSubfolders());
            for (const auto &side : sides) {
                if (side->hasFolder())
                    side->scan();
            }
        }
    });
    centreOver(window, this);
    settingsWindow = window;
    window->show();
}

QString Tunebridge::getLanguage() const
{
    return currentSettings.language;
}

void Tunebridge::saveSettings(Settings::set settings)
{
    // Kept because the new order overwrites it just below, and the comparison after that decides
    // whether the sides are read again.
    const int previousSortBy = currentSettings.sortBy;
    currentSettings.ignoreLyric = settings.ignoreLyric;
    currentSettings.sortBy = settings.sortBy;

    if (previousSortBy != settings.sortBy) {
        for (const auto &side : sides) {
            // A sort by heading would otherwise lie over the new order from the settings.
            SongTable::clearHeaderSort(side->table());
            side->forgetTableOrder(); // a new order needs a refill, changed or not
        }
        getMusic(LOCAL);
        getMusic(REMOTE);
    }
    if (settings.language != currentSettings.language) {
        logLine(LogLevel::Info) << "Language changed to" << settings.language;
        currentSettings.language = settings.language;
        // The second argument is false because the change has just been logged here; the
        // constructor passes true to have a saved choice logged.
        language.apply(settings.language, false);
    }
    if (selectionInfo)
        selectionInfo->update(); // sized again by the new lyric rule
    logLine(LogLevel::Info) << "IgnoreLyric:" << settings.ignoreLyric;
    logLine(LogLevel::Info) << "SortBy:" << settings.sortBy;

    // The document in memory takes the new settings before the file is written. If writing fails,
    // they still hold for this run, and the user is told the full path and the error.
    settingsDoc.setObject(QJsonDocument::fromJson(settingsJson(settings)).object());
    QString error;
    if (!writeSettingsFile(QString::fromLatin1(settingsFileName()), settings, &error)) {
        ProblemMessages::settingsNotSaved(this, QFileInfo(QString::fromLatin1(settingsFileName())).absoluteFilePath(),
                                          error);
    }
}

void Tunebridge::on_actionAbout_triggered(bool)
{
    AboutPage about(nullptr);
    centreOver(&about, this);
    // exec() returns only when the page is closed, so a local object lives long enough.
    about.exec();
}

void Tunebridge::on_actionExit_triggered(bool)
{
    std::exit(0);
}
