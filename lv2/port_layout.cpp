#include "lv2/port_layout.h"

#include <lv2/core/lv2.h>
#include <lv2/units/units.h>

#include "processors/true_peak_limiter.h"
#include "settings/parameter_table.h"

namespace aurelune::lv2 {

const char* outputStageLabel(OutputStage stage) {
    switch (stage) {
        case OutputStage::dithered16: return "16-bit, dithered";
        case OutputStage::clipped: return "clipped, no dither";
        case OutputStage::unclipped: return "float, unclipped";
    }
    // A value matching no case gets an empty string, so callers never receive null.
    return "";
}

namespace {

std::vector<MeterPort> buildMeters() {
    std::vector<MeterPort> m;
    const char* const side[2] = {"left", "right"};
    const char* const Side[2] = {"Left", "Right"};
    for (int c = 0; c < 2; ++c)
        m.push_back({std::string("input_peak_") + side[c], std::string("Input peak ") + side[c],
                     0, 32768, kSampleUnitUri,
                     std::string("Largest input value of the ") + side[c] +
                         " channel since the last meter refresh, 16-bit sample units, delayed with the signal"});
    for (int c = 0; c < 2; ++c)
        m.push_back({std::string("output_peak_") + side[c], std::string("Output peak ") + side[c],
                     0, 32768, kSampleUnitUri,
                     std::string("Largest output value of the ") + side[c] +
                         " channel since the last meter refresh, before dither and clipping, 16-bit sample units"});
    for (int b = 1; b <= 8; ++b)
        for (int c = 0; c < 2; ++c) {
            const std::string n = std::to_string(b);
            m.push_back({std::string("band_gain_") + side[c] + "_" + n, "Band " + n + " gain " + side[c], 0, 1,
                         LV2_UNITS__coef,
                         std::string(Side[c]) + " channel gain of band " + n +
                             " of the eight-band compressor (1 = no reduction)"});
        }
    m.push_back({"single_gain", "Wide-band gain", 0, 10, LV2_UNITS__coef,
                 "Gain of the wide-band compressor (at rest it equals its maximum volume)"});
    m.push_back({"input_phase_cancellation", "Input phase cancellation", 0, 1, LV2_UNITS__coef,
                 "Share of the input that a mono downmix cancels"});
    m.push_back({"processed_phase_cancellation", "Processed phase cancellation", 0, 1,
                 LV2_UNITS__coef, "Share of the processed signal that a mono downmix cancels"});
    m.push_back({"input_level_difference", "Input level difference", 0, 1, LV2_UNITS__coef,
                 "Level difference between the input channels"});
    m.push_back({"processed_level_difference", "Processed level difference", 0, 1,
                 LV2_UNITS__coef, "Level difference between the processed channels"});
    return m;
}

}  // namespace

const std::vector<MeterPort>& meterPorts() {
    // Built on the first call; later calls return the same vector, so references to it stay valid.
    static const std::vector<MeterPort> list = buildMeters();
    return list;
}

const std::vector<PluginControlPort>& pluginControls() {
    static const std::vector<PluginControlPort> list = {
        {"enabled", "Enabled", 1, LV2_CORE__enabled,
         "Off passes the input through untouched, delayed by the same latency, with a short "
         "cross-fade either way; the chain keeps running, so switching back is seamless"},
        {"steady_latency", "Steady latency", 1, nullptr,
         "On: every stage keeps its delay while it is switched off (as its always-delay switch "
         "does), and the stereo image stage's shorter bypass is padded, so the latency stays at "
         "4096 frames whatever is switched. Off: the player's latency, which the switches move"},
    };
    return list;
}

const std::vector<DeliveryControlPort>& deliveryControls() {
    static const std::vector<DeliveryControlPort> list = {
        {"limiter", "True-peak limiter", 0, 1, 0, true, nullptr,
         "On: a look-ahead limiter at the very end keeps the reconstructed signal, the peaks "
         "between samples too, under the ceiling; its look-ahead (2 ms and 127 frames) joins the "
         "latency. Off: the output is the chain's, to the bit"},
        {"ceiling", "Ceiling", -30, 0, -1, false, "http://lv2plug.in/ns/extensions/units#db",
         "The true peak the limiter keeps the output under, dBTP"},
        {"output_gain", "Output gain", -24, 24, 0, false, "http://lv2plug.in/ns/extensions/units#db",
         "A gain after the post-amp and before the limiter, dB"},
    };
    return list;
}

std::uint32_t largestLatencyFrames() {
    return 4096 + static_cast<std::uint32_t>(TruePeakLimiter::lookaheadFrames(TruePeakLimiter::kMaxSampleRate));
}

PortIndices portIndices(Variant variant) {
    PortIndices p{};
    p.audioChannels = variant == Variant::stereo ? 2 : 1;
    std::uint32_t next = 0;
    auto take = [&next](std::uint32_t n) {
        const std::uint32_t first = next;
        next += n;
        return first;
    };
    p.firstAudioIn = take(p.audioChannels);
    p.firstAudioOut = take(p.audioChannels);
    p.outputStage = take(1);
    p.firstParameter = take(kParameterCount);
    p.firstMeter = take(kMeterCount);
    p.latency = take(1);
    p.firstPluginControl = take(kPluginControlCount);
    p.firstDeliveryControl = take(kDeliveryControlCount);
    p.limiterReduction = take(1);
    p.count = next;
    return p;
}

// Returns string literals, so the descriptors can hold the pointer without owning it.
const char* pluginUri(Variant variant) {
    return variant == Variant::stereo ? "https://aurelune.example/lv2/stereo"
                                      : "https://aurelune.example/lv2/mono";
}

}  // namespace aurelune::lv2
