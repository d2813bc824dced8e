#pragma once
// One mount's encoding: the programme's 16-bit frames into the bytes an
// Icecast server takes, through FFmpeg's encoders and muxers (the muxer
// writes into memory, never a file): MP3 (LAME, constant bit rate, no ID3
// tag), Ogg Vorbis and Ogg Opus (a title comment in the stream's header).
// The samples reach the encoder converted exactly to its sample format;
// only a rate the codec cannot take (Opus at 44.1 kHz) is resampled, by
// libsoxr at very high quality.
//
// Allocates as it runs (FFmpeg's packets): it lives on the output's thread,
// never on the audio thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/station/station_config.h"

namespace aurelune::cli::station {

class StreamEncoder {
public:
    // `title`: the stream's title comment where the container carries one
    // (Ogg). Throws CliError when the encoder is missing or refuses.
    StreamEncoder(StreamFormat format, int bitrateKbps, int sampleRate, int channels, const std::string& title);
    ~StreamEncoder();
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    // `frames` interleaved frames in; what the muxer made of them so far is
    // appended to `bytes`. Throws CliError when the encoder fails.
    void encode(const std::int16_t* samples, int frames, std::vector<std::uint8_t>& bytes);
    // The encoder's last frames and the container's end.
    void finish(std::vector<std::uint8_t>& bytes);

    // Frames given but not yet out as encoded audio (the encoder's look-ahead
    // and the block it collects), for the lag figure.
    long long framesHeld() const;

    struct State;  // FFmpeg's, in stream_encoder.cpp

private:
    std::unique_ptr<State> state_;
};

}  // namespace aurelune::cli::station
