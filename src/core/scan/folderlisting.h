#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

// One file of a folder listing: exact name bytes (parts joined by "/" when
// sub-folders are listed) and what one stat said of it.
struct ListedFile
{
    QByteArray name;
    qint64 size = 0;
    qint64 mtimeNs = 0; // nanoseconds since the epoch
    bool link = false;  // a symbolic link whose target (a regular file) lies inside the folder
};

struct ListingOptions
{
    bool includeSubfolders = false; // the whole tree below the folder, not only its own files
    bool caseInsensitive = false;   // the file system does not tell letter case apart
};

struct FolderListing
{
    // Regular files, and links to regular files inside the folder, in no
    // particular order. Hidden names (a leading dot, at any depth), lyric
    // side-car files (".lrc" in any case) and the catalogue's own files are
    // left out; so are directories, devices, sockets, pipes and broken links.
    std::vector<ListedFile> files;
    // Links whose target lies outside the folder: never read (exact bytes).
    std::vector<QByteArray> linksOutside;
    // Sub-folders that could not be opened or read (no permission, a path
    // longer than the system takes, a failing device): skipped, the rest
    // listed. Their files are not known to be gone.
    struct Unreadable
    {
        QByteArray path; // exact bytes, relative to the folder
        int error = 0;   // errno
    };
    std::vector<Unreadable> unreadable;
    QString error; // the folder itself could not be read
};

// Lists a folder. Each file is looked at once (one stat, or for a link one
// open of its target beneath the folder); the stats run on the tag reader
// pool when there are many. Sub-folders are walked without following links
// (so no loop and no way out), each directory once.
FolderListing listFolder(const QString &folder, const ListingOptions &options = {});
// The same for a folder held open as folderFd (not closed): on a phone,
// opening a folder lists it whole, so one opening serves the listing and
// every read after it.
FolderListing listFolderAt(int folderFd, const ListingOptions &options = {});

// Only the named files (catalogue names) of a folder, as listFolder would
// list them: each opened beneath the folder and looked at once; a name that
// is missing, not a regular file, hidden, a lyric file, the catalogue's own
// or leads out of the folder is left out. For a scan of files just written.
FolderListing listNamedFiles(const QString &folder, const QStringList &names, const ListingOptions &options = {});
FolderListing listNamedFilesAt(int folderFd, const QStringList &names, const ListingOptions &options = {});

// The catalogue names (filenames.h) of the files listFolder finds, sorted by
// UTF-16 code unit. When the folder cannot be read, returns nothing and
// sets *error.
QStringList listFolderFiles(const QString &folder, QString *error = nullptr, const ListingOptions &options = {});

// Only names ending in ".lrc", in any letter case, are lyric side-car files.
bool isLyricFileName(const QString &catalogueName);

// Whether a file name (its last part) has the suffix of an audio format.
bool hasAudioSuffix(const QByteArray &name);

// Songs (files with an audio suffix) in the sub-folders of a folder, for a
// folder scanned without them: "no songs here; N in sub-folders". Looks at
// no more than `entryLimit` entries; `complete` is false when it stopped
// there (the count is then a lower bound). A `stop` set from another thread
// ends the walk at the next entry (`stopped`), so that nothing of the
// folder stays open once its caller has joined the walk.
struct SubfolderSongs
{
    int songs = 0;
    bool complete = true;
    bool stopped = false;
};
SubfolderSongs countSongsInSubfolders(const QString &folder, int entryLimit = 200000,
                                      const std::atomic<bool> *stop = nullptr);
