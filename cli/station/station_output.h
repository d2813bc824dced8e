#pragma once
// Where the processed programme goes: a recording, an Icecast mount, a
// sound card. Each has its own thread that reads a ring the audio thread
// fills, so a slow disk or a server that went away never holds the audio
// up: what does not fit in the ring is counted as lost by that output alone.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "cli/station/sample_ring.h"

namespace aurelune::cli::station {

class StationOutput {
public:
    StationOutput(std::string name, int sampleRate, int channels, double ringSeconds);
    virtual ~StationOutput();
    StationOutput(const StationOutput&) = delete;
    StationOutput& operator=(const StationOutput&) = delete;

    const std::string& name() const { return name_; }
    // The audio thread's side.
    SampleRing& ring() { return ring_; }

    void start();
    // Stops the thread after it has taken what is in the ring (a recording
    // ends its file cleanly).
    void stop();

    // The title on air changed (any thread but the audio thread).
    void setTitle(const std::string& title);

    // One line for the page and the log: "connected", "retrying in 2 s", ...
    virtual std::string status() const = 0;

protected:
    // The output's thread: runs until stopping(), then drains.
    virtual void run() = 0;
    bool stopping() const { return stop_.load(std::memory_order_acquire); }
    // Waits up to `seconds` for at least `values` values in the ring; false
    // once stopped (the ring may still hold values then).
    bool waitFor(std::size_t values, double seconds);
    // The newest title, and whether it changed since the last call.
    bool takeTitle(std::string& title);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

private:
    std::string name_;
    int sampleRate_;
    int channels_;
    SampleRing ring_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex titleMutex_;
    std::string title_;
    bool titleChanged_ = false;
};

}  // namespace aurelune::cli::station
