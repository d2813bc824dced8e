#include "host/process_state.h"

#include "engine/chain.h"

namespace aurelune {

namespace {

// Built while the library is being loaded, never released.
Chain* theChain = new Chain();
WindowCaches theWindowCaches;
SettingsFileReport theSettingsFileReport;

}  // namespace

std::atomic<bool> windowMode{false};
std::atomic<ws::Window> configurationWindow{nullptr};

Chain& playerChain() { return *theChain; }
WindowCaches& windowCaches() { return theWindowCaches; }
SettingsFileReport& settingsFileReport() { return theSettingsFileReport; }

void restartPlayerForTesting() {
    delete theChain;
    theChain = new Chain();
    windowMode = false;
    configurationWindow = nullptr;
    theSettingsFileReport = SettingsFileReport{};
}

}  // namespace aurelune
