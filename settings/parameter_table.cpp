/*
 * Ties each key of the settings file to a field of ProcessorSettings through a pointer to member,
 * so that one loop over the rows can load, save, default, zero or copy a record. The constexpr
 * helpers and the macros build the rows; parameterValue and setParameterValue follow a row's
 * pointer and convert between double and the field's own type. Neither applies the row's range,
 * and the 101 - D form of the decay speeds is left to the code that reads and writes the file.
 */
#include "settings/parameter_table.h"


#include "settings/numeric.h"

namespace aurelune {

namespace {

// Part of the file format: "Enabled" and "Difference" occur in several sections, so only section
// and key together identify a row.
constexpr const char* kCommon = "Common";
constexpr const char* kSingleband = "Singleband Compressor";
constexpr const char* kMultiband = "Multiband Compressor";
constexpr const char* kStereo = "Stereo";

// Sets one pointer and leaves the others null by their member initializers, which keeps the rule
// that exactly one is set; flag, whole and band do the same.
constexpr ParameterField number(SharedDouble ProcessorSettings::*m) {
    ParameterField f{};
    f.number = m;
    return f;
}
constexpr ParameterField flag(SharedFlag ProcessorSettings::*m) {
    ParameterField f{};
    f.flag = m;
    return f;
}
constexpr ParameterField whole(SharedInt32 ProcessorSettings::*m) {
    ParameterField f{};
    f.whole = m;
    return f;
}
// C++ has no pointer to member for a single array element, so the row holds a pointer to the whole
// array and the slot beside it.
constexpr ParameterField band(SharedDouble (ProcessorSettings::*m)[kBandSlots], int slot) {
    ParameterField f{};
    f.band = m;
    f.slot = slot;
    return f;
}

// The cube law's value at position 100: t = 1 gives 1/1 - 1/1000000 = 0.999999. Position 10000
// gives 0, the other end of the range.
constexpr double kAttackCap = 0.999999;
constexpr auto kLinear = ParameterScale::Linear;
constexpr auto kCube = ParameterScale::CubeLaw;
using K = ParameterKind;
using S = ProcessorSettings;

// The field name is given once and becomes both the member text and the pointer, so the two cannot
// drift apart.
#define AURELUNE_FLAG(section, key, field, value, meaning)                                   \
    {section, key, #field, K::Flag, flag(&S::field), 0, 1, 1, kLinear, value, "on/off", meaning}

// Yields one row, not several: volumes, attacks and decays have separate macros because the file
// lists all eight bands of one before the next. For b = 3 the key ends in "Band 3" and the default
// is 840 * 5 = 4200.
#define AURELUNE_BAND_ROWS(b)                                                                \
    {kMultiband, "Maximum volume - Band " #b, "bandMaximumVolume[" #b "]", K::Number,         \
     band(&S::bandMaximumVolume, b), 10, 10000, 10, kLinear, defaultBandMaximumVolume(b),     \
     "sample units", "soft limit of band " #b "'s values"}
// The step is 0 because only the linear scale uses it. The default for b = 1 is about 0.00002.
#define AURELUNE_BAND_ATTACK(b)                                                              \
    {kMultiband, "Attack speed - Band " #b, "bandAttackSpeed[" #b "]", K::Number,             \
     band(&S::bandAttackSpeed, b), 0, kAttackCap, 0, kCube, defaultBandAttackSpeed(b),        \
     "per frame", "fraction of the way back to full gain that band " #b " covers every frame"}
// Range and default are in terms of D, not of the file's text: the default 25 is saved as 101 - 25
// = 76.
#define AURELUNE_BAND_DECAY(b)                                                               \
    {kMultiband, "Decay speed - Band " #b, "bandDecaySpeed[" #b "]", K::DecaySpeed,           \
     band(&S::bandDecaySpeed, b), 1, 100, 1, kLinear, kDefaultBandDecaySpeed, "weight",       \
     "smoothing of band " #b "'s gain reduction, 1 (at once) to 100 (slowest)"}

}  // namespace

// The initializers are all constant expressions, so the table is ready before any constructor of a
// static object runs, and the ProcessorSettings constructor can rely on it. A new row needs
// kParameterCount raised and an entry in kParameterReadOrder. With fewer rows than the count the
// code still compiles, but the last rows have no pointer set.
const Parameter kParameters[kParameterCount] = {
    {kCommon, "Pre amplifier", "preAmplifier", K::Number, number(&S::preAmplifier), 0, 10, 0.01,
     kLinear, 1.0, "factor", "gain applied to every input value before the chain"},
    {kCommon, "Post amplifier", "postAmplifier", K::Number, number(&S::postAmplifier), 0, 10, 0.01,
     kLinear, 1.0, "factor", "gain applied after the chain, before dither and clipping"},
    {kCommon, "CPU usage", "cpuUsage", K::Number, number(&S::cpuUsage), 0, 1, 0.01, kLinear, 1.0,
     "refreshes per block", "meter refresh rate: 1 after every block, 0.25 every fourth, 0 never"},

    AURELUNE_FLAG(kSingleband, "Enabled", singleEnabled, 1, "the wide-band compressor runs"),
    AURELUNE_FLAG(kSingleband, "Difference", singleDifference, 0,
                  "the wide-band stage outputs only the change it makes"),
    {kSingleband, "Maximum volume", "singleMaximumVolume", K::Number,
     number(&S::singleMaximumVolume), 0, 10, 0.01, kLinear, 2.0, "factor",
     "resting gain of the wide-band compressor, toward which its gain recovers"},
    {kSingleband, "Maximum value", "singleMaximumValue", K::WholeNumber,
     whole(&S::singleMaximumValue), 0, 32767, 1, kLinear, 25000, "sample units",
     "soft limit of the wide-band compressor (full scale 32767)"},
    {kSingleband, "Attack speed", "singleAttackSpeed", K::Number, number(&S::singleAttackSpeed), 0,
     kAttackCap, 0, kCube, 1.5e-05, "per value",
     "fraction of the way back to the resting gain covered at every value"},
    {kSingleband, "Decay speed", "singleDecaySpeed", K::DecaySpeed, number(&S::singleDecaySpeed), 1,
     100, 1, kLinear, 25.0, "weight",
     "smoothing of the wide-band gain reduction, 1 (at once) to 100 (slowest)"},

    AURELUNE_FLAG(kMultiband, "Enabled", multiEnabled, 1, "the eight-band compressor processes"),
    AURELUNE_FLAG(kMultiband, "Difference", multiDifference, 0,
                  "the eight-band stage outputs only the change it makes"),
    AURELUNE_FLAG(kMultiband, "Delay enabled", multiDelayEnabled, 1,
                  "the eight-band stage keeps its delay while it is off"),
    AURELUNE_BAND_ROWS(1), AURELUNE_BAND_ROWS(2), AURELUNE_BAND_ROWS(3), AURELUNE_BAND_ROWS(4),
    AURELUNE_BAND_ROWS(5), AURELUNE_BAND_ROWS(6), AURELUNE_BAND_ROWS(7), AURELUNE_BAND_ROWS(8),
    AURELUNE_BAND_ATTACK(1), AURELUNE_BAND_ATTACK(2), AURELUNE_BAND_ATTACK(3), AURELUNE_BAND_ATTACK(4),
    AURELUNE_BAND_ATTACK(5), AURELUNE_BAND_ATTACK(6), AURELUNE_BAND_ATTACK(7), AURELUNE_BAND_ATTACK(8),
    AURELUNE_BAND_DECAY(1), AURELUNE_BAND_DECAY(2), AURELUNE_BAND_DECAY(3), AURELUNE_BAND_DECAY(4),
    AURELUNE_BAND_DECAY(5), AURELUNE_BAND_DECAY(6), AURELUNE_BAND_DECAY(7), AURELUNE_BAND_DECAY(8),

    AURELUNE_FLAG(kStereo, "Enabled", stereoEnabled, 1, "the stereo image processor processes"),
    AURELUNE_FLAG(kStereo, "Delay enabled", stereoDelayEnabled, 1,
                  "the stereo image stage keeps its delay while it is off"),
    AURELUNE_FLAG(kStereo, "Difference", stereoDifference, 0,
                  "the stereo image stage outputs only the change it makes"),
    {kStereo, "Image phase amplifier", "imagePhaseAmplifier", K::Number,
     number(&S::imagePhaseAmplifier), 0, 10, 0.01, kLinear, 0.0, "factor",
     "each channel's phase pulled toward the mid (below 1) or pushed away from it (above 1)"},
    {kStereo, "Image width amplifier", "imageWidthAmplifier", K::Number,
     number(&S::imageWidthAmplifier), 0, 10, 0.01, kLinear, 1.0, "factor",
     "scaling of the level difference between the channels: the stereo width"},
    {kStereo, "Extra phase shift", "extraPhaseShift", K::Number, number(&S::extraPhaseShift), -1, 1,
     0.01, kLinear, 0.0, "half-turns", "rotation of the right channel's phase (1 is 180 degrees)"},
    {kStereo, "Mono or stereo only", "monoOrStereoOnly", K::Number, number(&S::monoOrStereoOnly), -1,
     1, 0.01, kLinear, 0.0, "fraction",
     "above 0 removes what the channels share, below 0 draws each toward the quieter one"},
};

#undef AURELUNE_FLAG
#undef AURELUNE_BAND_ROWS
#undef AURELUNE_BAND_ATTACK
#undef AURELUNE_BAND_DECAY

// Must hold each row index exactly once, since a key left out is never loaded. The one swap is 38
// ("Difference") before 37 ("Delay enabled"); inserting a row earlier in the table shifts both.
const int kParameterReadOrder[kParameterCount] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 37, 39, 40, 41, 42};

double parameterValue(const ProcessorSettings& settings, const Parameter& parameter) {
    const ParameterField& f = parameter.field;
    // A pointer to member tests false only when null, so preAmplifier counts as set although it is
    // the record's first field.
    if (f.number) return settings.*f.number;
    if (f.flag) return static_cast<double>((settings.*f.flag).get());
    if (f.whole) return static_cast<double>((settings.*f.whole).get());
    // Reached by elimination, without a test of its own: a row with no pointer set would be
    // followed through a null pointer here.
    return (settings.*f.band)[f.slot];
}

void setParameterValue(ProcessorSettings& settings, const Parameter& parameter, double value) {
    const ParameterField& f = parameter.field;
    if (f.number) {
        settings.*f.number = value;
    } else if (f.flag) {
        // Goes through int32 first because a direct cast of an out-of-range double to an 8-bit
        // type is undefined. 257 gives 1, -1 gives 255, 0.5 gives 0, and 1e10 saturates to
        // INT32_MAX and so gives 255.
        settings.*f.flag = static_cast<std::uint8_t>(static_cast<std::uint32_t>(truncateToInt32(value)));
    } else if (f.whole) {
        // 25000.9 is stored as 25000, 3e9 as 2147483647 and NaN as 0.
        settings.*f.whole = truncateToInt32(value);
    } else {
        (settings.*f.band)[f.slot] = value;
    }
}

}  // namespace aurelune
