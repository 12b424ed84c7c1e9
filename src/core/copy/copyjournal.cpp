#include "copy/copyjournal.h"

#include "base/appdata.h"
#include "copy/copyfolders.h"
#include "copy/temporaries.h"
#include "base/filenames.h"
#include "base/log.h"
#include "base/safeopen.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void removeLeftovers(int dirFd, const QString &folder)
{
    DIR *listing = ::fdopendir(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return;
    ::rewinddir(listing);
    QList<QByteArray> dead;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        const pid_t owner = temporaryOwner(name);
        if (owner > 0 && owner != ::getpid() && !processRunning(owner))
            dead << name;
    }
    ::closedir(listing);
    for (const QByteArray &name : dead) {
        if (::unlinkat(dirFd, name.constData(), 0) == 0)
            logLine(LogLevel::Info) << "Removed leftover temporary file"
                                    << folder + QLatin1Char('/') + QFile::decodeName(name);
    }
}

namespace {

// One line per event: "+ <pid> <size> <name>" before a direct write,
// "- <pid> <name>" once it is whole; names percent-encoded (bytes kept).
struct JournalEntry
{
    qint64 pid = 0;
    qint64 size = 0;
    QByteArray name;
};

QByteArray addLine(qint64 pid, qint64 size, const QByteArray &name)
{
    return "+ " + QByteArray::number(pid) + ' ' + QByteArray::number(size) + ' ' + name.toPercentEncoding() + '\n';
}

// The journal's file. Looking for one creates nothing in the user's data
// folder; only a first entry does.
QString journalPath(const QString &identityKey, bool create)
{
    if (identityKey.isEmpty())
        return QString();
    const QString sub = QStringLiteral("journals");
    const QString dir = create ? appDataDir(sub) : appDataPath(sub);
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + identityKey + QStringLiteral(".journal");
}

// The journal's file, open and locked against other processes; unlocked
// when it goes.
class LockedJournal
{
public:
    LockedJournal(const QString &path, bool create) : m_path(path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        // Another process may remove the file between our open and our lock:
        // then it is opened again.
        for (int attempt = 0; attempt < 10 && !path.isEmpty(); ++attempt) {
            m_fd.reset(::open(encoded.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600));
            if (m_fd.get() < 0 || ::flock(m_fd.get(), LOCK_EX) != 0)
                break;
            struct stat st;
            if (::fstat(m_fd.get(), &st) == 0 && st.st_nlink > 0)
                return;
        }
        m_error = path.isEmpty() ? ENOENT : errno;
        m_fd.reset();
    }
    bool ok() const { return m_fd.get() >= 0; }
    int error() const { return m_error; }

    int append(const QByteArray &line, bool sync = false)
    {
        errno = 0;
        if (::lseek(m_fd.get(), 0, SEEK_END) < 0
            || ::write(m_fd.get(), line.constData(), size_t(line.size())) != line.size()
            || (sync && ::fdatasync(m_fd.get()) != 0))
            return errno ? errno : EIO;
        return 0;
    }

    // The entries still outstanding, in the order they were added. The file
    // is not this process's memory: an entry whose name is not one a copy
    // of ours writes (one that could lead out of the folder) is refused,
    // and goes with the next rewrite.
    QList<JournalEntry> outstanding()
    {
        QByteArray text;
        char buffer[16384];
        ::lseek(m_fd.get(), 0, SEEK_SET);
        for (ssize_t n; (n = ::read(m_fd.get(), buffer, sizeof buffer)) > 0;)
            text.append(buffer, int(n));
        QList<JournalEntry> entries;
        // A line cut short by a kill has no line feed: ignored.
        for (const QByteArray &line : text.left(text.lastIndexOf('\n') + 1).split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 4 && fields.at(0) == "+") {
                const QByteArray name = QByteArray::fromPercentEncoding(fields.at(3));
                if (isSafeRelativePath(name))
                    entries.append({fields.at(1).toLongLong(), fields.at(2).toLongLong(), name});
                else
                    logLine(LogLevel::Warn) << "Refusing unsafe file name" << QFile::decodeName(name)
                                            << "from the journal" << m_path;
            } else if (fields.size() == 3 && fields.at(0) == "-") {
                const qint64 pid = fields.at(1).toLongLong();
                const QByteArray name = QByteArray::fromPercentEncoding(fields.at(2));
                for (int i = 0; i < entries.size(); ++i) {
                    if (entries.at(i).pid == pid && entries.at(i).name == name) {
                        entries.removeAt(i);
                        break;
                    }
                }
            }
        }
        return entries;
    }

    // Keeps only `entries`; the file goes when there are none.
    void rewrite(const QList<JournalEntry> &entries)
    {
        if (entries.isEmpty()) {
            ::unlink(QFile::encodeName(m_path).constData());
            return;
        }
        QByteArray text;
        for (const JournalEntry &entry : entries)
            text += addLine(entry.pid, entry.size, entry.name);
        if (::ftruncate(m_fd.get(), 0) == 0)
            append(text);
    }

private:
    QString m_path;
    ScopedFd m_fd;
    int m_error = 0;
};

} // namespace

WriteJournal::WriteJournal(const QString &identityKey) : m_path(journalPath(identityKey, true)) {}

WriteJournal::~WriteJournal()
{
    if (!isValid())
        return;
    LockedJournal journal(m_path, false);
    if (journal.ok())
        journal.rewrite(journal.outstanding());
}

int WriteJournal::add(const QByteArray &name, qint64 size)
{
    LockedJournal journal(m_path, true);
    if (!journal.ok())
        return journal.error() ? journal.error() : EIO;
    // Flushed: it must outlast a crash of this computer while the device
    // keeps the file.
    return journal.append(addLine(::getpid(), size, name), true);
}

void WriteJournal::remove(const QByteArray &name)
{
    LockedJournal journal(m_path, false);
    if (journal.ok())
        journal.append("- " + QByteArray::number(qint64(::getpid())) + ' ' + name.toPercentEncoding() + '\n');
}

QList<InterruptedWrite> finishInterruptedWritesAt(int dirFd, const QString &identityKey, const QString &folder)
{
    QList<InterruptedWrite> finished;
    const QString path = journalPath(identityKey, false);
    if (path.isEmpty() || !QFile::exists(path))
        return finished;
    LockedJournal journal(path, false);
    if (!journal.ok())
        return finished;
    QList<JournalEntry> stillOpen;
    for (const JournalEntry &entry : journal.outstanding()) {
        const pid_t pid = pid_t(entry.pid);
        if (pid == ::getpid() || (pid > 0 && processRunning(pid))) {
            stillOpen << entry; // a copy in progress
            continue;
        }
        const SplitName parts = splitName(entry.name);
        ScopedFd parent(parts.folder.isEmpty() ? -1 : openBeneath(dirFd, parts.folder, O_RDONLY | O_DIRECTORY));
        const int parentFd = parts.folder.isEmpty() ? dirFd : parent.get();
        const bool outside = parentFd < 0 && errno == EXDEV;
        const QString shown = folder + QLatin1Char('/') + QFile::decodeName(entry.name);
        if (outside) {
            logLine(LogLevel::Warn) << "Refusing a name that leads outside the folder" << shown << "from the journal"
                                    << path;
            continue;
        }
        struct stat st;
        if (parentFd < 0 || ::fstatat(parentFd, parts.file.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(st.st_mode) || st.st_size > entry.size)
            continue; // gone, or not the file we wrote
        InterruptedWrite write;
        write.name = catalogueNameFromBytes(entry.name);
        write.expected = entry.size;
        write.found = st.st_size;
        if (st.st_size == entry.size) {
            write.fate = InterruptedWrite::Kept;
            logLine(LogLevel::Info) << "Interrupted copy had finished the file, kept" << shown;
        } else if (::unlinkat(parentFd, parts.file.constData(), 0) == 0) {
            write.fate = InterruptedWrite::Removed;
            logLine(LogLevel::Info) << "Interrupted copy left the file short, removed" << shown;
        } else {
            logLine(LogLevel::Warn) << "Cannot remove the short file an interrupted copy left" << shown;
            stillOpen << entry; // tried again next time
            continue;
        }
        finished << write;
    }
    journal.rewrite(stillOpen);
    return finished;
}
