#pragma once
// A source of the station's programme: a thread of its own (decoding files,
// reading a network stream, a capture device or a pipe) fills a ring that
// the audio thread reads, in the station's rate and channel count. Opening
// a file, waiting on a socket or a bad track never happens on the audio
// thread.
//
// Two kinds of time: a source that runs on its own time (a live input, a
// network stream, a pipe) goes on whether it is on air or not, so the audio
// thread reads it at every block and throws away what is not on air; a
// source that waits (a playlist) is read only while on air and keeps its
// place in between.
//
// Track changes are marked with the number of frames the source had handed
// out before the track began, so that the title changes on air when the
// track does, not when the decoder, a ring ahead, starts it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "cli/station/sample_ring.h"

namespace aurelune::cli::station {

struct TrackInfo {
    std::string title;   // "artist - title", or the file's name without tags
    std::string path;    // the file or URL
};

class ProgrammeSource {
public:
    // `ringSeconds` of audio buffered ahead.
    ProgrammeSource(std::string name, int sampleRate, int channels, double ringSeconds);
    virtual ~ProgrammeSource();
    ProgrammeSource(const ProgrammeSource&) = delete;
    ProgrammeSource& operator=(const ProgrammeSource&) = delete;

    const std::string& name() const { return name_; }
    virtual const char* kind() const = 0;  // "playlist", "live", ...
    virtual bool runsOnItsOwnTime() const = 0;
    // Whether the source's thread waits for room in its ring (a playlist, a
    // network stream) or drops what does not fit (a capture device, a pipe,
    // whose writer cannot wait).
    virtual bool waitsForRoom() const { return !runsOnItsOwnTime(); }

    // Starts and stops the source's thread (stop waits for it).
    void start();
    void stop();

    // Audio thread: up to `frames` frames; returns how many were there.
    int read(std::int16_t* block, int frames);
    // Audio thread: how long the oldest frame waiting has waited, in seconds.
    double oldestAge() const { return ring_.oldestAge(static_cast<double>(sampleRate_) * channels_); }
    // Audio thread: frames that are waiting.
    int framesWaiting() const { return static_cast<int>(ring_.available() / channels_); }
    // Whether the source has stopped for good (a playlist without a
    // readable track; its end without loop).
    bool finished() const { return finished_.load(std::memory_order_acquire); }

    // Any thread but the audio thread: what is on air now, from the frames
    // the audio thread took.
    TrackInfo nowPlaying() const;
    std::uint64_t framesTaken() const { return framesTaken_.load(std::memory_order_relaxed); }
    // Tracks that could not be played since the start.
    std::uint64_t badTracks() const { return badTracks_.load(std::memory_order_relaxed); }

protected:
    // The source's thread: runs until stopping() is true.
    virtual void run() = 0;
    bool stopping() const { return stop_.load(std::memory_order_acquire); }
    // Writes all of `frames` frames, waiting for room (unless the source
    // does not wait for room: then what does not fit is lost). Returns false
    // when the source is being stopped.
    bool deliver(const std::int16_t* block, int frames);
    // A new track from the next frame delivered.
    void beginTrack(TrackInfo track);
    void noteBadTrack() { badTracks_.fetch_add(1, std::memory_order_relaxed); }
    void finish() { finished_.store(true, std::memory_order_release); }
    // Sleeps up to `seconds`, sooner when stopped; false when stopped.
    bool pause(double seconds);

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

private:
    std::string name_;
    int sampleRate_;
    int channels_;
    SampleRing ring_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> framesDelivered_{0};
    std::atomic<std::uint64_t> framesTaken_{0};
    std::atomic<std::uint64_t> badTracks_{0};

    struct Marker {
        std::uint64_t frame;
        TrackInfo track;
    };
    mutable std::mutex markersMutex_;
    mutable std::deque<Marker> markers_;
    mutable TrackInfo current_;
};

}  // namespace aurelune::cli::station
