#pragma once
// One plug-in instance: one chain of its own, its ports, and the work buffers
// of a run. Everything is allocated when the host instantiates; run()
// allocates nothing, takes no lock and writes nothing outside the instance
// and the host's buffers. Instances share nothing.
//
// Units: audio ports carry full scale 1.0, which the chain sees as 32768
// (16-bit sample units); the latency port reports frames, half the chain's
// latency in values (4096 frames at the defaults, whatever the sample rate).

#include <cstdint>
#include <memory>

#include "engine/chain.h"
#include "lv2/port_layout.h"
#include "lv2/setting_ports.h"

namespace aurelune::lv2 {

class PluginInstance {
public:
    explicit PluginInstance(Variant variant);

    void connect(std::uint32_t port, void* data);
    // The host (re)starts processing: whatever the instance heard before is
    // forgotten, as LV2 asks of activate(). A chain that has run is replaced
    // by a fresh one (this allocates: activate is not a real-time call).
    void activate();
    // Any number of frames, 0 included. The audio outputs may be the inputs.
    void run(std::uint32_t frames);

    // Frames the chain takes at a time: longer runs go through it in pieces.
    static constexpr std::uint32_t kChunkFrames = 512;

private:
    void readSettings();
    OutputStage readOutputStage() const;
    void processChunk(std::uint32_t offset, std::uint32_t frames, OutputStage stage);
    void keepPeaks();
    void writeMeters();

    PortIndices ports_;
    const std::vector<SettingPort>& settings_;
    std::unique_ptr<Chain> chain_;

    const float* audioIn_[2] = {nullptr, nullptr};
    float* audioOut_[2] = {nullptr, nullptr};
    const float* outputStage_ = nullptr;
    const float* settingPorts_[kParameterCount] = {};
    float* meterPorts_[kMeterCount] = {};
    float* latency_ = nullptr;

    // The port value last applied per setting: a value is converted only when it changes.
    float applied_[kParameterCount] = {};
    bool appliedOnce_ = false;
    bool hasRun_ = false;  // since construction or the last activate

    // Peaks over the whole run (the chain keeps those of its last piece).
    double inputPeak_[2] = {0.0, 0.0};
    double outputPeak_[2] = {0.0, 0.0};
    // Meter pacing by "CPU usage", as in the player: every run adds it, and
    // the meter outputs are refreshed each time the sum reaches 1.0.
    double meterRefreshAccumulator_ = 0.0;

    std::unique_ptr<double[]> values_;        // 2 * kChunkFrames interleaved values
    std::unique_ptr<std::int16_t[]> stored_;  // the same, stored to 16 bits
};

}  // namespace aurelune::lv2
