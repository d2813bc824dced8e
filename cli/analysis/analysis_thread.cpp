#include "cli/analysis/analysis_thread.h"

#include <algorithm>

namespace aurelune::cli {
namespace {

// About a second of stereo audio at 48 kHz.
constexpr std::size_t kMaximumQueuedValues = 1 << 17;

}  // namespace

AnalysisThread::AnalysisThread(int channels, int sampleRate,
                               std::function<void(const LoudnessStep&)> observer)
    : analyzer_(channels, sampleRate), channels_(channels) {
    if (observer) analyzer_.onStep(std::move(observer));
    thread_ = std::thread([this] { run(); });
}

AnalysisThread::~AnalysisThread() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
        // A block being analysed now is counted off when it is done.
        for (const std::vector<int16_t>& block : queue_) queuedValues_ -= block.size();
        queue_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AnalysisThread::rethrowFailure() {
    if (failure_) std::rethrow_exception(failure_);
}

void AnalysisThread::add(const int16_t* samples, int frames) {
    if (frames <= 0) return;
    const std::size_t values = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    std::unique_lock<std::mutex> guard(lock_);
    // A block larger than the whole queue still goes in, alone.
    changed_.wait(guard, [&] {
        return failure_ || queuedValues_ == 0 || queuedValues_ + values <= kMaximumQueuedValues;
    });
    rethrowFailure();
    std::vector<int16_t> block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    block.assign(samples, samples + values);
    queue_.push_back(std::move(block));
    queuedValues_ += values;
    guard.unlock();
    changed_.notify_all();
}

void AnalysisThread::run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [&] { return !queue_.empty() || ending_; });
        if (queue_.empty()) break;  // ending, and all is analysed
        std::vector<int16_t> block = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        try {
            if (!failure_)
                analyzer_.add(block.data(), static_cast<long long>(block.size()) / channels_);
        } catch (...) {
            guard.lock();
            failure_ = std::current_exception();
            guard.unlock();
        }
        guard.lock();
        queuedValues_ -= block.size();
        spare_.push_back(std::move(block));
        changed_.notify_all();
    }
    drained_ = true;
    changed_.notify_all();
}

LoudnessFigures AnalysisThread::finish() {
    {
        std::unique_lock<std::mutex> guard(lock_);
        ending_ = true;
        changed_.notify_all();
        changed_.wait(guard, [&] { return drained_; });
    }
    thread_.join();
    rethrowFailure();
    return analyzer_.finish();
}

}  // namespace aurelune::cli
