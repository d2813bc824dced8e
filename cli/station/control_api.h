#pragma once
// The station's JSON API: what the control page does and what scripts do
// with curl (docs/station.md lists every call with an example). Plain
// requests in, status and JSON out, so that it is the same with or without
// the HTTP server around it (control_server.h does the HTTP, the login and
// the Origin check).
//
//   GET  /api/state          settings, A/B, bypass, source on air, outputs
//   GET  /api/controls       the controls grouped as in the window, with captions
//   POST /api/settings       {"changes": {"postAmplifier": 2.0, ...}}
//   GET  /api/presets        the presets' names
//   POST /api/presets/load   {"name": "evening"}
//   POST /api/presets/save   {"name": "evening"}
//   POST /api/ab             {"slot": "A"} or "B"
//   POST /api/bypass         {"on": true}
//
// A change is checked whole first (every name a control, every value in its
// range: one bad value refuses all, with a clear JSON error), then goes to
// the audio thread through the control queue (at its next block, gains
// ramped) and is saved in the settings file, which is replaced whole. The
// API keeps the settings it asked for, so what it answers is what the audio
// has or is about to have.

#include <mutex>
#include <string>

#include "cli/station/station_parts.h"
#include "settings/processor_settings.h"

namespace aurelune::cli::station {

struct ApiAnswer {
    int status = 200;
    std::string body;  // JSON
};

// {"error": reason} with its status.
ApiAnswer apiError(int status, const std::string& reason);

class ControlApi {
public:
    explicit ControlApi(const StationParts& parts);

    ApiAnswer handle(const std::string& method, const std::string& path, const std::string& body);

    // The JSON of the state (GET /api/state).
    std::string state();

    // A SIGHUP: the settings file read again into the settings asked for
    // (under bypass, into those it keeps for afterwards), the changes sent
    // to the audio thread. Returns how many changed, or -1 with the reason.
    int reload(std::string& error);

private:
    ApiAnswer changeSettings(const std::string& body);
    ApiAnswer loadPreset(const std::string& body);
    ApiAnswer savePreset(const std::string& body);
    ApiAnswer switchSlot(const std::string& body);
    ApiAnswer setBypass(const std::string& body);
    ApiAnswer presetList();

    // Every row of `target` that differs from desired_ goes to the audio
    // thread; desired_ becomes `target` and is saved. Refuses (503) when the
    // queue has no room.
    ApiAnswer apply(const ProcessorSettings& target, bool save);
    // Writes `settings` (the 43 keys and [Delivery]) to `path`, whole.
    std::string saveTo(const ProcessorSettings& settings, const std::string& path);
    std::string presetPathOf(const std::string& name, std::string& error) const;

    StationParts parts_;
    std::mutex mutex_;  // one request at a time changes the settings
    ProcessorSettings desired_;
    ProcessorSettings slots_[2];
    int slot_ = 0;
    bool bypass_ = false;
    ProcessorSettings beforeBypass_;
};

}  // namespace aurelune::cli::station
