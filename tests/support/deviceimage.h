#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A FAT or exFAT file system in an image file, mounted through the FUSE
// drivers (the kernel here has no vfat or exfat module), for tests of
// removable devices: ejected, unplugged, plugged back in. FAT goes through
// fusefat run in the foreground as our child; exFAT through a loop device
// and exfat-fuse, each mount on a new loop device as after a replug.
class DeviceImage
{
public:
    enum Type { Fat, ExFat };
    explicit DeviceImage(Type type, const QString &label = QStringLiteral("TBTEST"), int sizeMiB = 16);
    ~DeviceImage(); // unmounts and detaches what it made
    DeviceImage(const DeviceImage &) = delete;
    DeviceImage &operator=(const DeviceImage &) = delete;

    // False, with error(), when the image could not be made (no mkfs, no loop device).
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    QString mountPoint() const { return m_mountPoint; }
    QString loopDevice() const { return m_loop; }
    bool isMounted() const;

    // Mounts the image at mountPoint(); on failure error() says why.
    bool mount();
    // Mounts it at another folder (another device at the same place: the
    // caller unmounts the first one).
    bool mountAt(const QString &folder);
    // umount, not lazy: fails while a file is held open. Sets *error to
    // umount's answer. exFAT's loop device stays attached until the next
    // mount has taken a new one.
    bool unmount(QString *error = nullptr);
    // Ends fusefat by its process id, leaving a mount that answers ENOTCONN
    // (a driver gone with its device). FAT only.
    bool killDriver();

private:
    bool runTool(const QString &program, const QStringList &args, QString *output = nullptr);
    bool waitForMount(const QString &folder, bool mounted);

    Type m_type;
    QTemporaryDir m_dir;
    QString m_image;
    QString m_mountPoint;
    QString m_mountedAt;
    QString m_loop;
    QProcess m_driver;
    bool m_valid = false;
    QString m_error;
};

// Whether `folder` is a mount point now (from /proc/self/mountinfo).
bool isMountPoint(const QString &folder);
