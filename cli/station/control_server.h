#pragma once
// The station's HTTP server, through civetweb (Debian's libcivetweb): the
// control page at "/", its JSON API under /api (control_api.h), the meters
// as Server-Sent Events at /api/meters (meter_frame.h, meter_rate frames a
// second), /metrics for Prometheus (metrics_text.h), /api/login and
// /api/logout; every request checked by control_access.h first.
//
// Nothing a client does reaches the audio thread but through the control
// queue; a slow or vanished client holds only its own connection's thread
// (civetweb's, with a 10 s timeout on every read and write), and the feed's
// clients each take the newest frame when they are ready, skipping the
// ones they missed. At most maximum_clients feeds at once; bodies of more
// than 64 kB are refused.
//
// Listens on [Control] listen (127.0.0.1 by default; port 0: the kernel's
// choice, written to port_file and logged).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cli/station/control_access.h"
#include "cli/station/control_api.h"
#include "cli/station/station_parts.h"

struct mg_context;
struct mg_connection;

namespace aurelune::cli::station {

class ControlServer {
public:
    // Throws CliError when the token is missing or the address cannot be had.
    explicit ControlServer(const StationParts& parts);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    int port() const { return port_; }
    ControlApi& api() { return api_; }

    // civetweb's handlers (public for its C callbacks).
    int handle(mg_connection* connection);
    int feed(mg_connection* connection);

private:
    void feedLoop();

    StationParts parts_;
    ControlAccess access_;
    ControlApi api_;
    mg_context* context_ = nullptr;
    int port_ = 0;

    // The newest meter frame and its number, for the feed's clients.
    std::mutex frameMutex_;
    std::condition_variable frameReady_;
    std::condition_variable feedWanted_;  // the first feed client came
    std::shared_ptr<const std::string> frame_;
    std::uint64_t frameNumber_ = 0;
    std::atomic<int> feeds_{0};
    std::atomic<bool> stopping_{false};
    std::thread feeder_;
};

}  // namespace aurelune::cli::station
