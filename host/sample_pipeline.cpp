#include "host/sample_pipeline.h"

#include <cmath>
#include <cstdlib>

#include "host/process_state.h"
#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "settings/processor_settings.h"
#include "ui/meter_display.h"
#include "ui/switch_boxes.h"

namespace aurelune {

namespace {

void keepPeak(double& peak, double value) {
    const double a = std::fabs(value);
    if (a >= peak) peak = a;
}

// Round to nearest, an exact half to the even neighbour, independent of the
// floating-point environment the host left behind. y is within the 16-bit
// range here, so y + 0.5 is exact and the integer is small.
std::int16_t roundHalfEven(double y) {
    const double z = y + 0.5;
    auto i = static_cast<std::int32_t>(z);                 // toward zero ...
    i -= static_cast<std::int32_t>(i > z);                 // ... then down: floor(y + 0.5)
    i -= static_cast<std::int32_t>((i - y == 0.5) & (i & 1));  // a tie goes to the even side
    return static_cast<std::int16_t>(i);
}

}  // namespace

namespace {

// The chain for one value; inlined into the block loop below.
inline double runChain(double x) {
    const bool stereoEnabled = liveSettings.stereoEnabled != 0;
    const bool stereoRuns = stereoEnabled || liveSettings.stereoDelayEnabled != 0;
    const bool multiEnabled = liveSettings.multiEnabled != 0;
    const bool multiRuns = multiEnabled || liveSettings.multiDelayEnabled != 0;

    std::int32_t delayLength = 0;
    if (stereoRuns) delayLength += stereoImageProcessor->latency;
    if (multiRuns) delayLength += multibandCompressor->latency;
    if (delayLength < 2) delayLength = 2;

    double& inputPeak = currentChannel == 0 ? inputPeakLeft : inputPeakRight;
    double& outputPeak = currentChannel == 0 ? outputPeakLeft : outputPeakRight;

    keepPeak(inputPeak, inputMeterDelayRing[inputMeterDelayPosition]);

    double s = liveSettings.preAmplifier * x;
    if (stereoRuns) {
        stereoImageProcessor->pushSample(s, stereoEnabled);
        s = stereoImageProcessor->pullSample(liveSettings.stereoDifference != 0);
    }
    if (multiRuns) {
        multibandCompressor->pushSample(s, multiEnabled);
        s = multibandCompressor->pullSample(liveSettings.multiDifference != 0);
    }
    if (liveSettings.singleEnabled != 0) {
        singlebandCompressor->pushSample(s);
        s = singlebandCompressor->pullSample(liveSettings.singleDifference != 0);
    }
    s = liveSettings.postAmplifier * s;

    keepPeak(outputPeak, s);

    inputMeterDelayRing[inputMeterDelayPosition] = static_cast<float>(x);
    ++inputMeterDelayPosition;
    if (inputMeterDelayPosition >= delayLength) inputMeterDelayPosition = 0;

    currentChannel = 1 - currentChannel;
    return s;
}

}  // namespace

double processSample(double x) { return runChain(x); }

std::int16_t storeSample(double y) {
    y = y + (std::rand() % 100) * 0.01 - 0.5;
    if (y < -32768.0) {
        y = -32768.0;
    } else if (y > 32767.0) {
        y = 32767.0;
    }
    // A non-number can only come from parameters no window produces; it is
    // stored as silence rather than as whatever the conversion would make of it.
    if (!(y == y)) return 0;
    return roundHalfEven(y);
}

std::int32_t modifySamples(PluginModule*, std::int16_t* samples, std::int32_t sampleCount,
                           std::int32_t bitsPerSample, std::int32_t channels, std::int32_t) {
    // Only 16-bit blocks are ours to rewrite; any other width is left alone so
    // nothing is read or written past the host's buffer.
    if (bitsPerSample != 16) return sampleCount;

    inputPeakLeft = inputPeakRight = 0.0;
    outputPeakLeft = outputPeakRight = 0.0;
    channelCount = channels;

    if (windowMode.load(std::memory_order_relaxed)) {
        readSwitchBoxes(configurationWindow.load(std::memory_order_relaxed));
    }

    const std::int64_t values = static_cast<std::int64_t>(sampleCount) * channelCount;
    for (std::int64_t i = 0; i < values; ++i) {
        const double x = samples[i];
        double y = runChain(x);
        if (channelCount == 1) y = (runChain(x) + y) * 0.5;
        samples[i] = storeSample(y);
    }

    meterRefreshAccumulator = meterRefreshAccumulator + liveSettings.cpuUsage;
    if (meterRefreshAccumulator >= 1.0) refreshMeters();
    return sampleCount;
}

}  // namespace aurelune
