#pragma once
// The station's log: one line per event on standard error, whole lines from
// any thread. Under systemd (JOURNAL_STREAM set) each line starts with its
// syslog priority ("<4>"), which journald takes as the entry's level, and
// no time (journald stamps each entry); on a terminal or into a file each
// line starts with the local time instead.
//
// Never called on the audio thread: it writes to a stream that may block.
// The audio thread leaves its events in counters and flags that the
// station's watch thread turns into lines.

#include <string>

namespace aurelune::cli::station {

enum class LogLevel { error = 3, warning = 4, notice = 5, info = 6 };

void logLine(LogLevel level, const std::string& text);

inline void logInfo(const std::string& text) { logLine(LogLevel::info, text); }
inline void logNotice(const std::string& text) { logLine(LogLevel::notice, text); }
inline void logWarning(const std::string& text) { logLine(LogLevel::warning, text); }
inline void logError(const std::string& text) { logLine(LogLevel::error, text); }

}  // namespace aurelune::cli::station
