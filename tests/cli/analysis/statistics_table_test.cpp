// The demo's table of whole-file levels.

#include "cli/analysis/statistics_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace aurelune::cli {
namespace {

constexpr double kMinusInfinity = -INFINITY;

TEST(StatisticsTable, HasOneAlignedLinePerFileAndShowsSilenceAsMinusInfinity) {
    const std::string table = formatStatisticsTable(
        {{"a.wav", {-1.5, -12.25, 0.5, -13.0}},
         {"longer-name.wav", {kMinusInfinity, kMinusInfinity, 0.0, kMinusInfinity}}});
    EXPECT_EQ(table,
              "file              peak dBFS    RMS dBFS   correlation   mono RMS dBFS\n"
              "a.wav                 -1.50      -12.25         0.500          -13.00\n"
              "longer-name.wav        -inf        -inf         0.000            -inf\n");
}

}  // namespace
}  // namespace aurelune::cli
