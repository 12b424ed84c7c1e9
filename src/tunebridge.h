#pragma once

#include "catalogue/catalogue.h"
#include "copy/copyengine.h"
#include "dialogs/loadingpage.h"
#include "dialogs/settings.h"
#include "songs/comparison.h"
#include "ui_Tunebridge.h"
#include "window/config/language.h"
#include "window/side.h"
#include "window/sidefolder.h"
#include "window/sidescompared.h"
#include "window/wording/copywording.h"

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

class CopyFlow;
class DuplicatesFlow;
class Keyboard;
class RecentFoldersMenu;
class RemovalFlow;
class SearchAsTyping;
class SelectionInfo;
class Side;
class StatusMessages;

// The main window: holds the two sides (each a Side, which owns its folder,
// catalogue session, table and the rest of its half of the window) and the
// flows that act across them (copies, removals, duplicates), the settings
// in force, the menus and keyboard, the status bar's shared parts and the
// busy window. Its own members of each side (the path, connection and
// query pairs, the tables in its form) are the ones the sides work through.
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
    void setUpSides();
    void setUpCommands();
    void retranslateExtras();
    void chooseAndScan(pathType side);
    void copySelection(pathType from);
    void showRowMenu(Side &side, const QPoint &at);
    void updateNotices();
    // The side that shows `folder`, `first` asked first; none when neither does.
    const Side *sideShowing(const QString &folder, pathType first) const;

    class Busy;

    Ui_TunebridgeClass ui;
    QString pathLocal;
    QString pathRemote;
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
    std::array<std::unique_ptr<Side>, 2> sides; // by pathType
    // Not children of the window, and gone before the sides: the widgets'
    // destruction moves the focus and changes the selection, which these
    // follow into the sides.
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<SelectionInfo> selectionInfo;
    std::unique_ptr<StatusMessages> messages;
    std::unique_ptr<CopyFlow> copies;
    std::unique_ptr<RemovalFlow> removals;
    std::unique_ptr<DuplicatesFlow> duplicates;
    // Declared last, so destroyed first: taking its translators away sends
    // this window a language change, which it answers while all the rest
    // of it still stands.
    LanguageSwitch language; // installed for the whole run
};
