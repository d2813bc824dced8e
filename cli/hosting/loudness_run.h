#pragma once
// A stream delivered through the delivery stage (process --loudness, and
// --true-peak to a lossy format): the chain's results without the delivery
// stage are kept aside and measured (the recorded chain pass); then the
// gain is found that brings the limited output to the target (the limiter
// takes loudness away, so each try is measured after it, and the best
// try's limited values kept), or with the ceiling alone the settings
// file's gain is given; then the output is made from those, dithered and
// stored by the chain's own store, as its 16-bit path does, and checked as
// written, the tries made again where the encoder broke the promise
// (delivery_tries.h).
//
// The results are kept in temporary files (programme_spill.h): about 32 MB
// a minute of stereo at 44.1 kHz, in $TMPDIR.

#include <vector>

#include "cli/base/run_listener.h"
#include "cli/hosting/delivery_tries.h"
#include "cli/hosting/stream_observer.h"
#include "cli/hosting/track.h"
#include "cli/hosting/track_source.h"
#include "cli/hosting/track_stream.h"

namespace aurelune {
class Chain;
}

namespace aurelune::cli {

class SoundProcessor;

// Runs the whole stream from `source` through `chain` (the engine's, inside
// `processor`) into the outputs of `tracks`, `stretchFrames` read at a
// time; the output starts `latency` frames in. Returns the outputs,
// complete and held, with what they measure; throws CliError
// (kExitDeliveryMissed when no try keeps the promise).
DeliveredFiles runToLoudness(const StreamOptions& options, SoundProcessor& processor, Chain& chain,
                             TrackSource& source, const std::vector<Track>& tracks, long long latency,
                             int stretchFrames, RunListener& listener, StreamObserver* observer);

}  // namespace aurelune::cli
