/*
 * Compares two settings records field by field and reports each difference under the field's name.
 * Tables pair a name with a pointer to a member, one table per kind of field, and the comparison
 * walks them, reading the same member from both records. The tolerance applies to the doubles;
 * flags and the whole number must match exactly. Failures are non-fatal, so one call can list
 * several differing fields.
 */
#include "settings_test_support.h"

#include <gtest/gtest.h>

namespace aurelune::test {

namespace {

struct DoubleField {
    const char* name;
    SharedDouble ProcessorSettings::*field;
};
struct FlagField {
    const char* name;
    SharedFlag ProcessorSettings::*field;
};
// Points to the whole array of a band field; the slot is picked after the pointer has been applied
// to a record.
struct BandField {
    const char* name;
    SharedDouble (ProcessorSettings::*field)[kBandSlots];
};

// A field added to ProcessorSettings is not compared until it is listed in the table of its kind.
const DoubleField kDoubles[] = {
    {"preAmplifier", &ProcessorSettings::preAmplifier},
    {"postAmplifier", &ProcessorSettings::postAmplifier},
    {"cpuUsage", &ProcessorSettings::cpuUsage},
    {"singleMaximumVolume", &ProcessorSettings::singleMaximumVolume},
    {"singleAttackSpeed", &ProcessorSettings::singleAttackSpeed},
    {"singleDecaySpeed", &ProcessorSettings::singleDecaySpeed},
    {"imagePhaseAmplifier", &ProcessorSettings::imagePhaseAmplifier},
    {"imageWidthAmplifier", &ProcessorSettings::imageWidthAmplifier},
    {"extraPhaseShift", &ProcessorSettings::extraPhaseShift},
    {"monoOrStereoOnly", &ProcessorSettings::monoOrStereoOnly},
};
const FlagField kFlags[] = {
    {"singleEnabled", &ProcessorSettings::singleEnabled},
    {"singleDifference", &ProcessorSettings::singleDifference},
    {"multiEnabled", &ProcessorSettings::multiEnabled},
    {"multiDifference", &ProcessorSettings::multiDifference},
    {"multiDelayEnabled", &ProcessorSettings::multiDelayEnabled},
    {"stereoEnabled", &ProcessorSettings::stereoEnabled},
    {"stereoDifference", &ProcessorSettings::stereoDifference},
    {"stereoDelayEnabled", &ProcessorSettings::stereoDelayEnabled},
};
const BandField kBands[] = {
    {"bandMaximumVolume", &ProcessorSettings::bandMaximumVolume},
    {"bandAttackSpeed", &ProcessorSettings::bandAttackSpeed},
    {"bandDecaySpeed", &ProcessorSettings::bandDecaySpeed},
};

void expectNear(const std::string& name, double expected, double actual, double tolerance) {
    // A tolerance of 0 asks for exact equality. NaN fails on either path, as it equals nothing,
    // itself included.
    if (tolerance == 0.0) {
        EXPECT_EQ(expected, actual) << name;
    } else {
        EXPECT_NEAR(expected, actual, tolerance) << name;
    }
}

}  // namespace

void expectSameSettings(const ProcessorSettings& expected, const ProcessorSettings& actual,
                        double tolerance) {
    for (const DoubleField& f : kDoubles) {
        expectNear(f.name, (expected.*f.field).get(), (actual.*f.field).get(), tolerance);
    }
    for (const FlagField& f : kFlags) {
        // Braces allow only a conversion to int that cannot lose a value.
        EXPECT_EQ(int{(expected.*f.field).get()}, int{(actual.*f.field).get()}) << f.name;
    }
    EXPECT_EQ(expected.singleMaximumValue.get(), actual.singleMaximumValue.get())
        << "singleMaximumValue";
    for (const BandField& f : kBands) {
        // Starts at slot 0, which has no key in the file, so a load that disturbs it is caught as
        // well.
        for (int b = 0; b < kBandSlots; ++b) {
            expectNear(std::string(f.name) + "[" + std::to_string(b) + "]",
                       (expected.*f.field)[b].get(), (actual.*f.field)[b].get(), tolerance);
        }
    }
}

}  // namespace aurelune::test
