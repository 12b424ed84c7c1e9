#include "tags/tagguard.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <queue>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <taglib/fileref.h>
#include <taglib/taglib.h>

namespace {

// Bounds on the work of the check itself.
constexpr qint64 maxDecodedBytes = 64 * 1024 * 1024; // frame bodies unsynchronised or inflated in memory
constexpr qint64 scanBlock = 1024 * 1024;
constexpr qint64 searchBlock = 64 * 1024;

const char *const tooDeep = "(containers nested too deeply)";
const char *const tooLarge = "(tag too large to check)";
const char *const tooMany = "(too many atoms or chunks)";
const char *const tooManyBlocks = "(too many FLAC metadata blocks)";
const char *const noAudio = "(no MPEG audio near the start)";
const char *const noFlac = "(no FLAC stream near the start)";

quint32 bigEndian32(const char *p)
{
    return quint32(uchar(p[0])) << 24 | quint32(uchar(p[1])) << 16 | quint32(uchar(p[2])) << 8 | uchar(p[3]);
}

quint32 littleEndian32(const char *p)
{
    return quint32(uchar(p[3])) << 24 | quint32(uchar(p[2])) << 16 | quint32(uchar(p[1])) << 8 | uchar(p[0]);
}

} // namespace

namespace {

// Reverses the ID3v2 unsynchronisation: a zero after 0xFF was inserted.
QByteArray resynchronise(const QByteArray &data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    char *to = out.data();
    const char *from = data.constData();
    const char *const end = from + data.size();
    while (from < end) {
        const char c = *from++;
        *to++ = c;
        if (uchar(c) == 0xFF && from < end && *from == '\0')
            ++from;
    }
    out.truncate(int(to - out.constData()));
    return out;
}

// The same, straight from the file, a block at a time: the tag may be big
// (a picture of tens of MB) and only the decoded bytes are walked.
QByteArray resynchronise(FileBytes &file, qint64 begin, qint64 end)
{
    QByteArray out(int(end - begin), Qt::Uninitialized);
    char *to = out.data();
    QByteArray block(int(qMin(scanBlock, end - begin)), Qt::Uninitialized);
    bool afterFF = false;
    for (qint64 pos = begin; pos < end;) {
        const qint64 got = file.read(pos, qMin<qint64>(block.size(), end - pos), block.data(), false);
        if (got <= 0)
            break;
        for (qint64 i = 0; i < got; ++i) {
            const char c = block[int(i)];
            if (afterFF && c == '\0') {
                afterFF = false;
                continue;
            }
            *to++ = c;
            afterFF = uchar(c) == 0xFF;
        }
        pos += got;
    }
    out.truncate(int(to - out.constData()));
    return out;
}

// Inflates a zlib stream, keeping what came out before an error (TagLib may
// parse a partial result). False when the output would exceed `limit`.
bool inflateBounded(const QByteArray &in, qint64 limit, QByteArray *out)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return true;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    stream.avail_in = uInt(in.size());
    char chunk[16384];
    bool withinLimit = true;
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        const int produced = int(sizeof chunk - stream.avail_out);
        if (out->size() + produced > limit) {
            withinLimit = false;
            break;
        }
        out->append(chunk, produced);
        if (produced == 0 && result == Z_OK)
            break; // no progress: truncated input
    }
    inflateEnd(&stream);
    return withinLimit;
}

// One stretch of ID3v2 frame data: in the file, or decoded in memory.
struct Id3Region
{
    bool inMemory = false;
    QByteArray memory;
    qint64 begin = 0;
    qint64 end = 0;
    int depth = 0; // chapter frames around the region
};

class Guard
{
public:
    explicit Guard(FileBytes &file) : m_file(file) {}

    const char *reason = nullptr;

    bool refuse(const char *why)
    {
        reason = why;
        return false;
    }

    // An ID3v2 tag at `at`, if there is one. Only chapter frames (CHAP,
    // CTOC) embed frames. Rather than follow TagLib's exact parse (its
    // frame sizes have fallbacks for broken writers), every place that
    // could be such a frame header under any reading of its size counts,
    // and the nesting is the number of those whose extent covers it. That
    // is never less than the depth TagLib can reach.
    bool id3(qint64 at)
    {
        const QByteArray header = m_file.read(at, 10);
        if (header.size() < 10 || !header.startsWith("ID3"))
            return true;
        quint32 tagSize = 0;
        for (int i = 6; i < 10; ++i) {
            if (uchar(header[i]) & 0x80)
                return true; // TagLib rejects the header
            tagSize = tagSize << 7 | uchar(header[i]);
        }
        const bool footer = uchar(header[5]) & 0x10;
        if (at == 0) {
            m_tagEnd = 10 + qint64(tagSize) + (footer ? 10 : 0);
            // TagLib parses the whole tag next: one read serves both.
            m_file.prefetchHead(m_tagEnd);
        }
        m_major = uchar(header[3]);
        if (m_major < 3)
            return true; // three-letter frame ids: no chapter frames
        Id3Region whole;
        whole.begin = at + 10;
        whole.end = qMin(m_file.size(), whole.begin + qint64(tagSize));
        if (uchar(header[5]) & 0x80) {
            // Unsynchronised tag: the frame sizes count the decoded bytes.
            // Its size is bounded by the format (256 MB) and TagLib decodes
            // it whole too, so it is not charged: a big picture is no threat.
            whole.memory = resynchronise(m_file, whole.begin, whole.end);
            whole.inMemory = true;
            whole.begin = 0;
            whole.end = whole.memory.size();
        }
        std::vector<Id3Region> work{whole};
        while (!work.empty()) {
            Id3Region region = std::move(work.back());
            work.pop_back();
            if (!id3Region(region, work))
                return false;
        }
        return true;
    }

    // MP4 atoms the way TagLib reads them: the same container names, the
    // same skips, the same stops on a broken size, one level per container.
    bool mp4()
    {
        static const char *const containers[] = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                 "minf", "moof", "traf", "trak", "stsd"};
        std::vector<qint64> ends; // of the open containers
        qint64 pos = 0;
        qint64 atoms = 0;
        const qint64 size = m_file.size();
        for (;;) {
            if (ends.empty()) {
                if (pos + 8 > size)
                    return true;
            } else if (pos >= ends.back()) {
                ends.pop_back();
                continue;
            }
            if (++atoms > maxStructureItems)
                return refuse(tooMany);
            const QByteArray header = m_file.read(pos, 16);
            if (header.size() < 8)
                return true;
            qint64 length = bigEndian32(header.constData());
            qint64 childStart = pos + 8;
            if (length == 0) {
                length = size - pos; // runs to the end of the file
            } else if (length == 1) {
                if (header.size() < 16)
                    return true;
                length = qint64(quint64(bigEndian32(header.constData() + 8)) << 32
                                | bigEndian32(header.constData() + 12));
                childStart += 8;
            }
            if (length < 8)
                return true; // TagLib stops reading atoms here
            // Past the end of the file all reads fail alike; clamping keeps
            // a huge 64-bit size from overflowing.
            const qint64 end = length > size - pos ? size + 1 : pos + length;
            const QByteArray name = header.mid(4, 4);
            const bool container = std::any_of(std::begin(containers), std::end(containers),
                                               [&](const char *c) { return name == c; });
            if (!container) {
                pos = end;
                continue;
            }
            if (int(ends.size()) + 1 > maxContainerDepth)
                return refuse(tooDeep);
            if (name == "meta") {
                // A full atom (4 bytes of version and flags) unless a
                // handler atom follows at once, as QuickTime writes it.
                if (m_file.read(childStart, 8).mid(4) != "hdlr")
                    childStart += 4;
            } else if (name == "stsd") {
                childStart += 8;
            }
            ends.push_back(end);
            pos = childStart;
        }
    }

    // The top-level chunks of a RIFF (WAV) or IFF (AIFF) file: TagLib reads
    // an "ID3 " chunk as an ID3v2 tag.
    bool riff(bool littleEndian)
    {
        const qint64 size = m_file.size();
        qint64 pos = 12;
        qint64 chunks = 0;
        while (pos + 8 <= size) {
            if (++chunks > maxStructureItems)
                return refuse(tooMany);
            const QByteArray header = m_file.read(pos, 8);
            if (header.size() < 8)
                return true;
            const qint64 length = littleEndian ? littleEndian32(header.constData() + 4)
                                               : bigEndian32(header.constData() + 4);
            if (header.left(4).toLower() == "id3 " && !id3(pos + 8))
                return false;
            pos += 8 + length;
            // A pad byte after an odd size, when there is one.
            if ((pos & 1) && m_file.read(pos, 1) == QByteArray(1, '\0'))
                ++pos;
        }
        return true;
    }

    // TagLib's MP3 reader takes the first "ID3" that comes before the first
    // valid MPEG frame as the tag, searching byte by byte. Refuses the file
    // when neither shows within the first bytes; that search is TagLib's
    // slowest path.
    bool mpegStart()
    {
        if (m_file.read(0, 3) == "ID3")
            return true; // checked as a tag already
        qint64 pos = 0;
        while (pos < maxMpegJunk) {
            const QByteArray block = m_file.read(pos, qMin(searchBlock, maxMpegJunk - pos) + 3);
            if (block.size() < 3)
                return true; // nothing more to search: TagLib finds no tag either
            const int count = qMax(1, block.size() - 3);
            for (int i = 0; i < count; ++i) {
                const uchar c = uchar(block[i]);
                if (c == 0xFF && mpegFrameAt(pos + i))
                    return true;
                if (c == 'I' && block.mid(i, 3) == "ID3")
                    return id3(pos + i);
            }
            pos += count;
        }
        return refuse(noAudio);
    }

    // The FLAC stream marker where TagLib looks for it (after a leading
    // ID3v2 tag), within `searchLimit` bytes; -1 when not there.
    qint64 flacMarker(qint64 searchLimit)
    {
        const qint64 from = m_tagEnd;
        for (qint64 pos = from; pos < from + searchLimit;) {
            const QByteArray block = m_file.read(pos, qMin(searchBlock, from + searchLimit - pos) + 3);
            if (block.size() < 4)
                return -1;
            const int found = block.indexOf("fLaC");
            if (found >= 0)
                return pos + found;
            pos += block.size() - 3;
        }
        return -1;
    }

    // TagLib reads FLAC metadata blocks one by one to the last one, and
    // searches the whole file for the marker first. Counts the blocks.
    bool flac(bool bySuffix)
    {
        const qint64 marker = flacMarker(bySuffix ? maxMpegJunk : 1024);
        if (marker < 0) // TagLib searches on to the end: quick only in a small file
            return bySuffix && m_file.size() > m_tagEnd + maxMpegJunk ? refuse(noFlac) : true;
        qint64 blocks = 0;
        for (qint64 pos = marker + 4; pos + 4 <= m_file.size();) {
            if (++blocks > maxStructureItems)
                return refuse(tooManyBlocks);
            const QByteArray header = m_file.read(pos, 4);
            if (header.size() < 4)
                return true;
            if (uchar(header[0]) & 0x80)
                return true; // the last block
            pos += 4 + qint64(quint32(uchar(header[1])) << 16 | quint32(uchar(header[2])) << 8 | uchar(header[3]));
        }
        return true;
    }

private:
    bool charge(qint64 bytes)
    {
        m_decoded += bytes;
        return m_decoded <= maxDecodedBytes;
    }

    // A frame header at `pos` whose length leads to a second one alike.
    // Stricter than TagLib's test, so the search never stops before its.
    bool mpegFrameAt(qint64 pos)
    {
        const QByteArray first = m_file.read(pos, 4);
        int length = 0;
        if (first.size() < 4 || !mpegHeader(first, &length))
            return false;
        const QByteArray next = m_file.read(pos + length, 4);
        int ignored = 0;
        return next.size() == 4 && mpegHeader(next, &ignored) && (next[1] & 0xFE) == (first[1] & 0xFE)
               && (next[2] & 0x0C) == (first[2] & 0x0C);
    }

    static bool mpegHeader(const QByteArray &h, int *length)
    {
        static const int bitrates[2][3][16] = {
            {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
             {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
             {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
            {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
             {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
        static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
        const uchar b1 = uchar(h[1]);
        const uchar b2 = uchar(h[2]);
        if (uchar(h[0]) != 0xFF || (b1 & 0xE0) != 0xE0)
            return false;
        const int versionBits = (b1 >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int layerBits = (b1 >> 1) & 3;   // 3: Layer I, 2: II, 1: III
        const int bitrateIndex = b2 >> 4;
        const int rateIndex = (b2 >> 2) & 3;
        if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return false;
        const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
        const int layer = 3 - layerBits; // 0: Layer I
        const int bitrate = bitrates[version == 0 ? 0 : 1][layer][bitrateIndex];
        const int rate = rates[version][rateIndex];
        const int samples = layer == 0 ? 384 : (layer == 2 && version != 0) ? 576 : 1152;
        const int padding = (b2 >> 1) & 1;
        *length = samples / 8 * bitrate * 1000 / rate + padding * (layer == 0 ? 4 : 1);
        return *length >= 4;
    }

    QByteArray regionRead(const Id3Region &region, qint64 offset, qint64 length)
    {
        if (region.inMemory)
            return region.memory.mid(int(offset), int(length));
        return m_file.read(offset, length);
    }

    bool id3Region(const Id3Region &region, std::vector<Id3Region> &work)
    {
        // Ends of the candidate chapter frames that started before; those
        // still open cover the current one.
        std::priority_queue<qint64, std::vector<qint64>, std::greater<qint64>> open;
        for (qint64 block = region.begin; block < region.end; block += scanBlock) {
            const qint64 span = qMin(scanBlock, region.end - block);
            const qint64 length = qMin(span + 3, region.end - block);
            QByteArray copy;
            const char *bytes = region.inMemory ? region.memory.constData() + block : m_file.view(block, length);
            qint64 available = length;
            if (!bytes) {
                copy = m_file.read(block, length);
                bytes = copy.constData();
                available = copy.size();
            }
            const qint64 last = qMin(span, available - 3); // positions with four bytes to compare
            for (qint64 i = 0; i < last;) {
                const void *found = std::memchr(bytes + i, 'C', size_t(last - i));
                if (!found)
                    break;
                i = static_cast<const char *>(found) - bytes;
                if ((std::memcmp(bytes + i, "CHAP", 4) == 0 || std::memcmp(bytes + i, "CTOC", 4) == 0)
                    && !chapterFrame(region, block + i, open, work))
                    return false;
                ++i;
            }
        }
        return true;
    }

    bool chapterFrame(const Id3Region &region, qint64 pos,
                      std::priority_queue<qint64, std::vector<qint64>, std::greater<qint64>> &open,
                      std::vector<Id3Region> &work)
    {
        const QByteArray header = regionRead(region, pos, 10);
        if (header.size() < 10)
            return true;
        // Both readings of the size: plain (v2.3, and broken v2.4 writers)
        // and synchsafe (v2.4). TagLib takes no frame that overruns its data.
        const qint64 room = region.end - (pos + 10);
        const qint64 plain = bigEndian32(header.constData() + 4);
        qint64 synchsafe = 0;
        for (int i = 4; i < 8; ++i)
            synchsafe = (uchar(header[i]) & 0x80) ? plain : (synchsafe << 7 | uchar(header[i]));
        qint64 size = 0;
        for (const qint64 candidate : {plain, synchsafe}) {
            if (candidate > 0 && candidate <= room)
                size = qMax(size, candidate);
        }
        if (size == 0)
            return true; // not a frame under any reading
        while (!open.empty() && open.top() <= pos)
            open.pop();
        const int depth = region.depth + int(open.size()) + 1;
        if (depth > maxContainerDepth)
            return refuse(tooDeep);
        open.push(pos + 10 + size);

        // Frames whose body TagLib decodes first: their embedded frames can
        // only be seen after the same decoding.
        const uchar flags = uchar(header[9]);
        const bool v3 = m_major == 3;
        const bool compressed = flags & (v3 ? 0x80 : 0x08);
        const bool encrypted = flags & (v3 ? 0x40 : 0x04);
        const bool unsynchronised = !v3 && (flags & 0x02);
        const bool lengthIndicator = !v3 && (flags & 0x01);
        if (encrypted || !(compressed || unsynchronised))
            return true;
        QByteArray body = regionRead(region, pos + 10, size);
        // Deflate's stored blocks and unsynchronisation leave the inner
        // frames readable in the outer bytes, so one frame turns up in many
        // regions; decode it again only when found at a greater depth.
        const QByteArray key = QCryptographicHash::hash(body, QCryptographicHash::Sha1) + char(flags);
        int &deepestSeen = m_decodedAt[key];
        if (deepestSeen >= depth)
            return true;
        deepestSeen = depth;
        if (!charge(size))
            return refuse(tooLarge);
        if (unsynchronised)
            body = resynchronise(body);
        if (compressed || lengthIndicator)
            body = body.mid(4);
        if (compressed) {
            QByteArray inflated;
            if (!inflateBounded(body, maxDecodedBytes - m_decoded, &inflated) || !charge(inflated.size()))
                return refuse(tooLarge);
            body = inflated;
        }
        Id3Region inner;
        inner.inMemory = true;
        inner.memory = body;
        inner.end = body.size();
        inner.depth = depth;
        work.push_back(std::move(inner));
        return true;
    }

    FileBytes &m_file;
    qint64 m_tagEnd = 0; // of an ID3v2 tag at the start of the file
    int m_major = 4;
    qint64 m_decoded = 0;
    QHash<QByteArray, int> m_decodedAt; // decoded frame bodies, by content

};

QByteArray suffixOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    const int dot = path.lastIndexOf('.');
    return dot > slash ? path.mid(dot + 1).toLower() : QByteArray();
}

bool oneOf(const QByteArray &value, std::initializer_list<const char *> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *item) { return value == item; });
}

// TagLib looks at the content only when the suffix names no reader of its.
bool knownToTagLib(const QByteArray &suffix)
{
    static const QList<QByteArray> known = [] {
        QList<QByteArray> out;
        for (const TagLib::String &extension : TagLib::FileRef::defaultFileExtensions())
            out << QByteArray(extension.toCString()).toLower();
        return out;
    }();
    return known.contains(suffix);
}

} // namespace

TagGuardVerdict checkBeforeTagLib(FileBytes &file, const QByteArray &name)
{
    TagGuardVerdict verdict;
    Guard guard(file);

    // TagLib picks the reader by suffix, and by content where the suffix
    // tells it nothing; the checks go by both, so that a renamed file (or a
    // later TagLib that looks inside) is covered.
    const QByteArray suffix = suffixOf(name);
    const QByteArray head = file.read(0, 12);
    const QByteArray atomName = head.mid(4, 4);
    const bool mp4 = oneOf(suffix, {"m4a", "m4r", "m4b", "m4p", "3g2", "mp4", "m4v"})
                     || oneOf(atomName, {"ftyp", "moov", "mdat", "free", "skip", "wide", "moof", "styp", "pdin", "uuid"});
    const bool wavBySuffix = suffix == "wav";
    const bool aiffBySuffix = oneOf(suffix, {"aif", "aiff", "afc", "aifc"});
    const bool wavByContent = head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
    const bool aiffByContent = head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC");
#if TAGLIB_MAJOR_VERSION >= 2
    const bool mpegBySuffix = oneOf(suffix, {"mp3", "mp2", "aac"});
#else
    const bool mpegBySuffix = suffix == "mp3";
#endif

    bool safe = guard.id3(0);
    if (safe && mp4)
        safe = guard.mp4();
    if (safe && (wavBySuffix || wavByContent))
        safe = guard.riff(true);
    if (safe && (aiffBySuffix || aiffByContent))
        safe = guard.riff(false);
    if (safe && (suffix == "flac" || (!mp4 && !wavByContent && !aiffByContent && !knownToTagLib(suffix))))
        safe = guard.flac(suffix == "flac");
    if (safe && mpegBySuffix) {
        safe = guard.mpegStart();
        verdict.untagged = !safe && guard.reason == noAudio;
    }
    verdict.safe = safe;
    if (!safe)
        verdict.reason = guard.reason;
    return verdict;
}

TagGuardVerdict checkBeforeTagLib(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return TagGuardVerdict(); // TagLib will fail to open it too
    struct stat info;
    TagGuardVerdict verdict;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        FileBytes file(fd, info.st_size);
        verdict = checkBeforeTagLib(file, path);
    }
    ::close(fd);
    return verdict;
}
