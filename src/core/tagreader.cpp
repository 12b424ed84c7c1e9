#include "core/tagreader.h"

#include "core/log.h"
#include "core/safeopen.h"
#include "core/tagguard.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/tstring.h>

namespace {

std::atomic<quint64> filesOpened{0};

QString fromTagString(const TagLib::String &text)
{
    return QString::fromUtf8(text.to8Bit(true).c_str());
}

// TagLib opens whatever it is given; a FIFO or a device would block or read
// forever, so only regular files (links followed) are handed over.
bool isRegularFile(const QByteArray &encodedPath)
{
    struct stat info;
    return ::stat(encodedPath.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// The guard before TagLib: a file whose structure would overflow TagLib's
// stack or keep it searching for seconds is refused and named in the log.
// MP3s are read without audio properties: their scan for the first and last
// frame walks the whole file, and the tag values do not depend on it.
// An MP3 TagLib would only search for seconds is taken as untagged (what
// TagLib ends up with) without handing it over.
enum class Handover { Refused, Untagged, WithProperties, WithoutProperties };

Handover handoverFor(const QByteArray &encodedPath)
{
    const TagGuardVerdict verdict = checkBeforeTagLib(encodedPath);
    if (verdict.untagged) {
        logLine(LogLevel::Warn) << "Taking as untagged, not searched by TagLib" << encodedPath << verdict.reason;
        return Handover::Untagged;
    }
    if (!verdict.safe) {
        logLine(LogLevel::Warn) << "Refusing file TagLib cannot read safely" << encodedPath << verdict.reason;
        return Handover::Refused;
    }
    return verdict.mpeg ? Handover::WithoutProperties : Handover::WithProperties;
}

} // namespace

std::optional<SongTags> readTags(const QString &path)
{
    return readTags(QFile::encodeName(path));
}

std::optional<SongTags> readTags(const QByteArray &encoded)
{
    if (!isRegularFile(encoded))
        return std::nullopt;
    const Handover handover = handoverFor(encoded);
    if (handover == Handover::Refused)
        return std::nullopt;
    if (handover == Handover::Untagged)
        return SongTags();
    TagLib::FileRef ref(encoded.constData(), handover == Handover::WithProperties, TagLib::AudioProperties::Average);
    ++filesOpened;
    if (ref.isNull() || !ref.tag())
        return std::nullopt;
    const TagLib::Tag *tag = ref.tag();
    SongTags tags;
    tags.track = tag->track();
    tags.year = tag->year();
    tags.genre = fromTagString(tag->genre());
    tags.album = fromTagString(tag->album());
    tags.artist = fromTagString(tag->artist());
    tags.title = fromTagString(tag->title());
    return tags;
}

TagLyrics lyricsInTag(const QString &path)
{
    return lyricsInTag(QFile::encodeName(path));
}

TagLyrics lyricsInTag(const QByteArray &encoded)
{
    if (!isRegularFile(encoded))
        return TagLyrics::Unreadable;
    const Handover handover = handoverFor(encoded);
    if (handover == Handover::Refused)
        return TagLyrics::Unreadable;
    if (handover == Handover::Untagged)
        return TagLyrics::Absent;
    TagLib::FileRef ref(encoded.constData(), handover == Handover::WithProperties, TagLib::AudioProperties::Average);
    ++filesOpened;
    if (ref.isNull())
        return TagLyrics::Unreadable;
    if (!ref.tag())
        return TagLyrics::NoTag;
    // The file's own map: the union tag's map lacks LYRICS on TagLib 1.x.
    return ref.file()->properties().contains("LYRICS") ? TagLyrics::Present : TagLyrics::Absent;
}

SongRead readSong(int dirFd, const QByteArray &relative, bool wantLyrics)
{
    // Interim: checked through a descriptor opened beneath the folder, then
    // read by path; a read through the descriptor itself replaces this.
    SongRead song;
    const OpenedFile file = openRegularBeneath(dirFd, relative);
    if (!file.ok()) {
        song.outside = file.outside;
        song.notRegular = file.notRegular;
        return song;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", file.fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    ::close(file.fd);
    if (n <= 0)
        return song;
    const QByteArray path(target, int(n));
    song.tags = readTags(path);
    if (wantLyrics)
        song.lyrics = lyricsInTag(path);
    return song;
}

QThreadPool &tagReaderPool()
{
    // Deliberately never destroyed: destroying a pool waits for its tasks,
    // and a file that takes TagLib seconds must not hold up the exit.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(qMax(8, 2 * QThread::idealThreadCount()));
        p->setStackSize(64u * 1024u * 1024u);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

quint64 tagFilesOpened()
{
    return filesOpened.load();
}
