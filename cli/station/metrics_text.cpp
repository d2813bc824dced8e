#include "cli/station/metrics_text.h"

#include <cmath>
#include <cstdio>

#include "cli/station/icecast_output.h"

namespace aurelune::cli::station {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// A label value with '\', '"' and line ends escaped, as the format asks.
std::string label(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

std::string number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

double decibels(double factor) { return factor > 0.0 ? 20.0 * std::log10(factor) : -INFINITY; }

class Writer {
public:
    void family(const char* name, const char* type, const char* help) {
        text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    }
    void sample(const char* name, const std::string& labels, double value) {
        text_ += name;
        if (!labels.empty()) text_ += "{" + labels + "}";
        text_ += " " + number(value) + "\n";
    }
    std::string text_;
};

}  // namespace

std::string metricsText(const StationParts& parts) {
    const StationFigures& f = *parts.figures;
    Writer w;
    w.family("aurelune_audio_seconds_total", "counter", "programme processed since the start");
    w.sample("aurelune_audio_seconds_total", "",
             static_cast<double>(f.frames.load(kRelaxed)) / parts.config->sampleRate);
    const int onAir = f.onAir.load(kRelaxed);
    w.family("aurelune_source_up", "gauge", "1 while the source is up (heard, or its decoder keeps up)");
    for (std::size_t i = 0; i < parts.sources.size(); ++i)
        w.sample("aurelune_source_up", "source=\"" + label(parts.sources[i]->name()) + "\"",
                 f.sourceUp[i].load(kRelaxed) ? 1 : 0);
    w.family("aurelune_source_on_air", "gauge", "1 for the source on air");
    for (std::size_t i = 0; i < parts.sources.size(); ++i)
        w.sample("aurelune_source_on_air", "source=\"" + label(parts.sources[i]->name()) + "\"",
                 static_cast<int>(i) == onAir ? 1 : 0);
    w.family("aurelune_source_bad_tracks_total", "counter", "tracks skipped because they could not be played");
    for (const ProgrammeSource* source : parts.sources)
        w.sample("aurelune_source_bad_tracks_total", "source=\"" + label(source->name()) + "\"",
                 static_cast<double>(source->badTracks()));
    w.family("aurelune_source_switches_total", "counter", "changes of the source on air");
    w.sample("aurelune_source_switches_total", "", static_cast<double>(f.switches.load(kRelaxed)));
    w.family("aurelune_source_underruns_total", "counter", "blocks the source on air could not fill");
    w.sample("aurelune_source_underruns_total", "", static_cast<double>(f.underruns.load(kRelaxed)));
    w.family("aurelune_xruns_total", "counter", "times the audio thread fell more than a second behind its clock");
    w.sample("aurelune_xruns_total", "", static_cast<double>(f.stalls.load(kRelaxed)));

    w.family("aurelune_level_peak_dbfs", "gauge", "sample peak of the last block (dB against 32768)");
    const char* channels[2] = {"left", "right"};
    for (int c = 0; c < 2; ++c) {
        w.sample("aurelune_level_peak_dbfs", std::string("stage=\"input\",channel=\"") + channels[c] + "\"",
                 decibels(f.inputPeak[c].load(kRelaxed) / 32768.0));
        w.sample("aurelune_level_peak_dbfs", std::string("stage=\"output\",channel=\"") + channels[c] + "\"",
                 decibels(f.outputPeak[c].load(kRelaxed) / 32768.0));
    }
    w.family("aurelune_band_gain_db", "gauge", "each band's gain against its target gain");
    for (int b = 0; b < kMeteredBands; ++b)
        for (int c = 0; c < 2; ++c)
            w.sample("aurelune_band_gain_db",
                     "band=\"" + std::to_string(b + 1) + "\",channel=\"" + channels[c] + "\"",
                     decibels(f.bandGain[b][c].load(kRelaxed) / f.bandTargetGain[b].load(kRelaxed)));
    w.family("aurelune_wideband_gain_db", "gauge", "the wide-band compressor's gain against its maximum volume");
    w.sample("aurelune_wideband_gain_db", "",
             decibels(f.singleGain.load(kRelaxed) / f.singleMaximumVolume.load(kRelaxed)));
    w.family("aurelune_limiter_gain_reduction_db", "gauge", "the delivery limiter's deepest reduction of the last block");
    w.sample("aurelune_limiter_gain_reduction_db", "", -decibels(f.deliveryGain.load(kRelaxed)) + 0.0);

    w.family("aurelune_output_connected", "gauge", "1 while a mount is connected to its server");
    for (const StationOutput* output : parts.outputs)
        if (const auto* mount = dynamic_cast<const IcecastOutput*>(output))
            w.sample("aurelune_output_connected", "output=\"" + label(output->name()) + "\"", mount->connected() ? 1 : 0);
    w.family("aurelune_output_listeners", "gauge", "listeners of a mount as its server counts them (-1: unknown)");
    for (const StationOutput* output : parts.outputs)
        if (const auto* mount = dynamic_cast<const IcecastOutput*>(output))
            w.sample("aurelune_output_listeners", "output=\"" + label(output->name()) + "\"", mount->listeners());
    w.family("aurelune_output_reconnects_total", "counter", "connections made again after one was lost");
    for (const StationOutput* output : parts.outputs)
        if (const auto* mount = dynamic_cast<const IcecastOutput*>(output))
            w.sample("aurelune_output_reconnects_total", "output=\"" + label(output->name()) + "\"",
                     static_cast<double>(mount->reconnects()));
    w.family("aurelune_output_lag_seconds", "gauge", "programme between the audio thread and the server (encoder lag)");
    for (const StationOutput* output : parts.outputs)
        if (const auto* mount = dynamic_cast<const IcecastOutput*>(output))
            w.sample("aurelune_output_lag_seconds", "output=\"" + label(output->name()) + "\"", mount->lagSeconds());
    w.family("aurelune_output_queue_seconds", "gauge", "how long the oldest frame waited for a mount's encoder when it last took some");
    for (const StationOutput* output : parts.outputs)
        if (const auto* mount = dynamic_cast<const IcecastOutput*>(output))
            w.sample("aurelune_output_queue_seconds", "output=\"" + label(output->name()) + "\"", mount->queueSeconds());
    w.family("aurelune_output_lost_samples_total", "counter", "values an output's ring could not take");
    for (StationOutput* output : parts.outputs)
        w.sample("aurelune_output_lost_samples_total", "output=\"" + label(output->name()) + "\"",
                 static_cast<double>(output->ring().lost()));
    w.family("aurelune_source_wait_seconds", "gauge", "how long a live source's oldest frame waited for its block");
    w.sample("aurelune_source_wait_seconds", "", f.sourceWaitSeconds.load(kRelaxed));
    w.family("aurelune_chain_latency_seconds", "gauge", "the chain's delay for the settings in force at the start");
    w.sample("aurelune_chain_latency_seconds", "", static_cast<double>(parts.latencyFrames) / parts.config->sampleRate);
    w.family("aurelune_control_changes_total", "counter", "control changes that reached the audio");
    w.sample("aurelune_control_changes_total", "", static_cast<double>(f.changesApplied.load(kRelaxed)));
    w.family("aurelune_audio_block_cpu_seconds", "gauge", "the audio thread's CPU time for its last block");
    w.sample("aurelune_audio_block_cpu_seconds", "", f.blockCpuSeconds.load(kRelaxed));
    return w.text_;
}

}  // namespace aurelune::cli::station
