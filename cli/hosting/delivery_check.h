#pragma once
// A delivered file measured as written: decoded back (the encoder's own
// changes included: a lossy codec's peaks, the loudness its low-pass takes)
// and measured for its integrated loudness (ITU-R BS.1770) and its true
// peak, found apart from the delivery limiter's detector and the meters,
// as near to an ideal reconstruction as matters: the stream taken to 4x by
// libsoxr, its passband to 99.5 % of Nyquist (where a lossy encoder leaves
// content that short interpolators miss), then refined to 16x around the
// points near the peak (delivery_check.cpp). Several files (a gapless
// album) measure as the one programme they make in a row, their true peak
// the largest.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace aurelune::cli {

struct FileFigures {
    std::optional<double> loudnessLufs;  // none: too short or too quiet to measure
    double truePeakDbtp = -HUGE_VAL;     // -inf: silence
};

// Throws CliError when a file cannot be read back.
// Measured at the files' own rate (the encoder's).
FileFigures measureWrittenFiles(const std::vector<std::string>& paths, int channels);

// What a delivery promised, and whether the figures keep it: the loudness
// within 0.1 LU of the target by any BS.1770 meter (ffmpeg's ebur128 and
// this one read up to a hundredth apart, so 0.09 by this one; a loudness
// that cannot be measured cannot miss), the true peak at or under the
// ceiling.
struct DeliveryPromise {
    std::optional<double> targetLufs;  // none: the ceiling alone (--true-peak)
    double ceilingDbtp = -1.0;
};
constexpr double kLoudnessTolerance = 0.1;   // LU
constexpr double kMeterAgreement = 0.01;     // LU
bool meetsTarget(const DeliveryPromise& promise, const FileFigures& figures);
bool meetsCeiling(const DeliveryPromise& promise, const FileFigures& figures);

}  // namespace aurelune::cli
