#pragma once
// What one station runs, read from its configuration file (config_file.h;
// packaging/station/example.ini has every key with its meaning):
//
//   [Station]        the chain's settings file, the rate, the block, the clock
//   [Source NAME]    a programme source; the file's order is the priority
//   [Icecast NAME]   a mount on an Icecast or SHOUTcast server
//   [Sound card]     a local output
//   [Recording]      the programme in files of an hour (or split_seconds)
//   [Control]        the control page, its API and /metrics
//
// Everything is checked when read, so a station that starts runs what its
// file says; a SIGHUP reads the file again (station_run.h).

#include <string>
#include <vector>

namespace aurelune::cli::station {

enum class SourceType { live, stream, playlist, pipe };
enum class ClockKind { wall, soundCard, none };

struct SourceConfig {
    std::string name;
    SourceType type = SourceType::playlist;
    std::string device;   // live: a PortAudio device name (part of it), or "default"
    std::string url;      // stream
    std::string path;     // playlist: an M3U file or a folder; pipe: a FIFO or file of
                          // raw 16-bit little-endian PCM at the station's rate and channels
    bool loop = true;     // playlist: from the top again after the last track
    bool shuffle = false; // playlist: a new order every round
    // When the source counts as silent: below silenceLevelDb (dBFS, the
    // block's peak) for silenceSeconds. It is taken again once it has been
    // above that level for returnSeconds.
    double silenceLevelDb = -50.0;
    double silenceSeconds = 0.5;
    double returnSeconds = 0.5;
};

enum class StreamFormat { mp3, vorbis, opus, aac };
enum class StreamProtocol { icecast, shoutcast };

struct IcecastConfig {
    std::string name;
    std::string host = "127.0.0.1";
    int port = 8000;
    std::string mount = "/aurelune.mp3";
    std::string user = "source";
    std::string passwordFile;  // the source password, first line of this file
    std::string passwordEnv;   // or of this environment variable
    StreamProtocol protocol = StreamProtocol::icecast;
    StreamFormat format = StreamFormat::mp3;
    int bitrateKbps = 128;
    std::string streamName = "Aurelune";
    std::string description;
    std::string genre;
    std::string url;
    bool isPublic = false;
    bool metadata = true;  // send each track's title
    // Back-off after a lost connection: the first wait, doubled at every
    // failed try, up to the longest.
    double retrySeconds = 0.5;
    double retryMaximumSeconds = 4.0;
};

struct SoundCardConfig {
    bool enabled = false;
    std::string device = "default";
    double latencySeconds = 0.05;
};

struct RecordingConfig {
    bool enabled = false;
    std::string folder;
    std::string format = "flac";  // flac or wav
    int splitSeconds = 3600;       // a new file at every multiple of this, counted from midnight
};

struct ControlConfig {
    bool enabled = false;
    std::string listen = "127.0.0.1:8750";  // address:port; port 0: the kernel's choice
    std::string tokenFile;
    std::string tokenEnv = "AURELUNE_STATION_TOKEN";
    bool publicMeters = false;   // meters and /metrics readable without the token
    std::vector<std::string> allowedOrigins;  // besides the page's own
    std::string portFile;        // the port listened on is written here (for port 0)
    int maximumClients = 16;     // WebSocket feeds at once
    double meterRate = 20.0;     // meter refreshes a second on the feed
};

struct StationConfig {
    std::string path;          // the configuration file
    std::string settingsPath;  // the chain's settings (tonalith.ini keys, [Delivery])
    std::string presetFolder;  // presets the page lists and saves into
    int sampleRate = 44100;
    int channels = 2;
    int blockFrames = 1024;
    ClockKind clock = ClockKind::wall;
    double runSeconds = 0.0;   // > 0: stop after this much audio (tests, benchmarks)
    std::vector<SourceConfig> sources;
    std::vector<IcecastConfig> icecast;
    SoundCardConfig soundCard;
    RecordingConfig recording;
    ControlConfig control;
};

// Throws CliError naming the file and line of the first mistake.
StationConfig readStationConfig(const std::string& path);

const char* sourceTypeName(SourceType type);
const char* streamFormatName(StreamFormat format);

}  // namespace aurelune::cli::station
