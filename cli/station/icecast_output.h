#pragma once
// One mount on an Icecast server (or a SHOUTcast server through its ICY
// protocol), as a source client through libshout: its own encoding
// (stream_encoder.h) at its own bit rate, the title of each track as the
// mount's metadata (MP3: libshout's metadata update; Ogg: a new stream in
// the chain whose comment is the title, as Ogg radio does).
//
// It keeps going on its own thread: a connection that fails or breaks off
// is tried again after a pause that doubles at every failure, from
// retry_seconds up to retry_maximum_seconds; meanwhile the station goes on
// (the source keeps its place, the recording and other mounts their
// audio), and the mount starts again from the programme as it is then. A
// server that takes the stream slower than it comes (more than five seconds
// queued) counts as lost. Each change is logged once.
//
// The password comes from its file (first line) or its environment
// variable, read at start; it appears in no log line.

#include <atomic>
#include <string>

#include "cli/station/station_config.h"
#include "cli/station/station_output.h"

typedef struct shout shout_t;

namespace aurelune::cli::station {

// The source password a mount's configuration names. Throws CliError.
std::string mountPassword(const IcecastConfig& config);

class IcecastOutput : public StationOutput {
public:
    // `blockFrames`: the audio thread's block, which the mount takes as it comes.
    IcecastOutput(const IcecastConfig& config, int sampleRate, int channels, int blockFrames);
    ~IcecastOutput() override;

    std::string status() const override;
    bool connected() const { return connected_.load(std::memory_order_relaxed); }
    std::uint64_t reconnects() const { return reconnects_.load(std::memory_order_relaxed); }
    std::uint64_t bytesSent() const { return bytesSent_.load(std::memory_order_relaxed); }
    // Seconds of programme between the audio thread and the server: the ring
    // and what the encoder holds.
    double lagSeconds() const { return lagSeconds_.load(std::memory_order_relaxed); }
    // Seconds of programme that waited in the ring when the encoder last took it.
    double queueSeconds() const { return queueSeconds_.load(std::memory_order_relaxed); }
    const IcecastConfig& config() const { return config_; }
    // Listeners as the server counts them (listener_count.h); -1: unknown.
    int listeners() const { return listeners_.load(std::memory_order_relaxed); }
    void setListeners(int count) { listeners_.store(count, std::memory_order_relaxed); }

protected:
    void run() override;

private:
    struct Connection;
    // The mount's parameters into a new libshout handle; false with the reason.
    bool configure(shout_t* shout, std::string& error);
    bool connect(Connection& connection, std::string& error);
    // Streams until the connection is lost or the output stops; the reason in `error`.
    void stream(Connection& connection, std::string& error);

    IcecastConfig config_;
    int blockFrames_;
    std::string password_;
    std::atomic<bool> connected_{false};
    std::atomic<std::uint64_t> reconnects_{0};
    std::atomic<std::uint64_t> bytesSent_{0};
    std::atomic<double> lagSeconds_{0.0};
    std::atomic<double> queueSeconds_{0.0};
    std::atomic<int> listeners_{-1};
    mutable std::mutex statusMutex_;
    std::string status_ = "connecting";
};

}  // namespace aurelune::cli::station
