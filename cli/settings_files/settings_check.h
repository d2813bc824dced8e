#pragma once
// Warnings about a settings file, line by line: what the plug-in will not
// read (an unknown section or key, a line that is no key=value, a section or
// key given twice, of which only the first counts) and values it reads other
// than they look (text that is not a number, a value beyond the 31
// characters it reads, a value outside the range the window gives). The file
// is not changed and the plug-in still reads it as a player would: these
// only say what it will make of it.

#include <cstddef>
#include <string>
#include <vector>

namespace aurelune::cli {

// "line N: ..." for every line worth a warning, in line order.
std::vector<std::string> settingsFileWarnings(const std::string& text);

// Throws CliError for a file that is not text (a NUL or another control
// character a text file does not hold): an audio file named by mistake,
// which the plug-in would read as a heap of junk lines.
void requireSettingsText(const std::string& path, const std::string& text);

// Runs name a file for its settings, not to review it: they warn about the
// first lines only and say how many more there are.
constexpr std::size_t kWarningsOfARun = 20;

// Prints "aurelune: warning: PATH line N: ..." to standard error for each,
// the first `limit` of them and then how many more.
void warnAboutSettingsFile(const std::string& path, const std::string& text,
                           std::size_t limit = static_cast<std::size_t>(-1));

// Before a run with --settings: reads the file at path, refuses it when it
// is missing, cannot be read (CliError, settings_file_errors.h) or is not
// text and, with `warn`, warns about its first lines.
void checkSettingsFile(const std::string& path, bool warn);

// The user's own settings file (tonalith.ini in $XDG_CONFIG_HOME), when
// there is one, held to requireSettingsText as `settings` holds it: a run
// that would use it refuses a file that is not text (a NUL byte in it)
// instead of running on what the reader makes of it. A file that cannot be
// read is refused as the run's own reading refuses it.
void checkOwnSettingsFile();

}  // namespace aurelune::cli
