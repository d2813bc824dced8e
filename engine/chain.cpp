#include "engine/chain.h"

#include <cmath>
#include <type_traits>

#include "engine/sample_meters.h"
#include "engine/sample_store.h"
#include "spectral/finite_values.h"

namespace aurelune {

namespace {

// Signal delays in values (see spectral/spectral_block_processor.h): the
// stereo image stage's processed path runs a whole block plus two overlaps
// behind, its bypass path its reported latency; the multiband stage's two
// paths are alike.
constexpr std::int32_t kStereoProcessedDelay = 4096;
constexpr std::int32_t kStereoBypassDelay = 2048;
constexpr std::int32_t kMultibandDelay = 4096;

constexpr int kChunk = 256;  // host values per chunk

// Ring length in use: the latencies of the spectral stages that run, at least 2.
std::int32_t meterDelayLength(bool stereoRuns, bool multiRuns, std::int32_t stereoLatency,
                              std::int32_t multiLatency) {
    std::int32_t length = 0;
    if (stereoRuns) length += stereoLatency;
    if (multiRuns) length += multiLatency;
    return length < 2 ? 2 : length;
}

// Recovery from values the arithmetic did not survive. Hand-edited settings
// far beyond the window's ranges can overflow a stage (an amplifier of 1e300
// turns the transforms' sums into infinities and then non-numbers). No such
// value may stay in the chain's running state, where nothing would ever clear
// it: a state that is not a finite number returns to its start value. For the
// values the window gives none of this ever applies, so their output is the
// same to the bit.
double finiteOr(double value, double start) { return value - value == 0.0 ? value : start; }

// A result that is not a finite number leaves the chain as silence.
void silenceNonFinite(double* values, int count) {
    if (allFinite(values, count)) return;
    for (int i = 0; i < count; ++i) values[i] = finiteOr(values[i], 0.0);
}

}  // namespace

std::int32_t chainLatency(const ProcessorSettings& s, std::int32_t sampleRate) {
    std::int32_t delay = 0;
    if (s.stereoEnabled != 0) {
        delay += kStereoProcessedDelay;
    } else if (s.stereoDelayEnabled != 0) {
        delay += kStereoBypassDelay;
    }
    if (s.multiEnabled != 0 || s.multiDelayEnabled != 0) delay += kMultibandDelay;
    if (s.delivery.limiterEnabled != 0) delay += 2 * TruePeakLimiter::lookaheadFrames(sampleRate);
    return delay;
}

Chain::Chain(const KernelTable& kernels)
    : kernels_(kernels),
      stereo_(std::make_unique<StereoImageProcessor>(kernels)),
      multi_(std::make_unique<MultibandCompressor>(kernels)),
      single_(std::make_unique<SinglebandCompressor>()),
      delivery_(std::make_unique<TruePeakLimiter>(kernels)),
      // The meter ring reads the three latencies, so it comes last.
      ringSize_(single_->latency + multi_->latency + stereo_->latency),
      ring_(new float[static_cast<std::size_t>(ringSize_)]()) {
    stereo_->parameters = stereoImageParameters(settings_);
    multi_->parameters = multibandParameters(settings_);
}

Chain::~Chain() = default;

std::int32_t Chain::latency() const { return chainLatency(settings_, sampleRate_); }

void Chain::setSampleRate(std::int32_t hz) {
    sampleRate_ = hz;
    delivery_->setFormat(hz, channelCount_);
}

MeterValues Chain::meters() const {
    MeterValues m{};
    m.inputPeak[0] = inputPeak_[0];
    m.inputPeak[1] = inputPeak_[1];
    m.outputPeak[0] = outputPeak_[0];
    m.outputPeak[1] = outputPeak_[1];
    m.singleGain = single_->gain;
    for (int b = 0; b < kBandSlots; ++b) {
        m.bandGain[b] = multi_->bandGain[b];
        m.bandTargetGain[b] = multi_->bandTargetGain[b];
    }
    m.stereo = stereo_->statistics;
    m.deliveryGain = deliveryGain_;
    return m;
}

void Chain::beginBlock(std::int32_t channels) {
    inputPeak_[0] = inputPeak_[1] = 0.0;
    outputPeak_[0] = outputPeak_[1] = 0.0;
    channelCount_ = channels;
    delivery_->setFormat(sampleRate_, channels);
    delivery_->takeLowestGain();
}

void Chain::endBlock() {
    refreshAccumulator_ = finiteOr(refreshAccumulator_ + settings_.cpuUsage, 0.0);
    deliveryGain_ = delivery_->takeLowestGain();
    recoverRunningState();
}

void Chain::recoverRunningState() {
    single_->gain = finiteOr(single_->gain, 1.0);
    for (ChannelGains& g : multi_->bandGain) {
        g.left = finiteOr(g.left, 1.0);
        g.right = finiteOr(g.right, 1.0);
    }
    StereoImageStatistics& st = stereo_->statistics;
    st.inputPhaseCancellation = finiteOr(st.inputPhaseCancellation, 0.0);
    st.processedPhaseCancellation = finiteOr(st.processedPhaseCancellation, 0.0);
    st.inputLevelDifference = finiteOr(st.inputLevelDifference, 0.0);
    st.processedLevelDifference = finiteOr(st.processedLevelDifference, 0.0);
    for (int c = 0; c < 2; ++c) {
        inputPeak_[c] = finiteOr(inputPeak_[c], 0.0);
        outputPeak_[c] = finiteOr(outputPeak_[c], 0.0);
    }
}

// What one chunk runs with, read once at the chunk's start. Another thread
// may write these parameters with no synchronisation, so a value written
// while a chunk runs takes effect at the next chunk (at most 256 values
// later), which no listener can tell from the same write landing a moment
// later. The stage parameters go to the processors for every block that
// completes within the chunk.
struct Chain::ChunkSettings {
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
    SinglebandParameters single;
};

Chain::ChunkSettings Chain::readChunkSettings() {
    const ProcessorSettings& s = settings_;
    ChunkSettings c{};
    c.stereoEnabled = s.stereoEnabled != 0;
    c.stereoRuns = c.stereoEnabled || s.stereoDelayEnabled != 0;
    c.stereoDifference = s.stereoDifference != 0;
    c.multiEnabled = s.multiEnabled != 0;
    c.multiRuns = c.multiEnabled || s.multiDelayEnabled != 0;
    c.multiDifference = s.multiDifference != 0;
    c.singleEnabled = s.singleEnabled != 0;
    c.singleDifference = s.singleDifference != 0;
    c.preAmplifier = s.preAmplifier;
    c.postAmplifier = s.postAmplifier;
    c.delayLength = meterDelayLength(c.stereoRuns, c.multiRuns, stereo_->latency, multi_->latency);
    if (c.stereoRuns) stereo_->parameters = stereoImageParameters(s);
    if (c.multiRuns) multi_->parameters = multibandParameters(s);
    if (c.singleEnabled) c.single = singlebandParameters(s);
    return c;
}

// The input meter and the pre-amp over one chunk: each chain value (each
// host value twice when mono) reads the delayed value for its channel's peak,
// leaves its raw input in the ring and enters the chain pre-amplified.
// Channels alternate value by value: the chunk's even values go to the
// channel of its first value, the odd ones to the other.
template <typename Input>
void Chain::meterInput(const Input* input, int count, bool mono, std::int32_t length, double pre,
                       double* s) {
    const int first = channel_;
    float* const ring = ring_.get();
    std::int32_t position = ringPosition_;
    double peakEven = inputPeak_[first];
    double peakOdd = inputPeak_[1 - first];
    // Read the delayed value, write the raw input in its place, move on.
    auto meter = [&](double x, double& peak) {
        keepPeak(peak, ring[position]);
        ring[position] = static_cast<float>(x);
        if (++position >= length) position = 0;
    };
    const int n = mono ? 2 * count : count;
    if (mono) {
        for (int i = 0; i < count; ++i) {
            const double x = input[i];
            meter(x, peakEven);
            meter(x, peakOdd);
            s[2 * i] = s[2 * i + 1] = pre * x;
        }
    } else if (std::is_same<Input, std::int16_t>::value) {
        kernels_.meterInput(reinterpret_cast<const std::int16_t*>(input), n, ring, position, length,
                            pre, peakEven, peakOdd, s);
    } else {
        meterInputInterleaved(input, n, ring, position, length, pre, peakEven, peakOdd, s);
    }
    ringPosition_ = position;
    inputPeak_[first] = peakEven;
    inputPeak_[1 - first] = peakOdd;
}

// The chain over one chunk, stage by stage: the values the chain sees go
// through the input meter and the pre-amp, then through each stage as one
// run, then the post-amp and the output meter. Every stage sees its values
// in the same order as value by value, and no stage reads another's state,
// so the results are the same to the bit. `s` is the workspace of
// 2 * kChunk doubles; it is left holding one result per host value, before
// dither, in s[0 .. count - 1].
template <typename Input>
void Chain::runChunk(const Input* input, int count, bool mono, double* s) {
    const ChunkSettings set = readChunkSettings();
    const int n = mono ? 2 * count : count;
    const int first = channel_;

    meterInput(input, count, mono, set.delayLength, set.preAmplifier, s);

    if (set.stereoRuns) stereo_->processRun(s, n, set.stereoEnabled, set.stereoDifference);
    if (set.multiRuns) multi_->processRun(s, n, set.multiEnabled, set.multiDifference);
    if (set.singleEnabled) single_->processRun(s, n, set.singleDifference, set.single);

    {
        const double post = set.postAmplifier;
        double peakEven = outputPeak_[first];
        double peakOdd = outputPeak_[1 - first];
        kernels_.meterOutput(s, n, post, peakEven, peakOdd);
        outputPeak_[first] = peakEven;
        outputPeak_[1 - first] = peakOdd;
    }
    channel_ = (n & 1) ? 1 - first : first;
    silenceNonFinite(s, n);

    if (mono) {
        // The second pass plus the first, as the value-by-value chain adds
        // them. In place: s[i] is written after the last read at or below it.
        for (int i = 0; i < count; ++i) s[i] = (s[2 * i + 1] + s[2 * i]) * 0.5;
    }
}

// One block, chunk by chunk: the chain over each chunk, then its results
// handed to `deliver(start, count, results)`. Each chunk's input is read
// whole before its results are delivered, so the output may be the input.
template <typename Input, typename Deliver>
void Chain::runBlock(const Input* input, std::int32_t frames, std::int32_t channels,
                     Deliver&& deliver) {
    beginBlock(channels);
    double chained[2 * kChunk];
    const std::int64_t values = static_cast<std::int64_t>(frames) * channels;
    const bool mono = channels == 1;
    for (std::int64_t start = 0; start < values; start += kChunk) {
        const int count = static_cast<int>(values - start < kChunk ? values - start : kChunk);
        runChunk(input + start, count, mono, chained);
        this->deliver(chained, count);
        deliver(start, count, chained);
    }
    endBlock();
}

// The delivery stage over one chunk of results, each host value once. Off
// (no limiter, a gain of 0 dB) it leaves the results as they are.
TruePeakLimiterParameters deliveryParameters(const DeliverySettings& d) {
    TruePeakLimiterParameters p;
    p.limit = d.limiterEnabled != 0;
    const double gainDb = d.gain;
    p.gain = gainDb == 0.0 ? 1.0 : std::pow(10.0, gainDb / 20.0);
    p.ceiling = 32768.0 * std::pow(10.0, d.ceiling / 20.0);
    p.releaseSeconds = d.release / 1000.0;
    return p;
}

void Chain::deliver(double* results, int count) {
    const DeliverySettings& d = settings_.delivery;
    if (d.limiterEnabled == 0 && d.gain == 0.0 && !delivery_->limiting()) return;
    delivery_->process(results, count, deliveryParameters(d));
}

void Chain::process(std::int16_t* samples, std::int32_t frames, std::int32_t channels) {
    runBlock(samples, frames, channels, [&](std::int64_t start, int count, const double* results) {
        storeChunk(results, count, samples + start);
    });
}

template <typename Input>
void Chain::processValues(const Input* in, double* out, std::int32_t frames, std::int32_t channels) {
    runBlock(in, frames, channels, [&](std::int64_t start, int count, const double* results) {
        for (int i = 0; i < count; ++i) out[start + i] = results[i];
    });
}

void Chain::process(const double* in, double* out, std::int32_t frames, std::int32_t channels) {
    processValues(in, out, frames, channels);
}

void Chain::process(const float* in, double* out, std::int32_t frames, std::int32_t channels) {
    processValues(in, out, frames, channels);
}

// The dither steps are drawn first, one per value in order, so the arithmetic
// after them runs without a call in the way. With AVX2 the vector store takes
// every whole vector and the plain store the few values left over.
void Chain::storeChunk(const double* results, int count, std::int16_t* out) {
    int step[kChunk];
    dither_.fillSteps(step, count);
    const int stored = kernels_.store(results, step, count, out);
    for (int i = stored; i < count; ++i) out[i] = storeDithered(results[i], step[i]);
}

void Chain::store(const double* results, std::int16_t* out, std::int64_t count) {
    for (std::int64_t start = 0; start < count; start += kChunk) {
        const int n = static_cast<int>(count - start < kChunk ? count - start : kChunk);
        storeChunk(results + start, n, out + start);
    }
}

// The chain for one value, every switch and parameter read as it comes.
double Chain::processValue(double x) {
    const ProcessorSettings& set = settings_;
    const bool stereoEnabled = set.stereoEnabled != 0;
    const bool stereoRuns = stereoEnabled || set.stereoDelayEnabled != 0;
    const bool multiEnabled = set.multiEnabled != 0;
    const bool multiRuns = multiEnabled || set.multiDelayEnabled != 0;
    const std::int32_t delayLength =
        meterDelayLength(stereoRuns, multiRuns, stereo_->latency, multi_->latency);

    keepPeak(inputPeak_[channel_], ring_[ringPosition_]);

    double s = set.preAmplifier * x;
    if (stereoRuns) {
        stereo_->parameters = stereoImageParameters(set);
        stereo_->pushSample(s, stereoEnabled);
        s = stereo_->pullSample(set.stereoDifference != 0);
    }
    if (multiRuns) {
        multi_->parameters = multibandParameters(set);
        multi_->pushSample(s, multiEnabled);
        s = multi_->pullSample(set.multiDifference != 0);
    }
    if (set.singleEnabled != 0) {
        const SinglebandParameters single = singlebandParameters(set);
        single_->pushSample(s, single);
        s = single_->pullSample(set.singleDifference != 0, single);
    }
    s = set.postAmplifier * s;

    keepPeak(outputPeak_[channel_], s);
    s = finiteOr(s, 0.0);

    ring_[ringPosition_] = static_cast<float>(x);
    ++ringPosition_;
    if (ringPosition_ >= delayLength) ringPosition_ = 0;

    channel_ = 1 - channel_;
    return s;
}

void Chain::processValueByValue(std::int16_t* samples, std::int32_t frames, std::int32_t channels) {
    beginBlock(channels);
    const std::int64_t values = static_cast<std::int64_t>(frames) * channels;
    for (std::int64_t i = 0; i < values; ++i) {
        const double x = samples[i];
        double y = processValue(x);
        if (channels == 1) y = (processValue(x) + y) * 0.5;
        deliver(&y, 1);
        samples[i] = storeDithered(y, dither_.next() % 100);
    }
    endBlock();
}

}  // namespace aurelune
