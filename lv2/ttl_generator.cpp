// Writes the bundle's description from the port layout and the parameter
// list: manifest.ttl, aurelune.ttl (both plug-ins, every port, the audio
// port groups, maker, licence, units) and presets.ttl (the chain's defaults
// and the shipped settings files, the sound's settings only). Run at build time, so the description
// can never drift from the code.
//
//   aurelune_lv2_ttl OUTPUT-FOLDER BINARY-FILE-NAME [--ui UI-BINARY] [PRESET.ini ...]
//
// No port is pprop:notAutomatic, pprop:causesArtifacts or pprop:expensive:
// Ardour takes each of them for "not automatable", keeps an automation list
// for it all the same, saves it with the session and warns about it whenever
// the session loads. Every control input can be automated; presets leave the
// plug-in's own ports alone all the same.
//
// With --ui the bundle also describes the plug-in window (lv2/ui), one UI
// for both plug-ins.
//
// Each settings file given becomes a factory preset named after the file:
// the chain's defaults with the file's keys read over them by the engine's
// own settings-file loader, exactly as the player plug-in would load it.

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "aurelune_version.h"
#include "lv2/port_layout.h"
#include "lv2/setting_ports.h"
#include "settings/settings_file.h"

namespace aurelune::lv2 {
namespace {

// The product's version as LV2 has it: the major version belongs to the URI
// (a new major version is a new plug-in), the minor and micro versions are
// the release's own (1.0 is 0 and 0; even numbers are releases).
constexpr long kLv2MinorVersion = AURELUNE_VERSION_MINOR;
constexpr long kLv2MicroVersion = AURELUNE_VERSION_PATCH;
static_assert(kLv2MinorVersion % 2 == 0 && kLv2MicroVersion % 2 == 0,
              "LV2 reads an odd minor or micro version as a development build");

const Variant kVariants[] = {Variant::stereo, Variant::mono};

// Shortest text that reads back as the same double; always a Turtle decimal
// or double literal, never an integer.
std::string number(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string s(text, result.ptr);
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The project both plug-ins belong to.
const char* const kProject = "https://aurelune.example/lv2";

// Who makes it and under which licence (LICENSE). The project has the
// maintainer (DOAP gives maintainers to projects), each plug-in its maker
// and licence too, for hosts that look no further than the plug-in.
const char* const kLicence = "\tdoap:license <http://opensource.org/licenses/MIT> ;\n";
const char* const kMaker = "<https://aurelune.example/#maker>";

std::string projectDescription() {
    return std::string("<https://aurelune.example/#maker>\n\ta foaf:Person ;\n\tfoaf:name \"" AURELUNE_MAKER
                       "\" ;\n\tfoaf:mbox <mailto:aurelune@aurelune.example> ;\n"
                       "\tfoaf:homepage <https://aurelune.example/> .\n\n<") +
           kProject + ">\n\ta doap:Project ;\n\tdoap:name \"Aurelune\" ;\n\tdoap:maintainer " + kMaker +
           " ;\n" + kLicence +
           "\tdoap:homepage <https://aurelune.example/> ;\n"
           "\tdoap:release [ doap:revision \"" AURELUNE_VERSION_TEXT "\" ] .\n\n";
}

struct Preset {
    std::string name;     // the URI fragment: "defaults", or the file's name without ".ini"
    std::string label;
    std::string comment;  // empty for none
    std::vector<double> values;  // one per parameter, as the ports hold them
};

std::string presetUri(Variant variant, const Preset& preset) {
    return std::string(pluginUri(variant)) + "#" + preset.name;
}

Preset defaultsPreset() {
    Preset p{"defaults", "Defaults", "", {}};
    for (const SettingPort& q : settingPorts()) p.values.push_back(q.defaultValue);
    return p;
}

// "; Aurelune preset: broadcast loud. More drive ..." gives the label
// "Broadcast loud" and the rest of the leading comment as the description.
void describeFromComment(const std::string& path, Preset& preset) {
    std::ifstream file(path);
    std::string line, text;
    while (std::getline(file, line) && !line.empty() && line[0] == ';') {
        std::size_t start = line.find_first_not_of("; ");
        if (start != std::string::npos) text += (text.empty() ? "" : " ") + line.substr(start);
    }
    const std::string tag = "Aurelune preset: ";
    if (text.compare(0, tag.size(), tag) == 0) {
        const std::size_t stop = text.find('.', tag.size());
        preset.label = text.substr(tag.size(), stop - tag.size());
        preset.comment = stop == std::string::npos ? "" : text.substr(stop + 1);
        const std::size_t first = preset.comment.find_first_not_of(' ');
        preset.comment = first == std::string::npos ? "" : preset.comment.substr(first);
    }
    if (preset.label.empty()) {
        preset.label = preset.name;
        for (char& c : preset.label)
            if (c == '-' || c == '_') c = ' ';
    }
    if (!preset.label.empty() && preset.label[0] >= 'a' && preset.label[0] <= 'z')
        preset.label[0] = static_cast<char>(preset.label[0] - 'a' + 'A');
}

// Empty when the preset file could not be read (the build stops then,
// rather than describe defaults under the preset's name).
std::optional<Preset> presetFromFile(const std::string& path) {
    Preset p;
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0) name.resize(name.size() - 4);
    p.name = name;
    describeFromComment(path, p);
    ProcessorSettings settings;  // the defaults, with the file read over them
    const FileStatus loaded = loadSettings(settings, path.c_str());
    if (loaded.outcome != FileStatus::Outcome::done) {
        std::cerr << "aurelune_lv2_ttl: cannot read " << path << ": " << describe(loaded) << '\n';
        return std::nullopt;
    }
    for (const SettingPort& q : settingPorts()) {
        const double v = q.fromRecord(parameterValue(settings, *q.parameter));
        p.values.push_back(q.kind == SettingPortKind::toggle ? (v != 0.0 ? 1.0 : 0.0) : v);
    }
    return p;
}

const char* kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
    "@prefix pg: <" LV2_PORT_GROUPS_PREFIX "> .\n"
    "@prefix pprop: <" LV2_PORT_PROPS_PREFIX "> .\n"
    "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <" LV2_UNITS_PREFIX "> .\n\n";

// The plug-in window: an X11 UI that embeds where the host gives it a parent
// and shows a window of its own where the host only shows and hides it.
const char* const kUiUri = "https://aurelune.example/lv2/ui";

// The meter outputs, the latency and the limiter's reduction reach it as
// port notifications in the float protocol, for both plug-ins, so a host
// sends them at its own pace (ui:updateRate, which the UI also takes from
// the options, as it does ui:scaleFactor). The layout is the dialogs' fixed
// one: not resizable by the user.
std::string uiDescription(const std::string& uiBinary) {
    std::ostringstream out;
    out << "@prefix ui: <" LV2_UI_PREFIX "> .\n@prefix opts: <" LV2_OPTIONS_PREFIX "> .\n\n<" << kUiUri
        << ">\n\ta ui:X11UI ;\n\tui:binary <" << uiBinary
        << "> ;\n\tlv2:optionalFeature ui:parent , ui:resize , ui:idleInterface , ui:noUserResize , "
           "opts:options , <" LV2_URID__map "> ;\n"
           "\topts:supportedOption ui:updateRate , ui:scaleFactor ;\n"
           "\tlv2:extensionData ui:idleInterface , ui:showInterface";
    std::vector<std::string> outputs;
    for (const MeterPort& m : meterPorts()) outputs.push_back(m.symbol);
    outputs.push_back("latency");
    outputs.push_back("limiter_reduction");
    for (Variant v : kVariants)
        for (const std::string& symbol : outputs)
            out << " ;\n\tui:portNotification [\n\t\tui:plugin <" << pluginUri(v) << "> ;\n\t\tlv2:symbol "
                << quoted(symbol) << " ;\n\t\tui:notifyType ui:floatProtocol\n\t]";
    out << " .\n\n";
    return out.str();
}

std::string manifest(const std::string& binary, const std::string& uiBinary,
                     const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kPrefixes;
    if (!uiBinary.empty()) out << uiDescription(uiBinary);
    for (Variant v : kVariants) {
        out << '<' << pluginUri(v) << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binary
            << "> ;\n\trdfs:seeAlso <aurelune.ttl> .\n\n";
        for (const Preset& p : presets)
            out << '<' << presetUri(v, p) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                << pluginUri(v) << "> ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    }
    return out.str();
}

// A unit in the description: units:coef for LV2's own, <URI> for ours.
std::string unitTerm(const char* unit) {
    const std::string u = unit;
    const std::string prefix = LV2_UNITS_PREFIX;
    if (u.compare(0, prefix.size(), prefix) == 0) return "units:" + u.substr(prefix.size());
    return "<" + u + ">";
}

std::string unitDescriptions() {
    return std::string("<") + kSampleUnitUri +
           ">\n\ta units:Unit ;\n\trdfs:label \"16-bit sample units\" ;\n"
           "\trdfs:comment \"The scale of 16-bit samples: full scale is 32768.\" ;\n"
           "\tunits:symbol \"smp\" ;\n\tunits:render \"%.1f smp\" .\n\n<" +
           kHalfTurnUri +
           ">\n\ta units:Unit ;\n\trdfs:label \"half-turns\" ;\n"
           "\trdfs:comment \"Phase rotation: 1 is half a turn, 180 degrees.\" ;\n"
           "\tunits:symbol \"half-turn\" ;\n\tunits:render \"%.2f half-turns\" .\n\n<" +
           kSharePerValueUri +
           ">\n\ta units:Unit ;\n\trdfs:label \"share per value\" ;\n"
           "\trdfs:comment \"Share of the way back to the resting gain covered at every sample "
           "value (two a frame; the mono plug-in runs each frame twice).\" ;\n"
           "\tunits:symbol \"/value\" ;\n\tunits:render \"%g /value\" .\n\n<" +
           kSharePerFrameUri +
           ">\n\ta units:Unit ;\n\trdfs:label \"share per frame\" ;\n"
           "\trdfs:comment \"Share of the way back to full gain covered at every frame.\" ;\n"
           "\tunits:symbol \"/frame\" ;\n\tunits:render \"%g /frame\" .\n\n";
}

// The audio ports' groups: the main input and output, stereo or mono.
std::string groupUri(Variant v, const char* which) { return std::string(pluginUri(v)) + "#" + which; }

std::string groupDescriptions(Variant v) {
    const char* kind = v == Variant::stereo ? "pg:StereoGroup" : "pg:MonoGroup";
    std::ostringstream out;
    out << '<' << groupUri(v, "in") << ">\n\ta " << kind
        << " , pg:InputGroup ;\n\tlv2:symbol \"in\" ;\n\tlv2:name \"Input\" .\n\n"
        << '<' << groupUri(v, "out") << ">\n\ta " << kind
        << " , pg:OutputGroup ;\n\tlv2:symbol \"out\" ;\n\tlv2:name \"Output\" ;\n"
        << "\tpg:source <" << groupUri(v, "in") << "> .\n\n";
    return out.str();
}

void controlRange(std::ostream& out, double minimum, double maximum) {
    out << "\t\tlv2:minimum " << number(minimum) << " ;\n\t\tlv2:maximum " << number(maximum)
        << " ;\n";
}

std::string pluginDescription(Variant v, bool withUi) {
    const PortIndices p = portIndices(v);
    std::ostringstream out;
    const bool stereo = v == Variant::stereo;
    out << '<' << pluginUri(v) << ">\n\ta lv2:Plugin , lv2:CompressorPlugin ;\n"
        << "\tdoap:name " << quoted(stereo ? "Aurelune (stereo)" : "Aurelune (mono)") << " ;\n"
        << "\tlv2:project <" << kProject << "> ;\n"
        << "\trdfs:comment "
        << quoted("Broadcast-style sound processor: pre-amplifier, spectral stereo image "
                  "processor, eight-band spectral compressor, wide-band compressor with a soft "
                  "limit, post-amplifier, dither.")
        << " ;\n"
        << "\tfoaf:maker " << kMaker << " ;\n" << kLicence
        << "\tlv2:minorVersion " << kLv2MinorVersion << " ;\n\tlv2:microVersion " << kLv2MicroVersion
        << " ;\n\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tpg:mainInput <" << groupUri(v, "in") << "> ;\n\tpg:mainOutput <" << groupUri(v, "out")
        << "> ;\n";
    if (withUi) out << "\t<" LV2_UI__ui "> <" << kUiUri << "> ;\n";

    auto portStart = [&](const char* classes, std::uint32_t index, const std::string& symbol,
                         const std::string& name) {
        out << (index == 0 ? "\tlv2:port [\n" : " , [\n") << "\t\ta " << classes << " ;\n"
            << "\t\tlv2:index " << index << " ;\n\t\tlv2:symbol " << quoted(symbol)
            << " ;\n\t\tlv2:name " << quoted(name) << " ;\n";
    };
    auto portEnd = [&](const std::string& comment) {
        out << "\t\trdfs:comment " << quoted(comment) << "\n\t]";
    };
    auto portProperties = [&](const std::vector<const char*>& properties) {
        for (std::size_t i = 0; i < properties.size(); ++i)
            out << (i == 0 ? "\t\tlv2:portProperty " : " , ") << properties[i];
        if (!properties.empty()) out << " ;\n";
    };
    auto scalePoints = [&](const std::vector<ScalePoint>& points) {
        for (std::size_t i = 0; i < points.size(); ++i)
            out << (i == 0 ? "\t\tlv2:scalePoint [\n" : " , [\n") << "\t\t\trdfs:label "
                << quoted(points[i].label) << " ;\n\t\t\trdf:value " << number(points[i].value)
                << "\n\t\t]";
        if (!points.empty()) out << " ;\n";
    };

    const char* const side[2] = {"left", "right"};
    const char* const role[2] = {"pg:left", "pg:right"};
    auto audioGroup = [&](const char* group, std::uint32_t c) {
        out << "\t\tpg:group <" << groupUri(v, group) << "> ;\n\t\tlv2:designation "
            << (stereo ? role[c] : "pg:center") << " ;\n";
    };
    for (std::uint32_t c = 0; c < p.audioChannels; ++c) {
        const std::string s = stereo ? std::string("_") + side[c] : "";
        const std::string n = stereo ? std::string(" ") + side[c] : "";
        portStart("lv2:AudioPort , lv2:InputPort", p.firstAudioIn + c, "in" + s, "In" + n);
        audioGroup("in", c);
        portEnd("Audio input, full scale 1.0 (16-bit sample value 32768)");
    }
    for (std::uint32_t c = 0; c < p.audioChannels; ++c) {
        const std::string s = stereo ? std::string("_") + side[c] : "";
        const std::string n = stereo ? std::string(" ") + side[c] : "";
        portStart("lv2:AudioPort , lv2:OutputPort", p.firstAudioOut + c, "out" + s, "Out" + n);
        audioGroup("out", c);
        portEnd("Audio output, full scale 1.0; may be the input's own buffer");
    }

    portStart("lv2:ControlPort , lv2:InputPort", p.outputStage, "output_stage", "Output stage");
    out << "\t\tlv2:default " << static_cast<int>(kDefaultOutputStage)
        << " ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " << kOutputStageCount - 1
        << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";
    for (int s = 0; s < kOutputStageCount; ++s)
        out << (s == 0 ? "\t\tlv2:scalePoint [\n" : " , [\n") << "\t\t\trdfs:label "
            << quoted(outputStageLabel(static_cast<OutputStage>(s))) << " ;\n\t\t\trdf:value " << s
            << "\n\t\t]";
    out << " ;\n";
    portEnd("Float, unclipped (the default): the chain's result as it is, for a host's float bus. "
            "16-bit, dithered: the chain's dither, clipping and rounding, the same bits a player "
            "gets from the Winamp plug-in. Clipped, no dither: limited to the 16-bit range, not "
            "rounded.");

    const auto& list = settingPorts();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SettingPort& q = list[i];
        portStart("lv2:ControlPort , lv2:InputPort", p.firstParameter + static_cast<std::uint32_t>(i),
                  q.symbol, q.name);
        const bool integral = q.kind != SettingPortKind::number;
        out << "\t\tlv2:default "
            << (integral ? std::to_string(static_cast<long>(q.defaultValue)) : number(q.defaultValue))
            << " ;\n";
        if (integral)
            out << "\t\tlv2:minimum " << static_cast<long>(q.minimum) << " ;\n\t\tlv2:maximum "
                << static_cast<long>(q.maximum) << " ;\n";
        else
            controlRange(out, q.minimum, q.maximum);
        std::vector<const char*> properties;
        if (q.kind == SettingPortKind::toggle) properties.push_back("lv2:toggled");
        if (q.kind == SettingPortKind::integer) properties.push_back("lv2:integer");
        if (q.logarithmic) properties.push_back("pprop:logarithmic");
        portProperties(properties);
        if (q.unit != nullptr) out << "\t\tunits:unit " << unitTerm(q.unit) << " ;\n";
        scalePoints(q.scalePoints);
        portEnd(q.comment);
    }

    const auto& meters = meterPorts();
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const MeterPort& m = meters[i];
        portStart("lv2:ControlPort , lv2:OutputPort", p.firstMeter + static_cast<std::uint32_t>(i),
                  m.symbol, m.name);
        controlRange(out, m.minimum, m.maximum);
        if (m.unit != nullptr) out << "\t\tunits:unit " << unitTerm(m.unit) << " ;\n";
        portEnd(m.meaning);
    }

    portStart("lv2:ControlPort , lv2:OutputPort", p.latency, "latency", "Latency");
    out << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " << largestLatencyFrames() << " ;\n"
        << "\t\tlv2:designation lv2:latency ;\n"
        << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "\t\tunits:unit units:frame ;\n";
    portEnd("Delay of the output behind the input, in frames, for the settings in force");

    const auto& controls = pluginControls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const PluginControlPort& c = controls[i];
        portStart("lv2:ControlPort , lv2:InputPort",
                  p.firstPluginControl + static_cast<std::uint32_t>(i), c.symbol, c.name);
        out << "\t\tlv2:default " << static_cast<int>(c.defaultValue)
            << " ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n";
        if (c.designation != nullptr) out << "\t\tlv2:designation <" << c.designation << "> ;\n";
        std::vector<const char*> properties{"lv2:toggled"};
        portProperties(properties);
        portEnd(c.comment);
    }

    const auto& delivery = deliveryControls();
    for (std::size_t i = 0; i < delivery.size(); ++i) {
        const DeliveryControlPort& d = delivery[i];
        portStart("lv2:ControlPort , lv2:InputPort",
                  p.firstDeliveryControl + static_cast<std::uint32_t>(i), d.symbol, d.name);
        if (d.toggle) {
            out << "\t\tlv2:default " << static_cast<int>(d.defaultValue)
                << " ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n";
            portProperties({"lv2:toggled"});
        } else {
            out << "\t\tlv2:default " << number(d.defaultValue) << " ;\n";
            controlRange(out, d.minimum, d.maximum);
        }
        if (d.unit != nullptr) out << "\t\tunits:unit " << unitTerm(d.unit) << " ;\n";
        portEnd(d.comment);
    }
    portStart("lv2:ControlPort , lv2:OutputPort", p.limiterReduction, "limiter_reduction",
              "Limiter gain reduction");
    controlRange(out, 0, 60);
    out << "\t\tunits:unit units:db ;\n";
    portEnd("The most the true-peak limiter took away since the last meter refresh, dB (0: none)");
    out << " .\n\n";
    return groupDescriptions(v) + out.str();
}

std::string presetDescriptions(const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kPrefixes;
    const auto& list = settingPorts();
    for (Variant v : kVariants)
        for (const Preset& p : presets) {
            out << '<' << presetUri(v, p) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <"
                << pluginUri(v) << "> ;\n\trdfs:label " << quoted(p.label) << " ;\n";
            if (!p.comment.empty()) out << "\trdfs:comment " << quoted(p.comment) << " ;\n";
            // The sound's settings only: the output stage, the meter rate and the
            // plug-in's own switches stay as the host has them.
            bool first = true;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (!list[i].inPresets) continue;
                out << (first ? "\tlv2:port [\n" : " , [\n") << "\t\tlv2:symbol "
                    << quoted(list[i].symbol) << " ;\n\t\tpset:value " << number(p.values[i])
                    << "\n\t]";
                first = false;
            }
            out << " .\n\n";
        }
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::cerr << "aurelune_lv2_ttl: cannot write " << path << '\n';
        return false;
    }
    return true;
}

}  // namespace
}  // namespace aurelune::lv2

int main(int argc, char** argv) {
    using namespace aurelune::lv2;
    if (argc < 3) {
        std::cerr << "usage: aurelune_lv2_ttl OUTPUT-FOLDER BINARY-FILE-NAME [--ui UI-BINARY] "
                     "[PRESET.ini ...]\n";
        return 2;
    }
    const std::string folder = argv[1];
    int next = 3;
    std::string uiBinary;
    if (argc > next + 1 && std::string(argv[next]) == "--ui") {
        uiBinary = argv[next + 1];
        next += 2;
    }
    std::vector<Preset> presets{defaultsPreset()};
    for (int i = next; i < argc; ++i) {
        std::optional<Preset> preset = presetFromFile(argv[i]);
        if (!preset) return 1;
        presets.push_back(std::move(*preset));
    }
    std::string plugins = kPrefixes + projectDescription() + unitDescriptions();
    for (Variant v : kVariants) plugins += pluginDescription(v, !uiBinary.empty());
    const bool ok = writeFile(folder + "/manifest.ttl", manifest(argv[2], uiBinary, presets)) &&
                    writeFile(folder + "/aurelune.ttl", plugins) &&
                    writeFile(folder + "/presets.ttl", presetDescriptions(presets));
    return ok ? 0 : 1;
}
