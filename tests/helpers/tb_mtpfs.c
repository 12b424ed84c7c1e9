/* A phone's storage as a GNOME desktop mounts it over MTP (gvfs), for the
   tests. It passes every call through to a backing folder, so the phone's
   files survive an unmount, but answers each call the way gvfs's MTP backend
   does: no links, no times to set, whole-second times, inode numbers that
   change with every mount, names without attributes in a listing, and
   creating, writing and renaming only as far as the chosen phone and gvfs
   allow. One request at a time, each after an optional delay.

   tb_mtpfs BACKING MOUNTPOINT [-f] -o profile=edit|noedit
            -o rename=eio|works|unsupported [-o delay_ms=N]
            [-o bytes_per_s=N] [-o log=PATH]

   profile=edit     the phone has Android's editing extension: create, write,
                    write at an offset, truncate all work
   profile=noedit   it has not: create, open for writing and truncate fail
                    with ENOTSUP; reading works
   rename=works     rename works
   rename=eio       gvfs before 1.58: a rename inside one folder fails with
                    EIO after the new name was sent. The phone refused it,
                    and an MTP device applies an operation whole or not at
                    all, so nothing was renamed: the file stays, whole, under
                    its old name. A move to another folder works.
   rename=unsupported  every rename fails with ENOTSUP

   Folders can be made and files and folders deleted with either profile;
   links, times, modes and owners never change (EPERM, ENOTSUP).

   What a request costs, as gvfs charges it over one USB pipe: every request
   waits for the one before it and costs delay_ms; opening a folder (opendir,
   so also open(O_DIRECTORY)) lists the object handles (one request) and asks
   for each entry's object information (one request per entry), while reading
   the listing after that costs nothing more; a lookup or a getattr is one
   request (the kernel keeps the answer for a second); a close is one; reads
   and writes cost their bytes at bytes_per_s on top (0: no limit); fsync
   does nothing and costs nothing.

   Reading /.tb-mtpfs-stats gives the number of requests served so far on
   its first line, then one line per kind of request ("opendir 3"; "entry"
   counts the per-entry information a folder's opening asked for); writing
   anything to it sets every number back to 0. It is not listed, and
   requests on it are neither counted nor delayed. A create is two requests
   (the create, then the new file's attributes).

   log=PATH appends a line per request: the calling thread's id, the kind and
   the path ("4711 lookup /Music/a.mp3"), so that a test can tell which of
   its threads touched the phone. */

#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

enum rename_mode { RENAME_WORKS, RENAME_EIO, RENAME_UNSUPPORTED };

enum request_kind {
    REQ_LOOKUP, REQ_OPENDIR, REQ_ENTRY, REQ_OPEN, REQ_CREATE, REQ_READ, REQ_WRITE, REQ_CLOSE,
    REQ_TRUNCATE, REQ_MKDIR, REQ_UNLINK, REQ_RMDIR, REQ_RENAME, REQ_LINK, REQ_SETATTR, REQ_STATFS,
    REQ_KINDS
};

static const char *const kind_names[REQ_KINDS] = {
    "lookup", "opendir", "entry", "open", "create", "read", "write", "close",
    "truncate", "mkdir", "unlink", "rmdir", "rename", "link", "setattr", "statfs",
};

static struct {
    int backing; /* the phone's storage */
    int editable;
    enum rename_mode rename;
    unsigned delay_ms;
    unsigned long long bytes_per_s; /* 0: reads and writes cost no more than their request */
    FILE *log;
    uint64_t ino_base; /* new on every mount, like an MTP object handle */
    unsigned long long requests;
    unsigned long long by_kind[REQ_KINDS];
} fs;

static const char stats_path[] = "/.tb-mtpfs-stats";
#define STATS_FH UINT64_MAX

static int is_stats_path(const char *path)
{
    return strcmp(path, stats_path) == 0;
}

static int is_stats_handle(const struct fuse_file_info *fi)
{
    return fi->fh == STATS_FH;
}

static void pause_ns(unsigned long long ns)
{
    struct timespec left = {(time_t)(ns / 1000000000ULL), (long)(ns % 1000000000ULL)};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

/* Every counted request starts here: `count` requests of one kind, one
   after another over the pipe. */
static void serve_many(enum request_kind kind, const char *path, unsigned long long count)
{
    if (count == 0)
        return;
    fs.requests += count;
    fs.by_kind[kind] += count;
    if (fs.log) {
        struct fuse_context *caller = fuse_get_context();
        fprintf(fs.log, "%ld %s %s\n", caller ? (long)caller->pid : 0L, kind_names[kind], path ? path : "-");
        fflush(fs.log);
    }
    pause_ns(count * fs.delay_ms * 1000000ULL);
}

static void serve(enum request_kind kind, const char *path)
{
    serve_many(kind, path, 1);
}

/* The bytes of a read or write, at the pipe's rate. */
static void carry(size_t bytes)
{
    if (fs.bytes_per_s)
        pause_ns((unsigned long long)bytes * 1000000000ULL / fs.bytes_per_s);
}

static int stats_text(char *text, size_t size)
{
    int length = snprintf(text, size, "%llu\n", fs.requests);
    for (int kind = 0; kind < REQ_KINDS && length < (int)size; ++kind)
        length += snprintf(text + length, size - (size_t)length, "%s %llu\n", kind_names[kind], fs.by_kind[kind]);
    return length < (int)size ? length : (int)size - 1;
}

static void reset_stats(void)
{
    fs.requests = 0;
    memset(fs.by_kind, 0, sizeof fs.by_kind);
}

/* The path below the backing folder, for the *at() calls. */
static const char *rel(const char *path)
{
    return path[1] ? path + 1 : ".";
}

static int result(int rc)
{
    return rc == -1 ? -errno : 0;
}

static void *mtp_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->use_ino = 1;
    /* Unlinking an open file must not turn into a rename (which may fail
       here); open files are served through their descriptors. */
    cfg->hard_remove = 1;
    cfg->nullpath_ok = 1;
    /* gvfs keeps an answer about a second; so does the kernel here. */
    cfg->entry_timeout = 1.0;
    cfg->attr_timeout = 1.0;
    return NULL;
}

static int mtp_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    if (fi ? is_stats_handle(fi) : is_stats_path(path)) {
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        st->st_ino = fs.ino_base;
        return 0;
    }
    serve(REQ_LOOKUP, path);
    int rc = fi ? fstat((int)fi->fh, st) : fstatat(fs.backing, rel(path), st, AT_SYMLINK_NOFOLLOW);
    if (rc == -1)
        return -errno;
    st->st_ino += fs.ino_base;
    st->st_atim.tv_nsec = 0;
    st->st_mtim.tv_nsec = 0;
    st->st_ctim.tv_nsec = 0;
    return 0;
}

/* A folder's handle is its descriptor alone: the kernel drops the release of
   handles still open when the phone is unmounted, and a descriptor then
   costs nothing. */
static unsigned long long entries_in(int folder)
{
    int fd = dup(folder);
    DIR *dir = fd == -1 ? NULL : fdopendir(fd);
    if (!dir) {
        if (fd != -1)
            close(fd);
        return 0;
    }
    unsigned long long count = 0;
    struct dirent *entry;
    while ((entry = readdir(dir)))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
            ++count;
    closedir(dir);
    return count;
}

/* Opening a folder on a phone lists its object handles and then asks for
   every object's information: the listing is paid for here, whole. */
static int mtp_opendir(const char *path, struct fuse_file_info *fi)
{
    serve(REQ_OPENDIR, path);
    int fd = openat(fs.backing, rel(path), O_RDONLY | O_DIRECTORY);
    if (fd == -1)
        return -errno;
    serve_many(REQ_ENTRY, path, entries_in(fd));
    fi->fh = (uint64_t)fd;
    return 0;
}

static int mtp_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t offset,
                       struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)path;
    (void)offset;
    (void)flags;
    /* Paid for when the folder was opened. */
    int fd = dup((int)fi->fh);
    if (fd == -1)
        return -errno;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return -error;
    }
    rewinddir(dir);
    /* Names only: the kernel then asks for each entry's attributes, one
       request per entry, as it does on a phone. */
    struct dirent *entry;
    while ((entry = readdir(dir)))
        if (filler(buf, entry->d_name, NULL, 0, 0))
            break;
    closedir(dir);
    return 0;
}

static int mtp_releasedir(const char *path, struct fuse_file_info *fi)
{
    serve(REQ_CLOSE, path);
    close((int)fi->fh);
    return 0;
}

static int mtp_open(const char *path, struct fuse_file_info *fi)
{
    if (is_stats_path(path)) {
        fi->fh = STATS_FH;
        fi->direct_io = 1; /* its size is unknown and changes all the time */
        return 0;
    }
    serve(REQ_OPEN, path);
    if (!fs.editable && ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC)))
        return -ENOTSUP;
    int fd = openat(fs.backing, rel(path), fi->flags);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int mtp_create(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    serve(REQ_CREATE, path);
    if (!fs.editable)
        return -ENOTSUP;
    int fd = openat(fs.backing, rel(path), fi->flags | O_CREAT, mode);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int mtp_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    (void)path;
    if (is_stats_handle(fi)) {
        char text[512];
        int length = stats_text(text, sizeof text);
        if (offset >= length)
            return 0;
        size_t part = (size_t)(length - offset) < size ? (size_t)(length - offset) : size;
        memcpy(buf, text + offset, part);
        return (int)part;
    }
    serve(REQ_READ, path);
    ssize_t done = pread((int)fi->fh, buf, size, offset);
    if (done > 0)
        carry((size_t)done);
    return done == -1 ? -errno : (int)done;
}

static int mtp_write(const char *path, const char *buf, size_t size, off_t offset,
                     struct fuse_file_info *fi)
{
    (void)path;
    if (is_stats_handle(fi)) {
        reset_stats();
        return (int)size;
    }
    serve(REQ_WRITE, path);
    ssize_t done = pwrite((int)fi->fh, buf, size, offset);
    if (done > 0)
        carry((size_t)done);
    return done == -1 ? -errno : (int)done;
}

static int mtp_truncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    if (fi ? is_stats_handle(fi) : is_stats_path(path)) {
        reset_stats();
        return 0;
    }
    serve(REQ_TRUNCATE, path);
    if (!fs.editable)
        return -ENOTSUP;
    if (fi)
        return result(ftruncate((int)fi->fh, size));
    int fd = openat(fs.backing, rel(path), O_WRONLY);
    if (fd == -1)
        return -errno;
    int rc = result(ftruncate(fd, size));
    close(fd);
    return rc;
}

/* A close is one request, paid for on release; the flush before it asks
   the phone nothing. */
static int mtp_flush(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    (void)fi;
    return 0;
}

static int mtp_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    if (is_stats_handle(fi))
        return 0;
    serve(REQ_CLOSE, path);
    close((int)fi->fh);
    return 0;
}

/* Each write already went to the phone; there is nothing to flush, and
   nothing is asked. */
static int mtp_fsync(const char *path, int datasync, struct fuse_file_info *fi)
{
    (void)path;
    (void)datasync;
    (void)fi;
    return 0;
}

static int mtp_mkdir(const char *path, mode_t mode)
{
    serve(REQ_MKDIR, path);
    return result(mkdirat(fs.backing, rel(path), mode));
}

static int mtp_unlink(const char *path)
{
    serve(REQ_UNLINK, path);
    return result(unlinkat(fs.backing, rel(path), 0));
}

static int mtp_rmdir(const char *path)
{
    serve(REQ_RMDIR, path);
    return result(unlinkat(fs.backing, rel(path), AT_REMOVEDIR));
}

static int same_folder(const char *from, const char *to)
{
    size_t a = (size_t)(strrchr(from, '/') - from);
    size_t b = (size_t)(strrchr(to, '/') - to);
    return a == b && strncmp(from, to, a) == 0;
}

static int mtp_rename(const char *from, const char *to, unsigned int flags)
{
    serve(REQ_RENAME, from);
    if (fs.rename == RENAME_UNSUPPORTED)
        return -ENOTSUP;
    /* The phone refused the new name: nothing changes. */
    if (fs.rename == RENAME_EIO && same_folder(from, to))
        return -EIO;
    return result(renameat2(fs.backing, rel(from), fs.backing, rel(to), flags));
}

/* MTP has no links of either kind. */
static int mtp_link(const char *from, const char *to)
{
    (void)from;
    serve(REQ_LINK, to);
    return -EPERM;
}

static int mtp_symlink(const char *target, const char *path)
{
    (void)target;
    serve(REQ_LINK, path);
    return -EPERM;
}

/* Nor times, modes or owners that can be set. */
static int mtp_utimens(const char *path, const struct timespec times[2], struct fuse_file_info *fi)
{
    (void)times;
    (void)fi;
    serve(REQ_SETATTR, path);
    return -ENOTSUP;
}

static int mtp_chmod(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    (void)mode;
    (void)fi;
    serve(REQ_SETATTR, path);
    return -ENOTSUP;
}

static int mtp_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi)
{
    (void)uid;
    (void)gid;
    (void)fi;
    serve(REQ_SETATTR, path);
    return -ENOTSUP;
}

static int mtp_statfs(const char *path, struct statvfs *st)
{
    serve(REQ_STATFS, path);
    return result(fstatvfs(fs.backing, st));
}

/* No lock operations: the kernel then keeps locks on this computer only. */
static const struct fuse_operations mtp_operations = {
    .init = mtp_init,
    .getattr = mtp_getattr,
    .opendir = mtp_opendir,
    .readdir = mtp_readdir,
    .releasedir = mtp_releasedir,
    .open = mtp_open,
    .create = mtp_create,
    .read = mtp_read,
    .write = mtp_write,
    .truncate = mtp_truncate,
    .flush = mtp_flush,
    .release = mtp_release,
    .fsync = mtp_fsync,
    .mkdir = mtp_mkdir,
    .unlink = mtp_unlink,
    .rmdir = mtp_rmdir,
    .rename = mtp_rename,
    .link = mtp_link,
    .symlink = mtp_symlink,
    .utimens = mtp_utimens,
    .chmod = mtp_chmod,
    .chown = mtp_chown,
    .statfs = mtp_statfs,
};

struct options {
    char *backing;
    char *profile;
    char *rename;
    unsigned delay_ms;
    unsigned long long bytes_per_s;
    char *log;
};

static const struct fuse_opt option_spec[] = {
    {"profile=%s", offsetof(struct options, profile), 0},
    {"rename=%s", offsetof(struct options, rename), 0},
    {"delay_ms=%u", offsetof(struct options, delay_ms), 0},
    {"bytes_per_s=%llu", offsetof(struct options, bytes_per_s), 0},
    {"log=%s", offsetof(struct options, log), 0},
    FUSE_OPT_END,
};

/* The first argument that is no option is the backing folder; the rest
   (the mount point, libfuse's own options) go on to libfuse. */
static int take_backing(void *data, const char *arg, int key, struct fuse_args *out)
{
    (void)out;
    struct options *options = data;
    if (key == FUSE_OPT_KEY_NONOPT && !options->backing) {
        options->backing = strdup(arg);
        return 0;
    }
    return 1;
}

static int usage(const char *program, const char *why)
{
    fprintf(stderr,
            "%s: %s\nusage: %s BACKING MOUNTPOINT [-f] -o profile=edit|noedit "
            "-o rename=eio|works|unsupported [-o delay_ms=N] [-o bytes_per_s=N] [-o log=PATH]\n",
            program, why, program);
    return 2;
}

int main(int argc, char *argv[])
{
    struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
    struct options options = {0};
    if (fuse_opt_parse(&args, &options, option_spec, take_backing) == -1)
        return usage(argv[0], "cannot read the options");
    if (!options.backing)
        return usage(argv[0], "no backing folder");
    if (!options.profile || (strcmp(options.profile, "edit") && strcmp(options.profile, "noedit")))
        return usage(argv[0], "profile must be edit or noedit");
    if (!options.rename)
        return usage(argv[0], "no rename behaviour");
    if (!strcmp(options.rename, "works"))
        fs.rename = RENAME_WORKS;
    else if (!strcmp(options.rename, "eio"))
        fs.rename = RENAME_EIO;
    else if (!strcmp(options.rename, "unsupported"))
        fs.rename = RENAME_UNSUPPORTED;
    else
        return usage(argv[0], "rename must be eio, works or unsupported");
    fs.editable = !strcmp(options.profile, "edit");
    fs.delay_ms = options.delay_ms;
    fs.bytes_per_s = options.bytes_per_s;
    if (options.log && !(fs.log = fopen(options.log, "ae"))) {
        perror(options.log);
        return 1;
    }

    fs.backing = open(options.backing, O_RDONLY | O_DIRECTORY);
    if (fs.backing == -1) {
        perror(options.backing);
        return 1;
    }
    uint64_t random;
    if (getrandom(&random, sizeof random, 0) != (ssize_t)sizeof random) {
        perror("getrandom");
        return 1;
    }
    /* Far above any backing inode number, far below the 63-bit limit. */
    fs.ino_base = (UINT64_C(1) << 40) + (random >> 8);

    /* Single-threaded, and named like gvfs's own mount. */
    fuse_opt_add_arg(&args, "-s");
    fuse_opt_add_arg(&args, "-ofsname=gvfsd-fuse,subtype=gvfsd-fuse");
    int rc = fuse_main(args.argc, args.argv, &mtp_operations, NULL);
    fuse_opt_free_args(&args);
    free(options.backing);
    free(options.profile);
    free(options.rename);
    free(options.log);
    if (fs.log)
        fclose(fs.log);
    close(fs.backing);
    return rc;
}
