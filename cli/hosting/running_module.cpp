#include "cli/hosting/running_module.h"

#include <dlfcn.h>

#include <string>

#include "cli/base/cli_error.h"
#include "cli/settings_files/settings_file_errors.h"
#include "host/settings_report.h"

namespace aurelune::cli {

namespace {

// What the plug-in tells of its settings file, or null when it tells nothing
// (another plug-in, given with --plugin).
const AureluneSettingsReport* settingsReport(const PluginLibrary& library) {
    auto report = reinterpret_cast<AureluneSettingsReportFunction>(
        dlsym(library.handle(), AURELUNE_SETTINGS_REPORT_NAME));
    return report != nullptr ? report() : nullptr;
}

FileStatus statusOf(int32_t outcome, int32_t error) {
    switch (outcome) {
        case AURELUNE_FILE_DONE:
            return {FileStatus::Outcome::done, 0};
        case AURELUNE_FILE_MISSING:
            return {FileStatus::Outcome::missing, 0};
        case AURELUNE_FILE_NOT_A_FILE:
            return {FileStatus::Outcome::notAFile, 0};
        default:
            return {FileStatus::Outcome::failed, error};
    }
}

}  // namespace

PluginModule& findModule(const PluginLibrary& library, int index) {
    PluginModule* module = library.module(index);
    if (module == nullptr)
        throw UsageError("the plug-in has no module " + std::to_string(index) +
                       " (see 'aurelune info')");
    return *module;
}

RunningModule::RunningModule(const PluginLibrary& library, int index)
    : module_(findModule(library, index)), library_(library) {
    if (module_.init == nullptr || module_.modifySamples == nullptr || module_.quit == nullptr)
        throw CliError("module " + std::to_string(index) + " of the plug-in has no init, " +
                       "modifySamples or quit entry");
    module_.parentWindow = nullptr;
    module_.instance = library.handle();
    // Init itself has no failure to report; the settings report may.
    module_.init(&module_);
    if (const AureluneSettingsReport* report = settingsReport(library)) {
        const FileStatus loaded = statusOf(report->loadOutcome, report->loadError);
        const std::string path = report->path != nullptr ? report->path : "";
        // The window's first save comes within init, too.
        const FileStatus saved = statusOf(report->saveOutcome, report->saveError);
        if (loaded.refused() || saved.outcome != FileStatus::Outcome::done) {
            module_.quit(&module_);
            requirePluginSettingsRead(path, loaded);
            requirePluginSettingsWritten(path, saved);
        }
    }
}

RunningModule::~RunningModule() {
    if (running_) module_.quit(&module_);
}

void RunningModule::finish() {
    running_ = false;
    module_.quit(&module_);
    if (const AureluneSettingsReport* report = settingsReport(library_)) {
        requirePluginSettingsWritten(report->path != nullptr ? report->path : "",
                                     statusOf(report->saveOutcome, report->saveError));
    }
}

int RunningModule::process(int16_t* samples, int frames, int channels, int sampleRate) {
    const int32_t result =
        module_.modifySamples(&module_, samples, frames, 16, channels, sampleRate);
    if (result < 0 || result > frames)
        throw CliError("the plug-in returned " + std::to_string(result) +
                       " frames for a block of " + std::to_string(frames));
    return result;
}

}  // namespace aurelune::cli
