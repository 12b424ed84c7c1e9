/*
 * Builds and removes a folder chain through directory descriptors, so each call below the base
 * folder gets one short name. The constructor steps down holding the current level's descriptor;
 * the destructor reopens the base folder and deletes contents before their parent. A failed step
 * ends the descent and leaves m_valid false.
 */
#include "longpaths.h"

#include <QFile>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes the folder `name` inside dirFd with all it holds.
void removeTreeAt(int dirFd, const char *name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // closedir() closes its descriptor, so it gets a duplicate; fd is still needed for the
        // deletions.
        if (DIR *dir = ::fdopendir(::dup(fd))) {
            QList<QByteArray> entries;
            while (const dirent *entry = ::readdir(dir)) {
                if (qstrcmp(entry->d_name, ".") && qstrcmp(entry->d_name, ".."))
                    entries << QByteArray(entry->d_name);
            }
            ::closedir(dir);
            for (const QByteArray &entry : entries) {
                // Without AT_REMOVEDIR this fails on a folder, which is then emptied recursively.
                if (::unlinkat(fd, entry.constData(), 0) != 0)
                    removeTreeAt(fd, entry.constData());
            }
        }
        ::close(fd);
    }
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

} // namespace

TooLongPath::TooLongPath(const QString &folder, const QByteArray &first)
    : m_folder(folder)
    , m_first(first)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QByteArray part = first;
    for (int level = 0; fd >= 0 && level < 22; ++level) {
        const bool made = ::mkdirat(fd, part.constData(), 0755) == 0;
        const int next = made ? ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
        // Names the next level: 'a' after level 0, 'u' after level 20. The 21 long names with
        // separators make 4221 bytes.
        part = QByteArray(200, char('a' + level % 26));
    }
    m_valid = fd >= 0;
    if (fd >= 0)
        ::close(fd);
}

TooLongPath::~TooLongPath()
{
    const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        removeTreeAt(fd, m_first.constData());
        ::close(fd);
    }
}
