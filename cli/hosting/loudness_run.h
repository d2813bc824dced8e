#pragma once
// A stream brought to an integrated loudness through the delivery stage
// (process --loudness): the chain's results without the delivery stage are
// kept aside and measured; then the gain is found that brings the limited
// output to the target (the limiter takes loudness away, so each try is
// measured after it, and the best try's limited values kept); then the
// output is made from those, dithered and stored by the chain's own store,
// as its 16-bit path does.
//
// The results are kept in temporary files (programme_spill.h): about 32 MB
// a minute of stereo at 44.1 kHz, in $TMPDIR.

#include "cli/base/run_listener.h"
#include "cli/hosting/stream_observer.h"
#include "cli/hosting/track_sink.h"
#include "cli/hosting/track_source.h"
#include "cli/hosting/track_stream.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli {

class SoundProcessor;

// Runs the whole stream from `source` through `chain` (the engine's, inside
// `processor`) into `sink`, `stretchFrames` read at a time; the output
// starts `latency` frames in. Returns the gain given, dB; throws CliError.
double runToLoudness(const StreamOptions& options, SoundProcessor& processor, Chain& chain,
                     TrackSource& source, TrackSink& sink, long long latency, int stretchFrames,
                     RunListener& listener, StreamObserver* observer);

}  // namespace aurelune::cli
