#include "cli/station/stream_source.h"

#include <chrono>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "cli/station/station_log.h"

namespace aurelune::cli::station {
namespace {

constexpr auto kNetworkPatience = std::chrono::seconds(5);

struct Deadline {
    const std::atomic<bool>* stop;
    std::chrono::steady_clock::time_point until;
};

// libavformat's interrupt callback: give up on a network wait when the
// station stops or the wait has lasted too long.
int interrupted(void* opaque) {
    const auto* deadline = static_cast<const Deadline*>(opaque);
    return deadline->stop->load(std::memory_order_acquire) || std::chrono::steady_clock::now() > deadline->until;
}

std::string libraryText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// "StreamTitle='Artist - Title';" out of an ICY metadata packet.
std::string streamTitle(const std::string& packet) {
    const std::string mark = "StreamTitle='";
    const std::size_t at = packet.find(mark);
    if (at == std::string::npos) return "";
    const std::size_t end = packet.find("';", at + mark.size());
    return packet.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
}

struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Decoding() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&converter);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

}  // namespace

StreamSource::StreamSource(const SourceConfig& config, int sampleRate, int channels)
    : ProgrammeSource(config.name, sampleRate, channels, 2.0), config_(config) {}

StreamSource::~StreamSource() { stop(); }

void StreamSource::run() {
    double wait = 1.0;
    std::string lastError;
    while (!stopping()) {
        std::string error;
        const bool heard = play(error);
        if (stopping()) return;
        if (heard) wait = 1.0;
        const std::string reason = error.empty() ? "the stream ended" : error;
        if (heard || reason != lastError)
            logWarning("source " + name() + ": " + reason + "; trying " + config_.url + " again in " +
                       std::to_string(static_cast<int>(wait)) + " s");
        lastError = reason;
        if (!pause(wait)) return;
        wait = std::min(wait * 2.0, 8.0);
    }
}

bool StreamSource::play(std::string& error) {
    Decoding d;
    std::atomic<bool> stopFlag{false};
    Deadline deadline{&stopFlag, std::chrono::steady_clock::now() + kNetworkPatience};
    // The interrupt callback sees the station's stop through this flag,
    // kept in step below.
    auto refresh = [&] {
        stopFlag.store(stopping(), std::memory_order_release);
        deadline.until = std::chrono::steady_clock::now() + kNetworkPatience;
    };
    d.format = avformat_alloc_context();
    d.format->interrupt_callback = {interrupted, &deadline};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "icy", "1", 0);
    av_dict_set(&options, "rw_timeout", "5000000", 0);
    av_dict_set(&options, "user_agent", "aurelune-station", 0);
    refresh();
    int made = avformat_open_input(&d.format, config_.url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (made < 0) {
        error = "cannot open " + config_.url + ": " + libraryText(made);
        return false;
    }
    refresh();
    made = avformat_find_stream_info(d.format, nullptr);
    if (made < 0) {
        error = config_.url + ": " + libraryText(made);
        return false;
    }
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        error = config_.url + " holds no audio";
        return false;
    }
    const AVCodecParameters* parameters = d.format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) {
        error = config_.url + ": no decoder for its audio";
        return false;
    }
    d.codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(d.codec, parameters);
    made = avcodec_open2(d.codec, decoder, nullptr);
    if (made < 0) {
        error = config_.url + ": " + libraryText(made);
        return false;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels());
    made = swr_alloc_set_opts2(&d.converter, &out, AV_SAMPLE_FMT_S16, sampleRate(), &d.codec->ch_layout,
                               d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr);
    if (made < 0 || swr_init(d.converter) < 0) {
        error = config_.url + ": its audio cannot be converted to the station's";
        return false;
    }
    logInfo("source " + name() + ": " + config_.url + " is open (" + decoder->name + ", " +
            std::to_string(d.codec->sample_rate) + " Hz)");
    std::string title;
    beginTrack({name(), config_.url});
    std::vector<std::int16_t> converted;
    bool heard = false;
    while (!stopping()) {
        refresh();
        made = av_read_frame(d.format, d.packet);
        if (made == AVERROR_EOF) return heard;
        if (made < 0) {
            error = config_.url + ": " + libraryText(made);
            return heard;
        }
        if (d.packet->stream_index != stream) {
            av_packet_unref(d.packet);
            continue;
        }
        made = avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
        if (made < 0 && made != AVERROR(EAGAIN)) continue;  // a damaged packet: the next one
        while (avcodec_receive_frame(d.codec, d.frame) == 0) {
            const int room = swr_get_out_samples(d.converter, d.frame->nb_samples);
            converted.resize(static_cast<std::size_t>(room) * channels());
            std::uint8_t* target = reinterpret_cast<std::uint8_t*>(converted.data());
            const int got = swr_convert(d.converter, &target, room, const_cast<const std::uint8_t**>(d.frame->extended_data),
                                        d.frame->nb_samples);
            av_frame_unref(d.frame);
            if (got > 0) {
                heard = true;
                if (!deliver(converted.data(), got)) return heard;
            }
        }
        // The stream's own title, when the server sends one.
        std::uint8_t* packet = nullptr;
        if (av_opt_get(d.format->pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &packet) >= 0 && packet != nullptr) {
            const std::string now = streamTitle(reinterpret_cast<const char*>(packet));
            av_free(packet);
            if (!now.empty() && now != title) {
                title = now;
                beginTrack({title, config_.url});
            }
        }
    }
    return heard;
}

}  // namespace aurelune::cli::station
