#pragma once
// The processor's output, the first `skip` frames dropped (the delay taken
// out), cut into one file per track at the frames where the inputs ended.
// Each file is committed as soon as its track is whole; or, holding them,
// each is made whole under its temporary name and kept there until the
// caller commits them all (a gapless album, a delivery checked on the files
// as written) or drops them.

#include <cstdint>
#include <memory>
#include <vector>

#include "cli/audio_files/audio_output.h"
#include "cli/base/run_listener.h"
#include "cli/hosting/stream_observer.h"
#include "cli/hosting/track.h"
#include "cli/hosting/track_source.h"

namespace aurelune::cli {

class TrackSink {
public:
    // `options`: the encoder's and the destination's (tags come from each
    // track's input). The observer sees the output (16-bit frames; wide
    // values rounded to them) as it is written.
    TrackSink(const std::vector<Track>& tracks, const OutputOptions& options, const TrackSource& source,
              long long skip, RunListener& listener, StreamObserver* observer, bool hold = false);

    // 16-bit outputs take frames, wide ones (options.bits 24 or 32) values
    // in 16-bit sample units.
    void write(const int16_t* samples, long long frames);
    void write(const double* values, long long frames);

    // At the end of the stream: every track not yet closed ends here.
    void finish();
    // True once a value other than 0 has been written to an output.
    bool wroteSound() const { return wroteSound_; }

    // Holding: the outputs made whole so far, in track order.
    const std::vector<std::unique_ptr<AudioOutput>>& held() const { return held_; }
    std::vector<std::unique_ptr<AudioOutput>> takeHeld() { return std::move(held_); }
    // Holding, after finish(): every held output to its destination, in
    // track order.
    void commitHeld();

    const std::vector<Track>& tracks() const { return tracks_; }

private:
    template <typename Value>
    void writeValues(const Value* values, long long frames);
    void open();
    void commit();
    // Tracks whose input has ended and whose frames are all written; empty
    // inputs get their (empty) output here too.
    void closeFinished();

    const std::vector<Track>& tracks_;
    OutputOptions options_;
    const TrackSource& source_;
    long long skip_;
    RunListener& listener_;
    StreamObserver* observer_;
    bool hold_;
    std::size_t next_ = 0;      // the track being written
    long long written_ = 0;     // frames written to all tracks so far
    bool wroteSound_ = false;
    std::unique_ptr<AudioOutput> output_;
    std::vector<std::unique_ptr<AudioOutput>> held_;
    std::vector<int16_t> observed_;  // wide values rounded for the observer
};

}  // namespace aurelune::cli
