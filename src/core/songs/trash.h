#pragma once

#include <QByteArray>

// Moves an entry of a folder held open into the desktop's trash, by handle:
// the entry is renamed from that folder's descriptor, so a folder on its
// path swapped for a link cannot send anything else there. The trash is the
// one of the entry's own file system (the home trash, or one at the top of
// that file system), opened without following links; the record of where
// the entry came from is written first, under a name no other entry holds,
// and taken back when the move fails. Never loops: a trash that cannot take
// the entry says why.

enum class TrashFailure {
    None,
    NoTrash,         // no trash could be found or made on the entry's file system
    FilesFolder,     // the trash's "files" folder cannot be opened or made (error)
    InfoFolder,      // the trash's "info" folder cannot be opened, made or written (error)
    OtherFileSystem, // the trash lies on another file system than the entry
    NoFreeName,      // every name tried is taken in the trash
    Unencodable,     // a name the trash's record cannot hold as text (not UTF-8)
    NotMoved,        // the rename itself failed (error)
};

struct TrashMove
{
    TrashFailure failure = TrashFailure::None;
    int error = 0;          // errno where one applies
    QByteArray trashFolder; // where the trash is, once found
    QByteArray name;        // the entry's name in the trash's "files"
    bool ok() const { return failure == TrashFailure::None; }
};

// Moves `name` (one part, no "/") of the folder held open as parentFd.
TrashMove moveToTrash(int parentFd, const QByteArray &name);

// The name the entry gets in the trash at the given try (1, 2, ...):
// the name itself while it fits, else its stem shortened at a character
// boundary, with " (n)" from the second try on, the extension kept; at most
// maxTrashNameBytes, so that its record's name fits in a file name too.
QByteArray trashNameFor(const QByteArray &name, int attempt);
constexpr int maxTrashNameBytes = 200;

// Where a short English word for the log is wanted.
const char *trashFailureName(TrashFailure failure);
