#pragma once

#include "copy/copyengine.h"
#include "catalogue/catalogue.h"
#include "songs/comparison.h"
#include "dialogs/loadingpage.h"
#include "dialogs/settings.h"
#include "ui_Tunebridge.h"
#include "window/copywording.h"
#include "window/language.h"
#include "window/side.h"
#include "window/sidefolder.h"
#include "window/sidescompared.h"

#include <QJsonDocument>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QTableWidget;
class FolderHeading;
class Keyboard;
class RecentFoldersMenu;
class SearchAsTyping;
class SelectionInfo;
class StatusLabels;
class StatusMessages;
struct ScanOutcome;
struct ScanChanges;

// The main window: owns both folders, their catalogue connections, the
// settings in force and the busy window. Each operation gathers input from
// the widgets, hands the work to a non-GUI unit and shows the outcome; the
// window's own parts (cells, status bar, menus, keyboard) are in src/window.
// Its operations are kept in files by what they do: tunebridge.cpp (set-up,
// scans, search, settings), tunebridgefolders.cpp, tunebridgecopy.cpp and
// tunebridgesongs.cpp.
class Tunebridge : public QMainWindow
{
    Q_OBJECT

public:
    explicit Tunebridge(QWidget *parent = nullptr);

    // Whether a scan reads the sub-folders of the chosen folder too (the
    // user's preference, off by default): set from the settings window or
    // from the hint shown for a folder whose songs are all in sub-folders.
    bool includeSubfolders() const;
    void setIncludeSubfolders(bool on);
    ~Tunebridge() override;

    void openFolder(pathType side);
    void showLoading();
    void stopLoading();
    void getMusic(pathType side);
    void showMusic(pathType side);
    void searchMusic(pathType side, QString text);
    QList<QString> getSelectedMusic(pathType side);
    // Returns how many of the songs were copied.
    int copyMusic(QString sourceFolder, QList<QString> names, QString targetFolder) const;
    QList<QString> getDuplicatedMusic(pathType side);
    void showSettings();
    QString getLanguage() const;

    // The comparison of the two sides. A row lacks on the other side when
    // both folders are chosen, the row has a title or an artist, and the
    // other side's catalogue has no row with its exact (title, artist).
    bool lacksOnOtherSide(pathType side, int row) const;
    QString missingMark(pathType side, int row) const; // the mark's text, empty when unmarked
    int rowsMissingOnOtherSide(pathType side) const;  // over the side's whole catalogue
    // After the side's catalogue was read anew; `keys` when the fill already
    // went through every row, else they are read from the catalogue.
    void updateComparison(pathType side, SongKeys *keys = nullptr);
    void updateStatus();                               // counts and selection in the status bar

    // At start, after the window shows: the last local and device folders
    // again, unless the user turned this off. One that is not there is
    // shown as such and opened by the next refresh that finds it.
    void reopenLastFolders();

public slots:
    void on_actionRemote_triggered(bool checked);
    void on_actionLocal_triggered(bool checked);
    void on_actionSettings_triggered(bool checked);
    void on_copyToRemote_clicked();
    void on_copyToLocal_clicked();
    void on_actionDupeLocal_triggered(bool checked);
    void on_actionDupeRemote_triggered(bool checked);
    void on_refreshLocal_clicked();
    void on_refreshRemote_clicked();
    void on_searchLocal_returnPressed();
    void on_searchRemote_returnPressed();
    void saveSettings(Settings::set settings);
    void on_actionAbout_triggered(bool checked);
    void on_actionExit_triggered(bool checked);
    void on_actionSelectMissingLocal_triggered(bool checked);
    void on_actionSelectMissingRemote_triggered(bool checked);
    void on_missingOnlyLocal_toggled(bool checked);
    void on_missingOnlyRemote_toggled(bool checked);

protected:
    void changeEvent(QEvent *event) override; // re-applies texts on a language change

private:
    // The side's own member of each pair.
    QString &pathOf(pathType side) { return side == LOCAL ? pathLocal : pathRemote; }
    QSqlDatabase &databaseOf(pathType side) { return side == LOCAL ? dbLocal : dbRemote; }
    QSqlQuery &queryOf(pathType side) { return side == LOCAL ? queryLocal : queryRemote; }
    QTableWidget *tableOf(pathType side) const { return side == LOCAL ? ui.tableWidgetLocal : ui.tableWidgetRemote; }
    QLineEdit *searchBoxOf(pathType side) const { return side == LOCAL ? ui.searchLocal : ui.searchRemote; }
    SideFolder &folderOf(pathType side) { return side == LOCAL ? sideLocal : sideRemote; }
    const SideFolder &folderOf(pathType side) const { return side == LOCAL ? sideLocal : sideRemote; }
    void fillTable(pathType side, const QString &filter, SongKeys *keys = nullptr);
    bool useFolder(pathType side, const QString &folder);
    bool ensureConnected(pathType side);
    void showConnection(pathType side);
    QString catalogueFileOf(pathType side) const;
    void refresh(pathType side);
    void retranslateExtras();
    void openRecent(pathType side, const QString &folder);
    int copyAndReport(const QString &sourceFolder, QStringList names, const QString &targetFolder,
                      QStringList *landed) const;
    std::optional<CopyOutcome> runCopy(const QString &sourceFolder, const QStringList &names,
                                       const QString &targetFolder, bool audioOnly) const;
    int showCopyReport(const CopyReport &report) const; // how the report window ended
    void copySelection(pathType from);
    FolderId folderIdFor(const QString &folder) const;
    void updateFolderInfo(pathType side);
    bool comparing() const;
    bool showsOnlyMissing(pathType side) const;
    void refillShown(pathType side);
    void selectMissing(pathType side);
    void selectRows(pathType side, const QList<Catalogue::Row> &rows);
    void deleteSelection(pathType side);
    void showRowMenu(pathType side, const QPoint &at);
    void openContainingFolder(pathType side);
    void offerSubfolders(pathType side);
    QString deviceNameOf(pathType side) const;
    bool folderChoiceConfirmed(pathType side, const QString &folder);
    void folderChosen(pathType side, const QString &previous);
    void scanEnded(pathType side, const ScanOutcome &outcome);
    void scanSide(pathType side, const std::optional<QStringList> &onlyNames);
    bool followChanges(pathType side, const ScanChanges &changes);
    void filterAsTyped(pathType side);
    void showMessage(std::function<QString()> wording);
    void updateNotices();

    class Busy;

    Ui_TunebridgeClass ui;
    QString pathLocal;
    QString pathRemote;
    // The directory each folder led to when chosen: a copy writes into
    // that one or nowhere.
    FolderId folderIdLocal;
    FolderId folderIdRemote;
    // The file system, identity and catalogue place of each chosen folder.
    SideFolder sideLocal;
    SideFolder sideRemote;
    QSqlDatabase dbLocal;
    QSqlDatabase dbRemote;
    QSqlQuery queryLocal;
    QSqlQuery queryRemote;
    QJsonDocument settingsDoc;
    LoadingPage loadingPage;
    std::unique_ptr<Busy> busy; // the loading page as a scan uses it
    Settings::set currentSettings;
    QPointer<Settings> settingsWindow; // at most one open at a time
    RecentFoldersMenu *recentMenu = nullptr;
    SearchAsTyping *searchTyping = nullptr;
    SidesCompared compared; // each side's songs and what the other lacks
    // Not children of the window: they are gone before its widgets, whose
    // destruction moves the focus and changes the selection.
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<StatusLabels> statusLabels;
    std::unique_ptr<SelectionInfo> selectionInfo;
    std::unique_ptr<StatusMessages> messages;
    std::array<std::unique_ptr<FolderHeading>, 2> headings;
    // A side's last folder that was not there at start: opened by the
    // first refresh that finds it.
    std::array<QString, 2> awaited;
    std::array<bool, 2> incomplete = {false, false}; // the side's last scan was cancelled
    // The filter each table shows the catalogue through; none while it
    // shows only what the other side lacks.
    std::array<std::optional<QString>, 2> filterShown;
    // Last, so that its translators go first, while every other part still
    // stands.
    LanguageSwitch language; // installed for the whole run
};
