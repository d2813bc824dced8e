#pragma once
// One plug-in instance: one chain of its own, its ports, and the work buffers
// of a run. Everything is allocated when the host instantiates; run()
// allocates nothing, takes no lock and writes nothing outside the instance
// and the host's buffers. Instances share nothing.
//
// Units: audio ports carry full scale 1.0, which the chain sees as 32768
// (16-bit sample units); the latency port reports frames, half the chain's
// latency in values (4096 frames at the defaults, whatever the sample rate;
// the delivery limiter's look-ahead, 2 ms and 127 frames, more while it is on).
//
//   in --> input history --(pad)--> chain --> output stage --+
//              |                                              (cross-fade) --> out
//              +--------------(the latency)-------------------+
//
// The input history keeps the last kHistoryFrames frames of every channel:
// the chain reads it `pad` frames back (0, or what steady latency adds to a
// bypassed stereo image stage), the bypass path exactly the reported latency
// back, so processed and bypassed sound leave at the same time. With bypass
// off and no pad the chain sees the host's samples as they come and the
// output is the chain's, to the bit.
//
// Meters are paced by time: "CPU usage" 1 refreshes them kMeterRefreshesPerSecond
// times a second of audio, 0.25 a quarter as often, 0 never, however long
// the host's runs are; the stereo image statistics are worked out only for
// the last stereo block before every kStatisticsEvery-th refresh.

#include <cstdint>
#include <memory>

#include "engine/chain.h"
#include "lv2/port_layout.h"
#include "lv2/setting_ports.h"

namespace aurelune::lv2 {

class PluginInstance {
public:
    PluginInstance(Variant variant, double sampleRate);

    void connect(std::uint32_t port, void* data);
    // The host (re)starts processing: whatever the instance heard before is
    // forgotten, as LV2 asks of activate(). A chain that has run is replaced
    // by a fresh one (this allocates: activate is not a real-time call).
    void activate();
    // Any number of frames, 0 included. The audio outputs may be the inputs.
    void run(std::uint32_t frames);

    // Frames the chain takes at a time: longer runs go through it in pieces.
    static constexpr std::uint32_t kChunkFrames = 512;
    // The longest delay the bypass path needs (the chain's whole latency)
    // plus a chunk, rounded up to a power of two.
    static constexpr std::uint32_t kHistoryFrames = 8192;
    // Latency with steady latency on: every stage's full delay, in frames.
    static constexpr std::uint32_t kSteadyLatencyFrames = 4096;
    static constexpr double kMeterRefreshesPerSecond = 30.0;
    static constexpr int kStatisticsEvery = 6;
    static constexpr double kBypassFadeSeconds = 0.02;

private:
    void readSettings(bool steadyLatency);
    void readDelivery();
    double readDeliveryControl(int control) const;
    OutputStage readOutputStage() const;
    bool readToggle(int control) const;
    void processChunk(std::uint32_t offset, std::uint32_t frames, OutputStage stage,
                      std::uint32_t pad, std::uint32_t latency, bool enabled);
    void crossFade(std::uint32_t offset, std::uint32_t frames, std::uint32_t latency, bool enabled);
    bool takeSixteenBits(std::uint32_t offset, std::uint32_t frames);
    bool measuresBlockOf(std::uint32_t frames, double refreshesPerFrame) const;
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
    const float* pluginControls_[kPluginControlCount] = {};
    const float* deliveryControls_[kDeliveryControlCount] = {};
    float* limiterReduction_ = nullptr;
    double lowestLimiterGain_ = 1.0;  // since the last meter refresh

    // The port value last applied per setting: a value is converted only when it changes.
    float applied_[kParameterCount] = {};
    bool appliedOnce_ = false;
    bool appliedSteady_ = false;  // the steady-latency choice the record was set up for
    bool hasRun_ = false;  // since construction or the last activate

    const double sampleRate_;
    // Peaks since the last meter refresh (the chain keeps those of its last piece).
    double inputPeak_[2] = {0.0, 0.0};
    double outputPeak_[2] = {0.0, 0.0};
    // Meter pacing: every frame adds "CPU usage" / (frames per refresh at the
    // full rate); a refresh is due once the sum reaches 1.0.
    double meterRefreshAccumulator_ = 0.0;
    int refreshCount_ = 0;

    // The share of the processed sound in the output: 1 enabled, 0 bypassed,
    // moving by fadeStep_ a frame in between.
    double wetShare_ = 1.0;
    const double fadeStep_;

    std::unique_ptr<double[]> values_;        // 2 * kChunkFrames interleaved values
    std::unique_ptr<std::int16_t[]> stored_;  // the same, stored to 16 bits
    std::unique_ptr<float[]> history_;        // kHistoryFrames per channel, channel after channel
    std::uint32_t historyWrite_ = 0;          // frame position of the next input frame
};

}  // namespace aurelune::lv2
