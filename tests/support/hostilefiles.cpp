#include "hostilefiles.h"

#include "testdir.h"

#include <zlib.h>

namespace {

QByteArray bigEndian32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (24 - 8 * i));
    return out;
}

QByteArray littleEndian32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (8 * i));
    return out;
}

QByteArray synchsafe32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (21 - 7 * i)) & 0x7F);
    return out;
}

// Inserts a zero after every 0xFF that could be read as a sync.
QByteArray unsynchronise(const QByteArray &data)
{
    QByteArray out;
    for (int i = 0; i < data.size(); ++i) {
        out += data[i];
        if (uchar(data[i]) == 0xFF && (i + 1 == data.size() || data[i + 1] == '\0' || (uchar(data[i + 1]) & 0xE0) == 0xE0))
            out += '\0';
    }
    return out;
}

QByteArray zlibCompress(const QByteArray &data)
{
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(int(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), 9);
    out.truncate(int(length));
    return out;
}

QByteArray riffChunk(const char *id, const QByteArray &data, bool littleEndian)
{
    QByteArray out = QByteArray(id, 4) + (littleEndian ? littleEndian32(quint32(data.size())) : bigEndian32(quint32(data.size()))) + data;
    if (data.size() & 1)
        out += '\0';
    return out;
}

} // namespace

QByteArray nestedMp4(const char *name, int depth, int skip, bool handler)
{
    // Outside in, each level's size known in advance: linear in the depth.
    const QByteArray hdlr = bigEndian32(33) + "hdlr" + QByteArray(25, '\0');
    const QByteArray levelBody = QByteArray(skip, '\0') + (handler ? hdlr : QByteArray());
    const qint64 levelSize = 8 + levelBody.size();
    QByteArray out = bigEndian32(20) + "ftypM4A " + QByteArray(4, '\0') + "M4A ";
    out.reserve(out.size() + int(levelSize * depth));
    for (int i = 0; i < depth; ++i)
        out += bigEndian32(quint32(levelSize * (depth - i))) + name + levelBody;
    return out;
}

QByteArray id3Frame(const char *id, const QByteArray &body, int major, quint16 flags)
{
    const QByteArray size = major == 4 ? synchsafe32(quint32(body.size())) : bigEndian32(quint32(body.size()));
    return QByteArray(id, 4) + size + char(flags >> 8) + char(flags & 0xFF) + body;
}

QByteArray id3Tag(int major, const QByteArray &frames, quint8 flags)
{
    return QByteArray("ID3") + char(major) + '\0' + char(flags) + synchsafe32(quint32(frames.size())) + frames;
}

QByteArray id3Text(const QByteArray &latin1)
{
    return '\0' + latin1;
}

QByteArray nestedChapterTag(int major, int depth, const QByteArray &title, bool toc, ChapterCoding coding)
{
    // Element id, then either the chapter's times and offsets or the
    // table's flags, entry count and one entry. The start time, 255 ms,
    // holds the one byte that unsynchronisation changes.
    const QByteArray prefix = toc ? QByteArray("t", 2) + char(0x03) + char(0x01) + QByteArray("c", 2)
                                  : QByteArray("c", 2) + QByteArray(3, '\0') + char(0xFF) + QByteArray(12, '\0');
    const char *id = toc ? "CTOC" : "CHAP";
    const QByteArray innermost = id3Frame("TIT2", id3Text("inner"), major);
    QByteArray chain;
    if (coding == ChapterCoding::Plain || coding == ChapterCoding::TagUnsync) {
        // Outside in, each level's size known in advance: linear in the depth.
        for (int i = 0; i < depth; ++i) {
            const quint32 bodySize = quint32((depth - i - 1) * (10 + prefix.size()) + prefix.size() + innermost.size());
            chain += QByteArray(id, 4) + (major == 4 ? synchsafe32(bodySize) : bigEndian32(bodySize)) + QByteArray(2, '\0')
                     + prefix;
        }
        chain += innermost;
    } else {
        chain = innermost;
        for (int i = 0; i < depth; ++i) {
            QByteArray body = prefix + chain;
            quint16 flags = 0x0002; // unsynchronised
            if (coding == ChapterCoding::Compressed) {
                const quint32 plainSize = quint32(body.size());
                body = zlibCompress(body);
                flags = major == 4 ? 0x0009 : 0x0080; // v2.4 also gives the data length
                body = (major == 4 ? synchsafe32(plainSize) : bigEndian32(plainSize)) + body;
            } else {
                body = unsynchronise(body);
            }
            chain = id3Frame(id, body, major, flags);
        }
    }
    QByteArray frames = id3Frame("TIT2", id3Text(title), major) + chain;
    quint8 tagFlags = 0;
    if (coding == ChapterCoding::TagUnsync) {
        tagFlags = 0x80;
        frames = unsynchronise(frames);
    }
    return id3Tag(major, frames, tagFlags);
}

QByteArray flacWithId3(const QByteArray &tag)
{
    return tag + minimalFlacStream();
}

QByteArray ttaWithId3(const QByteArray &tag)
{
    // "TTA1", format 1, 2 channels, 16 bits, 44100 Hz, 44100 samples, CRC.
    QByteArray header("TTA1");
    header += char(1) + QByteArray(1, '\0') + char(2) + QByteArray(1, '\0') + char(16) + QByteArray(1, '\0');
    header += littleEndian32(44100) + littleEndian32(44100) + QByteArray(4, '\0');
    return tag + header + QByteArray(64, '\0');
}

QByteArray wavWithId3(const QByteArray &tag, const char *chunkName)
{
    // PCM, 2 channels, 44100 Hz, 16 bits.
    const QByteArray format = QByteArray("\x01\x00\x02\x00", 4) + littleEndian32(44100) + littleEndian32(44100 * 4)
                              + QByteArray("\x04\x00\x10\x00", 4);
    const QByteArray chunks = riffChunk("fmt ", format, true) + riffChunk("data", QByteArray(64, '\0'), true)
                              + riffChunk(chunkName, tag, true);
    return "RIFF" + littleEndian32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray aiffWithId3(const QByteArray &tag)
{
    // 2 channels, 16 frames, 16 bits, 44100 Hz as an 80-bit float.
    const QByteArray common = QByteArray("\x00\x02\x00\x00\x00\x10\x00\x10", 8)
                              + QByteArray("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
    const QByteArray sound = QByteArray(8, '\0') + QByteArray(64, '\0');
    const QByteArray chunks = riffChunk("COMM", common, false) + riffChunk("SSND", sound, false)
                              + riffChunk("ID3 ", tag, false);
    return "FORM" + bigEndian32(quint32(4 + chunks.size())) + "AIFF" + chunks;
}

QByteArray slowFlac(int paddingBlocks)
{
    QByteArray bytes = minimalFlacStream();
    bytes[4] = char(0x00); // STREAMINFO is no longer the last block
    bytes.reserve(bytes.size() + 4 * (qsizetype(paddingBlocks) + 1));
    const QByteArray padding("\x01\x00\x00\x00", 4);
    for (int i = 0; i < paddingBlocks; ++i)
        bytes += padding;
    bytes += QByteArray("\x81\x00\x00\x00", 4); // the last block
    return bytes;
}
