#include "host/sample_pipeline.h"

#include <cmath>
#include <cstdlib>

#include "host/process_state.h"
#include "host/sample_meters_avx2.h"
#include "host/sample_store_avx2.h"
#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "settings/processor_settings.h"
#include "spectral/vector_paths.h"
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

// The chain for one value: the per-value entry processSample. The block
// path (runChunk below) gives the same bits stage by stage.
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

// What one chunk of modifySamples runs with, read once at the chunk's start.
// The window's thread writes these parameters with no synchronisation, so a
// value written while a chunk runs takes effect at the next chunk (at most
// 256 values later), which no listener can tell from the same write landing
// a moment later. On this thread nothing changes them inside the loop: the
// check boxes are read once, before it.
struct ChunkSettings {
    bool stereoEnabled;
    bool stereoRuns;
    bool stereoDifference;
    bool multiEnabled;
    bool multiRuns;
    bool multiDifference;
    bool singleEnabled;
    bool singleDifference;
    double preAmplifier;
    double postAmplifier;
    std::int32_t delayLength;  // input-meter ring length in use

    static ChunkSettings read(const ChainState& st) {
        ChunkSettings c{};
        c.stereoEnabled = liveSettings.stereoEnabled != 0;
        c.stereoRuns = c.stereoEnabled || liveSettings.stereoDelayEnabled != 0;
        c.stereoDifference = liveSettings.stereoDifference != 0;
        c.multiEnabled = liveSettings.multiEnabled != 0;
        c.multiRuns = c.multiEnabled || liveSettings.multiDelayEnabled != 0;
        c.multiDifference = liveSettings.multiDifference != 0;
        c.singleEnabled = liveSettings.singleEnabled != 0;
        c.singleDifference = liveSettings.singleDifference != 0;
        c.preAmplifier = liveSettings.preAmplifier;
        c.postAmplifier = liveSettings.postAmplifier;
        c.delayLength = 0;
        if (c.stereoRuns) c.delayLength += st.stereo->latency;
        if (c.multiRuns) c.delayLength += st.multi->latency;
        if (c.delayLength < 2) c.delayLength = 2;
        return c;
    }
};

constexpr int kChunk = 256;  // host values per chunk

// The chain over one chunk, stage by stage: the values the chain sees (each
// host value twice when mono) go through the input meter and the pre-amp,
// then through each stage as one run, then the post-amp and the output meter.
// Every stage sees its values in the same order as value by value, and no
// stage reads another's state, so the results are the same to the bit.
// `s` is the workspace of 2 * kChunk doubles; it is left holding one result
// per host value, before dither, in s[0 .. count - 1].
void runChunk(const std::int16_t* input, int count, bool mono, ChainState& st, double* s) {
    const ChunkSettings set = ChunkSettings::read(st);
    const int n = mono ? 2 * count : count;

    // Channels alternate value by value: `first` is the meter channel of the
    // chunk's even values, the other one takes the odd values.
    const int first = st.channel;
    {
        float* const ring = st.ring;
        const std::int32_t length = set.delayLength;
        const double pre = set.preAmplifier;
        std::int32_t position = st.ringPosition;
        double peakEven = st.inputPeak[first];
        double peakOdd = st.inputPeak[1 - first];
        // Read the delayed value, write the raw input in its place, move on.
        auto meter = [&](double x, double& peak) {
            keepPeak(peak, ring[position]);
            ring[position] = static_cast<float>(x);
            if (++position >= length) position = 0;
        };
        if (mono) {
            for (int i = 0; i < count; ++i) {
                const double x = input[i];
                meter(x, peakEven);
                meter(x, peakOdd);
                s[2 * i] = s[2 * i + 1] = pre * x;
            }
        } else if (avx2Available()) {
            meterInputAvx2(input, n, ring, position, length, pre, peakEven, peakOdd, s);
        } else {
            int i = 0;
            for (; i + 1 < n; i += 2) {
                const double x0 = input[i];
                const double x1 = input[i + 1];
                meter(x0, peakEven);
                meter(x1, peakOdd);
                s[i] = pre * x0;
                s[i + 1] = pre * x1;
            }
            if (i < n) {
                const double x = input[i];
                meter(x, peakEven);
                s[i] = pre * x;
            }
        }
        st.ringPosition = position;
        st.inputPeak[first] = peakEven;
        st.inputPeak[1 - first] = peakOdd;
    }

    if (set.stereoRuns) st.stereo->processRun(s, n, set.stereoEnabled, set.stereoDifference);
    if (set.multiRuns) st.multi->processRun(s, n, set.multiEnabled, set.multiDifference);
    if (set.singleEnabled) st.single->processRun(s, n, set.singleDifference);

    {
        const double post = set.postAmplifier;
        double peakEven = st.outputPeak[first];
        double peakOdd = st.outputPeak[1 - first];
        if (avx2Available()) {
            meterOutputAvx2(s, n, post, peakEven, peakOdd);
        } else {
            int i = 0;
            for (; i + 1 < n; i += 2) {
                s[i] = post * s[i];
                s[i + 1] = post * s[i + 1];
                keepPeak(peakEven, s[i]);
                keepPeak(peakOdd, s[i + 1]);
            }
            if (i < n) {
                s[i] = post * s[i];
                keepPeak(peakEven, s[i]);
            }
        }
        st.outputPeak[first] = peakEven;
        st.outputPeak[1 - first] = peakOdd;
    }
    st.channel = (n & 1) ? 1 - first : first;

    if (mono) {
        // The second pass plus the first, as the value-by-value chain adds
        // them. In place: s[i] is written after the last read at or below it.
        for (int i = 0; i < count; ++i) s[i] = (s[2 * i + 1] + s[2 * i]) * 0.5;
    }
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

namespace {

// storeSample over a chunk: the rand() values are drawn first, one per value
// in buffer order, so the arithmetic after them runs without a call in the
// way. Same operations in the same order as storeSample; a non-number is
// made 0.0 before the rounding, which stores the same silence.
// With AVX2 the vector store takes every whole vector and this loop the few
// values left over.
void storeChunk(const double* chained, int count, std::int16_t* out) {
    int step[kChunk];
    for (int i = 0; i < count; ++i) step[i] = std::rand() % 100;
    const int stored = avx2Available() ? storeDitheredAvx2(chained, step, count, out) : 0;
    for (int i = stored; i < count; ++i) {
        double y = chained[i] + step[i] * 0.01 - 0.5;
        y = y < -32768.0 ? -32768.0 : y;
        y = y > 32767.0 ? 32767.0 : y;
        y = y == y ? y : 0.0;
        out[i] = roundHalfEven(y);
    }
}

}  // namespace

std::int32_t modifySamples(PluginModule*, std::int16_t* samples, std::int32_t sampleCount,
                           std::int32_t bitsPerSample, std::int32_t channels, std::int32_t) {
    // Only 16-bit blocks are ours to rewrite; any other width is left alone so
    // nothing is read or written past the host's buffer.
    if (bitsPerSample != 16) return sampleCount;

    inputPeakLeft = inputPeakRight = 0.0;
    outputPeakLeft = outputPeakRight = 0.0;
    channelCount = channels;

    const bool withWindow = windowMode.load(std::memory_order_relaxed);
    if (withWindow) readSwitchBoxes(configurationWindow.load(std::memory_order_relaxed));
    // The stereo statistics feed only the window's meters.
    stereoImageProcessor->measuresImage = withWindow;

    // In chunks: first the chain for every value of the chunk, stage by
    // stage, then dither and store. The store draws its rand() values in
    // buffer order, one per value, exactly as a value-by-value loop does.
    double chained[2 * kChunk];
    const std::int64_t values = static_cast<std::int64_t>(sampleCount) * channelCount;
    const bool mono = channelCount == 1;
    ChainState st = ChainState::load();
    for (std::int64_t start = 0; start < values; start += kChunk) {
        const int count = static_cast<int>(values - start < kChunk ? values - start : kChunk);
        std::int16_t* chunk = samples + start;
        runChunk(chunk, count, mono, st, chained);
        storeChunk(chained, count, chunk);
    }
    st.store();

    meterRefreshAccumulator = meterRefreshAccumulator + liveSettings.cpuUsage;
    if (meterRefreshAccumulator >= 1.0) refreshMeters();
    return sampleCount;
}

}  // namespace aurelune
