#include "scan/folderscan.h"

#include "base/filenames.h"
#include "scan/filerecords.h"
#include "scan/folderscanreads.h"
#include "base/safeopen.h"
#include "base/scopedfd.h"
#include "scan/scanmark.h"
#include "tags/tagreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// How long the scan waits for a read before it lets the caller see Cancel.
constexpr int waitSliceMs = 40;
// A listing that takes longer than this (a phone, a slow network share)
// gets the progress calls that keep the window painted and hear Cancel.
constexpr int quietListingMs = 90;
// Deletions between two progress calls.
constexpr int deletesPerProgress = 2000;

// Names as the catalogue stores them, in UTF-8: a listed name that is valid
// UTF-8 is its own key, any other is keyed by its escaped form.
QByteArray keyOf(const QByteArray &nameBytes)
{
    if (QByteArrayView(nameBytes).isValidUtf8())
        return nameBytes;
    return catalogueNameFromBytes(nameBytes).toUtf8();
}

// Whether a catalogue row's name may stand for a file of this folder: a
// relative name, checked part by part, that is not the catalogue's own file.
bool rowNameUsable(std::string_view key, bool caseInsensitive)
{
    const bool escaped = key.size() > 1 && key.back() == '/';
    if (escaped) {
        const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
        if (!isSafeRelativeName(name))
            return false;
        const QByteArray bytes = fileNameBytes(name);
        const QByteArray last = bytes.mid(bytes.lastIndexOf('/') + 1);
        return !isCatalogueFileName(catalogueNameFromBytes(last), caseInsensitive);
    }
    if (key.empty() || key.front() == '/' || key.find('\0') != std::string_view::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = key.find('/', start);
        const std::string_view part = key.substr(start, slash == std::string_view::npos ? key.npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos) {
            if (part.size() >= 12 && ::strncasecmp(part.data(), "musicinfo.db", 12) == 0)
                return !isCatalogueFileName(QString::fromUtf8(part.data(), qsizetype(part.size())), caseInsensitive);
            return true;
        }
        start = slash + 1;
    }
}

// Storage for many short names without one allocation each.
class NameArena
{
public:
    std::string_view add(const char *data, size_t length)
    {
        if (m_blocks.empty() || m_used + length > m_blockSize) {
            const size_t size = std::max(m_blockSize, length);
            m_blocks.push_back(std::make_unique<char[]>(size));
            m_used = 0;
        }
        char *at = m_blocks.back().get() + m_used;
        std::memcpy(at, data, length);
        m_used += length;
        return std::string_view(at, length);
    }

private:
    static constexpr size_t m_blockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

// One catalogued name: its (lowest) row and its record.
struct Catalogued
{
    qint64 rowid = 0;
    bool seen = false;
    bool hasRecord = false;
    FileRecord record;
};

struct Drop
{
    qint64 rowid;
    QByteArray key;
};

// One file to read, and what is known of it from the listing.
struct Work
{
    QString name;    // catalogue name
    QByteArray key;  // its UTF-8
    QByteArray path; // exact bytes, relative to the folder
    qint64 rowid;    // 0: new
    qint64 size;
    qint64 mtimeNs;
};

// A catalogue write waiting for its batch.
struct Write
{
    enum Kind { Insert, Update, Remove, RecordOnly, ForgetRecord };
    explicit Write(Kind k)
        : kind(k)
    {
    }
    Kind kind;
    bool counted = true; // a removal counted as a file gone (not a double or a dropped row)
    bool forget = true;  // a removal that also forgets the name's record (not a double: its name stays)
    qint64 rowid = 0;
    QByteArray key;
    QString name;
    SongTags tags;
    FileRecord record;
};

// While a statement runs, SQLite calls this every few thousand steps: the
// caller's progress keeps the window painted and a Cancel interrupts it.
struct StatementWatch
{
    const ScanProgress *progress = nullptr;
    int done = 0;
    int total = 0;
    bool quiet = false; // writing a batch: neither painted nor interrupted
    bool cancelled = false;
    QElapsedTimer sinceCall;

    static int handler(void *self)
    {
        auto *watch = static_cast<StatementWatch *>(self);
        if (watch->quiet)
            return 0;
        if (watch->cancelled)
            return 1;
        if (!*watch->progress || watch->sinceCall.elapsed() < waitSliceMs)
            return 0;
        watch->sinceCall.restart();
        watch->cancelled = !(*watch->progress)(watch->done, watch->total);
        return watch->cancelled ? 1 : 0;
    }
};

class Scan
{
public:
    Scan(Catalogue &catalogue, const QString &folder, const ScanProgress &progress, const ScanOptions &options)
        : m_db(catalogue.handle())
        , m_folder(folder)
        , m_progress(progress)
        , m_options(options)
    {
    }

    ScanOutcome run(const QString &catalogueFile);

private:
    bool call(int done)
    {
        m_watch.done = done;
        m_watch.sinceCall.restart();
        if (m_progress && !m_watch.cancelled && !m_progress(done, m_outcome.total))
            m_watch.cancelled = true;
        return !m_watch.cancelled;
    }
    bool readCatalogue();
    std::optional<FolderListing> listAside(ScopedFd *folderFd, const ListingOptions &options);
    void readRecords();
    std::vector<Work> plan(const FolderListing &listing, const std::optional<timespec> &mark);
    bool prune();
    void flush(std::vector<Write> &writes);
    void writeFailed();
    bool reread();

    sqlite3 *m_db;
    QString m_folder;
    const ScanProgress &m_progress;
    ScanOptions m_options;
    ScanOutcome m_outcome;
    StatementWatch m_watch;
    std::unique_ptr<CatalogueWriter> m_writer;
    FileRecords m_records;
    bool m_recordsOpen = false;
    qint64 m_dataVersion = -1;

    NameArena m_arena;
    std::unordered_map<std::string_view, Catalogued> m_catalogued;
    // Files read before and found to be no songs: looked at again only when
    // their size or time changes.
    struct NotSong
    {
        FileRecord record;
        bool seen = false;
    };
    std::unordered_map<std::string_view, NotSong> m_notSongs;
    std::vector<Drop> m_doubles;
    std::vector<Drop> m_dropped;
    std::vector<Drop> m_vanished;
    std::vector<QByteArray> m_staleRecords;
    std::vector<Write> m_recordOnly;
    QSet<QByteArray> m_present; // names present after another connection wrote (filled on demand)
    QSet<QByteArray> m_named;   // the keys of options.onlyNames
    bool m_writesFailed = false;
};

bool Scan::readCatalogue()
{
    m_dataVersion = m_writer->dataVersion();
    if (m_options.onlyNames) {
        for (const QString &name : *m_options.onlyNames)
            m_named.insert(keyOf(fileNameBytes(name)));
    }
    m_catalogued.reserve(4096);
    const bool ok = m_writer->readNames([this](qint64 rowid, const char *name, int length) {
        const std::string_view key(name, size_t(length));
        if (m_options.onlyNames && !m_named.contains(QByteArray::fromRawData(name, length)))
            return; // not this scan's to look at
        const auto it = m_catalogued.find(key);
        if (it != m_catalogued.end()) {
            m_doubles.push_back({rowid, QByteArray(name, length)});
            return;
        }
        if (!rowNameUsable(key, m_options.caseInsensitive)) {
            m_dropped.push_back({rowid, QByteArray(name, length)});
            return;
        }
        Catalogued entry;
        entry.rowid = rowid;
        m_catalogued.emplace(m_arena.add(name, size_t(length)), entry);
    });
    return ok;
}

// Opening and listing the folder wait on the device alone (on a phone the
// opening lists it whole: seconds): they run on a thread of their own while
// this one keeps calling the progress, so that the window paints and Cancel
// is heard. The folder stays open in *folderFd for the reads. Nothing when
// cancelled meanwhile; the thread then ends on its own, closes what it
// opened and touches nothing of the scan's.
std::optional<FolderListing> Scan::listAside(ScopedFd *folderFd, const ListingOptions &options)
{
    struct Job
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool abandoned = false;
        int fd = -1;
        FolderListing listing;
    };
    const auto job = std::make_shared<Job>();
    std::thread([job, folder = QFile::encodeName(m_folder), options, names = m_options.onlyNames] {
        const int fd = openFolderFd(folder);
        FolderListing listing;
        if (fd < 0)
            listing.error = QString::fromLocal8Bit(std::strerror(errno));
        else
            listing = names ? listNamedFilesAt(fd, *names, options) : listFolderAt(fd, options);
        std::lock_guard<std::mutex> lock(job->mutex);
        if (job->abandoned) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        job->fd = fd;
        job->listing = std::move(listing);
        job->done = true;
        job->finished.notify_all();
    }).detach();
    QElapsedTimer waiting;
    waiting.start();
    std::unique_lock<std::mutex> lock(job->mutex);
    while (!job->done) {
        job->finished.wait_for(lock, std::chrono::milliseconds(waitSliceMs));
        if (job->done || !m_progress || waiting.elapsed() < quietListingMs)
            continue;
        lock.unlock();
        const bool goOn = call(0);
        lock.lock();
        if (!goOn && !job->done) {
            job->abandoned = true;
            return std::nullopt;
        }
    }
    folderFd->reset(job->fd);
    if (m_watch.cancelled)
        return std::nullopt;
    return std::move(job->listing);
}

void Scan::readRecords()
{
    if (m_options.recordsFile.isEmpty() || !m_records.open(m_options.recordsFile))
        return;
    m_recordsOpen = true;
    if (m_options.onlyNames) {
        // A few names: looked up one by one, not the whole file read.
        for (auto &[key, entry] : m_catalogued) {
            const std::optional<FileRecord> record =
                m_records.lookUp(QByteArray::fromRawData(key.data(), qsizetype(key.size())));
            entry.hasRecord = record.has_value();
            if (record)
                entry.record = *record;
        }
        return;
    }
    m_records.forEach([this](const char *name, int length, const FileRecord &record) {
        const auto it = m_catalogued.find(std::string_view(name, size_t(length)));
        if (it == m_catalogued.end()) {
            if (record.song)
                m_staleRecords.emplace_back(name, length);
            else
                m_notSongs.emplace(m_arena.add(name, size_t(length)), NotSong{record});
            return;
        }
        it->second.hasRecord = true;
        it->second.record = record;
    });
}

std::vector<Work> Scan::plan(const FolderListing &listing, const std::optional<timespec> &mark)
{
    std::vector<Work> work;
    const qint64 markNs = mark ? ScanMark::nanoseconds(*mark) : 0;
    for (const ListedFile &file : listing.files) {
        QByteArray key = keyOf(file.name);
        const std::string_view keyView(key.constData(), size_t(key.size()));
        const auto it = m_catalogued.find(keyView);
        if (it == m_catalogued.end()) {
            const auto notSong = m_notSongs.find(keyView);
            if (notSong != m_notSongs.end()) {
                notSong->second.seen = true;
                if (notSong->second.record.matches(file.size, file.mtimeNs))
                    continue;
            }
            work.push_back({QString::fromUtf8(key), key, file.name, 0, file.size, file.mtimeNs});
            continue;
        }
        Catalogued &entry = it->second;
        entry.seen = true;
        bool changed;
        if (entry.hasRecord) {
            changed = !entry.record.matches(file.size, file.mtimeNs);
        } else {
            // No record (another computer, an older version): the mark's
            // rule, once; the record taken now decides from then on.
            changed = mark && file.mtimeNs > markNs;
            if (!changed && m_recordsOpen) {
                Write write{Write::RecordOnly};
                write.key = key;
                write.record.size = file.size;
                write.record.mtimeNs = file.mtimeNs;
                m_recordOnly.push_back(std::move(write));
            }
        }
        if (changed)
            work.push_back({QString::fromUtf8(key), key, file.name, entry.rowid, file.size, file.mtimeNs});
    }
    // Files not looked at are not gone, nor those of a sub-folder that could
    // not be read.
    std::vector<QByteArray> unread;
    for (const FolderListing::Unreadable &folder : listing.unreadable)
        unread.push_back(keyOf(folder.path) + '/');
    const auto inUnread = [&unread](std::string_view key) {
        return std::any_of(unread.begin(), unread.end(), [key](const QByteArray &prefix) {
            return key.size() > size_t(prefix.size()) && key.compare(0, size_t(prefix.size()), prefix.constData()) == 0;
        });
    };
    for (const auto &[key, entry] : m_catalogued) {
        if (!entry.seen && !m_options.onlyNames && !inUnread(key))
            m_vanished.push_back({entry.rowid, QByteArray(key.data(), qsizetype(key.size()))});
    }
    for (const auto &[key, entry] : m_notSongs) {
        if (!entry.seen && !m_options.onlyNames && !inUnread(key))
            m_staleRecords.emplace_back(key.data(), qsizetype(key.size()));
    }
    std::sort(work.begin(), work.end(), [](const Work &a, const Work &b) { return a.name < b.name; });
    return work;
}

// Vanished rows, extra rows of one name and rows that name no song go first,
// by rowid, in one transaction, with progress and Cancel every few thousand.
bool Scan::prune()
{
    std::vector<Write> writes;
    const auto add = [&](const std::vector<Drop> &drops, bool counted) {
        for (const Drop &drop : drops) {
            Write write{Write::Remove};
            write.rowid = drop.rowid;
            write.key = drop.key;
            write.counted = counted;
            write.forget = &drops != &m_doubles;
            writes.push_back(std::move(write));
        }
    };
    add(m_doubles, false);
    add(m_dropped, false);
    add(m_vanished, true);
    for (const QByteArray &key : m_staleRecords) {
        Write write{Write::ForgetRecord};
        write.key = key;
        writes.push_back(std::move(write));
    }
    for (Write &write : m_recordOnly)
        writes.push_back(std::move(write));
    m_recordOnly.clear();
    if (writes.empty())
        return true;
    flush(writes);
    return !m_watch.cancelled;
}

bool Scan::reread()
{
    m_present.clear();
    return m_writer->readNames(
        [this](qint64, const char *name, int length) { m_present.insert(QByteArray(name, length)); });
}

void Scan::writeFailed()
{
    m_writesFailed = true;
    m_outcome.writeFailure = m_writer->failure();
    m_outcome.writeError = m_writer->errorMessage();
    // The folder itself gone (unplugged, removed) says more than the error.
    struct stat info;
    if (m_outcome.writeFailure != WriteFailure::Full && m_outcome.writeFailure != WriteFailure::Locked
        && ::stat(QFile::encodeName(m_folder).constData(), &info) != 0)
        m_outcome.writeFailure = WriteFailure::Gone;
    m_writer->rollback();
}

// Writes one batch: the catalogue first, then the records of exactly the
// rows written. A batch the catalogue refuses leaves no record and is
// reported as unwritten.
void Scan::flush(std::vector<Write> &writes)
{
    const bool catalogueWrites = std::any_of(writes.begin(), writes.end(), [](const Write &w) {
        return w.kind == Write::Insert || w.kind == Write::Update || w.kind == Write::Remove;
    });
    std::vector<char> applied(writes.size(), 0);
    if (catalogueWrites && !m_writesFailed) {
        m_watch.quiet = true;
        bool ok = m_writer->beginImmediate();
        if (ok) {
            // Another connection wrote since the names were read: a name it
            // added must not get a second row.
            const qint64 version = m_writer->dataVersion();
            if (version != m_dataVersion) {
                m_dataVersion = version;
                m_outcome.othersWrote = true;
                ok = reread();
            }
        }
        size_t sinceProgress = 0;
        for (size_t i = 0; ok && i < writes.size(); ++i) {
            Write &write = writes[i];
            switch (write.kind) {
            case Write::Insert:
                if (m_present.contains(write.key))
                    break; // catalogued by another scan meanwhile
                write.rowid = m_writer->insert(write.tags, write.name);
                applied[i] = !m_writer->failed();
                break;
            case Write::Update:
                applied[i] = m_writer->update(write.rowid, write.key, write.tags) == 1;
                break;
            case Write::Remove:
                applied[i] = m_writer->remove(write.rowid, write.key) == 1;
                if (++sinceProgress >= deletesPerProgress) {
                    sinceProgress = 0;
                    m_watch.quiet = false;
                    if (!call(m_watch.done)) {
                        writes.erase(writes.begin() + qsizetype(i) + 1, writes.end()); // the rest: next scan
                        applied.resize(i + 1);
                    }
                    m_watch.quiet = true;
                }
                break;
            case Write::RecordOnly:
            case Write::ForgetRecord:
                break;
            }
            ok = !m_writer->failed();
        }
        if (ok)
            ok = m_writer->commit();
        m_watch.quiet = false;
        if (!ok) {
            writeFailed();
            std::fill(applied.begin(), applied.end(), 0);
        }
    }

    // The records follow the catalogue; if they cannot be written, the
    // files are only read once more next time.
    if (m_recordsOpen && !m_writesFailed && m_records.begin()) {
        for (size_t i = 0; i < writes.size(); ++i) {
            const Write &write = writes[i];
            if (write.kind == Write::RecordOnly)
                m_records.put(write.key, write.record);
            else if (write.kind == Write::ForgetRecord || (write.kind == Write::Remove && applied[i] && write.forget))
                m_records.remove(write.key);
            else if (applied[i] && write.kind != Write::Remove)
                m_records.put(write.key, write.record);
        }
        if (!m_records.commit())
            m_records.rollback();
    }

    for (size_t i = 0; i < writes.size(); ++i) {
        Write &write = writes[i];
        const bool kept = applied[i] != 0;
        ScanChanges &changes = kept ? m_outcome.changes : m_outcome.unwritten;
        switch (write.kind) {
        case Write::Insert:
            if (kept || m_writesFailed) {
                changes.added.append({kept ? write.rowid : 0, std::move(write.tags), std::move(write.name)});
                if (kept)
                    ++m_outcome.added;
            }
            break;
        case Write::Update:
            if (kept || m_writesFailed) {
                changes.updated.append({write.rowid, std::move(write.tags), std::move(write.name)});
                if (kept)
                    ++m_outcome.updated;
            }
            break;
        case Write::Remove:
            if (kept || m_writesFailed)
                changes.removed.append(write.rowid);
            if (kept && write.counted)
                ++m_outcome.removed;
            break;
        default:
            break;
        }
    }
    writes.clear();
}

ScanOutcome Scan::run(const QString &catalogueFile)
{
    ScanOutcome &outcome = m_outcome;
    if (!m_db) {
        outcome.catalogueError = QStringLiteral("not an SQLite catalogue");
        return outcome;
    }
    const std::optional<timespec> previousMark = ScanMark::readMark(catalogueFile);
    const timespec start = ScanMark::scanStart();
    const auto putBackMark = [&] {
        if (previousMark)
            ScanMark::setMark(catalogueFile, *previousMark);
    };
    m_watch.progress = &m_progress;
    m_watch.sinceCall.start();
    sqlite3_progress_handler(m_db, 4000, &StatementWatch::handler, &m_watch);
    struct HandlerOff
    {
        sqlite3 *db;
        ~HandlerOff() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } handlerOff{m_db};

    // Data, not code: a view or trigger would run inside our statements.
    outcome.catalogueCheck = secureCatalogueConnection(m_db, -1);
    if (!outcome.catalogueCheck.ok()) {
        outcome.catalogueError = outcome.catalogueCheck.readable
                                     ? QStringLiteral("the catalogue holds statements of its own: ")
                                           + outcome.catalogueCheck.describe()
                                     : outcome.catalogueCheck.error;
        putBackMark();
        return outcome;
    }
    m_writer = std::make_unique<CatalogueWriter>(m_db);
    // A catalogue that cannot be read is not an empty one: reading every
    // file again would add a second row for each.
    if (!m_writer->createTable() || !readCatalogue()) {
        if (m_watch.cancelled)
            outcome.cancelled = true;
        else
            outcome.catalogueError = m_writer->errorMessage();
        putBackMark();
        return outcome;
    }

    ListingOptions listingOptions;
    listingOptions.includeSubfolders = m_options.includeSubfolders;
    listingOptions.caseInsensitive = m_options.caseInsensitive;
    // One opening of the folder for the listing and every read: on a phone
    // each opening lists the folder whole again.
    ScopedFd folderFd;
    std::optional<FolderListing> listed = listAside(&folderFd, listingOptions);
    if (!listed) {
        outcome.cancelled = true;
        putBackMark();
        return outcome;
    }
    const FolderListing &listing = *listed;
    if (!listing.error.isEmpty()) {
        outcome.listingError = listing.error;
        putBackMark();
        return outcome;
    }
    for (const QByteArray &link : listing.linksOutside)
        outcome.linksOutside.append(catalogueNameFromBytes(link));
    for (const FolderListing::Unreadable &folder : listing.unreadable)
        outcome.unreadableFolders.append(
            {catalogueNameFromBytes(folder.path), QString::fromLocal8Bit(std::strerror(folder.error))});
    std::sort(outcome.linksOutside.begin(), outcome.linksOutside.end());

    readRecords();
    const std::vector<Work> work = plan(listing, previousMark);
    if (m_options.onlyNames) {
        // Only the named files' rows and records are this scan's to touch.
        m_doubles.clear();
        m_dropped.clear();
        m_staleRecords.clear();
    }
    outcome.total = int(work.size());
    outcome.doublesRemoved = int(m_doubles.size());
    outcome.rowsDropped = int(m_dropped.size());

    if (!call(0) || !prune()) {
        outcome.cancelled = true;
        putBackMark();
        return outcome;
    }

    std::vector<QByteArray> paths;
    paths.reserve(work.size());
    for (const Work &item : work)
        paths.push_back(item.path);
    // A duplicate asks the device nothing; the reads may outlive this scan.
    const int dirFd = ::fcntl(folderFd.get(), F_DUPFD_CLOEXEC, 0);
    if (dirFd < 0) {
        outcome.listingError = QString::fromLocal8Bit(std::strerror(errno));
        putBackMark();
        return outcome;
    }
    ParallelReads reads(dirFd, std::move(paths));

    std::vector<Write> batch;
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    int done = 0;
    int named = -1;
    while (!m_watch.cancelled && done < outcome.total) {
        if (m_options.reading && done != named) {
            m_options.reading(work[size_t(done)].name);
            named = done;
        }
        reads.keepBusy(done);
        SongRead song;
        if (!reads.take(done, m_progress ? waitSliceMs : 1000, &song)) {
            if (!reads.starved(done))
                call(done);
            continue;
        }
        const Work &item = work[size_t(done)];
        Write write{item.rowid ? Write::Update : Write::Insert};
        write.rowid = item.rowid;
        write.key = item.key;
        write.name = item.name;
        if (!song.tags) {
            // An unreadable file has no row; one that was catalogued loses
            // its row, which no longer tells what the file holds.
            ++outcome.skipped;
            if (item.rowid) {
                write.kind = Write::Remove;
                batch.push_back(std::move(write));
            } else if (song.opened) {
                // Read whole and no song: not read again until it changes.
                write.kind = Write::RecordOnly;
                write.record.size = item.size;
                write.record.mtimeNs = item.mtimeNs;
                write.record.song = false;
                batch.push_back(std::move(write));
            }
        } else {
            write.tags = std::move(*song.tags);
            write.record.size = item.size;
            write.record.mtimeNs = item.mtimeNs;
            write.record.lyrics = song.lyrics;
            batch.push_back(std::move(write));
        }
        ++done;
        if (sinceFlush.elapsed() >= m_options.batchMs) {
            flush(batch);
            sinceFlush.restart();
        }
        call(done);
    }
    flush(batch);
    outcome.cancelled = m_watch.cancelled;

    // The mark moves to this scan's start only when every row is as fresh as
    // that: a changed file left unread by Cancel must be read next time.
    // New files left unread have no row and are new again next time.
    const bool changedLeft = std::any_of(work.begin() + done, work.end(), [](const Work &item) { return item.rowid; });
    if (changedLeft || m_writesFailed || m_options.onlyNames)
        putBackMark();
    else
        ScanMark::setMark(catalogueFile, start);
    return outcome;
}

} // namespace

ScanOutcome scanFolder(Catalogue &catalogue, const QString &folder, const QString &catalogueFile,
                       const ScanProgress &progress, const ScanOptions &options)
{
    Scan scan(catalogue, folder, progress, options);
    return scan.run(catalogueFile);
}
