#include "cli/commands/settings_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/commands/cli_error.h"
#include "cli/settings_files/parameter_text.h"
#include "cli/settings_files/settings_check.h"
#include "settings/number_text.h"
#include "settings/parameter_table.h"
#include "settings/processor_settings.h"
#include "settings/profile.h"
#include "settings/settings_file.h"

namespace aurelune::cli {
namespace {

struct Row {
    std::string cells[6];
};

enum Column { section, key, value, unit, from, meaning, columnCount };

// The whole file, or nothing when there is none; a file that exists but
// cannot be read is an error (the plug-in would silently run on defaults).
bool readSettingsText(const std::string& path, bool named, std::string& text) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT && !named) return false;
        throw CliError((named ? "--settings " : "") + systemErrorText(path, errno));
    }
    if (!S_ISREG(status.st_mode)) throw CliError(path + ": not a regular file");
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw CliError(systemErrorText(path, errno ? errno : EACCES));
    text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    if (stream.bad()) throw CliError(path + ": read error");
    return true;
}

// Whether the file gives this key a value the plug-in takes; otherwise the
// value in force is the default.
std::string origin(const Parameter& parameter, const char* path) {
    if (path == nullptr) return "default";
    char text[profile::kValueCapacity];
    profile::readText(parameter.section, parameter.key, "", text, profile::kValueCapacity, path);
    if (text[0] == '\0') return "default";
    if (parameter.kind != ParameterKind::Flag && !std::isfinite(parseNumber(text)))
        return "default";  // a non-finite number leaves the value in force
    return "file";
}

void printRows(const std::vector<Row>& rows) {
    std::size_t widths[columnCount] = {};
    for (const Row& row : rows)
        for (int c = 0; c < columnCount; ++c) widths[c] = std::max(widths[c], row.cells[c].size());
    for (const Row& row : rows) {
        std::string text;
        for (int c = 0; c < columnCount; ++c) {
            text += row.cells[c];
            if (c + 1 < columnCount) text += std::string(widths[c] - row.cells[c].size() + 2, ' ');
        }
        std::printf("%s\n", text.c_str());
    }
}

}  // namespace

int runSettingsCommand(const CommandLine& line) {
    const bool named = !line.settingsPath.empty();
    const std::string path = named ? line.settingsPath : profile::settingsPath();
    std::string text;
    const bool exists = readSettingsText(path, named, text);
    if (exists) warnAboutSettingsFile(path, text);

    // The defaults, then the file read by the plug-in's own reader.
    ProcessorSettings inForce;
    if (exists) loadSettings(inForce, path.c_str());

    std::printf("settings file: %s%s\n\n", path.c_str(),
                exists ? "" : " (not there: every value is the built-in default)");
    std::vector<Row> rows;
    rows.push_back({{"section", "key", "value", "unit", "from", "meaning"}});
    for (const Parameter& parameter : kParameters) {
        rows.push_back({{parameter.section, parameter.key,
                         fileValueText(parameter, parameterValue(inForce, parameter)),
                         unitText(parameter), origin(parameter, exists ? path.c_str() : nullptr),
                         parameter.meaning}});
    }
    printRows(rows);
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    return kExitSuccess;
}

}  // namespace aurelune::cli
