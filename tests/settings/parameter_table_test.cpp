// The table of parameters against the record it describes and the file it
// drives: every field exactly once, the defaults, and the two key orders.

#include "settings/parameter_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "settings/processor_settings.h"
#include "settings_test_support.h"

namespace aurelune {
namespace {

// How many of the table's parameters are non-zero in a record.
int nonZeroParameters(const ProcessorSettings& s) {
    int count = 0;
    // Each comparison adds 0 or 1, so the sum is a count. Only storage that some row of the table
    // describes is seen here.
    for (const Parameter& p : kParameters) count += parameterValue(s, p) != 0.0;
    return count;
}

TEST(ParameterTable, EveryRowIsItsOwnKeyAndItsOwnField) {
    // Strings rather than the table's pointers, so that two rows with equal text clash wherever
    // their literals are stored. A section and key count as one pair, so the same key may stand in
    // two sections.
    std::set<std::pair<std::string, std::string>> keys;
    std::set<std::string> members;
    for (const Parameter& p : kParameters) {
        SCOPED_TRACE(p.member);
        EXPECT_TRUE(keys.insert({p.section, p.key}).second) << "key used twice";
        EXPECT_TRUE(members.insert(p.member).second) << "member named twice";
        const ParameterField& f = p.field;
        // Each comparison counts as 0 or 1, so a sum of 1 means that exactly one of the four kinds
        // of field is set.
        EXPECT_EQ((f.number != nullptr) + (f.flag != nullptr) + (f.whole != nullptr) + (f.band != nullptr), 1);
        if (f.band) {
            // Slot 0 exists in the band arrays but may have no row, so rows start at slot 1.
            EXPECT_GE(f.slot, 1);
            EXPECT_LE(f.slot, kBandCount);
        }
        // Writing this row alone moves this row alone.
        ProcessorSettings s = zeroSettings();
        // Starting from all zeros, a count of 1 shows that no other row shares this storage, and
        // reading 1.0 back shows that the value landed in this row's own field.
        setParameterValue(s, p, 1.0);
        EXPECT_EQ(nonZeroParameters(s), 1);
        EXPECT_EQ(parameterValue(s, p), 1.0);
        // No row reaches slot 0, so the count above would miss a stray write there, such as one
        // from a slot that is off by one.
        EXPECT_EQ(s.bandMaximumVolume[0].get(), 0.0);
        EXPECT_EQ(s.bandAttackSpeed[0].get(), 0.0);
        EXPECT_EQ(s.bandDecaySpeed[0].get(), 0.0);
        // The default lies in the window's range.
        EXPECT_GE(p.defaultValue, p.minimum);
        EXPECT_LE(p.defaultValue, p.maximum);
        EXPECT_GT(std::string(p.unit).size(), 0u);
        EXPECT_GT(std::string(p.meaning).size(), 10u);
    }
    EXPECT_EQ(keys.size(), 43u);
}

TEST(ParameterTable, AFreshRecordHoldsTheDefaultsBandSlotsIncluded) {
    ProcessorSettings fresh;
    for (const Parameter& p : kParameters) EXPECT_EQ(parameterValue(fresh, p), p.defaultValue) << p.member;
    // The band defaults worked out on their own, slot 0 included.
    ProcessorSettings bands = zeroSettings();
    test::setDefaultBands(bands);
    for (int b = 0; b < kBandSlots; ++b) {
        EXPECT_EQ(fresh.bandMaximumVolume[b].get(), bands.bandMaximumVolume[b].get()) << b;
        EXPECT_EQ(fresh.bandAttackSpeed[b].get(), bands.bandAttackSpeed[b].get()) << b;
        EXPECT_EQ(fresh.bandDecaySpeed[b].get(), bands.bandDecaySpeed[b].get()) << b;
    }
    // The tests that count changed rows rely on this starting point of zero.
    EXPECT_EQ(nonZeroParameters(zeroSettings()), 0);
}

TEST(ParameterTable, CopyMovesEveryFieldBandSlotZeroIncluded) {
    ProcessorSettings from = zeroSettings();
    // Row i is given i + 1, so row 0 gets 1: no row is given zero, which would hide a skipped
    // field, and no two get the same number, which would hide a swap.
    for (int i = 0; i < kParameterCount; ++i) setParameterValue(from, kParameters[i], i + 1.0);
    // The loop above cannot reach slot 0, so it is filled by hand, with fractions that differ from
    // the loop's whole numbers.
    from.bandMaximumVolume[0] = 0.5;
    from.bandAttackSpeed[0] = 0.25;
    from.bandDecaySpeed[0] = 0.125;
    ProcessorSettings to = zeroSettings();
    copySettings(from, to);
    test::expectSameSettings(from, to);
}

TEST(ParameterTable, ALoadReadsInTheWriteOrderButForTwoStereoKeys) {
    std::vector<int> order(kParameterReadOrder, kParameterReadOrder + kParameterCount);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // An assertion, because the loop below indexes the table with these entries and must not run
    // with one out of range.
    for (int i = 0; i < kParameterCount; ++i) ASSERT_EQ(sorted[i], i) << "not a permutation";
    for (int i = 0; i < kParameterCount; ++i) {
        const Parameter& p = kParameters[order[i]];
        if (std::string(p.section) != "Stereo" || i < 37 || i > 38) {
            EXPECT_EQ(order[i], i);
        }
    }
    // With every other position fixed, this means order[37] is 38 and order[38] is 37: a load
    // reads "Difference" first, while the table has "Delay enabled" first.
    EXPECT_STREQ(kParameters[order[37]].key, "Difference");
    EXPECT_STREQ(kParameters[order[38]].key, "Delay enabled");
    EXPECT_STREQ(kParameters[37].key, "Delay enabled");
    EXPECT_STREQ(kParameters[38].key, "Difference");
}

}  // namespace
}  // namespace aurelune
