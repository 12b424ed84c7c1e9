#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system image mounted as a desktop mounts the players and
// cards people plug in, through the FUSE drivers Debian ships (the kernel
// here has no vfat or exfat module):
//   Fat32  mkfs.vfat -F 32, fusefat -o rw+ on the image
//   ExFat  mkfs.exfat, mount.exfat-fuse on a loop device
//   Ntfs   mkfs.ntfs, ntfs-3g -o windows_names on a loop device
// Everything lives in a temporary folder; the destructor unmounts, detaches
// the loop device and removes it all, also after a failed test.
class DeviceImage
{
public:
    enum Kind { Fat32, ExFat, Ntfs };

    // `mountPoint`: where to mount it (an empty folder); empty for a folder
    // of its own.
    explicit DeviceImage(Kind kind, const QString &label = QStringLiteral("TUNEBRIDGE"), int sizeMiB = 64,
                         const QString &mountPoint = QString());
    ~DeviceImage();
    DeviceImage(const DeviceImage &) = delete;
    DeviceImage &operator=(const DeviceImage &) = delete;

    // Makes the image on first use, then mounts it. False with skipReason()
    // when this machine cannot mount it (not root, no /dev/fuse, a tool
    // missing), else with error().
    bool mount();
    bool unmount();
    // As a desktop's eject does it: `umount` of the mount point, neither
    // lazy nor forced. False with error() when the system refuses (a file
    // of the device still open: "target is busy"); the image stays mounted.
    bool eject();
    // Unplug and plug in again: unmount, then mount at the same place, on a
    // new loop device where one is used.
    bool replug();
    bool isMounted() const { return m_mounted; }
    // fusefat mounts name no device ("fusefat" in the mount table): from the
    // next mount on, name the image there instead, as the kernel's vfat
    // names the card's device, so that its volume serial can be read.
    void nameImageAsSource() { m_imageAsSource = true; }

    QString mountPoint() const; // the folder people would choose
    QString imagePath() const;
    QString loopDevice() const { return m_loop; } // "/dev/loopN", empty for fusefat
    QString skipReason() const { return m_skip; }
    QString error() const { return m_error; }
    static QString kindName(Kind kind);

private:
    bool make();
    bool attachLoop();
    void detachLoop(const QString &loop);
    bool run(const QString &program, const QStringList &arguments, QString *out = nullptr);
    bool waitForMount(bool mounted);
    bool unmountWith(const QString &program, const QStringList &arguments);

    Kind m_kind;
    QString m_label;
    int m_sizeMiB;
    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_loop;
    bool m_made = false;
    bool m_mounted = false;
    bool m_imageAsSource = false;
    QString m_skip;
    QString m_error;
};

// Mounts `image` or ends the test: skipped with the reason when the machine
// cannot mount, failed when mounting went wrong.
#define TB_MOUNT_OR_SKIP(image)                                                                                        \
    do {                                                                                                               \
        if (!(image).mount()) {                                                                                        \
            if (!(image).skipReason().isEmpty())                                                                       \
                QSKIP(qPrintable((image).skipReason()));                                                               \
            QFAIL(qPrintable((image).error()));                                                                        \
        }                                                                                                              \
    } while (false)
