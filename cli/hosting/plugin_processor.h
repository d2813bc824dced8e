#pragma once
// --plugin FILE: a plug-in library as a media player runs it, for checking a
// built plug-in or another build against the engine. The library is loaded
// with dlopen and reached only through its header; the --settings preset is
// put where the library's init reads it (settings_override.h) for the life
// of the run; init comes before the first block, every block goes through
// modifySamples, quit comes at the end (also while an error unwinds).
//
// The library keeps one chain per process and its meters to itself: one
// stream per process (several files run in worker processes, see
// cli/batch/worker_pool.h), and no gains for a picture.

#include <optional>
#include <string>

#include "cli/hosting/plugin_library.h"
#include "cli/hosting/running_module.h"
#include "cli/hosting/sound_processor.h"
#include "cli/settings_files/settings_override.h"

namespace aurelune::cli {

class PluginProcessor : public SoundProcessor {
public:
    // Loads the library and finds the module; throws CliError.
    PluginProcessor(const std::string& path, int moduleIndex, std::string settingsPath);

    long long latencyFrames() const override;
    void start(int channels, int sampleRate) override;
    int process(std::int16_t* block, int frames) override;
    std::optional<GainSnapshot> gains() const override { return std::nullopt; }

private:
    PluginLibrary library_;
    int moduleIndex_;
    std::string settingsPath_;  // --settings; empty: the user's own file
    int channels_ = 2;
    int sampleRate_ = 0;
    // Declared in this order so that quit runs before the preset goes.
    std::optional<SettingsOverride> settings_;
    std::optional<RunningModule> module_;
};

}  // namespace aurelune::cli
