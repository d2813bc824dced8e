#include "lv2/plugin_instance.h"

#include <cstring>

#include "lv2/port_value.h"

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

PluginInstance::PluginInstance(Variant variant)
    : ports_(portIndices(variant)),
      settings_(settingPorts()),
      chain_(std::make_unique<Chain>()),
      values_(std::make_unique<double[]>(2 * kChunkFrames)),
      stored_(std::make_unique<std::int16_t[]>(2 * kChunkFrames)) {}

void PluginInstance::activate() {
    if (hasRun_) chain_ = std::make_unique<Chain>();
    hasRun_ = false;
    appliedOnce_ = false;  // the new chain takes every port value
    meterRefreshAccumulator_ = 0.0;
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
    }
}

// Once per run, before any audio: the chain then runs the whole run with the
// same settings.
void PluginInstance::readSettings() {
    ProcessorSettings& record = chain_->settings();
    for (std::size_t i = 0; i < settings_.size(); ++i) {
        const SettingPort& s = settings_[i];
        const float port = settingPorts_[i] != nullptr ? *settingPorts_[i]
                                                       : static_cast<float>(s.defaultValue);
        // Compared as bits, so a NaN that stays a NaN is not converted again.
        if (appliedOnce_ && std::memcmp(&port, &applied_[i], sizeof port) == 0) continue;
        applied_[i] = port;
        setParameterValue(record, *s.parameter, s.toRecord(settingFromPort(port, s)));
    }
    appliedOnce_ = true;
}

OutputStage PluginInstance::readOutputStage() const {
    if (outputStage_ == nullptr) return OutputStage::dithered16;
    const float s = *outputStage_;
    if (s >= 1.5f) return OutputStage::unclipped;
    if (s >= 0.5f) return OutputStage::clipped;
    return OutputStage::dithered16;  // also for a non-number
}

void PluginInstance::run(std::uint32_t frames) {
    hasRun_ = true;
    readSettings();
    // Values to frames: a stereo frame is two values, and so is a mono frame,
    // which runs through the chain twice.
    if (latency_ != nullptr) *latency_ = static_cast<float>(chain_->latency() / 2);

    const OutputStage stage = readOutputStage();
    // The stereo statistics feed nothing but meters: with "CPU usage" at 0
    // the meters never refresh, and the stereo image stage skips their roots
    // and divisions (the sound is the same either way).
    const double pace = chain_->settings().cpuUsage;
    chain_->measureStereoImage(pace > 0.0);
    inputPeak_[0] = inputPeak_[1] = outputPeak_[0] = outputPeak_[1] = 0.0;
    bool connected = true;
    for (std::uint32_t c = 0; c < ports_.audioChannels; ++c)
        connected = connected && audioIn_[c] != nullptr && audioOut_[c] != nullptr;
    if (connected) {
        for (std::uint32_t done = 0; done < frames; done += kChunkFrames) {
            const std::uint32_t n = frames - done < kChunkFrames ? frames - done : kChunkFrames;
            processChunk(done, n, stage);
            keepPeaks();
        }
    }
    meterRefreshAccumulator_ = meterRefreshAccumulator_ + pace;
    if (meterRefreshAccumulator_ >= 1.0) {
        meterRefreshAccumulator_ = meterRefreshAccumulator_ - 1.0;
        writeMeters();
    }
}

void PluginInstance::processChunk(std::uint32_t offset, std::uint32_t frames, OutputStage stage) {
    const std::uint32_t channels = ports_.audioChannels;
    const std::uint32_t count = frames * channels;
    double* v = values_.get();
    // Interleaved, as the chain takes them. Every input value is read before
    // any output is written, so the outputs may be the inputs.
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* in = audioIn_[c] + offset;
        for (std::uint32_t i = 0; i < frames; ++i) v[i * channels + c] = in[i] * kFullScale;
    }
    chain_->process(v, v, static_cast<std::int32_t>(frames), static_cast<std::int32_t>(channels));

    for (std::uint32_t c = 0; c < channels; ++c) {
        float* out = audioOut_[c] + offset;
        switch (stage) {
            case OutputStage::dithered16:
                if (c == 0) chain_->store(v, stored_.get(), count);
                for (std::uint32_t i = 0; i < frames; ++i)
                    out[i] = static_cast<float>(stored_[i * channels + c] / kFullScale);
                break;
            case OutputStage::clipped:
                for (std::uint32_t i = 0; i < frames; ++i)
                    out[i] = static_cast<float>(clip16(v[i * channels + c]) / kFullScale);
                break;
            case OutputStage::unclipped:
                for (std::uint32_t i = 0; i < frames; ++i)
                    out[i] = static_cast<float>(v[i * channels + c] / kFullScale);
                break;
        }
    }
}

void PluginInstance::keepPeaks() {
    const MeterValues m = chain_->meters();
    for (int c = 0; c < 2; ++c) {
        if (m.inputPeak[c] > inputPeak_[c]) inputPeak_[c] = m.inputPeak[c];
        if (m.outputPeak[c] > outputPeak_[c]) outputPeak_[c] = m.outputPeak[c];
    }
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
}

}  // namespace aurelune::lv2
