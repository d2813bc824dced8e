#include "host/module_entries.h"

#include "engine/chain.h"
#include "host/modify_samples.h"
#include "host/process_state.h"
#include "settings/file_status.h"
#include "settings/profile.h"
#include "settings/settings_file.h"
#include "ui/configuration_dialog.h"
#include "ui/window_system.h"

namespace aurelune {

namespace {

constexpr int kDialogTemplateId = 101;

// The load every init makes. No init reports a failure to the player: a file
// that is missing or cannot be read leaves the settings as they were (the
// defaults at the first init), and only a host that asks is told.
void loadPlayerSettings() {
    SettingsFileReport& report = settingsFileReport();
    report.path = profile::settingsPath();
    report.load = loadSettings(playerChain().settings(), report.path.c_str());
    report.firstFailedSave = FileStatus{};
}

}  // namespace

const char* const kAboutText =
    "Aurelune by Orvandel\n"
    "Broadcast sound processor with Tessaphon\n"
    "--------------------------------\n"
    "Advantages of Tessaphon:\n"
    "  - Much better stereo to mono\n"
    "    conversion: Much fuller sound\n"
    "    with almost no distortion\n"
    "  - Better sound quality in low\n"
    "    bitrate stereo MP3s\n"
    "--------------------------------\n"
    "https://aurelune.example/\n";

PluginModule pluginModules[2] = {
    {"DISPLAY ON", nullptr, nullptr, showAbout, initWithWindow, modifySamplesEntry,
     quitWithWindow, nullptr},
    {"DISPLAY OFF", nullptr, nullptr, showAbout, initWithoutWindow, modifySamplesEntry,
     quitWithoutWindow, nullptr},
};

PluginHeader pluginHeader = {AURELUNE_PLUGIN_INTERFACE_VERSION, "Aurelune by Orvandel", getModule};

PluginModule* getModule(std::int32_t index) {
    if (index == 0) return &pluginModules[0];
    if (index == 1) return &pluginModules[1];
    return nullptr;
}

void showAbout(PluginModule* module) {
    ws::messageBox(module ? module->parentWindow : nullptr, kAboutText, "Configuration");
}

std::int32_t initWithWindow(PluginModule* module) {
    windowMode = true;
    loadPlayerSettings();
    const ws::Window window = ws::createDialog(module->instance, kDialogTemplateId,
                                               module->parentWindow, configurationDialogProc, 0);
    configurationWindow = window;
    if (window == nullptr) {
        // Without a window there are no check boxes to read: the switches keep
        // the values just loaded instead of all reading as off.
        windowMode = false;
        return 0;
    }
    ws::showWindow(window);
    return 0;
}

std::int32_t initWithoutWindow(PluginModule*) {
    loadPlayerSettings();
    return 0;
}

void quitWithWindow(PluginModule*) {
    // Stop reading check boxes before the window goes, so the next blocks keep
    // the switches as they stood instead of reading a vanished window as "off".
    windowMode = false;
    const ws::Window window = configurationWindow.exchange(nullptr);
    ws::destroyWindow(window);
}

void quitWithoutWindow(PluginModule*) {}

std::int32_t modifySamplesEntry(PluginModule* module, std::int16_t* samples,
                                std::int32_t sampleCount, std::int32_t bitsPerSample,
                                std::int32_t channels, std::int32_t sampleRate) {
    return modifySamples(module, samples, sampleCount, bitsPerSample, channels, sampleRate);
}

}  // namespace aurelune
