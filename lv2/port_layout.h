#pragma once
// The ports of the two plug-ins, in index order:
//   audio inputs, audio outputs        stereo: in L, in R, out L, out R; mono: in, out
//   output stage                       enumeration (OutputStage)
//   one control input per setting      settingPorts(), the settings file's order
//   the window's 25 meters             control outputs, refreshed as "CPU usage" paces them
//   latency                            control output, frames
//   the plug-in's own controls         pluginControls(): bypass, steady latency
//   the delivery stage                 deliveryControls(): limiter, ceiling, output gain;
//                                      then its gain reduction, a control output
// The ttl generator and the plug-in both take the indices from here;
// portIndices() hands them out block by block in this order, so a new block
// of ports is one more line there (at the end, where no host's saved index
// moves).

#include <cstdint>
#include <string>
#include <vector>

namespace aurelune::lv2 {

enum class Variant { stereo, mono };

// What the plug-in writes to its audio outputs (values in full scale 1.0).
enum class OutputStage : int {
    dithered16 = 0,  // the chain's dither, clip and round: the player's 16 bits
    clipped = 1,     // clipped to the 16-bit range, neither dithered nor rounded
    unclipped = 2,   // the chain's result as it is
};
constexpr int kOutputStageCount = 3;
// What a host gets unless it asks for another: an insert on a float bus
// neither clips at full scale nor dithers. "16-bit, dithered" (the player's
// bits) is one switch away.
constexpr OutputStage kDefaultOutputStage = OutputStage::unclipped;
const char* outputStageLabel(OutputStage stage);

// The meter outputs, in port order.
enum Meter : int {
    kInputPeakLeft,
    kInputPeakRight,
    kOutputPeakLeft,
    kOutputPeakRight,
    kFirstBandGain,  // band b (1 ... 8), channel c (0 left, 1 right): kFirstBandGain + 2 (b - 1) + c
    kSingleGain = kFirstBandGain + 16,
    kInputPhaseCancellation,
    kProcessedPhaseCancellation,
    kInputLevelDifference,
    kProcessedLevelDifference,
    kMeterCount
};

struct MeterPort {
    std::string symbol;
    std::string name;
    double minimum;
    double maximum;
    const char* unit;  // LV2 unit URI or nullptr
    std::string meaning;
};
const std::vector<MeterPort>& meterPorts();

struct PortIndices {
    std::uint32_t audioChannels;  // 2 or 1
    std::uint32_t firstAudioIn;
    std::uint32_t firstAudioOut;
    std::uint32_t outputStage;
    std::uint32_t firstParameter;
    std::uint32_t firstMeter;
    std::uint32_t latency;
    std::uint32_t firstPluginControl;  // pluginControls(), in their order
    std::uint32_t firstDeliveryControl;  // deliveryControls(), in their order
    std::uint32_t limiterReduction;      // control output, dB
    std::uint32_t count;
};
PortIndices portIndices(Variant variant);

// Control inputs of the plug-in itself, not settings of the chain: hosts
// set them, presets leave them alone.
enum PluginControl : int {
    kEnabled,        // lv2:enabled: 1 processes, 0 passes the input through (same latency)
    kSteadyLatency,  // 1: every stage keeps its delay while off, the latency never moves
    kPluginControlCount
};

struct PluginControlPort {
    std::string symbol;
    std::string name;
    double defaultValue;  // 0 or 1: both are toggles
    const char* designation;  // LV2 designation URI or nullptr
    std::string comment;
};
const std::vector<PluginControlPort>& pluginControls();

// The delivery stage at the end of the chain (engine/chain.h): its switch
// and two numbers, control inputs that presets leave alone.
enum DeliveryControl : int {
    kLimiter,     // toggle: the true-peak limiter on (its look-ahead joins the latency)
    kCeiling,     // dBTP
    kOutputGain,  // dB, before the limiter
    kDeliveryControlCount
};

struct DeliveryControlPort {
    std::string symbol;
    std::string name;
    double minimum;
    double maximum;
    double defaultValue;
    bool toggle;
    const char* unit;  // LV2 unit URI or nullptr
    std::string comment;
};
const std::vector<DeliveryControlPort>& deliveryControls();

// The largest latency the port reports: every stage's delay and the
// limiter's look-ahead at the highest rate the limiter takes.
std::uint32_t largestLatencyFrames();

// https://aurelune.example/lv2/stereo and .../mono
const char* pluginUri(Variant variant);

// Units of our own for what LV2's unit vocabulary has no word for (the
// description defines them): 16-bit sample units (full scale 32768) and
// half-turns of phase.
constexpr const char* kSampleUnitUri = "https://aurelune.example/lv2#sampleUnit";
constexpr const char* kHalfTurnUri = "https://aurelune.example/lv2#halfTurn";
// The attack speeds' shares of the way back: per value (two a frame, in the
// mono plug-in too) and per frame.
constexpr const char* kSharePerValueUri = "https://aurelune.example/lv2#sharePerValue";
constexpr const char* kSharePerFrameUri = "https://aurelune.example/lv2#sharePerFrame";

}  // namespace aurelune::lv2
