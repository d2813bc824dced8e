#include "cli/station/station_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace aurelune::cli::station {
namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

bool underJournal() {
    static const bool journal = std::getenv("JOURNAL_STREAM") != nullptr;
    return journal;
}

}  // namespace

void logLine(LogLevel level, const std::string& text) {
    std::string line;
    if (underJournal()) {
        line = "<" + std::to_string(static_cast<int>(level)) + ">";
    } else {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        char stamp[40];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        char millis[24];
        std::snprintf(millis, sizeof millis, ".%03d ", static_cast<int>(now.tv_nsec / 1000000));
        line = std::string(stamp) + millis;
    }
    if (level == LogLevel::error) line += "error: ";
    if (level == LogLevel::warning) line += "warning: ";
    // One line per event, whatever the text holds.
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::lock_guard<std::mutex> hold(logMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace aurelune::cli::station
