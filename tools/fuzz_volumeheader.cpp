// Mutation fuzzing of the volume header reader, run by hand (best under the
// sanitizer build). Images that mkfs.vfat, mkfs.exfat, mkfs.ntfs and
// mkfs.ext4 make are cut down to the blocks the reader looks at (the first
// 4 KiB and the blocks that hold the label); those blocks are flipped,
// overwritten and stretched, the image now and then cut short, and each
// mutant is read through readVolumeHeader as a device's identity is read.
// Under the sanitizers a read out of bounds or an undefined shift stops the
// run; besides, what the reader gives must hold together (no serial or
// label without a format, no size below -1, no label longer than its format
// holds) and come quickly. Mutants that break this are kept.
//
//   tunebridge-fuzz-volumeheader [--mutants N] [--seed S] [--keep DIR]
#include "devices/volumeheader.h"
#include "fuzzing.h"
#include "testdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr qint64 blockSize = 4096;

struct Block
{
    qint64 offset;
    QByteArray bytes;
};

struct Seed
{
    QString name;
    qint64 size = 0;
    QList<Block> blocks;
};

QString tool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                           : found;
}

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), int(text.size() * 2));
}

QString describe(const VolumeHeader &header)
{
    return QStringLiteral("format %1, uuid \"%2\", label \"%3\", size %4")
        .arg(int(header.format))
        .arg(header.uuid, header.label)
        .arg(header.size);
}

// An image of only `blocks`, zeros elsewhere, `size` bytes long, in `fd`.
bool writeImage(int fd, qint64 size, const QList<Block> &blocks)
{
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, off_t(size)) != 0)
        return false;
    for (const Block &block : blocks) {
        const qint64 length = qMin<qint64>(block.bytes.size(), size - block.offset);
        if (length > 0 && ::pwrite(fd, block.bytes.constData(), size_t(length), off_t(block.offset)) != length)
            return false;
    }
    return true;
}

QList<Seed> makeSeeds(int memory)
{
    struct Maker
    {
        const char *name;
        const char *mkfs;
        QStringList arguments;
        int sizeMiB;
        QByteArray label; // as the image holds it
    };
    const QString label = QStringLiteral("FuzzLabel");
    const QList<Maker> makers{
        {"fat12", "mkfs.vfat", {"-F", "12", "-i", "1234ABCD", "-n", "FUZZLABEL"}, 2, "FUZZLABEL"},
        {"fat16", "mkfs.vfat", {"-F", "16", "-i", "1234ABCD", "-n", "FUZZLABEL"}, 20, "FUZZLABEL"},
        {"fat32", "mkfs.vfat", {"-F", "32", "-i", "1234ABCD", "-n", "FUZZLABEL"}, 40, "FUZZLABEL"},
        {"small fat32", "mkfs.vfat", {"-F", "32", "-i", "1234ABCD", "-n", "FUZZLABEL"}, 30, "FUZZLABEL"},
        {"exfat", "mkfs.exfat", {"-L", label}, 16, utf16(label)},
        {"ntfs", "mkfs.ntfs", {"-q", "-Q", "-F", "-L", label}, 16, utf16(label)},
        {"ext4", "mkfs.ext4", {"-q", "-F", "-U", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "-L", "fuzzlabel"}, 16,
         "fuzzlabel"},
    };
    QList<Seed> seeds;
    TestDir scratch;
    for (const Maker &maker : makers) {
        const QString program = tool(QString::fromLatin1(maker.mkfs));
        const QString path = scratch.filePath(QStringLiteral("seed.img"));
        QFile::remove(path);
        QFile file(path);
        if (program.isEmpty() || !file.open(QIODevice::WriteOnly) || !file.resize(qint64(maker.sizeMiB) << 20)) {
            std::printf("no %s seed: %s is missing\n", maker.name, maker.mkfs);
            continue;
        }
        file.close();
        QProcess process;
        process.start(program, QStringList(maker.arguments) << path);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::printf("no %s seed: %s failed\n", maker.name, maker.mkfs);
            continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray image = file.readAll();
        Seed seed;
        seed.name = QString::fromLatin1(maker.name);
        seed.size = image.size();
        seed.blocks.append({0, image.left(blockSize)});
        for (qsizetype at = image.indexOf(maker.label); at >= 0; at = image.indexOf(maker.label, at + 1)) {
            const qint64 offset = at / blockSize * blockSize;
            if (seed.blocks.last().offset != offset && seed.blocks.size() < 4)
                seed.blocks.append({offset, image.mid(offset, blockSize)});
        }
        // The blocks alone must read as the whole image does.
        const VolumeHeader whole = readVolumeHeader(path);
        if (!writeImage(memory, seed.size, seed.blocks))
            continue;
        const VolumeHeader cut = readVolumeHeader(memory);
        std::printf("%s seed, %lld blocks: %s%s\n", maker.name, qlonglong(seed.blocks.size()),
                    qPrintable(describe(cut)),
                    describe(cut) == describe(whole) ? "" : qPrintable(QStringLiteral(" (whole image: ") + describe(whole) + ")"));
        seeds.append(seed);
    }
    return seeds;
}

// What no header may give, whatever its bytes; empty when it holds together.
QString inconsistency(const VolumeHeader &header)
{
    if (header.format == VolumeFormat::Unknown && (!header.uuid.isEmpty() || !header.label.isEmpty() || header.size != -1))
        return QStringLiteral("fields without a format");
    if (header.size < -1)
        return QStringLiteral("size %1").arg(header.size);
    int longest = 11; // FAT and exFAT
    if (header.format == VolumeFormat::Ext)
        longest = 16;
    else if (header.format == VolumeFormat::Ntfs)
        longest = 65536 / 2; // within one MFT record
    if (header.label.size() > longest)
        return QStringLiteral("a label of %1 characters").arg(header.label.size());
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto [mutants, seedValue, keep] = fuzzOptions(app.arguments(), 100000);

    const int memory = ::memfd_create("volume", MFD_CLOEXEC);
    if (memory < 0) {
        std::perror("memfd_create");
        return 2;
    }
    const QList<Seed> seeds = makeSeeds(memory);
    if (seeds.isEmpty()) {
        std::printf("no seeds: no mkfs tool ran\n");
        return 2;
    }
    std::printf("%lld seeds, %d mutants, random seed %u\n", qlonglong(seeds.size()), mutants, seedValue);
    Mutator mutator(seedValue);
    int formats[int(VolumeFormat::Ext) + 1] = {};
    int labelled = 0, broken = 0, slow = 0;
    double slowest = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < mutants; ++i) {
        const Seed &from = seeds.at(mutator.below(int(seeds.size())));
        QList<Block> blocks = from.blocks;
        // The boot block most of the time, the label's block or both else.
        const int which = mutator.below(3);
        for (int b = 0; b < blocks.size(); ++b) {
            if ((which == 0 && b == 0) || (which == 1 && b > 0) || which == 2) {
                QByteArray bytes = mutator.mutate(blocks.at(b).bytes);
                bytes.resize(blockSize, '\0');
                blocks[b].bytes = bytes;
            }
        }
        const qint64 size = mutator.below(10) == 0 ? mutator.below(int(qMin<qint64>(from.size, 1 << 30))) : from.size;
        if (!writeImage(memory, size, blocks)) {
            std::perror("writing the image");
            return 2;
        }

        QElapsedTimer timer;
        timer.start();
        const VolumeHeader header = readVolumeHeader(memory);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        slowest = qMax(slowest, seconds);
        ++formats[int(header.format)];
        labelled += header.label.isEmpty() ? 0 : 1;
        const QString wrong = inconsistency(header);
        bool keepIt = false;
        if (!wrong.isEmpty()) {
            ++broken;
            keepIt = true;
            std::printf("mutant %d (%s): %s: %s\n", i, qPrintable(from.name), qPrintable(wrong), qPrintable(describe(header)));
        }
        if (seconds > 0.5) {
            ++slow;
            keepIt = true;
            std::printf("mutant %d (%s): read took %.3f s\n", i, qPrintable(from.name), seconds);
        }
        if (keepIt && !keep.isEmpty()) {
            const QString path = QStringLiteral("%1/mutant-%2.img").arg(keep).arg(i);
            const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out >= 0) {
                writeImage(out, size, blocks);
                ::close(out);
            }
        }
    }
    ::close(memory);
    std::printf("done in %.1f s: unknown %d, fat12 %d, fat16 %d, fat32 %d, exfat %d, ntfs %d, ext %d; "
                "%d with a label, %d inconsistent, %d reads over 0.5 s (slowest %.4f s)\n",
                double(all.nsecsElapsed()) / 1e9, formats[int(VolumeFormat::Unknown)], formats[int(VolumeFormat::Fat12)],
                formats[int(VolumeFormat::Fat16)], formats[int(VolumeFormat::Fat32)], formats[int(VolumeFormat::ExFat)],
                formats[int(VolumeFormat::Ntfs)], formats[int(VolumeFormat::Ext)], labelled, broken, slow, slowest);
    return broken == 0 && slow == 0 ? 0 : 1;
}
