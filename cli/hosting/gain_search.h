#pragma once
// The search for the gain that brings a programme, limited under its
// ceiling, to a target loudness (process --loudness). Each try is the whole
// programme limited at one gain and measured (BS.1770 integrated loudness);
// the search only proposes the gains and judges what they reached.
//
// The first try is the gain that reaches the target without the limiter
// (the target minus the unlimited loudness). The limiter takes loudness away
// from peaky programme, so the next tries correct the gain by what the last
// two reached (a secant), until within kAim LU of the target or kMostTries
// tries. The run promises kCloseEnough (and warns beyond it); the aim is
// closer so that another BS.1770 meter, rounding and gating in its own way,
// reads the output within the promise too.
//
// Beyond that first gain, more gain is worth giving only while it makes the
// programme louder rather than the limiter work harder: a try above the
// loudest one kept so far (short of the target) whose step up bought less
// than kLeastWorth LU a dB, and would not reach the target within
// kFinestStep dB (at the slope it found), is past that bound and is not kept; the search then halves the step,
// down to kFinestStep dB, and keeps the try nearest the target under the
// bound. So the gain stops rising where 1 dB more would buy less than
// 0.1 LU (9 dB more limiting for each LU) and still not reach the target: a drum track or sparse clicks stay
// near the first gain, short of the target, instead of taking 40 dB of
// limiting for the last LU. A step up is at most kLargestStepUp dB. With
// `atAnyCost` every try counts and only the gain's range (+-kLargestGain dB)
// bounds the search.
//
// Units: loudness in LUFS, gains in dB.

#include <limits>
#include <optional>

namespace aurelune::cli {

class GainSearch {
public:
    static constexpr double kCloseEnough = 0.03;    // LU: promised
    static constexpr double kAim = 0.01;            // LU
    static constexpr double kLeastWorth = 0.1;      // LU a dB of gain
    static constexpr double kFinestStep = 1.0;      // dB
    static constexpr double kLargestStepUp = 6.0;   // dB
    static constexpr double kLargestGain = 60.0;    // dB either way
    static constexpr int kMostTries = 8;

    // `firstGain`: the first gain to try (a try again near the gain an
    // earlier search found); none: the difference to the unlimited loudness.
    GainSearch(double targetLufs, double unlimitedLufs, bool atAnyCost,
               std::optional<double> firstGain = std::nullopt);

    // Whether another try is wanted, and at what gain.
    bool done() const { return done_; }
    double nextGain() const { return next_; }

    // What the try at nextGain() reached. Returns whether that try is now
    // the one to keep (the nearest the target under the bound).
    bool reached(double lufs);

    // The try kept: its gain and loudness (before any: the first gain, and
    // the unlimited loudness).
    double bestGain() const { return bestGain_; }
    double bestLufs() const { return bestLufs_; }
    // Whether the kept try is short of the target because more gain would
    // have bought too little loudness (not because the tries ran out).
    bool stoppedByBound() const { return roof_ < kInfinity && bestLufs_ < target_ - kCloseEnough; }
    int tries() const { return tries_; }

private:
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();

    double target_;
    bool atAnyCost_;
    double next_;
    bool done_ = false;
    int tries_ = 0;
    // The last try (at first: no gain, unlimited), for the secant.
    double lastGain_ = 0.0;
    double lastLufs_;
    // The loudest try kept that is short of the target, and the lowest
    // gain found past the bound.
    bool haveFloor_ = false;
    double floorGain_ = 0.0;
    double floorLufs_ = 0.0;
    double highestKept_ = -kInfinity;
    double roof_ = kInfinity;
    double bestGain_;
    double bestLufs_;
    double bestError_ = kInfinity;
};

}  // namespace aurelune::cli
