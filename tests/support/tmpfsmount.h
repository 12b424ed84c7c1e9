/*
 * Ties a tmpfs to an object's lifetime: the constructor mounts it and records the outcome, and a
 * test that finds mounted() false can skip with skipMessage(), which carries the system's reason.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

// A tmpfs mounted over a folder for one test; unmounted when it goes.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, unsigned long flags, const char *options)
        : m_folder(QFile::encodeName(folder))
    {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", flags, options) == 0;
        if (!m_mounted)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TmpfsMount()
    {
        // MNT_DETACH takes the mount out of the tree at once, even while files in it are open.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;
    bool mounted() const { return m_mounted; }
    QByteArray skipMessage() const
    {
        return "cannot mount a tmpfs here (" + m_error.toLocal8Bit() + "); needs root with CAP_SYS_ADMIN";
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};
