#pragma once
// play --output: what would have been played, written to a 16-bit file
// (atomically, as `process` writes) at the pace of a real device unless the
// run is --fast, so the whole playback path, window and meters included,
// runs as it would with sound.

#include <chrono>
#include <string>

#include "cli/audio_files/audio_output.h"
#include "cli/playback/playback_sink.h"

namespace aurelune::cli {

class PacedFileOutput : public PlaybackSink {
public:
    // Throws CliError (UsageError for a name that is neither .wav nor .flac;
    // kExitOutputExists for an existing file unless `mayReplace`).
    PacedFileOutput(const std::string& path, int channels, int sampleRate, bool realTime,
                    bool mayReplace);

    void play(const int16_t* samples, int frames, const std::atomic<bool>& stop) override;
    // Commits the file in both cases: after Ctrl+C it holds what was played
    // up to then.
    void finish(bool interrupted) override;

private:
    AudioOutput output_;
    int sampleRate_;
    bool realTime_;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    long long framesWritten_ = 0;
};

}  // namespace aurelune::cli
