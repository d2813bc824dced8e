// The loudness search's rule on programmes whose loudness for each gain is
// a known curve (what a limiter under a ceiling makes of them, in shape):
// where the target can be reached at a fair price the search reaches it;
// where more gain buys little loudness it stops, at a gain where 1 dB more
// would indeed buy less than 0.1 LU, and not far below it; at any cost it
// goes on.

#include "cli/hosting/gain_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

namespace aurelune::cli {
namespace {

constexpr double kUnlimited = -20.0;  // LUFS of the programme at no gain

// Limited loudness for a gain, dB -> LUFS.
using Curve = std::function<double(double)>;

// Loud enough to need the limiter from `knee` dB of gain on; beyond it each
// dB buys `slope` LU (a hard knee).
Curve kneeCurve(double knee, double slope) {
    return [=](double g) { return kUnlimited + (g < knee ? g : knee + slope * (g - knee)); };
}

// A soft knee: the slope falls smoothly from 1 to 0 past `knee` over
// `width` dB (drums under a limiter: every dB buys less than the last).
Curve saturatingCurve(double knee, double width) {
    return [=](double g) {
        const double over = g - knee;
        return kUnlimited + (over < 0 ? g : knee + width * (1.0 - std::exp(-over / width)));
    };
}

struct Found {
    double gain;
    double lufs;
    bool bounded;
    int tries;
};

Found search(const Curve& curve, double target, bool atAnyCost) {
    GainSearch s(target, kUnlimited, atAnyCost);
    while (!s.done()) s.reached(curve(s.nextGain()));
    // What was kept is what its gain reaches.
    EXPECT_DOUBLE_EQ(s.bestLufs(), curve(s.bestGain()));
    return {s.bestGain(), s.bestLufs(), s.stoppedByBound(), s.tries()};
}

struct Reachable {
    const char* name;
    Curve curve;
    double target;
};

void PrintTo(const Reachable& c, std::ostream* out) { *out << c.name; }

class ReachesTheTarget : public ::testing::TestWithParam<Reachable> {};

TEST_P(ReachesTheTarget, WithinThePromisedFigure) {
    const Reachable& c = GetParam();
    for (bool atAnyCost : {false, true}) {
        const Found found = search(c.curve, c.target, atAnyCost);
        EXPECT_LE(std::fabs(found.lufs - c.target), GainSearch::kAim) << found.gain << " dB";
        EXPECT_FALSE(found.bounded);
        EXPECT_LE(found.tries, GainSearch::kMostTries);
    }
}

const Reachable kReachable[] = {
    // The limiter idle: the first gain is the answer.
    {"NoLimiting", kneeCurve(100.0, 1.0), -14.0},
    // The limiter takes some loudness, each dB still buys most of a dB.
    {"GentleLimiting", kneeCurve(3.0, 0.8), -12.0},
    {"SoftKneeWellBeforeItFlattens", saturatingCurve(4.0, 6.0), -14.0},
    // 0.08 LU a dB at the target, but the last step is under a dB.
    {"LastFractionOfADbAtASteepPrice", kneeCurve(5.95, 0.08), -14.0},
    // Quieter than asked: the gain goes down, whatever a dB buys up there.
    {"ComingDown", kneeCurve(-10.0, 0.3), -32.0},
};

INSTANTIATE_TEST_SUITE_P(Curves, ReachesTheTarget, ::testing::ValuesIn(kReachable),
                         [](const auto& tested) { return std::string(tested.param.name); });

struct Unreachable {
    const char* name;
    Curve curve;
    double target;
    double worthUpTo;  // the gain past which 1 dB buys less than 0.1 LU, dB (at least the first gain)
};

void PrintTo(const Unreachable& c, std::ostream* out) { *out << c.name; }

class StopsWhereGainBuysLittle : public ::testing::TestWithParam<Unreachable> {};

TEST_P(StopsWhereGainBuysLittle, AndKeepsTheBestUnderTheBound) {
    const Unreachable& c = GetParam();
    const Found found = search(c.curve, c.target, false);
    SCOPED_TRACE(::testing::Message() << "gain " << found.gain << " dB, " << found.lufs << " LUFS, "
                                      << found.tries << " tries");
    EXPECT_TRUE(found.bounded);
    EXPECT_LE(found.tries, GainSearch::kMostTries);
    EXPECT_LT(found.lufs, c.target - GainSearch::kCloseEnough);
    // Never less than the gain that reaches the target without the limiter.
    EXPECT_GE(found.gain, c.target - kUnlimited - 1e-9);
    // One more dB would have bought less than the bound asks (a little
    // over it: the search halves its steps down to 1 dB, not to nothing).
    EXPECT_LT(c.curve(found.gain + 1.0) - found.lufs, GainSearch::kLeastWorth + 0.1);
    // And it stopped within a step of 1 dB of the bound, on either side.
    EXPECT_GE(found.gain, c.worthUpTo - GainSearch::kFinestStep);
    EXPECT_LE(found.gain, c.worthUpTo + GainSearch::kFinestStep);

    // At any cost the gain goes on up to what the curve allows.
    const Found anyCost = search(c.curve, c.target, true);
    EXPECT_FALSE(anyCost.bounded);
    EXPECT_GT(anyCost.gain, found.gain + 1.0);
    EXPECT_GT(anyCost.lufs, found.lufs);
}

const Unreachable kUnreachable[] = {
    // Sparse clicks: the limiter takes nearly every dB there is.
    {"Clicks", kneeCurve(-5.0, 0.02), -14.0, 6.0},
    // Drums: a dB buys 0.05 LU from the first gain on.
    {"DrumsPastTheKneeAtOnce", kneeCurve(2.0, 0.05), -9.0, 11.0},
    // A soft knee: the slope falls to 0.1 at knee + width * ln 10.
    {"SoftKnee", saturatingCurve(3.0, 4.0), -13.2, 3.0 + 4.0 * std::log(10.0)},
    // Near the target, but the step there is many dB at 0.1 LU each.
    {"JustShortAtAHighPrice", kneeCurve(9.0, 0.05), -10.0, 10.0},
};

INSTANTIATE_TEST_SUITE_P(Curves, StopsWhereGainBuysLittle, ::testing::ValuesIn(kUnreachable),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(GainSearch, AtAnyCostReachesATargetThatCostsManyDb) {
    // 0.05 LU a dB past the knee: 19 dB of limiting for the last LU.
    const Found bounded = search(kneeCurve(5.0, 0.05), -14.0, false);
    const Found anyCost = search(kneeCurve(5.0, 0.05), -14.0, true);
    EXPECT_TRUE(bounded.bounded);
    EXPECT_DOUBLE_EQ(bounded.gain, 6.0);  // the first gain: the next dB buys 0.05 LU
    EXPECT_NEAR(anyCost.lufs, -14.0, GainSearch::kAim);
    EXPECT_NEAR(anyCost.gain, 25.0, 0.2);
}

TEST(GainSearch, TheGainStaysWithinItsRange) {
    // A curve that never gets louder: at any cost the gain ends at the top
    // of its range, no further.
    const Found anyCost = search(kneeCurve(-5.0, 0.0), -9.0, true);
    EXPECT_LE(anyCost.gain, GainSearch::kLargestGain);
    EXPECT_LE(anyCost.tries, GainSearch::kMostTries);
}

}  // namespace
}  // namespace aurelune::cli
