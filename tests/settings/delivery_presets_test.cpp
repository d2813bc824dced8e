// The presets of presets/delivery: each is the preset of the same name in
// presets/ with the delivery stage on, as the plug-in's own load reads them
// (so a sound setting changed in one and not the other fails here).

#include <gtest/gtest.h>

#include <string>

#include "settings/delivery_settings.h"
#include "settings/parameter_table.h"
#include "settings/processor_settings.h"
#include "settings/settings_file.h"

namespace aurelune {
namespace {

ProcessorSettings loaded(const std::string& path) {
    ProcessorSettings settings;  // the built-in defaults, the file read over them
    const FileStatus status = loadSettings(settings, path.c_str());
    EXPECT_EQ(status.outcome, FileStatus::Outcome::done) << path << ": " << describe(status);
    return settings;
}

TEST(DeliveryPresets, AreTheirPresetsWithTheStageOnUnderMinusOneDbtp) {
    for (const char* name : {"broadcast-loud", "gentle-music", "speech-mono-safe", "transparent"}) {
        const std::string sound = std::string(AURELUNE_PRESETS_FOLDER "/") + name + ".ini";
        const std::string delivery = std::string(AURELUNE_PRESETS_FOLDER "/delivery/") + name + ".ini";
        const ProcessorSettings plain = loaded(sound);
        const ProcessorSettings delivered = loaded(delivery);
        for (const Parameter& parameter : kParameters) {
            EXPECT_EQ(parameterValue(delivered, parameter), parameterValue(plain, parameter))
                << delivery << ": " << parameter.section << " / " << parameter.key;
        }
        EXPECT_EQ(plain.delivery.limiterEnabled.get(), 0) << sound;
        EXPECT_EQ(delivered.delivery.limiterEnabled.get(), 1) << delivery;
        EXPECT_EQ(delivered.delivery.ceiling.get(), -1.0) << delivery;
        EXPECT_EQ(delivered.delivery.gain.get(), 0.0) << delivery;
        EXPECT_EQ(delivered.delivery.release.get(), 100.0) << delivery;
    }
}

}  // namespace
}  // namespace aurelune
