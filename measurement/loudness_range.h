#pragma once
// Loudness range (EBU Tech 3342) from short-term loudness values taken every
// 100 ms: values below -70 LUFS are dropped, then those more than 20 LU below
// the power mean of the rest; the range is the spread between the 10th and
// the 95th percentile of what is left (ranked as in loudness_range.cpp). The values go into a histogram of
// 0.01 LU steps from -70 to +10 LUFS, so memory is fixed whatever the length.
//
// libebur128 computes a loudness range too, but from one short-term value a
// second; at ten a second, as the EBU's own meters and ffmpeg do, short or
// dynamic programme reads the same here as there.

#include <vector>

#include <optional>

namespace aurelune::measurement {

class LoudnessRange {
public:
    LoudnessRange();
    void add(double shortTermLufs);
    // None until a value above the absolute gate has come.
    std::optional<double> rangeLu() const;

private:
    std::vector<long long> counts_;
    double powerSum_ = 0.0;  // of the values above the absolute gate
    long long gated_ = 0;
};

}  // namespace aurelune::measurement
