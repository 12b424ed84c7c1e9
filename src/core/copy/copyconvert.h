#pragma once

#include "copy/copytypes.h"
#include "copy/copywrite.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;
class WriteJournal;
class FolderTree;

// What a converted song's copy came to, in the engine's terms.
struct ConvertedCopy
{
    int error = 0;         // errno or CopyErrorCode (ConversionFailed: see reason)
    bool existed = false;  // the final name was taken
    bool cancelled = false;
    bool lyricTried = false;
    int lyricError = 0;
    bool lyricExisted = false;
    QString reason;
};

// Whether a planned song converts, and what its converted file is
// estimated to take: read from the source's header beneath its folder.
struct ConversionGuess
{
    bool convert = false;
    double seconds = -1;
};
ConversionGuess guessConversion(FolderTree &source, const QByteArray &relative, const ConversionSetting &setting);

// The songs of one copy that are converted, as many at once as there are
// cores, each made in memory, then written into the target like a copied
// file (temporary name, flushed, named without replacing; journalled on a
// phone) with its lyric file, one write at a time on a thread of its own
// while the next songs encode. A song too large for memory is encoded
// straight into its temporary in the target. Cancel stops them between
// packets and removes what they made.
class ConversionQueue
{
public:
    ConversionQueue(int sourceRoot, WriteMethod method, WriteJournal *journal, const ConversionSetting &setting);
    ~ConversionQueue(); // cancels what still runs and waits for it
    ConversionQueue(const ConversionQueue &) = delete;
    ConversionQueue &operator=(const ConversionQueue &) = delete;

    // Whether another song may start now without waiting for a core.
    bool hasRoom() const;
    // Waits up to `ms` for a conversion to end.
    void waitForChange(int ms);
    // Starts the audio (and lyric) file of `item` into the target folder
    // held as `dir`; `done` is called on the worker thread.
    void start(const CopyPlan::Item &item, int dir, std::function<void(const ConvertedCopy &)> done);
    void cancel();
    bool cancelled() const { return m_cancel.load(); }
    // The name of a song being converted now, for the progress window.
    QString current() const;

private:
    // A converted song on its way into the target: made aside (`work`) or
    // already in its temporary there (`file`), with its lyric file.
    struct Finishing
    {
        CopyPlan::Item item;
        int dir = -1;
        std::unique_ptr<ScopedFd> work;
        qint64 workSize = 0;
        std::unique_ptr<PendingFile> file = std::make_unique<PendingFile>();
        std::unique_ptr<PendingFile> lyric;
        // Closes and removes what is left of it (a linked file's temporary).
        void release()
        {
            work.reset();
            file.reset();
            lyric.reset();
        }
    };
    // Null when nothing is left to finish (failed, cancelled, or written
    // whole on a phone).
    std::shared_ptr<Finishing> convertOne(int in, const CopyPlan::Item &item, int dir, ConvertedCopy &result);
    // Writes what was made aside, then flushes and names the song and its
    // lyric file.
    void finish(Finishing &song, ConvertedCopy &result);

    int m_sourceRoot;
    WriteMethod m_method;
    WriteJournal *m_journal;
    ConversionSetting m_setting;
    std::unique_ptr<QThreadPool> m_pool;
    std::unique_ptr<QThreadPool> m_finisher; // flushes and names, one at a time
    std::atomic_bool m_cancel{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0; // being converted
    int m_waiting = 0; // converted, waiting for or in their write
    QStringList m_current;
    std::mutex m_writing; // one direct write at a time
};
