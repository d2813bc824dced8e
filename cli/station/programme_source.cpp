#include "cli/station/programme_source.h"
#include "cli/station/thread_name.h"

#include <chrono>

namespace aurelune::cli::station {

ProgrammeSource::ProgrammeSource(std::string name, int sampleRate, int channels, double ringSeconds)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      ring_(static_cast<std::size_t>(ringSeconds * sampleRate) * static_cast<std::size_t>(channels)) {}

ProgrammeSource::~ProgrammeSource() { stop(); }

void ProgrammeSource::start() {
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] {
        nameThisThread("source " + name_);
        run();
    });
}

void ProgrammeSource::stop() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

int ProgrammeSource::read(std::int16_t* block, int frames) {
    const std::size_t values = ring_.read(block, static_cast<std::size_t>(frames) * channels_);
    const int got = static_cast<int>(values / channels_);
    framesTaken_.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    return got;
}

bool ProgrammeSource::deliver(const std::int16_t* block, int frames) {
    std::size_t left = static_cast<std::size_t>(frames) * channels_;
    const std::int16_t* at = block;
    if (!waitsForRoom()) {
        ring_.write(at, left);
    } else {
        while (left > 0) {
            const std::size_t room = ring_.space() / channels_ * channels_;
            if (room == 0) {
                if (!pause(0.005)) return false;
                continue;
            }
            const std::size_t taken = ring_.write(at, left < room ? left : room);
            at += taken;
            left -= taken;
        }
    }
    framesDelivered_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    return !stopping();
}

void ProgrammeSource::beginTrack(TrackInfo track) {
    std::lock_guard<std::mutex> hold(markersMutex_);
    markers_.push_back({framesDelivered_.load(std::memory_order_relaxed), std::move(track)});
    // A source of tiny files could mark faster than anyone asks; the
    // oldest marks are history by then.
    while (markers_.size() > 64) markers_.pop_front();
}

TrackInfo ProgrammeSource::nowPlaying() const {
    const std::uint64_t taken = framesTaken();
    std::lock_guard<std::mutex> hold(markersMutex_);
    while (!markers_.empty() && markers_.front().frame <= taken) {
        current_ = markers_.front().track;
        markers_.pop_front();
    }
    return current_;
}

bool ProgrammeSource::pause(double seconds) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
    while (!stopping()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        const std::chrono::steady_clock::duration left = end - now;
        const std::chrono::steady_clock::duration most = std::chrono::milliseconds(20);
        std::this_thread::sleep_for(left < most ? left : most);
    }
    return false;
}

}  // namespace aurelune::cli::station
