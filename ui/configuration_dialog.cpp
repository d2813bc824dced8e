#include "ui/configuration_dialog.h"

#include "engine/chain.h"
#include "host/process_state.h"
#include "settings/processor_settings.h"
#include "settings/profile.h"
#include "settings/settings_file.h"
#include "ui/window_messages.h"

namespace aurelune {

void syncControls(ws::Window window, const ProcessorSettings& settings, double* shownValues) {
    showSettings(window, settings, shownValues);
    // The window has no way to say that a save failed; the values stay in
    // force in memory, and a host that asks is told of the first failure.
    const FileStatus saved = saveSettings(settings, profile::settingsPath());
    FileStatus& firstFailed = settingsFileReport().firstFailedSave;
    if (saved.outcome != FileStatus::Outcome::done && firstFailed.outcome == FileStatus::Outcome::done)
        firstFailed = saved;
}

std::intptr_t configurationDialogProc(ws::Window window, unsigned message, std::uintptr_t,
                                      std::intptr_t) {
    switch (message) {
        case msg::kInitDialog:
            // Must precede the first sync: a value remembered from an earlier window would make
            // syncSlider skip this window's range, position and label.
            windowCaches().forgetEverything();
            configurationWindow = window;
            syncControls(window, playerChain().settings(), windowCaches().shownValues);
            break;
        case msg::kHScroll:
        case msg::kVScroll:
        case msg::kNull:
            // Reading comes first so that labels and file show this movement; the other way round
            // they would lag one message behind.
            readControls(window, playerChain().settings());
            syncControls(window, playerChain().settings(), windowCaches().shownValues);
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace aurelune
