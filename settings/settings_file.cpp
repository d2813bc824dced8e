#include "settings/settings_file.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "settings/number_text.h"
#include "settings/parameter_table.h"
#include "settings/profile.h"

namespace aurelune {

namespace {

// Reads one value text; false when it is empty, that is when the key or its
// section is missing or the key has nothing after the "=".
bool readValueText(const Parameter& p, const profile::Snapshot& file,
                   char (&text)[profile::kValueCapacity]) {
    text[0] = '\0';
    file.readText(p.section, p.key, "", text, profile::kValueCapacity);
    return text[0] != '\0';
}

// Reads one key into its field, or leaves the field as it is.
void readParameter(ProcessorSettings& s, const Parameter& p, const profile::Snapshot& file) {
    char text[profile::kValueCapacity];
    if (!readValueText(p, file, text)) return;
    if (const std::optional<double> value = valueRead(p, text)) setParameterValue(s, p, *value);
}

// One key of the delivery stage's section, read as the others are: an empty
// text, a number that is not finite or one outside what the stage takes
// leaves the field as it is.
void readDeliveryParameter(DeliverySettings& d, const DeliveryParameter& p, const profile::Snapshot& file) {
    char text[profile::kValueCapacity];
    text[0] = '\0';
    file.readText(kDeliverySection, p.key, "", text, profile::kValueCapacity);
    if (text[0] == '\0') return;
    if (p.number == nullptr) {
        setDeliveryValue(d, p, parseFlag(text));
        return;
    }
    const double number = parseNumber(text);
    if (!std::isfinite(number) || number < p.minimum || number > p.maximum) return;
    setDeliveryValue(d, p, number);
}

static_assert(kLongestValueText == profile::kValueCapacity - 1,
              "a saved number must fit the buffer a load reads it into");

}  // namespace

ReadableRange readableRange(const Parameter& p) {
    using S = ProcessorSettings;
    // A negative band limit T puts a silent frame over it (0 > T), and the
    // limiting step then divides by the frame's zero level; below 1 the right
    // channel's limit T - 1 is negative and turns its gain negative.
    if (p.field.band == &S::bandMaximumVolume) return {1.0, HUGE_VAL};
    // An attack speed is the share of the way back to the resting gain
    // covered per step; beyond 1 the gain overshoots, and beyond 2 it swings
    // wider at every step until it overflows.
    if (p.field.band == &S::bandAttackSpeed || p.field.number == &S::singleAttackSpeed) return {0.0, 1.0};
    // A share of the common (or differing) magnitude: beyond -1 ... 1 the bin
    // factors leave 0 ... 1 and grow with the value, up to full-scale noise.
    if (p.field.number == &S::monoOrStereoOnly) return {-1.0, 1.0};
    return {-HUGE_VAL, HUGE_VAL};
}

// Besides an empty text, a number that reads as NaN or an infinity ("nan",
// "inf", "1e999") leaves the field, and so does one the gain laws do not
// survive: protection against hand-edited files, since the window can never
// write one and the signal path would turn it into noise or silence.
std::optional<double> valueRead(const Parameter& p, const char* text) {
    if (text[0] == '\0') return std::nullopt;
    if (p.kind == ParameterKind::Flag) return parseFlag(text);
    const double number = parseNumber(text);
    if (!std::isfinite(number)) return std::nullopt;
    const ReadableRange readable = readableRange(p);
    if (number < readable.minimum || number > readable.maximum) return std::nullopt;
    // The file holds 101 - D. D is limited to the window's 1 ... 100 as
    // protection against hand-edited files: the compressors divide by D and
    // weight with it, so 0 or a negative weight would blow the gain up.
    if (p.kind == ParameterKind::DecaySpeed) return std::clamp(101.0 - number, 1.0, 100.0);
    // A whole number is truncated toward zero by the write.
    return number;
}

FileStatus loadSettings(ProcessorSettings& settings, const char* path) {
    const profile::Snapshot file(path);
    if (file.status().outcome != FileStatus::Outcome::done) return file.status();
    ProcessorSettings stored;
    copySettings(settings, stored);
    readSettingsFile(stored, file);
    copySettings(stored, settings);
    return file.status();
}

FileStatus saveSettings(const ProcessorSettings& settings, const char* path) {
    ProcessorSettings stored;
    copySettings(settings, stored);
    return writeSettingsFile(stored, path);
}

void readSettingsFile(ProcessorSettings& stored, const profile::Snapshot& file) {
    if (file.status().outcome != FileStatus::Outcome::done) return;
    // "Difference" of "Stereo" is read before "Delay enabled" while a save
    // writes them the other way round; each key is looked up on its own, so
    // neither order depends on the other.
    for (int index : kParameterReadOrder) readParameter(stored, kParameters[index], file);
    // The delivery stage's keys: read with the others, never written by a save.
    for (const DeliveryParameter& p : kDeliveryParameters) readDeliveryParameter(stored.delivery, p, file);
}

FileStatus readSettingsFile(ProcessorSettings& stored, const char* path) {
    const profile::Snapshot file(path);
    readSettingsFile(stored, file);
    return file.status();
}

FileStatus writeSettingsFile(const ProcessorSettings& stored, const char* path) {
    std::vector<profile::TextEntry> entries;
    entries.reserve(kParameterCount);
    for (const Parameter& p : kParameters) {
        const double value = parameterValue(stored, p);
        std::string text = formatTenDecimals(p.kind == ParameterKind::DecaySpeed ? 101.0 - value : value);
        // A non-finite value is left out: the key keeps what the file has.
        if (!text.empty()) entries.push_back({p.section, p.key, std::move(text)});
    }
    // One change of the file, starting from it as it is on disk (not from a
    // copy the platform may hold from before another program changed it).
    return profile::writeTexts(entries, path);
}

FileStatus writeNumber(const char* section, const char* key, double value, const char* path) {
    const std::string text = formatTenDecimals(value);
    if (text.empty()) return {};  // NaN or infinity: keep what the file has
    return profile::writeText(section, key, text.c_str(), path);
}

}  // namespace aurelune
