#include "ui/meter_bars.h"

#include "engine/chain.h"
#include "settings/numeric.h"
#include "settings/processor_settings.h"
#include "ui/control_map.h"
#include "ui/window_messages.h"

namespace aurelune {

std::int32_t barPosition(double x) { return truncateToInt32(x + 0.5); }

void showMeters(const MeterValues& m, const ProcessorSettings& settings, ws::Window window,
                WindowCaches& caches) {
    int slot = 0;
    // The range is worked out only for a meter that moved, and sent before the position.
    auto update = [&](int id, std::int32_t position, auto range) {
        std::atomic<std::int32_t>& cached = caches.meterPositions[slot++];
        if (position == cached.load(std::memory_order_relaxed)) return;
        ws::sendItemMessage(window, id, msg::kProgressSetRange32, 0, range());
        ws::sendItemMessage(window, id, msg::kProgressSetPos, static_cast<std::uintptr_t>(position), 0);
        cached.store(position, std::memory_order_relaxed);
    };
    auto fixed = [](std::int32_t range) { return [range] { return range; }; };

    update(1038, barPosition(m.inputPeak[0] * 0.01), fixed(327));
    update(1076, barPosition(m.inputPeak[1] * 0.01), fixed(327));
    update(1039, barPosition(m.outputPeak[0] * 0.01), fixed(327));
    update(1077, barPosition(m.outputPeak[1] * 0.01), fixed(327));
    update(1048, barPosition(m.stereo.inputPhaseCancellation * 100), fixed(100));
    update(1067, barPosition(m.stereo.processedPhaseCancellation * 100), fixed(100));
    update(1068, barPosition(m.stereo.inputLevelDifference * 100), fixed(100));
    update(1069, barPosition(m.stereo.processedLevelDifference * 100), fixed(100));
    update(1019, barPosition(m.singleGain * 100),
           [&settings] { return barPosition(settings.singleMaximumVolume * 100); });

    for (int band = 1; band <= 8; ++band) {
        const double target = m.bandTargetGain[band];
        const ChannelGains gains = m.bandGain[band];
        // Full scale minus the reduction, in this form (not 100 * gain).
        auto range = [target] { return barPosition(100 * target); };
        update(controls::kBandLeftMeter[band - 1], barPosition(100 * target - 100 * (target - gains.left)), range);
        update(controls::kBandRightMeter[band - 1], barPosition(100 * target - 100 * (target - gains.right)), range);
    }
}

}  // namespace aurelune
