#include "settings/settings_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "settings/number_text.h"
#include "settings/numeric.h"
#include "settings/processor_settings.h"
#include "settings/profile.h"

namespace aurelune {

namespace {

constexpr const char* kCommon = "Common";
constexpr const char* kSingleband = "Singleband Compressor";
constexpr const char* kMultiband = "Multiband Compressor";
constexpr const char* kStereo = "Stereo";

// "Maximum volume - Band 3" and the like, for bands 1 ... 8.
std::string bandKey(const char* kind, int band) {
    return std::string(kind) + " - Band " + std::to_string(band);
}

// Reads one value text; false when it is empty, that is when the key, its
// section or the file is missing or the key has nothing after the "=".
bool readValueText(const char* section, const char* key, const char* path,
                   char (&text)[profile::kValueCapacity]) {
    text[0] = '\0';
    profile::readText(section, key, "", text, profile::kValueCapacity, path);
    return text[0] != '\0';
}

// Reads a number; false when the field is to stay as it is. Besides an empty
// text this includes a text that reads as NaN or an infinity ("nan", "inf",
// "1e999"): protection against hand-edited files, since the window can never
// write one and the signal path would turn it into noise or silence for good.
bool readFiniteNumber(const char* section, const char* key, const char* path, double& number) {
    char text[profile::kValueCapacity];
    if (!readValueText(section, key, path, text)) return false;
    number = parseNumber(text);
    return std::isfinite(number);
}

void readFlag(const char* section, const char* key, SharedFlag& field, const char* path) {
    char text[profile::kValueCapacity];
    if (readValueText(section, key, path, text)) field = parseFlag(text);
}

void readDouble(const char* section, const char* key, SharedDouble& field, const char* path) {
    double number = 0.0;
    if (readFiniteNumber(section, key, path, number)) field = number;
}

void readWholeNumber(const char* section, const char* key, SharedInt32& field, const char* path) {
    double number = 0.0;
    if (readFiniteNumber(section, key, path, number)) field = truncateToInt32(number);
}

// The file holds 101 - D. D is limited to the window's 1 ... 100 as
// protection against hand-edited files: the compressors divide by D and
// weight with it, so 0 or a negative weight would blow the gain up.
void readDecaySpeed(const char* section, const char* key, SharedDouble& field, const char* path) {
    double number = 0.0;
    if (readFiniteNumber(section, key, path, number)) field = std::clamp(101.0 - number, 1.0, 100.0);
}

void writeFlag(const char* section, const char* key, std::uint8_t flag, const char* path) {
    writeNumber(section, key, static_cast<double>(flag), path);
}

void writeDecaySpeed(const char* section, const char* key, double decaySpeed, const char* path) {
    writeNumber(section, key, 101.0 - decaySpeed, path);
}

}  // namespace

void loadSettings(const char* path) {
    copyLiveToStored();
    readSettingsFile(path);
    copyStoredToLive();
}

void saveSettings(const char* path) {
    copyLiveToStored();
    writeSettingsFile(path);
}

void readSettingsFile(const char* path) {
    ProcessorSettings& s = storedSettings;

    readDouble(kCommon, "Pre amplifier", s.preAmplifier, path);
    readDouble(kCommon, "Post amplifier", s.postAmplifier, path);
    readDouble(kCommon, "CPU usage", s.cpuUsage, path);

    readFlag(kSingleband, "Enabled", s.singleEnabled, path);
    readFlag(kSingleband, "Difference", s.singleDifference, path);
    readDouble(kSingleband, "Maximum volume", s.singleMaximumVolume, path);
    readWholeNumber(kSingleband, "Maximum value", s.singleMaximumValue, path);
    readDouble(kSingleband, "Attack speed", s.singleAttackSpeed, path);
    readDecaySpeed(kSingleband, "Decay speed", s.singleDecaySpeed, path);

    readFlag(kMultiband, "Enabled", s.multiEnabled, path);
    readFlag(kMultiband, "Difference", s.multiDifference, path);
    readFlag(kMultiband, "Delay enabled", s.multiDelayEnabled, path);
    for (int b = 1; b <= kBandCount; ++b) {
        readDouble(kMultiband, bandKey("Maximum volume", b).c_str(), s.bandMaximumVolume[b], path);
    }
    for (int b = 1; b <= kBandCount; ++b) {
        readDouble(kMultiband, bandKey("Attack speed", b).c_str(), s.bandAttackSpeed[b], path);
    }
    for (int b = 1; b <= kBandCount; ++b) {
        readDecaySpeed(kMultiband, bandKey("Decay speed", b).c_str(), s.bandDecaySpeed[b], path);
    }

    // "Difference" is read before "Delay enabled" here, while a save writes
    // them the other way round; each key is looked up on its own, so neither
    // order depends on the other.
    readFlag(kStereo, "Enabled", s.stereoEnabled, path);
    readFlag(kStereo, "Difference", s.stereoDifference, path);
    readFlag(kStereo, "Delay enabled", s.stereoDelayEnabled, path);
    readDouble(kStereo, "Image phase amplifier", s.imagePhaseAmplifier, path);
    readDouble(kStereo, "Image width amplifier", s.imageWidthAmplifier, path);
    readDouble(kStereo, "Extra phase shift", s.extraPhaseShift, path);
    readDouble(kStereo, "Mono or stereo only", s.monoOrStereoOnly, path);
}

void writeSettingsFile(const char* path) {
    const ProcessorSettings& s = storedSettings;

    // Start from the file as it is on disk, not from a copy the platform may
    // hold from before another program changed it.
    profile::flush(path);

    writeNumber(kCommon, "Pre amplifier", s.preAmplifier, path);
    writeNumber(kCommon, "Post amplifier", s.postAmplifier, path);
    writeNumber(kCommon, "CPU usage", s.cpuUsage, path);

    writeFlag(kSingleband, "Enabled", s.singleEnabled, path);
    writeFlag(kSingleband, "Difference", s.singleDifference, path);
    writeNumber(kSingleband, "Maximum volume", s.singleMaximumVolume, path);
    writeNumber(kSingleband, "Maximum value", static_cast<double>(s.singleMaximumValue), path);
    writeNumber(kSingleband, "Attack speed", s.singleAttackSpeed, path);
    writeDecaySpeed(kSingleband, "Decay speed", s.singleDecaySpeed, path);

    writeFlag(kMultiband, "Enabled", s.multiEnabled, path);
    writeFlag(kMultiband, "Difference", s.multiDifference, path);
    writeFlag(kMultiband, "Delay enabled", s.multiDelayEnabled, path);
    for (int b = 1; b <= kBandCount; ++b) {
        writeNumber(kMultiband, bandKey("Maximum volume", b).c_str(), s.bandMaximumVolume[b], path);
    }
    for (int b = 1; b <= kBandCount; ++b) {
        writeNumber(kMultiband, bandKey("Attack speed", b).c_str(), s.bandAttackSpeed[b], path);
    }
    for (int b = 1; b <= kBandCount; ++b) {
        writeDecaySpeed(kMultiband, bandKey("Decay speed", b).c_str(), s.bandDecaySpeed[b], path);
    }

    writeFlag(kStereo, "Enabled", s.stereoEnabled, path);
    writeFlag(kStereo, "Delay enabled", s.stereoDelayEnabled, path);
    writeFlag(kStereo, "Difference", s.stereoDifference, path);
    writeNumber(kStereo, "Image phase amplifier", s.imagePhaseAmplifier, path);
    writeNumber(kStereo, "Image width amplifier", s.imageWidthAmplifier, path);
    writeNumber(kStereo, "Extra phase shift", s.extraPhaseShift, path);
    writeNumber(kStereo, "Mono or stereo only", s.monoOrStereoOnly, path);
}

void writeNumber(const char* section, const char* key, double value, const char* path) {
    const std::string text = formatTenDecimals(value);
    if (text.empty()) return;  // NaN or infinity: keep what the file has
    profile::writeText(section, key, text.c_str(), path);
}

}  // namespace aurelune
