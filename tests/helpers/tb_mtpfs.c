/* A phone's storage as a GNOME desktop mounts it over MTP (gvfs), for the
   tests. It passes every call through to a backing folder, so the phone's
   files survive an unmount, but answers each call the way gvfs's MTP backend
   does: no links, no times to set, whole-second times, inode numbers that
   change with every mount, names without attributes in a listing, and
   creating, writing and renaming only as far as the chosen phone and gvfs
   allow. One request at a time, each after an optional delay.

   tb_mtpfs BACKING MOUNTPOINT [-f] -o profile=edit|noedit
            -o rename=eio|works|unsupported [-o delay_ms=N]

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

   Reading /.tb-mtpfs-stats gives the number of requests served so far;
   writing anything to it sets the number back to 0. It is not listed, and
   requests on it are neither counted nor delayed. A request is one call of
   one of the operations below: a create, for one, is two (the create, then
   the new file's attributes). */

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

static struct {
    int backing; /* the phone's storage */
    int editable;
    enum rename_mode rename;
    unsigned delay_ms;
    uint64_t ino_base; /* new on every mount, like an MTP object handle */
    unsigned long long requests;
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

/* Every counted request starts here. */
static void serve(void)
{
    fs.requests++;
    struct timespec left = {fs.delay_ms / 1000, (long)(fs.delay_ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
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
    serve();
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
static int mtp_opendir(const char *path, struct fuse_file_info *fi)
{
    serve();
    int fd = openat(fs.backing, rel(path), O_RDONLY | O_DIRECTORY);
    if (fd == -1)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int mtp_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t offset,
                       struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)path;
    (void)offset;
    (void)flags;
    serve();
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
    (void)path;
    serve();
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
    serve();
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
    serve();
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
        char text[32];
        int length = snprintf(text, sizeof text, "%llu\n", fs.requests);
        if (offset >= length)
            return 0;
        size_t part = (size_t)(length - offset) < size ? (size_t)(length - offset) : size;
        memcpy(buf, text + offset, part);
        return (int)part;
    }
    serve();
    ssize_t done = pread((int)fi->fh, buf, size, offset);
    return done == -1 ? -errno : (int)done;
}

static int mtp_write(const char *path, const char *buf, size_t size, off_t offset,
                     struct fuse_file_info *fi)
{
    (void)path;
    if (is_stats_handle(fi)) {
        fs.requests = 0;
        return (int)size;
    }
    serve();
    ssize_t done = pwrite((int)fi->fh, buf, size, offset);
    return done == -1 ? -errno : (int)done;
}

static int mtp_truncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    if (fi ? is_stats_handle(fi) : is_stats_path(path)) {
        fs.requests = 0;
        return 0;
    }
    serve();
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

static int mtp_flush(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    if (!is_stats_handle(fi))
        serve();
    return 0;
}

static int mtp_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    if (is_stats_handle(fi))
        return 0;
    serve();
    close((int)fi->fh);
    return 0;
}

/* Each write already went to the phone; there is nothing to flush. */
static int mtp_fsync(const char *path, int datasync, struct fuse_file_info *fi)
{
    (void)path;
    (void)datasync;
    (void)fi;
    serve();
    return 0;
}

static int mtp_mkdir(const char *path, mode_t mode)
{
    serve();
    return result(mkdirat(fs.backing, rel(path), mode));
}

static int mtp_unlink(const char *path)
{
    serve();
    return result(unlinkat(fs.backing, rel(path), 0));
}

static int mtp_rmdir(const char *path)
{
    serve();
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
    serve();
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
    (void)to;
    serve();
    return -EPERM;
}

static int mtp_symlink(const char *target, const char *path)
{
    (void)target;
    (void)path;
    serve();
    return -EPERM;
}

/* Nor times, modes or owners that can be set. */
static int mtp_utimens(const char *path, const struct timespec times[2], struct fuse_file_info *fi)
{
    (void)path;
    (void)times;
    (void)fi;
    serve();
    return -ENOTSUP;
}

static int mtp_chmod(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    (void)path;
    (void)mode;
    (void)fi;
    serve();
    return -ENOTSUP;
}

static int mtp_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi)
{
    (void)path;
    (void)uid;
    (void)gid;
    (void)fi;
    serve();
    return -ENOTSUP;
}

static int mtp_statfs(const char *path, struct statvfs *st)
{
    (void)path;
    serve();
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
};

static const struct fuse_opt option_spec[] = {
    {"profile=%s", offsetof(struct options, profile), 0},
    {"rename=%s", offsetof(struct options, rename), 0},
    {"delay_ms=%u", offsetof(struct options, delay_ms), 0},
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
            "-o rename=eio|works|unsupported [-o delay_ms=N]\n",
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
    close(fs.backing);
    return rc;
}
