/*
 * Builds audio files byte by byte: some with deeply nested or very many parts, and a minimal
 * sample of each supported format. The small helpers write integers, chunks, frames and Ogg pages,
 * and the builders join them into whole files held in memory. writeSample() goes one step further:
 * it writes the bytes of untaggedSample() to disk, lets TagLib open that file, sets the fields
 * through fillSample(), adds a picture if asked, and saves. Sizes and checksums are computed from
 * the data, so a change to a part must keep the lengths written next to it in step.
 */
#include "hostilefiles.h"

#include "testdir.h"

#include <array>

#include <QFile>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/aifffile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <zlib.h>

namespace {

// Most significant byte first: 0x01020304 gives 01 02 03 04. The cast to char keeps the low 8 bits
// of each shift.
QByteArray bigEndian32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (24 - 8 * i));
    return out;
}

// Least significant byte first: 0x01020304 gives 04 03 02 01.
QByteArray littleEndian32(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (8 * i));
    return out;
}

// Stores 7 bits per byte with the top bit clear, so a size can never look like a sync: 255 gives
// 00 00 01 7F. Only 28 bits fit; values from 2^28 on lose their upper bits.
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
        // A 0xFF gets a zero when it ends the data, or when a zero or a byte with its top three
        // bits set follows. FF E0 becomes FF 00 E0, and FF 00 becomes FF 00 00, so that a reader
        // dropping one zero after each FF gets the original back. FF 12 stays as it is.
        if (uchar(data[i]) == 0xFF && (i + 1 == data.size() || data[i + 1] == '\0' || (uchar(data[i + 1]) & 0xE0) == 0xE0))
            out += '\0';
    }
    return out;
}

QByteArray zlibCompress(const QByteArray &data)
{
    // compressBound() gives the worst case, so the buffer cannot be too small. compress2() then
    // replaces `length` with the real size, to which the buffer is cut.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(int(length), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(data.constData()),
              uLong(data.size()), 9);
    out.truncate(int(length));
    return out;
}

// `id` must have four characters. The size field counts the data without the padding byte that
// keeps chunks at even offsets: 3 bytes of data give a size of 3 and a chunk of 12 bytes.
QByteArray riffChunk(const char *id, const QByteArray &data, bool littleEndian)
{
    QByteArray out = QByteArray(id, 4) + (littleEndian ? littleEndian32(quint32(data.size())) : bigEndian32(quint32(data.size()))) + data;
    if (data.size() & 1)
        out += '\0';
    return out;
}

} // namespace

// Each level is an 8-byte header, `skip` zero bytes, an optional "hdlr" atom and then the next
// level, which reaches to the end of the file. `name` must have four characters, as it is appended
// whole. With depth 3, skip 4 and no handler a level adds 12 bytes, so the sizes written are 36,
// 24 and 12.
QByteArray nestedMp4(const char *name, int depth, int skip, bool handler)
{
    // Outside in, each level's size known in advance: linear in the depth.
    const QByteArray hdlr = bigEndian32(33) + "hdlr" + QByteArray(25, '\0');
    const QByteArray levelBody = QByteArray(skip, '\0') + (handler ? hdlr : QByteArray());
    const qint64 levelSize = 8 + levelBody.size();
    // The "ftyp" atom is 20 bytes: size, name, brand, version and one compatible brand, 4 bytes
    // each.
    QByteArray out = bigEndian32(20) + "ftypM4A " + QByteArray(4, '\0') + "M4A ";
    out.reserve(out.size() + int(levelSize * depth));
    for (int i = 0; i < depth; ++i)
        out += bigEndian32(quint32(levelSize * (depth - i))) + name + levelBody;
    return out;
}

// ID3v2.4 writes frame sizes synchsafe, earlier versions as plain integers: a body of 200 bytes
// gives 00 00 01 48 or 00 00 00 C8. The size leaves out the 10-byte frame header, and the body
// must already be encoded as `flags` says.
QByteArray id3Frame(const char *id, const QByteArray &body, int major, quint16 flags)
{
    const QByteArray size = major == 4 ? synchsafe32(quint32(body.size())) : bigEndian32(quint32(body.size()));
    return QByteArray(id, 4) + size + char(flags >> 8) + char(flags & 0xFF) + body;
}

// Unlike frame sizes, the tag's own size is synchsafe for each `major`. It leaves out the 10 bytes
// of the tag header.
QByteArray id3Tag(int major, const QByteArray &frames, quint8 flags)
{
    return QByteArray("ID3") + char(major) + '\0' + char(flags) + synchsafe32(quint32(frames.size())) + frames;
}

// The leading zero is the text encoding byte and stands for Latin-1.
QByteArray id3Text(const QByteArray &latin1)
{
    return '\0' + latin1;
}

// Nests `depth` chapter or table frames around one inner title, after an outer title frame. Plain
// and TagUnsync leave the frames themselves unencoded, so their sizes can be computed up front.
// The other codings change the length of each body, so those frames are built from the inside out,
// and every level copies and encodes all that it holds.
QByteArray nestedChapterTag(int major, int depth, const QByteArray &title, bool toc, ChapterCoding coding)
{
    // Element id, then either the chapter's times and offsets or the
    // table's flags, entry count and one entry. The start time, 255 ms,
    // holds the one byte that unsynchronisation changes.
    const QByteArray prefix = toc ? QByteArray("t", 2) + char(0x03) + char(0x01) + QByteArray("c", 2)
                                  : QByteArray("c", 2) + QByteArray(3, '\0') + char(0xFF) + QByteArray(12, '\0');
    // The prefix before the nested frame is 6 bytes for a table and 18 for a chapter; the explicit
    // lengths of 2 keep the zero that ends each element id.
    const char *id = toc ? "CTOC" : "CHAP";
    const QByteArray innermost = id3Frame("TIT2", id3Text("inner"), major);
    QByteArray chain;
    if (coding == ChapterCoding::Plain || coding == ChapterCoding::TagUnsync) {
        // Outside in, each level's size known in advance: linear in the depth.
        for (int i = 0; i < depth; ++i) {
            // A body holds its own prefix, a header and prefix for each deeper level, and the
            // innermost frame. For chapters with depth 2 and the 16-byte "TIT2" frame, the outer
            // size is 28 + 18 + 16 = 62 and the inner one 18 + 16 = 34; the inner frame with its
            // 10-byte header and the outer prefix make up the 62.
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
                // Taken before `body` is replaced, because the four bytes put in front must give
                // the length after decompression. id3Frame() later measures the whole, those four
                // bytes included.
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
        // This flag marks the whole tag as unsynchronised. The frame sizes inside were written
        // before the zeros went in, while id3Tag() measures the tag after them.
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
    // Equal rate and sample count make one second of sound. The checksum field is left at zero,
    // and so are the 64 bytes after the header.
    header += littleEndian32(44100) + littleEndian32(44100) + QByteArray(4, '\0');
    return tag + header + QByteArray(64, '\0');
}

// Both `tag` and an empty tag give a chunk, placed after the sound data; untaggedSample() relies
// on it being last. `chunkName` must have four characters.
QByteArray wavWithId3(const QByteArray &tag, const char *chunkName)
{
    // PCM, 2 channels, 44100 Hz, 16 bits.
    const QByteArray format = QByteArray("\x01\x00\x02\x00", 4) + littleEndian32(44100) + littleEndian32(44100 * 4)
                              + QByteArray("\x04\x00\x10\x00", 4);
    const QByteArray chunks = riffChunk("fmt ", format, true) + riffChunk("data", QByteArray(64, '\0'), true)
                              + riffChunk(chunkName, tag, true);
    // The outer size counts "WAVE" and the chunks but not the 8 bytes before them.
    return "RIFF" + littleEndian32(quint32(4 + chunks.size())) + "WAVE" + chunks;
}

QByteArray aiffWithId3(const QByteArray &tag)
{
    // 2 channels, 16 frames, 16 bits, 44100 Hz as an 80-bit float.
    const QByteArray common = QByteArray("\x00\x02\x00\x00\x00\x10\x00\x10", 8)
                              + QByteArray("\x40\x0E\xAC\x44\x00\x00\x00\x00\x00\x00", 10);
    // The first 8 bytes are the chunk's offset and block size fields. The 64 bytes after them are
    // the 16 frames of 2 channels with 2 bytes each.
    const QByteArray sound = QByteArray(8, '\0') + QByteArray(64, '\0');
    const QByteArray chunks = riffChunk("COMM", common, false) + riffChunk("SSND", sound, false)
                              + riffChunk("ID3 ", tag, false);
    return "FORM" + bigEndian32(quint32(4 + chunks.size())) + "AIFF" + chunks;
}

// Makes a reader step through very many metadata blocks in a small file: an empty padding block is
// just its 4-byte header, so 1000 of them and the closing one add 4004 bytes.
QByteArray slowFlac(int paddingBlocks)
{
    QByteArray bytes = minimalFlacStream();
    // Byte 4, right after "fLaC", starts the first block's header. Its top bit marks the last
    // block and the other seven give the type, 0 for STREAMINFO.
    bytes[4] = char(0x00); // STREAMINFO is no longer the last block
    bytes.reserve(bytes.size() + 4 * (qsizetype(paddingBlocks) + 1));
    const QByteArray padding("\x01\x00\x00\x00", 4);
    for (int i = 0; i < paddingBlocks; ++i)
        bytes += padding;
    bytes += QByteArray("\x81\x00\x00\x00", 4); // the last block
    return bytes;
}

QByteArray asfWithObjects(int objects)
{
    const QByteArray headerGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
    // The object's size field counts all of it: 16 bytes of id, 8 of size and 1 of data make 25.
    const QByteArray object = QByteArray(16, '\x01') + littleEndian32(25) + QByteArray(4, '\0') + 'x';
    // The header is 30 bytes: id 16, size 8, object count 4 and two fixed bytes. Two objects give
    // 30 + 2 * 25 = 80. The 64-bit product avoids an int overflow, and the size is written as two
    // halves, low one first.
    const quint64 size = 30 + quint64(objects) * quint64(object.size());
    QByteArray bytes = headerGuid + littleEndian32(quint32(size)) + littleEndian32(quint32(size >> 32))
                       + littleEndian32(quint32(objects)) + "\x01\x02";
    bytes.reserve(int(size));
    for (int i = 0; i < objects; ++i)
        bytes += object;
    return bytes;
}

namespace {

// Ogg's checksum starts from 0, takes bits from the top and has no final inversion, so zlib's
// crc32() would give other values. The page must come in with its checksum field at zero.
quint32 oggCrc(const QByteArray &page)
{
    // Built once, on the first call, and shared by later ones.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 r = i << 24;
            for (int j = 0; j < 8; ++j)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    quint32 crc = 0;
    for (const char c : page)
        crc = (crc << 8) ^ table[((crc >> 24) ^ uchar(c)) & 0xFF];
    return crc;
}

// One Ogg page holding whole packets.
QByteArray oggPage(const QList<QByteArray> &packets, quint8 flags, quint64 granule, quint32 sequence)
{
    QByteArray lacing;
    QByteArray body;
    for (const QByteArray &packet : packets) {
        // A packet's length is written as a run of 255s and a closing value below 255: 600 gives
        // 255, 255, 90. A packet of exactly 255 bytes needs the closing 0, or it would seem to
        // continue on the next page.
        int left = packet.size();
        while (left >= 255) {
            lacing += char(255);
            left -= 255;
        }
        lacing += char(left);
        body += packet;
    }
    QByteArray page("OggS");
    page += '\0';
    page += char(flags);
    for (int i = 0; i < 8; ++i)
        page += char(granule >> (8 * i));
    // The stream's serial number, the same on each page so that the pages belong to one stream.
    page += littleEndian32(0x7442);
    page += littleEndian32(sequence);
    page += littleEndian32(0); // checksum, filled below
    // The count of length values is a single byte, so the packets of one page must not need more
    // than 255 of them.
    page += char(lacing.size());
    page += lacing + body;
    // Computed while the field is still zero and then written over it. The field starts at byte
    // 22: 4 for "OggS", 1 version, 1 flags, 8 granule, 4 serial and 4 sequence.
    const quint32 crc = oggCrc(page);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = char(crc >> (8 * i));
    return page;
}

// Three pages numbered 0 to 2. The identification packet stands alone on the first, flagged 0x02
// as the start of the stream; the other headers share the second; the audio page carries 0x04, the
// end of the stream, and the final position.
QByteArray oggStream(const QByteArray &identification, const QList<QByteArray> &headers, const QByteArray &audio)
{
    return oggPage({identification}, 0x02, 0, 0) + oggPage(headers, 0, 0, 1) + oggPage({audio}, 0x04, 44100, 2);
}

QByteArray littleEndian16(quint16 v)
{
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

// The generator starts from a fixed state, so equal sizes give equal bytes and a test can compare
// pictures. A size below 4 keeps only part of the JPEG start.
QByteArray pictureBytes(int size)
{
    // A JPEG start, then bytes that vary, 0xFF among them, as in real images.
    QByteArray out("\xFF\xD8\xFF\xE0", 4);
    out.reserve(size);
    quint32 state = 12345;
    while (out.size() < size) {
        state = state * 1103515245u + 12345u;
        out += char(state >> 16);
    }
    return out.left(size);
}

TagLib::String tagString(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// Changes the tag in memory only; the caller still has to save the file. It fails when TagLib
// could not read the sample or there is no tag to fill.
bool fillSample(TagLib::File &file, TagLib::Tag *tag, const SongSpec &spec)
{
    if (!file.isValid() || !tag)
        return false;
    tag->setTitle(tagString(spec.title));
    tag->setArtist(tagString(spec.artist));
    tag->setAlbum(tagString(spec.album));
    tag->setGenre(tagString(spec.genre));
    tag->setYear(spec.year);
    tag->setTrack(spec.track);
    if (spec.lyrics.isEmpty())
        return true;
    // setProperties() replaces the whole set, so the map is read after the setters above and keeps
    // their values. It returns what the format could not store; finding the lyrics there means
    // failure.
    TagLib::PropertyMap properties = file.properties();
    properties.replace("LYRICS", TagLib::StringList(tagString(spec.lyrics)));
    return !file.setProperties(properties).contains("LYRICS");
}

// The tag takes ownership of the frame in addFrame(), so it must not be deleted here.
void addId3Picture(TagLib::ID3v2::Tag *tag, const QByteArray &picture)
{
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/jpeg");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(TagLib::ByteVector(picture.constData(), uint(picture.size())));
    tag->addFrame(frame);
}

// The caller must pass the result on to an addPicture() call, which takes ownership of it.
TagLib::FLAC::Picture *flacPicture(const QByteArray &picture)
{
    auto *out = new TagLib::FLAC::Picture;
    out->setMimeType("image/jpeg");
    out->setType(TagLib::FLAC::Picture::FrontCover);
    out->setData(TagLib::ByteVector(picture.constData(), uint(picture.size())));
    return out;
}

void addApePicture(TagLib::APE::Tag *tag, const QByteArray &picture)
{
    // An APE cover item is a file name, a zero byte and then the image. The length of 10 takes in
    // the zero after the nine characters of the name.
    tag->setData("Cover Art (Front)", TagLib::ByteVector("cover.jpg\0", 10)
                                          + TagLib::ByteVector(picture.constData(), uint(picture.size())));
}

} // namespace

QList<SampleFormat> allSampleFormats()
{
    return {SampleFormat::Mp3v23, SampleFormat::Mp3v24, SampleFormat::Flac, SampleFormat::OggVorbis,
            SampleFormat::Opus,   SampleFormat::M4a,    SampleFormat::Wav,  SampleFormat::Aiff,
            SampleFormat::Ape,    SampleFormat::Tta,    SampleFormat::Mpc,  SampleFormat::WavPack};
}

// Both MP3 variants share one suffix, so samples of all formats in one folder need differing base
// names.
const char *sampleSuffix(SampleFormat format)
{
    switch (format) {
    case SampleFormat::Mp3v23:
    case SampleFormat::Mp3v24:
        return "mp3";
    case SampleFormat::Flac:
        return "flac";
    case SampleFormat::OggVorbis:
        return "ogg";
    case SampleFormat::Opus:
        return "opus";
    case SampleFormat::M4a:
        return "m4a";
    case SampleFormat::Wav:
        return "wav";
    case SampleFormat::Aiff:
        return "aiff";
    case SampleFormat::Ape:
        return "ape";
    case SampleFormat::Tta:
        return "tta";
    case SampleFormat::Mpc:
        return "mpc";
    case SampleFormat::WavPack:
        return "wv";
    }
    return "";
}

// The bytes carry just enough structure for TagLib to open and tag them; the sound is a stub. Both
// MP3 variants start from the same frames, as their tag version is chosen when writeSample()
// saves.
QByteArray untaggedSample(SampleFormat format)
{
    switch (format) {
    case SampleFormat::Mp3v23:
    case SampleFormat::Mp3v24:
        return silentMp3Frames(4);
    case SampleFormat::Flac:
        return minimalFlacStream();
    case SampleFormat::OggVorbis: {
        // Identification: version 0, 2 channels, 44100 Hz, bitrates, block sizes 256/2048, framing.
        const QByteArray identification = QByteArray("\x01vorbis") + littleEndian32(0) + char(2) + littleEndian32(44100)
                                          + littleEndian32(0) + littleEndian32(128000) + littleEndian32(0) + char(0xB8)
                                          + char(1);
        // The comment packet has a four-byte vendor text, "stub", and no comments; the final 1 is
        // Vorbis's framing bit. The Opus tags below have the same layout without that bit.
        const QByteArray comment = QByteArray("\x03vorbis") + littleEndian32(4) + "stub" + littleEndian32(0) + char(1);
        const QByteArray setup = QByteArray("\x05vorbis") + QByteArray(16, '\x11');
        return oggStream(identification, {comment, setup}, QByteArray(8, '\0'));
    }
    case SampleFormat::Opus: {
        // Version 1, 2 channels, 312 samples to skip at the start, a 48000 Hz input rate, no gain
        // and channel mapping 0: 19 bytes in all.
        const QByteArray head = QByteArray("OpusHead") + char(1) + char(2) + littleEndian16(312) + littleEndian32(48000)
                                + littleEndian16(0) + char(0);
        const QByteArray tags = QByteArray("OpusTags") + littleEndian32(4) + "stub" + littleEndian32(0);
        return oggStream(head, {tags}, QByteArray(1, '\xF8'));
    }
    case SampleFormat::M4a:
        return minimalMp4File();
    case SampleFormat::Wav: {
        // Of the 116 bytes, the first 12 are the outer header and the last 8 the empty tag chunk.
        // The 96 between them are kept, and the outer size is written anew as 100.
        const QByteArray riff = wavWithId3(QByteArray());
        // Without the empty tag chunk: TagLib adds its own.
        const QByteArray chunks = riff.mid(12, riff.size() - 12 - 8);
        return "RIFF" + littleEndian32(quint32(4 + chunks.size())) + "WAVE" + chunks;
    }
    case SampleFormat::Aiff: {
        const QByteArray form = aiffWithId3(QByteArray());
        // The same cut as for WAV: 12 bytes of outer header in front, 8 bytes of empty tag chunk
        // behind.
        const QByteArray chunks = form.mid(12, form.size() - 12 - 8);
        return "FORM" + bigEndian32(quint32(4 + chunks.size())) + "AIFF" + chunks;
    }
    case SampleFormat::Ape: {
        // Monkey's Audio 3.99: descriptor (52 bytes), header (24 bytes), a little "audio".
        QByteArray descriptor = QByteArray("MAC ") + littleEndian16(3990) + littleEndian16(0) + littleEndian32(52)
                                + littleEndian32(24) + littleEndian32(0) + littleEndian32(0) + littleEndian32(64)
                                + littleEndian32(0) + littleEndian32(0) + QByteArray(16, '\0');
        // The third to fifth values are blocks per frame, blocks in the last frame and number of
        // frames. With a single frame the last one is the only one, so the file claims 1024
        // samples.
        const QByteArray header = littleEndian16(2000) + littleEndian16(0) + littleEndian32(73728) + littleEndian32(1024)
                                  + littleEndian32(1) + littleEndian16(16) + littleEndian16(2) + littleEndian32(44100);
        return descriptor + header + QByteArray(64, '\0');
    }
    case SampleFormat::Tta:
        return ttaWithId3(QByteArray());
    case SampleFormat::Mpc: {
        // Musepack SV7: "MP+", version, frame count, then the rest of a 28-byte header.
        return QByteArray("MP+\x07", 4) + littleEndian32(1) + littleEndian32(0x0001'0000) + QByteArray(16, '\0')
               + QByteArray(64, '\0');
    }
    case SampleFormat::WavPack: {
        // One block: 32-byte header, 16-bit stereo 44.1 kHz, 1024 samples, no data.
        const quint32 flags = 0x1 | (0x9u << 23); // 2 bytes per sample, 44100 Hz
        // The block size leaves out the "wvpk" mark and the size field itself, so a bare 32-byte
        // header gives 24.
        return QByteArray("wvpk") + littleEndian32(24) + littleEndian16(0x410) + char(0) + char(0)
               + littleEndian32(1024) + littleEndian32(0) + littleEndian32(1024) + littleEndian32(flags)
               + littleEndian32(0);
    }
    }
    return QByteArray();
}

namespace {

// Tags an ID3v2 format (MP3, TrueAudio): the tag is the file's ID3v2 tag.
template<typename File>
bool tagId3v2File(const QByteArray &name, const SongSpec &tags, const QByteArray &picture)
{
    File file(name.constData());
    // The argument true makes TagLib create the tag, which the sample does not have yet, so the
    // later call without it finds one.
    if (!fillSample(file, file.ID3v2Tag(true), tags))
        return false;
    if (!picture.isEmpty())
        addId3Picture(file.ID3v2Tag(), picture);
    return file.save();
}

// Tags an APE format (Monkey's Audio, Musepack, WavPack).
template<typename File>
bool tagApeFile(const QByteArray &name, const SongSpec &tags, const QByteArray &picture)
{
    File file(name.constData());
    // As with ID3v2, true creates the missing APE tag before it is filled.
    if (!fillSample(file, file.APETag(true), tags))
        return false;
    if (!picture.isEmpty())
        addApePicture(file.APETag(), picture);
    return file.save();
}

// Tags an Ogg format: a Xiph comment, pictures as FLAC picture blocks.
template<typename File>
bool tagOggFile(const QByteArray &name, const SongSpec &tags, const QByteArray &picture)
{
    File file(name.constData());
    if (!fillSample(file, file.tag(), tags))
        return false;
    if (!picture.isEmpty())
        file.tag()->addPicture(flacPicture(picture));
    return file.save();
}

} // namespace

bool writeSample(const QString &path, SampleFormat format, const SongSpec &tags, int pictureSize)
{
    {
        // The inner scope closes the file, which flushes it, before TagLib opens the same path.
        // Truncating removes what an earlier file of that name held.
        QFile out(path);
        const QByteArray bytes = untaggedSample(format);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            return false;
    }
    const QByteArray name = QFile::encodeName(path);
    const QByteArray picture = pictureSize > 0 ? pictureBytes(pictureSize) : QByteArray();
    switch (format) {
    case SampleFormat::Mp3v23:
    case SampleFormat::Mp3v24: {
        TagLib::MPEG::File file(name.constData());
        if (!fillSample(file, file.ID3v2Tag(true), tags))
            return false;
        if (!picture.isEmpty())
            addId3Picture(file.ID3v2Tag(), picture);
        // Only the ID3v2 tag is written and other tag kinds are stripped. The last argument is the
        // sole difference between the two MP3 variants.
        return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                         format == SampleFormat::Mp3v23 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
    }
    case SampleFormat::Flac: {
        TagLib::FLAC::File file(name.constData());
        if (!fillSample(file, file.xiphComment(true), tags))
            return false;
        if (!picture.isEmpty())
            file.addPicture(flacPicture(picture));
        return file.save();
    }
    case SampleFormat::OggVorbis:
        return tagOggFile<TagLib::Ogg::Vorbis::File>(name, tags, picture);
    case SampleFormat::Opus:
        return tagOggFile<TagLib::Ogg::Opus::File>(name, tags, picture);
    case SampleFormat::M4a: {
        TagLib::MP4::File file(name.constData());
        if (!fillSample(file, file.tag(), tags))
            return false;
        if (!picture.isEmpty()) {
            TagLib::MP4::CoverArtList covers;
            covers.append(TagLib::MP4::CoverArt(TagLib::MP4::CoverArt::JPEG,
                                                TagLib::ByteVector(picture.constData(), uint(picture.size()))));
            file.tag()->setItem("covr", covers);
        }
        return file.save();
    }
    case SampleFormat::Wav: {
        TagLib::RIFF::WAV::File file(name.constData());
        // A WAV file can also hold an INFO tag, so the ID3v2 tag is asked for by name; for AIFF
        // below, tag() is already the ID3v2 tag.
        if (!fillSample(file, file.ID3v2Tag(), tags))
            return false;
        if (!picture.isEmpty())
            addId3Picture(file.ID3v2Tag(), picture);
        return file.save();
    }
    case SampleFormat::Aiff: {
        TagLib::RIFF::AIFF::File file(name.constData());
        if (!fillSample(file, file.tag(), tags))
            return false;
        if (!picture.isEmpty())
            addId3Picture(file.tag(), picture);
        return file.save();
    }
    case SampleFormat::Tta:
        return tagId3v2File<TagLib::TrueAudio::File>(name, tags, picture);
    case SampleFormat::Ape:
        return tagApeFile<TagLib::APE::File>(name, tags, picture);
    case SampleFormat::Mpc:
        return tagApeFile<TagLib::MPC::File>(name, tags, picture);
    case SampleFormat::WavPack:
        return tagApeFile<TagLib::WavPack::File>(name, tags, picture);
    }
    return false;
}
