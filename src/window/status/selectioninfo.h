#pragma once

#include "convert/conversionsetting.h"
#include "copy/copyengine.h"
#include "window/side.h"
#include "window/table/rowruns.h"
#include "window/wording/statustexts.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class QLabel;
class QTableWidget;

// The status bar's selection label: the selected songs (rows), the size of
// their files as a copy counts them (CopySize: with their lyric files, and
// how many lyrics would hold back), how many the other side has already and
// the room left where a copy of them would go, by the copy plan's own rule
// (a song already there is neither held back nor written). The files are
// sized a slice per turn of the event loop, so that select-all of a large
// table keeps the window live.
class SelectionInfo final : public QObject
{
    Q_OBJECT

public:
    // `folderOf` gives a side's folder, empty while none is chosen.
    SelectionInfo(QLabel *label, std::array<QTableWidget *, 2> tables, std::function<QString(pathType)> folderOf);
    // Whether a copy requires lyrics now, and what the scan read of a side's
    // songs' tags (unset: not known); asked each time a selection is sized.
    void setLyrics(std::function<bool()> required, std::function<KnownLyrics(pathType)> known);

    // Whether a side's row is one the other side lacks (by title and
    // artist): a file of the same name and size there is another song then.
    void setLacking(std::function<bool(pathType, int row)> lacks) { m_lacks = std::move(lacks); }
    // Whether a side's folder takes no copies now: no room is said for it.
    void setRefusing(std::function<bool(pathType)> refuses) { m_refuses = std::move(refuses); }

    // What a copy into a side converts (its device's choice); asked each
    // time a selection is sized. The lossless songs then count at their
    // estimated converted size, and the size says it is an estimate.
    void setConversion(std::function<ConversionSetting(pathType target)> conversion)
    {
        m_conversion = std::move(conversion);
    }

    // Says it anew once a burst of changes is over.
    void update() { m_selectionTimer.start(); }

private:
    void selectionChanged(pathType side);
    void start();
    void sizeSlice();
    void sizeSong(const QString &folder, const QString &name, int row);
    qint64 convertedSize(const QByteArray &path, const struct stat &audio);
    void show(const QString &text);

    QPointer<QLabel> m_label;
    std::array<QTableWidget *, 2> m_tables;
    std::function<QString(pathType)> m_folderOf;
    std::function<bool()> m_lyricsRequired;
    std::function<KnownLyrics(pathType)> m_knownLyrics;
    std::function<bool(pathType, int)> m_lacks;
    std::function<bool(pathType)> m_refuses;
    std::function<ConversionSetting(pathType)> m_conversion;
    pathType m_selectionSide = LOCAL; // the table whose selection changed last
    QTimer m_selectionTimer;          // sizes the selection once a burst of changes is over
    QTimer m_sizingTimer;             // the next slice of sizing, at the event loop's next turn
    struct Sizing
    {
        pathType side = LOCAL;
        RowRuns::Runs rows;  // first and last row of each run, in order
        qsizetype span = 0;  // the run being sized
        int row = 0;         // the next row to size
        qint64 rowCount = 0; // selected rows, each a song
        bool lyricsRequired = false;
        KnownLyrics known;
        QString target; // the other side's folder when it is there
        bool targetRefuses = false; // it takes no copies: its room means nothing
        ConversionSetting conversion; // of a copy into the other side
        CopySize size;
        StatusTexts::SelectionFigures figures;
    };
    Sizing m_sizing;
    bool m_figuresReady = false; // m_sizing.figures are whole: the room may be added to them

    // The other side's free space, asked on a thread of its own (a phone
    // answers statfs over its cable): the last answer per folder is shown
    // until a newer one comes.
    void askFree(const QString &folder);
    void freeAnswered(const QString &folder, qint64 free);
    void showFigures();
    QString m_freeFolder;     // the folder m_free was asked of
    qint64 m_free = -1;       // its free bytes, -1 when unknown
    bool m_freeKnown = false; // m_free has been answered for m_freeFolder
    bool m_freeAsking = false;
    bool m_freeAgain = false; // asked again while a question was out
};
