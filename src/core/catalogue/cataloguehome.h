#pragma once

#include "devices/folderidentity.h"
#include "devices/folderkind.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryDir;

// Where a chosen folder's catalogue is opened. In the folder itself
// (musicInfo.db) wherever SQLite can work there; elsewhere a catalogue in the
// user's data folder, keyed by the folder's identity, which is kept in step
// with the folder's musicInfo.db where the folder takes it (copied in before
// use, written back whole after each scan and copy) and never written back
// where it does not.

enum class CatalogueMode {
    InPlace,     // <folder>/musicInfo.db, opened where it is
    WorkingCopy, // a copy on this computer, written back to the folder whole
    LocalOnly,   // a catalogue on this computer only, never written to the folder
};

// Why the catalogue is not opened in place, for the window to word. Stable
// codes (reasonCode) are kept in the record of the folder.
enum class CatalogueHomeReason {
    None,              // in place
    Phone,             // a phone (MTP): SQLite cannot keep a file there
    NoWriteInPlace,    // the file system cannot write inside an existing file
    ReadOnly,          // the folder takes no new file (read-only, no permission)
    PhoneTakesNoFiles, // a phone that refuses writes over this connection
    CatalogueIsLink,   // musicInfo.db is a symbolic link: never followed, never replaced
    CatalogueNotAFile, // musicInfo.db is a folder, a FIFO, a device...
    CatalogueReadOnly, // the folder takes files but its musicInfo.db may not be changed
};

QString reasonCode(CatalogueHomeReason reason); // "read-only", "catalogue-is-link", ...
QString modeCode(CatalogueMode mode);           // "in-place", "working-copy", "local-only"

// What bringing the folder's catalogue in found and did.
struct BringInResult
{
    enum Outcome {
        NothingToRead, // in place, or the folder's musicInfo.db is not one to read (a link, not a file)
        Imported,      // the folder's catalogue was copied in and is the one used now
        InStep,        // the local copy already matches the folder's file
        KeptLocal,     // the local copy stays: it has changes not yet written back, or
                       // (local only) it exists and is the one the scans keep
        NoneInFolder,  // the folder has no musicInfo.db: the local copy (or a new one) is used
        Incomplete,    // the folder's file is incomplete or damaged: treated as absent
                       // (the local copy, or a new one, is used)
        Failed,        // the folder's file could not be read or the local copy not written
    };
    Outcome outcome = NothingToRead;
    int error = 0;  // errno when Failed
    QString detail; // for the log
    // The user's data folder cannot be written (its errno): the catalogue is
    // a temporary copy of the folder's own, and nothing is written back.
    int dataFolderError = 0;
    bool usable() const { return outcome != Failed; }
};

// What a write-back did.
struct WriteBackResult
{
    enum Outcome {
        NotNeeded, // in place or local only: nothing is written to the folder
        InStep,    // the folder's file already holds this catalogue: nothing written
        Written,
        Failed,    // the folder keeps its previous catalogue, or none; the local copy stays the truth
    };
    enum Failure {
        NoFailure,
        LocalDamaged,   // the local copy is not a whole, sound catalogue: not written
        FolderGone,     // the folder cannot be reached (unplugged, I/O errors)
        CatalogueIsLink,// the folder's musicInfo.db became a link: left as it is
        NotAFile,       // the folder's musicInfo.db became a folder, FIFO, ...
        Full,           // no space left on the device
        ReadOnly,       // read-only file system, no permission
        Incomplete,     // the written file is not the size that was sent
        IoError,        // anything else; see error
        Busy,           // another window (or program) is writing this catalogue back
        DataFolder,     // the user's data folder cannot be written (error): nothing is written back
    };
    Outcome outcome = NotNeeded;
    Failure failure = NoFailure;
    int error = 0;  // errno when known
    QString detail; // for the log
    bool ok() const { return outcome != Failed; }
};

class CatalogueHome
{
public:
    CatalogueHome() = default;

    // Decides for `folder`, whose kind was learned with a probe and whose
    // identity was taken from that kind, and remembers the decision in the
    // user's data folder.
    static CatalogueHome decide(const QString &folder, const FolderKind &kind, const FolderIdentity &identity);

    CatalogueMode mode() const { return m_mode; }
    CatalogueHomeReason reason() const { return m_reason; }
    // False when the catalogue belongs in the user's data folder, that
    // cannot be created and bringIn() found no temporary place either:
    // nothing can be opened.
    bool isUsable() const { return !m_databaseFile.isEmpty(); }
    // The errno that keeps the user's data folder from being written, as
    // last found (0 when it can be, or is not needed).
    int dataFolderError() const { return m_dataFolderError; }
    // The catalogue in use is a temporary copy of the folder's own, because
    // the user's data folder cannot be written: it is never written back.
    bool isStranded() const { return m_stranded != nullptr; }
    // The decision differs from the one remembered for this folder (or none
    // was): the window says where the catalogue lives, once.
    bool decisionChanged() const { return m_decisionChanged; }

    QString folder() const { return m_folder; }
    const FolderIdentity &identity() const { return m_identity; }
    // The file the catalogue connection opens.
    QString databaseFile() const { return m_databaseFile; }
    // <folder>/musicInfo.db
    QString folderCatalogue() const;

    // Before a connection opens the catalogue (each refresh): copies the
    // folder's musicInfo.db in when there is no local copy or the folder's
    // file differs (size or time) from when it was last read or written,
    // unless the local copy holds changes not yet written back. Local only:
    // copied in only while there is no local copy. A file that is not a
    // whole, sound SQLite database is treated as absent. Never follows a
    // link. No connection to databaseFile() may be open.
    // Where the user's data folder cannot be written (full, read-only, a
    // file in its way), the folder's catalogue is copied into a temporary
    // folder instead and used from there, so that the folder's songs still
    // show; databaseFile() then names that copy (see isStranded()).
    BringInResult bringIn();

    // After each scan and copy: writes the local copy to the folder's
    // musicInfo.db, whole, in one sequential pass, never in place: a failed
    // or interrupted write-back leaves the previous catalogue, never a
    // broken one. Where the folder cannot rename, the new catalogue is first
    // written whole beside the old one (musicInfo.db.new), which bringIn()
    // reads while musicInfo.db is not whole. One writer at a time per
    // identity: another one is waited for up to `waitMs`, then Busy. No
    // connection to databaseFile() may be open.
    WriteBackResult writeBack(int waitMs = 5000);

private:
    QString recordFile(int *error = nullptr) const;
    WriteBackResult writeBackLocked();
    BringInResult strand(int error);

    QString m_folder;
    FolderIdentity m_identity;
    bool m_canRename = false;
    bool m_canSetTimes = false;
    CatalogueMode m_mode = CatalogueMode::InPlace;
    CatalogueHomeReason m_reason = CatalogueHomeReason::None;
    QString m_databaseFile;
    bool m_decisionChanged = false;
    int m_dataFolderError = 0;
    std::shared_ptr<QTemporaryDir> m_stranded; // shared by copies of this home
};

// Whether a file whose first bytes are `head` and whose size is `size` is a
// whole SQLite database: the header is SQLite's, its page size valid, and
// its page count (kept current by every writer since 2010) times its page
// size is the size. A file cut short by an interrupted write fails this.
bool isWholeSQLiteFile(const QByteArray &head, qint64 size);

// Whether the database at `path` opens and passes SQLite's quick_check.
// Opened read-write, so that a journal left by a crash is rolled back first.
bool passesQuickCheck(const QString &path, QString *error = nullptr);
