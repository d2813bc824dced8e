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
    // A plug-in that tells what became of its settings file (ours does, see
    // host/settings_report.h) and could not read it, or could not write it
    // (the window saves once as it opens), is quit again, and CliError names
    // the file: it would run on other settings than the file's.
    RunningModule(const PluginLibrary& library, int index);
    // Quits the module, unless finish() has.
    ~RunningModule();
    RunningModule(const RunningModule&) = delete;
    RunningModule& operator=(const RunningModule&) = delete;

    // Rewrites `frames` interleaved 16-bit frames in place and returns the
    // number of frames the plug-in handed back. Throws CliError when that
    // number does not fit the buffer.
    int process(int16_t* samples, int frames, int channels, int sampleRate);

    // Quits the module, then throws CliError when a save of the settings file
    // failed since init (the window saves after every change of a slider).
    void finish();

private:
    PluginModule& module_;
    const PluginLibrary& library_;
    bool running_ = true;
};

}  // namespace aurelune::cli
