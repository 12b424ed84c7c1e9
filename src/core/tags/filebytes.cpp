/*
 * Serves byte ranges of an open descriptor from a sorted list of disjoint kept stretches, and goes
 * to the disk only for the gaps between them. The copying read walks its range piece by piece:
 * locate says whether the next byte is kept, fromDisk fills what is not, and keepStretch inserts
 * the new bytes at the index locate gave. The other read and prefetchHead build on the same
 * helpers, while view only looks at what earlier calls left behind.
 */
#include "tags/filebytes.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

// What a small read that misses brings in; near the end, the last bytes.
constexpr qint64 pageSize = 4096;
constexpr qint64 tailSize = 512;
constexpr qint64 maxKeptBytes = 16 * 1024 * 1024;

} // namespace

FileBytes::FileBytes(int fd, qint64 size)
    : m_fd(fd)
    , m_size(qMax<qint64>(0, size))
{
}

qint64 FileBytes::fromDisk(qint64 offset, qint64 length, char *to)
{
    qint64 done = 0;
    while (done < length) {
        // pread takes its own offset, so the descriptor's file position plays no part. A result
        // below `length` means end of file or an error, and callers stop there.
        const ssize_t got = ::pread(m_fd, to + done, size_t(length - done), off_t(offset + done));
        ++m_diskReads;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    m_diskBytes += quint64(done);
    return done;
}

size_t FileBytes::locate(qint64 offset, bool *inside) const
{
    // Finds the first stretch that begins after `offset`, so only the one before it can hold the
    // byte. With [0, 4096) and [8192, 12288) kept, offset 5000 gives index 1 and not inside.
    const auto next = std::upper_bound(m_kept.begin(), m_kept.end(), offset,
                                       [](qint64 value, const Stretch &s) { return value < s.begin; });
    if (next != m_kept.begin() && offset < std::prev(next)->end()) {
        *inside = true;
        return size_t(std::prev(next) - m_kept.begin());
    }
    *inside = false;
    return size_t(next - m_kept.begin());
}

void FileBytes::keepStretch(size_t at, Stretch stretch)
{
    // Over the bound the stretch is simply dropped: the caller has already copied its bytes, and a
    // later read fetches them again.
    if (stretch.bytes.isEmpty() || m_keptBytes + stretch.bytes.size() > maxKeptBytes)
        return;
    m_keptBytes += stretch.bytes.size();
    m_kept.insert(m_kept.begin() + qptrdiff(at), std::move(stretch));
}

qint64 FileBytes::read(qint64 offset, qint64 length, char *to, bool keep)
{
    if (offset < 0 || length <= 0 || offset >= m_size)
        return 0;
    length = qMin(length, m_size - offset);
    qint64 done = 0;
    while (done < length) {
        const qint64 at = offset + done;
        bool inside = false;
        const size_t index = locate(at, &inside);
        if (inside) {
            const Stretch &s = m_kept[index];
            const qint64 n = qMin(length - done, s.end() - at);
            std::memcpy(to + done, s.bytes.constData() + (at - s.begin), size_t(n));
            done += n;
            continue;
        }
        // A gap up to the next kept stretch.
        const qint64 gapEnd = index < m_kept.size() ? m_kept[index].begin : m_size;
        const qint64 gapBegin = index > 0 ? m_kept[index - 1].end() : 0;
        const qint64 span = qMin(length - done, gapEnd - at);
        if (span >= pageSize) {
            const qint64 got = fromDisk(at, span, to + done);
            // The bound is tested before the copy is made, which also keeps the size within an
            // int.
            if (keep && got > 0 && m_keptBytes + got <= maxKeptBytes)
                keepStretch(index, {at, QByteArray(to + done, int(got))});
            done += got;
            if (got < span)
                break;
            continue;
        }
        qint64 begin = at;
        qint64 end = qMin(gapEnd, at + pageSize);
        if (m_size - at < pageSize) { // near the end: the tail, where tags sit
            // Reaches back before `at` but not into the previous stretch, so the list stays
            // disjoint and `index` stays right. In a 10000-byte file with nothing kept, a read at
            // 9900 brings in 9488 to 10000.
            begin = qMax(gapBegin, qMin(at, m_size - tailSize));
            end = gapEnd;
        }
        Stretch page{begin, QByteArray(int(end - begin), Qt::Uninitialized)};
        page.bytes.truncate(int(fromDisk(begin, end - begin, page.bytes.data())));
        const qint64 n = qMin(span, page.end() - at);
        if (n <= 0)
            break;
        std::memcpy(to + done, page.bytes.constData() + (at - begin), size_t(n));
        done += n;
        keepStretch(index, std::move(page));
        if (n < span)
            break;
    }
    return done;
}

QByteArray FileBytes::read(qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0 || offset >= m_size)
        return QByteArray();
    length = qMin(length, m_size - offset);
    bool inside = false;
    const size_t index = locate(offset, &inside);
    if (inside) {
        const Stretch &s = m_kept[index];
        if (s.begin == offset && s.bytes.size() == length)
            return s.bytes; // shared, not copied
        if (offset + length <= s.end())
            return s.bytes.mid(int(offset - s.begin), int(length));
    }
    QByteArray out(int(length), Qt::Uninitialized);
    out.truncate(int(read(offset, length, out.data(), true)));
    return out;
}

const char *FileBytes::view(qint64 offset, qint64 length) const
{
    bool inside = false;
    const size_t index = locate(offset, &inside);
    if (!inside || offset + length > m_kept[index].end())
        return nullptr;
    // The pointer is into the kept bytes: a prefetchHead that grows the first stretch replaces its
    // buffer, so take the view again afterwards.
    return m_kept[index].bytes.constData() + (offset - m_kept[index].begin);
}

bool FileBytes::canSeekTo(qint64 offset) const
{
    // Moving the file position here does not disturb the reads, which pass their own offsets.
    return offset >= 0 && (offset <= m_size || ::lseek(m_fd, off_t(offset), SEEK_SET) >= 0);
}

void FileBytes::prefetchHead(qint64 end)
{
    end = qMin(end, m_size);
    if (end > maxKeptBytes)
        return;
    bool inside = false;
    locate(0, &inside);
    if (inside && m_kept.front().end() >= end)
        return;
    // Grows the stretch at the start (or makes one), reading only what it lacks.
    const qint64 have = inside ? m_kept.front().end() : 0;
    // Growing the head past the start of the next stretch would make the two overlap, which locate
    // cannot handle.
    if (m_kept.size() > (inside ? 1u : 0u) && m_kept[inside ? 1 : 0].begin < end)
        return; // another stretch in the way: reads go piecewise
    QByteArray head = inside ? m_kept.front().bytes : QByteArray();
    head.resize(int(end));
    const qint64 got = fromDisk(have, end - have, head.data() + have);
    head.truncate(int(have + got));
    if (inside) {
        m_keptBytes += head.size() - m_kept.front().bytes.size();
        m_kept.front().bytes = std::move(head);
    } else {
        keepStretch(0, {0, std::move(head)});
    }
}
