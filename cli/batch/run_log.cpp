#include "cli/batch/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "cli/base/json_text.h"
#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

const char* statusName(TrackStatus status) {
    switch (status) {
        case TrackStatus::written:
            return "written";
        case TrackStatus::skipped:
            return "skipped";
        case TrackStatus::failed:
            return "failed";
    }
    return "failed";
}

std::string levelsJson(bool measured, const TrackLevels& levels) {
    if (!measured) return "null";
    return "{\"loudness_lufs\": " + jsonNumber(levels.loudnessLufs) +
           ", \"true_peak_dbtp\": " + jsonNumber(levels.truePeakDbtp) + "}";
}

// Scripts read a log of many tasks, each started in a folder of its own:
// every name in it is absolute ("-", standard input or output, stays).
std::string absoluteName(const std::string& path) {
    if (path.empty() || path == "-") return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    return absolute.lexically_normal().string();
}

}  // namespace

TrackLevels levelsOf(const LoudnessFigures& figures) {
    TrackLevels levels;
    levels.loudnessLufs = figures.integratedLufs;
    if (!figures.channel.empty()) levels.truePeakDbtp = figures.truePeakDbtp();
    return levels;
}

void addDelivery(TrackOutcome& outcome, const DeliveryFigures& figures) {
    outcome.ceilingDbtp = figures.promise.ceilingDbtp;
    outcome.delivered = true;
    outcome.file.loudnessLufs = figures.file.loudnessLufs;
    outcome.file.truePeakDbtp = figures.file.truePeakDbtp;
    if (figures.promise.targetLufs) outcome.targetMet = figures.targetMet;
    outcome.ceilingMet = figures.ceilingMet;
    outcome.tries = figures.tries;
}

std::string logLine(const TrackOutcome& o) {
    // A name that is not valid UTF-8 has its exact bytes beside it.
    std::string line = "{\"input\": " + jsonString(o.input);
    if (!isValidUtf8(o.input)) line += ", \"input_bytes\": " + jsonString(percentEscaped(o.input));
    line += ", \"output\": " + (o.output.empty() ? std::string("null") : jsonString(o.output));
    if (!isValidUtf8(o.output)) line += ", \"output_bytes\": " + jsonString(percentEscaped(o.output));
    line += std::string(", \"status\": \"") + statusName(o.status) + "\"";
    line += ", \"exit\": " + std::to_string(o.exitStatus);
    line += ", \"reason\": " + (o.reason.empty() ? std::string("null") : jsonString(o.reason));
    line += ", \"seconds\": " + jsonNumber(o.seconds);
    line += ", \"before\": " + levelsJson(o.measured, o.before);
    line += ", \"after\": " + levelsJson(o.measured, o.after);
    line += ", \"target_lufs\": " + jsonNumber(o.targetLufs);
    line += ", \"gain_db\": " + jsonNumber(o.gainDb);
    line += ", \"ceiling_dbtp\": " + jsonNumber(o.ceilingDbtp);
    line += ", \"file\": " + levelsJson(o.delivered, o.file);
    const auto truth = [](bool value) { return std::string(value ? "true" : "false"); };
    line += ", \"target_met\": " + (o.delivered && o.targetMet ? truth(*o.targetMet) : "null");
    line += ", \"ceiling_met\": " + (o.delivered ? truth(o.ceilingMet) : "null");
    line += ", \"tries\": " + (o.delivered ? std::to_string(o.tries) : "null");
    return line + "}\n";
}

RunLog::RunLog(const std::string& path) : path_(path) {
    descriptor_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor_ < 0 && errno == ENOENT) {
        // A log in a folder not made yet (the --output-dir of a first run,
        // as a scheduler's array task is given it): the folders are made.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code error;
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (!folder.empty() && !error)
            descriptor_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        else
            errno = error ? error.value() : ENOENT;
    }
    if (descriptor_ < 0) throw CliError("--log " + systemErrorText(path, errno));
}

RunLog::~RunLog() {
    if (descriptor_ >= 0) close(descriptor_);
}

void RunLog::record(const TrackOutcome& given) {
    TrackOutcome outcome = given;
    outcome.input = absoluteName(given.input);
    outcome.output = absoluteName(given.output);
    const std::string line = logLine(outcome);
    // One write: the kernel appends it whole at the end of the file. A
    // retry after a short write could land after another task's line, so
    // there is none; a short write is an error.
    ssize_t written;
    do {
        written = write(descriptor_, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) throw CliError("--log " + systemErrorText(path_, errno));
    if (static_cast<std::size_t>(written) != line.size())
        throw CliError("--log " + systemErrorText(path_, ENOSPC));
}

}  // namespace aurelune::cli
