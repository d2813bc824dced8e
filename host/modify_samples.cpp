#include "host/modify_samples.h"

#include "engine/chain.h"
#include "host/process_state.h"
#include "ui/meter_display.h"
#include "ui/switch_boxes.h"

namespace aurelune {

std::int32_t modifySamples(PluginModule*, std::int16_t* samples, std::int32_t sampleCount,
                           std::int32_t bitsPerSample, std::int32_t channels, std::int32_t sampleRate) {
    // Only 16-bit blocks are ours to rewrite; any other width is left alone so
    // nothing is read or written past the host's buffer.
    if (bitsPerSample != 16) return sampleCount;

    Chain& chain = playerChain();
    const bool withWindow = windowMode.load(std::memory_order_relaxed);
    // A click on a check box takes effect at the start of the next block.
    if (withWindow) readSwitchBoxes(configurationWindow.load(std::memory_order_relaxed), chain.settings());
    // The stereo statistics feed only the window's meters.
    chain.measureStereoImage(withWindow);

    // Only the delivery stage's look-ahead and release depend on the rate.
    chain.setSampleRate(sampleRate);
    chain.process(samples, sampleCount, channels);

    if (chain.meterRefreshDue()) {
        refreshMeters(chain, configurationWindow.load(std::memory_order_relaxed), windowCaches());
    }
    return sampleCount;
}

}  // namespace aurelune
