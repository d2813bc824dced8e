#include "cli/station/recorder.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <vector>

#include "cli/audio_files/audio_output.h"
#include "cli/base/cli_error.h"
#include "cli/station/station_log.h"

namespace aurelune::cli::station {
namespace {

constexpr int kChunkFrames = 8192;

bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

}  // namespace

std::string recordingName(std::int64_t epochSeconds) {
    const time_t when = static_cast<time_t>(epochSeconds);
    tm local{};
    localtime_r(&when, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

std::int64_t nextSplit(std::int64_t epochSeconds, int splitSeconds) {
    const time_t when = static_cast<time_t>(epochSeconds);
    tm local{};
    localtime_r(&when, &local);
    // Seconds into the local day; splits are multiples of it from midnight.
    const std::int64_t intoDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const std::int64_t next = (intoDay / splitSeconds + 1) * splitSeconds;
    return epochSeconds + (std::min<std::int64_t>(next, 86400) - intoDay);
}

Recorder::Recorder(const RecordingConfig& config, int sampleRate, int channels, double startEpochSeconds)
    : StationOutput("recording", sampleRate, channels, 4.0), config_(config), startEpoch_(startEpochSeconds) {
    if (mkdir(config_.folder.c_str(), 0777) != 0 && errno != EEXIST)
        throw CliError(systemErrorText(config_.folder, errno));
}

Recorder::~Recorder() { stop(); }

std::string Recorder::status() const {
    return failing_.load(std::memory_order_relaxed) ? "failing (see the log)" : "recording";
}

void Recorder::openFile() {
    // Half a frame over: a file that begins on a split, at a frame rounded
    // from it, is named by the split, not by the second before.
    const double now = startEpoch_ + (static_cast<double>(framesWritten_) + 0.5) / sampleRate();
    const std::int64_t second = static_cast<std::int64_t>(std::floor(now));
    const std::int64_t end = nextSplit(second, config_.splitSeconds);
    fileEndFrame_ = static_cast<std::uint64_t>(std::llround((static_cast<double>(end) - startEpoch_) * sampleRate()));
    if (fileEndFrame_ <= framesWritten_) fileEndFrame_ = framesWritten_ + 1;
    std::string base = config_.folder + "/" + recordingName(second);
    fileName_ = base + "." + config_.format;
    for (int n = 2; exists(fileName_); ++n) fileName_ = base + "-" + std::to_string(n) + "." + config_.format;
    try {
        OutputOptions options;
        options.mayReplace = false;
        file_ = std::make_unique<AudioOutput>(fileName_, outputFormatFor(fileName_), channels(), sampleRate(), options);
        failing_.store(false, std::memory_order_relaxed);

    } catch (const CliError& error) {
        failing_.store(true, std::memory_order_relaxed);
        logError("recording: " + std::string(error.what()));
        file_.reset();
    }
}

void Recorder::closeFile() {
    if (!file_) return;
    try {
        file_->commit();
        filesWritten_.fetch_add(1, std::memory_order_relaxed);
        logInfo("recording: " + fileName_ + " written");
    } catch (const CliError& error) {
        failing_.store(true, std::memory_order_relaxed);
        logError("recording: " + std::string(error.what()));
    }
    file_.reset();
}

void Recorder::run() {
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames) * channels());
    bool opened = false;
    for (;;) {
        const bool going = waitFor(static_cast<std::size_t>(kChunkFrames) * channels(), 0.2);
        const int frames = static_cast<int>(ring().read(chunk.data(), chunk.size()) / channels());
        int done = 0;
        while (done < frames) {
            if (!opened) {
                openFile();
                opened = true;
            }
            const std::uint64_t room = fileEndFrame_ - framesWritten_;
            const int part = static_cast<int>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(frames - done)));
            if (file_) {
                try {
                    file_->write(chunk.data() + static_cast<std::size_t>(done) * channels(), part);
                } catch (const CliError& error) {
                    failing_.store(true, std::memory_order_relaxed);
                    logError("recording: " + std::string(error.what()));
                    file_.reset();
                }
            }
            done += part;
            framesWritten_ += static_cast<std::uint64_t>(part);
            if (framesWritten_ >= fileEndFrame_) {
                closeFile();
                opened = false;
            }
        }
        if (!going && ring().available() == 0) break;
    }
    closeFile();
}

}  // namespace aurelune::cli::station
