#include "cli/station/control_api.h"

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/station/control_layout.h"
#include "cli/station/control_rows.h"
#include "cli/station/icecast_output.h"
#include "cli/station/station_log.h"
#include "engine/chain.h"
#include "platform/linux/file_replace.h"
#include "platform/linux/ini_document.h"
#include "settings/delivery_settings.h"
#include "settings/settings_file.h"

namespace aurelune::cli::station {
namespace {

using nlohmann::json;

double valueOf(const ProcessorSettings& settings, int row) {
    if (row >= kDeliveryRowBase) return deliveryValue(settings.delivery, kDeliveryParameters[row - kDeliveryRowBase]);
    return parameterValue(settings, kParameters[row]);
}

void setValue(ProcessorSettings& settings, int row, double value) {
    if (row >= kDeliveryRowBase)
        setDeliveryValue(settings.delivery, kDeliveryParameters[row - kDeliveryRowBase], value);
    else
        setParameterValue(settings, kParameters[row], value);
}

json settingsJson(const ProcessorSettings& settings) {
    json values = json::object();
    for (int row = 0; row < kControlRows; ++row) values[controlRow(row).name] = valueOf(settings, row);
    return values;
}

// A preset's name: letters, digits, '-', '_', ' ', 1 to 64 of them.
bool fitsPresetName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name.front() == ' ' || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ' ';
    });
}

std::optional<json> parseObject(const std::string& body, ApiAnswer& refusal) {
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        refusal = apiError(400, "the request body is not a JSON object");
        return std::nullopt;
    }
    return parsed;
}

std::string numberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

}  // namespace

ApiAnswer apiError(int status, const std::string& reason) { return {status, json{{"error", reason}}.dump()}; }

ControlApi::ControlApi(const StationParts& parts) : parts_(parts) {
    copySettings(parts_.chain->settings(), desired_);
    copySettings(desired_, slots_[0]);
    copySettings(desired_, slots_[1]);
}

ApiAnswer ControlApi::handle(const std::string& method, const std::string& path, const std::string& body) {
    if (method == "GET" && path == "/api/state") return {200, state()};
    if (method == "GET" && path == "/api/controls") return {200, controlLayoutJson()};
    if (method == "GET" && path == "/api/presets") return presetList();
    if (method == "POST" && path == "/api/settings") return changeSettings(body);
    if (method == "POST" && path == "/api/presets/load") return loadPreset(body);
    if (method == "POST" && path == "/api/presets/save") return savePreset(body);
    if (method == "POST" && path == "/api/ab") return switchSlot(body);
    if (method == "POST" && path == "/api/bypass") return setBypass(body);
    for (const char* known : {"/api/state", "/api/controls", "/api/presets", "/api/settings", "/api/presets/load",
                              "/api/presets/save", "/api/ab", "/api/bypass"})
        if (path == known) return apiError(405, method + " is not how " + path + " is asked");
    return apiError(404, "no " + path + " in this API");
}

std::string ControlApi::state() {
    std::lock_guard<std::mutex> hold(mutex_);
    const StationFigures& figures = *parts_.figures;
    json sources = json::array();
    for (std::size_t i = 0; i < parts_.sources.size(); ++i) {
        const ProgrammeSource& source = *parts_.sources[i];
        sources.push_back({{"name", source.name()},
                           {"type", source.kind()},
                           {"up", figures.sourceUp[i].load(std::memory_order_relaxed)},
                           {"title", source.nowPlaying().title},
                           {"badTracks", source.badTracks()}});
    }
    const int onAir = figures.onAir.load(std::memory_order_relaxed);
    json outputs = json::array();
    for (StationOutput* output : parts_.outputs) {
        json item = {{"name", output->name()}, {"status", output->status()}};
        if (const auto* mount = dynamic_cast<const IcecastOutput*>(output)) {
            item["connected"] = mount->connected();
            item["reconnects"] = mount->reconnects();
            item["lagSeconds"] = mount->lagSeconds();
            item["format"] = streamFormatName(mount->config().format);
            item["bitrateKbps"] = mount->config().bitrateKbps;
            item["listeners"] = mount->listeners() >= 0 ? json(mount->listeners()) : json(nullptr);
        }
        item["lostValues"] = output->ring().lost();
        outputs.push_back(item);
    }
    return json{{"settings", settingsJson(desired_)},
                {"slot", slot_ == 0 ? "A" : "B"},
                {"bypass", bypass_},
                {"onAir", onAir >= 0 ? json(parts_.sources[onAir]->name()) : json(nullptr)},
                {"sources", sources},
                {"outputs", outputs},
                {"seconds", static_cast<double>(figures.frames.load(std::memory_order_relaxed)) /
                                parts_.config->sampleRate},
                {"latencyFrames", parts_.latencyFrames},
                {"sampleRate", parts_.config->sampleRate}}
        .dump();
}

ApiAnswer ControlApi::apply(const ProcessorSettings& target, bool save) {
    std::vector<ParameterChange> changes;
    for (int row = 0; row < kControlRows; ++row) {
        const double wanted = valueOf(target, row);
        if (wanted != valueOf(desired_, row)) changes.push_back({row, wanted});
    }
    if (!parts_.controls->push(changes))
        return apiError(503, "too many changes waiting for the audio; try again");
    copySettings(target, desired_);
    if (save && !bypass_) {
        const std::string error = saveTo(desired_, parts_.settingsFile);
        if (!error.empty()) {
            logError("control: " + error);
            return apiError(500, "the change is on air but could not be saved: " + error);
        }
    }
    return {200, json{{"changed", changes.size()}, {"settings", settingsJson(desired_)}}.dump()};
}

std::string ControlApi::saveTo(const ProcessorSettings& settings, const std::string& path) {
    const FileStatus saved = saveSettings(settings, path.c_str());
    if (saved.outcome != FileStatus::Outcome::done) return path + ": " + describe(saved);
    // The delivery stage's keys, which the settings file's save leaves as
    // they are; the file is replaced whole again with them.
    std::string text;
    int error = 0;
    if (files::readWholeFile(path.c_str(), text, nullptr, &error) != files::ReadResult::read)
        return path + ": cannot be read back";
    std::vector<ini::KeyValue> values;
    for (int i = 0; i < kDeliveryParameterCount; ++i)
        values.push_back({kDeliverySection, kDeliveryParameters[i].key,
                          numberText(deliveryValue(settings.delivery, kDeliveryParameters[i]))});
    const std::string updated = ini::withValues(text, values);
    if (updated != text && files::replaceFile(path.c_str(), updated, nullptr, &error) != files::ReplaceResult::replaced)
        return path + ": cannot be written";
    return "";
}

int ControlApi::reload(std::string& error) {
    std::lock_guard<std::mutex> hold(mutex_);
    ProcessorSettings target;
    copySettings(bypass_ ? beforeBypass_ : desired_, target);
    const FileStatus status = loadSettings(target, parts_.settingsFile.c_str());
    if (status.outcome != FileStatus::Outcome::done) {
        error = parts_.settingsFile + ": " + describe(status);
        return -1;
    }
    int changed = 0;
    for (int row = 0; row < kControlRows; ++row)
        if (valueOf(target, row) != valueOf(bypass_ ? beforeBypass_ : desired_, row)) ++changed;
    if (bypass_) {
        copySettings(target, beforeBypass_);
        return changed;
    }
    const ApiAnswer answer = apply(target, false);
    if (answer.status != 200) {
        error = "too many changes waiting for the audio";
        return -1;
    }
    return changed;
}

ApiAnswer ControlApi::changeSettings(const std::string& body) {
    ApiAnswer refusal;
    const std::optional<json> request = parseObject(body, refusal);
    if (!request) return refusal;
    if (!request->contains("changes") || !(*request)["changes"].is_object() || (*request)["changes"].empty())
        return apiError(400, "a change is {\"changes\": {\"postAmplifier\": 2.0, ...}}");
    std::lock_guard<std::mutex> hold(mutex_);
    if (bypass_) return apiError(409, "bypass is on: turn it off to change the settings");
    ProcessorSettings target;
    copySettings(desired_, target);
    for (const auto& [name, value] : (*request)["changes"].items()) {
        const std::optional<int> row = controlRowNamed(name);
        if (!row) return {400, json{{"error", "no control named '" + name + "'"}, {"control", name}}.dump()};
        double number = 0.0;
        if (value.is_boolean()) {
            number = value.get<bool>() ? 1.0 : 0.0;
        } else if (value.is_number()) {
            number = value.get<double>();
        } else {
            return {400, json{{"error", name + " needs a number"}, {"control", name}}.dump()};
        }
        const std::string why = valueRefusal(*row, number);
        if (!why.empty()) return {400, json{{"error", why}, {"control", name}}.dump()};
        setValue(target, *row, number);
    }
    return apply(target, true);
}

std::string ControlApi::presetPathOf(const std::string& name, std::string& error) const {
    if (parts_.config->presetFolder.empty()) {
        error = "this station has no preset folder ([Station] presets = ...)";
        return "";
    }
    if (!fitsPresetName(name)) {
        error = "a preset's name is 1 to 64 letters, digits, spaces, '-' or '_'";
        return "";
    }
    return parts_.config->presetFolder + "/" + name + ".ini";
}

ApiAnswer ControlApi::presetList() {
    json names = json::array();
    std::vector<std::string> found;
    if (DIR* folder = parts_.config->presetFolder.empty() ? nullptr : opendir(parts_.config->presetFolder.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0 && name.front() != '.')
                found.push_back(name.substr(0, name.size() - 4));
        }
        closedir(folder);
    }
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) names.push_back(name);
    return {200, json{{"presets", names}}.dump()};
}

ApiAnswer ControlApi::loadPreset(const std::string& body) {
    ApiAnswer refusal;
    const std::optional<json> request = parseObject(body, refusal);
    if (!request) return refusal;
    if (!request->contains("name") || !(*request)["name"].is_string())
        return apiError(400, "a preset is loaded with {\"name\": \"...\"}");
    std::string error;
    const std::string path = presetPathOf((*request)["name"].get<std::string>(), error);
    if (path.empty()) return apiError(400, error);
    std::lock_guard<std::mutex> hold(mutex_);
    if (bypass_) return apiError(409, "bypass is on: turn it off to load a preset");
    ProcessorSettings target;
    copySettings(desired_, target);
    const FileStatus status = loadSettings(target, path.c_str());
    if (status.outcome == FileStatus::Outcome::missing)
        return apiError(404, "no preset '" + (*request)["name"].get<std::string>() + "'");
    if (status.outcome != FileStatus::Outcome::done) return apiError(500, path + ": " + describe(status));
    logInfo("control: preset " + path + " loaded");
    return apply(target, true);
}

ApiAnswer ControlApi::savePreset(const std::string& body) {
    ApiAnswer refusal;
    const std::optional<json> request = parseObject(body, refusal);
    if (!request) return refusal;
    if (!request->contains("name") || !(*request)["name"].is_string())
        return apiError(400, "a preset is saved with {\"name\": \"...\"}");
    std::string error;
    const std::string path = presetPathOf((*request)["name"].get<std::string>(), error);
    if (path.empty()) return apiError(400, error);
    std::lock_guard<std::mutex> hold(mutex_);
    error = saveTo(bypass_ ? beforeBypass_ : desired_, path);
    if (!error.empty()) return apiError(500, error);
    logInfo("control: preset " + path + " saved");
    return {200, json{{"saved", (*request)["name"]}}.dump()};
}

ApiAnswer ControlApi::switchSlot(const std::string& body) {
    ApiAnswer refusal;
    const std::optional<json> request = parseObject(body, refusal);
    if (!request) return refusal;
    const json slot = request->value("slot", json());
    if (!slot.is_string() || (slot != "A" && slot != "B")) return apiError(400, "the slot is \"A\" or \"B\"");
    std::lock_guard<std::mutex> hold(mutex_);
    if (bypass_) return apiError(409, "bypass is on: turn it off to switch between A and B");
    const int wanted = slot == "A" ? 0 : 1;
    if (wanted == slot_) return {200, json{{"slot", slot}, {"changed", 0}}.dump()};
    copySettings(desired_, slots_[slot_]);
    slot_ = wanted;
    ProcessorSettings target;
    copySettings(slots_[wanted], target);
    return apply(target, true);
}

ApiAnswer ControlApi::setBypass(const std::string& body) {
    ApiAnswer refusal;
    const std::optional<json> request = parseObject(body, refusal);
    if (!request) return refusal;
    const json on = request->value("on", json());
    if (!on.is_boolean()) return apiError(400, "bypass is {\"on\": true} or {\"on\": false}");
    std::lock_guard<std::mutex> hold(mutex_);
    if (on.get<bool>() == bypass_) return {200, json{{"bypass", bypass_}, {"changed", 0}}.dump()};
    ProcessorSettings target;
    if (on.get<bool>()) {
        // Every stage off but keeping its delay, the gains at 1, no delivery
        // stage: the programme as it came, as late as the chain makes it,
        // so turning it on and off does not jump in time.
        copySettings(desired_, beforeBypass_);
        copySettings(desired_, target);
        target.preAmplifier = 1.0;
        target.postAmplifier = 1.0;
        target.stereoEnabled = 0;
        target.stereoDelayEnabled = 1;
        target.stereoDifference = 0;
        target.multiEnabled = 0;
        target.multiDelayEnabled = 1;
        target.multiDifference = 0;
        target.singleEnabled = 0;
        target.singleDifference = 0;
        target.delivery.limiterEnabled = 0;
        target.delivery.gain = 0.0;
    } else {
        copySettings(beforeBypass_, target);
    }
    ApiAnswer answer = apply(target, false);
    if (answer.status == 200) bypass_ = on.get<bool>();
    logInfo(std::string("control: bypass ") + (bypass_ ? "on" : "off"));
    return answer;
}

}  // namespace aurelune::cli::station
