#pragma once
// The table of the 43 parameters: one row per key of the settings file, in
// the order a save writes them. It drives the record's defaults, zeroing and
// copying, the load and the save of the settings file, and it is what other
// hosts and tools read to list, describe or expose the parameters (units,
// ranges, meanings).
//
// Band slot 0 of the three band arrays has no key and so no row; the record's
// operations below carry it along on their own.

#include <cstdint>

#include "settings/processor_settings.h"

namespace aurelune {

// How a value appears in the settings file and what it holds.
enum class ParameterKind : std::uint8_t {
    Flag,         // 0 or 1 in the file; read like atoi, low 8 bits kept
    Number,       // a double in plain decimal
    WholeNumber,  // a 32-bit integer, read as a number and truncated toward zero
    DecaySpeed,   // a weight D of 1 ... 100, written as 101 - D
};

// How the window's slider moves through the range.
enum class ParameterScale : std::uint8_t {
    Linear,   // even steps of `step`
    CubeLaw,  // position p of 0 ... 10000 stands for 1/t^3 - 1/100^3, t = p/100
};

// Where a parameter lives in ProcessorSettings: one plain field or one slot of
// a band array. Exactly one of the four pointers is set.
struct ParameterField {
    SharedDouble ProcessorSettings::*number = nullptr;
    SharedFlag ProcessorSettings::*flag = nullptr;
    SharedInt32 ProcessorSettings::*whole = nullptr;
    SharedDouble (ProcessorSettings::*band)[kBandSlots] = nullptr;
    int slot = 0;  // band slot 1 ... 8 when `band` is set
};

struct Parameter {
    const char* section;  // settings-file section, e.g. "Multiband Compressor"
    const char* key;      // settings-file key, e.g. "Attack speed - Band 3"
    const char* member;   // the field in ProcessorSettings, e.g. "bandAttackSpeed[3]"
    ParameterKind kind;
    ParameterField field;
    // What the window gives: minimum, maximum, step (Linear) or scale.
    double minimum;
    double maximum;
    double step;
    ParameterScale scale;
    double defaultValue;  // in the record's own terms (a decay speed as D)
    const char* unit;     // "factor", "sample units", "per value", ...
    const char* meaning;  // one line of plain English
};

constexpr int kParameterCount = 43;

// Every parameter in the order a save writes them (section by section:
// "Common", "Singleband Compressor", "Multiband Compressor", "Stereo").
extern const Parameter kParameters[kParameterCount];

// Indices into kParameters in the order a load reads them: the same, except
// that the "Stereo" section reads "Difference" before "Delay enabled".
extern const int kParameterReadOrder[kParameterCount];

// The value of one parameter of a record as a double (a flag as 0 ... 255, the
// whole number exactly), and the write of one: a flag takes the low 8 bits of
// the value's integer part, the whole number the value truncated toward zero.
double parameterValue(const ProcessorSettings& settings, const Parameter& parameter);
void setParameterValue(ProcessorSettings& settings, const Parameter& parameter, double value);

}  // namespace aurelune
