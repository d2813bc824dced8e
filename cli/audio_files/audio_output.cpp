#include "cli/audio_files/audio_output.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "aurelune_version.h"
#include "cli/audio_files/library_log.h"
#include "cli/audio_files/unnamed_file.h"
#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

constexpr int kIoBufferBytes = 1 << 16;
// A file's software tag: RIFF ISFT, FLAC's ENCODER comment, ID3's TSSE.
// (The Ogg muxers write the library's name as the comment header's vendor,
// and the M4A muxer its own, whatever is asked.)
constexpr const char* kWriterName = "aurelune " AURELUNE_VERSION_TEXT;
// Frames handed to an encoder that takes any frame size (PCM).
constexpr int kAnySizeFrames = 8192;

std::string libraryText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return oneLine(text);
}

bool writeAll(int descriptor, const uint8_t* data, std::size_t count, int& error) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t now = ::write(descriptor, data + done, count - done);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) {
            error = now < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(now);
    }
    return true;
}

// The encoder's sample format nearest the chain's 16-bit values: 16-bit
// itself where it takes it, else the first it lists (float for the lossy
// encoders, which hold every 16-bit value exactly).
AVSampleFormat sampleFormatFor(const AVCodec* encoder) {
    const AVSampleFormat* formats = encoder->sample_fmts;
    if (formats == nullptr) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16) return *f;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16P) return *f;
    return formats[0];
}

// --quality 0 (smallest) ... 10 (best) and --bitrate, per encoder. Vorbis
// takes the quality as its own -q; Opus gets 6 + 25 q kbit/s per channel;
// LAME runs at a variable rate, V 9 ... V 0 (q 7: V 2.7); AAC gets 16 + 16 q
// kbit/s per channel (q 7: 128 kbit/s a channel, 256 for stereo) at a
// constant rate: FFmpeg's own AAC encoder is poor in its quality mode, and
// its peaks cross a delivery's ceiling by much more at lower rates. A bit
// rate asked for is the whole stream's (MP3 at a constant rate). Per
// channel, so a mono file is never larger than its stereo counterpart.
void setQuality(AVCodecContext* codec, const OutputFormat& format, int channels,
                const OutputOptions& options) {
    if (!format.lossy) return;
    const int quality = options.quality < 0 ? format.defaultQuality : options.quality;
    const std::string encoder = format.encoder;
    if (options.bitrateKbps > 0) {
        codec->bit_rate = static_cast<int64_t>(options.bitrateKbps) * 1000;
        return;
    }
    if (encoder == "libvorbis") {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality = quality * FF_QP2LAMBDA;
    } else if (encoder == "libopus") {
        codec->bit_rate = static_cast<int64_t>(channels) * (6000 + quality * 25000);
    } else if (encoder == "libmp3lame") {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        codec->global_quality =
            static_cast<int>(std::lrint((kMaximumQuality - quality) * 0.9 * FF_QP2LAMBDA));
    } else {
        codec->bit_rate = static_cast<int64_t>(channels) * (16000 + quality * 16000);
    }
}

// Cover art as attached pictures, where the container holds them (MP3's
// APIC frames, FLAC's PICTURE blocks, M4A's covr atom) and the image is a
// JPEG or PNG. The other containers are written without.
std::vector<AVStream*> addPictures(AVFormatContext* format, const OutputFormat& kind,
                                   const AudioTags& tags) {
    std::vector<AVStream*> streams;
    const std::string muxer = kind.muxer;
    if (muxer != "mp3" && muxer != "flac" && muxer != "ipod") return streams;
    for (const AttachedPicture& picture : tags.pictures) {
        const AVCodecID codec = picture.codec == "mjpeg" ? AV_CODEC_ID_MJPEG
                                : picture.codec == "png" ? AV_CODEC_ID_PNG
                                                         : AV_CODEC_ID_NONE;
        if (codec == AV_CODEC_ID_NONE || picture.data.empty()) break;
        AVStream* stream = avformat_new_stream(format, nullptr);
        if (stream == nullptr) throw CliError("out of memory");
        stream->disposition = AV_DISPOSITION_ATTACHED_PIC;
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = codec;
        stream->codecpar->width = picture.width;
        stream->codecpar->height = picture.height;
        stream->time_base = AVRational{1, 90000};
        if (!picture.title.empty()) av_dict_set(&stream->metadata, "title", picture.title.c_str(), 0);
        if (!picture.comment.empty())
            av_dict_set(&stream->metadata, "comment", picture.comment.c_str(), 0);
        streams.push_back(stream);
        // M4A holds one cover.
        if (muxer == "ipod") break;
    }
    return streams;
}

// The codec and muxer that write `format` at `bits` a sample.
const char* encoderFor(const OutputFormat& format, int bits) {
    if (bits == 16 || std::strcmp(format.encoder, "flac") == 0) return format.encoder;
    return bits == 24 ? "pcm_s24le" : "pcm_f32le";
}

const char* muxerFor(const OutputFormat& format, int bits) {
    if (bits == 16 || std::strcmp(format.muxer, "s16le") != 0) return format.muxer;
    return bits == 24 ? "s24le" : "f32le";
}

// The sample format a wide output is handed in: 24 bits in the top of
// 32-bit integers, or floats.
AVSampleFormat wideSampleFormat(int bits) { return bits == 24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_FLT; }

}  // namespace

bool formatTakesBits(const OutputFormat& format, int bits) {
    if (bits == 16) return true;
    if (format.lossy) return false;
    if (bits == 24) return true;
    return bits == 32 && std::strcmp(format.encoder, "pcm_s16le") == 0;  // WAV, raw
}

struct AudioOutput::Encoder {
    std::string name;
    std::optional<AtomicFile> file;  // none for standard output, a device or a pipe
    int temporary = -1;              // their unnamed file, for a format that does not stream
    int device = -1;                 // a device or pipe named as the output
    int descriptor = -1;
    int firstError = 0;  // errno of the first failed write or seek
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* converter = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    uint8_t** converted = nullptr;
    int convertedCapacity = 0;
    int channels = 0;
    int frameSize = 0;  // 0: any
    bool padLastFrame = false;
    bool direct = false;     // 16-bit PCM out: the samples are the packets
    bool asTheyAre = false;  // the encoder takes interleaved 16-bit at the stream's rate
    bool streaming = false;
    bool finished = false;  // the trailer is written
    int bits = 16;
    int64_t nextPts = 0;
    std::vector<uint8_t> wide;  // a block of 24-bit or float samples for the FIFO

    ~Encoder() {
        if (converted != nullptr) av_freep(&converted[0]);
        av_freep(&converted);
        av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&converter);
        avcodec_free_context(&codec);
        avformat_free_context(format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        if (temporary >= 0) close(temporary);
        if (device >= 0) close(device);
    }

    [[noreturn]] void fail(const std::string& libraryReason) const {
        if (firstError != 0) throw CliError("cannot write " + systemErrorText(name, firstError));
        throw CliError("cannot write " + name + " (" + oneLine(libraryReason) + ")");
    }

    void encode(const AVFrame* input) {
        int result = avcodec_send_frame(codec, input);
        if (result < 0) fail(libraryText(result));
        for (;;) {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) fail(libraryText(result));
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(format, packet);
            if (result < 0 || firstError != 0) fail(libraryText(result));
        }
    }

    // Whole encoder frames out of the FIFO; at the end the rest too.
    void sendFrames(bool ending) {
        for (;;) {
            const int held = av_audio_fifo_size(fifo);
            const int size = frameSize > 0 ? frameSize : kAnySizeFrames;
            if (held == 0 || (held < size && !ending)) return;
            const int count = std::min(held, size);
            av_frame_unref(frame);
            frame->nb_samples = padLastFrame ? size : count;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
                av_frame_get_buffer(frame, 0) < 0)
                throw CliError("cannot write " + name + ": out of memory");
            if (frame->nb_samples > count)
                av_samples_set_silence(frame->extended_data, count, frame->nb_samples - count,
                                       channels, codec->sample_fmt);
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), count);
            frame->pts = nextPts;
            nextPts += frame->nb_samples;
            encode(frame);
        }
    }

    // 16-bit PCM into a WAV: the frames as they are, one packet.
    void writeDirect(const int16_t* samples, int frames) {
        const int bytes = frames * channels * static_cast<int>(sizeof(int16_t));
        if (av_new_packet(packet, bytes) < 0) throw CliError("cannot write " + name + ": out of memory");
        std::memcpy(packet->data, samples, static_cast<std::size_t>(bytes));
        packet->pts = packet->dts = nextPts;
        packet->duration = frames;
        nextPts += frames;
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int result = av_write_frame(format, packet);
        av_packet_unref(packet);
        if (result < 0 || firstError != 0) fail(libraryText(result));
    }

    // `frames` (null: what the resampler still holds) into the FIFO.
    void convert(const int16_t* samples, int frames) {
        if (asTheyAre) {
            if (samples != nullptr &&
                av_audio_fifo_write(fifo, reinterpret_cast<void**>(const_cast<int16_t**>(&samples)),
                                    frames) < frames)
                throw CliError("cannot write " + name + ": out of memory");
            return;
        }
        const int needed = swr_get_out_samples(converter, frames);
        if (needed > convertedCapacity) {
            if (converted != nullptr) av_freep(&converted[0]);
            av_freep(&converted);
            int lineSize = 0;
            if (av_samples_alloc_array_and_samples(&converted, &lineSize, channels, needed,
                                                   codec->sample_fmt, 0) < 0)
                throw CliError("cannot write " + name + ": out of memory");
            convertedCapacity = needed;
        }
        const auto* input = reinterpret_cast<const uint8_t*>(samples);
        const int made = swr_convert(converter, converted, convertedCapacity,
                                     samples != nullptr ? &input : nullptr, frames);
        if (made < 0) fail(libraryText(made));
        if (made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), made) < made)
            throw CliError("cannot write " + name + ": out of memory");
    }
};

namespace {

int writePacket(void* opaque, uint8_t* data, int size) {
    auto& encoder = *static_cast<AudioOutput::Encoder*>(opaque);
    int error = 0;
    if (writeAll(encoder.descriptor, data, static_cast<std::size_t>(size), error)) return size;
    if (encoder.firstError == 0) encoder.firstError = error;
    return AVERROR(error);
}

int64_t seekDescriptor(void* opaque, int64_t offset, int whence) {
    auto& encoder = *static_cast<AudioOutput::Encoder*>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return fstat(encoder.descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t position = lseek(encoder.descriptor, offset, whence & ~AVSEEK_FORCE);
    if (position < 0) {
        if (encoder.firstError == 0) encoder.firstError = errno;
        return AVERROR(errno);
    }
    return position;
}

}  // namespace

const OutputFormat& outputFormatFor(const std::string& path) {
    const OutputFormat* format = formatForPath(path);
    if (format == nullptr)
        throw UsageError("cannot write " + path + ": the output name must end in " +
                         formatExtensions() + " (or name one with --format)");
    return *format;
}

bool isStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat output {};
    struct stat named {};
    return fstat(STDOUT_FILENO, &output) == 0 && stat(path.c_str(), &named) == 0 &&
           output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

AudioOutput::AudioOutput(const std::string& path, int channels, int sampleRate)
    : AudioOutput(path, outputFormatFor(path), channels, sampleRate, OutputOptions{}) {}

AudioOutput::AudioOutput(const std::string& path, const OutputFormat& format, int channels,
                         int sampleRate, const OutputOptions& options)
    : path_(path == "-" ? "standard output" : path), encoder_(std::make_unique<Encoder>()) {
    requireWritable(format, channels, sampleRate, path_);
    if (!formatTakesBits(format, options.bits))
        throw CliError("cannot write " + path_ + ": " + format.title + " is not written with " +
                       std::to_string(options.bits) + " bits a sample");
    Encoder& e = *encoder_;
    e.name = path_;
    e.bits = options.bits;
    const LibraryLogScope logScope(path_);
    bool seekable = true;
    if (path != "-" && !isStreamDevice(path)) {
        e.file.emplace(path, options.mayReplace);
        e.descriptor = e.file->descriptor();
    } else {
        // A device or a pipe takes no rename: like standard output, it gets
        // the stream as it is made, or the file once complete.
        int sink = STDOUT_FILENO;
        if (path != "-") {
            e.device = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (e.device < 0) throw CliError("cannot write " + systemErrorText(path, errno));
            sink = e.device;
        }
        if (format.streams && !options.wholeBeforeSent) {
            e.descriptor = sink;
            e.streaming = true;
            struct stat status {};
            seekable = fstat(sink, &status) == 0 && S_ISREG(status.st_mode) &&
                       lseek(sink, 0, SEEK_CUR) == 0;
        } else {
            e.temporary = unnamedTemporaryFile("write " + path_);
            e.descriptor = e.temporary;
        }
    }

    int result = avformat_alloc_output_context2(&e.format, nullptr, muxerFor(format, e.bits), nullptr);
    if (result < 0 || e.format == nullptr) e.fail(libraryText(result));
    const char* encoderName = encoderFor(format, e.bits);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (codec == nullptr)
        throw CliError("cannot write " + path_ + ": this FFmpeg has no " + encoderName + " encoder");
    e.channels = channels;
    e.codec = avcodec_alloc_context3(codec);
    e.packet = av_packet_alloc();
    e.frame = av_frame_alloc();
    if (e.codec == nullptr || e.packet == nullptr || e.frame == nullptr)
        throw CliError("cannot write " + path_ + ": out of memory");
    const int rate = encoderRate(format, sampleRate);
    e.codec->sample_rate = rate;
    e.codec->sample_fmt = e.bits == 16 ? sampleFormatFor(codec) : wideSampleFormat(e.bits);
    if (e.bits == 24) e.codec->bits_per_raw_sample = 24;
    av_channel_layout_default(&e.codec->ch_layout, channels);
    e.codec->time_base = AVRational{1, rate};
    setQuality(e.codec, format, channels, options);
    if ((e.format->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(e.codec, codec, nullptr);
    if (result < 0) e.fail(libraryText(result));
    const bool anySize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 ||
                         e.codec->frame_size <= 0;
    e.frameSize = anySize ? 0 : e.codec->frame_size;
    e.padLastFrame = !anySize && (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) == 0;

    e.stream = avformat_new_stream(e.format, nullptr);
    if (e.stream == nullptr || avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0)
        throw CliError("cannot write " + path_ + ": out of memory");
    e.stream->time_base = e.codec->time_base;
    const bool wav = std::strcmp(format.muxer, "wav") == 0;
    for (const auto& [key, value] : options.tags.text) {
        av_dict_set(&e.format->metadata, key.c_str(), value.c_str(), 0);
        // FFmpeg writes a WAV's track number as IPRT; libsndfile and others
        // read ITRK: both are written.
        if (wav && key == "track") av_dict_set(&e.format->metadata, "ITRK", value.c_str(), 0);
        // The Ogg muxers take the comments from the stream.
        if (std::strcmp(format.muxer, "ogg") == 0 || std::strcmp(format.muxer, "opus") == 0)
            av_dict_set(&e.stream->metadata, key.c_str(), value.c_str(), 0);
    }

    const std::vector<AVStream*> pictures = addPictures(e.format, format, options.tags);

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) throw CliError("cannot write " + path_ + ": out of memory");
    e.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &e, nullptr, writePacket,
                              seekable ? seekDescriptor : nullptr);
    if (e.io == nullptr) {
        av_free(buffer);
        throw CliError("cannot write " + path_ + ": out of memory");
    }
    e.format->pb = e.io;
    AVDictionary* muxerOptions = nullptr;
    // Past 4 GiB a WAV's sizes do not fit: it becomes RF64 then.
    if (std::strcmp(format.muxer, "wav") == 0 && seekable)
        av_dict_set(&muxerOptions, "rf64", "auto", 0);
    // M4A's index before the audio, so that a program reading it as it
    // comes (a pipe, a web server) can start at once. The muxer moves the
    // audio up at the end, reading the file again by the name it is given.
    if (std::strcmp(format.muxer, "ipod") == 0) {
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        const std::string readable = e.file ? e.file->temporaryPath()
                                            : "/proc/self/fd/" + std::to_string(e.temporary);
        av_freep(&e.format->url);
        e.format->url = av_strdup(readable.c_str());
    }
    // The software that wrote the file is this one, not the input's
    // (readTags leaves the input's out) nor the bare library underneath,
    // whose name the muxer's set-up puts there: set after it, before the
    // header is written.
    result = avformat_init_output(e.format, &muxerOptions);
    if (result < 0 || e.firstError != 0) {
        av_dict_free(&muxerOptions);
        e.fail(libraryText(result));
    }
    av_dict_set(&e.format->metadata, "encoder", kWriterName, 0);
    result = avformat_write_header(e.format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (result < 0 || e.firstError != 0) e.fail(libraryText(result));
    // The pictures before the first audio: MP3 and FLAC put them in the
    // header they hold back until then.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::vector<uint8_t>& image = options.tags.pictures[i].data;
        if (av_new_packet(e.packet, static_cast<int>(image.size())) < 0)
            throw CliError("cannot write " + path_ + ": out of memory");
        std::memcpy(e.packet->data, image.data(), image.size());
        e.packet->stream_index = pictures[i]->index;
        e.packet->flags |= AV_PKT_FLAG_KEY;
        e.packet->pts = e.packet->dts = 0;
        result = av_write_frame(e.format, e.packet);
        av_packet_unref(e.packet);
        if (result < 0 || e.firstError != 0) e.fail(libraryText(result));
    }

    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    result = swr_alloc_set_opts2(&e.converter, &layout, e.codec->sample_fmt, rate, &layout,
                                 AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (result >= 0 && rate != sampleRate) {
        av_opt_set(e.converter, "resampler", "soxr", 0);
        av_opt_set_int(e.converter, "precision", 28, 0);  // libsoxr's very high quality
    }
    if (result < 0 || swr_init(e.converter) < 0)
        throw CliError("cannot write " + path_ + ": cannot convert for the " + format.encoder +
                       " encoder");
    e.asTheyAre = (e.bits == 16 ? e.codec->sample_fmt == AV_SAMPLE_FMT_S16 : true) && rate == sampleRate;
    e.direct = e.asTheyAre && e.codec->codec_id == AV_CODEC_ID_PCM_S16LE;
    e.fifo = av_audio_fifo_alloc(e.codec->sample_fmt, channels, std::max(e.frameSize, 1));
    if (e.fifo == nullptr) throw CliError("cannot write " + path_ + ": out of memory");
}

AudioOutput::~AudioOutput() = default;

void AudioOutput::write(const int16_t* samples, long long frames) {
    if (frames <= 0) return;
    Encoder& e = *encoder_;
    if (e.bits != 16) throw CliError("cannot write " + path_ + ": wide values expected");
    const LibraryLogScope logScope(path_);
    while (frames > 0) {
        const int now = static_cast<int>(std::min<long long>(frames, 1 << 20));
        if (e.direct) {
            e.writeDirect(samples, now);
        } else {
            e.convert(samples, now);
            e.sendFrames(false);
        }
        samples += static_cast<std::size_t>(now) * e.channels;
        frames -= now;
    }
    // A pipe gets what is made at once: the next program may be live.
    if (e.streaming) avio_flush(e.format->pb);
    if (e.firstError != 0) e.fail("");
}

void AudioOutput::write(const double* values, long long frames) {
    if (frames <= 0) return;
    Encoder& e = *encoder_;
    if (e.bits == 16) throw CliError("cannot write " + path_ + ": 16-bit frames expected");
    const LibraryLogScope logScope(path_);
    constexpr long long kPiece = 8192;
    while (frames > 0) {
        const int now = static_cast<int>(std::min(frames, kPiece));
        const std::size_t count = static_cast<std::size_t>(now) * e.channels;
        e.wide.resize(count * 4);
        if (e.bits == 24) {
            auto* out = reinterpret_cast<int32_t*>(e.wide.data());
            for (std::size_t i = 0; i < count; ++i) {
                // 256 steps of 24 bits to one of 16; round half to even.
                const double step = std::nearbyint(values[i] * 256.0);
                const double held = std::isnan(step) ? 0.0 : std::clamp(step, -8388608.0, 8388607.0);
                out[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(held)) << 8);
            }
        } else {
            auto* out = reinterpret_cast<float*>(e.wide.data());
            for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(values[i] / 32768.0);
        }
        uint8_t* data = e.wide.data();
        if (av_audio_fifo_write(e.fifo, reinterpret_cast<void**>(&data), now) < now)
            throw CliError("cannot write " + path_ + ": out of memory");
        e.sendFrames(false);
        values += count;
        frames -= now;
    }
    if (e.streaming) avio_flush(e.format->pb);
    if (e.firstError != 0) e.fail("");
}

void AudioOutput::finish() {
    Encoder& e = *encoder_;
    if (e.finished) return;
    const LibraryLogScope logScope(path_);
    if (!e.direct) {
        if (e.bits == 16) e.convert(nullptr, 0);
        e.sendFrames(true);
        e.encode(nullptr);
    }
    // The trailer: WAV and RF64 sizes, FLAC stream info, the M4A index, the
    // MP3 frame count.
    const int result = av_write_trailer(e.format);
    avio_flush(e.format->pb);
    if (result < 0 || e.firstError != 0) e.fail(libraryText(result));
    e.finished = true;
}

std::string AudioOutput::completePath() const {
    const Encoder& e = *encoder_;
    if (e.file) return e.file->temporaryPath();
    if (e.temporary >= 0) return "/proc/self/fd/" + std::to_string(e.temporary);
    return "";
}

void AudioOutput::commit() {
    finish();
    Encoder& e = *encoder_;
    if (e.file) {
        e.file->commit();
        return;
    }
    if (e.temporary < 0) return;
    const int sink = e.device >= 0 ? e.device : STDOUT_FILENO;
    if (lseek(e.temporary, 0, SEEK_SET) != 0)
        throw CliError("cannot write " + path_ + ": " + systemErrorText("temporary file", errno));
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(e.temporary, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            throw CliError("cannot write " + path_ + ": " + systemErrorText("temporary file", errno));
        if (got == 0) break;
        int error = 0;
        if (!writeAll(sink, buffer, static_cast<std::size_t>(got), error))
            throw CliError("cannot write " + systemErrorText(path_, error));
    }
}

}  // namespace aurelune::cli
