#include "cli/batch/file_threads.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "cli/analysis/process_analysis.h"
#include "cli/base/cli_error.h"
#include "cli/base/interrupt_cleanup.h"
#include "cli/batch/process_plan.h"
#include "cli/batch/run_log.h"
#include "cli/hosting/track_stream.h"
#include "cli/loudness_tags/processed_output_tags.h"

namespace aurelune::cli {
namespace {

// The run's progress line, shared by the threads.
class SharedProgress {
public:
    SharedProgress(const BatchOptions& batch, RunProgress& progress, const TrackFinished& finished)
        : batch_(batch), progress_(progress), finished_(finished) {}
    void advance(double seconds) {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.advance(seconds);
    }
    void warn(const std::string& text) {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.warn(text);
    }
    // The track's output to its place and its line to the log, as one step
    // as far as signals go (interrupt_cleanup.h).
    // True when the track is written.
    bool ended(TrackOutcome outcome, StreamResult& result, RunListener& listener) {
        std::lock_guard<std::mutex> guard(lock_);
        const InterruptsHeld section;
        if (outcome.exitStatus == kExitSuccess && outcome.status != TrackStatus::skipped) {
            try {
                result.commit(listener);
            } catch (const CliError& failure) {
                outcome.measured = false;
                if (failure.status() == kExitOutputExists && finishedElsewhere(batch_, outcome.output)) {
                    // Another batch on the same folder finished it first.
                    outcome.status = TrackStatus::skipped;
                    outcome.reason = "the output exists (--skip-existing)";
                } else {
                    outcome.status = TrackStatus::failed;
                    outcome.exitStatus = failure.status();
                    outcome.reason = failure.what();
                }
            }
        }
        if (outcome.status == TrackStatus::skipped) {
            progress_.fileDone();
        } else if (outcome.exitStatus == kExitSuccess) {
            progress_.fileDone();
        } else {
            progress_.error(outcome.reason);
            progress_.fileFailed();
        }
        if (finished_) finished_(outcome);
        status_ = combinedStatus(status_, outcome.exitStatus);
        return outcome.exitStatus == kExitSuccess;
    }
    int status() const { return status_; }

private:
    const BatchOptions& batch_;
    RunProgress& progress_;
    const TrackFinished& finished_;
    std::mutex lock_;
    int status_ = kExitSuccess;
};

class ThreadListener : public RunListener {
public:
    explicit ThreadListener(SharedProgress& shared) : shared_(shared) {}
    void advance(double seconds) override { shared_.advance(seconds); }
    void warn(const std::string& text) override { shared_.warn(text); }

private:
    SharedProgress& shared_;
};

// One track, alone on its chain, measured when --report or --log asks for
// it: what became of it, and its report line when asked for. Its output is
// left held in `result`, for the caller to put in place with its log line.
TrackOutcome runTrack(const BatchOptions& batch, const Track& track, RunListener& listener,
                      std::vector<std::string>* report, StreamResult& result) {
    TrackOutcome outcome;
    outcome.input = track.input;
    outcome.output = track.output;
    const auto started = std::chrono::steady_clock::now();
    // The target and the ceiling are the run's, on every line, whatever
    // became of the track.
    if (batch.stream.loudnessLufs) outcome.targetLufs = *batch.stream.loudnessLufs;
    if (batch.stream.processor.limit) outcome.ceilingDbtp = batch.stream.processor.ceilingDbtp;
    StreamOptions stream = batch.stream;
    stream.holdOutputs = true;
    const auto skipped = [&] {
        TrackOutcome kept = skippedOutcome(track);
        kept.targetLufs = outcome.targetLufs;
        kept.ceilingDbtp = outcome.ceilingDbtp;
        return kept;
    };
    if (finishedElsewhere(batch, track.output)) return skipped();
    try {
        if (batch.report || batch.log) {
            ProcessAnalysis analysis(AnalysisOptions{});
            result = processTracks(stream, {track}, listener, &analysis);
            ProcessedFigures figures = analysis.finish(track.input, track.output);
            if (!result.delivery) measureOutputAsWritten(figures, track, result.readablePath(0));
            if (report != nullptr) *report = comparisonLine(figures).cells;
            outcome.measured = true;
            outcome.before = levelsOf(figures.input);
            outcome.after = levelsOf(figures.output);
        } else {
            result = processTracks(stream, {track}, listener);
        }
        outcome.gainDb = result.gainDb;
        if (result.delivery) addDelivery(outcome, *result.delivery);
        if (batch.loudnessTags) tagProcessedOutputs({{result.readablePath(0), track.output}}, false, listener);
    } catch (const CliError& failure) {
        // Another batch on the same folder wrote it first.
        if (failure.status() == kExitOutputExists && finishedElsewhere(batch, track.output))
            return skipped();
        outcome.exitStatus = failure.status();
        outcome.reason = failure.what();
    } catch (const std::exception& failure) {
        outcome.exitStatus = kExitFailure;
        outcome.reason = failure.what();
    } catch (...) {
        outcome.exitStatus = kExitFailure;
        outcome.reason = "unexpected failure";
    }
    if (outcome.exitStatus != kExitSuccess) {
        outcome.status = TrackStatus::failed;
        outcome.measured = false;
        if (report != nullptr) report->clear();
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return outcome;
}

}  // namespace

std::vector<const Track*> longestFirst(const std::vector<Track>& tracks) {
    std::vector<const Track*> order;
    for (const Track& track : tracks) order.push_back(&track);
    const auto seconds = [](const Track* track) {
        return track->sampleRate > 0 ? static_cast<double>(track->frames) / track->sampleRate : 0.0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const Track* a, const Track* b) { return seconds(a) > seconds(b); });
    return order;
}

int combinedStatus(int run, int track) {
    if (track == kExitSuccess) return run;
    return run == kExitSuccess || run == track ? track : static_cast<int>(kExitFailure);
}

int processInThreads(const BatchOptions& batch, const std::vector<Track>& tracks, int jobs,
                     RunProgress& progress, std::vector<ComparisonLine>* reports,
                     const TrackFinished& finished) {
    const std::vector<const Track*> order = longestFirst(tracks);
    std::vector<std::vector<std::string>> reported(tracks.size());
    SharedProgress shared(batch, progress, finished);
    std::atomic<std::size_t> next{0};

    // A failure of the run itself (the log cannot be written, say), not of
    // one file: the first one stops every thread taking more files and is
    // thrown once they have all ended.
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            ThreadListener listener(shared);
            for (std::size_t taken; (taken = next.fetch_add(1)) < order.size();) {
                const Track& track = *order[taken];
                const std::size_t index = static_cast<std::size_t>(&track - tracks.data());
                StreamResult result;
                TrackOutcome outcome =
                    runTrack(batch, track, listener, reports != nullptr ? &reported[index] : nullptr, result);
                if (!shared.ended(std::move(outcome), result, listener) && reports != nullptr)
                    reported[index].clear();
            }
        } catch (...) {
            next = order.size();
            std::lock_guard<std::mutex> guard(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    const int threads = std::max(1, std::min<int>(jobs, static_cast<int>(tracks.size())));
    // A chain's buffers (and a decoder's) from the thread's own heap, kept
    // there when the file is done, for the next file's chain: by default
    // glibc maps each large buffer afresh and unmaps it after, and every
    // unmapping interrupts all the threads of the process to flush their
    // address translations. Memory stays at the chains that run at once.
    if (threads > 1) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    std::vector<std::thread> running;
    running.reserve(static_cast<std::size_t>(threads - 1));
    try {
        for (int i = 1; i < threads; ++i) running.emplace_back(work);
    } catch (const std::system_error&) {
        // As many as the system gives; the rest of the work is shared out
        // among those.
        if (running.empty() && threads > 1)
            shared.warn("cannot start more threads: the files run one after the other");
    }
    work();
    for (std::thread& thread : running) thread.join();
    if (failure) std::rethrow_exception(failure);

    if (reports != nullptr)
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (!reported[i].empty()) reports->push_back({tracks[i].input, reported[i]});
    return shared.status();
}

}  // namespace aurelune::cli
