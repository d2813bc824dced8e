#include "ui/settings_controls.h"

#include <cmath>
#include <cstdio>

#include "settings/numeric.h"
#include "ui/control_map.h"
#include "ui/switch_boxes.h"
#include "ui/window_messages.h"

namespace aurelune {

namespace {

using namespace controls;

constexpr double kAttackScale = 100;
constexpr double kAttackCap = 0.999999;
// Held in single precision on purpose: with it the decay label shows 101 - D
// for every whole D (a double 0.01 would make some labels one lower).
constexpr float kDecayStep = 0.01f;

void setLabel(ws::Window window, int labelId, const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    ws::setItemText(window, labelId, text);
}

void setLabel(ws::Window window, int labelId, const char* format, int whole, int fraction) {
    char text[64];
    std::snprintf(text, sizeof text, format, whole, fraction);
    ws::setItemText(window, labelId, text);
}

double decayShownValue(double decay) { return 1.01 - decay * static_cast<double>(kDecayStep); }

double readDecaySlider(ws::Window window, int sliderId) {
    const auto p = static_cast<int>(ws::sendItemMessage(window, sliderId, msg::kTrackbarGetPos, 0, 0));
    return truncateToInt32(101.0 - (100 - p) * 0.01 * 100.0);
}

double limitDecay(double d) {
    if (d < 1.0) return 1.0;
    if (d > 100.0) return 100.0;
    return d;
}

int position(ws::Window window, int sliderId) {
    return static_cast<int>(ws::sendItemMessage(window, sliderId, msg::kTrackbarGetPos, 0, 0));
}

}  // namespace

void syncSlider(ws::Window window, int sliderId, int labelId, double u, double s, bool inverted,
                const char* format, int m, double& shown) {
    if (u == shown) return;
    ws::sendItemMessage(window, sliderId, msg::kTrackbarSetRangeMin, 0, 0);
    ws::sendItemMessage(window, sliderId, msg::kTrackbarSetRangeMax, 0, truncateToInt32(100 * s));
    ws::sendItemMessage(window, sliderId, msg::kTrackbarSetTicFreq, s <= 20 ? 100 : 1000, 0);
    const std::int32_t pos =
        inverted ? truncateToInt32(100 * (s - u) + 0.5) : truncateToInt32(100 * u + 0.5);
    ws::sendItemMessage(window, sliderId, msg::kTrackbarSetPos, 1, pos);
    if (labelId != noLabelId) {
        if (format[0] == ' ') {
            setLabel(window, labelId, format, truncateToInt32(m * u));
        } else {
            setLabel(window, labelId, format, truncateToInt32(u), truncateToInt32(m * u) % m);
        }
    }
    shown = u;
}

void syncAttackSlider(ws::Window window, int sliderId, int labelId, double v, double s,
                      const char* format, int m, double& shown) {
    if (v == shown) return;
    const double u = s - 1 / std::pow(v + 1 / (s * (s * s)), 1.0 / 3.0);
    syncSlider(window, sliderId, noLabelId, u, s, true, format, m, shown);
    setLabel(window, labelId, format, truncateToInt32(m * v) % m);
    shown = v;
}

double readAttackSlider(ws::Window window, int sliderId, double s, double cap) {
    const int p = position(window, sliderId);
    const double t = s - (truncateToInt32(100 * s) - p) * 0.01;
    // The top position stands for an infinite speed, which the cap turns into 0.999999.
    if (t == 0) return cap;
    double v = 1 / (t * (t * t)) - 1 / (s * (s * s));
    if (v > cap) v = cap;
    return v;
}

void showSettings(ws::Window window, const ProcessorSettings& ls, double* shownValues) {
    for (int b = 0; b < 8; ++b) {
        syncSlider(window, kBandMaximumVolumeSlider[b], kBandMaximumVolumeLabel[b],
                   ls.bandMaximumVolume[b + 1] * 0.001, 10, true, "%1d.%02d", 100, shownValues[b]);
    }
    syncSlider(window, kSingleMaximumVolumeSlider, kSingleMaximumVolumeLabel,
               ls.singleMaximumVolume, 10, true, "%1d.%02d", 100, shownValues[8]);
    syncSlider(window, kSingleMaximumValueSlider, kSingleMaximumValueLabel,
               ls.singleMaximumValue * 0.0030518509475997192, 100, true, "%1d.%02d", 100, shownValues[9]);
    syncAttackSlider(window, kSingleAttackSlider, kSingleAttackLabel, ls.singleAttackSpeed,
                     kAttackScale, ".%06d", 1000000, shownValues[10]);
    for (int b = 0; b < 8; ++b) {
        syncAttackSlider(window, kBandAttackSlider[b], kBandAttackLabel[b],
                         ls.bandAttackSpeed[b + 1], kAttackScale, ".%05d", 100000, shownValues[11 + b]);
    }
    syncSlider(window, kSingleDecaySlider, kSingleDecayLabel, decayShownValue(ls.singleDecaySpeed),
               1, true, " %d%%", 100, shownValues[19]);
    for (int b = 0; b < 8; ++b) {
        syncSlider(window, kBandDecaySlider[b], kBandDecayLabel[b],
                   decayShownValue(ls.bandDecaySpeed[b + 1]), 1, true, " %d%%", 100, shownValues[20 + b]);
    }
    syncSlider(window, kPreAmplifierSlider, kPreAmplifierLabel, ls.preAmplifier, 10, false,
               "%1d.%02d", 100, shownValues[28]);
    syncSlider(window, kPostAmplifierSlider, kPostAmplifierLabel, ls.postAmplifier, 10, false,
               "%1d.%02d", 100, shownValues[29]);
    syncSlider(window, kImagePhaseSlider, kImagePhaseLabel, ls.imagePhaseAmplifier, 10, false,
               "%1d.%02d", 100, shownValues[30]);
    syncSlider(window, kImageWidthSlider, kImageWidthLabel, ls.imageWidthAmplifier, 10, false,
               "%1d.%02d", 100, shownValues[31]);
    syncSlider(window, kExtraPhaseShiftSlider, noLabelId, ls.extraPhaseShift + 1.0, 2, false,
               nullptr, 0, shownValues[32]);
    setLabel(window, kExtraPhaseShiftLabel, "%-3d", truncateToInt32(ls.extraPhaseShift * 180.0));
    syncSlider(window, kMonoOrStereoSlider, noLabelId, ls.monoOrStereoOnly + 1.0, 2, false,
               nullptr, 0, shownValues[33]);
    setLabel(window, kMonoOrStereoLabel, "%-3d", truncateToInt32(ls.monoOrStereoOnly * 100.0));
    syncSlider(window, kCpuUsageSlider, noLabelId, ls.cpuUsage, 1, true, nullptr, 0, shownValues[34]);

    for (const SwitchBox& box : kSwitchBoxes) {
        ws::sendItemMessage(window, box.id, msg::kButtonSetCheck, (ls.*box.flag) != 0 ? 1 : 0, 0);
    }
}

void readControls(ws::Window window, ProcessorSettings& ls) {
    for (int b = 0; b < 8; ++b) {
        double t = (1000 - position(window, kBandMaximumVolumeSlider[b])) * 0.01 * 1000.0;
        if (t < 10.0) t = 10.0;
        ls.bandMaximumVolume[b + 1] = t;
    }
    ls.singleMaximumVolume = (1000 - position(window, kSingleMaximumVolumeSlider)) * 0.01;
    ls.singleMaximumValue =
        truncateToInt32((10000 - position(window, kSingleMaximumValueSlider)) * 0.01 * 327.67 + 0.5);
    ls.singleAttackSpeed = readAttackSlider(window, kSingleAttackSlider, kAttackScale, kAttackCap);
    for (int b = 0; b < 8; ++b) {
        ls.bandAttackSpeed[b + 1] = readAttackSlider(window, kBandAttackSlider[b], kAttackScale, kAttackCap);
    }
    ls.singleDecaySpeed = limitDecay(readDecaySlider(window, kSingleDecaySlider));
    for (int b = 0; b < 8; ++b) {
        ls.bandDecaySpeed[b + 1] = limitDecay(readDecaySlider(window, kBandDecaySlider[b]));
    }
    ls.preAmplifier = position(window, kPreAmplifierSlider) * 0.01;
    ls.postAmplifier = position(window, kPostAmplifierSlider) * 0.01;
    ls.cpuUsage = (100 - position(window, kCpuUsageSlider)) * 0.01;
    ls.imagePhaseAmplifier = position(window, kImagePhaseSlider) * 0.01;
    ls.imageWidthAmplifier = position(window, kImageWidthSlider) * 0.01;
    ls.extraPhaseShift = position(window, kExtraPhaseShiftSlider) * 0.01 - 1.0;
    ls.monoOrStereoOnly = position(window, kMonoOrStereoSlider) * 0.01 - 1.0;

    readSwitchBoxes(window, ls);
}

}  // namespace aurelune
