#include "cli/audio_files/library_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace aurelune::cli {
namespace {

// Lines shown per file before the rest are left out.
constexpr int kLinesPerFile = 5;

std::atomic<bool> quietRun{false};
std::mutex outputLock;
thread_local const std::string* currentName = nullptr;
thread_local std::string* keptLine = nullptr;
thread_local std::map<std::string, int> linesShown;
// The libraries log a line in pieces; it is shown once its end arrives.
thread_local std::string partLine;

void logLine(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR || (quietRun.load() && keptLine == nullptr)) return;
    char line[1024];
    int printPrefix = 0;  // the library's own "[mp3float @ 0x...]" prefix is left out
    av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
    partLine += line;
    if (partLine.empty() || partLine.back() != '\n') return;
    std::string text;
    text.swap(partLine);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) return;
    if (keptLine != nullptr) {
        if (keptLine->empty()) *keptLine = text;
        return;
    }
    const std::string name = currentName != nullptr ? *currentName : std::string("FFmpeg");
    const int shown = ++linesShown[name];
    if (shown > kLinesPerFile + 1) return;
    const std::lock_guard<std::mutex> lock(outputLock);
    if (shown == kLinesPerFile + 1)
        std::fprintf(stderr, "aurelune: warning: %s: (further lines from FFmpeg left out)\n",
                     name.c_str());
    else
        std::fprintf(stderr, "aurelune: warning: %s: %s\n", name.c_str(), text.c_str());
}

}  // namespace

void routeLibraryLog(bool quiet) {
    quietRun.store(quiet);
    // Errors reach the callback even when quiet: a decoder's reason goes
    // into our own error message.
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(logLine);
}

LibraryLogScope::LibraryLogScope(const std::string& name, std::string* lastLine)
    : previousName_(currentName), previousLine_(keptLine) {
    currentName = &name;
    keptLine = lastLine;
}

LibraryLogScope::~LibraryLogScope() {
    currentName = previousName_;
    keptLine = previousLine_;
}

}  // namespace aurelune::cli
