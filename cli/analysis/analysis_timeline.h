#pragma once
// The series behind the picture of `process --plot`, collected while the
// file runs: per 100 ms step of the input the short-term loudness and the
// correlation sums of both sides, the output's values at full scale, and the
// chain's gains sampled after every block. At most `capacity` points are
// kept: when the file outgrows them, neighbours merge in pairs and a point
// covers twice the time, so an hour costs the memory of a few minutes.
//
// Merging keeps what a reader looks for: loudness as the power mean, the
// correlation from the summed products, full-scale values summed, and the
// lowest gain (the deepest reduction) of the span.

#include <cstddef>
#include <vector>

#include "cli/analysis/loudness_analysis.h"
#include "cli/hosting/gain_snapshot.h"
#include "cli/picture/gain_picture.h"

namespace aurelune::cli {

static_assert(kPictureBands == kMeteredBands, "the picture draws every band the meters show");

class AnalysisTimeline {
public:
    explicit AnalysisTimeline(std::size_t capacity = 2000);

    void input(const LoudnessStep& step);
    void output(const LoudnessStep& step);
    // The gains after a block that began in the 100 ms step `step`.
    void gains(long long step, const GainSnapshot& snapshot);
    // The delivery limiter's lowest gain over frames that began in `step`.
    void limiter(long long step, double gainDb);

    long long stepsPerPoint() const { return stepsPerPoint_; }
    std::size_t points() const { return points_.size(); }

    // The series for the picture (title, subtitle, labels and the input's
    // length are the caller's).
    GainPicture picture() const;

private:
    struct Side {
        double shortTermPower = 0.0;  // sum of 10^(L/10) of the steps
        int steps = 0;
        double sumLeftSquared = 0.0, sumRightSquared = 0.0, sumLeftRight = 0.0;
        void add(const LoudnessStep& step);
        void merge(const Side& other);
    };
    struct Point {
        Side input, output;
        long long outputFullScale = 0;
        bool hasGains = false;
        GainSnapshot lowest{};
        bool hasLimiter = false;
        double limiterGainDb = 0.0;
        void merge(const Point& other);
    };
    Point& at(long long step);

    std::size_t capacity_;
    long long stepsPerPoint_ = 1;
    std::vector<Point> points_;
};

}  // namespace aurelune::cli
