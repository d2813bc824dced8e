#include "cli/station/icecast_output.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <shout/shout.h>
#include <thread>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/station/station_log.h"
#include "cli/station/stream_encoder.h"

namespace aurelune::cli::station {
namespace {

constexpr double kConnectSeconds = 10.0;
constexpr double kMostQueuedSeconds = 5.0;

void initialiseShoutOnce() {
    static std::once_flag once;
    std::call_once(once, [] { shout_init(); });
}

bool isOgg(StreamFormat format) { return format == StreamFormat::vorbis || format == StreamFormat::opus; }

std::string formatWithSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

}  // namespace

std::string mountPassword(const IcecastConfig& config) {
    if (!config.passwordFile.empty()) {
        std::ifstream file(config.passwordFile);
        if (!file) throw CliError("mount " + config.name + ": " + systemErrorText(config.passwordFile, errno));
        std::string line;
        std::getline(file, line);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) throw CliError("mount " + config.name + ": " + config.passwordFile + " holds no password");
        return line;
    }
    const char* value = std::getenv(config.passwordEnv.c_str());
    if (value == nullptr || *value == '\0')
        throw CliError("mount " + config.name + ": the environment has no " + config.passwordEnv);
    return value;
}

// One libshout handle for the output's whole life, opened and closed again
// for every connection: Debian's libshout 2.4.6 frees a handle in
// shout_free() only while it is connected, so a handle per attempt would
// be lost at every failed or broken connection.
struct IcecastOutput::Connection {
    shout_t* shout = nullptr;
    bool open = false;
    ~Connection() {
        close();
        // Frees what this libshout frees (see above).
        if (shout != nullptr) shout_free(shout);
    }
    void close() {
        if (shout == nullptr || !open) return;
        shout_close(shout);
        open = false;
    }
};

IcecastOutput::IcecastOutput(const IcecastConfig& config, int sampleRate, int channels, int blockFrames)
    : StationOutput("mount " + config.mount, sampleRate, channels, 2.0),
      config_(config),
      blockFrames_(blockFrames),
      password_(mountPassword(config)) {
    if (config.format == StreamFormat::aac)
        throw CliError("mount " + config.name + ": format = aac: this libshout carries MP3, Ogg Vorbis and Opus only");
    if (config.protocol == StreamProtocol::shoutcast && config.format != StreamFormat::mp3)
        throw CliError("mount " + config.name + ": a SHOUTcast server takes MP3 only (format = mp3)");
    initialiseShoutOnce();
}

IcecastOutput::~IcecastOutput() { stop(); }

std::string IcecastOutput::status() const {
    std::lock_guard<std::mutex> hold(statusMutex_);
    return status_;
}

bool IcecastOutput::configure(shout_t* shout, std::string& error) {
    const bool icy = config_.protocol == StreamProtocol::shoutcast;
    bool ok = shout_set_host(shout, config_.host.c_str()) == SHOUTERR_SUCCESS &&
              shout_set_port(shout, static_cast<unsigned short>(config_.port)) == SHOUTERR_SUCCESS &&
              shout_set_password(shout, password_.c_str()) == SHOUTERR_SUCCESS &&
              shout_set_protocol(shout, icy ? SHOUT_PROTOCOL_ICY : SHOUT_PROTOCOL_HTTP) == SHOUTERR_SUCCESS &&
              shout_set_content_format(shout, isOgg(config_.format) ? SHOUT_FORMAT_OGG : SHOUT_FORMAT_MP3,
                                       SHOUT_USAGE_AUDIO, nullptr) == SHOUTERR_SUCCESS &&
              shout_set_agent(shout, "aurelune-station") == SHOUTERR_SUCCESS &&
              shout_set_public(shout, config_.isPublic ? 1 : 0) == SHOUTERR_SUCCESS &&
              shout_set_meta(shout, SHOUT_META_NAME, config_.streamName.c_str()) == SHOUTERR_SUCCESS;
    if (ok && !icy) ok = shout_set_mount(shout, config_.mount.c_str()) == SHOUTERR_SUCCESS &&
                         shout_set_user(shout, config_.user.c_str()) == SHOUTERR_SUCCESS;
    if (ok && !config_.description.empty())
        ok = shout_set_meta(shout, SHOUT_META_DESCRIPTION, config_.description.c_str()) == SHOUTERR_SUCCESS;
    if (ok && !config_.genre.empty())
        ok = shout_set_meta(shout, SHOUT_META_GENRE, config_.genre.c_str()) == SHOUTERR_SUCCESS;
    if (ok && !config_.url.empty()) ok = shout_set_meta(shout, SHOUT_META_URL, config_.url.c_str()) == SHOUTERR_SUCCESS;
    const std::string bitrate = std::to_string(config_.bitrateKbps);
    if (ok) ok = shout_set_audio_info(shout, SHOUT_AI_BITRATE, bitrate.c_str()) == SHOUTERR_SUCCESS;
    if (ok) ok = shout_set_nonblocking(shout, 1) == SHOUTERR_SUCCESS;
    if (!ok) error = shout_get_error(shout);
    return ok;
}

bool IcecastOutput::connect(Connection& connection, std::string& error) {
    connection.close();
    if (connection.shout == nullptr) {
        shout_t* made = shout_new();
        if (made == nullptr) {
            error = "out of memory";
            return false;
        }
        if (!configure(made, error)) {
            shout_free(made);
            return false;
        }
        connection.shout = made;
    }
    shout_t* shout = connection.shout;
    // Non-blocking: the connection is made while this thread watches for
    // the stop, never longer than kConnectSeconds.
    int state = shout_open(shout);
    connection.open = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kConnectSeconds);
    while (state == SHOUTERR_BUSY && !stopping() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = shout_get_connected(shout);
    }
    if (state == SHOUTERR_SUCCESS || state == SHOUTERR_CONNECTED) return true;
    error = state == SHOUTERR_BUSY ? "no answer within 10 s" : shout_get_error(shout);
    return false;
}

void IcecastOutput::stream(Connection& connection, std::string& error) {
    std::string title;
    takeTitle(title);
    if (!config_.metadata) title.clear();
    auto encoder = std::make_unique<StreamEncoder>(config_.format, config_.bitrateKbps, sampleRate(), channels(), title);
    bool titleSent = title.empty() || isOgg(config_.format) || !config_.metadata;
    // A block at a time, as soon as the audio thread has written it: the
    // mount adds at most about one block to the programme's delay.
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(4 * blockFrames_) * channels());
    std::vector<std::uint8_t> bytes;
    const double mostQueued = kMostQueuedSeconds * config_.bitrateKbps * 1000.0 / 8.0;
    // From the programme as it is now, not what piled up while away.
    ring().clear();
    while (true) {
        const bool going = waitFor(static_cast<std::size_t>(blockFrames_) * channels(), 0.05);
        if (!going) {
            encoder->finish(bytes);
        } else {
            if (takeTitle(title) && config_.metadata) titleSent = false;
            if (!titleSent && isOgg(config_.format)) {
                // A new stream in the Ogg chain, its comment the new title.
                encoder->finish(bytes);
                encoder = std::make_unique<StreamEncoder>(config_.format, config_.bitrateKbps, sampleRate(),
                                                          channels(), title);
                titleSent = true;
            }
            queueSeconds_.store(ring().oldestAge(static_cast<double>(sampleRate()) * channels()),
                                std::memory_order_relaxed);
            const int frames = static_cast<int>(ring().read(chunk.data(), chunk.size()) / channels());
            if (frames > 0) encoder->encode(chunk.data(), frames, bytes);
        }
        if (!bytes.empty() || shout_queuelen(connection.shout) > 0) {
            const int sent = shout_send(connection.shout, bytes.data(), bytes.size());
            if (sent != SHOUTERR_SUCCESS && sent != SHOUTERR_BUSY) {
                error = shout_get_error(connection.shout);
                return;
            }
            bytesSent_.fetch_add(bytes.size(), std::memory_order_relaxed);
            bytes.clear();
        }
        if (static_cast<double>(shout_queuelen(connection.shout)) > mostQueued) {
            error = "the server takes the stream slower than it comes";
            return;
        }
        if (!titleSent && !title.empty()) {
            shout_metadata_t* metadata = shout_metadata_new();
            if (metadata != nullptr && shout_metadata_add(metadata, "song", title.c_str()) == SHOUTERR_SUCCESS &&
                shout_set_metadata_utf8(connection.shout, metadata) == SHOUTERR_SUCCESS) {
                logInfo(name() + ": title \"" + title + "\"");
            } else {
                logWarning(name() + ": the title was not taken: " + shout_get_error(connection.shout));
            }
            if (metadata != nullptr) shout_metadata_free(metadata);
            titleSent = true;
        }
        lagSeconds_.store(static_cast<double>(ring().available() / channels() + encoder->framesHeld()) / sampleRate(),
                          std::memory_order_relaxed);
        if (!going) return;
    }
}

void IcecastOutput::run() {
    Connection connection;
    double wait = config_.retrySeconds;
    bool everConnected = false;
    std::string lastError;
    const std::string where = config_.host + ":" + std::to_string(config_.port) + config_.mount;
    while (!stopping()) {
        std::string error;
        if (connect(connection, error)) {
            connected_.store(true, std::memory_order_relaxed);
            {
                std::lock_guard<std::mutex> hold(statusMutex_);
                status_ = "connected";
            }
            if (everConnected) reconnects_.fetch_add(1, std::memory_order_relaxed);
            logNotice(name() + ": " + (everConnected ? "connected again to " : "connected to ") + where + " (" +
                      streamFormatName(config_.format) + ", " + std::to_string(config_.bitrateKbps) + " kbit/s)");
            everConnected = true;
            lastError.clear();
            wait = config_.retrySeconds;
            try {
                stream(connection, error);
            } catch (const CliError& failure) {
                error = failure.what();
            }
            connected_.store(false, std::memory_order_relaxed);
            connection.close();
            if (stopping()) break;
            logWarning(name() + ": the connection was lost: " + error);
        } else if (stopping()) {
            break;
        }
        if (error != lastError) {
            if (!error.empty() && lastError.empty() && !everConnected)
                logWarning(name() + ": cannot connect to " + where + ": " + error);
            lastError = error;
        }
        {
            std::lock_guard<std::mutex> hold(statusMutex_);
            status_ = "retrying in " + formatWithSeconds(wait) + " s: " + error;
        }
        // While away the ring is emptied: the mount starts from the
        // programme as it is when it is back.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        while (!stopping() && std::chrono::steady_clock::now() < until) {
            ring().clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        wait = std::min(wait * 2.0, config_.retryMaximumSeconds);
    }
    {
        std::lock_guard<std::mutex> hold(statusMutex_);
        status_ = "stopped";
    }
}

}  // namespace aurelune::cli::station
