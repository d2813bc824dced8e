#pragma once
// Warnings about a settings file, line by line: what the plug-in will not
// read (an unknown section or key, a line that is no key=value, a section or
// key given twice, of which only the first counts) and values it reads other
// than they look (text that is not a number, a value beyond the 31
// characters it reads, a value outside the range the window gives). The file
// is not changed and the plug-in still reads it as a player would: these
// only say what it will make of it.

#include <string>
#include <vector>

namespace aurelune::cli {

// "line N: ..." for every line worth a warning, in line order.
std::vector<std::string> settingsFileWarnings(const std::string& text);

// Prints "aurelune: warning: PATH line N: ..." to standard error for each.
void warnAboutSettingsFile(const std::string& path, const std::string& text);

// The same for the --settings file at path, read here; one that is missing
// or cannot be read refuses the run (CliError, settings_file_errors.h).
void warnAboutSettingsFile(const std::string& path);

}  // namespace aurelune::cli
