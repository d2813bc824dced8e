#include "cli/analysis/analysis_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/base/json_text.h"

namespace aurelune::cli {
namespace {

constexpr const char* kNotMeasurable = "not measurable";

// A figure of the whole stream, with how it is written.
struct WholeFigure {
    const char* label;
    const char* jsonKey;
    const char* unit;        // after the value, "" for none
    const char* changeUnit;  // the unit of a difference of two values
    int decimals;
    Measured (*value)(const LoudnessFigures&);
};

// The largest |DC offset| of the channels, with its sign.
Measured largestDcOffset(const LoudnessFigures& f) {
    Measured largest;
    for (const ChannelFigures& c : f.channel)
        if (c.dcOffsetPercent && (!largest || std::fabs(*c.dcOffsetPercent) > std::fabs(*largest)))
            largest = c.dcOffsetPercent;
    return largest;
}

Measured largestSamplePeak(const LoudnessFigures& f) {
    double peak = -INFINITY;
    for (const ChannelFigures& c : f.channel) peak = std::max(peak, c.samplePeakDbfs);
    return peak;
}

constexpr WholeFigure kLoudnessFigures[] = {
    {"integrated loudness", "integrated_lufs", "LUFS", "LU", 1,
     [](const LoudnessFigures& f) { return f.integratedLufs; }},
    {"loudness range", "loudness_range_lu", "LU", "LU", 1,
     [](const LoudnessFigures& f) { return f.loudnessRangeLu; }},
    {"maximum momentary", "maximum_momentary_lufs", "LUFS", "LU", 1,
     [](const LoudnessFigures& f) { return f.maximumMomentaryLufs; }},
    {"maximum short-term", "maximum_short_term_lufs", "LUFS", "LU", 1,
     [](const LoudnessFigures& f) { return f.maximumShortTermLufs; }},
};

constexpr WholeFigure kStereoFigures[] = {
    {"stereo correlation", "correlation", "", "", 2,
     [](const LoudnessFigures& f) { return f.correlation; }},
    {"side to mid", "side_to_mid_db", "dB", "dB", 1,
     [](const LoudnessFigures& f) { return f.sideToMidDb; }},
    {"mono downmix loss", "mono_loss_db", "dB", "dB", 1,
     [](const LoudnessFigures& f) { return f.monoLossDb; }},
};

// Peaks and clipping, as input and output compare them: the larger channel.
constexpr WholeFigure kPeakFigures[] = {
    {"true peak", "true_peak_dbtp", "dBTP", "dB", 1,
     [](const LoudnessFigures& f) -> Measured { return f.truePeakDbtp(); }},
    {"sample peak", "sample_peak_dbfs", "dBFS", "dB", 1, largestSamplePeak},
    {"samples at full scale", "full_scale_samples", "", "", 0,
     [](const LoudnessFigures& f) -> Measured { return static_cast<double>(f.fullScaleSamples()); }},
    {"DC offset", "dc_offset_percent", "%", "%", 3, largestDcOffset},
};

std::string number(double value, int decimals, bool sign = false) {
    if (std::isinf(value)) return value < 0 ? "-inf" : "+inf";
    char text[64];
    std::snprintf(text, sizeof text, sign ? "%+.*f" : "%.*f", decimals, value);
    std::string result = text;
    // A zero has no sign: "-0.0" and "+0.0" say nothing that "0.0" does not.
    if (result.find_first_not_of("+-0.") == std::string::npos && (result[0] == '-' || result[0] == '+'))
        result.erase(0, 1);
    return result;
}

std::string withUnit(const Measured& value, const char* unit, int decimals) {
    if (!value) return kNotMeasurable;
    std::string text = number(*value, decimals);
    if (*unit != '\0') text += std::string(" ") + unit;
    return text;
}

// "3:25.4": rounded to the tenth first, so 119.96 s reads 2:00.0 (not 1:60.0).
std::string duration(const LoudnessFigures& f) {
    const long long tenths = std::llround(std::max(0.0, f.seconds()) * 10.0);
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths % 600 / 10, tenths % 10);
    return text;
}

// Per-channel values: one, or "left L, right R".
template <class Get>
std::string perChannel(const LoudnessFigures& f, Get get) {
    if (f.channel.size() == 1) return get(f.channel[0]);
    return get(f.channel[0]) + " left, " + get(f.channel[1]) + " right";
}

void appendLine(std::string& text, const char* label, const std::string& value) {
    char line[512];
    std::snprintf(line, sizeof line, "  %-22s %s\n", label, value.c_str());
    text += line;
}

template <std::size_t N>
void appendFigures(std::string& text, const WholeFigure (&figures)[N], const LoudnessFigures& f) {
    for (const WholeFigure& figure : figures)
        appendLine(text, figure.label, withUnit(figure.value(f), figure.unit, figure.decimals));
}

// "output - input" of one figure, in its change unit.
std::string change(const WholeFigure& figure, const LoudnessFigures& input,
                   const LoudnessFigures& output) {
    const Measured before = figure.value(input);
    const Measured after = figure.value(output);
    if (!before || !after || !std::isfinite(*before) || !std::isfinite(*after)) return "";
    // Of the values as shown, so that the columns add up.
    const double scale = std::pow(10.0, figure.decimals);
    const double shown = (std::round(*after * scale) - std::round(*before * scale)) / scale;
    std::string text = number(shown, figure.decimals, true);
    if (*figure.changeUnit != '\0') text += std::string(" ") + figure.changeUnit;
    return text;
}

}  // namespace

std::string formatFigures(const std::string& name, const LoudnessFigures& f) {
    std::string text = name + ": " + duration(f) + ", " + (f.channels == 1 ? "mono" : "stereo") +
                       ", " + std::to_string(f.sampleRate) + " Hz\n";
    appendFigures(text, kLoudnessFigures, f);
    appendLine(text, "true peak", perChannel(f, [](const ChannelFigures& c) {
                   return number(c.truePeakDbtp, 1) + " dBTP";
               }));
    appendLine(text, "sample peak", perChannel(f, [](const ChannelFigures& c) {
                   return number(c.samplePeakDbfs, 1) + " dBFS";
               }));
    appendLine(text, "samples at full scale", perChannel(f, [](const ChannelFigures& c) {
                   return std::to_string(c.fullScaleSamples);
               }));
    appendLine(text, "DC offset", perChannel(f, [](const ChannelFigures& c) {
                   return withUnit(c.dcOffsetPercent, "%", 3);
               }));
    appendFigures(text, kStereoFigures, f);
    return text;
}

std::string figuresJson(const std::string& name, const LoudnessFigures& f) {
    std::string json = "{\"file\": " + jsonString(name);
    json += ", \"channels\": " + std::to_string(f.channels);
    json += ", \"sample_rate\": " + std::to_string(f.sampleRate);
    json += ", \"frames\": " + std::to_string(f.frames);
    json += ", \"seconds\": " + jsonNumber(f.seconds());
    for (const WholeFigure& figure : kLoudnessFigures)
        json += std::string(", \"") + figure.jsonKey + "\": " + jsonNumber(figure.value(f));
    // Per channel, in the file's channel order.
    const auto array = [&](const char* key, auto get) {
        json += std::string(", \"") + key + "\": [";
        for (std::size_t c = 0; c < f.channel.size(); ++c)
            json += (c ? ", " : "") + get(f.channel[c]);
        json += "]";
    };
    array("true_peak_dbtp", [](const ChannelFigures& c) { return jsonNumber(c.truePeakDbtp); });
    array("sample_peak_dbfs", [](const ChannelFigures& c) { return jsonNumber(c.samplePeakDbfs); });
    array("full_scale_samples",
          [](const ChannelFigures& c) { return std::to_string(c.fullScaleSamples); });
    array("dc_offset_percent", [](const ChannelFigures& c) { return jsonNumber(c.dcOffsetPercent); });
    for (const WholeFigure& figure : kStereoFigures)
        json += std::string(", \"") + figure.jsonKey + "\": " + jsonNumber(figure.value(f));
    return json + "}\n";
}

std::string summaryLine(const LoudnessFigures& f) {
    const auto shown = [&](const WholeFigure& figure) {
        return withUnit(figure.value(f), figure.unit, figure.decimals);
    };
    const Measured integrated = kLoudnessFigures[0].value(f);
    return (integrated ? shown(kLoudnessFigures[0]) : "loudness not measurable") + ", LRA " +
           shown(kLoudnessFigures[1]) + ", " +
           number(f.truePeakDbtp(), 1, true) + " dBTP, " + std::to_string(f.fullScaleSamples()) +
           " at full scale";
}

std::string formatComparison(const ProcessedFigures& file) {
    std::string text;
    char line[512];
    const auto row = [&](const char* label, const std::string& in, const std::string& out,
                         const std::string& difference) {
        std::snprintf(line, sizeof line, "  %-22s %15s %15s %11s\n", label, in.c_str(), out.c_str(),
                      difference.c_str());
        text += line;
    };
    text += file.inputName + " -> " + file.outputName + ": " + duration(file.input) + ", " +
            std::to_string(file.input.sampleRate) + " Hz\n";
    row("", "input", "output", "change");
    const auto rows = [&](const auto& figures) {
        for (const WholeFigure& figure : figures)
            row(figure.label, withUnit(figure.value(file.input), figure.unit, figure.decimals),
                withUnit(figure.value(file.output), figure.unit, figure.decimals),
                change(figure, file.input, file.output));
    };
    rows(kLoudnessFigures);
    rows(kPeakFigures);
    rows(kStereoFigures);
    if (!file.outputNote.empty()) text += "  (output: " + file.outputNote + ")\n";
    return text;
}

namespace {

// The columns of the one-line-per-file table.
const WholeFigure* const kLineFigures[] = {&kLoudnessFigures[0], &kLoudnessFigures[1],
                                           &kPeakFigures[0], &kPeakFigures[2], &kStereoFigures[2]};
const char* const kLineHeadings[] = {"LUFS in > out", "LRA in > out", "dBTP in > out",
                                     "full scale in > out", "mono loss in > out"};

std::string padded(const std::string& text, std::size_t width, bool right) {
    if (text.size() >= width) return text;
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

}  // namespace

ComparisonLine comparisonLine(const ProcessedFigures& file) {
    ComparisonLine line{file.inputName, {}};
    for (const WholeFigure* figure : kLineFigures) {
        const auto show = [&](const LoudnessFigures& f) {
            const Measured value = figure->value(f);
            return value ? number(*value, figure->decimals) : std::string("n/m");
        };
        line.cells.push_back(show(file.input) + " > " + show(file.output));
    }
    return line;
}

std::string formatComparisonLines(const std::vector<ComparisonLine>& lines) {
    std::size_t nameWidth = 4;
    for (const ComparisonLine& line : lines) nameWidth = std::max(nameWidth, line.name.size());
    constexpr std::size_t kCellWidth = 21;
    std::string text = padded("file", nameWidth, false);
    for (const char* heading : kLineHeadings) text += "  " + padded(heading, kCellWidth, true);
    text += "\n";
    for (const ComparisonLine& line : lines) {
        text += padded(line.name, nameWidth, false);
        for (const std::string& cell : line.cells) text += "  " + padded(cell, kCellWidth, true);
        text += "\n";
    }
    return text + "(n/m: not measurable)\n";
}

}  // namespace aurelune::cli
