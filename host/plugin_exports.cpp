// The plug-in's exported functions. Everything else in the library is
// hidden; the host reaches the modules through the header the first returns.
// The Linux library also tells a host that asks what became of its settings
// file (host/settings_report.h); the Windows DLL exports the header alone.

#include "host/entry_attributes.h"
#include "host/module_entries.h"

#if defined(_WIN32)
#define AURELUNE_EXPORT __declspec(dllexport)
#else
#define AURELUNE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" AURELUNE_EXPORT AURELUNE_ENTRY PluginHeader* winampDSPGetHeader2(void) {
    return &aurelune::pluginHeader;
}

#if !defined(_WIN32)

#include "host/process_state.h"
#include "host/settings_report.h"

namespace {

int32_t outcomeCode(aurelune::FileStatus::Outcome outcome) {
    using Outcome = aurelune::FileStatus::Outcome;
    switch (outcome) {
        case Outcome::done:
            return AURELUNE_FILE_DONE;
        case Outcome::missing:
            return AURELUNE_FILE_MISSING;
        case Outcome::notAFile:
            return AURELUNE_FILE_NOT_A_FILE;
        case Outcome::failed:
            break;
    }
    return AURELUNE_FILE_FAILED;
}

}  // namespace

extern "C" AURELUNE_EXPORT const AureluneSettingsReport* aureluneSettingsReport(void) {
    static AureluneSettingsReport report;
    const aurelune::SettingsFileReport& now = aurelune::settingsFileReport();
    report.path = now.path.c_str();
    report.loadOutcome = outcomeCode(now.load.outcome);
    report.loadError = now.load.error;
    report.saveOutcome = outcomeCode(now.firstFailedSave.outcome);
    report.saveError = now.firstFailedSave.error;
    return &report;
}

#endif
