/*
 * Finds songs listed more than once by sorting the rows on title, artist and file name, then
 * cutting the sorted list into runs of equal pairs. duplicateFileNames flattens those groups into
 * names, while sizeDuplicateFiles fills in the sizes in a separate step by looking at the files
 * themselves.
 */
#include "songs/duplicates.h"

#include "base/filenames.h"
#include "base/safeopen.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

QList<DuplicateGroup> duplicateGroups(QList<Catalogue::Row> rows)
{
    // Files without title and artist tags say nothing about their song:
    // two of them are not the same song.
    rows.removeIf([](const Catalogue::Row &row) { return row.title.isEmpty() && row.artist.isEmpty(); });
    // Whole pairs are compared, never title+artist glued together, so
    // "xy"/"z" and "x"/"yz" stay two songs.
    std::stable_sort(rows.begin(), rows.end(), [](const Catalogue::Row &a, const Catalogue::Row &b) {
        if (a.title != b.title)
            return a.title < b.title;
        if (a.artist != b.artist)
            return a.artist < b.artist;
        return a.fileName < b.fileName;
    });

    QList<DuplicateGroup> groups;
    auto groupStart = rows.cbegin();
    while (groupStart != rows.cend()) {
        // The sort put equal pairs side by side, so a run ends at the first row that differs. Rows
        // A, A, B give one group of two files, and B alone is passed over.
        const auto groupEnd = std::find_if(groupStart, rows.cend(), [&](const Catalogue::Row &row) {
            return row.title != groupStart->title || row.artist != groupStart->artist;
        });
        if (groupEnd - groupStart >= 2)
            groups.append({groupStart->title, groupStart->artist, QList<Catalogue::Row>(groupStart, groupEnd), {}});
        groupStart = groupEnd;
    }
    return groups;
}

QStringList duplicateFileNames(QList<Catalogue::Row> rows)
{
    QStringList found;
    for (const DuplicateGroup &group : duplicateGroups(std::move(rows))) {
        for (const Catalogue::Row &row : group.files)
            found.append(row.fileName);
    }
    return found;
}

void sizeDuplicateFiles(const QString &folder, QList<DuplicateGroup> &groups)
{
    const int dirFd = openFolderFd(QFile::encodeName(folder));
    for (DuplicateGroup &group : groups) {
        // Cleared first so that a repeated call does not append a second set; sizes and files are
        // matched by position.
        group.sizes.clear();
        for (const Catalogue::Row &row : std::as_const(group.files)) {
            // Stays -1 on any failure below, including a folder that did not open, so each file
            // still gets its entry.
            qint64 size = -1;
            if (dirFd >= 0 && isSafeRelativeName(row.fileName)) {
                const OpenedFile file = openRegularBeneath(dirFd, fileNameBytes(row.fileName));
                if (file.ok()) {
                    size = qint64(file.info.st_size);
                    ::close(file.fd);
                }
            }
            group.sizes.append(size);
        }
    }
    if (dirFd >= 0)
        ::close(dirFd);
}
