#pragma once
// Where `play` sends the processed blocks: the audio device, or a file that
// receives what the device would have played.

#include <atomic>
#include <cstdint>

namespace aurelune::cli {

class PlaybackSink {
public:
    virtual ~PlaybackSink() = default;

    // Takes `frames` interleaved 16-bit frames, at the pace of playback.
    // Returns early, dropping the rest, once `stop` is set. Throws CliError.
    virtual void play(const int16_t* samples, int frames, const std::atomic<bool>& stop) = 0;

    // After the last block: lets what is queued play out, or, when
    // `interrupted`, drops it. Throws CliError.
    virtual void finish(bool interrupted) = 0;
};

}  // namespace aurelune::cli
