#pragma once
// The player's playback thread: decodes the next block, hands it to the
// plug-in's modifySamples, passes the result on to the device (or the file
// standing in for it), and so on to the end of the file or until stopped.
// The module's init and quit stay with the thread that made the
// RunningModule (the window's thread); this thread only calls modifySamples,
// so init comes before its first block and quit after its last.
//
// The stop signals are blocked on this thread, so Ctrl+C never interrupts a
// device write half-way; StopRequest hears of it instead.

#include <atomic>
#include <exception>
#include <thread>

#include "cli/audio_files/audio_input.h"
#include "cli/playback/playback_sink.h"
#include "cli/batch/progress_bar.h"
#include "cli/hosting/running_module.h"
#include "cli/playback/stop_request.h"

namespace aurelune::cli {

class PlaybackThread {
public:
    // Starts playing at once. Everything passed in must outlive the object.
    PlaybackThread(AudioInput& input, RunningModule& module, PlaybackSink& sink, int blockFrames,
                   ProgressBar& progress, StopRequest& stopRequest);
    // Stops and joins, if stop() has not.
    ~PlaybackThread();
    PlaybackThread(const PlaybackThread&) = delete;
    PlaybackThread& operator=(const PlaybackThread&) = delete;

    // Ends playback after the block in hand and waits for the thread.
    void stop();

    // Frames handed to the plug-in so far.
    long long framesPlayed() const { return framesPlayed_.load(); }
    // True once the whole file has been played.
    bool reachedTheEnd() const { return reachedTheEnd_.load(); }
    // After stop(): rethrows what ended the thread early, if anything did.
    void rethrowFailure() const;

private:
    void run();

    AudioInput& input_;
    RunningModule& module_;
    PlaybackSink& sink_;
    int blockFrames_;
    ProgressBar& progress_;
    StopRequest& stopRequest_;

    std::atomic<bool> stopping_{false};
    std::atomic<long long> framesPlayed_{0};
    std::atomic<bool> reachedTheEnd_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace aurelune::cli
