#include "core/folderscan.h"

#include "core/catalogue.h"
#include "core/tagreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString catalogueFileName = QStringLiteral("musicInfo.db");
const QString lyricMark = QStringLiteral(".lrc");

// Groups the scan's writes: one commit per statement costs a file sync each,
// which dominates a first scan. Committing about once a second keeps an
// interrupted scan's loss small; the next scan redoes whatever was lost.
class BatchedWrites
{
public:
    explicit BatchedWrites(Catalogue &catalogue)
        : m_catalogue(catalogue)
        , m_open(catalogue.beginTransaction())
    {
        m_timer.start();
    }
    ~BatchedWrites() { finish(); }

    void afterWrite()
    {
        if (m_timer.elapsed() < 1000)
            return;
        finish();
        m_open = m_catalogue.beginTransaction();
        m_timer.restart();
    }

    void finish()
    {
        if (m_open && !m_catalogue.commitTransaction() && m_error.isEmpty())
            m_error = m_catalogue.lastError();
        m_open = false;
    }

    void noteFailure()
    {
        if (m_error.isEmpty())
            m_error = m_catalogue.lastError();
    }
    QString error() const { return m_error; }

private:
    Catalogue &m_catalogue;
    bool m_open;
    QElapsedTimer m_timer;
    QString m_error;
};

} // namespace

QStringList listFolderFiles(const QString &folder, QString *error)
{
    // readdir's entry types spare a stat per file (QDir stats every entry);
    // only links and unknown types are looked at, following links, so that
    // links to files count and broken links, devices, sockets and pipes do not.
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return names;
    }
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) { // a failing device, not the end of the folder
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(errno));
                names.clear();
            }
            break;
        }
        if (entry->d_name[0] == '.') // hidden names, "." and ".."
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

ScanPlan planScan(QStringList folderNames, QStringList catalogued)
{
    std::sort(folderNames.begin(), folderNames.end());
    std::sort(catalogued.begin(), catalogued.end());

    const QSet<QString> inFolder(folderNames.cbegin(), folderNames.cend());
    ScanPlan plan;
    QSet<QString> stillThere;
    for (const QString &name : std::as_const(catalogued)) {
        if (inFolder.contains(name))
            stillThere.insert(name);
        else if (plan.vanished.isEmpty() || plan.vanished.constLast() != name)
            plan.vanished.append(name);
    }

    bool catalogueFileSeen = false;
    for (const QString &name : std::as_const(folderNames)) {
        if (stillThere.contains(name) || name.contains(lyricMark))
            continue;
        if (!catalogueFileSeen && name == catalogueFileName) {
            catalogueFileSeen = true;
            continue;
        }
        plan.toRead.append(name);
    }
    return plan;
}

ScanOutcome scanFolder(Catalogue &catalogue, const QString &folder, const ScanProgress &progress)
{
    ScanOutcome outcome;
    catalogue.createTable();
    const QStringList catalogued = catalogue.fileNames();
    const QStringList inFolder = listFolderFiles(folder, &outcome.listingError);
    if (!outcome.listingError.isEmpty())
        return outcome;
    const ScanPlan plan = planScan(inFolder, catalogued);
    outcome.total = int(plan.toRead.size());

    BatchedWrites writes(catalogue);
    if (!plan.vanished.isEmpty() && catalogue.prepareRemove()) {
        for (const QString &name : plan.vanished) {
            if (catalogue.removePrepared(name))
                ++outcome.removed;
            else
                writes.noteFailure();
            writes.afterWrite();
        }
    }

    if (progress && !progress(0, outcome.total)) {
        outcome.cancelled = true;
    } else if (!plan.toRead.isEmpty()) {
        const bool prepared = catalogue.prepareInsert();
        if (!prepared)
            writes.noteFailure();
        const QString prefix = folder + QLatin1Char('/');
        for (int i = 0; i < outcome.total; ++i) {
            const QString &name = plan.toRead.at(i);
            const std::optional<SongTags> tags = readTags(prefix + name);
            if (!tags)
                ++outcome.skipped;
            else if (prepared && catalogue.insertPrepared(*tags, name))
                ++outcome.added;
            else if (prepared)
                writes.noteFailure();
            writes.afterWrite();
            if (progress && !progress(i + 1, outcome.total)) {
                outcome.cancelled = true;
                break;
            }
        }
    }
    writes.finish();
    outcome.writeError = writes.error();
    return outcome;
}
