#include "cli/loudness_tags/processed_output_tags.h"

#include <sys/stat.h>

#include "cli/base/cli_error.h"
#include "cli/base/run_listener.h"
#include "cli/loudness_tags/loudness_tagging.h"

namespace aurelune::cli {

void tagProcessedOutput(const std::string& path, RunListener& listener) {
    struct stat status {};
    if (path == "-" || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        listener.warn(path + ": not a file: no loudness tags written");
        return;
    }
    InspectedTrack track;
    try {
        track = inspectTrack(path);
    } catch (const CliError&) {
        // WAV and raw PCM carry no loudness tags players read.
        listener.warn(path + ": this format holds no loudness tags: none written");
        return;
    }
    const MeasuredTrack measured = measureTrack(track, nullptr);
    const std::vector<TrackTags> tags = tagsOf({&measured}, false, TaggingOptions{});
    writeTagsInPlace(tags.front(), TaggingOptions{});
}

}  // namespace aurelune::cli
