#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class QProcess;

// An Android phone as a GNOME desktop mounts it over MTP: tb_mtpfs on a
// temporary mount point that stands for /run/user/UID/gvfs, over a temporary
// folder that stands for the phone's storage, so the phone's files survive an
// unmount. Laid out as gvfs shows it:
//   <mount point>/mtp:host=<Maker>_<Model>_<Serial>/Internal shared storage/Music
// Always unmounted when destroyed.
class PhoneMount
{
public:
    enum class Profile {
        Edit,   // Android's editing extension: create, write, truncate work
        NoEdit, // none: creating, writing and truncating fail with ENOTSUP
    };
    enum class Rename {
        Works,
        IoError,     // gvfs before 1.58: EIO inside one folder, nothing renamed
        Unsupported, // ENOTSUP
    };
    struct Options
    {
        QString maker = QStringLiteral("Google");
        QString model = QStringLiteral("Pixel 7");
        QString serial = QStringLiteral("28021FDH2000AB");
        Profile profile = Profile::Edit;
        Rename rename = Rename::Works;
        int delayMs = 0; // slept at the start of every request
        qint64 bytesPerSecond = 0; // a read or write's bytes on top, at this rate; 0: free
        // Every request appended here as "<thread id> <kind> <path>"; empty: not logged.
        QString logPath;
    };

    PhoneMount();
    explicit PhoneMount(const Options &options);
    ~PhoneMount();
    PhoneMount(const PhoneMount &) = delete;
    PhoneMount &operator=(const PhoneMount &) = delete;

    // Mounts and waits until the mount is there. False with skipReason() set
    // where this machine cannot mount at all, else with errorString() set.
    bool mount();
    // Ends the file system; false if it could not, or if it ended badly.
    bool unmount();
    // A replug: the same files under new inode numbers.
    bool remount();
    bool isMounted() const;

    // The same phone answering otherwise (another gvfs, another link speed)
    // from the next mount on.
    void setBehaviour(Profile profile, Rename rename, int delayMs);
    void setBytesPerSecond(qint64 bytesPerSecond) { m_options.bytesPerSecond = bytesPerSecond; }
    void setLogPath(const QString &path) { m_options.logPath = path; }
    const Options &options() const { return m_options; }

    QString skipReason() const { return m_skipReason; }
    QString errorString() const { return m_error; }

    QString mountPoint() const;       // stands for /run/user/UID/gvfs
    QString hostFolderName() const;   // mtp:host=<Maker>_<Model>_<Serial>
    QString storagePath() const;      // the storage folder, through the mount
    QString musicPath() const;        // its Music folder, through the mount
    // The same Music folder in the backing store: set files up or look at
    // them without a request and without the phone's rules.
    QString backingMusicPath() const;

    // Requests served since the mount or the last reset; -1 if unreadable.
    qint64 requestCount() const;
    // The same by kind: "lookup" (a lookup or getattr), "opendir", "entry"
    // (an entry's information asked for while opening its folder), "open",
    // "create", "read", "write", "close", "truncate", "mkdir", "unlink",
    // "rmdir", "rename", "link", "setattr", "statfs". Empty if unreadable.
    QMap<QByteArray, qint64> requestCounts() const;
    bool resetRequestCount();

    // The thread ids and kinds of the requests logged so far (logPath set),
    // in order.
    struct LoggedRequest
    {
        qint64 tid = 0;
        QByteArray kind;
        QByteArray path;
    };
    QList<LoggedRequest> loggedRequests() const;

    // The tb_mtpfs program the tests' build made (TB_MTPFS_BINARY).
    static QString program();

private:
    QString storageName() const;
    bool failToStart(const QString &output);

    Options m_options;
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_process;
    QString m_skipReason;
    QString m_error;
};

// Mounts `phone`, or ends the test: skipped where the machine cannot mount,
// failed where it can but the mount did not come.
#define TB_MOUNT_PHONE(phone)                                                                     \
    do {                                                                                          \
        if (!(phone).mount()) {                                                                   \
            if (!(phone).skipReason().isEmpty())                                                  \
                QSKIP(qPrintable((phone).skipReason()));                                          \
            QFAIL(qPrintable((phone).errorString()));                                             \
        }                                                                                         \
    } while (false)

// Reads the start of the file at `path` into `buffer` (up to its size), as
// the least a first scan reads of a song for its tags; bytes read, -1 when
// it cannot be opened. The benchmarks' yardstick for a first scan.
qint64 readFileHead(const QString &path, QByteArray &buffer);
