#include "cli/station/control_access.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/random.h>

#include "cli/base/cli_error.h"

namespace aurelune::cli::station {
namespace {

constexpr std::size_t kMostSessions = 64;
constexpr auto kSessionLife = std::chrono::hours(12);

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    return text.substr(start);
}

bool isChange(const std::string& method) { return method != "GET" && method != "HEAD"; }

}  // namespace

std::string controlToken(const ControlConfig& config) {
    std::string token;
    if (!config.tokenFile.empty()) {
        std::ifstream file(config.tokenFile);
        if (!file) throw CliError("[Control] token_file: " + systemErrorText(config.tokenFile, errno));
        std::getline(file, token);
        token = trimmed(token);
    } else if (const char* value = std::getenv(config.tokenEnv.c_str())) {
        token = trimmed(value);
    } else {
        throw CliError("[Control] needs its token: token_file = FILE, or the environment variable " +
                       config.tokenEnv);
    }
    if (token.size() < 8) throw CliError("[Control]: the control token needs at least 8 characters");
    return token;
}

bool sameSecret(const std::string& a, const std::string& b) {
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        differ |= static_cast<unsigned char>(x ^ y);
    }
    return differ == 0;
}

std::string randomHex() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) throw CliError("the kernel gave no random bytes");
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

ControlAccess::ControlAccess(std::string token, std::vector<std::string> allowedOrigins)
    : token_(std::move(token)), allowedOrigins_(std::move(allowedOrigins)) {}

std::optional<std::pair<std::string, std::string>> ControlAccess::login(const std::string& password) {
    if (!sameSecret(password, token_)) return std::nullopt;
    const std::string cookie = randomHex();
    const std::string csrf = randomHex();
    std::lock_guard<std::mutex> hold(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = sessions_.begin(); it != sessions_.end();) it = it->second.expires < now ? sessions_.erase(it) : ++it;
    while (sessions_.size() >= kMostSessions) {
        auto oldest = sessions_.begin();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (it->second.expires < oldest->second.expires) oldest = it;
        sessions_.erase(oldest);
    }
    sessions_[cookie] = {csrf, now + kSessionLife};
    return std::make_pair(cookie, csrf);
}

void ControlAccess::logout(const std::string& cookieHeader) {
    const std::optional<std::string> session = sessionOf(cookieHeader);
    std::lock_guard<std::mutex> hold(mutex_);
    if (session) sessions_.erase(*session);
}

std::optional<std::string> ControlAccess::sessionOf(const std::string& cookieHeader) {
    const std::string name = std::string(kSessionCookie) + "=";
    std::size_t at = 0;
    while (at < cookieHeader.size()) {
        while (at < cookieHeader.size() && (cookieHeader[at] == ' ' || cookieHeader[at] == ';')) ++at;
        const std::size_t end = cookieHeader.find(';', at);
        const std::string part = cookieHeader.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.compare(0, name.size(), name) == 0) return part.substr(name.size());
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return std::nullopt;
}

int ControlAccess::check(const Request& request, bool readOnlyPublic, std::string& why) {
    const bool change = isChange(request.method);
    if (change && !request.origin.empty()) {
        bool allowed = request.origin == "http://" + request.host || request.origin == "https://" + request.host;
        for (const std::string& origin : allowedOrigins_) allowed = allowed || request.origin == origin;
        if (!allowed) {
            why = "a change from the origin " + request.origin + " is not allowed";
            return 403;
        }
    }
    if (!change && readOnlyPublic) return 0;
    const std::string bearer = "Bearer ";
    if (request.authorization.compare(0, bearer.size(), bearer) == 0) {
        if (sameSecret(request.authorization.substr(bearer.size()), token_)) return 0;
        why = "wrong token";
        return 401;
    }
    const std::optional<std::string> cookie = sessionOf(request.cookie);
    if (cookie) {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = sessions_.end();
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
            if (sameSecret(it->first, *cookie)) found = it;
        if (found != sessions_.end() && found->second.expires > std::chrono::steady_clock::now()) {
            if (!change) return 0;
            if (request.origin.empty()) {
                why = "a change from a page needs its Origin";
                return 403;
            }
            if (!sameSecret(request.csrf, found->second.csrf)) {
                why = "the change lacks its X-CSRF-Token";
                return 403;
            }
            return 0;
        }
    }
    why = "log in first (POST /api/login), or send Authorization: Bearer TOKEN";
    return 401;
}

}  // namespace aurelune::cli::station
