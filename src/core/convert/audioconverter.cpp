/*
 * Converts an audio file to another format through FFmpeg, from one descriptor to another, and
 * probes what a descriptor holds. Source demuxes the input; Conversion pulls its packets through
 * decoder, resampler, sample queue, encoder and muxer, one packet at a time. The queue sits in
 * between because decoded frames and encoder frames differ in length. Steps report trouble as a
 * text, with an empty one meaning success, and the first text ends the work. convertAudio() opens
 * the parts in a fixed order, as each takes its settings from the one before, and finally compares
 * the decoded length with the stated one.
 */
#include "convert/audioconverter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ioBufferSize = 64 * 1024;
// A decoded length this much shorter than the header promised: a file cut
// off or with frames lost to corruption, never to be passed off as whole.
constexpr double shortBy = 0.05;

// A descriptor as FFmpeg's byte stream, by position (pread/pwrite), so that
// nothing depends on the descriptor's own offset.
struct FdStream
{
    int fd = -1;
    int64_t position = 0;

    // FFmpeg's read callback: a short read is fine, but the end must be reported as AVERROR_EOF,
    // not as 0. An interrupted call is simply repeated.
    static int read(void *opaque, uint8_t *buffer, int size)
    {
        auto *self = static_cast<FdStream *>(opaque);
        for (;;) {
            const ssize_t n = ::pread(self->fd, buffer, size_t(size), self->position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return AVERROR(errno);
            if (n == 0)
                return AVERROR_EOF;
            self->position += n;
            return int(n);
        }
    }
    // FFmpeg expects the whole buffer to be taken, so short writes are continued from where they
    // stopped. A write of 0 bytes counts as EIO; otherwise the loop could spin for good.
    static int write(void *opaque, uint8_t *buffer, int size)
    {
        auto *self = static_cast<FdStream *>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(self->fd, buffer + done, size_t(size - done), self->position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return AVERROR(n < 0 ? errno : EIO);
            done += int(n);
            self->position += n;
        }
        return size;
    }
    // Only the stored position changes; the descriptor itself is not moved. With a file of 1000
    // bytes, SEEK_END and an offset of -128 give position 872.
    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *self = static_cast<FdStream *>(opaque);
        struct stat st;
        // AVSEEK_FORCE is a flag that may be added to whence, so it is masked off first.
        // AVSEEK_SIZE asks for the file's size and must leave the position alone.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return ::fstat(self->fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
        case SEEK_SET:
            self->position = offset;
            break;
        case SEEK_CUR:
            self->position += offset;
            break;
        case SEEK_END:
            if (::fstat(self->fd, &st) != 0)
                return AVERROR(errno);
            self->position = st.st_size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        return self->position;
    }
};

// The context keeps the address of stream, which must therefore stay in place until closeStream().
// Once the context exists it holds the buffer; if creating it fails, the buffer is freed here.
AVIOContext *openStream(FdStream &stream, bool writing)
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferSize));
    if (!buffer)
        return nullptr;
    AVIOContext *io = avio_alloc_context(buffer, ioBufferSize, writing ? 1 : 0, &stream,
                                         writing ? nullptr : &FdStream::read, writing ? &FdStream::write : nullptr,
                                         &FdStream::seek);
    if (!io)
        av_free(buffer);
    return io;
}

void closeStream(AVIOContext *&io)
{
    if (!io)
        return;
    // FFmpeg may have replaced the buffer given to it, so the context's current one is freed. It
    // goes first, as avio_context_free releases only the context.
    av_freep(&io->buffer);
    avio_context_free(&io);
}

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg polls this during blocking work and gives up when it returns 1. A null flag means the
// work cannot be cancelled.
int stopWhenCancelled(void *opaque)
{
    const auto *cancel = static_cast<const std::atomic_bool *>(opaque);
    return cancel && cancel->load() ? 1 : 0;
}

bool isLossless(AVCodecID id)
{
    // A codec with a lossless and a lossy mode, such as WavPack, carries both properties and
    // counts as lossy here.
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) && !(descriptor->props & AV_CODEC_PROP_LOSSY);
}

// An opened source: the demuxer over the descriptor and its audio stream.
struct Source
{
    FdStream stream;
    AVIOContext *io = nullptr;
    AVFormatContext *format = nullptr;
    int audio = -1;

    // The demuxer goes first, while the byte stream it reads from still exists. With
    // AVFMT_FLAG_CUSTOM_IO set it leaves that stream to closeStream().
    ~Source()
    {
        avformat_close_input(&format);
        closeStream(io);
    }

    // Returns an empty text on success, else the reason. Whatever was allocated before a failure
    // stays in the fields for the destructor. The descriptor is only borrowed and is not closed.
    QString open(int fd, const std::atomic_bool *cancel)
    {
        stream.fd = fd;
        io = openStream(stream, false);
        format = avformat_alloc_context();
        if (!io || !format)
            return QStringLiteral("out of memory");
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->interrupt_callback = {&stopWhenCancelled, const_cast<std::atomic_bool *>(cancel)};
        if (const int error = avformat_open_input(&format, nullptr, nullptr, nullptr); error < 0) {
            format = nullptr; // freed by the failed open
            return QStringLiteral("not an audio file FFmpeg can read (%1)").arg(ffmpegError(error));
        }
        // A stream whose channel count or rate is still unknown is passed over. Only then does
        // avformat_find_stream_info read further into the file to fill in such details, and the
        // search is repeated.
        audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio < 0 && avformat_find_stream_info(format, nullptr) >= 0)
            audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio < 0)
            return QStringLiteral("no audio stream");
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            // The demuxer may now skip the other streams, such as cover pictures. Some of their
            // packets can still arrive, so run() checks the index as well.
            if (int(i) != audio)
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        return QString();
    }

    AVStream *audioStream() const { return format->streams[audio]; }

    // The length the header states, -1 when it gives none it can vouch for.
    double statedSeconds() const
    {
        const AVStream *s = audioStream();
        // A stream counts in its own time base: 441000 ticks of 1/44100 s are 10 s. The
        // container's duration below is in microseconds, so 10000000 is the same length.
        if (s->duration > 0 && s->duration != AV_NOPTS_VALUE)
            return double(s->duration) * av_q2d(s->time_base);
        if (format->duration > 0 && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            return double(format->duration) / AV_TIME_BASE;
        return -1;
    }
    // Asked in addition to statedSeconds(), which returns a stream's own duration without looking
    // at how it was estimated.
    bool lengthTrusted() const { return format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE; }
};

// The rate the encoder takes nearest below the source's, at most 48 kHz
// (what small players are built for).
int outputRate(const AVCodec *codec, int sourceRate)
{
    // An unknown source rate is taken as 44100. A source at 96000 asks for 48000, one at 22050
    // keeps its rate if the encoder has it.
    const int wanted = qMin(sourceRate > 0 ? sourceRate : 44100, 48000);
    if (!codec->supported_samplerates)
        return wanted;
    int best = 0;
    int lowest = 0;
    for (const int *rate = codec->supported_samplerates; *rate; ++rate) {
        if (*rate == wanted)
            return wanted;
        if (*rate < wanted && *rate > best)
            best = *rate;
        if (lowest == 0 || *rate < lowest)
            lowest = *rate;
    }
    // With rates 48000, 44100 and 32000, a wanted 40000 gives 32000 as the nearest below. A wanted
    // 22050 has nothing below it, so the lowest, 32000, is taken.
    return best > 0 ? best : lowest;
}

// The decoder's own format where the encoder takes it (LAME encodes 16-bit
// samples faster than floats), else floats.
AVSampleFormat outputSampleFormat(const AVCodec *codec, AVSampleFormat decoded)
{
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        // The planar twin counts as a match, since only the arrangement of samples differs:
        // decoded s16 finds s16p in an encoder's list.
        if (*f == decoded || *f == av_get_planar_sample_fmt(decoded))
            return *f;
    }
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT)
            return *f;
    }
    return codec->sample_fmts[0];
}

// State of one pass over a source. The I/O contexts hold the addresses of outStream and
// source.stream, so an object must not be copied or moved once they are open. The packet and
// frames are allocated by the caller before run().
struct Conversion
{
    Source source;
    AVCodecContext *decoder = nullptr;
    AVCodecContext *encoder = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    FdStream outStream;
    AVIOContext *outIo = nullptr;
    AVFormatContext *output = nullptr;
    AVFrame *decoded = nullptr;
    AVFrame *toEncode = nullptr;
    AVPacket *packet = nullptr;
    int64_t samplesDecoded = 0; // at the source's rate
    int64_t samplesEncoded = 0; // at the output's rate
    int decoderRate = 0;
    const std::atomic_bool *cancel = nullptr;
    bool threaded = true;
    bool decodeOnly = false; // no encoder: only looking for what is wrong with the source

    // FFmpeg's free functions take null, so this also clears up after a setup that stopped
    // halfway. The muxer goes before the byte stream it points to; source is destroyed after this
    // body.
    ~Conversion()
    {
        av_packet_free(&packet);
        av_frame_free(&decoded);
        av_frame_free(&toEncode);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
        avformat_free_context(output);
        closeStream(outIo);
    }

    bool cancelled() const { return cancel && cancel->load(); }

    QString openDecoder()
    {
        const AVCodecParameters *parameters = source.audioStream()->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return QStringLiteral("no decoder for %1").arg(QString::fromUtf8(avcodec_get_name(parameters->codec_id)));
        decoder = avcodec_alloc_context3(codec);
        if (!decoder || avcodec_parameters_to_context(decoder, parameters) < 0)
            return QStringLiteral("out of memory");
        // Packets carry times in the stream's ticks, and the decoder needs that unit to interpret
        // them.
        decoder->pkt_timebase = source.audioStream()->time_base;
        // As the ffmpeg command decodes: frames on threads of their own
        // (FLAC, ALAC, WavPack), so that decoding runs beside the encoder.
        if (threaded) {
            // A count of 0 lets FFmpeg choose the number of threads; left untouched, the context
            // decodes on one.
            decoder->thread_count = 0;
            decoder->thread_type = FF_THREAD_FRAME;
        }
        if (const int error = avcodec_open2(decoder, codec, nullptr); error < 0)
            return QStringLiteral("cannot open the decoder (%1)").arg(ffmpegError(error));
        // openEncoder() derives its rate and layout from these, and the error texts divide by the
        // rate.
        if (decoder->ch_layout.nb_channels <= 0 || decoder->sample_rate <= 0)
            return QStringLiteral("the audio stream states no channels or rate");
        return QString();
    }

    // Needs an opened decoder and outIo. Everything the encoder is to know, including the
    // global-header flag, has to be set before avcodec_open2; its frame size and header data can
    // be relied on only afterwards, which is why the stream and the queue are set up last.
    QString openEncoder(const ConversionSetting &setting)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(namesOf(setting.format).encoder);
        if (!codec)
            return QStringLiteral("no %1 encoder in this FFmpeg").arg(QLatin1String(namesOf(setting.format).encoder));
        encoder = avcodec_alloc_context3(codec);
        if (!encoder)
            return QStringLiteral("out of memory");
        encoder->sample_rate = outputRate(codec, decoder->sample_rate);
        encoder->sample_fmt = outputSampleFormat(codec, decoder->sample_fmt);
        // Mono stays mono and everything else becomes stereo: a 6-channel source is mixed down to
        // 2 by the resampler.
        av_channel_layout_default(&encoder->ch_layout, decoder->ch_layout.nb_channels == 1 ? 1 : 2);
        // One tick per sample, so a timestamp is simply a count of samples.
        encoder->time_base = AVRational{1, encoder->sample_rate};
        // MP3 is encoded by quality, scaled to FFmpeg's lambda units: quality 2 becomes 236. For
        // the other formats the same setting is a bit rate in kbit/s, so 128 becomes 128000.
        if (setting.format == ConvertFormat::Mp3) {
            encoder->flags |= AV_CODEC_FLAG_QSCALE;
            encoder->global_quality = FF_QP2LAMBDA * setting.effectiveQuality();
        } else {
            encoder->bit_rate = qint64(setting.effectiveQuality()) * 1000;
        }
        const AVOutputFormat *muxer = av_guess_format(namesOf(setting.format).muxer, nullptr, nullptr);
        if (!muxer)
            return QStringLiteral("no %1 container in this FFmpeg").arg(QLatin1String(namesOf(setting.format).muxer));
        if (muxer->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int error = avcodec_open2(encoder, codec, nullptr); error < 0)
            return QStringLiteral("cannot open the encoder (%1)").arg(ffmpegError(error));

        if (avformat_alloc_output_context2(&output, muxer, nullptr, nullptr) < 0 || !output)
            return QStringLiteral("out of memory");
        output->pb = outIo;
        output->flags |= AVFMT_FLAG_CUSTOM_IO;
        AVStream *stream = avformat_new_stream(output, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
            return QStringLiteral("out of memory");
        stream->time_base = encoder->time_base;
        AVDictionary *options = nullptr;
        if (setting.format == ConvertFormat::Mp3)
            av_dict_set(&options, "id3v2_version", "0", 0); // the tags are written afterwards
        const int error = avformat_write_header(output, &options);
        av_dict_free(&options);
        if (error < 0)
            return QStringLiteral("cannot start the output (%1)").arg(ffmpegError(error));

        // Room for four encoder frames: 4608 samples at a frame size of 1152, or 4096 when the
        // encoder states none. The queue grows by itself if a write needs more.
        fifo = av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels,
                                   qMax(encoder->frame_size, 1024) * 4);
        return fifo ? QString() : QStringLiteral("out of memory");
    }

    // Set up from the first decoded frame, whose format, rate and layout are what the decoder
    // really delivers. A layout with a channel count but no positions gets the default for that
    // count, stereo for 2.
    QString openResampler(const AVFrame *frame)
    {
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels > 0 ? frame->ch_layout.nb_channels
                                                                             : decoder->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
            return QStringLiteral("out of memory");
        const int error = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt,
                                              encoder->sample_rate, &in, AVSampleFormat(frame->format),
                                              frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (error < 0 || swr_init(resampler) < 0)
            return QStringLiteral("cannot convert %1 channels at %2 Hz")
                .arg(frame->ch_layout.nb_channels)
                .arg(frame->sample_rate);
        // queue() compares later frames with this rate, as the resampler is fixed to it.
        decoderRate = frame->sample_rate;
        return QString();
    }

    QString writePackets()
    {
        for (;;) {
            const int got = avcodec_receive_packet(encoder, packet);
            // Neither is a failure: EAGAIN means the encoder wants more samples, EOF that it has
            // been flushed and is empty.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return QString();
            if (got < 0)
                return QStringLiteral("encoding failed (%1)").arg(ffmpegError(got));
            packet->stream_index = 0;
            // Writing the header may have changed the stream's time base. If it became 1/1000, a
            // time of 1152 at 48000 Hz turns into 24.
            av_packet_rescale_ts(packet, encoder->time_base, output->streams[0]->time_base);
            // This call takes over the packet's data and leaves the packet blank, ready for the
            // next round.
            const int error = av_interleaved_write_frame(output, packet);
            if (error < 0)
                return QStringLiteral("writing failed (%1)").arg(ffmpegError(error));
        }
    }

    // Encodes whole frames from the queue; with `all`, the short rest too.
    QString encodeQueued(bool all)
    {
        // With a frame size of 1152 and 3000 samples queued, two frames go out and 696 samples
        // wait. Many encoders accept a short frame only as their last, so `all` belongs at the
        // very end of the input.
        const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (all && av_audio_fifo_size(fifo) > 0)) {
            const int samples = qMin(frameSize, av_audio_fifo_size(fifo));
            // The encoder may still hold the previous frame's samples, so each round drops its own
            // reference and gets a new buffer.
            av_frame_unref(toEncode);
            toEncode->nb_samples = samples;
            toEncode->format = encoder->sample_fmt;
            toEncode->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&toEncode->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(toEncode, 0) < 0)
                return QStringLiteral("out of memory");
            av_audio_fifo_read(fifo, reinterpret_cast<void **>(toEncode->data), samples);
            // The time of a frame is the number of samples before it: 0, 1152, 2304 and so on.
            toEncode->pts = samplesEncoded;
            samplesEncoded += samples;
            if (const int error = avcodec_send_frame(encoder, toEncode); error < 0)
                return QStringLiteral("encoding failed (%1)").arg(ffmpegError(error));
            if (QString error = writePackets(); !error.isEmpty())
                return error;
        }
        return QString();
    }

    // Resamples `frame` (nullptr: what the resampler still holds) into the queue.
    QString queue(const AVFrame *frame)
    {
        if (frame && !resampler) {
            if (QString error = openResampler(frame); !error.isEmpty())
                return error;
        }
        // Flushing before any frame arrived: there is nothing held back.
        if (!resampler)
            return QString();
        // Samples at another rate would come out at the wrong speed and pitch.
        if (frame && frame->sample_rate != decoderRate)
            return QStringLiteral("the sample rate changes within the file");
        const int inSamples = frame ? frame->nb_samples : 0;
        // An upper bound that includes samples held from earlier calls. swr_convert may produce
        // fewer, and only the `made` samples are queued.
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room <= 0)
            return QString();
        uint8_t **buffers = nullptr;
        if (av_samples_alloc_array_and_samples(&buffers, nullptr, encoder->ch_layout.nb_channels, room,
                                               encoder->sample_fmt, 0)
            < 0)
            return QStringLiteral("out of memory");
        const int made = swr_convert(resampler, buffers, room, frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                     inSamples);
        QString error;
        if (made < 0)
            error = QStringLiteral("resampling failed (%1)").arg(ffmpegError(made));
        else if (made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void **>(buffers), made) < made)
            error = QStringLiteral("out of memory");
        // Two allocations: the sample block shared by the channels, then the array of pointers to
        // it.
        av_freep(&buffers[0]);
        av_freep(&buffers);
        return error;
    }

    // Takes every frame the decoder has ready and passes it on at once, so the queue keeps less
    // than one encoder frame between calls. EAGAIN and EOF are the normal ends.
    QString drainDecoder()
    {
        for (;;) {
            const int got = avcodec_receive_frame(decoder, decoded);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return QString();
            // The place is worked out from the samples decoded so far: 441000 at 44100 Hz reads as
            // 10.0 s.
            if (got < 0)
                return QStringLiteral("corrupt audio after %1 s (%2)")
                    .arg(double(samplesDecoded) / decoder->sample_rate, 0, 'f', 1)
                    .arg(ffmpegError(got));
            if (decoded->flags & AV_FRAME_FLAG_CORRUPT)
                return QStringLiteral("corrupt audio after %1 s")
                    .arg(double(samplesDecoded) / decoder->sample_rate, 0, 'f', 1);
            samplesDecoded += decoded->nb_samples;
            if (decodeOnly) {
                av_frame_unref(decoded);
                continue;
            }
            QString error = queue(decoded);
            av_frame_unref(decoded);
            if (error.isEmpty())
                error = encodeQueued(false);
            if (!error.isEmpty())
                return error;
        }
    }

    // Reads packets until the end, then empties each stage into the next. An empty text means
    // either success or a cancelled run, so the caller has to look at cancelled() too.
    QString run()
    {
        for (;;) {
            if (cancelled())
                return QString();
            const int read = av_read_frame(source.format, packet);
            if (read == AVERROR_EOF)
                break;
            if (read < 0) {
                // Cancelling makes FFmpeg break off a read with an error, which is not a fault of
                // the file.
                if (cancelled())
                    return QString();
                return QStringLiteral("reading failed after %1 s (%2)")
                    .arg(double(samplesDecoded) / decoder->sample_rate, 0, 'f', 1)
                    .arg(ffmpegError(read));
            }
            if (packet->stream_index != source.audio) {
                av_packet_unref(packet);
                continue;
            }
            const int sent = avcodec_send_packet(decoder, packet);
            // The decoder keeps its own reference to the data, so the packet can be reused
            // whatever the answer was.
            av_packet_unref(packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return QStringLiteral("corrupt audio after %1 s (%2)")
                    .arg(double(samplesDecoded) / decoder->sample_rate, 0, 'f', 1)
                    .arg(ffmpegError(sent));
            if (QString error = drainDecoder(); !error.isEmpty())
                return error;
        }
        // A null packet tells the decoder that the input is over, which releases the frames it
        // still holds back for its threads or for reordering.
        avcodec_send_packet(decoder, nullptr);
        if (QString error = drainDecoder(); !error.isEmpty())
            return error;
        if (samplesDecoded == 0)
            return QStringLiteral("no audio in the file");
        if (decodeOnly)
            return QString();
        // The order matters: the resampler's remainder must be in the queue before the short last
        // frame is cut, and the encoder is flushed only after that. The trailer comes last, once
        // all packets are with the muxer.
        if (QString error = queue(nullptr); !error.isEmpty())
            return error;
        if (QString error = encodeQueued(true); !error.isEmpty())
            return error;
        avcodec_send_frame(encoder, nullptr);
        if (QString error = writePackets(); !error.isEmpty())
            return error;
        if (const int error = av_write_trailer(output); error < 0)
            return QStringLiteral("cannot finish the output (%1)").arg(ffmpegError(error));
        // Output is buffered, so a full disk may show only at this flush. The context keeps the
        // first such error, which is read here.
        avio_flush(outIo);
        if (outIo->error < 0)
            return QStringLiteral("writing failed (%1)").arg(ffmpegError(outIo->error));
        return QString();
    }
};

// Why a source decoded short, when a decoder on one thread can say: frame
// threads drop a frame they cannot decode instead of reporting it.
QString decodingProblem(int in)
{
    Conversion check;
    check.threaded = false;
    check.decodeOnly = true;
    check.packet = av_packet_alloc();
    check.decoded = av_frame_alloc();
    if (!check.packet || !check.decoded)
        return QString();
    QString error = check.source.open(in, nullptr);
    if (error.isEmpty())
        error = check.openDecoder();
    if (error.isEmpty())
        error = check.run();
    return error;
}

} // namespace

// Reads only what opening the source needs and decodes nothing for the result. For a source that
// cannot be opened the probe comes back as constructed; a length that is not known is -1.
AudioProbe probeAudio(int fd)
{
    AudioProbe probe;
    av_log_set_level(AV_LOG_QUIET); // a broken file is reported by the caller, not on the terminal
    Source source;
    if (!source.open(fd, nullptr).isEmpty())
        return probe;
    const AVCodecParameters *parameters = source.audioStream()->codecpar;
    probe.ok = true;
    probe.codec = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
    // The demuxer's name can be a list for a family of formats, such as "mov,mp4,m4a,3gp,3g2,mj2".
    probe.container = QString::fromUtf8(source.format->iformat->name);
    probe.lossless = isLossless(parameters->codec_id);
    probe.seconds = source.statedSeconds();
    return probe;
}

// Both descriptors stay open and belong to the caller. Output is written from position 0 without
// truncating, so `out` should be an empty file. Whatever was written before an error or a
// cancellation remains in it.
ConversionResult convertAudio(int in, int out, const ConversionSetting &setting, const std::atomic_bool *cancel)
{
    ConversionResult result;
    if (!setting.converts()) {
        result.error = QStringLiteral("no format to convert to");
        return result;
    }
    av_log_set_level(AV_LOG_QUIET);
    Conversion conversion;
    conversion.cancel = cancel;
    conversion.outStream.fd = out;
    conversion.outIo = openStream(conversion.outStream, true);
    conversion.packet = av_packet_alloc();
    conversion.decoded = av_frame_alloc();
    conversion.toEncode = av_frame_alloc();
    if (!conversion.outIo || !conversion.packet || !conversion.decoded || !conversion.toEncode) {
        result.error = QStringLiteral("out of memory");
        return result;
    }
    result.error = conversion.source.open(in, cancel);
    if (result.error.isEmpty())
        result.error = conversion.openDecoder();
    if (result.error.isEmpty())
        result.error = conversion.openEncoder(setting);
    if (result.error.isEmpty())
        result.error = conversion.run();
    // Read after the work, so a cancelled run is told apart from a finished one although both
    // leave the error empty. The lengths are filled in only when neither applies.
    result.cancelled = conversion.cancelled();
    if (!result.error.isEmpty() || result.cancelled)
        return result;

    const int sourceRate = conversion.decoder->sample_rate;
    result.sourceSeconds = double(conversion.samplesDecoded) / sourceRate;
    result.outputSeconds = double(conversion.samplesEncoded) / conversion.encoder->sample_rate;
    const double stated = conversion.source.statedSeconds();
    // For a stated 180.00 s, 179.96 s decoded passes and 179.90 s is an error. The output is
    // complete as a file by then, so the error is the only sign that audio is lacking.
    if (conversion.source.lengthTrusted() && stated > 0 && result.sourceSeconds < stated - shortBy) {
        result.error = decodingProblem(in);
        if (result.error.isEmpty())
            result.error = QStringLiteral("the file ends after %1 s of the %2 s it states")
                               .arg(result.sourceSeconds, 0, 'f', 2)
                               .arg(stated, 0, 'f', 2);
    }
    return result;
}
