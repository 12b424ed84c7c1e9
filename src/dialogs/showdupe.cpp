/*
 * Shows groups of duplicate files as a two-level tree and maps the user's selection back to
 * catalogue rows. setGroups keeps a copy of the groups and builds one heading per group with one
 * child per file, in the same order, so tree positions serve as indexes into m_groups. Nothing may
 * sort or filter the tree without changing that lookup. Texts that depend on the language are
 * written by retranslate, which setGroups calls last and a language change calls again.
 */
#include "showdupe.h"

#include "base/filenames.h"
#include "window/wording/statustexts.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QTreeWidgetItem>

namespace {

// Where a line's file is in the groups: which group, which file.
constexpr int GroupRole = Qt::UserRole;
constexpr int FileRole = Qt::UserRole + 1;
// Counted from zero and the last column, so the tree has lyricsColumn + 1 = 5 columns.
constexpr int lyricsColumn = 4;

// The one file of the group larger than every other; -1 when none is.
int largestOf(const DuplicateGroup &group)
{
    int largest = -1;
    qint64 most = -1;
    bool tie = false;
    for (int f = 0; f < group.sizes.size(); ++f) {
        const qint64 size = group.sizes.at(f);
        // A new maximum clears an earlier tie: sizes 9, 9, 12 give index 2, while 5, 9, 9 give -1.
        // An unknown size of -1 never becomes the maximum, so a group without any known size, or
        // with no sizes at all, also ends as -1.
        if (size > most) {
            most = size;
            largest = f;
            tie = false;
        } else if (size == most) {
            tie = true;
        }
    }
    return tie || most < 0 ? -1 : largest;
}

} // namespace

ShowDupe::ShowDupe(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    // Must come before the resize modes below, which need the lyrics section to exist.
    ui.groupTree->setColumnCount(lyricsColumn + 1);
    setWindowIcon(QIcon(QStringLiteral(":/Tunebridge.ico")));
    QHeaderView *header = ui.groupTree->header();
    // Otherwise the lyrics column would take up the spare width meant for the file name in column
    // 0.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::Interactive);
    header->resizeSection(1, 220);
    for (int column : {2, 3, lyricsColumn})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    connect(ui.groupTree, &QTreeWidget::itemSelectionChanged, this,
            [this] { ui.selectInTableButton->setEnabled(!ui.groupTree->selectedItems().isEmpty()); });
    connect(ui.keepOneButton, &QPushButton::clicked, this, &ShowDupe::selectAllButOnePerGroup);
    connect(ui.selectInTableButton, &QPushButton::clicked, this, [this] { done(SelectInTable); });
    retranslate();
}

ShowDupe::~ShowDupe() = default;

void ShowDupe::setGroups(const QList<DuplicateGroup> &groups, const GroupLyrics &lyrics)
{
    m_groups = groups;
    m_lyrics = lyrics;
    ui.groupTree->clear();
    const QLocale locale = StatusTexts::numberLocale();
    QList<QTreeWidgetItem *> headings;
    for (int g = 0; g < groups.size(); ++g) {
        const DuplicateGroup &group = groups.at(g);
        auto *heading = new QTreeWidgetItem;
        heading->setData(0, GroupRole, g);
        heading->setData(0, FileRole, -1);
        QFont bold = heading->font(0);
        bold.setBold(true);
        heading->setFont(0, bold);
        const int largest = largestOf(group);
        for (int f = 0; f < group.files.size(); ++f) {
            const Catalogue::Row &row = group.files.at(f);
            auto *line = new QTreeWidgetItem(heading);
            line->setText(0, displayFileName(row.fileName));
            line->setToolTip(0, displayFileName(row.fileName));
            line->setText(1, row.album);
            // The sizes may be fewer than the files; a missing or negative one leaves the cell
            // blank. Known sizes count in units of 1024 with one decimal, so 5242880 bytes reads
            // as 5.0 MB in an English locale.
            const qint64 size = f < group.sizes.size() ? group.sizes.at(f) : -1;
            if (size >= 0)
                line->setText(2, locale.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat));
            line->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
            if (f == largest)
                line->setFont(2, bold);
            if (row.year > 0)
                line->setText(3, QString::number(row.year));
            line->setData(0, GroupRole, g);
            line->setData(0, FileRole, f);
        }
        headings << heading;
    }
    ui.groupTree->addTopLevelItems(headings);
    // Spanning is a property of the view, so it takes effect only once the headings are in the
    // tree.
    for (QTreeWidgetItem *heading : std::as_const(headings))
        heading->setFirstColumnSpanned(true);
    ui.groupTree->expandAll();
    // Makes the first heading current without selecting it, so no files are chosen until the user
    // picks some.
    if (!headings.isEmpty())
        ui.groupTree->setCurrentItem(headings.first(), 0, QItemSelectionModel::NoUpdate);
    ui.keepOneButton->setEnabled(!headings.isEmpty());
    retranslate();
}

QStringList ShowDupe::fileNames() const
{
    // Taken from m_groups because the tree's first column holds the display form of a name, not
    // the name itself.
    QStringList names;
    for (const DuplicateGroup &group : m_groups) {
        for (const Catalogue::Row &row : group.files)
            names << row.fileName;
    }
    return names;
}

QList<Catalogue::Row> ShowDupe::chosenFiles() const
{
    QList<Catalogue::Row> chosen;
    for (int g = 0; g < ui.groupTree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *heading = ui.groupTree->topLevelItem(g);
        for (int f = 0; f < heading->childCount(); ++f) {
            // One test per file, so a file selected together with its heading is still returned
            // once.
            if (heading->isSelected() || heading->child(f)->isSelected())
                chosen << m_groups.at(g).files.at(f);
        }
    }
    return chosen;
}

void ShowDupe::selectAllButOnePerGroup()
{
    // Headings must be deselected too: chosenFiles would count a selected heading's first file
    // along with the rest.
    ui.groupTree->clearSelection();
    for (int g = 0; g < ui.groupTree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem *heading = ui.groupTree->topLevelItem(g);
        // Starts at 1, so the file kept is the first listed, whatever its size: of three files,
        // the second and third are selected. A group with a single file gets no selection.
        for (int f = 1; f < heading->childCount(); ++f)
            heading->child(f)->setSelected(true);
    }
    ui.groupTree->setFocus(Qt::OtherFocusReason);
}

void ShowDupe::retranslate()
{
    const QLocale locale = StatusTexts::numberLocale();
    ui.groupTree->headerItem()->setText(lyricsColumn, tr("歌词"));
    // During construction both the tree and m_groups are empty, so only the column header is
    // written then.
    for (int g = 0; g < ui.groupTree->topLevelItemCount() && g < m_groups.size(); ++g) {
        const DuplicateGroup &group = m_groups.at(g);
        QTreeWidgetItem *heading = ui.groupTree->topLevelItem(g);
        const int largest = largestOf(group);
        for (int f = 0; f < heading->childCount(); ++f) {
            QTreeWidgetItem *line = heading->child(f);
            line->setToolTip(2, f == largest ? tr("这一组中最大的一份") : QString());
            // Lyrics are optional: value gives an empty list for a group that has none, and the
            // size check below then leaves the cell untouched.
            const QList<SongColumns::FileFacts::Lyrics> groupLyrics = m_lyrics.value(g);
            if (f < groupLyrics.size())
                line->setText(lyricsColumn, SongColumns::lyricsMark(groupLyrics.at(f)));
        }
        const QString title = group.title.isEmpty() ? tr("（无标题）") : group.title;
        const QString artist = group.artist.isEmpty() ? tr("（无艺术家）") : group.artist;
        // All three values go into a single arg call, so a title that itself contains "%2" is not
        // mistaken for a placeholder.
        ui.groupTree->topLevelItem(g)->setText(
            0, tr("%1 — %2（%3 个文件）").arg(title, artist, locale.toString(group.files.size())));
    }
}

void ShowDupe::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts come first, so that they cannot overwrite the ones retranslate sets.
        ui.retranslateUi(this);
        retranslate();
    }
    QDialog::changeEvent(event);
}
