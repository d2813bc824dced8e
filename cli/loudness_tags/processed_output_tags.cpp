#include "cli/loudness_tags/processed_output_tags.h"

#include <sys/stat.h>

#include "cli/base/cli_error.h"
#include "cli/base/run_listener.h"
#include "cli/loudness_tags/loudness_tagging.h"

namespace aurelune::cli {
namespace {

// A reason about the held file, said of the destination.
std::string namedAsDestination(std::string reason, const ProcessedOutput& output) {
    for (std::size_t at = reason.find(output.readable); at != std::string::npos && !output.readable.empty();
         at = reason.find(output.readable, at + output.destination.size()))
        reason.replace(at, output.readable.size(), output.destination);
    return reason;
}

}  // namespace

void tagProcessedOutputs(const std::vector<ProcessedOutput>& outputs, bool album, RunListener& listener) {
    std::vector<MeasuredTrack> measured;
    measured.reserve(outputs.size());
    std::vector<const ProcessedOutput*> of;
    for (const ProcessedOutput& output : outputs) {
        struct stat status {};
        if (output.readable == "-" || stat(output.readable.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            listener.warn(output.destination + ": not a file: no loudness tags written");
            continue;
        }
        InspectedTrack track;
        try {
            track = inspectTrack(output.readable);
        } catch (const CliError&) {
            // WAV and raw PCM carry no loudness tags players read.
            listener.warn(output.destination + ": this format holds no loudness tags: none written");
            continue;
        }
        try {
            measured.push_back(measureTrack(track, nullptr));
        } catch (const CliError& error) {
            throw CliError(namedAsDestination(error.what(), output), error.status());
        }
        of.push_back(&output);
    }
    std::vector<const MeasuredTrack*> tracks;
    for (const MeasuredTrack& track : measured) tracks.push_back(&track);
    const std::vector<TrackTags> tags = tagsOf(tracks, album && tracks.size() > 1, TaggingOptions{});
    for (std::size_t i = 0; i < tags.size(); ++i) {
        try {
            writeTagsInPlace(tags[i], TaggingOptions{});
        } catch (const CliError& error) {
            throw CliError(namedAsDestination(error.what(), *of[i]), error.status());
        }
    }
}

}  // namespace aurelune::cli
