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

// The pipeline's running state, held in locals while a block runs and
// written back after it.
struct ChainState {
    StereoImageProcessor* stereo;
    MultibandCompressor* multi;
    SinglebandCompressor* single;
    float* ring;
    std::int32_t ringPosition;
    int channel;             // meter channel of the next value: 0 left, 1 right
    double inputPeak[2];     // left, right
    double outputPeak[2];

    static ChainState load() {
        return {stereoImageProcessor, multibandCompressor, singlebandCompressor, inputMeterDelayRing,
                inputMeterDelayPosition, currentChannel, {inputPeakLeft, inputPeakRight},
                {outputPeakLeft, outputPeakRight}};
    }
    void store() const {
        inputMeterDelayPosition = ringPosition;
        currentChannel = channel;
        inputPeakLeft = inputPeak[0];
        inputPeakRight = inputPeak[1];
        outputPeakLeft = outputPeak[0];
        outputPeakRight = outputPeak[1];
    }
};

// The chain for one value.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline double runChain(double x, ChainState& st) {
    // The switches are read at every value: a change takes effect at the next one.
    const bool stereoEnabled = liveSettings.stereoEnabled != 0;
    const bool stereoRuns = stereoEnabled || liveSettings.stereoDelayEnabled != 0;
    const bool multiEnabled = liveSettings.multiEnabled != 0;
    const bool multiRuns = multiEnabled || liveSettings.multiDelayEnabled != 0;

    std::int32_t delayLength = 0;
    if (stereoRuns) delayLength += st.stereo->latency;
    if (multiRuns) delayLength += st.multi->latency;
    if (delayLength < 2) delayLength = 2;

    keepPeak(st.inputPeak[st.channel], st.ring[st.ringPosition]);

    double s = liveSettings.preAmplifier * x;
    if (stereoRuns) {
        st.stereo->pushSample(s, stereoEnabled);
        s = st.stereo->pullSample(liveSettings.stereoDifference != 0);
    }
    if (multiRuns) {
        st.multi->pushSample(s, multiEnabled);
        s = st.multi->pullSample(liveSettings.multiDifference != 0);
    }
    if (liveSettings.singleEnabled != 0) {
        st.single->pushSample(s);
        s = st.single->pullSample(liveSettings.singleDifference != 0);
    }
    s = liveSettings.postAmplifier * s;

    keepPeak(st.outputPeak[st.channel], s);

    st.ring[st.ringPosition] = static_cast<float>(x);
    ++st.ringPosition;
    if (st.ringPosition >= delayLength) st.ringPosition = 0;

    st.channel = 1 - st.channel;
    return s;
}

}  // namespace

double processSample(double x) {
    ChainState st = ChainState::load();
    const double s = runChain(x, st);
    st.store();
    return s;
}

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

    // In chunks: first the chain for every value of the chunk, then dither and
    // store. The store draws its rand() values in buffer order, one per value,
    // exactly as a value-by-value loop does, and the two halves no longer wait
    // on each other's latency.
    constexpr int kChunk = 256;
    double chained[kChunk];
    const std::int64_t values = static_cast<std::int64_t>(sampleCount) * channelCount;
    const bool mono = channelCount == 1;
    ChainState st = ChainState::load();
    for (std::int64_t start = 0; start < values; start += kChunk) {
        const int count = static_cast<int>(values - start < kChunk ? values - start : kChunk);
        std::int16_t* chunk = samples + start;
        if (mono) {
            // Each value twice, as left and as right, averaged.
            for (int i = 0; i < count; ++i) {
                const double x = chunk[i];
                const double y = runChain(x, st);
                chained[i] = (runChain(x, st) + y) * 0.5;
            }
        } else {
            for (int i = 0; i < count; ++i) chained[i] = runChain(chunk[i], st);
        }
        for (int i = 0; i < count; ++i) chunk[i] = storeSample(chained[i]);
    }
    st.store();

    meterRefreshAccumulator = meterRefreshAccumulator + liveSettings.cpuUsage;
    if (meterRefreshAccumulator >= 1.0) refreshMeters();
    return sampleCount;
}

}  // namespace aurelune
