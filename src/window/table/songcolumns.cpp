/*
 * Captions a table's file columns, hides and shows columns, and reads from disk what the file
 * columns tell. rememberShown() applies the side's stored choice and opens a menu on the header;
 * each toggle there stores the new choice and may ask for the file facts through filesNeeded. The
 * function made by factsIn() does the disk work and does not touch the table. The loops here rely
 * on the file columns running without a gap from File up to Count.
 */
#include "window/table/songcolumns.h"

#include "base/filenames.h"
#include "window/config/preferences.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <sys/stat.h>

namespace {

QString captionOf(int column)
{
    switch (column) {
    case SongColumns::File:
        return QCoreApplication::translate("Tunebridge", "文件");
    case SongColumns::Format:
        return QCoreApplication::translate("Tunebridge", "格式");
    case SongColumns::Size:
        return QCoreApplication::translate("Tunebridge", "大小");
    case SongColumns::Lyrics:
        return QCoreApplication::translate("Tunebridge", "歌词");
    default:
        return QString();
    }
}

QList<int> hiddenOf(const QTableWidget *table)
{
    QList<int> hidden;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (table->isColumnHidden(column))
            hidden << column;
    }
    return hidden;
}

void showMenu(QTableWidget *table, pathType side, const std::function<void()> &filesNeeded, const QPoint &at)
{
    QHeaderView *header = table->horizontalHeader();
    auto *menu = new QMenu(header);
    menu->setObjectName(QStringLiteral("columnMenu"));
    // popup() returns at once, so the menu outlives this call and deletes itself when closed. The
    // actions therefore hold copies of the side and the callback.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *caption = table->horizontalHeaderItem(column);
        QAction *action = menu->addAction(caption ? caption->text() : QString());
        action->setObjectName(QStringLiteral("showColumn%1").arg(column));
        action->setCheckable(true);
        action->setChecked(!table->isColumnHidden(column));
        action->setEnabled(column != SongColumns::Title); // a row always says which song it is
        // Connected after setChecked(), so setting the first state neither stores anything nor
        // calls filesNeeded.
        QObject::connect(action, &QAction::toggled, table, [table, side, column, filesNeeded](bool shown) {
            // Has to be read before the column is shown, or the column itself would count. With
            // all file columns hidden, showing Size calls filesNeeded; showing Lyrics after that
            // does not.
            const bool filled = SongColumns::showsFiles(table);
            table->setColumnHidden(column, !shown);
            Preferences::setHiddenColumns(side, hiddenOf(table));
            if (shown && !filled && column >= SongColumns::File && filesNeeded)
                filesNeeded();
        });
    }
    menu->popup(header->mapToGlobal(at));
}

} // namespace

QList<int> SongColumns::hiddenByDefault()
{
    return {File, Format, Size, Lyrics};
}

void SongColumns::setCaptions(QTableWidget *table)
{
    // A table may have fewer columns than Count; the ones it lacks are passed over.
    for (int column = File; column < Count && column < table->columnCount(); ++column) {
        QTableWidgetItem *caption = table->horizontalHeaderItem(column);
        if (!caption) {
            caption = new QTableWidgetItem;
            // Makes the first click on this header sort upwards.
            caption->setData(Qt::InitialSortOrderRole, Qt::AscendingOrder);
            table->setHorizontalHeaderItem(column, caption);
        }
        // Existing captions are set too, so calling this again after a language change renews
        // them.
        caption->setText(captionOf(column));
    }
}

// Call this once per table, after its columns exist: columns out of range are ignored, and a
// second call would connect a second menu.
void SongColumns::rememberShown(QTableWidget *table, pathType side, const std::function<void()> &filesNeeded)
{
    const pathType sideOf = side;
    for (int column : Preferences::hiddenColumns(sideOf, hiddenByDefault())) {
        // This only hides. A stored list that names the title column cannot hide it.
        if (column > Title && column < table->columnCount())
            table->setColumnHidden(column, true);
    }
    QHeaderView *header = table->horizontalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QWidget::customContextMenuRequested, table,
                     [table, sideOf, filesNeeded](const QPoint &at) { showMenu(table, sideOf, filesNeeded, at); });
}

bool SongColumns::showsFiles(const QTableWidget *table)
{
    for (int column = File; column < Count && column < table->columnCount(); ++column) {
        if (!table->isColumnHidden(column))
            return true;
    }
    return false;
}

SongColumns::FileFactsOf SongColumns::factsIn(const QString &folder, const KnownLyrics &known)
{
    // Folder and callback are captured by value, so the function can be kept after this call
    // returns. Each use asks the disk afresh, with at most two stat calls.
    return [folder, known](const QString &name) {
        FileFacts facts;
        const QByteArray path = filePathBytes(folder, name);
        struct stat audio {};
        // A missing file, or one that is not a regular file, gives the facts at their defaults.
        if (::stat(path.constData(), &audio) != 0 || !S_ISREG(audio.st_mode))
            return facts;
        facts.size = audio.st_size;
        struct stat lyric {};
        // A lyric file beside the song takes precedence, and the tags are then not asked about.
        if (::stat(lyricNameFor(path).constData(), &lyric) == 0 && S_ISREG(lyric.st_mode)) {
            facts.lyrics = FileFacts::Lyrics::SideCar;
            return facts;
        }
        // The time is passed in nanoseconds: 5 seconds and 7 nanoseconds become 5000000007.
        // Widening to 64 bits before multiplying keeps the product from overflowing a narrower
        // type.
        const std::optional<TagLyrics> inTags =
            known ? known(name, audio.st_size, qint64(audio.st_mtim.tv_sec) * 1000000000 + audio.st_mtim.tv_nsec)
                  : std::nullopt;
        // With no callback or no answer neither branch applies, and lyrics keeps its default
        // value.
        if (inTags == TagLyrics::Present)
            facts.lyrics = FileFacts::Lyrics::InTags;
        else if (inTags == TagLyrics::Absent || inTags == TagLyrics::NoTag)
            facts.lyrics = FileFacts::Lyrics::None;
        return facts;
    };
}

QString SongColumns::lyricsMark(FileFacts::Lyrics lyrics)
{
    switch (lyrics) {
    case FileFacts::Lyrics::SideCar:
        return QCoreApplication::translate("Tunebridge", "歌词文件");
    case FileFacts::Lyrics::InTags:
        return QCoreApplication::translate("Tunebridge", "标签中");
    case FileFacts::Lyrics::None:
        return QCoreApplication::translate("Tunebridge", "无");
    // Unknown gives an empty text, unlike None, which says outright that there are no lyrics.
    case FileFacts::Lyrics::Unknown:
        break;
    }
    return QString();
}
