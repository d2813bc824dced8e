#pragma once
// Tracks through one sound processor (sound_processor.h: the engine's chain,
// or a plug-in library): decoded, handed over block by block, and written
// out, each output appearing only when complete.
//
// Several tracks are one continuous stream (gapless): the processor sees the
// inputs back to back, and the output is cut at the same frames the inputs
// join at, so the joined outputs are the output of the joined inputs.
//
// Delay compensation: the processor's output trails its input by the chain's
// latency. Unless the delay is kept, the stream is followed by that many
// frames of digital silence and that many frames are dropped from the start
// of the output, so every output has its input's length, lines up with it
// sample for sample and holds the chain's tail.

#include <optional>
#include <string>
#include <vector>

#include "cli/audio_files/audio_output.h"
#include "cli/base/run_listener.h"
#include "cli/hosting/processor_options.h"
#include "cli/hosting/stream_observer.h"
#include "cli/hosting/track.h"

namespace aurelune::cli {

struct StreamOptions {
    ProcessorOptions processor;
    int blockFrames = 576;     // frames handed to the processor at a time
    bool keepDelay = false;    // the output trails the input by the latency, as a player's does
    bool allowShort = false;   // keep what a short or damaged input held, with a warning
    OutputOptions output;      // the encoder's quality or bit rate, replacing; tags come per track
    // Reach this integrated loudness (LUFS) through the delivery stage (the
    // engine only, its limiter on: processor.limit).
    std::optional<double> loudnessLufs;
};

// Processes `tracks` as `options` say; throws CliError. An output whose
// track is done is kept when a later track fails. An `observer` sees the
// stream go by (stream_observer.h).
// With a loudness to reach: returns the gain the delivery stage gave the
// stream, dB.
std::optional<double> processTracks(const StreamOptions& options, const std::vector<Track>& tracks,
                                    RunListener& listener, StreamObserver* observer = nullptr);

}  // namespace aurelune::cli
