#include "cli/station/stream_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "cli/base/cli_error.h"

namespace aurelune::cli::station {

struct StreamEncoder::State {
    AVCodecContext* codec = nullptr;
    AVFormatContext* muxer = nullptr;
    AVIOContext* io = nullptr;
    SwrContext* converter = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    std::vector<std::uint8_t> pending;  // the muxer's bytes not yet handed out
    int inputRate = 44100;
    int channels = 2;
    long long framesIn = 0;
    long long framesOut = 0;  // in the codec's rate
    std::int64_t nextPts = 0;
    std::vector<std::uint8_t*> planes;

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (fifo != nullptr) av_audio_fifo_free(fifo);
        swr_free(&converter);
        avcodec_free_context(&codec);
        if (muxer != nullptr) avformat_free_context(muxer);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

namespace {

[[noreturn]] void refuse(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw CliError("the stream's encoder: " + what + ": " + text);
}

int writeBytes(void* opaque, std::uint8_t* data, int size) {
    auto* state = static_cast<StreamEncoder::State*>(opaque);
    state->pending.insert(state->pending.end(), data, data + size);
    return size;
}

const char* encoderName(StreamFormat format) {
    switch (format) {
        case StreamFormat::mp3: return "libmp3lame";
        case StreamFormat::vorbis: return "libvorbis";
        case StreamFormat::opus: return "libopus";
        case StreamFormat::aac: return "aac";
    }
    return "";
}

const char* muxerName(StreamFormat format) {
    switch (format) {
        case StreamFormat::mp3: return "mp3";
        case StreamFormat::vorbis:
        case StreamFormat::opus: return "ogg";
        case StreamFormat::aac: return "adts";
    }
    return "";
}

// The rate nearest `rate` that the codec takes (all of them, when it lists none).
int codecRate(const AVCodec* codec, int rate) {
    if (codec->supported_samplerates == nullptr) return rate;
    int best = 0;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        if (*r == rate) return rate;
        if (best == 0 || std::abs(*r - rate) < std::abs(best - rate) || (*r > rate && best < rate)) best = *r;
    }
    return best;
}

AVSampleFormat codecSampleFormat(const AVCodec* codec) {
    if (codec->sample_fmts == nullptr) return AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) return *f;
    return codec->sample_fmts[0];
}

void drainPackets(StreamEncoder::State& s) {
    for (;;) {
        const int got = avcodec_receive_packet(s.codec, s.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) refuse("encoding", got);
        av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
        s.packet->stream_index = 0;
        const int written = av_interleaved_write_frame(s.muxer, s.packet);
        if (written < 0) refuse("muxing", written);
    }
}

void sendFrames(StreamEncoder::State& s, bool flush) {
    const int size = s.codec->frame_size > 0 ? s.codec->frame_size : 1152;
    while (av_audio_fifo_size(s.fifo) >= size || (flush && av_audio_fifo_size(s.fifo) > 0)) {
        const int count = std::min(size, av_audio_fifo_size(s.fifo));
        av_frame_unref(s.frame);
        s.frame->nb_samples = count;
        s.frame->format = s.codec->sample_fmt;
        s.frame->sample_rate = s.codec->sample_rate;
        av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
        int made = av_frame_get_buffer(s.frame, 0);
        if (made < 0) refuse("a frame", made);
        av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(s.frame->data), count);
        s.frame->pts = s.nextPts;
        s.nextPts += count;
        s.framesOut += count;
        made = avcodec_send_frame(s.codec, s.frame);
        if (made < 0) refuse("encoding", made);
        drainPackets(s);
    }
}

}  // namespace

StreamEncoder::StreamEncoder(StreamFormat format, int bitrateKbps, int sampleRate, int channels,
                             const std::string& title)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.inputRate = sampleRate;
    s.channels = channels;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName(format));
    if (codec == nullptr)
        throw CliError(std::string("the stream's encoder: FFmpeg has no ") + encoderName(format) + " encoder");
    s.codec = avcodec_alloc_context3(codec);
    s.codec->sample_rate = codecRate(codec, sampleRate);
    s.codec->sample_fmt = codecSampleFormat(codec);
    av_channel_layout_default(&s.codec->ch_layout, channels);
    s.codec->bit_rate = static_cast<std::int64_t>(bitrateKbps) * 1000;
    s.codec->time_base = AVRational{1, s.codec->sample_rate};

    const AVOutputFormat* container = av_guess_format(muxerName(format), nullptr, nullptr);
    int made = avformat_alloc_output_context2(&s.muxer, container, nullptr, nullptr);
    if (made < 0) refuse("the container", made);
    if (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    made = avcodec_open2(s.codec, codec, nullptr);
    if (made < 0) refuse(std::string("opening ") + encoderName(format), made);

    s.stream = avformat_new_stream(s.muxer, nullptr);
    made = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    if (made < 0) refuse("the stream", made);
    s.stream->time_base = s.codec->time_base;
    if (!title.empty()) av_dict_set(&s.stream->metadata, "title", title.c_str(), 0);
    if (!title.empty()) av_dict_set(&s.muxer->metadata, "title", title.c_str(), 0);
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    s.io = avio_alloc_context(buffer, kBufferSize, 1, &s, nullptr, writeBytes, nullptr);
    s.muxer->pb = s.io;
    s.muxer->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    AVDictionary* options = nullptr;
    if (format == StreamFormat::mp3) {
        // A bare stream: no ID3 tag ahead of it, no Xing frame (which a
        // listener joining later would never see anyway).
        av_dict_set(&options, "id3v2_version", "0", 0);
        av_dict_set(&options, "write_xing", "0", 0);
    }
    if (format == StreamFormat::vorbis || format == StreamFormat::opus)
        av_dict_set(&options, "page_duration", "200000", 0);  // 0.2 s pages: listeners start soon
    made = avformat_write_header(s.muxer, &options);
    av_dict_free(&options);
    if (made < 0) refuse("the stream's header", made);

    AVChannelLayout in{};
    av_channel_layout_default(&in, channels);
    made = swr_alloc_set_opts2(&s.converter, &s.codec->ch_layout, s.codec->sample_fmt, s.codec->sample_rate, &in,
                               AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
    if (made < 0) refuse("the converter", made);
    if (s.codec->sample_rate != sampleRate) {
        av_opt_set(s.converter, "resampler", "soxr", 0);
        av_opt_set_int(s.converter, "precision", 28, 0);
    }
    made = swr_init(s.converter);
    if (made < 0) refuse("the converter", made);
    s.fifo = av_audio_fifo_alloc(s.codec->sample_fmt, channels, 8192);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.fifo == nullptr || s.frame == nullptr || s.packet == nullptr) throw CliError("out of memory");
}

StreamEncoder::~StreamEncoder() = default;

void StreamEncoder::encode(const std::int16_t* samples, int frames, std::vector<std::uint8_t>& bytes) {
    State& s = *state_;
    const int room = swr_get_out_samples(s.converter, frames);
    std::uint8_t** converted = nullptr;
    int made = av_samples_alloc_array_and_samples(&converted, nullptr, s.channels, room, s.codec->sample_fmt, 0);
    if (made < 0) refuse("converting", made);
    const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(samples);
    const int got = swr_convert(s.converter, converted, room, &in, frames);
    if (got > 0) av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), got);
    av_freep(&converted[0]);
    av_freep(&converted);
    if (got < 0) refuse("converting", got);
    s.framesIn += frames;
    sendFrames(s, false);
    bytes.insert(bytes.end(), s.pending.begin(), s.pending.end());
    s.pending.clear();
}

void StreamEncoder::finish(std::vector<std::uint8_t>& bytes) {
    State& s = *state_;
    sendFrames(s, true);
    avcodec_send_frame(s.codec, nullptr);
    drainPackets(s);
    av_write_trailer(s.muxer);
    avio_flush(s.io);
    bytes.insert(bytes.end(), s.pending.begin(), s.pending.end());
    s.pending.clear();
}

long long StreamEncoder::framesHeld() const {
    const State& s = *state_;
    const long long queued = av_audio_fifo_size(s.fifo);
    return static_cast<long long>(static_cast<double>(queued) * s.inputRate / s.codec->sample_rate) +
           s.codec->initial_padding;
}

}  // namespace aurelune::cli::station
