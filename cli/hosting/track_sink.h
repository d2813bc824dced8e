#pragma once
// The processor's output, the first `skip` frames dropped (the delay taken
// out), cut into one file per track at the frames where the inputs ended,
// each file committed as soon as its track is whole.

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
    // track's input).
    TrackSink(const std::vector<Track>& tracks, const OutputOptions& options, const TrackSource& source,
              long long skip, RunListener& listener, StreamObserver* observer);

    void write(const int16_t* samples, long long frames);

    // At the end of the stream: every track not yet closed ends here.
    void finish();

    const std::vector<Track>& tracks() const { return tracks_; }

private:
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
    std::size_t next_ = 0;      // the track being written
    long long written_ = 0;     // frames written to all tracks so far
    std::unique_ptr<AudioOutput> output_;
};

}  // namespace aurelune::cli
