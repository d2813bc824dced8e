#pragma once
// What `process --plot` draws, as plain numbers over time: every series has
// one value per point, and a point covers `secondsPerPoint` of the input
// (0.1 s, or a multiple of it for long files, so the picture's data stays
// bounded whatever the file's length).
//
// Gains are in dB against their resting value: a band's gain against its
// target gain (1.0), the wide-band gain against its maximum volume; 0 dB at
// rest, negative while the stage takes level away. Each point holds the
// lowest gain the chain published in its span, once per block.

#include <array>
#include <string>
#include <vector>

namespace aurelune::cli {

constexpr int kPictureBands = 8;

// Fixed size of the picture: pixels for PNG, points for SVG and PDF.
constexpr int kPictureWidth = 1200;
constexpr int kPictureHeight = 900;

struct GainPicture {
    std::string title;     // what went through, "in.wav -> out.wav"
    std::string subtitle;  // the figures of both sides, one line
    double secondsPerPoint = 0.1;
    double seconds = 0.0;  // of the input
    std::vector<double> inputShortTermLufs;  // -inf where silent, NaN before the first value
    std::vector<double> outputShortTermLufs;
    std::vector<double> inputCorrelation;    // NaN where not measurable
    std::vector<double> outputCorrelation;
    std::vector<long long> outputFullScale;  // values at full scale in the point
    bool hasGains = false;                   // false: the chain's meters were not available
    std::array<std::string, kPictureBands> bandLabels;  // "1 · 100 Hz"
    // [band][channel][point], channel 0 left, 1 right (a mono file: both the same)
    std::array<std::array<std::vector<double>, 2>, kPictureBands> bandGainDb;
    std::vector<double> wideBandGainDb;
    // The delivery limiter's gain (0 dB or less), when it ran.
    bool hasLimiter = false;
    std::vector<double> limiterGainDb;
    std::string gainNote;  // why the gains are missing, or a doubt about them
};

}  // namespace aurelune::cli
