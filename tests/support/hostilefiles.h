#pragma once

#include <QByteArray>
#include <QList>

// Byte builders for files shaped to break a tag reader: containers nested as
// deeply as asked, built from the inside out. Each is a small but complete
// file of its kind, with a title where the format allows one at the top.

// An MP4 file: "ftyp", then `depth` atoms named `name` each holding the next.
// `skip` bytes of zeros follow each header (4 for "meta", 8 for "stsd").
// With `handler`, each level starts with an "hdlr" atom, QuickTime style.
QByteArray nestedMp4(const char *name, int depth, int skip = 0, bool handler = false);

// How a chapter frame chain of an ID3v2 tag is encoded.
enum class ChapterCoding {
    Plain,
    Compressed,      // each chapter frame zlib-compressed
    FrameUnsync,     // v2.4 only: each chapter frame unsynchronised
    TagUnsync,       // the whole tag unsynchronised
};

// An ID3v2.`major` tag (3 or 4): a TIT2 frame holding `title`, then `depth`
// chapter frames (CTOC when `toc`, else CHAP) each embedding the next; the
// innermost holds a TIT2 frame. Compressed and unsynchronised frames take
// time quadratic in the depth to build: keep those chains to a few thousand.
QByteArray nestedChapterTag(int major, int depth, const QByteArray &title, bool toc = false,
                            ChapterCoding coding = ChapterCoding::Plain);

// Files around an ID3v2 tag as TagLib finds it in each format.
QByteArray flacWithId3(const QByteArray &tag);  // tag, then a FLAC stream
QByteArray ttaWithId3(const QByteArray &tag);   // tag, then a TrueAudio header
QByteArray wavWithId3(const QByteArray &tag, const char *chunkName = "id3 ");
QByteArray aiffWithId3(const QByteArray &tag);

// An ID3v2.4 frame and helpers for hand-made tags.
QByteArray id3Frame(const char *id, const QByteArray &body, int major = 4, quint16 flags = 0);
QByteArray id3Tag(int major, const QByteArray &frames, quint8 flags = 0);
QByteArray id3Text(const QByteArray &latin1); // a text frame body, ISO-8859-1

// A valid FLAC stream (STREAMINFO, then `paddingBlocks` empty PADDING blocks):
// harmless, but TagLib alone reads its metadata block by block, which takes
// it seconds for a couple of million blocks; the reader refuses more than
// maxStructureItems blocks.
QByteArray slowFlac(int paddingBlocks = 2000000);

// An ASF file whose header holds `objects` tiny objects of an unknown kind:
// TagLib reads them one after the other, three reads each.
QByteArray asfWithObjects(int objects);

// Seeds for mutation and mixed-format benchmarks: a small valid file of each
// format the reader takes, its audio a stub that TagLib accepts.
enum class SampleFormat { Mp3v23, Mp3v24, Flac, OggVorbis, Opus, M4a, Wav, Aiff, Ape, Tta, Mpc, WavPack };
QList<SampleFormat> allSampleFormats();
const char *sampleSuffix(SampleFormat format); // "mp3", "flac", ... without the dot
QByteArray untaggedSample(SampleFormat format);

struct SongSpec;
// Writes an untagged sample to `path` and tags it with TagLib: the six
// values, the lyrics when given, and a picture of `pictureSize` bytes (a
// cover as each format carries one) when above zero.
bool writeSample(const QString &path, SampleFormat format, const SongSpec &tags, int pictureSize = 0);
