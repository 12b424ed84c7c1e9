// How long it takes to learn a folder's kind (mount, first sectors, probe)
// and its identity, on each file system a device folder may be on: a tmpfs,
// the temporary folder's disk, and FAT32, exFAT and NTFS images mounted
// through FUSE. Also the time to create, write and remove one file there, the
// least a probe can cost, and the ratio. Median and best of N runs (the
// first argument, default 20).

#include "devices/folderidentity.h"
#include "devices/folderkind.h"

#include "deviceimage.h"
#include "timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

void oneFile(const QByteArray &folder)
{
    const QByteArray name = folder + "/.bench-one-file";
    const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, "tunebridge probe\n", 17);
        ::close(fd);
    }
    ::unlink(name.constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 20;
    QTextStream out(stdout);
    out << "runs: " << runs << "  (ms: median / best)\n";
    out << qSetFieldWidth(26) << Qt::left << "folder" << qSetFieldWidth(0) << "kind+probe      kind only      "
        << "identity       one file       probe/one file\n";

    QTemporaryDir scratch;
    const auto row = [&](const QString &label, const QString &folder) {
        QDir().mkpath(folder);
        const auto probe = measureRuns(runs, [&] { learnFolderKind(folder); });
        const auto plain = measureRuns(runs, [&] { learnFolderKind(folder, false); });
        const FolderKind kind = learnFolderKind(folder, false);
        const auto identity = measureRuns(runs, [&] { identifyFolder(folder, kind); });
        const QByteArray path = QFile::encodeName(folder);
        const auto file = measureRuns(runs, [&] { oneFile(path); });
        const auto pair = [](const std::vector<Span> &v) {
            return QStringLiteral("%1 / %2").arg(median(v).wall * 1e3, 0, 'f', 2).arg(fastest(v).wall * 1e3, 0, 'f', 2);
        };
        out << qSetFieldWidth(26) << label << qSetFieldWidth(15) << pair(probe) << pair(plain) << pair(identity)
            << pair(file) << qSetFieldWidth(0) << QString::number(median(probe).wall / median(file).wall, 'f', 1)
            << "x\n";
        out.flush();
    };

    const QString tmpfs = scratch.path() + QStringLiteral("/tmpfs");
    QDir().mkpath(tmpfs);
    const bool tmpfsMounted = ::mount("tmpfs", QFile::encodeName(tmpfs).constData(), "tmpfs", 0, "size=8m") == 0;
    if (tmpfsMounted)
        row(QStringLiteral("tmpfs"), tmpfs + QStringLiteral("/Music"));
    else
        out << "tmpfs: cannot mount (not root?)\n";
    row(QStringLiteral("temporary folder (") + mountFor(scratch.path()).fsType + QLatin1Char(')'),
            scratch.path() + QStringLiteral("/Music"));

    for (const DeviceImage::Kind kind : {DeviceImage::Fat32, DeviceImage::ExFat, DeviceImage::Ntfs}) {
        DeviceImage image(kind);
        const QString label = DeviceImage::kindName(kind) + QStringLiteral(" (") + [&] {
            switch (kind) {
            case DeviceImage::Fat32:
                return QStringLiteral("fusefat)");
            case DeviceImage::ExFat:
                return QStringLiteral("exfat-fuse)");
            case DeviceImage::Ntfs:
                break;
            }
            return QStringLiteral("ntfs-3g)");
        }();
        if (!image.mount()) {
            out << label << ": " << (image.skipReason().isEmpty() ? image.error() : image.skipReason()) << '\n';
            continue;
        }
        row(label, image.mountPoint() + QStringLiteral("/Music"));
    }
    if (tmpfsMounted)
        ::umount2(QFile::encodeName(tmpfs).constData(), MNT_DETACH);
    return 0;
}
