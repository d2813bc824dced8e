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

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/audio_files/audio_output.h"
#include "cli/base/run_listener.h"
#include "cli/hosting/delivery_check.h"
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
    // Every output stays complete under its temporary name until
    // StreamResult::commit(): a gapless album appears whole or not at all,
    // and the caller renames and logs together.
    bool holdOutputs = false;
    // Raise the gain towards loudnessLufs even where more gain buys little
    // loudness and much limiting (gain_search.h).
    bool loudnessAtAnyCost = false;
};

// A delivery's files as written (delivery_tries.h), for the report and the log.
struct DeliveryFigures {
    DeliveryPromise promise;
    FileFigures file;
    bool targetMet = true;
    bool ceilingMet = true;
    int tries = 1;
    double limiterCeilingDbtp = -1.0;  // the limiter's, in the try written
};

// What a run leaves: the delivery stage's gain and figures, and (holding)
// the outputs, complete, until commit(); those not committed go with it.
class StreamResult {
public:
    StreamResult();
    ~StreamResult();
    StreamResult(StreamResult&&) noexcept;
    StreamResult& operator=(StreamResult&&) noexcept;

    std::optional<double> gainDb;          // with a loudness target
    std::optional<DeliveryFigures> delivery;  // with --loudness or --true-peak (the engine)

    // Where track `index`'s output reads from before commit(); after it,
    // and for a run that did not hold, its destination.
    std::string readablePath(std::size_t index) const;
    // Every held output to its destination, in track order, each counted
    // by the listener; throws CliError.
    void commit(RunListener& listener);

private:
    friend StreamResult processTracks(const StreamOptions&, const std::vector<Track>&, RunListener&,
                                      StreamObserver*);
    std::vector<std::string> destinations_;
    std::vector<std::unique_ptr<AudioOutput>> held_;
};

// Processes `tracks` as `options` say; throws CliError. Without holding,
// an output whose track is done is in place when a later track fails. An
// `observer` sees the stream go by (stream_observer.h); after a delivery
// checked on its files, the output it sees is those files, decoded back.
StreamResult processTracks(const StreamOptions& options, const std::vector<Track>& tracks,
                           RunListener& listener, StreamObserver* observer = nullptr);

}  // namespace aurelune::cli
