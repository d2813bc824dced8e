#include "cli/commands/process_command.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "cli/analysis/process_analysis.h"
#include "cli/audio_files/audio_output.h"
#include "cli/base/cli_error.h"
#include "cli/base/interrupt_cleanup.h"
#include "cli/loudness_tags/processed_output_tags.h"
#include "cli/batch/batch_inputs.h"
#include "cli/batch/batch_status.h"
#include "cli/batch/file_threads.h"
#include "cli/batch/process_plan.h"
#include "cli/batch/run_log.h"
#include "cli/batch/run_progress.h"
#include "cli/batch/worker_pool.h"
#include "cli/commands/run_options.h"
#include "cli/hosting/track_stream.h"

namespace aurelune::cli {

namespace {

// Quiet: nothing but the failure itself.
class SilentListener : public RunListener {
public:
    void advance(double) override {}
    void warn(const std::string&) override {}
};

// The tracks as their inputs name them, for a picture's title.
std::vector<Track> inputsOf(const std::vector<Track>& tracks) {
    std::vector<Track> inputs = tracks;
    for (Track& track : inputs) track.output = track.input;
    return inputs;
}

double totalSeconds(const std::vector<Track>& tracks) {
    double total = 0.0;
    for (const Track& track : tracks) {
        if (track.sampleRate <= 0 || track.frames <= 0) return 0.0;  // unknown
        total += static_cast<double>(track.frames) / track.sampleRate;
    }
    return total;
}

// Standard output that carries audio takes nothing else.
std::FILE* reportStream(const std::vector<Track>& tracks) {
    for (const Track& track : tracks)
        if (isStandardOutput(track.output)) return stderr;
    return stdout;
}

// --report with --loudness or --true-peak: what was asked and what the
// file as written measures (decoded back and measured for the check).
std::string deliveryLines(const CommandLine& line, const Track& track, const StreamResult& result,
                          const ProcessedFigures& figures) {
    const LoudnessFigures& output = figures.output;
    const std::optional<DeliveryFigures>& delivery = result.delivery;
    const Measured lufs = delivery ? delivery->file.loudnessLufs : output.integratedLufs;
    const double dbtp = delivery ? delivery->file.truePeakDbtp : output.truePeakDbtp();
    char text[320];
    std::string lines;
    if (line.hasLoudness) {
        std::snprintf(text, sizeof text, "\nloudness target: %.1f LUFS, gain %+.2f dB, reached: ",
                      line.loudness, result.gainDb ? *result.gainDb : 0.0);
        lines += text;
        if (lufs && std::isfinite(*lufs)) {
            std::snprintf(text, sizeof text, "%.2f LUFS (%+.2f LU)\n", *lufs,
                          std::fabs(*lufs - line.loudness) < 0.005 ? 0.0 : *lufs - line.loudness);
        } else {
            std::snprintf(text, sizeof text, "not measurable\n");
        }
        lines += text;
    } else {
        lines += "\n";
    }
    std::snprintf(text, sizeof text, "true-peak ceiling: %.1f dBTP, reached: %.2f dBTP\n", line.truePeak,
                  dbtp);
    lines += text;
    // The limiter holds the chain's output under the ceiling; a lossy
    // encoder's own peaks can cross it in the file: encoded again with the
    // limiter's ceiling lowered for them.
    if (delivery && delivery->tries > 1) {
        std::snprintf(text, sizeof text,
                      "  encoded %d times: the %s encoder adds peaks of its own, so the limiter's\n"
                      "  ceiling went to %.2f dBTP for the file to stay under %.1f dBTP\n",
                      delivery->tries, track.format->title, delivery->limiterCeilingDbtp,
                      line.truePeak);
        lines += text;
    } else if (figures.chainTruePeakDbtp && dbtp > line.truePeak + 0.005) {
        std::snprintf(text, sizeof text,
                      "  over the ceiling in the file: the %s encoder adds peaks of its own\n"
                      "  (the chain's output reached %.2f dBTP); a lower --true-peak leaves them room\n",
                      figures.encoder.c_str(), *figures.chainTruePeakDbtp);
        lines += text;
    }
    return lines;
}

}  // namespace

int defaultJobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

void processFile(const CommandLine& options, const std::string& inputPath,
                 const std::string& outputPath, ProcessAnalysis* analysis) {
    CommandLine line = options;
    line.operands = {inputPath, outputPath};
    line.outputFolder.clear();
    SilentListener listener;
    processTracks(streamOptionsOf(line), planTracks(planOptionsOf(line)), listener, analysis);
}

int runProcessCommand(const CommandLine& given) {
    CommandLine line = given;
    if (!line.outputFolder.empty()) line.operands = batchInputs(inputSelectionOf(given));
    std::optional<RunLog> log;
    if (!line.logPath.empty()) log.emplace(line.logPath);
    // Inputs that stand alone (not one gapless stream): one that fails or is
    // done already is settled here, and the others go on.
    std::vector<TrackOutcome> settled;
    const bool standAlone = !line.gapless && (!line.outputFolder.empty() || line.skipExisting);
    // A gapless album done already is skipped whole.
    const bool settles = standAlone || (line.gapless && line.skipExisting);
    const std::vector<Track> tracks = [&] {
        try {
            return planTracks(planOptionsOf(line), settles ? &settled : nullptr);
        } catch (const UsageError&) {
            throw;
        } catch (const CliError& error) {
            // One input and one output refused before any work: its line
            // in the log too, as a batch's input has.
            if (log && line.outputFolder.empty()) {
                TrackOutcome outcome;
                outcome.input = line.operands[0];
                outcome.output = line.operands[1];
                outcome.status = TrackStatus::failed;
                outcome.exitStatus = error.status();
                outcome.reason = error.what();
                if (line.hasLoudness) outcome.targetLufs = line.loudness;
                log->record(outcome);
            }
            throw;
        }
    }();
    RunProgress progress(totalSeconds(tracks), static_cast<int>(tracks.size()), line.quiet);
    // The one place a run changes the rate: said before it starts.
    for (const Track& track : tracks) {
        const int rate = track.sampleRate > 0 ? encoderRate(*track.format, track.sampleRate) : 0;
        if (line.quiet || rate == track.sampleRate) continue;
        std::fprintf(stderr,
                     "aurelune: %s: %s runs at %d Hz: the processed %d Hz audio is resampled for "
                     "the encoder (libsoxr, very high quality)\n",
                     track.output.c_str(), track.format->title, rate, track.sampleRate);
    }
    BatchStatus batch;
    const auto settle = [&](const TrackOutcome& outcome) {
        // A worker process logs its own written line.
        if (log && !outcome.logged) {
            // The run's target on every line, skipped and failed ones too.
            TrackOutcome logged = outcome;
            if (line.hasLoudness) logged.targetLufs = line.loudness;
            log->record(logged);
        }
        batch.add(outcome);
    };
    for (const TrackOutcome& outcome : settled) {
        if (outcome.status == TrackStatus::failed) {
            progress.error(outcome.reason);
            // One count of failures: the summary's and the last line's.
            progress.fileFailed();
        }
        settle(outcome);
    }

    // One file, or one gapless stream: here, on one chain (or the plug-in
    // this process loads). Several files: a thread and a chain each; with a
    // plug-in library, which keeps one chain per process, a worker process
    // each; either way every file starts as if processed alone.
    if ((tracks.size() == 1 && settled.empty()) || line.gapless) {
        const auto started = std::chrono::steady_clock::now();
        // Each track's line in the log, once the run has ended one way or the other.
        if (tracks.empty()) {
            progress.finish();
            return batch.exitStatus();
        }
        // `figures`: each track's, measured on the way (one track) or from
        // its files (an album).
        const auto record = [&](TrackStatus status, int exitStatus, const std::string& reason,
                                const std::vector<ProcessedFigures>* figures, const StreamResult* result) {
            if (!log) return;
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                const Track& track = tracks[i];
                TrackOutcome outcome;
                outcome.input = track.input;
                outcome.output = track.output;
                outcome.status = status;
                outcome.exitStatus = exitStatus;
                outcome.reason = reason;
                outcome.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                if (line.hasLoudness) outcome.targetLufs = line.loudness;
                if (deliveryAsked(line)) outcome.ceilingDbtp = line.truePeak;
                if (result != nullptr) {
                    outcome.gainDb = result->gainDb;
                    if (result->delivery) addDelivery(outcome, *result->delivery);
                }
                if (figures != nullptr && i < figures->size()) {
                    outcome.measured = true;
                    outcome.before = levelsOf((*figures)[i].input);
                    outcome.after = levelsOf((*figures)[i].output);
                }
                log->record(outcome);
            }
        };
        const bool album = tracks.size() > 1;
        std::optional<ProcessAnalysis> analysis;
        if (line.report || !line.plotPath.empty() || (log && !album)) {
            AnalysisOptions options = analysisOptionsOf(line, line.plotPath);
            // A delivery's output side is its files as written, decoded back;
            // otherwise a lossy file's is the chain's output before its encoder.
            if (tracks[0].format->lossy && !deliveryAsked(line)) options.encoderAfter = tracks[0].format->title;
            analysis.emplace(options);
        }
        std::optional<ProcessedFigures> figures;  // of the whole stream: the track, or the album
        std::vector<ProcessedFigures> trackFigures;
        // Every output held complete until the run is done, then put in
        // place with its log line: a gapless album appears whole or not at
        // all.
        StreamOptions stream = streamOptionsOf(line);
        stream.holdOutputs = true;
        StreamResult result;
        try {
            result = processTracks(stream, tracks, progress, analysis ? &*analysis : nullptr);
            if (line.loudnessTags) {
                // A gapless album is delivered as one: its tracks get its gain too.
                std::vector<ProcessedOutput> outputs;
                for (std::size_t i = 0; i < tracks.size(); ++i) outputs.push_back({result.readablePath(i), tracks[i].output});
                tagProcessedOutputs(outputs, line.gapless, progress);
            }
            if (analysis) {
                figures = album ? analysis->finish(outputsName(inputsOf(tracks)), outputsName(tracks))
                                : analysis->finish(tracks[0].input, tracks[0].output);
                if (!result.delivery && !album)
                    measureOutputAsWritten(*figures, tracks[0], result.readablePath(0));
            }
            if (!album && figures) trackFigures.push_back(*figures);
            // An album's tracks, each from its files (the output as written).
            if (album && (line.report || log))
                for (std::size_t i = 0; i < tracks.size(); ++i)
                    trackFigures.push_back({tracks[i].input, tracks[i].output, analyzeFile(tracks[i].input),
                                            analyzeFile(result.readablePath(i)), {}, {}, {}});
            const InterruptsHeld section;
            result.commit(progress);
            record(TrackStatus::written, kExitSuccess, "", trackFigures.empty() ? nullptr : &trackFigures,
                   &result);
        } catch (const CliError& error) {
            record(TrackStatus::failed, error.status(), error.what(), nullptr, nullptr);
            throw;
        } catch (const std::exception& error) {
            record(TrackStatus::failed, kExitFailure, error.what(), nullptr, nullptr);
            throw;
        }
        progress.finish();
        if (figures && line.report) {
            if (album) {
                // One table: a line a track, then the album's.
                std::vector<ComparisonLine> lines;
                for (const ProcessedFigures& track : trackFigures) lines.push_back(comparisonLine(track));
                ComparisonLine whole = comparisonLine(*figures);
                whole.name = "the album (" + std::to_string(tracks.size()) + " tracks)";
                lines.push_back(whole);
                std::fputs(formatComparisonLines(lines).c_str(), reportStream(tracks));
            } else {
                std::fputs(formatComparison(*figures).c_str(), reportStream(tracks));
            }
            if (deliveryAsked(line))
                std::fputs(deliveryLines(line, tracks[0], result, *figures).c_str(), reportStream(tracks));
            if (std::fflush(reportStream(tracks)) != 0) throw CliError("cannot write the report");
        }
        return batch.exitStatus();
    }
    std::vector<ComparisonLine> reports;
    if (!tracks.empty()) {
        const int jobs = std::min<int>(line.jobs > 0 ? line.jobs : defaultJobs(),
                                       static_cast<int>(tracks.size()));
        progress.setFilesAtOnce(jobs);
        std::vector<ComparisonLine>* wanted = line.report ? &reports : nullptr;
        if (line.pluginPath.empty())
            processInThreads(batchOptionsOf(line), tracks, jobs, progress, wanted, settle);
        else
            processInWorkers(batchOptionsOf(line), tracks, jobs, progress, wanted, settle);
    }
    progress.finish();
    if (line.report && !reports.empty()) {
        std::fputs(formatComparisonLines(reports).c_str(), reportStream(tracks));
        if (std::fflush(reportStream(tracks)) != 0) throw CliError("cannot write the report");
    }
    if (batch.exitStatus() == kExitSomeFailed)
        progress.error(std::to_string(batch.failed()) + " of " + std::to_string(batch.total()) +
                       " inputs failed (each named above); the others are done");
    return batch.exitStatus();
}

}  // namespace aurelune::cli
