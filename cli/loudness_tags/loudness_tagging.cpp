#include "cli/loudness_tags/loudness_tagging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "cli/base/cli_error.h"
#include "cli/loudness_tags/loudness_gains.h"
#include "cli/loudness_tags/opus_header_gain.h"
#include "measurement/loudness_meter.h"

namespace aurelune::cli {
namespace {

// A descriptor closed on every way out.
class OpenFile {
public:
    OpenFile(const std::string& path, int flags) : descriptor_(open(path.c_str(), flags | O_CLOEXEC)) {
        if (descriptor_ < 0) throw CliError("cannot read " + systemErrorText(path, errno));
    }
    ~OpenFile() { close(descriptor_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

void copyWhole(int from, int to, const std::string& path) {
    if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0)
        throw CliError("cannot copy " + systemErrorText(path, errno));
    bool plain = false;
    for (;;) {
        ssize_t moved = 0;
        if (!plain) {
            moved = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (moved < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plain = true;
                continue;
            }
        } else {
            char buffer[1 << 16];
            moved = read(from, buffer, sizeof buffer);
            for (ssize_t done = 0; moved > 0 && done < moved;) {
                const ssize_t put = write(to, buffer + done, static_cast<std::size_t>(moved - done));
                if (put < 0) {
                    if (errno == EINTR) continue;
                    throw CliError("cannot write " + systemErrorText(path, errno));
                }
                done += put;
            }
        }
        if (moved < 0) {
            if (errno == EINTR) continue;
            throw CliError("cannot copy " + systemErrorText(path, errno));
        }
        if (moved == 0) return;
    }
}

std::string gainField(double gain) { return gainText(gain); }

}  // namespace

InspectedTrack inspectTrack(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw CliError("cannot read " + systemErrorText(path, errno));
    if (!S_ISREG(status.st_mode)) throw CliError(path + ": not a regular file (tags are written to files)");
    const OpenFile file(path, O_RDONLY);
    InspectedTrack track;
    track.path = path;
    track.container = containerOf(file.descriptor(), path);
    track.facts = readTagFacts(file.descriptor(), track.container, path);
    if (track.container == TagContainer::opus) track.opusOutputGain = opusOutputGain(file.descriptor(), path);
    return track;
}

bool alreadyTagged(const InspectedTrack& track, bool album) {
    if (track.container == TagContainer::opus)
        return track.facts.has("R128_TRACK_GAIN") && (!album || track.facts.has("R128_ALBUM_GAIN"));
    return track.facts.has("REPLAYGAIN_TRACK_GAIN") && (!album || track.facts.has("REPLAYGAIN_ALBUM_GAIN"));
}

MeasuredTrack measureTrack(const InspectedTrack& track, RunListener* listener) {
    MeasuredTrack measured;
    measured.file = track;
    measured.figures = analyzeFile(track.path, listener);
    const Measured& loudness = measured.figures.integratedLufs;
    if (!measurement::LoudnessMeter::measures(measured.figures.sampleRate))
        throw CliError(track.path + ": loudness is not measurable at " + std::to_string(measured.figures.sampleRate) +
                       " Hz (the weighting filter needs " + std::to_string(measurement::LoudnessMeter::kLowestRate) +
                       " Hz or more): not tagged");
    if (!loudness || !std::isfinite(*loudness))
        throw CliError(track.path + ": no loudness to measure (silence, or shorter than 0.4 s): not tagged");
    measured.loudnessLufs = *loudness;
    const double peakDb = measured.figures.truePeakDbtp();
    measured.peak = std::isfinite(peakDb) ? std::pow(10.0, peakDb / 20.0) : 0.0;
    return measured;
}

std::vector<TrackTags> tagsOf(const std::vector<const MeasuredTrack*>& tracks, bool album,
                              const TaggingOptions& options) {
    std::optional<double> albumLoudness, albumPeak;
    if (album) {
        std::vector<const measurement::GatingBlocks*> blocks;
        double peak = 0.0;
        for (const MeasuredTrack* track : tracks) {
            blocks.push_back(&track->figures.gatingBlocks);
            peak = std::max(peak, track->peak);
        }
        albumLoudness = measurement::integratedLufsOf(blocks);
        albumPeak = peak;
    }
    std::vector<TrackTags> result;
    for (const MeasuredTrack* track : tracks) {
        TrackTags tags;
        tags.track = track;
        tags.albumLoudnessLufs = albumLoudness;
        tags.albumPeak = albumPeak;
        const bool opus = track->file.container == TagContainer::opus;
        const double reference = opus ? kR128ReferenceLufs : options.referenceLufs;
        const auto gainFor = [&](double loudness, double peak, bool& limited) {
            const double unlimited = gainDb(loudness, peak, reference, std::nullopt);
            const double gain = gainDb(loudness, peak, reference, options.ceilingDbtp);
            limited = gain < unlimited;
            return gain;
        };
        tags.trackGainDb = gainFor(track->loudnessLufs, track->peak, tags.trackGainLimited);
        if (album) tags.albumGainDb = gainFor(*albumLoudness, *albumPeak, tags.albumGainLimited);
        if (opus) {
            // The header's gain moves the decoded level, so each R128 gain is
            // what is left after it (RFC 7845: they add to the output gain).
            double moved = 0.0;
            if (options.opusHeader != OpusHeaderGain::untouched) {
                const double wanted = options.opusHeader == OpusHeaderGain::album && tags.albumGainDb
                                          ? *tags.albumGainDb
                                          : tags.trackGainDb;
                const int header = std::clamp(track->file.opusOutputGain + q78Of(wanted), -32768, 32767);
                tags.opusOutputGain = header;
                moved = static_cast<double>(header - track->file.opusOutputGain) / 256.0;
            }
            tags.fields.push_back({"R128_TRACK_GAIN", q78Text(q78Of(tags.trackGainDb - moved))});
            if (album) tags.fields.push_back({"R128_ALBUM_GAIN", q78Text(q78Of(*tags.albumGainDb - moved))});
        } else {
            tags.fields.push_back({"REPLAYGAIN_TRACK_GAIN", gainField(tags.trackGainDb)});
            tags.fields.push_back({"REPLAYGAIN_TRACK_PEAK", peakText(track->peak)});
            if (album) {
                tags.fields.push_back({"REPLAYGAIN_ALBUM_GAIN", gainField(*tags.albumGainDb)});
                tags.fields.push_back({"REPLAYGAIN_ALBUM_PEAK", peakText(*albumPeak)});
            }
            tags.fields.push_back({"REPLAYGAIN_REFERENCE_LOUDNESS", referenceText(options.referenceLufs)});
        }
        result.push_back(std::move(tags));
    }
    return result;
}

void writeTagsInPlace(const TrackTags& tags, const TaggingOptions& options) {
    const std::string& path = tags.track->file.path;
    const OpenFile file(path, O_RDWR);
    writeLoudnessFields(file.descriptor(), tags.track->file.container, tags.fields, options.writing, path);
    if (tags.opusOutputGain) setOpusOutputGain(file.descriptor(), *tags.opusOutputGain, path);
}

PreparedTrack::PreparedTrack(const TrackTags& tags, const TaggingOptions& options)
    : path_(tags.track->file.path) {
    const OpenFile original(path_, O_RDONLY);
    struct stat status {};
    if (fstat(original.descriptor(), &status) != 0) throw CliError("cannot read " + systemErrorText(path_, errno));
    // A file this user may not write is left alone, even where its folder
    // would let a rename replace it.
    if (faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
        throw CliError("cannot write " + systemErrorText(path_, errno));
    copy_ = std::make_unique<AtomicFile>(path_, true);
    const int copy = copy_->descriptor();
    copyWhole(original.descriptor(), copy, path_);
    writeLoudnessFields(copy, tags.track->file.container, tags.fields, options.writing, path_);
    if (tags.opusOutputGain) setOpusOutputGain(copy, *tags.opusOutputGain, path_);
    if (options.keepTimes) {
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        if (futimens(copy, times) != 0) throw CliError("cannot keep the times of " + systemErrorText(path_, errno));
    }
}

void PreparedTrack::commit() { copy_->commit(); }

}  // namespace aurelune::cli
