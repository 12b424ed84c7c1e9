// Makes file system calls in its own process, so that a test can run them
// under an LD_PRELOAD shim: fs_calls FOLDER OPERATION NAME [NAME] ...
// Operations, on names inside FOLDER: create (open by path, O_CREAT|O_EXCL),
// createat (openat on the folder's descriptor), openat2 (the system call,
// O_CREAT|O_EXCL), mkdir, unlink (by path); rename, renamenoreplace
// (renameat2 with RENAME_NOREPLACE), link (by path) and linkat take two names.
// Prints one line per call: "ok" or the errno number. Exit status 3 on bad usage.

#include <QByteArray>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int result(int value)
{
    return value < 0 ? errno : 0;
}

int openat2Create(int dir, const char *name)
{
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC;
    how.mode = 0644;
    const long fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
    if (fd >= 0)
        ::close(int(fd));
    return fd < 0 ? errno : 0;
}

int created(int fd)
{
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 3;
    const QByteArray folder(argv[1]);
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 3;
    const auto path = [&](const char *name) { return folder + '/' + name; };
    QTextStream out(stdout);
    for (int i = 2; i < argc;) {
        const QByteArray op(argv[i]);
        const bool two = op == "rename" || op == "renamenoreplace" || op == "link" || op == "linkat";
        if (i + (two ? 2 : 1) >= argc)
            return 3;
        const char *a = argv[i + 1];
        const char *b = two ? argv[i + 2] : nullptr;
        i += two ? 3 : 2;
        errno = 0;
        int error = 0;
        if (op == "create")
            error = created(::open(path(a).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
        else if (op == "createat")
            error = created(::openat(dir, a, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
        else if (op == "openat2")
            error = openat2Create(dir, a);
        else if (op == "mkdir")
            error = result(::mkdir(path(a).constData(), 0755));
        else if (op == "unlink")
            error = result(::unlink(path(a).constData()));
        else if (op == "rename")
            error = result(::rename(path(a).constData(), path(b).constData()));
        else if (op == "renamenoreplace")
            error = result(::renameat2(dir, a, dir, b, RENAME_NOREPLACE));
        else if (op == "link")
            error = result(::link(path(a).constData(), path(b).constData()));
        else if (op == "linkat")
            error = result(::linkat(dir, a, dir, b, 0));
        else
            return 3;
        if (error == 0)
            out << "ok\n";
        else
            out << error << '\n';
    }
    ::close(dir);
    return 0;
}
