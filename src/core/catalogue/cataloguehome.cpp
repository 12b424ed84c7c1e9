#include "catalogue/cataloguehome.h"

#include "base/appdata.h"
#include "base/fdio.h"
#include "base/filenames.h"
#include "base/safeopen.h"
#include "base/scopedfd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A catalogue larger than this is not a music catalogue (a million songs
// take about 100 MB); it is not read into memory.
constexpr qint64 largestCatalogue = qint64(1) << 30;

// Hidden, so that neither the scan nor a file manager shows it.
const char *const writingName = ".musicInfo.db.writing";

QByteArray catalogueName()
{
    return catalogueFileName().toUtf8();
}

// Where the folder cannot rename: the new catalogue, written whole beside
// the old one before that is removed. While musicInfo.db is missing or cut
// short, this is the folder's catalogue.
QByteArray besideName()
{
    return catalogueName() + QByteArrayLiteral(".new");
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

qint64 mtimeNs(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What is remembered of a folder beside its local catalogue: what was
// decided, and the folder's file as it was when last read or written (its
// size and time, and the content's hash, which tells whether the local copy
// changed since).
struct FolderRecord
{
    QString folder;
    QString mode;
    QString reason;
    QString decidedAt;
    bool synced = false;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    QByteArray sha256; // hex
    QString syncedAt;
    QString syncedBy; // "read" or "written"

    bool sameFile(const struct stat &st) const { return synced && size == st.st_size && mtimeNs == ::mtimeNs(st); }
};

FolderRecord readRecord(const QString &path)
{
    FolderRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return record;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    record.folder = o.value(QStringLiteral("folder")).toString();
    record.mode = o.value(QStringLiteral("mode")).toString();
    record.reason = o.value(QStringLiteral("reason")).toString();
    record.decidedAt = o.value(QStringLiteral("decidedAt")).toString();
    const QJsonObject s = o.value(QStringLiteral("folderFile")).toObject();
    record.synced = !s.isEmpty();
    if (record.synced) {
        record.size = qint64(s.value(QStringLiteral("size")).toDouble(-1));
        record.mtimeNs = s.value(QStringLiteral("mtimeNs")).toString().toLongLong();
        record.sha256 = s.value(QStringLiteral("sha256")).toString().toLatin1();
        record.syncedAt = s.value(QStringLiteral("at")).toString();
        record.syncedBy = s.value(QStringLiteral("by")).toString();
    }
    return record;
}

bool writeRecord(const QString &path, const FolderRecord &record)
{
    QJsonObject o;
    o.insert(QStringLiteral("folder"), record.folder);
    o.insert(QStringLiteral("mode"), record.mode);
    o.insert(QStringLiteral("reason"), record.reason);
    o.insert(QStringLiteral("decidedAt"), record.decidedAt);
    if (record.synced) {
        QJsonObject s;
        s.insert(QStringLiteral("size"), double(record.size));
        // Nanoseconds since 1970 do not fit a double exactly.
        s.insert(QStringLiteral("mtimeNs"), QString::number(record.mtimeNs));
        s.insert(QStringLiteral("sha256"), QString::fromLatin1(record.sha256));
        s.insert(QStringLiteral("at"), record.syncedAt);
        s.insert(QStringLiteral("by"), record.syncedBy);
        o.insert(QStringLiteral("folderFile"), s);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(o).toJson());
    return file.commit();
}

void markSynced(FolderRecord &record, const struct stat &st, const QByteArray &bytes, const char *how)
{
    record.synced = true;
    record.size = st.st_size;
    record.mtimeNs = mtimeNs(st);
    record.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    record.syncedAt = nowText();
    record.syncedBy = QString::fromLatin1(how);
}

bool readLocalFile(const QString &path, QByteArray *out)
{
    ScopedFd fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.isValid() && readAll(fd.get(), out, largestCatalogue);
}

// Writes a file of ours in the data folder and makes it durable.
bool writeLocalFile(const QString &path, const QByteArray &bytes)
{
    ScopedFd fd(::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    return fd.isValid() && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && fd.close();
}

// Whether `name` in the folder held as `dirFd` is a regular file holding a
// whole SQLite database (never through a link).
bool wholeAt(int dirFd, const QByteArray &name)
{
    ScopedFd fd(openBeneath(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    struct stat st;
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char head[100];
    return ::pread(fd.get(), head, sizeof head, 0) == ssize_t(sizeof head)
           && isWholeSQLiteFile(QByteArray(head, int(sizeof head)), st.st_size);
}

// One write-back at a time per device catalogue, across windows and
// programs: an flock on a file beside the working copy, released with the
// descriptor (also when the process dies).
class WriteBackLock
{
public:
    enum State { Held, Busy, Unavailable };

    WriteBackLock(const QString &path, int waitMs)
    {
        m_fd.reset(::open(encoded(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!m_fd.isValid())
            return;
        QDeadlineTimer deadline(std::max(waitMs, 0));
        for (;;) {
            if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
                m_state = Held;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                break;
            QThread::msleep(20);
        }
        m_state = errno == EWOULDBLOCK ? Busy : Unavailable;
    }
    State state() const { return m_state; }

private:
    ScopedFd m_fd;
    State m_state = Unavailable;
};

void removeSideFiles(const QString &databaseFile)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        ::unlink(encoded(databaseFile + QLatin1String(suffix)).constData());
}

std::atomic<int> checkConnections{0};

// Opens `path` (which must exist: SQLite would create it) on a connection of
// its own and runs quick_check; with `leaveWal`, a database in WAL mode is
// turned back to a rollback journal, as every catalogue is kept.
bool checkDatabase(const QString &path, bool leaveWal, QString *error)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("no such file");
        return false;
    }
    const QString name = QStringLiteral("tunebridge-check-%1").arg(checkConnections.fetch_add(1));
    bool ok = false;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
                why = query.lastError().text();
            } else {
                QStringList answers;
                while (query.next())
                    answers.append(query.value(0).toString());
                ok = answers == QStringList{QStringLiteral("ok")};
                if (!ok)
                    why = answers.join(QStringLiteral("; "));
            }
            query.finish();
            if (ok && leaveWal && query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next()
                && query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
                query.finish();
                ok = query.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
                if (!ok)
                    why = query.lastError().text();
            }
            query.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (error)
        *error = why;
    return ok;
}

WriteBackResult::Failure failureOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteBackResult::Full;
    case EROFS:
    case EACCES:
    case EPERM:
        return WriteBackResult::ReadOnly;
    case ENOENT:
    case ENOTDIR:
    case ENOTCONN:
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
        return WriteBackResult::FolderGone;
    default:
        return WriteBackResult::IoError;
    }
}

WriteBackResult writeFailed(WriteBackResult::Failure failure, int error, const QString &detail)
{
    WriteBackResult result;
    result.outcome = WriteBackResult::Failed;
    result.failure = failure;
    result.error = error;
    result.detail = detail;
    return result;
}

WriteBackResult writeFailed(int error, const QString &detail)
{
    return writeFailed(failureOf(error), error, detail + QStringLiteral(": ") + errnoText(error));
}

BringInResult broughtIn(BringInResult::Outcome outcome, const QString &detail = QString(), int error = 0)
{
    BringInResult result;
    result.outcome = outcome;
    result.detail = detail;
    result.error = error;
    return result;
}

// Whether `name` in the folder reads back as `bytes`.
bool sameBytesAt(int dirFd, const char *name, const QByteArray &bytes)
{
    ScopedFd fd(openBeneath(dirFd, QByteArray(name), O_RDONLY | O_NOFOLLOW));
    QByteArray back;
    return fd.isValid() && readAll(fd.get(), &back, bytes.size() + 1) && back == bytes;
}

// Writes `bytes` as `name` in the folder: created anew (O_EXCL, never through
// a link), in one sequential pass, flushed, and checked to be the size that
// was sent and reads back as sent. A file that fails any of these is
// removed (it was created here: O_EXCL). Returns the failure.
WriteBackResult writeNewFile(int dirFd, const char *name, const QByteArray &bytes, const struct stat *times)
{
    ScopedFd fd(openBeneath(dirFd, QByteArray(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644));
    if (!fd.isValid())
        return writeFailed(errno, QStringLiteral("create"));
    int error = 0;
    if (!writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        error = errno;
    if (error == 0 && times) {
        // The scan's mark travels with the file where the folder keeps times.
        const struct timespec both[2] = {times->st_atim, times->st_mtim};
        ::futimens(fd.get(), both);
    }
    if (!fd.close() && error == 0)
        error = errno;
    WriteBackResult result;
    struct stat st;
    if (error != 0)
        result = writeFailed(error, QStringLiteral("write"));
    else if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        result = writeFailed(errno, QStringLiteral("written file"));
    else if (st.st_size != bytes.size())
        result = writeFailed(WriteBackResult::Incomplete, 0,
                             QStringLiteral("%1 of %2 bytes arrived").arg(st.st_size).arg(bytes.size()));
    else if (!sameBytesAt(dirFd, name, bytes))
        result = writeFailed(WriteBackResult::Incomplete, 0, QStringLiteral("the written file reads back otherwise"));
    if (!result.ok())
        ::unlinkat(dirFd, name, 0);
    return result;
}

} // namespace

QString reasonCode(CatalogueHomeReason reason)
{
    switch (reason) {
    case CatalogueHomeReason::None:
        return QStringLiteral("none");
    case CatalogueHomeReason::Phone:
        return QStringLiteral("phone");
    case CatalogueHomeReason::NoWriteInPlace:
        return QStringLiteral("no-write-in-place");
    case CatalogueHomeReason::ReadOnly:
        return QStringLiteral("read-only");
    case CatalogueHomeReason::PhoneTakesNoFiles:
        return QStringLiteral("phone-takes-no-files");
    case CatalogueHomeReason::CatalogueIsLink:
        return QStringLiteral("catalogue-is-link");
    case CatalogueHomeReason::CatalogueNotAFile:
        return QStringLiteral("catalogue-not-a-file");
    case CatalogueHomeReason::CatalogueReadOnly:
        return QStringLiteral("catalogue-read-only");
    }
    return QString();
}

QString modeCode(CatalogueMode mode)
{
    switch (mode) {
    case CatalogueMode::InPlace:
        return QStringLiteral("in-place");
    case CatalogueMode::WorkingCopy:
        return QStringLiteral("working-copy");
    case CatalogueMode::LocalOnly:
        return QStringLiteral("local-only");
    }
    return QString();
}

bool isWholeSQLiteFile(const QByteArray &head, qint64 size)
{
    static const char magic[] = "SQLite format 3"; // and its NUL: 16 bytes
    if (head.size() < 100 || size < 512 || std::memcmp(head.constData(), magic, sizeof magic) != 0)
        return false;
    const auto byteAt = [&](int i) { return quint32(quint8(head.at(i))); };
    const auto be32 = [&](int i) { return byteAt(i) << 24 | byteAt(i + 1) << 16 | byteAt(i + 2) << 8 | byteAt(i + 3); };
    quint32 pageSize = byteAt(16) << 8 | byteAt(17);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return false;
    // The page count is only current when the "valid for" number matches the
    // change counter; a file written by a very old SQLite cannot be proved whole.
    if (be32(92) != be32(24))
        return false;
    const quint32 pages = be32(28);
    return pages > 0 && qint64(pages) * pageSize == size;
}

bool passesQuickCheck(const QString &path, QString *error)
{
    return checkDatabase(path, false, error);
}

QString CatalogueHome::folderCatalogue() const
{
    return m_folder + QLatin1Char('/') + catalogueFileName();
}

QString CatalogueHome::recordFile(int *error) const
{
    const QString dir = appDataDir(QStringLiteral("catalogues"), error);
    return dir.isEmpty() || !m_identity.isValid() ? QString() : dir + QLatin1Char('/') + m_identity.key() + QStringLiteral(".json");
}

CatalogueHome CatalogueHome::decide(const QString &folder, const FolderKind &kind, const FolderIdentity &identity)
{
    CatalogueHome home;
    home.m_folder = folder;
    while (home.m_folder.size() > 1 && home.m_folder.endsWith(QLatin1Char('/')))
        home.m_folder.chop(1);
    home.m_identity = identity;
    home.m_canRename = kind.canRename;
    home.m_canSetTimes = kind.canSetTimes;

    // The catalogue's own entry, never followed.
    struct stat st;
    bool exists = false;
    bool writable = true;
    ScopedFd dir(openFolderAnchor(encoded(home.m_folder)));
    if (dir.isValid() && ::fstatat(dir.get(), catalogueName().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        writable = !S_ISREG(st.st_mode)
                   || ::faccessat(dir.get(), catalogueName().constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    }

    using R = CatalogueHomeReason;
    if (exists && S_ISLNK(st.st_mode))
        home.m_reason = R::CatalogueIsLink;
    else if (exists && !S_ISREG(st.st_mode))
        home.m_reason = R::CatalogueNotAFile;
    else if (!kind.canCreate)
        home.m_reason = kind.phone ? R::PhoneTakesNoFiles : R::ReadOnly;
    else if (!writable)
        home.m_reason = R::CatalogueReadOnly;
    else if (kind.phone)
        home.m_reason = R::Phone;
    else if (!kind.canWriteInPlace)
        home.m_reason = R::NoWriteInPlace;
    else
        home.m_reason = R::None;

    switch (home.m_reason) {
    case R::None:
        home.m_mode = CatalogueMode::InPlace;
        break;
    case R::Phone:
    case R::NoWriteInPlace:
        home.m_mode = CatalogueMode::WorkingCopy;
        break;
    default:
        home.m_mode = CatalogueMode::LocalOnly;
        break;
    }

    int dataError = 0;
    const QString recordPath = home.recordFile(&dataError);
    if (home.m_mode == CatalogueMode::InPlace)
        home.m_databaseFile = home.folderCatalogue();
    else if (!recordPath.isEmpty())
        home.m_databaseFile = recordPath.chopped(int(qstrlen(".json"))) + QStringLiteral(".db");
    else
        home.m_dataFolderError = dataError;

    FolderRecord record = readRecord(recordPath);
    home.m_decisionChanged = record.mode != modeCode(home.m_mode) || record.reason != reasonCode(home.m_reason);
    if (!recordPath.isEmpty()) {
        record.folder = home.m_folder;
        record.mode = modeCode(home.m_mode);
        record.reason = reasonCode(home.m_reason);
        record.decidedAt = nowText();
        writeRecord(recordPath, record);
    }
    return home;
}

namespace {

// Reads the folder's catalogue file `name` whole; Imported when it is a
// whole SQLite file, with its status.
BringInResult readFolderFile(int dirFd, const QByteArray &name, struct stat *st, QByteArray *bytes)
{
    ScopedFd fd(openBeneath(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isValid())
        return broughtIn(BringInResult::Failed, QStringLiteral("open: ") + errnoText(errno), errno);
    if (::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode))
        return broughtIn(BringInResult::NothingToRead, QStringLiteral("the catalogue is not a file"));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (!readAll(fd.get(), bytes, largestCatalogue))
        return broughtIn(BringInResult::Failed, QStringLiteral("read: ") + errnoText(errno), errno);
    if (!isWholeSQLiteFile(bytes->left(100), bytes->size()))
        return broughtIn(BringInResult::Incomplete, QStringLiteral("not a whole SQLite file (%1 bytes)").arg(bytes->size()));
    return broughtIn(BringInResult::Imported);
}

// readFolderFile on `source`, or on the whole catalogue a write-back
// without rename left beside it when `source` is missing or cut short.
BringInResult readWholeCatalogue(int dirFd, QByteArray *source, struct stat *st, QByteArray *bytes)
{
    BringInResult read = readFolderFile(dirFd, *source, st, bytes);
    const bool missing = read.outcome == BringInResult::Incomplete
                         || (read.outcome == BringInResult::Failed && read.error == ENOENT);
    if (missing && *source == catalogueName() && wholeAt(dirFd, besideName())) {
        *source = besideName();
        read = readFolderFile(dirFd, *source, st, bytes);
    }
    return read;
}

} // namespace

// The user's data folder cannot take the local copy: the folder's own
// catalogue is copied into a temporary folder and used from there (an empty
// one where the folder has none), so that the table still shows what it
// holds; writeBack() writes nothing back from it.
BringInResult CatalogueHome::strand(int error)
{
    m_dataFolderError = error;
    const QString why = QStringLiteral("data folder %1: %2").arg(appDataPath(), errnoText(error));
    auto dir = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tunebridge-XXXXXX"));
    if (!dir->isValid()) {
        m_databaseFile.clear();
        BringInResult failed = broughtIn(BringInResult::Failed, why + QStringLiteral("; no temporary folder"), error);
        failed.dataFolderError = error;
        return failed;
    }
    const QString file = dir->filePath(catalogueFileName());
    QString detail = why + QStringLiteral("; the folder's catalogue is used from ") + file;
    ScopedFd folder(openFolderAnchor(encoded(m_folder)));
    QByteArray source = catalogueName();
    struct stat st;
    QByteArray bytes;
    const BringInResult read = folder.isValid() && m_reason != CatalogueHomeReason::CatalogueIsLink
                                       && m_reason != CatalogueHomeReason::CatalogueNotAFile
                                   ? readWholeCatalogue(folder.get(), &source, &st, &bytes)
                                   : broughtIn(BringInResult::NothingToRead);
    QString check;
    if (read.outcome == BringInResult::Imported
        && (!writeLocalFile(file, bytes) || !checkDatabase(file, true, &check))) {
        // Nothing of the folder's to show: an empty catalogue, which the scan fills.
        detail += QStringLiteral(" (not copied: %1)").arg(check.isEmpty() ? errnoText(errno) : check);
        ::unlink(encoded(file).constData());
        removeSideFiles(file);
    }
    m_stranded = std::move(dir);
    m_databaseFile = file;
    BringInResult result = broughtIn(BringInResult::Imported, detail);
    result.dataFolderError = error;
    return result;
}

BringInResult CatalogueHome::bringIn()
{
    if (m_mode == CatalogueMode::InPlace || m_reason == CatalogueHomeReason::CatalogueIsLink
        || m_reason == CatalogueHomeReason::CatalogueNotAFile) {
        if (!m_stranded && m_mode != CatalogueMode::InPlace && !isUsable())
            return strand(m_dataFolderError ? m_dataFolderError : ENOENT);
        return broughtIn(BringInResult::NothingToRead);
    }
    if (m_stranded) {
        // Room made, or the way cleared: back to the local copy, read anew
        // from the folder (the temporary one was never written back).
        const QString record = appDataWriteError(QStringLiteral("catalogues")) == 0 ? recordFile() : QString();
        if (record.isEmpty()) {
            BringInResult kept =
                broughtIn(BringInResult::KeptLocal, QStringLiteral("a temporary copy: the data folder cannot be written"));
            kept.dataFolderError = m_dataFolderError;
            return kept;
        }
        m_stranded.reset();
        m_dataFolderError = 0;
        m_databaseFile = record.chopped(int(qstrlen(".json"))) + QStringLiteral(".db");
    }
    const int dataError = isUsable() ? appDataWriteError(QStringLiteral("catalogues"))
                                     : (m_dataFolderError ? m_dataFolderError : ENOENT);
    if (dataError != 0)
        return strand(dataError);

    ScopedFd dir(openFolderAnchor(encoded(m_folder)));
    if (!dir.isValid())
        return broughtIn(BringInResult::Failed, QStringLiteral("folder: ") + errnoText(errno), errno);
    // A write-back without rename cut short leaves the whole catalogue beside
    // a missing or cut musicInfo.db.
    QByteArray source = catalogueName();
    struct stat st;
    if (::fstatat(dir.get(), source.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return broughtIn(BringInResult::Failed, QStringLiteral("catalogue: ") + errnoText(errno), errno);
        source = besideName();
        if (::fstatat(dir.get(), source.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return broughtIn(BringInResult::NoneInFolder);
    }
    if (S_ISLNK(st.st_mode))
        return broughtIn(BringInResult::NothingToRead, QStringLiteral("the catalogue became a link"));
    if (!S_ISREG(st.st_mode))
        return broughtIn(BringInResult::NothingToRead, QStringLiteral("the catalogue is not a file"));

    const QString recordPath = recordFile();
    FolderRecord record = readRecord(recordPath);
    QByteArray local;
    if (readLocalFile(m_databaseFile, &local)) {
        // Where nothing is written back, the local catalogue is the one used
        // once it exists; the scan keeps it in step with the songs.
        if (m_mode == CatalogueMode::LocalOnly)
            return broughtIn(BringInResult::KeptLocal);
        if (record.synced) {
            if (QCryptographicHash::hash(local, QCryptographicHash::Sha256).toHex() != record.sha256)
                return broughtIn(BringInResult::KeptLocal, QStringLiteral("changes not yet written back"));
            if (record.sameFile(st))
                return broughtIn(BringInResult::InStep);
        }
    }

    QByteArray bytes;
    const BringInResult read = readWholeCatalogue(dir.get(), &source, &st, &bytes);
    if (read.outcome != BringInResult::Imported)
        return read;

    const QString incoming = m_databaseFile + QStringLiteral(".incoming");
    removeSideFiles(incoming);
    if (!writeLocalFile(incoming, bytes)) {
        // The probe passed, but the catalogue does not fit: the data folder
        // is as good as full.
        const int error = errno;
        ::unlink(encoded(incoming).constData());
        return strand(error);
    }
    QString why;
    if (!checkDatabase(incoming, true, &why)) {
        ::unlink(encoded(incoming).constData());
        removeSideFiles(incoming);
        return broughtIn(BringInResult::Incomplete, QStringLiteral("quick_check: ") + why);
    }
    QByteArray installed;
    if (!readLocalFile(incoming, &installed)) {
        const int error = errno;
        ::unlink(encoded(incoming).constData());
        return broughtIn(BringInResult::Failed, QStringLiteral("local copy: ") + errnoText(error), error);
    }
    // The folder's time is the scan's mark of the catalogue it carries.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, encoded(incoming).constData(), times, 0);
    // A journal left beside the old copy would be played into the new one.
    removeSideFiles(m_databaseFile);
    if (::rename(encoded(incoming).constData(), encoded(m_databaseFile).constData()) != 0) {
        const int error = errno;
        ::unlink(encoded(incoming).constData());
        return broughtIn(BringInResult::Failed, QStringLiteral("local copy: ") + errnoText(error), error);
    }
    // The record describes the folder's file; the local copy's hash stands
    // for it, since that is what the next write-back compares against.
    markSynced(record, st, installed, "read");
    writeRecord(recordPath, record);
    return broughtIn(BringInResult::Imported);
}

WriteBackResult CatalogueHome::writeBack(int waitMs)
{
    if (m_mode != CatalogueMode::WorkingCopy)
        return {};
    if (m_stranded || !isUsable()) {
        // Without a local copy and its record, a write-back could not tell
        // the folder's newer catalogue from ours: nothing is written.
        const int error = m_dataFolderError ? m_dataFolderError : ENOENT;
        return writeFailed(WriteBackResult::DataFolder, error,
                           QStringLiteral("data folder %1: %2").arg(appDataPath(), errnoText(error)));
    }
    const QString lockPath = recordFile().chopped(int(qstrlen(".json"))) + QStringLiteral(".lock");
    const WriteBackLock lock(lockPath, waitMs);
    if (lock.state() == WriteBackLock::Busy)
        return writeFailed(WriteBackResult::Busy, EWOULDBLOCK, QStringLiteral("another writer holds ") + lockPath);
    // Without a lock file (a full data folder) the write-back still removes
    // only what it created.
    return writeBackLocked();
}

WriteBackResult CatalogueHome::writeBackLocked()
{
    // A phone flushes nothing on a folder's sync, and opening its folder for
    // one lists it whole.
    const QByteArray folder = encoded(m_folder);
    ScopedFd dir(m_reason == CatalogueHomeReason::Phone ? openFolderAnchor(folder) : openFolderFd(folder));
    if (!dir.isValid())
        return writeFailed(errno, QStringLiteral("folder"));
    const QByteArray name = catalogueName();
    struct stat st;
    bool exists = false;
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode))
            return writeFailed(WriteBackResult::CatalogueIsLink, 0, QStringLiteral("the catalogue became a link"));
        if (!S_ISREG(st.st_mode))
            return writeFailed(WriteBackResult::NotAFile, 0, QStringLiteral("the catalogue is not a file"));
    } else if (errno != ENOENT) {
        return writeFailed(errno, QStringLiteral("catalogue"));
    }

    // Most scans change nothing: the same bytes as the folder's file, and no
    // journal beside them that could change them, need no write and no check.
    const QString recordPath = recordFile();
    FolderRecord record = readRecord(recordPath);
    QByteArray bytes;
    const bool journal = QFileInfo::exists(m_databaseFile + QStringLiteral("-journal"));
    if (exists && !journal && record.sameFile(st) && readLocalFile(m_databaseFile, &bytes)
        && QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() == record.sha256) {
        WriteBackResult result;
        result.outcome = WriteBackResult::InStep;
        return result;
    }

    // Opening through SQLite first plays back a journal a crash left, so the
    // bytes read after are the last committed state.
    QString why;
    if (!checkDatabase(m_databaseFile, false, &why))
        return writeFailed(WriteBackResult::LocalDamaged, 0, QStringLiteral("local copy: ") + why);
    if (!readLocalFile(m_databaseFile, &bytes))
        return writeFailed(WriteBackResult::LocalDamaged, errno, QStringLiteral("local copy: ") + errnoText(errno));
    if (!isWholeSQLiteFile(bytes.left(100), bytes.size()))
        return writeFailed(WriteBackResult::LocalDamaged, 0, QStringLiteral("local copy is not a whole SQLite file"));
    struct stat localSt;
    if (::stat(encoded(m_databaseFile).constData(), &localSt) != 0)
        return writeFailed(WriteBackResult::LocalDamaged, errno, QStringLiteral("local copy: ") + errnoText(errno));

    const struct stat *times = m_canSetTimes ? &localSt : nullptr;
    if (m_canRename) {
        ::unlinkat(dir.get(), writingName, 0); // left by an interrupted write-back
        const WriteBackResult written = writeNewFile(dir.get(), writingName, bytes, times);
        if (!written.ok())
            return written;
        if (::renameat(dir.get(), writingName, dir.get(), name.constData()) != 0) {
            const int error = errno;
            // Some file systems answer an error after the move was made.
            struct stat moved;
            const bool whole = ::fstatat(dir.get(), writingName, &moved, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                               && ::fstatat(dir.get(), name.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0
                               && S_ISREG(moved.st_mode) && moved.st_size == bytes.size();
            if (!whole) {
                ::unlinkat(dir.get(), writingName, 0);
                return writeFailed(error, QStringLiteral("rename"));
            }
        }
        ::fsync(dir.get());
    } else {
        // No rename: the new catalogue is written whole beside the old one,
        // and only then does the old one give way. At every moment one of
        // the two is whole; a failure removes only the file it was writing.
        const QByteArray beside = besideName();
        const bool previousWhole = exists && wholeAt(dir.get(), name);
        if (previousWhole || !wholeAt(dir.get(), beside)) {
            // What is beside a whole catalogue (or a cut one beside none) is
            // left by an interrupted write-back.
            ::unlinkat(dir.get(), beside.constData(), 0);
            const WriteBackResult written = writeNewFile(dir.get(), beside.constData(), bytes, times);
            if (!written.ok())
                return written;
        }
        // The old catalogue (or what is left of a cut one) goes; the whole
        // file beside it stands for it until the new one is whole.
        if (exists && ::unlinkat(dir.get(), name.constData(), 0) != 0 && errno != ENOENT)
            return writeFailed(errno, QStringLiteral("remove the old catalogue"));
        const WriteBackResult written = writeNewFile(dir.get(), name.constData(), bytes, times);
        if (!written.ok())
            return written;
        ::unlinkat(dir.get(), beside.constData(), 0);
        ::fsync(dir.get());
    }

    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return writeFailed(errno, QStringLiteral("written catalogue"));
    markSynced(record, st, bytes, "written");
    writeRecord(recordPath, record);
    WriteBackResult result;
    result.outcome = WriteBackResult::Written;
    return result;
}
