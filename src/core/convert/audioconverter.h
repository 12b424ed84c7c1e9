#pragma once

#include "convert/conversionsetting.h"

#include <QString>

#include <atomic>

// Decoding any audio FFmpeg reads and encoding it as MP3 (LAME VBR), AAC
// (FFmpeg's own encoder) or Opus (libopus, 48 kHz), with no command run.
// More than two channels are mixed down to two; the rate becomes one the
// encoder takes. The encoder's delay and padding are written where the
// container keeps them, so a player gets the source's length back.

struct AudioProbe
{
    bool ok = false;
    bool lossless = false;  // FLAC, ALAC, PCM in WAV or AIFF, WavPack, ...
    QString codec;          // FFmpeg's codec name ("flac", "mp3", "aac", ...)
    QString container;      // FFmpeg's format name ("flac", "mov,mp4,m4a,3gp,3g2,mj2", "wav", ...)
    double seconds = -1;    // -1: not known from the header
};

// What the file's header says, without decoding it; `fd` is read with
// pread only (its offset is left alone).
AudioProbe probeAudio(int fd);

struct ConversionResult
{
    QString error;         // empty on success; English, for the report and the log
    double sourceSeconds = 0;
    double outputSeconds = 0;
    bool cancelled = false;
    bool ok() const { return error.isEmpty() && !cancelled; }
};

// Reads the audio from `in` (pread only) and writes the encoded file into
// `out`, which must be empty, seekable and opened for reading and writing.
// `cancel` is looked at between packets: a conversion stops within a
// fraction of a second (what it wrote is then meaningless). A source that
// decodes to no audio at all, or breaks off early, is an error.
ConversionResult convertAudio(int in, int out, const ConversionSetting &setting,
                              const std::atomic_bool *cancel = nullptr);
