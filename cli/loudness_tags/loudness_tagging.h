#pragma once
// Tagging one track or one album: each file inspected (its kind, album and
// loudness tags), measured (integrated loudness, true peak, loudness range:
// analysis/loudness_analysis.h, the meter `analyze` uses), its tags worked
// out (loudness_gains.h) and written (container_tags.h) into a copy beside
// it that replaces it by rename once complete.
//
// An album's tracks are gated as one programme for its loudness (their
// 400 ms blocks together, as BS.1770 gates one stream), its peak the largest
// of theirs. It is written whole or not at all: every track's copy is made
// and tagged first, and only then are they renamed over the originals.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/analysis/loudness_analysis.h"
#include "cli/audio_files/atomic_file.h"
#include "cli/loudness_tags/container_tags.h"
#include "cli/loudness_tags/tag_container.h"

namespace aurelune::cli {

class RunListener;

enum class OpusHeaderGain { untouched, track, album };

struct TaggingOptions {
    double referenceLufs = -18.0;      // ReplayGain's reference loudness
    std::optional<double> ceilingDbtp;  // clipping prevention: gains keep the peak under it
    TagWriting writing;
    // Opus: the header's output gain brings the track (or its album) to
    // -23 LUFS, and the R128 tags are what is left of each gain after it.
    OpusHeaderGain opusHeader = OpusHeaderGain::untouched;
    bool keepTimes = false;  // the file keeps its access and modification times
};

// A file as read before it is measured.
struct InspectedTrack {
    std::string path;
    TagContainer container = TagContainer::flac;
    FileTagFacts facts;
    int opusOutputGain = 0;  // Opus: the header's gain now, Q7.8
};

// Throws CliError naming the file when it is missing, unreadable, of a kind
// whose tags are not written, or damaged.
InspectedTrack inspectTrack(const std::string& path);

// True when the file holds the track gain already (and the album gain when
// `album`) in the form this run writes it.
bool alreadyTagged(const InspectedTrack& track, bool album);

struct MeasuredTrack {
    InspectedTrack file;
    LoudnessFigures figures;
    double loudnessLufs = 0.0;
    double peak = 0.0;  // true peak, linear
};

// Throws CliError naming the file when it cannot be decoded, is damaged or
// has no loudness to measure (silence, or shorter than 400 ms) or is at a
// rate where loudness is not measurable (below 3364 Hz).
MeasuredTrack measureTrack(const InspectedTrack& track, RunListener* listener);

// What is written to one track.
struct TrackTags {
    const MeasuredTrack* track = nullptr;
    double trackGainDb = 0.0;  // ReplayGain (Opus: R128) gain as written
    bool trackGainLimited = false;  // lowered by the ceiling
    std::optional<double> albumLoudnessLufs;
    std::optional<double> albumPeak;
    std::optional<double> albumGainDb;
    bool albumGainLimited = false;
    std::optional<int> opusOutputGain;  // the new header gain, Q7.8
    std::vector<TagField> fields;
};

// The tags of each track of `tracks`, an album when `album` (its gain on
// every track), else each on its own.
std::vector<TrackTags> tagsOf(const std::vector<const MeasuredTrack*>& tracks, bool album,
                              const TaggingOptions& options);

// Writes the tags into the file itself, for a file that is not yet in its
// place (a held output of process); throws CliError naming it.
void writeTagsInPlace(const TrackTags& tags, const TaggingOptions& options);

// A tagged copy of a track, beside it, not yet in its place.
class PreparedTrack {
public:
    // Throws CliError naming the file when it cannot be copied or tagged;
    // the original is untouched then.
    PreparedTrack(const TrackTags& tags, const TaggingOptions& options);
    // Renames the copy over the original.
    void commit();

private:
    std::string path_;
    std::unique_ptr<AtomicFile> copy_;
};

}  // namespace aurelune::cli
