#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A file system image made and mounted for one test through the FUSE
// implementations Debian ships (the kernel here has no vfat or exfat
// module): fusefat for FAT32, exfat-fuse on a loop device, ntfs-3g.
// Unmounted (and the loop device detached) when it goes.
class FuseImage
{
public:
    enum Type { Fat32, Exfat, Ntfs };

    FuseImage(Type type, qint64 bytes = 256ll << 20);
    ~FuseImage();
    FuseImage(const FuseImage &) = delete;
    FuseImage &operator=(const FuseImage &) = delete;

    bool mounted() const { return m_mounted; }
    QByteArray skipMessage() const { return m_skip.toLocal8Bit(); } // why it is not mounted
    QString path() const { return m_mountPoint; }                   // the mounted folder
    static const char *name(Type type);

    // Unmounts and mounts again: what is on the image, not in a cache.
    bool remount();

private:
    bool mount();
    void unmount();

    Type m_type;
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_loop;
    bool m_mounted = false;
    QString m_skip;
};
