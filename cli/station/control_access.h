#pragma once
// Who may touch the station through its control server.
//
// One secret, the control token, read at start from [Control] token_file
// (its first line) or the environment variable token_env; it is never
// taken from a URL and never logged. Scripts send it as
// "Authorization: Bearer TOKEN"; the page sends it once to /api/login and
// gets a session: a random cookie (HttpOnly, SameSite=Strict) and a CSRF
// token the page sends back in the X-CSRF-Token header of every change.
//
// Every change (any method but GET and HEAD) must also come from an allowed
// Origin when the browser names one: the server's own ("http://" and the
// Host it was asked by) or one listed in allowed_origins. A change with a
// session and no Origin is refused (browsers always send one with fetch).
// Reading the meters and /metrics needs the token too unless public_meters
// is on.
//
// Sessions live 12 hours; at most 64 at once (the oldest go first).

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/station/station_config.h"

namespace aurelune::cli::station {

// The control token a [Control] section names. Throws CliError when there
// is none or it is too short (under 8 characters).
std::string controlToken(const ControlConfig& config);

// Equal texts, in a time that does not depend on where they differ.
bool sameSecret(const std::string& a, const std::string& b);

// 32 random bytes from the kernel, as 64 hex digits.
std::string randomHex();

struct Session {
    std::string csrf;
    std::chrono::steady_clock::time_point expires;
};

class ControlAccess {
public:
    ControlAccess(std::string token, std::vector<std::string> allowedOrigins);

    // The session's cookie value and CSRF token for a right password; none otherwise.
    std::optional<std::pair<std::string, std::string>> login(const std::string& password);
    void logout(const std::string& cookie);

    struct Request {
        std::string method;
        std::string authorization;  // the Authorization header
        std::string cookie;         // the Cookie header
        std::string csrf;           // X-CSRF-Token
        std::string origin;         // Origin
        std::string host;           // Host
    };
    // 0 when the request may go on; else the HTTP status that refuses it,
    // with the reason in `why`.
    int check(const Request& request, bool readOnlyPublic, std::string& why);

private:
    std::optional<std::string> sessionOf(const std::string& cookieHeader);

    std::string token_;
    std::vector<std::string> allowedOrigins_;
    std::mutex mutex_;
    std::map<std::string, Session> sessions_;
};

// The session cookie's name.
constexpr const char* kSessionCookie = "aurelune_session";

}  // namespace aurelune::cli::station
