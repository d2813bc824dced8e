#pragma once
// A LoudnessAnalyzer on a thread of its own, so that measuring the input and
// the output of `process --report` runs beside the plug-in instead of after
// it in turn. The blocks are copied into a queue of at most about a second
// of audio (add() waits while it is full), so memory stays fixed; the
// analyzer sees exactly the frames, in exactly the order, that add() got,
// and its figures are the ones it would give on the caller's thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/analysis/loudness_analysis.h"

namespace aurelune::cli {

class AnalysisThread {
public:
    // `observer` (may be empty) is called on the analysis thread at the end
    // of every 100 ms step. Throws CliError as LoudnessAnalyzer does.
    AnalysisThread(int channels, int sampleRate, std::function<void(const LoudnessStep&)> observer);
    // Without finish(): stops the thread, dropping what is queued.
    ~AnalysisThread();
    AnalysisThread(const AnalysisThread&) = delete;
    AnalysisThread& operator=(const AnalysisThread&) = delete;

    // Queues a copy of `frames` interleaved frames. Throws what the
    // analysis thread failed with, if it did.
    void add(const int16_t* samples, int frames);
    // Waits for the queue to drain, ends the stream and gives its figures;
    // throws what the analysis thread failed with.
    LoudnessFigures finish();

private:
    void run();
    void rethrowFailure();

    LoudnessAnalyzer analyzer_;
    int channels_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<int16_t>> queue_;
    std::vector<std::vector<int16_t>> spare_;  // emptied blocks, for reuse
    std::size_t queuedValues_ = 0;
    bool ending_ = false;    // no more blocks come (finish, or the destructor)
    bool drained_ = false;   // the thread has analysed everything queued before ending_
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace aurelune::cli
