#include "cli/batch/process_plan.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "cli/audio_files/atomic_file.h"
#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/audio_output.h"
#include "cli/batch/output_names.h"
#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

std::string joined(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A file an output would replace. Folders, devices and the like are left to
// the writer, which refuses them with their own reason.
bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// OUT's format: the extension's, which --format may repeat but not contradict;
// standard output has only --format to go by.
const OutputFormat& formatOfNamedOutput(const std::string& output, const std::string& formatName) {
    if (output == "-") {
        if (formatName.empty())
            throw UsageError("writing to standard output needs --format (" + formatNames() + ")");
        return formatNamed(formatName);
    }
    const OutputFormat* byName = formatForPath(output);
    if (formatName.empty()) return outputFormatFor(output);
    const OutputFormat& asked = formatNamed(formatName);
    if (byName != nullptr && byName != &asked)
        throw UsageError("cannot write " + output + ": its name says " + byName->title +
                         " but --format says " + asked.title);
    return asked;
}

void refuseOutputThatIsTheInput(const Track& track) {
    if (track.input == "-" || track.output == "-") return;
    if (track.input == track.output || sameFile(track.input, track.output))
        throw CliError("cannot write " + track.output + ": it is the input " + track.input +
                           " (name another output)",
                       kExitOutputExists);
}

// A folder among the inputs: say how to name what is in it.
void refuseFolderInput(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::string folder = name;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        throw CliError(systemErrorText(name, EISDIR) + "; name the files in it (" + folder +
                       "/*) and --output-dir DIR");
    }
}

std::string outputPath(const PlanOptions& plan, const std::string& input, const OutputFormat& format) {
    return joined(plan.outputFolder, outputStem(input, plan.keepFoldersBase) + "." + format.extension);
}

}  // namespace

TrackOutcome skippedOutcome(const Track& track) {
    TrackOutcome outcome;
    outcome.input = track.input;
    outcome.output = track.output;
    outcome.status = TrackStatus::skipped;
    outcome.reason = "the output exists (--skip-existing)";
    return outcome;
}

namespace {

// The real path of `path`, or of its nearest folder that exists (the rest
// is made later, below it); empty when none resolves.
std::string resolvedOrNearest(std::string path) {
    for (;;) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) return resolved;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return realpath(".", resolved) != nullptr ? resolved : "";
        if (slash == 0) return "/";
        path.resize(slash);
    }
}

bool within(const std::string& path, const std::string& folder) {
    return path == folder || (path.compare(0, folder.size(), folder) == 0 &&
                              (folder == "/" || path[folder.size()] == '/'));
}

}  // namespace

// An output of --output-dir written through a symbolic link - the output's
// own name, or a folder on the way to it (--keep-folders) - lands wherever
// the link points, and its temporary file with it: a link that leads out
// of the output folder is refused unless the run says to follow it.
void refuseOutputOutsideFolder(const PlanOptions& plan, const std::string& output) {
    if (plan.outputFolder.empty() || plan.followOutputLinks) return;
    const std::string folder = resolvedOrNearest(plan.outputFolder);
    if (folder.empty()) return;
    struct stat status {};
    std::string where;
    if (lstat(output.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char resolved[PATH_MAX];
        // A link that leads nowhere is replaced itself, in its own folder.
        where = realpath(output.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
    }
    const std::size_t slash = output.rfind('/');
    const std::string parent = resolvedOrNearest(slash == std::string::npos ? "." : output.substr(0, slash));
    for (const std::string& path : {where, parent})
        if (!path.empty() && !within(path, folder))
            throw CliError("cannot write " + output + ": a symbolic link on the way leads out of --output-dir " +
                           plan.outputFolder + " (to " + path + "; --follow-output-links writes through it)");
}

bool finishedElsewhere(const BatchOptions& batch, const std::string& output) {
    return batch.skipExisting && output != "-" && exists(output);
}

namespace {

TrackOutcome failedOutcome(const Track& track, const CliError& error) {
    TrackOutcome outcome;
    outcome.input = track.input;
    outcome.output = track.output;
    outcome.status = TrackStatus::failed;
    outcome.exitStatus = error.status();
    outcome.reason = error.what();
    return outcome;
}

// "1 channel at 48000 Hz", "2 channels at 44100 Hz".
std::string layoutText(int channels, int sampleRate) {
    return std::to_string(channels) + (channels == 1 ? " channel at " : " channels at ") +
           std::to_string(sampleRate) + " Hz";
}

void describeInput(Track& track, const AudioInput& input, const char* verb) {
    input.requireMonoOrStereo(verb);
    track.frames = input.frames();
    track.sampleRate = input.sampleRate();
    track.channels = input.channels();
}

// A master stays a master: a lossless input of more than 16 bits gives an
// output of 24 (floats give floats where the format holds them), a 16-bit
// or lossy one the chain's 16-bit output, exactly as the player's.
int bitsLike(const PlanOptions& plan, const AudioInput& input, const OutputFormat& format) {
    if (plan.sixteenBits) return 16;
    const int held = input.losslessBits();
    if (held == 32 && formatTakesBits(format, 32)) return 32;
    if (held >= 24 && formatTakesBits(format, 24)) return 24;
    return 16;
}

// --bits as asked, where the format takes it.
void requireBits(const PlanOptions& plan, const OutputFormat& format) {
    if (plan.bits == 0 || formatTakesBits(format, plan.bits)) return;
    if (format.lossy)
        throw UsageError("--bits " + std::to_string(plan.bits) + ": " + format.title +
                         " is encoded from 16-bit PCM (--bits is for WAV, FLAC and raw)");
    throw UsageError("--bits 32: " + std::string(format.title) +
                     " holds integers of up to 24 bits (32-bit floats are for WAV and raw)");
}

}  // namespace

// --bitrate and --quality are for the lossy formats, and one of them at most.
void requireEncoderOptions(const PlanOptions& plan, const OutputFormat& format) {
    if (plan.bitrateKbps > 0 && plan.quality >= 0)
        throw UsageError("--bitrate and --quality: give one of them");
    if (plan.bitrateKbps > 0 && !format.lossy)
        throw UsageError(std::string("--bitrate: ") + format.title +
                         " is lossless and has no bit rate to choose");
}

std::vector<Track> planTracks(const PlanOptions& plan, std::vector<TrackOutcome>* settled) {
    std::vector<Track> tracks;
    // A gapless album stands or falls whole: its inputs are not settled one
    // by one; only the album as a whole is skipped (below).
    std::vector<TrackOutcome>* const settledAlbum = plan.gapless ? settled : nullptr;
    if (plan.gapless) settled = nullptr;
    if (plan.outputFolder.empty()) {
        Track track;
        track.input = plan.operands[0];
        track.output = plan.operands[1];
        track.format = &formatOfNamedOutput(track.output, plan.formatName);
        requireEncoderOptions(plan, *track.format);
        requireBits(plan, *track.format);
        track.bits = plan.bits != 0 ? plan.bits : 16;
        refuseOutputThatIsTheInput(track);
        // Done already: decided on the output alone, the input unopened.
        if (track.output != "-" && !plan.overwrite && plan.skipExisting && settled != nullptr &&
            exists(track.output)) {
            settled->push_back(skippedOutcome(track));
            return tracks;
        }
        // Standard input, a pipe or a FIFO can be read only once: the run
        // itself checks it.
        if (!readsOnce(track.input)) {
            refuseFolderInput(track.input);
            const AudioInput input(track.input);
            describeInput(track, input, "processed");
            requireWritable(*track.format, input.channels(), input.sampleRate(), track.output);
            if (plan.bits == 0) track.bits = bitsLike(plan, input, *track.format);
        }
        if (track.output != "-" && !plan.overwrite && exists(track.output)) refuseExistingOutput(track.output);
        tracks.push_back(track);
        return tracks;
    }

    // A folder that is not there yet is made, once the plan holds: a run
    // that is refused makes nothing.
    struct stat folder {};
    bool makeFolder = false;
    if (stat(plan.outputFolder.c_str(), &folder) != 0) {
        if (errno != ENOENT) throw CliError("--output-dir " + systemErrorText(plan.outputFolder, errno));
        makeFolder = true;
    } else if (!S_ISDIR(folder.st_mode)) {
        throw CliError("--output-dir " + systemErrorText(plan.outputFolder, ENOTDIR));
    }
    const auto makeOutputFolder = [&] {
        if (!makeFolder) return;
        std::error_code error;
        std::filesystem::create_directories(plan.outputFolder, error);
        if (error) throw CliError("--output-dir: cannot make " + plan.outputFolder + ": " + error.message());
        makeFolder = false;
    };
    const OutputFormat* asked = plan.formatName.empty() ? nullptr : &formatNamed(plan.formatName);

    std::map<std::string, std::string> inputOfOutput;
    int firstChannels = 0;
    for (const std::string& name : plan.operands) {
        if (name == "-")
            throw UsageError("standard input has no name for --output-dir; use 'process - OUT'");
        Track track;
        track.input = name;
        try {
            // With --format the output's name is known before the input is
            // opened: a resumed batch passes over what it has done quickly.
            if (asked != nullptr && plan.skipExisting && settled != nullptr) {
                track.format = asked;
                track.output = outputPath(plan, name, *asked);
                refuseOutputThatIsTheInput(track);
                refuseOutputOutsideFolder(plan, track.output);
                if (exists(track.output) && inputOfOutput.emplace(track.output, name).second) {
                    settled->push_back(skippedOutcome(track));
                    continue;
                }
            }
            // The name it would have, for the log should the input fail
            // before its own format is known.
            track.output = outputPath(plan, name, asked != nullptr ? *asked : formatNamed("flac"));
            refuseFolderInput(name);
            // A FIFO among the inputs is read once, by the run itself: its
            // output is FLAC unless --format says otherwise.
            std::optional<AudioInput> opened;
            if (!readsOnce(name)) opened.emplace(name);
            const OutputFormat* like =
                opened ? formatLike(opened->containerName(), opened->codecName()) : nullptr;
            track.format = asked != nullptr ? asked : like != nullptr ? like : &formatNamed("flac");
            requireEncoderOptions(plan, *track.format);
            requireBits(plan, *track.format);
            track.bits = plan.bits != 0 ? plan.bits : opened ? bitsLike(plan, *opened, *track.format) : 16;
            // A gapless album is one stream, at its first track's depth.
            if (plan.gapless && !tracks.empty()) track.bits = tracks.front().bits;
            track.output = outputPath(plan, name, *track.format);
            refuseOutputThatIsTheInput(track);
            refuseOutputOutsideFolder(plan, track.output);
            if (opened) {
                describeInput(track, *opened, "processed");
                requireWritable(*track.format, opened->channels(), opened->sampleRate(), track.output);
            }

            const auto [earlier, isNew] = inputOfOutput.emplace(track.output, name);
            if (!isNew) {
                const std::string reason = "inputs " + earlier->second + " and " + name +
                                           " would both be written to " + track.output;
                if (settled == nullptr) throw UsageError(reason);
                throw CliError(reason, kExitOutputExists);
            }
            if (plan.gapless && !tracks.empty() && opened && tracks.front().sampleRate > 0 &&
                (opened->sampleRate() != tracks.front().sampleRate ||
                 opened->channels() != firstChannels))
                throw CliError("--gapless: " + name + " (" +
                               layoutText(opened->channels(), opened->sampleRate()) +
                               ") does not continue " + tracks.front().input + " (" +
                               layoutText(firstChannels, tracks.front().sampleRate) + ")");
            if (settled != nullptr && !plan.overwrite && exists(track.output)) {
                if (plan.skipExisting) {
                    settled->push_back(skippedOutcome(track));
                    continue;
                }
                refuseExistingOutput(track.output);
            }
            if (settled != nullptr && !plan.keepFoldersBase.empty()) {
                makeOutputFolder();
                makeOutputFolders(plan.outputFolder, track.output);
                refuseOutputOutsideFolder(plan, track.output);
            }
        } catch (const UsageError&) {
            throw;
        } catch (const CliError& error) {
            if (settled == nullptr) throw;
            settled->push_back(failedOutcome(track, error));
            continue;
        }
        if (tracks.empty()) firstChannels = track.channels;
        tracks.push_back(track);
    }
    if (settled != nullptr) {
        if (!tracks.empty()) makeOutputFolder();
        return tracks;
    }
    // All or nothing: every input is checked before any output is refused.
    if (!plan.overwrite && plan.gapless && plan.skipExisting && settledAlbum != nullptr) {
        // An album whose every output is there is done; one partly there
        // cannot be finished without making it again whole.
        const Track* there = nullptr;
        const Track* missing = nullptr;
        for (const Track& track : tracks) (exists(track.output) ? there : missing) = &track;
        if (there != nullptr && missing == nullptr) {
            for (const Track& track : tracks) settledAlbum->push_back(skippedOutcome(track));
            return {};
        }
        if (there != nullptr)
            throw CliError("--gapless --skip-existing: " + there->output + " exists but " + missing->output +
                               " does not; an album is made whole or not at all (--overwrite makes it again)",
                           kExitOutputExists);
    }
    if (!tracks.empty()) makeOutputFolder();
    if (!plan.overwrite)
        for (const Track& track : tracks)
            if (exists(track.output)) refuseExistingOutput(track.output);
    if (!plan.keepFoldersBase.empty())
        for (const Track& track : tracks) {
            makeOutputFolders(plan.outputFolder, track.output);
            refuseOutputOutsideFolder(plan, track.output);
        }
    return tracks;
}

}  // namespace aurelune::cli
