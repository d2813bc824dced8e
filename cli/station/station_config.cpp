#include "cli/station/station_config.h"

#include "cli/base/cli_error.h"
#include "cli/station/config_file.h"

namespace aurelune::cli::station {
namespace {

const std::vector<std::string> kStationKeys = {"settings", "presets", "rate", "channels",
                                               "block_frames", "clock", "run_seconds"};
const std::vector<std::string> kSourceKeys = {"type", "device", "url", "path", "loop", "shuffle",
                                              "silence_level_db", "silence_seconds", "return_seconds"};
const std::vector<std::string> kIcecastKeys = {
    "host", "port", "mount", "user", "password_file", "password_env", "protocol", "format",
    "bitrate_kbps", "name", "description", "genre", "url", "public", "metadata", "retry_seconds",
    "retry_maximum_seconds"};
const std::vector<std::string> kSoundCardKeys = {"device", "latency_seconds"};
const std::vector<std::string> kRecordingKeys = {"folder", "format", "split_seconds"};
const std::vector<std::string> kControlKeys = {"listen", "token_file", "token_env", "public_meters",
                                               "allowed_origins", "port_file", "maximum_clients",
                                               "meter_rate"};

SourceConfig readSource(ConfigSection& section) {
    SourceConfig source;
    source.name = section.name();
    if (source.name.empty()) throw CliError(section.where() + ": a source needs a name: [Source NAME]");
    const std::string type = section.choice("type", "", {"live", "stream", "playlist", "pipe"});
    if (type.empty()) section.fail("type", "missing: live, stream, playlist or pipe");
    source.type = type == "live"     ? SourceType::live
                  : type == "stream" ? SourceType::stream
                  : type == "pipe"   ? SourceType::pipe
                                     : SourceType::playlist;
    source.device = section.text("device", "default");
    source.url = section.text("url");
    source.path = section.path("path");
    source.loop = section.flag("loop", true);
    source.shuffle = section.flag("shuffle", false);
    source.silenceLevelDb = section.number("silence_level_db", source.silenceLevelDb, -120.0, 0.0);
    source.silenceSeconds = section.number("silence_seconds", source.silenceSeconds, 0.05, 3600.0);
    source.returnSeconds = section.number("return_seconds", source.returnSeconds, 0.0, 3600.0);
    if (source.type == SourceType::stream && source.url.empty())
        section.fail("url", "a stream source needs url = http://...");
    if ((source.type == SourceType::playlist || source.type == SourceType::pipe) && source.path.empty())
        section.fail("path", std::string("a ") + type + " source needs path = ...");
    section.requireAllUsed(kSourceKeys);
    return source;
}

IcecastConfig readIcecast(ConfigSection& section) {
    IcecastConfig mount;
    mount.name = section.name().empty() ? "icecast" : section.name();
    mount.host = section.text("host", mount.host);
    mount.port = section.whole("port", mount.port, 1, 65535);
    mount.mount = section.text("mount", mount.mount);
    if (mount.mount.empty() || mount.mount.front() != '/')
        section.fail("mount", "needs a path that starts with '/', not '" + mount.mount + "'");
    mount.user = section.text("user", mount.user);
    mount.passwordFile = section.path("password_file");
    mount.passwordEnv = section.text("password_env");
    if (mount.passwordFile.empty() && mount.passwordEnv.empty())
        section.fail("password_file", "a mount needs password_file or password_env");
    mount.protocol = section.choice("protocol", "icecast", {"icecast", "shoutcast"}) == "shoutcast"
                         ? StreamProtocol::shoutcast
                         : StreamProtocol::icecast;
    const std::string format = section.choice("format", "mp3", {"mp3", "vorbis", "opus", "aac"});
    mount.format = format == "vorbis" ? StreamFormat::vorbis
                   : format == "opus" ? StreamFormat::opus
                   : format == "aac"  ? StreamFormat::aac
                                      : StreamFormat::mp3;
    mount.bitrateKbps = section.whole("bitrate_kbps", mount.bitrateKbps, 8, 512);
    mount.streamName = section.text("name", mount.streamName);
    mount.description = section.text("description");
    mount.genre = section.text("genre");
    mount.url = section.text("url");
    mount.isPublic = section.flag("public", false);
    mount.metadata = section.flag("metadata", true);
    mount.retrySeconds = section.number("retry_seconds", mount.retrySeconds, 0.05, 60.0);
    mount.retryMaximumSeconds =
        section.number("retry_maximum_seconds", mount.retryMaximumSeconds, mount.retrySeconds, 600.0);
    section.requireAllUsed(kIcecastKeys);
    return mount;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    for (char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

}  // namespace

const char* sourceTypeName(SourceType type) {
    switch (type) {
        case SourceType::live: return "live";
        case SourceType::stream: return "stream";
        case SourceType::playlist: return "playlist";
        case SourceType::pipe: return "pipe";
    }
    return "?";
}

const char* streamFormatName(StreamFormat format) {
    switch (format) {
        case StreamFormat::mp3: return "mp3";
        case StreamFormat::vorbis: return "vorbis";
        case StreamFormat::opus: return "opus";
        case StreamFormat::aac: return "aac";
    }
    return "?";
}

StationConfig readStationConfig(const std::string& path) {
    ConfigFile file =
        readConfigFile(path, {"Station", "Source", "Icecast", "Sound", "Recording", "Control"});
    StationConfig config;
    config.path = path;
    bool stationSeen = false, soundSeen = false, recordingSeen = false, controlSeen = false;
    auto once = [](bool& seen, const ConfigSection& section) {
        if (seen) throw CliError(section.where() + ": there is one such section, given twice");
        seen = true;
    };
    for (ConfigSection& section : file.sections) {
        const std::string& kind = section.kind();
        if (kind == "Station") {
            once(stationSeen, section);
            config.settingsPath = section.path("settings");
            config.presetFolder = section.path("presets");
            config.sampleRate = section.whole("rate", config.sampleRate, 8000, 192000);
            config.channels = section.whole("channels", config.channels, 1, 2);
            config.blockFrames = section.whole("block_frames", config.blockFrames, 64, 16384);
            const std::string clock = section.choice("clock", "wall", {"wall", "sound-card", "none"});
            config.clock = clock == "none"         ? ClockKind::none
                           : clock == "sound-card" ? ClockKind::soundCard
                                                   : ClockKind::wall;
            config.runSeconds = section.number("run_seconds", 0.0, 0.0, 1e9);
            section.requireAllUsed(kStationKeys);
        } else if (kind == "Source") {
            config.sources.push_back(readSource(section));
            for (std::size_t i = 0; i + 1 < config.sources.size(); ++i)
                if (config.sources[i].name == config.sources.back().name)
                    throw CliError(section.where() + ": a second source of that name");
        } else if (kind == "Icecast") {
            config.icecast.push_back(readIcecast(section));
            for (std::size_t i = 0; i + 1 < config.icecast.size(); ++i)
                if (config.icecast[i].name == config.icecast.back().name)
                    throw CliError(section.where() + ": a second mount of that name");
        } else if (kind == "Sound") {
            if (section.name() != "card" && section.name() != "Card")
                throw CliError(section.where() + ": no such section (did you mean [Sound card]?)");
            once(soundSeen, section);
            config.soundCard.enabled = true;
            config.soundCard.device = section.text("device", config.soundCard.device);
            config.soundCard.latencySeconds =
                section.number("latency_seconds", config.soundCard.latencySeconds, 0.001, 2.0);
            section.requireAllUsed(kSoundCardKeys);
        } else if (kind == "Recording") {
            once(recordingSeen, section);
            config.recording.enabled = true;
            config.recording.folder = section.path("folder");
            if (config.recording.folder.empty()) section.fail("folder", "a recording needs folder = ...");
            config.recording.format = section.choice("format", "flac", {"flac", "wav"});
            config.recording.splitSeconds = section.whole("split_seconds", 3600, 1, 86400);
            section.requireAllUsed(kRecordingKeys);
        } else if (kind == "Control") {
            once(controlSeen, section);
            ControlConfig& control = config.control;
            control.enabled = true;
            control.listen = section.text("listen", control.listen);
            control.tokenFile = section.path("token_file");
            control.tokenEnv = section.text("token_env", control.tokenEnv);
            control.publicMeters = section.flag("public_meters", false);
            control.allowedOrigins = splitList(section.text("allowed_origins"));
            control.portFile = section.path("port_file");
            control.maximumClients = section.whole("maximum_clients", control.maximumClients, 1, 256);
            control.meterRate = section.number("meter_rate", control.meterRate, 1.0, 60.0);
            section.requireAllUsed(kControlKeys);
        }
    }
    if (config.sources.empty())
        throw CliError(path + ": a station needs at least one [Source NAME] section");
    if (config.clock == ClockKind::soundCard && !config.soundCard.enabled)
        throw CliError(path + ": clock = sound-card needs a [Sound card] section");
    return config;
}

}  // namespace aurelune::cli::station
