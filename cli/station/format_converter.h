#pragma once
// 16-bit frames of one rate and channel count into the station's, through
// libswresample with libsoxr at very high quality (as the file encoder
// resamples); frames already in the station's format pass untouched, so
// a playlist of tracks at the station's rate is gapless to the sample.
// Mono to stereo puts the same value on both channels, stereo to mono
// their average.

#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace aurelune::cli::station {

class FormatConverter {
public:
    // Throws CliError when the library refuses the conversion.
    FormatConverter(int fromRate, int fromChannels, int toRate, int toChannels);
    ~FormatConverter();
    FormatConverter(const FormatConverter&) = delete;
    FormatConverter& operator=(const FormatConverter&) = delete;

    bool passesThrough() const { return context_ == nullptr; }

    // `frames` input frames in; the converted frames (pointer valid until
    // the next call) and their count out. A null input flushes what the
    // resampler holds at the end of a track.
    const std::int16_t* convert(const std::int16_t* input, int frames, int& outputFrames);

private:
    SwrContext* context_ = nullptr;
    int fromRate_;
    int toRate_;
    int toChannels_;
    std::vector<std::int16_t> output_;
};

}  // namespace aurelune::cli::station
