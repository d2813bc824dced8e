#include "cli/station/control_layout.h"

#include <nlohmann/json.hpp>

#include "cli/station/control_rows.h"
#include "cli/station/meter_frame.h"

namespace aurelune::cli::station {
namespace {

using nlohmann::json;

json control(const char* type, const std::string& name, const char* caption = "") {
    const std::optional<int> row = controlRowNamed(name);
    json item = {{"type", type}, {"control", name}, {"caption", caption}};
    if (row) {
        const ControlRow& r = controlRow(*row);
        item["minimum"] = r.minimum;
        item["maximum"] = r.maximum;
        item["unit"] = r.unit;
        item["meaning"] = r.meaning;
        const Parameter* p = *row < kParameterCount ? &kParameters[*row] : nullptr;
        item["scale"] = p != nullptr && p->scale == ParameterScale::CubeLaw ? "cube" : "linear";
        item["step"] = p != nullptr && p->step > 0 ? p->step : (r.whole || r.flag ? 1.0 : 0.0);
    }
    return item;
}

json slider(const std::string& name, const char* caption = "") { return control("slider", name, caption); }
json check(const std::string& name, const char* caption) { return control("check", name, caption); }
json meter(const char* name) { return {{"type", "meter"}, {"meter", name}}; }
json caption(const char* text) { return {{"type", "caption"}, {"text", text}}; }

json bandRow(const char* field, const char* rowCaption) {
    json items = json::array();
    for (int b = 1; b <= 8; ++b) items.push_back(slider(std::string(field) + "[" + std::to_string(b) + "]"));
    return {{"type", "row"}, {"caption", rowCaption}, {"items", items}};
}

}  // namespace

std::string controlLayoutJson() {
    json groups = json::array();
    groups.push_back({{"caption", "Pre Amp"}, {"items", {slider("preAmplifier")}}});
    groups.push_back({{"caption", "Post Amp"}, {"items", {slider("postAmplifier")}}});
    groups.push_back({{"caption", ""},
                      {"items",
                       {meter("inputPeakLeft"), meter("inputPeakRight"), meter("outputPeakLeft"),
                        meter("outputPeakRight")}}});
    groups.push_back({{"caption", "Stereo Image / Tessaphon"},
                      {"items",
                       {check("stereoEnabled", "ON"), check("stereoDelayEnabled", "ALWAYS DELAY"),
                        check("stereoDifference", "DIFF"), slider("imagePhaseAmplifier", "phase"),
                        slider("imageWidthAmplifier", "width"), slider("extraPhaseShift", "angle"),
                        slider("monoOrStereoOnly", "stereo only"), meter("inputPhaseCancellation"),
                        meter("processedPhaseCancellation"), meter("inputLevelDifference"),
                        meter("processedLevelDifference")}}});
    json bandMeters = json::array();
    for (int b = 1; b <= 8; ++b) {
        bandMeters.push_back(meter(("bandGainLeft[" + std::to_string(b) + "]").c_str()));
        bandMeters.push_back(meter(("bandGainRight[" + std::to_string(b) + "]").c_str()));
    }
    groups.push_back({{"caption", "Multiband Compressor"},
                      {"items",
                       {check("multiEnabled", "ON"), check("multiDelayEnabled", "ALWAYS DELAY"),
                        check("multiDifference", "DIFF"), bandRow("bandMaximumVolume", "soft limit"),
                        bandRow("bandAttackSpeed", "up speed (attack)"),
                        bandRow("bandDecaySpeed", "down speed (decay)"),
                        {{"type", "row"}, {"caption", ""}, {"items", bandMeters}}}}});
    groups.push_back({{"caption", "Singleband Compr."},
                      {"items",
                       {check("singleEnabled", "ON"), check("singleDifference", "DIFF"),
                        slider("singleMaximumValue", "%"), slider("singleMaximumVolume", "max amp"),
                        slider("singleAttackSpeed"), slider("singleDecaySpeed"), meter("singleGain")}}});
    groups.push_back({{"caption", "CPU"}, {"items", {caption("HIGH"), slider("cpuUsage"), caption("LOW")}}});
    groups.push_back({{"caption", "Delivery"},
                      {"items",
                       {check("deliveryLimiterEnabled", "LIMITER"), slider("deliveryCeiling", "ceiling"),
                        slider("deliveryGain", "gain"), slider("deliveryRelease", "release"),
                        meter("deliveryGainReduction")}}});
    json meters = json::array();
    for (int i = 0; i < kMeterCount; ++i) meters.push_back(meterName(i));
    return json{{"groups", groups}, {"meters", meters}}.dump();
}

}  // namespace aurelune::cli::station
