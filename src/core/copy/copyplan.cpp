#include "copy/copyplan.h"

#include "convert/songconversion.h"
#include "copy/copyconvert.h"
#include "copy/copyfolders.h"
#include "copy/copyjournal.h"
#include "base/filenames.h"
#include "base/safeopen.h"
#include "copy/targetnames.h"

#include <QFile>
#include <QHash>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Room kept for the catalogue's growth: a row per song added, and a few
// pages for SQLite's own bookkeeping and rollback journal.
constexpr qint64 catalogueBytesPerSong = 256;
constexpr qint64 cataloguePages = 4 * 4096;

// A source file as planning sees it.
struct SourceEntry
{
    bool present = false; // an entry of that name exists
    bool regular = false; // ... and is (or links inside the folder to) a regular file
    bool outside = false; // ... or it, or a folder on its way, leads out of the folder
    qint64 size = -1;
    qint64 modifiedNs = 0;
};

SourceEntry inspect(FolderTree &tree, const QByteArray &relative)
{
    SourceEntry entry;
    const SplitName parts = splitName(relative);
    int error = 0;
    const int dir = tree.open(parts.folder, &error);
    if (dir < 0) {
        entry.outside = error == LeadsOutside;
        return entry;
    }
    struct stat st;
    if (::fstatat(dir, parts.file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return entry;
    entry.present = true;
    if (S_ISLNK(st.st_mode)) {
        // Followed only while it stays inside the folder.
        const OpenedFile file = openRegularBeneath(tree.root(), relative);
        if (!file.ok()) {
            entry.outside = file.outside;
            return entry;
        }
        st = file.info;
        ::close(file.fd);
    }
    entry.regular = S_ISREG(st.st_mode);
    if (entry.regular) {
        entry.size = st.st_size;
        entry.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return entry;
}

struct LyricCheck
{
    QSemaphore done;
    TagLyrics result = TagLyrics::Unreadable;
};

// Asks TagLib on a reader thread, so that a file that takes it seconds
// never keeps Cancel waiting. Empty when the progress asked to stop.
std::optional<TagLyrics> checkLyrics(int dirFd, const QByteArray &relative, const PlanProgress &progress, int done,
                                     int total)
{
    auto check = std::make_shared<LyricCheck>();
    // Its own descriptor: an abandoned read may outlive the plan's folders.
    const int dir = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dir < 0)
        return TagLyrics::Unreadable;
    tagReaderPool().start([check, dir, relative] {
        check->result = readSong(dir, relative, true).lyrics;
        ::close(dir);
        check->done.release();
    });
    while (!check->done.tryAcquire(1, 50)) {
        if (progress && !progress(done, total))
            return std::nullopt; // the read finishes on its own and is dropped
    }
    return check->result;
}

qint64 roundedUp(qint64 bytes, qint64 unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

CopyPlan planCopy(const CopyRequest &request, const PlanProgress &progress)
{
    CopyPlan plan;
    if (request.sourceFolder.isEmpty() || request.names.isEmpty() || request.targetFolder.isEmpty())
        return plan;
    plan.targetFolder = request.targetFolder;
    plan.toDevice = request.toDevice;
    plan.conversion = request.conversion;
    const int total = int(request.names.size());
    plan.requested = total;

    plan.folders = openCopyFolders(request, &plan.unavailable);
    if (plan.unavailable != CopyPlan::None) {
        plan.folders->logLost(plan.unavailable);
        return plan;
    }
    CopyFolders &folders = *plan.folders;
    plan.targetKind = request.targetKind ? *request.targetKind : learnFolderKind(request.targetFolder);
    const FolderKind &kind = plan.targetKind;
    plan.targetIdentity =
        request.targetIdentity.isValid() ? request.targetIdentity : identifyFolder(request.targetFolder, kind);
    // A short file a killed direct write left would pass for another song.
    plan.repairs = finishInterruptedWritesAt(folders.target.root(), plan.targetIdentity.key(), request.targetFolder);

    TargetNames targetNames(folders.target, kind);
    struct statvfs volume;
    const qint64 unit = ::fstatvfs(folders.target.root(), &volume) == 0 && volume.f_frsize > 0
        ? qBound(qint64(512), qint64(volume.f_frsize), qint64(1) << 20)
        : 4096;
    int songsAdded = 0;
    plan.items.reserve(total);

    for (const QString &name : request.names) {
        const int done = int(plan.items.size());
        if (progress && !progress(done, total)) {
            plan.cancelled = true;
            return plan;
        }
        CopyPlan::Item item;
        item.name = name;
        const auto refuse = [&](SongResult why) {
            item.action = CopyPlan::Item::Refuse;
            item.refusal = why;
            plan.items.append(item);
        };
        if (!isSafeRelativeName(name)) {
            refuse(SongResult::UnsafeName);
            continue;
        }
        item.file = fileNameBytes(name);
        item.source = request.sourceFolder + QLatin1Char('/') + displayFileName(name);
        if (isCatalogueFileName(name, true)) {
            refuse(SongResult::CatalogueFile);
            continue;
        }
        const SourceEntry audio = inspect(folders.source, item.file);
        if (audio.outside) {
            refuse(SongResult::LeadsOutside);
            continue;
        }
        item.size = audio.size;
        // A converted song lands under its new extension; one already there
        // under that name is the same song, whatever its size.
        const ConversionGuess conversion = audio.regular
            ? guessConversion(folders.source, item.file, request.conversion)
            : ConversionGuess();
        item.convert = conversion.convert;
        const qint64 landingBytes = item.convert
            ? estimatedConvertedBytes(conversion.seconds, audio.size, request.conversion)
            : audio.size;

        bool same = false;
        item.targetName = item.convert ? targetNames.landingName(convertedName(name, request.conversion), -1,
                                                                 kind.names, &same)
                                       : targetNames.landingName(name, audio.size, kind.names, &same);
        item.targetFile = fileNameBytes(item.targetName);
        item.destination = request.targetFolder + QLatin1Char('/') + displayFileName(item.targetName);
        if (item.targetName.isEmpty()) {
            refuse(SongResult::NameNotAllowed);
            continue;
        }
        if (isCatalogueFileName(item.targetName, true)) {
            refuse(SongResult::CatalogueFile);
            continue;
        }
        if (!same && kind.maxFileSize >= 0 && landingBytes > kind.maxFileSize) {
            refuse(SongResult::TooBig);
            continue;
        }

        const QByteArray lyricFile = lyricNameFor(item.file);
        qint64 lyricBytes = -1;                 // for plan.size
        std::optional<TagLyrics> tagLyrics;     // for plan.size
        const auto takeLyric = [&](const SourceEntry &lyric) {
            item.lyricFile = lyricFile;
            item.targetLyricFile = lyricNameFor(item.targetFile);
            item.lyricSource = request.sourceFolder + QLatin1Char('/') + QString::fromUtf8(lyricFile);
            item.lyricDestination = request.targetFolder + QLatin1Char('/') + QString::fromUtf8(item.targetLyricFile);
            item.bytes = qMax<qint64>(lyric.size, 0);
            lyricBytes = item.bytes;
        };
        if (same) {
            item.action = CopyPlan::Item::Exists;
            if (!request.ignoreLyric) {
                // A kill between a song and its lyric file: the lyric is added now.
                const SourceEntry lyric = inspect(folders.source, lyricFile);
                const QString targetLyric = catalogueNameFromBytes(lyricNameFor(item.targetFile));
                if (lyric.regular || lyric.outside)
                    lyricBytes = qMax<qint64>(lyric.size, 0);
                if ((lyric.regular || lyric.outside) && !targetNames.taken(targetLyric, QString())) {
                    item.action = CopyPlan::Item::LyricOnly;
                    takeLyric(lyric);
                }
            }
        } else if (request.ignoreLyric) {
            item.action = CopyPlan::Item::Audio;
        } else {
            const SourceEntry lyric = inspect(folders.source, lyricFile);
            if (lyric.regular || lyric.outside) {
                item.action = CopyPlan::Item::AudioLyric;
                takeLyric(lyric);
            } else {
                std::optional<TagLyrics> lyrics;
                if (audio.regular && request.knownLyrics)
                    lyrics = request.knownLyrics(name, audio.size, audio.modifiedNs);
                if (audio.regular && !lyrics) {
                    lyrics = checkLyrics(folders.source.root(), item.file, progress, done, total);
                    if (!lyrics) {
                        plan.cancelled = true;
                        return plan;
                    }
                }
                // Unreadable, untagged, lyrics in the tag, or not a regular
                // file: copied (or its failure reported).
                item.action = lyrics == TagLyrics::Absent ? CopyPlan::Item::NoLyrics : CopyPlan::Item::Audio;
                tagLyrics = lyrics;
            }
        }
        plan.size.addSong(landingBytes, lyricBytes, !request.ignoreLyric, tagLyrics);

        const bool song = item.action == CopyPlan::Item::Audio || item.action == CopyPlan::Item::AudioLyric;
        if (song || item.action == CopyPlan::Item::LyricOnly) {
            plan.roomNeeded += roundedUp(item.bytes, unit); // the lyric file's share
            if (song) {
                targetNames.claim(item.targetName, item.convert ? convertedName(name, request.conversion) : name);
                const qint64 audioBytes = qMax<qint64>(landingBytes, 0);
                plan.conversions += item.convert ? 1 : 0;
                plan.roomNeeded += roundedUp(audioBytes, unit);
                item.bytes += audioBytes;
                ++songsAdded;
            }
            plan.bytesNeeded += item.bytes;
            ++plan.filesToCopy;
        }
        plan.items.append(item);
    }

    if (songsAdded > 0) {
        plan.catalogueBytes = songsAdded * catalogueBytesPerSong + cataloguePages;
        // Where SQLite cannot work in place, the catalogue is written back
        // whole beside the old one.
        struct stat catalogue;
        if (kind.probed && !kind.canWriteInPlace
            && ::fstatat(folders.target.root(), QFile::encodeName(catalogueFileName()).constData(), &catalogue, 0) == 0)
            plan.catalogueBytes += catalogue.st_size;
    }
    plan.roomNeeded += plan.catalogueBytes;
    if (progress)
        progress(total, total);
    return plan;
}

void CopySize::addSong(qint64 audioBytes, qint64 lyricBytes, bool lyricsRequired, std::optional<TagLyrics> tagLyrics)
{
    if (lyricsRequired && lyricBytes < 0 && tagLyrics == TagLyrics::Absent) {
        ++heldForLyrics;
        return;
    }
    ++songs;
    bytes += qMax<qint64>(audioBytes, 0);
    if (lyricsRequired)
        bytes += qMax<qint64>(lyricBytes, 0);
}

qint64 freeSpaceFor(const QString &folder)
{
    // The nearest folder that exists: a target not made yet lands there.
    QByteArray path = QFile::encodeName(folder);
    struct stat st;
    while (!path.isEmpty() && ::stat(path.constData(), &st) != 0) {
        const int slash = path.lastIndexOf('/');
        if (errno != ENOENT || slash < 0)
            return -1;
        path.truncate(qMax(slash, 1));
    }
    return path.isEmpty() ? -1 : freeBytes(QFile::decodeName(path));
}
