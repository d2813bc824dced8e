#include "cli/batch/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "cli/base/cli_error.h"
#include "cli/base/interrupt_cleanup.h"
#include "cli/batch/run_log.h"
#include "cli/loudness_tags/processed_output_tags.h"
#include "cli/analysis/process_analysis.h"
#include "cli/batch/file_threads.h"
#include "cli/batch/process_plan.h"
#include "cli/hosting/track_stream.h"

namespace aurelune::cli {
namespace {

// One message a line: "A <seconds>" audio read, "W <text>" a warning,
// "R <cell>\t<cell>..." the track's report line (with --report),
// "D logged" its written line is in the log (with --log), "E <status>
// <text>" the error the worker ends with, "S" its output finished by
// another run (--skip-existing).
void sendLine(int descriptor, const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t now = write(descriptor, text.data() + done, text.size() - done);
        if (now < 0 && errno == EINTR) continue;
        if (now <= 0) return;  // the parent is gone; the signal ends us
        done += static_cast<std::size_t>(now);
    }
}

class PipeListener : public RunListener {
public:
    explicit PipeListener(int descriptor) : descriptor_(descriptor) {}
    void advance(double seconds) override {
        char text[48];
        std::snprintf(text, sizeof text, "A %.6f", seconds);
        sendLine(descriptor_, text);
    }
    void warn(const std::string& text) override { sendLine(descriptor_, "W " + oneLine(text)); }

private:
    int descriptor_;
};

[[noreturn]] void runWorker(const BatchOptions& batch, const Track& track, int descriptor,
                            pid_t parent) {
    // Gone with the parent, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(kExitFailure);
    const auto started = std::chrono::steady_clock::now();
    int status = kExitSuccess;
    if (finishedElsewhere(batch, track.output)) {
        sendLine(descriptor, "S");
        close(descriptor);
        _exit(kExitSuccess);
    }
    try {
        PipeListener listener(descriptor);
        StreamOptions stream = batch.stream;
        stream.holdOutputs = true;
        TrackOutcome outcome;
        outcome.input = track.input;
        outcome.output = track.output;
        StreamResult result;
        if (batch.report || batch.log) {
            ProcessAnalysis analysis(AnalysisOptions{});
            result = processTracks(stream, {track}, listener, &analysis);
            ProcessedFigures figures = analysis.finish(track.input, track.output);
            measureOutputAsWritten(figures, track, result.readablePath(0));
            if (batch.report) {
                std::string cells;
                for (const std::string& cell : comparisonLine(figures).cells)
                    cells += (cells.empty() ? "" : "\t") + cell;
                sendLine(descriptor, "R " + cells);
            }
            outcome.measured = true;
            outcome.before = levelsOf(figures.input);
            outcome.after = levelsOf(figures.output);
        } else {
            result = processTracks(stream, {track}, listener);
        }
        if (batch.loudnessTags) tagProcessedOutputs({{result.readablePath(0), track.output}}, false, listener);
        // The output to its place and its line to the log as one step as
        // far as signals go: the parent may be gone the moment after (a
        // Ctrl+C reaches every process of the group), so the worker logs
        // its own written line.
        const InterruptsHeld section;
        result.commit(listener);
        if (!batch.logPath.empty()) {
            outcome.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            RunLog(batch.logPath).record(outcome);
            sendLine(descriptor, "D logged");
        }
    } catch (const CliError& error) {
        status = error.status();
        // Another batch on the same folder wrote it first.
        if (status == kExitOutputExists && finishedElsewhere(batch, track.output)) {
            sendLine(descriptor, "S");
            close(descriptor);
            _exit(kExitSuccess);
        }
        sendLine(descriptor, "E " + std::to_string(status) + " " + oneLine(error.what()));
    } catch (const std::exception& error) {
        status = kExitFailure;
        sendLine(descriptor, "E 1 " + oneLine(error.what()));
    } catch (...) {
        status = kExitFailure;
        sendLine(descriptor, "E 1 unexpected failure");
    }
    close(descriptor);
    // Nothing of the parent's (buffers, static objects) is ours to finish.
    _exit(status);
}

struct Worker {
    pid_t pid = -1;
    int descriptor = -1;
    const Track* track = nullptr;
    std::string pending;  // a line not yet complete
    int reportedStatus = -1;
    bool skipped = false;  // its output was finished by another run (--skip-existing)
    std::string error;                // the reason it reported
    std::vector<std::string> report;  // the cells of its report line
    bool logged = false;  // it wrote its own line to the log
    std::chrono::steady_clock::time_point started;
};

}  // namespace

int processInWorkers(const BatchOptions& batch, const std::vector<Track>& tracks, int jobs,
                     RunProgress& progress, std::vector<ComparisonLine>* reports,
                     const TrackFinished& finished) {
    const std::vector<const Track*> order = longestFirst(tracks);

    std::vector<Worker> running;
    std::vector<std::vector<std::string>> reported(tracks.size());
    std::size_t next = 0;
    int failedStatus = kExitSuccess;
    const pid_t parent = getpid();

    auto start = [&](const Track& track) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw CliError("cannot start a worker: pipe failed");
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) {
            close(ends[0]);
            close(ends[1]);
            throw CliError("cannot start a worker: fork failed");
        }
        if (pid == 0) {
            close(ends[0]);
            for (const Worker& other : running) close(other.descriptor);
            runWorker(batch, track, ends[1], parent);
        }
        close(ends[1]);
        Worker worker;
        worker.pid = pid;
        worker.descriptor = ends[0];
        worker.track = &track;
        worker.started = std::chrono::steady_clock::now();
        running.push_back(worker);
    };

    auto handle = [&](Worker& worker, const std::string& message) {
        if (message.size() < 2) return;
        const std::string body = message.substr(2);
        if (message[0] == 'A') {
            progress.advance(std::atof(body.c_str()));
        } else if (message[0] == 'W') {
            progress.warn(body);
        } else if (message[0] == 'R') {
            for (std::size_t from = 0;;) {
                const std::size_t tab = body.find('\t', from);
                worker.report.push_back(body.substr(from, tab - from));
                if (tab == std::string::npos) break;
                from = tab + 1;
            }
        } else if (message[0] == 'E') {
            const std::size_t space = body.find(' ');
            worker.reportedStatus = std::atoi(body.c_str());
            worker.error = space == std::string::npos ? body : body.substr(space + 1);
            progress.error(worker.error);
        } else if (message[0] == 'D') {
            worker.logged = true;
        } else if (message[0] == 'S') {
            worker.skipped = true;
        }
    };

    auto finish = [&](std::size_t index) {
        Worker& worker = running[index];
        close(worker.descriptor);
        int status = 0;
        while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        int exitStatus = kExitFailure;
        if (WIFEXITED(status)) exitStatus = WEXITSTATUS(status);
        if (exitStatus != kExitSuccess && worker.reportedStatus < 0) {
            worker.error = worker.track->input + ": the worker ended without finishing" +
                           (WIFSIGNALED(status)
                                ? std::string(" (signal ") + std::to_string(WTERMSIG(status)) + ")"
                                : std::string());
            progress.error(worker.error);
        }
        if (finished) {
            TrackOutcome outcome;
            outcome.input = worker.track->input;
            outcome.output = worker.track->output;
            outcome.status = exitStatus != kExitSuccess ? TrackStatus::failed
                             : worker.skipped           ? TrackStatus::skipped
                                                        : TrackStatus::written;
            if (worker.skipped) outcome.reason = "the output exists (--skip-existing)";
            outcome.exitStatus = exitStatus;
            if (exitStatus != kExitSuccess) outcome.reason = worker.error;
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                            worker.started).count();
            outcome.logged = worker.logged && exitStatus == kExitSuccess;
            finished(outcome);
        }
        if (exitStatus == kExitSuccess) {
            progress.fileDone();
            if (reports != nullptr && !worker.report.empty())
                reported[static_cast<std::size_t>(worker.track - tracks.data())] = worker.report;
        } else {
            progress.fileFailed();
            failedStatus = combinedStatus(failedStatus, exitStatus);
        }
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
    };

    while (next < tracks.size() || !running.empty()) {
        while (next < tracks.size() && static_cast<int>(running.size()) < jobs)
            start(*order[next++]);

        std::vector<pollfd> watched;
        for (const Worker& worker : running) watched.push_back({worker.descriptor, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw CliError("cannot watch the workers: poll failed");
        }
        for (std::size_t i = watched.size(); i-- > 0;) {
            if (watched[i].revents == 0) continue;
            Worker& worker = running[i];
            char buffer[4096];
            const ssize_t got = read(worker.descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                finish(i);
                continue;
            }
            worker.pending.append(buffer, static_cast<std::size_t>(got));
            for (std::size_t end; (end = worker.pending.find('\n')) != std::string::npos;) {
                handle(worker, worker.pending.substr(0, end));
                worker.pending.erase(0, end + 1);
            }
        }
    }
    if (reports != nullptr)
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (!reported[i].empty()) reports->push_back({tracks[i].input, reported[i]});
    return failedStatus;
}

}  // namespace aurelune::cli
