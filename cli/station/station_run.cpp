#include "cli/station/station_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/audio_files/library_log.h"
#include "cli/base/cli_error.h"
#include "cli/hosting/engine_processor.h"
#include "cli/station/audio_thread.h"
#include "cli/station/control_queue.h"
#include "cli/station/control_server.h"
#include "cli/station/icecast_output.h"
#include "cli/station/listener_count.h"
#include "cli/station/live_source.h"
#include "cli/station/pipe_source.h"
#include "cli/station/playlist_source.h"
#include "cli/station/recorder.h"
#include "cli/station/sound_card_output.h"
#include "cli/station/station_config.h"
#include "cli/station/station_figures.h"
#include "cli/station/station_parts.h"
#include "cli/station/station_log.h"
#include "cli/station/station_reload.h"
#include "cli/station/stream_source.h"
#include "engine/chain.h"

namespace aurelune::cli::station {
namespace {

std::string settingsFileOf(const StationConfig& config) {
    if (!config.settingsPath.empty()) return config.settingsPath;
    const std::size_t slash = config.path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : config.path.substr(0, slash)) + "/tonalith.ini";
}

std::unique_ptr<ProgrammeSource> makeSource(const SourceConfig& source, const StationConfig& config) {
    switch (source.type) {
        case SourceType::playlist:
            return std::make_unique<PlaylistSource>(source, config.sampleRate, config.channels);
        case SourceType::pipe:
            return std::make_unique<PipeSource>(source, config.sampleRate, config.channels);
        case SourceType::stream:
            return std::make_unique<StreamSource>(source, config.sampleRate, config.channels);
        case SourceType::live:
            return std::make_unique<LiveSource>(source, config.sampleRate, config.channels);
    }
    throw CliError(config.path + ": source " + source.name + ": no such source type");
}

std::string describe(const StationConfig& config, const std::string& settingsFile, long long latencyFrames) {
    std::string text = std::to_string(config.sampleRate) + " Hz, " + std::to_string(config.channels) +
                       (config.channels == 1 ? " channel" : " channels") + ", blocks of " +
                       std::to_string(config.blockFrames) + " frames, chain latency " +
                       std::to_string(latencyFrames) + " frames, settings " + settingsFile + "; sources:";
    for (const SourceConfig& source : config.sources)
        text += std::string(" ") + source.name + " (" + sourceTypeName(source.type) + ")";
    for (const IcecastConfig& mount : config.icecast)
        text += "; mount " + mount.host + ":" + std::to_string(mount.port) + mount.mount + " (" +
                streamFormatName(mount.format) + ", " + std::to_string(mount.bitrateKbps) + " kbit/s)";
    if (config.recording.enabled) text += "; recording into " + config.recording.folder;
    return text;
}

double wallClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The main thread's watch: log lines for what the audio thread changed,
// titles for the outputs.
class Watch {
public:
    Watch(const StationConfig& config, std::vector<std::unique_ptr<ProgrammeSource>>& sources,
          std::vector<std::unique_ptr<StationOutput>>& outputs, StationFigures& figures)
        : config_(config), sources_(sources), outputs_(outputs), figures_(figures) {}

    void tick() {
        const int onAir = figures_.onAir.load(std::memory_order_relaxed);
        if (onAir != lastOnAir_) {
            std::string text = "on air: " + (onAir >= 0 ? sources_[onAir]->name() : std::string("nothing (silence)"));
            if (lastOnAir_ >= 0)
                text += std::string(", after ") + sources_[lastOnAir_]->name() +
                        (figures_.sourceUp[lastOnAir_].load(std::memory_order_relaxed) ? "" : " went silent or was lost");
            if (lastOnAir_ >= 0 || onAir < 0) logNotice(text); else logInfo(text);
            lastOnAir_ = onAir;
        }
        if (onAir >= 0) {
            const TrackInfo track = sources_[onAir]->nowPlaying();
            if (track.title != lastTitle_) {
                lastTitle_ = track.title;
                if (!track.title.empty()) logInfo("now playing: " + track.title);
                for (auto& output : outputs_) output->setTitle(track.title);
            }
        }
        const std::uint64_t stalls = figures_.stalls.load(std::memory_order_relaxed);
        if (stalls != lastStalls_) {
            logWarning("the audio thread fell more than a second behind the clock (" + std::to_string(stalls) +
                       " times since the start)");
            lastStalls_ = stalls;
        }
    }

private:
    const StationConfig& config_;
    std::vector<std::unique_ptr<ProgrammeSource>>& sources_;
    std::vector<std::unique_ptr<StationOutput>>& outputs_;
    StationFigures& figures_;
    int lastOnAir_ = -1;
    std::string lastTitle_;
    std::uint64_t lastStalls_ = 0;
};

}  // namespace

int runStation(const CommandLine& line) {
    const std::string& configPath = line.operands.front();
    // A track the decoders refuse is logged by the playlist with the
    // reason; the libraries' own lines would only repeat it, unprefixed.
    routeLibraryLog(true);
    StationConfig config = readStationConfig(configPath);
    const std::string settingsFile = settingsFileOf(config);
    // As the player's init: a missing file is the defaults (the first
    // change saved makes it), one that cannot be read stops the station.
    EngineProcessor processor(settingsFile);
    Chain& chain = processor.chain();
    chain.setSampleRate(config.sampleRate);
    // The page shows the four stereo statistics.
    chain.measureStereoImage(true);
    const std::string summary = describe(config, settingsFile, processor.latencyFrames());
    if (line.check) {
        std::printf("%s: %s\n", configPath.c_str(), summary.c_str());
        return kExitSuccess;
    }

    // Signals are taken by the main thread alone, from here on: every
    // thread started below inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::unique_ptr<ProgrammeSource>> sources;
    for (const SourceConfig& source : config.sources) sources.push_back(makeSource(source, config));
    std::vector<std::unique_ptr<StationOutput>> outputs;
    const double startEpoch = wallClockNow();
    for (const IcecastConfig& mount : config.icecast)
        outputs.push_back(std::make_unique<IcecastOutput>(mount, config.sampleRate, config.channels, config.blockFrames));
    if (config.recording.enabled)
        outputs.push_back(std::make_unique<Recorder>(config.recording, config.sampleRate, config.channels, startEpoch));
    SampleRing* cardRing = nullptr;
    if (config.soundCard.enabled) {
        outputs.push_back(
            std::make_unique<SoundCardOutput>(config.soundCard, config.sampleRate, config.channels, config.blockFrames));
        cardRing = &outputs.back()->ring();
    }

    StationFigures figures;
    ControlQueue controls;
    std::vector<ProgrammeSource*> sourceList;
    for (auto& source : sources) sourceList.push_back(source.get());
    std::vector<SampleRing*> rings;
    for (auto& output : outputs) rings.push_back(&output->ring());
    AudioThread audio(config, chain, controls, sourceList, rings, figures);
    if (config.clock == ClockKind::soundCard) audio.pacingRing = cardRing;

    StationParts parts;
    parts.config = &config;
    parts.settingsFile = settingsFile;
    parts.chain = &chain;
    parts.latencyFrames = processor.latencyFrames();
    parts.controls = &controls;
    parts.figures = &figures;
    parts.sources = sourceList;
    for (auto& output : outputs) parts.outputs.push_back(output.get());
    parts.startEpoch = startEpoch;

    logInfo("station " + configPath + " starting: " + summary);
    // The control server first: a port it cannot have stops the station
    // before anything goes on air.
    std::unique_ptr<ControlServer> server;
    if (config.control.enabled) server = std::make_unique<ControlServer>(parts);
    for (auto& source : sources) source->start();
    for (auto& output : outputs) output->start();
    audio.start();
    std::vector<IcecastOutput*> mounts;
    for (auto& output : outputs)
        if (auto* mount = dynamic_cast<IcecastOutput*>(output.get())) mounts.push_back(mount);
    ListenerCount listeners(mounts);

    Watch watch(config, sources, outputs, figures);
    int stopSignal = 0;
    while (stopSignal == 0 && !audio.ended()) {
        timespec tick{0, 100000000};
        siginfo_t info{};
        const int signal = sigtimedwait(&signals, &info, &tick);
        if (signal == SIGHUP) {
            logNotice("SIGHUP: reading " + settingsFile + " and " + configPath + " again");
            reloadStation(configPath, settingsFile, chain, config, controls, server ? &server->api() : nullptr);
        } else if (signal == SIGTERM || signal == SIGINT) {
            stopSignal = signal;
        }
        watch.tick();
    }
    if (stopSignal != 0)
        logNotice(std::string(stopSignal == SIGTERM ? "SIGTERM" : "SIGINT") + ": stopping");
    else
        logNotice("the programme has ended: stopping");
    server.reset();
    audio.stop();
    for (auto& output : outputs) output->stop();
    for (auto& source : sources) source->stop();
    logInfo("station stopped after " +
            std::to_string(static_cast<double>(figures.frames.load()) / config.sampleRate) + " s of audio");
    return kExitSuccess;
}

}  // namespace aurelune::cli::station
