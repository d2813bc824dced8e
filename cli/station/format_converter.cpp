#include "cli/station/format_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "cli/base/cli_error.h"

namespace aurelune::cli::station {

FormatConverter::FormatConverter(int fromRate, int fromChannels, int toRate, int toChannels)
    : fromRate_(fromRate), toRate_(toRate), toChannels_(toChannels) {
    if (fromRate == toRate && fromChannels == toChannels) return;
    AVChannelLayout in{}, out{};
    av_channel_layout_default(&in, fromChannels);
    av_channel_layout_default(&out, toChannels);
    const int made = swr_alloc_set_opts2(&context_, &out, AV_SAMPLE_FMT_S16, toRate, &in,
                                         AV_SAMPLE_FMT_S16, fromRate, 0, nullptr);
    if (made < 0 || context_ == nullptr) throw CliError("cannot convert the audio to the station's format");
    if (fromRate != toRate) {
        av_opt_set(context_, "resampler", "soxr", 0);
        av_opt_set_int(context_, "precision", 28, 0);
    }
    if (swr_init(context_) < 0) {
        swr_free(&context_);
        throw CliError("cannot convert the audio to the station's format");
    }
}

FormatConverter::~FormatConverter() { swr_free(&context_); }

const std::int16_t* FormatConverter::convert(const std::int16_t* input, int frames, int& outputFrames) {
    if (context_ == nullptr) {
        outputFrames = input == nullptr ? 0 : frames;
        return input;
    }
    const int room = static_cast<int>(
        av_rescale_rnd(swr_get_delay(context_, fromRate_) + frames, toRate_, fromRate_, AV_ROUND_UP) + 16);
    output_.resize(static_cast<std::size_t>(room) * toChannels_);
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(output_.data());
    const std::uint8_t* in = reinterpret_cast<const std::uint8_t*>(input);
    const int made = swr_convert(context_, &out, room, input == nullptr ? nullptr : &in, input == nullptr ? 0 : frames);
    outputFrames = made < 0 ? 0 : made;
    return output_.data();
}

}  // namespace aurelune::cli::station
