#include "lv2/plugin_instance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lv2/port_value.h"
#include "lv2/sixteen_bit_samples.h"

namespace aurelune::lv2 {

namespace {

constexpr double kFullScale = 32768.0;  // 16-bit sample units per 1.0

// The 16-bit range, as the chain's own store clips.
double clip16(double y) {
    if (y < -32768.0) return -32768.0;
    if (y > 32767.0) return 32767.0;
    return y;
}

}  // namespace

PluginInstance::PluginInstance(Variant variant, double sampleRate)
    : ports_(portIndices(variant)),
      settings_(settingPorts()),
      chain_(std::make_unique<Chain>()),
      sampleRate_(sampleRate > 0.0 ? sampleRate : 44100.0),
      fadeStep_(1.0 / (kBypassFadeSeconds * sampleRate_)),
      values_(std::make_unique<double[]>(2 * kChunkFrames)),
      stored_(std::make_unique<std::int16_t[]>(2 * kChunkFrames)),
      history_(std::make_unique<float[]>(2 * kHistoryFrames)) {
    chain_->setSampleRate(static_cast<std::int32_t>(sampleRate_ + 0.5));
}

void PluginInstance::activate() {
    if (hasRun_) {
        chain_ = std::make_unique<Chain>();
        chain_->setSampleRate(static_cast<std::int32_t>(sampleRate_ + 0.5));
        std::fill(history_.get(), history_.get() + 2 * kHistoryFrames, 0.0f);
    }
    historyWrite_ = 0;
    hasRun_ = false;
    appliedOnce_ = false;  // the new chain takes every port value
    meterRefreshAccumulator_ = 0.0;
    refreshCount_ = 0;
    inputPeak_[0] = inputPeak_[1] = outputPeak_[0] = outputPeak_[1] = 0.0;
    lowestLimiterGain_ = 1.0;
}

void PluginInstance::connect(std::uint32_t port, void* data) {
    const PortIndices& p = ports_;
    if (port >= p.firstAudioIn && port < p.firstAudioIn + p.audioChannels) {
        audioIn_[port - p.firstAudioIn] = static_cast<const float*>(data);
    } else if (port >= p.firstAudioOut && port < p.firstAudioOut + p.audioChannels) {
        audioOut_[port - p.firstAudioOut] = static_cast<float*>(data);
    } else if (port == p.outputStage) {
        outputStage_ = static_cast<const float*>(data);
    } else if (port >= p.firstParameter && port < p.firstMeter) {
        settingPorts_[port - p.firstParameter] = static_cast<const float*>(data);
    } else if (port >= p.firstMeter && port < p.latency) {
        meterPorts_[port - p.firstMeter] = static_cast<float*>(data);
    } else if (port == p.latency) {
        latency_ = static_cast<float*>(data);
    } else if (port >= p.firstPluginControl && port < p.firstPluginControl + kPluginControlCount) {
        pluginControls_[port - p.firstPluginControl] = static_cast<const float*>(data);
    } else if (port >= p.firstDeliveryControl && port < p.firstDeliveryControl + kDeliveryControlCount) {
        deliveryControls_[port - p.firstDeliveryControl] = static_cast<const float*>(data);
    } else if (port == p.limiterReduction) {
        limiterReduction_ = static_cast<float*>(data);
    }
}

// Once per run, before any audio: the chain then runs the whole run with the
// same settings. With steady latency both spectral stages keep their delay
// whatever their always-delay ports say; without it the ports hold again.
void PluginInstance::readSettings(bool steadyLatency) {
    ProcessorSettings& record = chain_->settings();
    if (steadyLatency != appliedSteady_) appliedOnce_ = false;
    for (std::size_t i = 0; i < settings_.size(); ++i) {
        const SettingPort& s = settings_[i];
        const float port = settingPorts_[i] != nullptr ? *settingPorts_[i]
                                                       : static_cast<float>(s.defaultValue);
        // Compared as bits, so a NaN that stays a NaN is not converted again.
        if (appliedOnce_ && std::memcmp(&port, &applied_[i], sizeof port) == 0) continue;
        applied_[i] = port;
        setParameterValue(record, *s.parameter, s.toRecord(settingFromPort(port, s)));
    }
    if (steadyLatency) {
        record.stereoDelayEnabled = std::uint8_t{1};
        record.multiDelayEnabled = std::uint8_t{1};
    }
    appliedSteady_ = steadyLatency;
    appliedOnce_ = true;
}

// A delivery control: unconnected or not a number, its default; outside its
// range, the nearer end (as every other control), so a host's stray value
// never reaches the signal.
double PluginInstance::readDeliveryControl(int control) const {
    const DeliveryControlPort& d = deliveryControls()[control];
    const float* port = deliveryControls_[control];
    if (port == nullptr || *port != *port) return d.defaultValue;
    if (*port < d.minimum) return d.minimum;
    if (*port > d.maximum) return d.maximum;
    return *port;
}

// The delivery stage from its ports, once per run.
void PluginInstance::readDelivery() {
    DeliverySettings& d = chain_->settings().delivery;
    d.limiterEnabled = static_cast<std::uint8_t>(readDeliveryControl(kLimiter) >= 0.5 ? 1 : 0);
    d.ceiling = readDeliveryControl(kCeiling);
    d.gain = readDeliveryControl(kOutputGain);
}

// Unconnected or not a number: the default, float and unclipped, as an insert
// on a host's float bus should be; anything else the nearest stage.
OutputStage PluginInstance::readOutputStage() const {
    if (outputStage_ == nullptr || *outputStage_ != *outputStage_) return kDefaultOutputStage;
    const float s = *outputStage_;
    if (s >= 1.5f) return OutputStage::unclipped;
    if (s >= 0.5f) return OutputStage::clipped;
    return OutputStage::dithered16;
}

// A toggle of the plug-in's own: unconnected or not a number, its default.
bool PluginInstance::readToggle(int control) const {
    const float* port = pluginControls_[control];
    if (port == nullptr || *port != *port) return pluginControls()[control].defaultValue >= 0.5;
    return *port >= 0.5f;
}

void PluginInstance::run(std::uint32_t frames) {
    const bool steady = readToggle(kSteadyLatency);
    const bool enabled = readToggle(kEnabled);
    if (!hasRun_) wetShare_ = enabled ? 1.0 : 0.0;  // a fresh start fades from nothing
    hasRun_ = true;
    readSettings(steady);
    readDelivery();
    // Values to frames: a stereo frame is two values, and so is a mono frame,
    // which runs through the chain twice.
    const std::uint32_t chainFrames = static_cast<std::uint32_t>(chain_->latency() / 2);
    const std::uint32_t pad =
        steady && chainFrames < kSteadyLatencyFrames ? kSteadyLatencyFrames - chainFrames : 0;
    const std::uint32_t latency = chainFrames + pad;
    if (latency_ != nullptr) *latency_ = static_cast<float>(latency);

    const OutputStage stage = readOutputStage();
    const double pace = chain_->settings().cpuUsage;
    // Refreshes per frame; a non-number or a value at or below 0 never refreshes.
    const double refreshesPerFrame = pace > 0.0 ? pace * kMeterRefreshesPerSecond / sampleRate_ : 0.0;
    bool connected = true;
    for (std::uint32_t c = 0; c < ports_.audioChannels; ++c)
        connected = connected && audioIn_[c] != nullptr && audioOut_[c] != nullptr;
    if (!connected) return;
    for (std::uint32_t done = 0; done < frames; done += kChunkFrames) {
        const std::uint32_t n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        // The stereo statistics feed nothing but meters: they are worked
        // out for the one block whose values a refresh shows (the sound is
        // the same either way).
        chain_->measureStereoImage(measuresBlockOf(n, refreshesPerFrame));
        processChunk(done, n, stage, pad, latency, enabled);
        keepPeaks();
        meterRefreshAccumulator_ = meterRefreshAccumulator_ + n * refreshesPerFrame;
        if (meterRefreshAccumulator_ >= 1.0) {
            // At most one refresh a chunk; credit beyond the next is dropped.
            meterRefreshAccumulator_ = meterRefreshAccumulator_ - 1.0;
            if (!(meterRefreshAccumulator_ < 1.0)) meterRefreshAccumulator_ = 0.0;
            ++refreshCount_;
            writeMeters();
            inputPeak_[0] = inputPeak_[1] = outputPeak_[0] = outputPeak_[1] = 0.0;
        }
    }
}

// Whether the stereo block that completes within the next `frames` frames (a
// chunk holds at most one: a block is 1024 frames) is the last one before a
// refresh that shows the statistics.
bool PluginInstance::measuresBlockOf(std::uint32_t frames, double refreshesPerFrame) const {
    if (!(refreshesPerFrame > 0.0)) return false;
    if ((refreshCount_ + 1) % kStatisticsEvery != 0) return false;
    const StereoImageProcessor& stereo = chain_->stereoImage();
    const double blockFrames = stereo.blockLength / 2;
    const double toBlockEnd = (stereo.blockLength - stereo.blockPosition) / 2;
    if (toBlockEnd > frames) return false;
    const double toRefresh = (1.0 - meterRefreshAccumulator_) / refreshesPerFrame;
    return toBlockEnd + blockFrames > toRefresh;
}

void PluginInstance::processChunk(std::uint32_t offset, std::uint32_t frames, OutputStage stage,
                                  std::uint32_t pad, std::uint32_t latency, bool enabled) {
    const std::uint32_t channels = ports_.audioChannels;
    const std::uint32_t count = frames * channels;
    constexpr std::uint32_t mask = kHistoryFrames - 1;
    double* v = values_.get();
    // Every input value goes into the history before any output is written,
    // so the outputs may be the inputs; the chain takes them interleaved.
    const std::uint32_t at = historyWrite_ & mask;
    const std::uint32_t beforeWrap = std::min(frames, kHistoryFrames - at);
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* in = audioIn_[c] + offset;
        float* h = history_.get() + c * kHistoryFrames;
        std::memcpy(h + at, in, beforeWrap * sizeof(float));
        std::memcpy(h, in + beforeWrap, (frames - beforeWrap) * sizeof(float));
    }
    // A 16-bit source (what most hosts hand on, as k / 32768) in the 16-bit
    // stage takes the player's own path, which gives the same bits faster.
    if (stage == OutputStage::dithered16 && pad == 0 && takeSixteenBits(offset, frames)) {
        chain_->process(stored_.get(), static_cast<std::int32_t>(frames),
                        static_cast<std::int32_t>(channels));
    } else {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float* in = audioIn_[c] + offset;
            const float* h = history_.get() + c * kHistoryFrames;
            if (pad == 0) {
                for (std::uint32_t i = 0; i < frames; ++i) v[i * channels + c] = in[i] * kFullScale;
            } else {
                const std::uint32_t from = historyWrite_ - pad;
                for (std::uint32_t i = 0; i < frames; ++i)
                    v[i * channels + c] = h[(from + i) & mask] * kFullScale;
            }
        }
        chain_->process(v, v, static_cast<std::int32_t>(frames), static_cast<std::int32_t>(channels));
        if (stage == OutputStage::dithered16) chain_->store(v, stored_.get(), count);
    }

    if (stage == OutputStage::dithered16) {
        float* const out[2] = {audioOut_[0] + offset, channels == 2 ? audioOut_[1] + offset : nullptr};
        sixteenBitValuesToFloat(stored_.get(), channels, frames, out);
    }
    for (std::uint32_t c = 0; c < channels && stage != OutputStage::dithered16; ++c) {
        float* out = audioOut_[c] + offset;
        if (stage == OutputStage::clipped) {
            for (std::uint32_t i = 0; i < frames; ++i)
                out[i] = static_cast<float>(clip16(v[i * channels + c]) / kFullScale);
        } else {
            for (std::uint32_t i = 0; i < frames; ++i)
                out[i] = static_cast<float>(v[i * channels + c] / kFullScale);
        }
    }
    if (!enabled || wetShare_ < 1.0) crossFade(offset, frames, latency, enabled);
    historyWrite_ += frames;
}

// Whether every input sample of the chunk is a 16-bit value k / 32768; if
// so, the values k interleaved in stored_. (A float times 32768 is exact,
// and the chain's 16-bit path gives, for whole numbers, the bits of its
// value path followed by its store.)
bool PluginInstance::takeSixteenBits(std::uint32_t offset, std::uint32_t frames) {
    const float* in[2] = {audioIn_[0] + offset, ports_.audioChannels == 2 ? audioIn_[1] + offset : nullptr};
    return takeSixteenBitValues(in, ports_.audioChannels, frames, stored_.get());
}

// Bypass: the input from the history, exactly `latency` frames back, mixed
// with the processed output; the processed share moves linearly over
// kBypassFadeSeconds, so neither way clicks. Fully bypassed, the output is
// the input's own samples; fully back, the chain's.
void PluginInstance::crossFade(std::uint32_t offset, std::uint32_t frames, std::uint32_t latency,
                               bool enabled) {
    constexpr std::uint32_t mask = kHistoryFrames - 1;
    const double target = enabled ? 1.0 : 0.0;
    const double step = enabled ? fadeStep_ : -fadeStep_;
    const std::uint32_t from = historyWrite_ - latency;
    double share = wetShare_;
    for (std::uint32_t c = 0; c < ports_.audioChannels; ++c) {
        const float* h = history_.get() + c * kHistoryFrames;
        float* out = audioOut_[c] + offset;
        share = wetShare_;
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (share != target) {
                share += step;
                if ((step > 0.0 && share > 1.0) || (step < 0.0 && share < 0.0)) share = target;
            }
            const double dry = h[(from + i) & mask];
            out[i] = share == 0.0 ? static_cast<float>(dry)
                                  : static_cast<float>(out[i] * share + dry * (1.0 - share));
        }
    }
    wetShare_ = share;
}

void PluginInstance::keepPeaks() {
    const MeterValues m = chain_->meters();
    for (int c = 0; c < 2; ++c) {
        if (m.inputPeak[c] > inputPeak_[c]) inputPeak_[c] = m.inputPeak[c];
        if (m.outputPeak[c] > outputPeak_[c]) outputPeak_[c] = m.outputPeak[c];
    }
    if (m.deliveryGain < lowestLimiterGain_) lowestLimiterGain_ = m.deliveryGain;
}

void PluginInstance::writeMeters() {
    const MeterValues m = chain_->meters();
    double value[kMeterCount];
    value[kInputPeakLeft] = inputPeak_[0];
    value[kInputPeakRight] = inputPeak_[1];
    value[kOutputPeakLeft] = outputPeak_[0];
    value[kOutputPeakRight] = outputPeak_[1];
    for (int b = 1; b <= kBandCount; ++b) {
        value[kFirstBandGain + 2 * (b - 1)] = m.bandGain[b].left;
        value[kFirstBandGain + 2 * (b - 1) + 1] = m.bandGain[b].right;
    }
    value[kSingleGain] = m.singleGain;
    value[kInputPhaseCancellation] = m.stereo.inputPhaseCancellation;
    value[kProcessedPhaseCancellation] = m.stereo.processedPhaseCancellation;
    value[kInputLevelDifference] = m.stereo.inputLevelDifference;
    value[kProcessedLevelDifference] = m.stereo.processedLevelDifference;
    for (int i = 0; i < kMeterCount; ++i)
        if (meterPorts_[i] != nullptr) *meterPorts_[i] = static_cast<float>(value[i]);
    if (limiterReduction_ != nullptr) {
        const double g = lowestLimiterGain_;
        *limiterReduction_ = g > 0.0 && g < 1.0 ? static_cast<float>(-20.0 * std::log10(g)) : (g > 0.0 ? 0.0f : 60.0f);
    }
    lowestLimiterGain_ = 1.0;
}

}  // namespace aurelune::lv2
