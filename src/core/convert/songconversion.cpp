/*
 * Takes one song from the decision to convert it to a finished, tagged file. chooseConversion(),
 * convertedName() and estimatedConvertedBytes() answer what can be known beforehand, from the
 * header, the name and the setting. convertSongInto() does the work on an open descriptor, audio
 * first and tags second, because the tags go into the encoded file. convertSong() wraps it with a
 * nameless work file and hands that over only on success.
 */
#include "convert/songconversion.h"

#include "convert/audioconverter.h"
#include "convert/tagtransfer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A path that reopens the file behind a descriptor, for TagLib, which
// opens by name.
QByteArray fdPath(int fd)
{
    // This also reaches a work file whose name is already removed, and the new descriptor has an
    // offset of its own.
    return "/proc/self/fd/" + QByteArray::number(fd);
}

} // namespace

ConversionChoice chooseConversion(int fd, const ConversionSetting &setting)
{
    ConversionChoice choice;
    if (!setting.converts())
        return choice;
    const AudioProbe probe = probeAudio(fd);
    if (!probe.ok)
        return choice;
    choice.seconds = probe.seconds;
    // With MP3 set and convertLossy on, an Opus song converts while an MP3 is copied; a lossless
    // one converts either way.
    choice.convert = probe.lossless || (setting.convertLossy && probe.codec != QLatin1String(namesOf(setting.format).codec));
    return choice;
}

QString convertedName(const QString &name, const ConversionSetting &setting)
{
    const int slash = int(name.lastIndexOf(QLatin1Char('/')));
    const int dot = int(name.lastIndexOf(QLatin1Char('.')));
    // The dot must lie past the first character of the last part: "a.b/song" and "a/.song" have no
    // extension to replace and become "a.b/song.mp3" and "a/.song.mp3".
    const QString stem = dot > slash + 1 ? name.left(dot) : name;
    return stem + QLatin1Char('.') + setting.extension();
}

// For example, 240 seconds at V2 (190000 bit/s) make 5,700,000 bytes of audio, 5,716,384 with the
// allowance.
qint64 estimatedConvertedBytes(double seconds, qint64 sourceBytes, const ConversionSetting &setting)
{
    if (seconds < 0)
        return qMax<qint64>(sourceBytes, 0) / 5;
    // The container and the tags: a few kilobytes besides the audio.
    return qint64(seconds * double(setting.bitRate()) / 8.0) + 16 * 1024;
}

ConvertedSong convertSongInto(int source, const QByteArray &sourceName, int out, const ConversionSetting &setting,
                              const std::atomic_bool *cancel)
{
    ConvertedSong song;
    const ConversionResult converted = convertAudio(source, out, setting, cancel);
    song.cancelled = converted.cancelled;
    song.sourceSeconds = converted.sourceSeconds;
    if (!converted.ok()) {
        song.error = converted.error;
        return song;
    }
    // Probed for the container's name, which tells the tag transfer how the source keeps its tags.
    const AudioProbe probe = probeAudio(source);
    const TagTransfer tags = transferTags(fdPath(source), sourceName, probe.container, fdPath(out), setting);
    song.warning = tags.warning;
    if (!tags.ok) {
        song.error = QStringLiteral("the tags could not be written to the converted file");
        return song;
    }
    // TagLib wrote through a descriptor of its own.
    struct stat st;
    // Measured only after the tags are in, since they change the file's length.
    if (::fstat(out, &st) != 0) {
        song.error = QString::fromLocal8Bit(std::strerror(errno));
        return song;
    }
    song.size = st.st_size;
    return song;
}

ConvertedSong convertSong(int source, const QByteArray &sourceName, const ConversionSetting &setting,
                          const std::atomic_bool *cancel, WorkFile where)
{
    // The -1 sends a wanted temporary file down the same branch as a memory file that failed.
    auto out = std::make_unique<ScopedFd>(where == WorkFile::Memory ? ::memfd_create("tunebridge-convert", MFD_CLOEXEC) : -1);
    if (out->get() < 0) {
        QByteArray work = QFile::encodeName(QDir::tempPath()) + "/.tunebridge-convert-XXXXXX."
            + setting.extension().toLatin1();
        const int suffix = int(setting.extension().size()) + 1;
        // mkostemps() fills in the X's within `work`, so unlink() below gets the real name;
        // `suffix` counts what follows them, 4 for ".mp3".
        out->reset(::mkostemps(work.data(), suffix, O_RDWR | O_CLOEXEC));
        if (out->get() < 0) {
            ConvertedSong song;
            song.error = QStringLiteral("no work file in %1 (%2)").arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno)));
            return song;
        }
        // Gone at once; the descriptor keeps the file while it is written and read.
        ::unlink(work.constData());
    }
    ConvertedSong song = convertSongInto(source, sourceName, out->get(), setting, cancel);
    // Encoding leaves the offset anywhere, so it goes back to the start for the reader. Otherwise
    // `file` stays null, and the nameless work file vanishes with its last descriptor.
    if (song.error.isEmpty() && !song.cancelled) {
        ::lseek(out->get(), 0, SEEK_SET);
        song.file = std::move(out);
    }
    return song;
}
