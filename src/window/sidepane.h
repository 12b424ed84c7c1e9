#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/cataloguesession.h"
#include "scan/folderscan.h"
#include "songs/comparison.h"
#include "window/side.h"
#include "window/sidefolder.h"
#include "window/status/folderheading.h"
#include "window/status/statuslabels.h"
#include "window/status/statusmessages.h"
#include "window/table/tablefill.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class BusyWindow;
class QAbstractButton;
class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSqlDatabase;
class QSqlQuery;
class QTableWidget;
class SearchAsTyping;
class SidesCompared;
class SubfolderHint;
class SongKeys;
struct ScanChanges;
struct ScanOutcome;
struct SettingsValues;

// One side of the main window, as a pane of a split-view file manager: the
// folder it shows (path, file system, identity, catalogue place, whether it
// is there), the catalogue session on the window's connection of the side,
// its table, search box, "only missing" box, heading and status label, and
// what its table shows now. It scans, fills and filters itself and marks
// what the other side lacks; what acts on both sides (copies, removals,
// duplicates) is in src/flows.
class Side final : public QObject
{
    Q_OBJECT

public:
    // The window's own members of this side, which the side works through,
    // and the widgets of its half of the form.
    struct Members
    {
        pathType side;
        QString &path;
        QSqlDatabase &db;
        QSqlQuery &query;
        QTableWidget *table;
        QLineEdit *search;
        QAbstractButton *onlyMissing;
        QLabel *caption;       // the heading's fixed caption
        int headingColumn;     // the grid column of the heading's folder line
        ElidedLabel *status;   // the side's label in the status bar
        QString objectSuffix;  // "Local" or "Remote": ends its actions' names, as in the form's widgets
    };
    // What the window lends both sides.
    struct Shared
    {
        QWidget *window;                // parent of message boxes; gets the focus back after a scan
        QGridLayout *grid;              // where the headings go
        const SettingsValues &settings; // the sort order in force
        SidesCompared &compared;        // each side's songs and what the other lacks
        BusyWindow &busy;               // shown while a scan runs
        StatusMessages &messages;       // the status bar's passing messages
        SearchAsTyping &typing;         // the search boxes' typing pauses
    };

    Side(const Members &members, const Shared &shared);
    ~Side() override;
    // Once, before either side is used: the side whose songs this one's are
    // compared with.
    void pairWith(Side &other) { m_other = &other; }

    pathType which() const { return m_side; }
    const QString &path() const { return m_path; }
    bool hasFolder() const { return !m_path.isEmpty(); }
    const SideFolder &folder() const { return m_folder; }
    QTableWidget *table() const { return m_table; }
    // The folder while it is there, else empty: an unplugged device's path
    // leads to the computer's own disk.
    QString reachableFolder() const;
    // What the last scan read of the songs' lyrics; unset without a folder.
    KnownLyrics knownLyrics() const;
    // A file system's label or a phone's model; empty without a folder.
    QString deviceName() const;
    // Why no copy can go into this side's folder now (a phone that takes no
    // files over its connection); empty when copies may.
    QString whyNoCopiesInto() const;
    // Both sides show one folder (the same directory by any path).
    bool sharesFolderWith(const Side &other) const;
    // The last scan was cancelled: the table lacks what it did not reach.
    bool isIncomplete() const { return hasFolder() && m_incomplete; }

    // The catalogue connection for one operation, on the side's catalogue file.
    CatalogueSession session() const;
    Catalogue catalogue() const { return Catalogue(m_query); }

    // Choosing the folder: by the chooser; by a recent folder (then
    // scanned); a remembered one at start (scanned when there, else
    // awaited until a refresh finds it).
    void chooseFolder();
    void openRecent(const QString &folder);
    void reopen(const QString &folder);
    // The last known rows of a remembered folder that is not there, greyed.
    void showKeptRows(const QString &folder);
    // Asks, when the other side shows `folder` already, whether to show it
    // twice; true when it may be used.
    bool confirmChoice(const QString &folder);
    // Learns the folder's file system and where its catalogue lives, and
    // opens that catalogue once to see it can be used; on failure the side
    // keeps what it had and the user is told why.
    bool useFolder(const QString &folder);
    // Whether the folder is there now: an unplugged device is said and its
    // table kept but shown as not available; the same device plugged back
    // in carries on as before; another device at the path is used only when
    // the user says so.
    bool ensureConnected();
    // A folder with no songs of its own but songs below it says so, and
    // offers to read the sub-folders too (and scans again).
    void offerSubfolders();
    // The hint's button: sub-folders on, and both sides read again.
    void includeSubfolders();
    // What the side's lasting sub-folder hint says now; empty when hidden.
    QString subfolderHint() const;

    // Reads the folder into the catalogue and shows it: the whole folder,
    // or only the named files (just copied in), the rest of the folder then
    // neither looked at nor changed in the catalogue.
    void scan(const std::optional<QStringList> &onlyNames = std::nullopt);
    // F5 and the refresh button: a remembered folder that is back is opened.
    void refresh();
    // Fills the table through the search box's text; the comparison follows.
    void showMusic();
    // Shows the rows matching text; an empty text refreshes.
    void search(const QString &text);
    // Shows the side again as the user asked for it (the search text, if
    // any, else the whole catalogue); neither scans the folder.
    void refill();
    // The search box after a pause in typing.
    void filterAsTyped();
    // Unticks "only missing" and empties the search box, then refills: every
    // row of the catalogue in the table.
    void showWholeCatalogue();
    // The order setting changed: the next scan fills the table, changed or not.
    void forgetTableOrder() { m_shown.current = false; }

    // The comparison with the other side. A row lacks on the other side when
    // both folders are chosen, the row has a title or an artist, and the
    // other side's catalogue has no row with its exact (title, artist).
    bool comparing() const;
    bool showsOnlyMissing() const;
    bool lacksOnOtherSide(int row) const;
    QString missingMark(int row) const; // the mark's text, empty when unmarked
    int rowsMissingOnOtherSide() const; // over the side's whole catalogue
    // After the side's catalogue was read anew; `keys` when the fill already
    // went through every row, else they are read from the catalogue.
    void updateComparison(SongKeys *keys = nullptr);

    // The catalogue names of the selected songs (a tagged song: every file
    // with its title and artist).
    QStringList selectedNames() const;
    void selectMissing();
    // The folder of the current row's file (a sub-folder when the library
    // has them), else the side's folder, in the desktop's file manager.
    void openContainingFolder();

    // The heading and the status label say the side's state now.
    void showFolderInfo();
    // The heading's mark of the side that find and refresh act on.
    void setActive(bool active) { m_heading.setActive(active); }
    void retranslate();
    // After a removal: the catalogue back to the device when it is kept apart.
    WriteBackResult writeBack() { return m_folder.home.writeBack(); }

signals:
    // Counts, marks or the connection changed: the status bar says them anew.
    void statusChanged();
    // The folder came or went: the room where a copy would go with it.
    void connectionChanged();
    // The user asked, by Del or the rows' context menu, to remove the selection.
    void removeRequested();
    void rowMenuRequested(const QPoint &at);

private:
    // What the table shows of the catalogue now.
    struct Shown
    {
        bool current = false;          // this folder's catalogue, so a scan's changes can follow
        std::optional<QString> filter; // the search text it was filled with; none before a fill
        bool onlyMissing = false;      // only the rows the other side lacks
        quint32 counter = 0;           // the catalogue file's change counter when filled
    };

    QString catalogueFile() const { return m_folder.home.databaseFile(); }
    void say(StatusMessages::Wording wording) { m_shared.messages.show(std::move(wording)); }
    void showConnection();
    void folderChosen(const QString &previous);
    ScanOutcome scanCatalogue(const std::optional<QStringList> &onlyNames, bool importedAnew,
                              CatalogueCheck *refused);
    void showScanned(const ScanOutcome &outcome, bool tableCurrent, const std::optional<QStringList> &onlyNames);
    void keepUnwritten(const ScanOutcome &outcome, const std::optional<QStringList> &onlyNames);
    bool followChanges(const ScanChanges &changes);
    void scanEnded(const ScanOutcome &outcome);
    void fill(const QString &filter, SongKeys *keys = nullptr);
    TableFill::FileCells fileCells() const;
    bool tableShowsCatalogue() const;
    void recountSubfolders();

    const pathType m_side;
    QString &m_path;
    QSqlDatabase &m_db;
    QSqlQuery &m_query;
    QTableWidget *m_table;
    QLineEdit *m_search;
    QAbstractButton *m_onlyMissing;
    QAction *m_remove;
    FolderHeading m_heading;
    FolderStatus m_status;
    SubfolderHint *m_hint;
    QString m_hintCounted; // the folder and setting the hint last counted for
    Shared m_shared;
    Side *m_other = nullptr;

    SideFolder m_folder;
    // A last folder that was not there at start: opened by the first
    // refresh that finds it.
    QString m_awaited;
    bool m_incomplete = false;
    QStringList m_unreadableSaid; // the sub-folders the last scan could not read, once said
    Shown m_shown;
    // Songs scans read but could not write into the catalogue (a full
    // device), until a scan of their names writes them or finds them gone:
    // the whole table shows them, so the comparison counts them.
    QList<CatalogueRow> m_unwrittenRows;
    SongKeys m_unwritten;
};
