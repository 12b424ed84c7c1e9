#include "scan/folderlisting.h"

#include "base/filenames.h"
#include "base/safeopen.h"
#include "tags/tagreader.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString lyricSuffix = QStringLiteral(".lrc");

bool endsWithNoCase(const char *name, size_t length, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    return length >= n && ::strncasecmp(name + length - n, suffix, n) == 0;
}

// Names never worth a stat: lyric side-car files and the catalogue's own,
// in any letter case (the copy refuses them so, on every folder).
bool leftOut(const char *name, size_t length)
{
    if (endsWithNoCase(name, length, ".lrc"))
        return true;
    if (length < 12 || ::strncasecmp(name, "musicinfo.db", 12) != 0)
        return false;
    return isCatalogueFileName(QString::fromUtf8(name, qsizetype(length)), true);
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A link's target, opened only to be looked at: O_PATH opens neither a FIFO
// nor a device. Resolution stays beneath the folder; an absolute link, which
// openat2 refuses outright, is checked by path instead.
int openLinkTarget(int rootFd, const QByteArray &relative)
{
#ifdef SYS_openat2
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, rootFd, relative.constData(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EXDEV))
        return int(fd);
#endif
    return openBeneath(rootFd, relative, O_RDONLY | O_NONBLOCK);
}

struct Pending
{
    QByteArray name;
    bool ok = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    bool known = false; // stat'ed already while listing (no type in the entry)
};

// One stat per file. A stat is a system call of a few microseconds; many
// thousands of them are a good part of a rescan, so idle reader threads take
// chunks too. This thread takes chunks as well and waits only for chunks
// others have begun: a pool busy with abandoned slow reads delays nothing.
void statAll(int rootFd, std::vector<Pending> &files)
{
    struct Shared
    {
        std::vector<Pending> *files = nullptr;
        int rootFd = -1;
        std::mutex mutex;
        std::condition_variable idle;
        size_t next = 0;
        int busy = 0;
        std::atomic<bool> done{false};
    };
    constexpr size_t chunk = 1024;
    const auto work = std::make_shared<Shared>();
    work->files = &files;
    work->rootFd = rootFd;
    const auto takeChunks = [](Shared &w) {
        for (;;) {
            size_t begin;
            {
                std::lock_guard<std::mutex> lock(w.mutex);
                if (w.done.load() || w.next >= w.files->size())
                    return;
                begin = w.next;
                w.next = std::min(w.files->size(), begin + chunk);
                ++w.busy;
            }
            const size_t end = std::min(w.files->size(), begin + chunk);
            for (size_t i = begin; i < end; ++i) {
                Pending &file = (*w.files)[i];
                if (file.known)
                    continue;
                struct stat info;
                file.ok = ::fstatat(w.rootFd, file.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISREG(info.st_mode);
                if (file.ok) {
                    file.size = info.st_size;
                    file.mtimeNs = nanoseconds(info.st_mtim);
                }
            }
            std::lock_guard<std::mutex> lock(w.mutex);
            if (--w.busy == 0)
                w.idle.notify_all();
        }
    };
    const size_t helpers = std::min<size_t>(size_t(std::max(1, QThread::idealThreadCount() - 1)), files.size() / chunk);
    for (size_t i = 0; i < helpers; ++i) {
        // A task that starts after the work is done finds nothing to take
        // and never touches the (by then gone) list.
        tagReaderPool().start([work, takeChunks] { takeChunks(*work); });
    }
    takeChunks(*work);
    std::unique_lock<std::mutex> lock(work->mutex);
    work->idle.wait(lock, [&] { return work->busy == 0; });
    work->done.store(true);
}

QByteArray joined(const QByteArray &folder, const char *name)
{
    return folder.isEmpty() ? QByteArray(name) : folder + '/' + name;
}

} // namespace

bool isLyricFileName(const QString &catalogueName)
{
    // An escaped name keeps its ASCII as it is, behind the final mark.
    const QStringView name = isEscapedName(catalogueName) ? QStringView(catalogueName).chopped(1)
                                                          : QStringView(catalogueName);
    return name.endsWith(lyricSuffix, Qt::CaseInsensitive);
}

bool hasAudioSuffix(const QByteArray &name)
{
    static const char *const suffixes[] = {".mp3", ".flac", ".m4a", ".m4b", ".mp4", ".aac", ".ogg", ".oga",
                                           ".opus", ".wma", ".wav", ".aif", ".aiff", ".ape", ".wv", ".mpc",
                                           ".tta", ".dsf", ".dff", ".mp2", ".spx", ".alac"};
    const size_t length = size_t(name.size());
    return std::any_of(std::begin(suffixes), std::end(suffixes),
                       [&](const char *suffix) { return endsWithNoCase(name.constData(), length, suffix); });
}

namespace {

// Runs `list` on the folder opened once, closed after.
template<typename List>
FolderListing withFolderOpen(const QString &folder, const List &list)
{
    const int rootFd = openFolderFd(QFile::encodeName(folder));
    if (rootFd < 0) {
        FolderListing listing;
        listing.error = QString::fromLocal8Bit(std::strerror(errno));
        return listing;
    }
    FolderListing listing = list(rootFd);
    ::close(rootFd);
    return listing;
}

} // namespace

FolderListing listFolder(const QString &folder, const ListingOptions &options)
{
    return withFolderOpen(folder, [&](int rootFd) { return listFolderAt(rootFd, options); });
}

FolderListing listFolderAt(int rootFd, const ListingOptions &options)
{
    FolderListing listing;
    std::vector<Pending> regular;
    std::vector<QByteArray> folders{QByteArray()};
    std::set<std::pair<dev_t, ino_t>> visited; // a bind mount inside the tree is not a loop
    while (!folders.empty() && listing.error.isEmpty()) {
        const QByteArray relative = folders.back();
        folders.pop_back();
        const int fd = relative.isEmpty() ? ::dup(rootFd)
                                          : openBeneath(rootFd, relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        struct stat self;
        if (fd < 0 || ::fstat(fd, &self) != 0) {
            // A sub-folder that vanished since its parent was read is no
            // error; one that cannot be read is skipped and named.
            const int error = errno;
            if (relative.isEmpty())
                listing.error = QString::fromLocal8Bit(std::strerror(error));
            else if (error != ENOENT && error != ENOTDIR && error != ELOOP)
                listing.unreadable.push_back({relative, error});
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        if (!visited.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            continue;
        }
        DIR *dir = ::fdopendir(fd);
        const auto cannotRead = [&](int error) {
            if (relative.isEmpty())
                listing.error = QString::fromLocal8Bit(std::strerror(error));
            else
                listing.unreadable.push_back({relative, error});
        };
        if (!dir) {
            cannotRead(errno);
            ::close(fd);
            continue;
        }
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) // a failing device, not the end of the folder
                    cannotRead(errno);
                break;
            }
            const char *name = entry->d_name;
            if (name[0] == '.') // hidden names, "." and ".."
                continue;
            unsigned char type = entry->d_type;
            struct stat info;
            bool statted = false;
            if (type == DT_UNKNOWN) {
                // A listing without types (phones over MTP name each entry
                // only): the stat that finds the type is the file's one stat,
                // since a second one costs a request to the device again.
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                statted = true;
                type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                if (options.includeSubfolders)
                    folders.push_back(joined(relative, name));
                continue;
            }
            if ((type != DT_REG && type != DT_LNK) || leftOut(name, std::strlen(name)))
                continue;
            if (type == DT_REG) {
                Pending file{joined(relative, name)};
                if (statted) {
                    file.ok = file.known = true;
                    file.size = info.st_size;
                    file.mtimeNs = nanoseconds(info.st_mtim);
                }
                regular.push_back(std::move(file));
                continue;
            }
            const QByteArray path = joined(relative, name);
            const int target = openLinkTarget(rootFd, path);
            if (target < 0) {
                if (errno == EXDEV)
                    listing.linksOutside.push_back(path);
                continue; // broken, or a loop of links
            }
            if (::fstat(target, &info) == 0 && S_ISREG(info.st_mode))
                listing.files.push_back({path, info.st_size, nanoseconds(info.st_mtim), true});
            ::close(target);
        }
        ::closedir(dir);
    }
    if (listing.error.isEmpty()) {
        statAll(rootFd, regular);
        listing.files.reserve(listing.files.size() + regular.size());
        for (Pending &file : regular) {
            if (file.ok)
                listing.files.push_back({std::move(file.name), file.size, file.mtimeNs, false});
        }
    } else {
        listing.files.clear();
        listing.linksOutside.clear();
        listing.unreadable.clear();
    }
    return listing;
}

QStringList listFolderFiles(const QString &folder, QString *error, const ListingOptions &options)
{
    FolderListing listing = listFolder(folder, options);
    if (error)
        *error = listing.error;
    QStringList names;
    names.reserve(qsizetype(listing.files.size()));
    for (const ListedFile &file : listing.files)
        names.append(catalogueNameFromBytes(file.name));
    std::sort(names.begin(), names.end());
    return names;
}

FolderListing listNamedFiles(const QString &folder, const QStringList &names, const ListingOptions &options)
{
    return withFolderOpen(folder, [&](int rootFd) { return listNamedFilesAt(rootFd, names, options); });
}

FolderListing listNamedFilesAt(int rootFd, const QStringList &names, const ListingOptions &options)
{
    FolderListing listing;
    listing.files.reserve(size_t(names.size()));
    for (const QString &name : names) {
        if (!isSafeRelativeName(name))
            continue;
        // The bytes, not the text: an escaped name's text ends in "/".
        const QByteArray bytes = fileNameBytes(name);
        if (!options.includeSubfolders && bytes.contains('/'))
            continue;
        bool hidden = false;
        for (const QByteArray &part : bytes.split('/'))
            hidden = hidden || part.startsWith('.');
        const QByteArray last = bytes.mid(bytes.lastIndexOf('/') + 1);
        if (hidden || leftOut(last.constData(), size_t(last.size())))
            continue;
        const OpenedFile file = openRegularBeneath(rootFd, bytes);
        if (!file.ok())
            continue;
        listing.files.push_back({bytes, qint64(file.info.st_size), nanoseconds(file.info.st_mtim), false});
        ::close(file.fd);
    }
    return listing;
}

SubfolderSongs countSongsInSubfolders(const QString &folder, int entryLimit, const std::atomic<bool> *stop)
{
    SubfolderSongs result;
    const int rootFd = openFolderFd(QFile::encodeName(folder));
    if (rootFd < 0)
        return result;
    std::vector<QByteArray> folders{QByteArray()};
    std::set<std::pair<dev_t, ino_t>> visited;
    int entries = 0;
    while (!folders.empty()) {
        const QByteArray relative = folders.back();
        folders.pop_back();
        const int fd = relative.isEmpty() ? ::dup(rootFd)
                                          : openBeneath(rootFd, relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        struct stat self;
        if (fd < 0 || ::fstat(fd, &self) != 0 || !visited.insert({self.st_dev, self.st_ino}).second) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        while (const dirent *entry = ::readdir(dir)) {
            if (stop && stop->load()) {
                result.stopped = true;
                result.complete = false;
                break;
            }
            if (++entries > entryLimit) {
                result.complete = false;
                break;
            }
            if (entry->d_name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info;
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_DIR)
                folders.push_back(joined(relative, entry->d_name));
            else if (type == DT_REG && !relative.isEmpty() && hasAudioSuffix(QByteArray(entry->d_name)))
                ++result.songs;
        }
        ::closedir(dir);
        if (!result.complete)
            break;
    }
    ::close(rootFd);
    return result;
}
