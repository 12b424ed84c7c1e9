#include "copy/copyconvert.h"

#include "base/filenames.h"
#include "base/safeopen.h"
#include "convert/songconversion.h"
#include "copy/copyfolders.h"
#include "copy/copywrite.h"

#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

ConversionGuess guessConversion(FolderTree &source, const QByteArray &relative, const ConversionSetting &setting)
{
    ConversionGuess guess;
    if (!setting.converts())
        return guess;
    const OpenedFile file = openRegularBeneath(source.root(), relative);
    if (!file.ok())
        return guess;
    const ScopedFd fd(file.fd);
    const ConversionChoice choice = chooseConversion(fd.get(), setting);
    guess.convert = choice.convert;
    guess.seconds = choice.seconds;
    return guess;
}

ConversionQueue::ConversionQueue(int sourceRoot, WriteMethod method, WriteJournal *journal,
                                 const ConversionSetting &setting)
    : m_sourceRoot(sourceRoot), m_method(method), m_journal(journal), m_setting(setting),
      m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    m_pool->setStackSize(8 * 1024 * 1024); // TagLib walks some containers recursively
}

ConversionQueue::~ConversionQueue()
{
    cancel();
    m_pool->waitForDone();
}

bool ConversionQueue::hasRoom() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running < m_pool->maxThreadCount();
}

void ConversionQueue::waitForChange(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms));
}

void ConversionQueue::cancel()
{
    m_cancel = true;
}

QString ConversionQueue::current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current.isEmpty() ? QString() : m_current.first();
}

void ConversionQueue::start(const CopyPlan::Item &item, int dir, std::function<void(const ConvertedCopy &)> done)
{
    const QString shown = displayFileName(item.name);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
        m_current.append(shown);
    }
    m_pool->start([this, item, dir, shown, done = std::move(done)] {
        ConvertedCopy result;
        const OpenedFile source = openRegularBeneath(m_sourceRoot, item.file);
        if (!source.ok()) {
            result.error = source.outside ? int(LeadsOutside) : source.notRegular ? int(NotRegularFile) : source.error;
        } else {
            const ScopedFd in(source.fd);
            ConvertedSong song = convertSong(in.get(), item.file, m_setting, &m_cancel);
            if (song.cancelled || m_cancel) {
                result.cancelled = true;
            } else if (!song.error.isEmpty()) {
                result.error = ConversionFailed;
                result.reason = song.error;
            } else {
                if (!song.warning.isEmpty())
                    result.reason = song.warning;
                const SplitName target = splitName(item.targetFile);
                std::lock_guard<std::mutex> writing(m_writing);
                PendingFile file;
                result.error = startCopyOf(::fcntl(song.file->get(), F_DUPFD_CLOEXEC, 0), song.size, dir, target.file,
                                           m_method, m_journal, item.targetFile, file, &result.existed);
                std::unique_ptr<PendingFile> lyric;
                if (result.error == 0 && item.action == CopyPlan::Item::AudioLyric) {
                    lyric = std::make_unique<PendingFile>();
                    result.lyricTried = true;
                    result.lyricError = startCopy(m_sourceRoot, item.lyricFile, dir, splitName(item.targetLyricFile).file,
                                                  m_method, m_journal, item.targetLyricFile, *lyric,
                                                  &result.lyricExisted);
                }
                if (result.error == 0)
                    result.error = finishCopy(file, &result.existed);
                if (result.error == 0 && lyric && result.lyricError == 0)
                    result.lyricError = finishCopy(*lyric, &result.lyricExisted);
            }
        }
        done(result);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            m_current.removeOne(shown);
        }
        m_changed.notify_all();
    });
}
