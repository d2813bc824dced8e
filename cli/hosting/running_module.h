#pragma once
// One module of the plug-in between init and quit, driven as a player does:
// the host stores the owner window and the library's instance handle in the
// record, calls init, hands over every decoded block, and calls quit when the
// object goes away (also while an error unwinds).

#include <cstdint>

#include "cli/hosting/plugin_library.h"

namespace aurelune::cli {

// Module record `index` of the library; throws CliError when there is none
// or when it lacks the entries a host needs.
PluginModule& findModule(const PluginLibrary& library, int index);

class RunningModule {
public:
    // Fills parentWindow (no window on this host) and instance, then init.
    RunningModule(const PluginLibrary& library, int index);
    ~RunningModule();
    RunningModule(const RunningModule&) = delete;
    RunningModule& operator=(const RunningModule&) = delete;

    // Rewrites `frames` interleaved 16-bit frames in place and returns the
    // number of frames the plug-in handed back. Throws CliError when that
    // number does not fit the buffer.
    int process(int16_t* samples, int frames, int channels, int sampleRate);

private:
    PluginModule& module_;
};

}  // namespace aurelune::cli
