#include "cli/loudness_tags/loudness_gains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace aurelune::cli {

double gainDb(double loudnessLufs, double peak, double referenceLufs,
              std::optional<double> ceilingDbtp) {
    double gain = referenceLufs - loudnessLufs;
    if (ceilingDbtp && peak > 0.0) {
        const double peakDb = 20.0 * std::log10(peak);
        gain = std::min(gain, *ceilingDbtp - peakDb);
    }
    return gain;
}

int q78Of(double gainDb) {
    const double steps = std::round(gainDb * 256.0);
    return static_cast<int>(std::clamp(steps, -32768.0, 32767.0));
}

namespace {

std::string printed(const char* format, double value) {
    char text[48];
    // "-0.00" reads as a cut to a player that parses the sign: print zero as zero.
    if (std::fabs(value) < 0.005 && format[1] == '.' && format[2] == '2') value = 0.0;
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string gainText(double gainDb) { return printed("%.2f dB", gainDb); }
std::string peakText(double peak) { return printed("%.6f", peak); }
std::string referenceText(double referenceLufs) { return printed("%.2f LUFS", referenceLufs); }
std::string q78Text(int q78) { return std::to_string(q78); }

}  // namespace aurelune::cli
