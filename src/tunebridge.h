#pragma once

#include "core/copyengine.h"
#include "core/comparison.h"
#include "dialogs/loadingpage.h"
#include "dialogs/settings.h"
#include "ui_Tunebridge.h"

#include <QJsonDocument>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QTranslator>

class QLineEdit;
class QMenu;
class QTableWidget;
class Catalogue;

enum pathType { LOCAL = 0, REMOTE = 1 };

// The main window: owns both folders, their catalogue connections, the
// settings in force and the busy window. Each operation gathers input from
// the widgets, hands the work to a non-GUI unit and shows the outcome.
class Tunebridge : public QMainWindow
{
    Q_OBJECT

public:
    explicit Tunebridge(QWidget *parent = nullptr);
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
    QString &pathOf(pathType side);
    QSqlDatabase &databaseOf(pathType side);
    QSqlQuery &queryOf(pathType side);
    QTableWidget *tableOf(pathType side) const;
    QLineEdit *searchBoxOf(pathType side) const;
    void fillRows(QTableWidget *table, QSqlQuery &query, SongKeys *keys = nullptr);
    void fillTable(pathType side, const QString &filter, SongKeys *keys = nullptr);
    bool useFolder(pathType side, const QString &folder);
    void refresh(pathType side);
    void setUpTables();
    void setColumnWidths();
    void setUpKeyboard();
    void retranslateExtras();
    pathType focusedSide() const;
    void focusSearch();
    QStringList recentFolders(pathType side) const;
    void rememberFolder(pathType side, const QString &folder);
    void fillRecentMenu();
    void openRecent(pathType side, const QString &folder);
    void showNoFolderError();
    void showCopyReport(const QString &report) const;
    void copySelection(pathType from);
    FolderId folderIdFor(const QString &folder) const;
    void applyLanguage(const QString &language, bool atStartup);
    void applyToolkitLanguage(bool chinese);
    void updateFolderInfo(pathType side);
    SongKeys &keysOf(pathType side);
    const SongKeys &keysOf(pathType side) const;
    bool comparing() const;
    bool showsOnlyMissing(pathType side) const;
    void refillShown(pathType side);
    void selectMissing(pathType side);
    void selectionChanged(pathType side);
    void updateSelectionInfo();
    void sizeSelectionSlice();

    Ui_TunebridgeClass ui;
    QString pathLocal;
    QString pathRemote;
    // The directory each folder led to when chosen: a copy writes into
    // that one or nowhere.
    FolderId folderIdLocal;
    FolderId folderIdRemote;
    QSqlDatabase dbLocal;
    QSqlDatabase dbRemote;
    QSqlQuery queryLocal;
    QSqlQuery queryRemote;
    QJsonDocument settingsDoc;
    LoadingPage loadingPage;
    Settings::set currentSettings;
    QTranslator translator; // the language in force, installed for the whole run
    QTranslator toolkitTranslator; // Qt's own dialogs and buttons in Chinese
    QString languageShown = QStringLiteral("Chinese"); // the source texts until a translation is applied
    QPointer<Settings> settingsWindow; // at most one open at a time
    pathType lastFocusedSide = LOCAL;  // for find and refresh when focus is outside both sides
    QMenu *recentMenu = nullptr;
    QAction *actionFind = nullptr;
    QAction *actionRefresh = nullptr;
    QMetaObject::Connection focusTracking;
    SongKeys keysLocal;  // the local catalogue's songs, as keys
    SongKeys keysRemote; // the device catalogue's songs, as keys
    int missingLocal = 0;  // local rows whose song the device lacks
    int missingRemote = 0; // device rows whose song the local folder lacks
    pathType selectionSide = LOCAL; // the table whose selection changed last
    QTimer selectionTimer;          // sizes the selection once a burst of changes is over
    struct SelectionSizing
    {
        pathType side = LOCAL;
        QList<QPair<int, int>> rows; // first and last row of each run, in order
        qsizetype span = 0;          // the run being sized
        int row = 0;                 // the next row to size
        qint64 songs = 0;
        qint64 bytes = 0;
    };
    SelectionSizing sizing;
    QTimer sizingTimer; // the next slice of sizing, at the event loop's next turn
};
