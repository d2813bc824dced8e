#include "ui/meter_display.h"

#include "host/process_state.h"
#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "settings/numeric.h"
#include "settings/processor_settings.h"
#include "ui/control_map.h"
#include "ui/window_messages.h"
#include "ui/window_system.h"

namespace aurelune {

std::atomic<std::int32_t> meterPositionCache[kMeterCount];

void resetMeterPositionCache(std::int32_t value) {
    for (auto& entry : meterPositionCache) entry.store(value, std::memory_order_relaxed);
}

std::int32_t barPosition(double x) { return truncateToInt32(x + 0.5); }

void refreshMeters() {
    meterRefreshAccumulator = meterRefreshAccumulator - 1.0;
    const ws::Window window = configurationWindow.load(std::memory_order_relaxed);

    int slot = 0;
    // The range is worked out only for a meter that moved, and sent before the position.
    auto update = [&](int id, std::int32_t position, auto range) {
        std::atomic<std::int32_t>& cached = meterPositionCache[slot++];
        if (position == cached.load(std::memory_order_relaxed)) return;
        ws::sendItemMessage(window, id, msg::kProgressSetRange32, 0, range());
        ws::sendItemMessage(window, id, msg::kProgressSetPos, static_cast<std::uintptr_t>(position), 0);
        cached.store(position, std::memory_order_relaxed);
    };
    auto fixed = [](std::int32_t range) { return [range] { return range; }; };

    update(1038, barPosition(inputPeakLeft * 0.01), fixed(327));
    update(1076, barPosition(inputPeakRight * 0.01), fixed(327));
    update(1039, barPosition(outputPeakLeft * 0.01), fixed(327));
    update(1077, barPosition(outputPeakRight * 0.01), fixed(327));
    update(1048, barPosition(inputPhaseCancellation * 100), fixed(100));
    update(1067, barPosition(processedPhaseCancellation * 100), fixed(100));
    update(1068, barPosition(inputLevelDifference * 100), fixed(100));
    update(1069, barPosition(processedLevelDifference * 100), fixed(100));
    update(1019, barPosition(singleGain * 100),
           [] { return barPosition(liveSettings.singleMaximumVolume * 100); });

    for (int band = 1; band <= 8; ++band) {
        const double target = multibandCompressor->bandTargetGain[band];
        const ChannelGains gains = multibandCompressor->bandGain[band];
        // Full scale minus the reduction, in this form (not 100 * gain).
        auto range = [target] { return barPosition(100 * target); };
        update(controls::kBandLeftMeter[band - 1], barPosition(100 * target - 100 * (target - gains.left)), range);
        update(controls::kBandRightMeter[band - 1], barPosition(100 * target - 100 * (target - gains.right)), range);
    }
}

}  // namespace aurelune
