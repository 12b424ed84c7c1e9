/*
 * Builds the identity that tells one folder from another across replugs. It takes the canonical
 * path and the mount found earlier, and works out the place inside the file system from the
 * mount's root plus the path below the mount point. Then it names the volume from the strongest
 * source at hand: phone serial or model, UUID, label with size, and last the mount point with its
 * type. Each weaker source is tried just when the ones before it gave nothing.
 */
#include "devices/folderidentity.h"

#include "devices/volumeheader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace {

// The folder's path below `base` ("" for base itself), or a null text
// when it is not below it.
QString below(const QString &path, const QString &base)
{
    if (path == base)
        return QLatin1String("");
    if (base == QLatin1String("/"))
        return path.mid(1);
    if (path.startsWith(base + QLatin1Char('/')))
        return path.mid(base.size() + 1);
    return QString();
}

// An empty side adds no slash, so a folder at the file system's root keeps an empty path instead
// of "/" or a trailing slash.
QString joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char('/') + b;
}

qint64 fileSystemSize(const QString &folder)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_blocks) * qint64(info.f_frsize);
}

// gvfs shows every phone below one mount: the part after "mtp:host=..." is
// the place on the phone.
QString placeOnPhone(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).startsWith(QLatin1String("mtp:host=")))
            return parts.mid(i + 1).join(QLatin1Char('/'));
    }
    return QString();
}

} // namespace

QString FolderIdentity::key() const
{
    // The line break keeps the two parts apart in the hashed text. 32 hex digits are the first 128
    // bits of the digest.
    return QString::fromLatin1(
        QCryptographicHash::hash((volume + QLatin1Char('\n') + pathInMount).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

FolderIdentity identifyFolder(const QString &folder, const FolderKind &kind)
{
    FolderIdentity id;
    const QFileInfo info(folder);
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || !info.isDir() || !kind.mount.valid)
        return id;

    // Both sides must be free of links for the prefix test to work, hence the canonical path.
    const QString inMount = below(path, kind.mount.mountPoint);
    // Null and empty differ here: empty is the mount point itself, a good result, while null means
    // the path lies elsewhere.
    if (inMount.isNull())
        return id;
    // With a bind mount or a subvolume the mount shows just a part of the file system: root
    // "/Music" and "Pop" below the mount point give "Music/Pop".
    QString root = kind.mount.root;
    while (root.startsWith(QLatin1Char('/')))
        root.remove(0, 1);
    id.pathInMount = joined(root, inMount);

    if (kind.phone) {
        id.name = kind.phoneModel;
        if (!kind.phoneSerial.isEmpty())
            id.volume = QStringLiteral("mtp:") + kind.phoneSerial;
        else if (!kind.phoneModel.isEmpty())
            id.volume = QStringLiteral("mtp:") + kind.phoneModel;
        const QString onPhone = placeOnPhone(path);
        if (!id.volume.isEmpty() && !onPhone.isNull())
            id.pathInMount = onPhone;
    }

    if (id.volume.isEmpty()) {
        QString uuid;
        // Major 0 marks a mount without a block device behind it, so no link could match.
        if (kind.mount.major != 0)
            uuid = deviceLinkName(QStringLiteral("/dev/disk/by-uuid"), makedev(kind.mount.major, kind.mount.minor));
        const VolumeHeader header = kind.phone ? VolumeHeader() : readVolumeHeader(kind.mount.source);
        if (uuid.isEmpty())
            uuid = header.uuid;
        const QString label = kind.label.isEmpty() ? header.label : kind.label;
        if (id.name.isEmpty())
            id.name = label;
        const qint64 size = header.size > 0 ? header.size : fileSystemSize(kind.mount.mountPoint);
        if (!uuid.isEmpty())
            id.volume = QStringLiteral("uuid:") + uuid;
        else if (!label.isEmpty() && size > 0)
            id.volume = QStringLiteral("label:%1;size:%2").arg(label).arg(size);
    }
    // Past the early returns the volume is never left empty, so the identity is valid from here
    // on.
    if (id.volume.isEmpty())
        id.volume = QStringLiteral("mount:%1;%2").arg(kind.mount.mountPoint, kind.mount.fsType);
    return id;
}
