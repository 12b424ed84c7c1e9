#pragma once

#include "songs/duplicates.h"
#include "window/table/songcolumns.h"
#include "ui_ShowDupe.h"

#include <QDialog>

// The duplicate report: each song found more than once is a group headed by
// its title and artist, one line per file (file name, album, size, year,
// where its lyrics are); the largest copy of a group shows its size in bold.
// Files chosen here can be selected in the main table (the window then
// ends with SelectInTable), so that the user can delete them there.
class ShowDupe final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShowDupe)

public:
    enum Outcome { SelectInTable = 2 };

    explicit ShowDupe(QWidget *parent = nullptr);
    ~ShowDupe() override;

    // `lyrics`, when given, per group and file as the groups hold them.
    using GroupLyrics = QList<QList<SongColumns::FileFacts::Lyrics>>;
    void setGroups(const QList<DuplicateGroup> &groups, const GroupLyrics &lyrics = {});

    // The file lines in the order shown, as their file names.
    QStringList fileNames() const;
    // The files chosen: the selected lines, every file of a selected heading.
    QList<Catalogue::Row> chosenFiles() const;
    // Selects every file of each group but its first.
    void selectAllButOnePerGroup();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    Ui_ShowDupeClass ui;
    QList<DuplicateGroup> m_groups;
    GroupLyrics m_lyrics;
};
