/*
 * Puts one file into a target folder under its final name without replacing a file found there.
 * The work has two halves that share a PendingFile: startCopy, startCopyOf or startWriteHere fills
 * a temporary beside the final name, then finishCopy flushes it, checks its size and names it.
 * Direct has no temporary, so its whole write, with the journal entry around it, happens in the
 * first half. finishCopy is for a start that returned 0. Errors are errno values or negative
 * CopyErrorCode values, and 0 is success.
 */
#include "copy/copywrite.h"

#include "copy/copyjournal.h"
#include "copy/temporaries.h"
#include "base/fdio.h"
#include "base/safeopen.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_EXCL makes creation fail with EEXIST on a taken name, even a dangling symlink, so whatever was
// opened with these flags is ours to unlink.
constexpr int createFlags = O_CREAT | O_EXCL | O_WRONLY;

// Copies from the current offsets to the end of `in`. Returns 0 or an errno.
int copyData(int in, int out)
{
    // Null offsets make the kernel copy move both file offsets, so the plain loop can take over
    // midway. A 2.5 GiB file needs at least three calls of up to 1 GiB, then one returning 0 at
    // the end.
    bool kernelCopy = true;
    while (kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            return 0;
        if (n > 0)
            continue;
        switch (errno) {
        case EINTR:
            continue;
        case EXDEV:
        case EINVAL:
        case ENOSYS:
        case EOPNOTSUPP:
        case EBADF:
        case ETXTBSY:
        case EPERM:
            kernelCopy = false; // not possible between these files: plain loop
            break;
        default:
            // A real failure such as ENOSPC or EIO: the plain loop would meet it too.
            return errno;
        }
    }

    constexpr ssize_t bufferSize = 1 << 20;
    QByteArray buffer(bufferSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), size_t(bufferSize));
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (!writeAll(out, buffer.constData(), n))
            return errno;
    }
}

// The data reaches the storage before the name does: a cable pulled later
// never leaves a short file under the song's name.
int flushData(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Flushes, checks the written size and closes.
int completeWrite(ScopedFd &out, qint64 expected)
{
    // Expects the size the source had when opened. If 5,000,000 bytes were expected and the source
    // was cut to 4,000,000 meanwhile, the result is WrittenSizeDiffers. Closing is checked as
    // well, since some file systems report a failed write only then.
    if (const int error = flushData(out.get()))
        return error;
    struct stat st;
    if (::fstat(out.get(), &st) != 0)
        return errno;
    if (!out.close())
        return errno;
    return st.st_size == expected ? 0 : int(WrittenSizeDiffers);
}

int sourceError(const OpenedFile &source)
{
    if (source.outside)
        return LeadsOutside;
    if (source.notRegular)
        return NotRegularFile;
    return source.error;
}

// The error of a call that gave a new file its final name.
int namingError(int error, bool *existed)
{
    // A taken name is reported through `existed` as well as by EEXIST, so the caller can tell it
    // from other failures. `existed` may be null and is never cleared here.
    if (error == EEXIST) {
        if (existed)
            *existed = true;
        return error;
    }
    return isRefusedName(error) ? int(NameNotAllowed) : error;
}

// Writes the whole file under its final name; removes what it wrote on any
// failure. Returns 0 or the error.
int writeDirect(PendingFile &file, bool *existed)
{
    // Failing here returns before the cleanup below, so a file that already had this name is not
    // unlinked.
    ScopedFd out(openBeneath(file.toDir, file.toName, createFlags, 0644));
    if (out.get() < 0)
        return namingError(errno, existed);
    const int error = [&] {
        // copyData starts at the current offset, and the descriptor may have been read before.
        if (::lseek(file.in.get(), 0, SEEK_SET) != 0)
            return errno;
        if (const int copyError = copyData(file.in.get(), out.get()))
            return copyError;
        return completeWrite(out, file.size);
    }();
    if (error != 0) {
        out.reset();
        ::unlinkat(file.toDir, file.toName.constData(), 0);
    }
    return error;
}

// A fresh temporary beside the final name, as `file.out`.
int openTemporary(int toDir, int flags, PendingFile &file)
{
    for (int attempt = 0; attempt < 100 && file.out.get() < 0; ++attempt) {
        const QByteArray name = temporaryName();
        file.out.reset(openBeneath(toDir, name, flags, 0644));
        // The name is recorded only once the file is ours, because the destructor unlinks whatever
        // is recorded. EEXIST tries another name, up to 100 times.
        if (file.out.get() >= 0)
            file.temporary = name;
        else if (errno != EEXIST)
            return errno;
    }
    return file.out.get() < 0 ? int(NoTemporaryName) : 0;
}

} // namespace

WriteMethod writeMethodFor(const FolderKind &kind)
{
    // Ordered by how well an existing file is protected: the first two refuse a taken name in the
    // call itself, while Rename needs a separate check.
    if (kind.canLink)
        return WriteMethod::Link;
    if (kind.canRenameNoReplace)
        return WriteMethod::RenameNoReplace;
    if (kind.canRename)
        return WriteMethod::Rename;
    return WriteMethod::Direct;
}

// Tries the real calls on an empty file, in the order writeMethodFor prefers. `error` is written
// only when that file cannot be created, so the caller must set it to 0 first. Both names are
// unlinked whatever worked: a link leaves two, a rename one.
WriteMethod probeWriteMethod(int dirFd, int *error)
{
    const QByteArray first = temporaryName();
    const QByteArray second = temporaryName();
    ScopedFd probe(openBeneath(dirFd, first, createFlags, 0644));
    if (probe.get() < 0) {
        *error = errno;
        return WriteMethod::Direct;
    }
    probe.reset();
    WriteMethod method = WriteMethod::Direct;
    if (::linkat(dirFd, first.constData(), dirFd, second.constData(), 0) == 0)
        method = WriteMethod::Link;
    else if (::renameat2(dirFd, first.constData(), dirFd, second.constData(), RENAME_NOREPLACE) == 0)
        method = WriteMethod::RenameNoReplace;
    else if (::renameat(dirFd, first.constData(), dirFd, second.constData()) == 0)
        method = WriteMethod::Rename;
    ::unlinkat(dirFd, first.constData(), 0);
    ::unlinkat(dirFd, second.constData(), 0);
    return method;
}

PendingFile::~PendingFile()
{
    out.reset();
    // Still set after a failure, or after Link, where it is a second name of the finished song;
    // empty once a rename has used it up.
    if (!temporary.isEmpty())
        ::unlinkat(toDir, temporary.constData(), 0);
}

int startCopy(int sourceRoot, const QByteArray &sourceName, int toDir, const QByteArray &toName, WriteMethod method,
              WriteJournal *journal, const QByteArray &journalName, PendingFile &file, bool *existed)
{
    if (existed)
        *existed = false;
    const OpenedFile source = openRegularBeneath(sourceRoot, sourceName);
    if (!source.ok())
        return sourceError(source);
    return startCopyOf(source.fd, source.info.st_size, toDir, toName, method, journal, journalName, file, existed);
}

// Takes over `in` through `file`, also when it fails. Only Direct rewinds; otherwise `in` must
// stand at its start, or the size check in finishCopy fails.
int startCopyOf(int in, qint64 size, int toDir, const QByteArray &toName, WriteMethod method, WriteJournal *journal,
                const QByteArray &journalName, PendingFile &file, bool *existed)
{
    if (existed)
        *existed = false;
    file.toDir = toDir;
    file.toName = toName;
    file.method = method;
    file.in.reset(in);
    file.size = size;

    if (method == WriteMethod::Direct) {
        // One file at a time, in order: such mounts (MTP) serve one request
        // at a time anyway.
        if (!journal || journal->add(journalName, file.size) != 0)
            return NoJournal;
        const int error = writeDirect(file, existed);
        // Struck after a failure too, as writeDirect has then unlinked its file. Only a kill
        // between add and here leaves the entry standing.
        journal->remove(journalName);
        return error;
    }
    if (const int error = openTemporary(toDir, createFlags, file))
        return error;
    return copyData(file.in.get(), file.out.get());
}

// For content the caller produces itself. The caller must set file.size before finishCopy, which
// compares the written file with it. Direct is refused, having no temporary to write to.
int startWriteHere(int toDir, const QByteArray &toName, WriteMethod method, PendingFile &file)
{
    file.toDir = toDir;
    file.toName = toName;
    file.method = method;
    if (method == WriteMethod::Direct)
        return EINVAL;
    // Readable as well as writable; O_WRONLY is masked out first because the access modes are
    // values, not flags to combine.
    return openTemporary(toDir, (createFlags & ~O_WRONLY) | O_RDWR, file);
}

int finishCopy(PendingFile &file, bool *existed)
{
    if (file.method == WriteMethod::Direct)
        return 0; // written, flushed, checked and named in the first half
    if (const int error = completeWrite(file.out, file.size))
        return error;

    const char *temporary = file.temporary.constData();
    const char *final = file.toName.constData();
    int result = -1;
    switch (file.method) {
    case WriteMethod::Link:
        result = ::linkat(file.toDir, temporary, file.toDir, final, 0);
        break;
    case WriteMethod::RenameNoReplace:
        result = ::renameat2(file.toDir, temporary, file.toDir, final, RENAME_NOREPLACE);
        break;
    case WriteMethod::Rename:
        // Plain rename replaces: the name is checked free just before.
        if (existsAt(file.toDir, file.toName)) {
            // With `result` still -1, this takes the same error path as a link or rename that
            // found the name taken.
            errno = EEXIST;
            break;
        }
        result = ::renameat(file.toDir, temporary, file.toDir, final);
        break;
    case WriteMethod::Direct:
        break;
    }
    if (result == 0) {
        if (file.method != WriteMethod::Link)
            file.temporary.clear(); // it is the song now
        return 0;
    }
    // Saved at once, since the existsAt calls below may overwrite errno.
    const int error = errno;
    struct stat st;
    const bool temporaryGone = !existsAt(file.toDir, file.temporary);
    // A rename can report an error and still have taken effect, for instance on a network mount.
    // The temporary gone and a regular file of the full size under the final name count as
    // success. Link is left out, as linking never removes the temporary.
    if (file.method != WriteMethod::Link && temporaryGone && existsAt(file.toDir, file.toName, &st)
        && S_ISREG(st.st_mode) && st.st_size == file.size) {
        file.temporary.clear(); // the rename happened after all
        return 0;
    }
    if (error == ENOENT && temporaryGone)
        return error; // our own file went, not the name refused
    return namingError(error, existed);
}
