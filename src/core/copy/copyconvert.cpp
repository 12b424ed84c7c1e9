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

namespace {

// Converted files up to this size are made in memory; two or three are in
// the works at once.
constexpr qint64 madeInMemoryUpTo = 256 * 1024 * 1024;
// Songs made and waiting for their write into the target.
constexpr int maxWaiting = 2;

} // namespace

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
      m_pool(std::make_unique<QThreadPool>()), m_finisher(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
    m_pool->setStackSize(8 * 1024 * 1024); // TagLib walks some containers recursively
    m_finisher->setMaxThreadCount(1);
}

ConversionQueue::~ConversionQueue()
{
    cancel();
    m_pool->waitForDone();
    m_finisher->waitForDone();
}

bool ConversionQueue::hasRoom() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Songs made but not yet written wait in memory: a slow target holds
    // the encoders back rather than letting them pile up.
    return m_running < m_pool->maxThreadCount() && m_waiting < maxWaiting;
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
    auto finished = std::make_shared<std::function<void(const ConvertedCopy &)>>(std::move(done));
    m_pool->start([this, item, dir, shown, finished] {
        auto result = std::make_shared<ConvertedCopy>();
        std::shared_ptr<Finishing> finishing;
        const OpenedFile source = openRegularBeneath(m_sourceRoot, item.file);
        if (!source.ok()) {
            result->error = source.outside ? int(LeadsOutside) : source.notRegular ? int(NotRegularFile) : source.error;
        } else {
            const ScopedFd in(source.fd);
            finishing = convertOne(in.get(), item, dir, *result);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            if (finishing)
                ++m_waiting;
            m_current.removeOne(shown);
        }
        if (!finishing) {
            (*finished)(*result);
            m_changed.notify_all();
            return;
        }
        // The write and the flush wait on the storage, not the processor:
        // the next song is encoded meanwhile.
        m_changed.notify_all();
        m_finisher->start([this, finishing, result, finished] {
            finish(*finishing, *result);
            finishing->release(); // before the result is seen
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_waiting;
            }
            (*finished)(*result);
            m_changed.notify_all();
        });
    });
}

void ConversionQueue::finish(Finishing &song, ConvertedCopy &result)
{
    if (m_cancel) {
        result.cancelled = true; // nothing of it has its name yet
        return;
    }
    const CopyPlan::Item &item = song.item;
    if (song.work && result.error == 0)
        result.error = startCopyOf(::fcntl(song.work->get(), F_DUPFD_CLOEXEC, 0), song.workSize, song.dir,
                                   splitName(item.targetFile).file, m_method, m_journal, item.targetFile, *song.file,
                                   &result.existed);
    if (result.error == 0 && item.action == CopyPlan::Item::AudioLyric) {
        song.lyric = std::make_unique<PendingFile>();
        result.lyricTried = true;
        result.lyricError = startCopy(m_sourceRoot, item.lyricFile, song.dir, splitName(item.targetLyricFile).file,
                                      m_method, m_journal, item.targetLyricFile, *song.lyric, &result.lyricExisted);
        // Its write-back starts now, so the song's flush commits both.
        if (result.lyricError == 0 && m_method != WriteMethod::Direct)
            ::sync_file_range(song.lyric->out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    if (result.error == 0)
        result.error = finishCopy(*song.file, &result.existed);
    if (result.error == 0 && song.lyric && result.lyricError == 0)
        result.lyricError = finishCopy(*song.lyric, &result.lyricExisted);
}

std::shared_ptr<ConversionQueue::Finishing> ConversionQueue::convertOne(int in, const CopyPlan::Item &item, int dir,
                                                                         ConvertedCopy &result)
{
    auto finishing = std::make_shared<Finishing>();
    finishing->item = item;
    finishing->dir = dir;
    ConvertedSong song;
    const bool aside = m_method == WriteMethod::Direct || item.bytes <= madeInMemoryUpTo;
    if (aside) {
        // Made in memory and written in one sequential pass: the target sees
        // no tag rewrite (slow through FUSE), and a phone gets its file
        // whole in one go.
        song = convertSong(in, item.file, m_setting, &m_cancel, WorkFile::Memory);
    } else {
        // Too large to keep in memory: encoded straight into the temporary
        // the copy would have written, which has its name only when whole.
        result.error = startWriteHere(dir, splitName(item.targetFile).file, m_method, *finishing->file);
        if (result.error != 0)
            return nullptr;
        song = convertSongInto(in, item.file, finishing->file->out.get(), m_setting, &m_cancel);
        finishing->file->size = song.size;
    }
    if (song.cancelled || m_cancel) {
        result.cancelled = true;
        return nullptr;
    }
    if (!song.error.isEmpty()) {
        result.error = ConversionFailed;
        result.reason = song.error;
        return nullptr;
    }
    if (!song.warning.isEmpty())
        result.reason = song.warning;
    if (aside) {
        finishing->work = std::move(song.file);
        finishing->workSize = song.size;
    }
    if (m_method == WriteMethod::Direct) {
        // One direct write at a time, in order, journalled.
        std::lock_guard<std::mutex> writing(m_writing);
        finish(*finishing, result);
        return nullptr;
    }
    return finishing;
}
