#include "settings/settings_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

static_assert(kLongestValueText == profile::kValueCapacity - 1,
              "a saved number must fit the buffer a load reads it into");

// The texts of one save, written to the file at once.
using Entries = std::vector<profile::TextEntry>;

// A non-finite value is left out: the key keeps what the file has.
void addNumber(Entries& entries, const char* section, const char* key, double value) {
    std::string text = formatTenDecimals(value);
    if (!text.empty()) entries.push_back({section, key, std::move(text)});
}

void addFlag(Entries& entries, const char* section, const char* key, std::uint8_t flag) {
    addNumber(entries, section, key, static_cast<double>(flag));
}

void addDecaySpeed(Entries& entries, const char* section, const char* key, double decaySpeed) {
    addNumber(entries, section, key, 101.0 - decaySpeed);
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

    Entries entries;
    entries.reserve(43);

    addNumber(entries, kCommon, "Pre amplifier", s.preAmplifier);
    addNumber(entries, kCommon, "Post amplifier", s.postAmplifier);
    addNumber(entries, kCommon, "CPU usage", s.cpuUsage);

    addFlag(entries, kSingleband, "Enabled", s.singleEnabled);
    addFlag(entries, kSingleband, "Difference", s.singleDifference);
    addNumber(entries, kSingleband, "Maximum volume", s.singleMaximumVolume);
    addNumber(entries, kSingleband, "Maximum value", static_cast<double>(s.singleMaximumValue));
    addNumber(entries, kSingleband, "Attack speed", s.singleAttackSpeed);
    addDecaySpeed(entries, kSingleband, "Decay speed", s.singleDecaySpeed);

    addFlag(entries, kMultiband, "Enabled", s.multiEnabled);
    addFlag(entries, kMultiband, "Difference", s.multiDifference);
    addFlag(entries, kMultiband, "Delay enabled", s.multiDelayEnabled);
    for (int b = 1; b <= kBandCount; ++b) {
        addNumber(entries, kMultiband, bandKey("Maximum volume", b).c_str(), s.bandMaximumVolume[b]);
    }
    for (int b = 1; b <= kBandCount; ++b) {
        addNumber(entries, kMultiband, bandKey("Attack speed", b).c_str(), s.bandAttackSpeed[b]);
    }
    for (int b = 1; b <= kBandCount; ++b) {
        addDecaySpeed(entries, kMultiband, bandKey("Decay speed", b).c_str(), s.bandDecaySpeed[b]);
    }

    addFlag(entries, kStereo, "Enabled", s.stereoEnabled);
    addFlag(entries, kStereo, "Delay enabled", s.stereoDelayEnabled);
    addFlag(entries, kStereo, "Difference", s.stereoDifference);
    addNumber(entries, kStereo, "Image phase amplifier", s.imagePhaseAmplifier);
    addNumber(entries, kStereo, "Image width amplifier", s.imageWidthAmplifier);
    addNumber(entries, kStereo, "Extra phase shift", s.extraPhaseShift);
    addNumber(entries, kStereo, "Mono or stereo only", s.monoOrStereoOnly);

    // One change of the file, starting from it as it is on disk (not from a
    // copy the platform may hold from before another program changed it).
    profile::writeTexts(entries, path);
}

void writeNumber(const char* section, const char* key, double value, const char* path) {
    const std::string text = formatTenDecimals(value);
    if (text.empty()) return;  // NaN or infinity: keep what the file has
    profile::writeText(section, key, text.c_str(), path);
}

}  // namespace aurelune
