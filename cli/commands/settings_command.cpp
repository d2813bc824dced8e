#include "cli/commands/settings_command.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/settings_files/parameter_text.h"
#include "cli/settings_files/settings_check.h"
#include "cli/settings_files/settings_file_errors.h"
#include "platform/linux/file_replace.h"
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
// cannot be read is an error (the plug-in would run on other settings).
bool readSettingsText(const std::string& path, bool named, std::string& text) {
    int error = 0;
    const files::ReadResult read = files::readWholeFile(path.c_str(), text, nullptr, &error);
    const FileStatus status = files::statusOf(read, error);
    requireSettingsRead(named ? path : "", path, status);
    return status.outcome == FileStatus::Outcome::done;
}

// Whether the file gives this key a value the plug-in takes; otherwise the
// value in force is the default.
std::string origin(const Parameter& parameter, const profile::Snapshot* file) {
    if (file == nullptr) return "default";
    char text[profile::kValueCapacity];
    file->readText(parameter.section, parameter.key, "", text, profile::kValueCapacity);
    // A value the loader does not take leaves the default in force.
    return valueRead(parameter, text) ? "file" : "default";
}

// The same for a key of the delivery stage's section.
std::string deliveryOrigin(const DeliveryParameter& parameter, const DeliverySettings& inForce,
                           const char* path) {
    if (path == nullptr) return "default";
    char text[profile::kValueCapacity];
    profile::readText(kDeliverySection, parameter.key, "", text, profile::kValueCapacity, path);
    if (text[0] == '\0') return "default";
    DeliverySettings defaults;
    if (parameter.number != nullptr && deliveryValue(inForce, parameter) == deliveryValue(defaults, parameter)) {
        const double number = parseNumber(text);
        if (!std::isfinite(number) || number < parameter.minimum || number > parameter.maximum)
            return "default";  // outside what the stage takes: the value in force stays
    }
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
    if (exists) {
        requireSettingsText(named ? "--settings " + path : path, text);
        warnAboutSettingsFile(path, text);  // every one: this is where they are reviewed
    }

    // The defaults, then the file read by the plug-in's own reader: one
    // reading, which both the values and where they come from are taken from.
    ProcessorSettings inForce;
    std::optional<profile::Snapshot> file;
    if (exists) {
        file.emplace(path.c_str());
        requireSettingsRead(named ? path : "", path, file->status());
        readSettingsFile(inForce, *file);
    }

    std::printf("settings file: %s%s\n\n", path.c_str(),
                exists ? "" : " (not there: every value is the built-in default)");
    std::vector<Row> rows;
    rows.push_back({{"section", "key", "value", "unit", "from", "meaning"}});
    for (const Parameter& parameter : kParameters) {
        rows.push_back({{parameter.section, parameter.key,
                         fileValueText(parameter, parameterValue(inForce, parameter)),
                         unitText(parameter), origin(parameter, file ? &*file : nullptr),
                         parameter.meaning}});
    }
    for (const DeliveryParameter& parameter : kDeliveryParameters) {
        rows.push_back({{kDeliverySection, parameter.key,
                         formatTenDecimals(deliveryValue(inForce.delivery, parameter)), parameter.unit,
                         deliveryOrigin(parameter, inForce.delivery, exists ? path.c_str() : nullptr),
                         parameter.meaning}});
    }
    printRows(rows);
    if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
    return kExitSuccess;
}

}  // namespace aurelune::cli
