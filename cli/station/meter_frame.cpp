#include "cli/station/meter_frame.h"

#include <cmath>
#include <cstdio>

namespace aurelune::cli::station {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

const char* const kNames[kMeterCount] = {
    "inputPeakLeft", "inputPeakRight", "outputPeakLeft", "outputPeakRight",
    "inputPhaseCancellation", "processedPhaseCancellation", "inputLevelDifference", "processedLevelDifference",
    "singleGain",
    "bandGainLeft[1]", "bandGainRight[1]", "bandGainLeft[2]", "bandGainRight[2]",
    "bandGainLeft[3]", "bandGainRight[3]", "bandGainLeft[4]", "bandGainRight[4]",
    "bandGainLeft[5]", "bandGainRight[5]", "bandGainLeft[6]", "bandGainRight[6]",
    "bandGainLeft[7]", "bandGainRight[7]", "bandGainLeft[8]", "bandGainRight[8]"};

}  // namespace

int meterBar(double value) {
    const double shifted = value + 0.5;
    if (!(shifted > -2147483648.0 && shifted < 2147483648.0)) return 0;
    return static_cast<int>(shifted);
}

const char* meterName(int index) { return kNames[index]; }

MeterPosition meterPosition(const StationFigures& f, int index) {
    if (index < 4) {
        const double peak = index < 2 ? f.inputPeak[index].load(kRelaxed) : f.outputPeak[index - 2].load(kRelaxed);
        return {meterBar(peak * 0.01), 327};
    }
    if (index < 8) {
        const std::atomic<double>* stereo[4] = {&f.inputPhaseCancellation, &f.processedPhaseCancellation,
                                                 &f.inputLevelDifference, &f.processedLevelDifference};
        return {meterBar(stereo[index - 4]->load(kRelaxed) * 100.0), 100};
    }
    if (index == 8)
        return {meterBar(f.singleGain.load(kRelaxed) * 100.0), meterBar(f.singleMaximumVolume.load(kRelaxed) * 100.0)};
    const int band = (index - 9) / 2;
    const int channel = (index - 9) % 2;
    const double target = f.bandTargetGain[band].load(kRelaxed);
    const double gain = f.bandGain[band][channel].load(kRelaxed);
    return {meterBar(100.0 * target - 100.0 * (target - gain)), meterBar(100.0 * target)};
}

std::string meterFrameJson(const StationFigures& figures, double seconds) {
    // Positions and ranges in the window's order (the names are in
    // /api/controls' "meters"): a frame of a few hundred bytes, made once
    // for every client.
    std::string positions = "{\"p\":[";
    std::string ranges = "],\"r\":[";
    char item[96];
    for (int i = 0; i < kMeterCount; ++i) {
        const MeterPosition m = meterPosition(figures, i);
        std::snprintf(item, sizeof item, "%s%d", i == 0 ? "" : ",", m.position);
        positions += item;
        std::snprintf(item, sizeof item, "%s%d", i == 0 ? "" : ",", m.range);
        ranges += item;
    }
    const double gain = figures.deliveryGain.load(kRelaxed);
    const double reduction = gain > 0.0 && std::isfinite(gain) ? -20.0 * std::log10(gain) : 0.0;
    std::snprintf(item, sizeof item, "],\"limiter\":%.2f,\"onAir\":%d,\"seconds\":%.3f}",
                  reduction <= 0.0 ? 0.0 : reduction, figures.onAir.load(kRelaxed), seconds);
    return positions + ranges + item;
}

}  // namespace aurelune::cli::station
