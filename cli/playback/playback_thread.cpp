#include "cli/playback/playback_thread.h"

#include <signal.h>

#include <vector>

namespace aurelune::cli {

PlaybackThread::PlaybackThread(AudioInput& input, RunningModule& module, PlaybackSink& sink,
                               int blockFrames, ProgressBar& progress, StopRequest& stopRequest)
    : input_(input),
      module_(module),
      sink_(sink),
      blockFrames_(blockFrames),
      progress_(progress),
      stopRequest_(stopRequest) {
    // A new thread starts with its creator's signal mask.
    sigset_t stopSignals;
    sigset_t previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PlaybackThread::~PlaybackThread() { stop(); }

void PlaybackThread::stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
}

void PlaybackThread::rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
}

void PlaybackThread::run() {
    try {
        const int channels = input_.channels();
        const int sampleRate = input_.sampleRate();
        std::vector<int16_t> block(static_cast<std::size_t>(blockFrames_) * channels);
        long long done = 0;
        while (!stopping_.load()) {
            const int frames = input_.read(block.data(), blockFrames_);
            if (frames == 0) {
                reachedTheEnd_.store(true);
                break;
            }
            const int kept = module_.process(block.data(), frames, channels, sampleRate);
            sink_.play(block.data(), kept, stopping_);
            done += frames;
            framesPlayed_.store(done);
            progress_.update(done);
            if (frames < blockFrames_) {
                reachedTheEnd_.store(!stopping_.load());
                break;
            }
        }
    } catch (...) {
        failure_ = std::current_exception();
    }
    stopRequest_.playbackEnded();
}

}  // namespace aurelune::cli
