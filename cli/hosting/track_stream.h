#pragma once
// Tracks through one sound processor (sound_processor.h: the engine's chain,
// or a plug-in library with --plugin): decoded, handed over block by block,
// and written out, each output appearing only when complete.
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

#include "cli/commands/command_line.h"
#include "cli/batch/process_plan.h"

namespace aurelune::cli {

// What a run tells the user along the way.
class RunListener {
public:
    virtual ~RunListener() = default;
    // `seconds` more of audio read from the inputs.
    virtual void advance(double seconds) = 0;
    // An input of `seconds` (its declared length) has been opened, for a
    // listener that did not know the length beforehand.
    virtual void expect(double) {}
    // One track's output is complete and in place (a gapless album's tracks
    // one by one, as each is cut from the stream).
    virtual void trackWritten() {}
    virtual void warn(const std::string& text) = 0;
};

class ProcessAnalysis;

// Processes `tracks` with the processor, block size, settings and
// output options of `line`; throws CliError. An output whose track is done
// is kept when a later track fails. An `analysis` sees the inputs as read
// and the outputs as written (the silence after the inputs and the frames
// dropped for the delay are in neither).
// With --loudness: returns the gain the delivery stage gave the stream, dB.
std::optional<double> processTracks(const CommandLine& line, const std::vector<Track>& tracks,
                   RunListener& listener, ProcessAnalysis* analysis = nullptr);

}  // namespace aurelune::cli
