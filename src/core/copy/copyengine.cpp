#include "copy/copyengine.h"

#include "copy/copyconvert.h"
#include "copy/copyfolders.h"
#include "copy/copyjournal.h"
#include "copy/copywrite.h"
#include "base/filenames.h"
#include "base/log.h"

#include <QFile>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What became of one item, filled in by whoever carried it out.
struct ItemResult
{
    bool done = false;
    bool reached = true;    // false: cancelled or stopped before this item
    bool attempted = false; // a copy was tried (else the plan's action is reported)
    int error = 0;
    bool existed = false;
    bool lyricTried = false;
    int lyricError = 0;
    bool lyricExisted = false;
    QString reason; // of a conversion that failed, or what it left behind
};

// Flushing waits on the disk; several files flushed at once share the
// file system's journal commits (and a device's cache flushes), which makes
// a copy of many files about as fast as cp followed by one sync.
constexpr int filesInFlight = 32;

bool copiesSomething(CopyPlan::Item::Action action)
{
    return action == CopyPlan::Item::Audio || action == CopyPlan::Item::AudioLyric
        || action == CopyPlan::Item::LyricOnly;
}

// Whether a failed folder flush says nothing about the data (the file
// system cannot flush folders) rather than that it may be lost.
bool flushUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

QString inFolder(const QString &folder, const QByteArray &relative)
{
    return relative.isEmpty() ? folder : folder + QLatin1Char('/') + QFile::decodeName(relative);
}

// The folders a copy wrote into, and the parents of those it created: their
// entries reach the storage before the copy counts as done.
QList<QByteArray> foldersToFlush(const QSet<QByteArray> &written, const QList<QByteArray> &created)
{
    QSet<QByteArray> all = written;
    for (const QByteArray &folder : created)
        all.insert(splitName(folder).folder);
    QList<QByteArray> sorted(all.cbegin(), all.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Logs what the plan decided for an item that was not copied.
SongResult plannedResult(const CopyPlan::Item &item)
{
    switch (item.action) {
    case CopyPlan::Item::Refuse:
        switch (item.refusal) {
        case SongResult::UnsafeName:
            logLine(LogLevel::Warn) << "Refusing unsafe file name" << item.name;
            break;
        case SongResult::CatalogueFile:
            logLine(LogLevel::Warn) << "Refusing the catalogue's own file" << item.name;
            break;
        case SongResult::LeadsOutside:
            logLine(LogLevel::Warn) << "Refusing a link that leads outside the folder" << item.source;
            break;
        case SongResult::TooBig:
            logLine(LogLevel::Warn) << "File too big for the target, skipping" << item.source << item.size;
            break;
        default:
            logLine(LogLevel::Warn) << "No name the target takes, skipping" << item.source;
            break;
        }
        return item.refusal;
    case CopyPlan::Item::Exists:
        logLine(LogLevel::Warn) << "File existed, skipping" << item.destination;
        return SongResult::AlreadyThere;
    case CopyPlan::Item::NoLyrics:
        logLine(LogLevel::Warn) << "Lyric file not found, skipping" << lyricPathFor(item.source);
        return SongResult::NoLyrics;
    default:
        return SongResult::NotReached;
    }
}

} // namespace

QStringList CopyOutcome::heldForLyrics() const
{
    QStringList names;
    for (const SongOutcome &song : songs) {
        if (song.result == SongResult::NoLyrics)
            names << song.name;
    }
    return names;
}

QList<SongOutcome> CopyOutcome::renamedSongs() const
{
    QList<SongOutcome> renamed;
    for (const SongOutcome &song : songs) {
        if (song.renamed() && song.result == SongResult::Copied)
            renamed << song;
    }
    return renamed;
}

QStringList CopyOutcome::namesOnTarget() const
{
    QStringList names;
    for (const SongOutcome &song : songs) {
        if (song.result == SongResult::Copied || song.result == SongResult::AlreadyThere
            || song.result == SongResult::LyricCompleted || song.result == SongResult::NotConfirmed)
            names << (song.targetName.isEmpty() ? song.name : song.targetName);
    }
    return names;
}

CopyOutcome executeCopy(const CopyPlan &plan, const CopyProgress &progress)
{
    CopyOutcome outcome;
    outcome.toDevice = plan.toDevice;
    outcome.maxFileSize = plan.targetKind.maxFileSize;
    outcome.repairs = plan.repairs;
    if (plan.unavailable != CopyPlan::None) {
        outcome.stopped = plan.unavailable;
        outcome.notReached = plan.requested;
        return outcome;
    }
    const int total = int(plan.items.size());
    if (total == 0 || !plan.folders)
        return outcome;
    CopyFolders &folders = *plan.folders;
    const int sourceRoot = folders.source.root();
    for (const CopyPlan::Item &item : plan.items) {
        SongOutcome song;
        song.name = item.name;
        song.targetName = item.targetName;
        song.converted = item.convert;
        outcome.songs.append(song);
    }

    if (const CopyPlan::Side side = folders.lost()) {
        folders.logLost(side);
        outcome.notReached = total;
        outcome.stopped = side;
        return outcome;
    }

    // How this folder is written is settled here, once.
    int methodError = 0;
    QSet<QByteArray> written; // folders (relative to the target) the copy writes into
    if (plan.filesToCopy > 0) {
        // A kind that takes no file at all: the probe of our own says why.
        const FolderKind &kind = plan.targetKind;
        outcome.method = kind.probed && kind.canCreate ? writeMethodFor(kind)
                                                       : probeWriteMethod(folders.target.root(), &methodError);
        QSet<QByteArray> leftoverFolders{QByteArray()};
        for (const CopyPlan::Item &item : plan.items) {
            if (copiesSomething(item.action))
                leftoverFolders.insert(splitName(item.targetFile).folder);
        }
        for (const QByteArray &folder : leftoverFolders) {
            int error = 0;
            const int fd = folders.target.open(folder, &error);
            if (fd >= 0)
                removeLeftovers(fd, inFolder(folders.targetPath, folder));
        }
    }
    std::unique_ptr<WriteJournal> journal;
    if (outcome.method == WriteMethod::Direct && plan.filesToCopy > 0 && methodError == 0)
        journal = std::make_unique<WriteJournal>(plan.targetIdentity.key());

    std::vector<ItemResult> results(static_cast<size_t>(total));
    std::mutex mutex;
    std::condition_variable changed;
    QThreadPool flushers;
    flushers.setMaxThreadCount(filesInFlight);

    CopyPlan::Side lostSide = CopyPlan::None;
    int lostSongs = 0; // not copied because a folder went away
    int reported = 0;  // results handled so far, in input order
    std::atomic_int finished{0}; // results in, in any order
    // Set when the plan converts songs: answers the window while waiting.
    std::function<void()> tick;

    // Logs and records results in input order, as far as they are done;
    // with `wait`, waits for the next one first.
    const auto handleResults = [&](bool wait) {
        for (;;) {
            ItemResult result;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (reported >= total)
                    return;
                while (wait && !results[size_t(reported)].done) {
                    // Conversions take seconds: the window is answered meanwhile.
                    if (!tick) {
                        changed.wait(lock, [&] { return results[size_t(reported)].done; });
                        break;
                    }
                    lock.unlock();
                    tick();
                    lock.lock();
                    changed.wait_for(lock, std::chrono::milliseconds(50));
                }
                if (!results[size_t(reported)].done)
                    return;
                result = results[size_t(reported)];
            }
            wait = false;
            const CopyPlan::Item &item = plan.items.at(reported);
            SongOutcome &song = outcome.songs[reported++];
            if (!result.reached)
                continue;
            if (!result.attempted) {
                song.result = plannedResult(item);
                continue;
            }
            const bool lyricOnly = item.action == CopyPlan::Item::LyricOnly;
            if (result.error != 0) {
                // A failure because the folder went away is one of the songs
                // the folder line counts, not a line of its own.
                if (lostSide == CopyPlan::None)
                    lostSide = folders.lost();
                if (lostSide != CopyPlan::None) {
                    ++lostSongs;
                } else if (lyricOnly) {
                    song.result = SongResult::AlreadyThere;
                    if (!result.existed) {
                        song.lyric = LyricResult::Failed;
                        song.lyricError = result.error;
                        logLine(LogLevel::Warn) << "Lyric copy failed" << item.lyricDestination
                                                << copyErrorName(result.error);
                    }
                } else if (result.existed) {
                    song.result = SongResult::AlreadyThere;
                    logLine(LogLevel::Warn) << "File existed, skipping" << item.destination;
                } else if (result.error == ConversionFailed) {
                    song.result = SongResult::Failed;
                    song.error = result.error;
                    song.reason = result.reason;
                    logLine(LogLevel::Warn) << "Conversion failed" << item.source << result.reason;
                } else if (result.error == NameNotAllowed || result.error == LeadsOutside) {
                    song.result = result.error == NameNotAllowed ? SongResult::NameNotAllowed : SongResult::LeadsOutside;
                    logLine(LogLevel::Warn) << "Copy refused" << item.destination << copyErrorName(result.error);
                } else {
                    song.result = SongResult::Failed;
                    song.error = result.error;
                    logLine(LogLevel::Warn) << "Copy failed" << item.destination << copyErrorName(result.error);
                }
                continue;
            }
            if (lyricOnly) {
                song.result = SongResult::LyricCompleted;
                song.lyric = LyricResult::Copied;
                logLine(LogLevel::Info) << "Added the missing lyric file" << item.lyricDestination;
                continue;
            }
            song.result = SongResult::Copied;
            ++outcome.copied;
            if (!result.reason.isEmpty())
                logLine(LogLevel::Warn) << "Converted" << item.destination << result.reason;
            if (!result.lyricTried)
                continue;
            // A lyric file already in the target is the user's own: kept.
            if (result.lyricError == 0) {
                song.lyric = LyricResult::Copied;
            } else if (result.lyricExisted) {
                song.lyric = LyricResult::KeptExisting;
            } else {
                song.lyric = LyricResult::Failed;
                song.lyricError = result.lyricError;
                logLine(LogLevel::Warn) << "Lyric copy failed" << item.lyricDestination
                                        << copyErrorName(result.lyricError);
            }
        }
    };
    const auto finish = [&](int i, const ItemResult &result) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            results[size_t(i)] = result;
            results[size_t(i)].done = true;
        }
        ++finished;
        changed.notify_all();
    };

    // Declared after what its workers use, so that it waits for them first.
    std::unique_ptr<ConversionQueue> conversions;
    if (plan.conversions > 0 && methodError == 0) {
        conversions = std::make_unique<ConversionQueue>(sourceRoot, outcome.method, journal.get(), plan.conversion);
        tick = [&] {
            if (!outcome.cancelled && progress && !progress(finished, total, conversions->current())) {
                outcome.cancelled = true;
                conversions->cancel();
            }
        };
    }

    int started = 0;
    for (; started < total; ++started) {
        const int i = started;
        const CopyPlan::Item &item = plan.items.at(i);
        if (conversions && item.convert) {
            while (!conversions->hasRoom() && !outcome.cancelled) {
                handleResults(false);
                tick();
                conversions->waitForChange(50);
            }
        }
        if (outcome.cancelled
            || (progress && !progress(conversions ? finished.load() : i, total, displayFileName(item.name)))) {
            outcome.cancelled = true;
            break;
        }
        handleResults(i - reported >= filesInFlight);
        if (outcome.cancelled)
            break;
        if (!copiesSomething(item.action)) {
            finish(i, ItemResult());
            continue;
        }
        // The folder path must still lead to the directory held open: an
        // unmounted device or a removed folder stops the copy here.
        if (lostSide == CopyPlan::None)
            lostSide = folders.lost();
        if (lostSide != CopyPlan::None)
            break;

        ItemResult result;
        result.attempted = true;
        result.error = methodError;
        const SplitName song = splitName(item.targetFile);
        const int dir = result.error ? -1 : folders.target.make(song.folder, &result.error);
        if (result.error != 0) {
            finish(i, result);
            continue;
        }
        written.insert(song.folder);
        if (conversions && item.convert && item.action != CopyPlan::Item::LyricOnly) {
            conversions->start(item, dir, [&finish, i, result](const ConvertedCopy &converted) mutable {
                result.reached = !converted.cancelled;
                result.error = converted.error;
                result.existed = converted.existed;
                result.lyricTried = converted.lyricTried;
                result.lyricError = converted.lyricError;
                result.lyricExisted = converted.lyricExisted;
                result.reason = converted.reason;
                finish(i, result);
            });
            continue;
        }
        const SplitName lyricName = splitName(item.targetLyricFile);

        // The data goes into the target here, one file after the other (a
        // FAT device then allocates each file in one piece); the flush and
        // the naming run beside the next files.
        auto file = std::make_shared<PendingFile>();
        if (item.action == CopyPlan::Item::LyricOnly) {
            result.error = startCopy(sourceRoot, item.lyricFile, dir, lyricName.file, outcome.method, journal.get(),
                                     item.targetLyricFile, *file, &result.existed);
        } else {
            result.error = startCopy(sourceRoot, item.file, dir, song.file, outcome.method, journal.get(),
                                     item.targetFile, *file, &result.existed);
        }
        if (result.error != 0) {
            finish(i, result);
            continue;
        }
        // The lyric file's data travels with its song, but it is named only
        // once the song is: a full device never keeps a lonely one.
        std::shared_ptr<PendingFile> lyric;
        if (item.action == CopyPlan::Item::AudioLyric) {
            lyric = std::make_shared<PendingFile>();
            result.lyricTried = true;
            result.lyricError = startCopy(sourceRoot, item.lyricFile, dir, lyricName.file, outcome.method,
                                          journal.get(), item.targetLyricFile, *lyric, &result.lyricExisted);
            if (result.lyricError != 0)
                lyric.reset();
        }
        flushers.start([&finish, i, file, lyric, result]() mutable {
            // Its write-back starts now, so the song's flush commits both.
            if (lyric && lyric->method != WriteMethod::Direct)
                ::sync_file_range(lyric->out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
            result.error = finishCopy(*file, &result.existed);
            if (result.error == 0 && lyric)
                result.lyricError = finishCopy(*lyric, &result.lyricExisted);
            file.reset(); // closes and cleans up before the result is seen
            lyric.reset();
            finish(i, result);
        });
    }
    // Songs never started count as not reached; finish what was started.
    ItemResult notReached;
    notReached.reached = false;
    for (int i = started; i < total; ++i)
        finish(i, notReached);
    while (reported < total)
        handleResults(true);
    flushers.waitForDone();
    conversions.reset();
    journal.reset();

    if (outcome.cancelled) {
        // Those never started, and conversions the cancel stopped.
        outcome.notReached = int(std::count_if(outcome.songs.cbegin(), outcome.songs.cend(), [](const SongOutcome &song) {
            return song.result == SongResult::NotReached;
        }));
    }
    if (lostSide != CopyPlan::None) {
        folders.logLost(lostSide);
        lostSongs += total - started;
        outcome.notReached = lostSongs;
        outcome.stopped = lostSide;
    }

    // The new names themselves reach the storage before the copy counts as
    // done; where a folder's flush fails, its songs may not be there.
    for (const QByteArray &folder : foldersToFlush(written, folders.target.created())) {
        int error = 0;
        const int fd = folders.target.open(folder, &error);
        if (fd >= 0 && ::fsync(fd) == 0)
            continue;
        error = fd >= 0 ? errno : error;
        if (flushUnsupported(error))
            continue;
        logLine(LogLevel::Warn) << "Flushing the target folder failed" << inFolder(folders.targetPath, folder)
                                << copyErrorName(error);
        if (outcome.flushError == 0)
            outcome.flushError = error;
        const QByteArray prefix = folder + '/';
        for (int i = 0; i < total; ++i) {
            SongOutcome &song = outcome.songs[i];
            const QByteArray songFolder = splitName(plan.items.at(i).targetFile).folder;
            if ((song.result != SongResult::Copied && song.result != SongResult::LyricCompleted)
                || !(folder.isEmpty() || songFolder == folder || songFolder.startsWith(prefix)))
                continue;
            if (song.result == SongResult::Copied)
                --outcome.copied;
            song.result = SongResult::NotConfirmed;
            song.error = error;
        }
    }
    if (progress && !outcome.cancelled && outcome.stopped == CopyPlan::None)
        progress(total, total, QString());
    return outcome;
}

QList<InterruptedWrite> finishInterruptedWrites(const QString &folder, const FolderIdentity &identity)
{
    const ScopedFd dir(openFolderAnchor(QFile::encodeName(folder)));
    if (dir.get() < 0 || !identity.isValid())
        return {};
    return finishInterruptedWritesAt(dir.get(), identity.key(), folder);
}

QByteArray copyErrorName(int error)
{
    switch (error) {
    case NotRegularFile:
        return "not a regular file";
    case WrittenSizeDiffers:
        return "written size differs from the source";
    case NoTemporaryName:
        return "no free temporary name";
    case LeadsOutside:
        return "leads outside the folder";
    case NameNotAllowed:
        return "name not allowed by the target";
    case NoJournal:
        return "journal of direct writes cannot be written";
    case ConversionFailed:
        return "conversion failed";
    default:
        return std::strerror(error);
    }
}
