#include "cli/station/station_output.h"
#include "cli/station/thread_name.h"

#include <chrono>

namespace aurelune::cli::station {

StationOutput::StationOutput(std::string name, int sampleRate, int channels, double ringSeconds)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      ring_(static_cast<std::size_t>(ringSeconds * sampleRate) * static_cast<std::size_t>(channels)) {}

StationOutput::~StationOutput() { stop(); }

void StationOutput::start() {
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] {
        nameThisThread(name_);
        run();
    });
}

void StationOutput::stop() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

void StationOutput::setTitle(const std::string& title) {
    std::lock_guard<std::mutex> hold(titleMutex_);
    if (title == title_) return;
    title_ = title;
    titleChanged_ = true;
}

bool StationOutput::takeTitle(std::string& title) {
    std::lock_guard<std::mutex> hold(titleMutex_);
    title = title_;
    const bool changed = titleChanged_;
    titleChanged_ = false;
    return changed;
}

bool StationOutput::waitFor(std::size_t values, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stopping()) {
        if (ring_.available() >= values) return true;
        if (std::chrono::steady_clock::now() >= end) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace aurelune::cli::station
