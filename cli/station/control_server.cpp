#include "cli/station/control_server.h"

#include <chrono>
#include <civetweb.h>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/station/control_page.h"
#include "cli/station/meter_frame.h"
#include "cli/station/metrics_text.h"
#include "cli/station/station_log.h"
#include "cli/station/thread_name.h"
#include "platform/linux/file_replace.h"

namespace aurelune::cli::station {
namespace {

constexpr long long kLargestBody = 64 * 1024;

const char* reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
    }
    return "Error";
}

void send(mg_connection* connection, int status, const std::string& type, const std::string& body,
          const std::string& extraHeaders = "") {
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
                             "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                             "Connection: close\r\n" + extraHeaders + "\r\n";
    mg_write(connection, head.data(), head.size());
    mg_write(connection, body.data(), body.size());
}

void sendJson(mg_connection* connection, const ApiAnswer& answer, const std::string& extraHeaders = "") {
    send(connection, answer.status, "application/json", answer.body, extraHeaders);
}

std::string header(mg_connection* connection, const char* name) {
    const char* value = mg_get_header(connection, name);
    return value != nullptr ? value : "";
}

// The body, or none when it is larger than kLargestBody (413 sent).
bool readBody(mg_connection* connection, std::string& body) {
    const mg_request_info* info = mg_get_request_info(connection);
    if (info->content_length > kLargestBody) {
        sendJson(connection, apiError(413, "a request body is at most 64 kB"));
        return false;
    }
    char buffer[4096];
    while (body.size() <= static_cast<std::size_t>(kLargestBody)) {
        const int got = mg_read(connection, buffer, sizeof buffer);
        if (got <= 0) break;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    if (body.size() > static_cast<std::size_t>(kLargestBody)) {
        sendJson(connection, apiError(413, "a request body is at most 64 kB"));
        return false;
    }
    return true;
}

int handleRequest(mg_connection* connection, void* server) {
    return static_cast<ControlServer*>(server)->handle(connection);
}

int handleFeed(mg_connection* connection, void* server) {
    return static_cast<ControlServer*>(server)->feed(connection);
}

// civetweb's own messages, into the station's log (never a request's
// contents: civetweb logs the failure, not the headers).
int logMessage(const mg_connection*, const char* message) {
    logWarning(std::string("control server: ") + message);
    return 1;
}

}  // namespace

ControlServer::ControlServer(const StationParts& parts)
    : parts_(parts),
      access_(controlToken(parts.config->control), parts.config->control.allowedOrigins),
      api_(parts) {
    const ControlConfig& control = parts_.config->control;
    mg_init_library(0);
    const std::string threads = std::to_string(control.maximumClients + 8);
    const char* options[] = {"listening_ports", control.listen.c_str(),
                             "num_threads", threads.c_str(),
                             "request_timeout_ms", "10000",
                             "enable_keep_alive", "no",
                             "enable_directory_listing", "no",
                             nullptr};
    mg_callbacks callbacks{};
    callbacks.log_message = logMessage;
    context_ = mg_start(&callbacks, this, options);
    if (context_ == nullptr)
        throw CliError("[Control] listen = " + control.listen + ": the control server cannot listen there");
    mg_server_port ports[4]{};
    if (mg_get_server_ports(context_, 4, ports) > 0) port_ = ports[0].port;
    mg_set_request_handler(context_, "/api/meters$", handleFeed, this);
    mg_set_request_handler(context_, "/", handleRequest, this);
    if (!control.portFile.empty())
        files::replaceFile(control.portFile.c_str(), std::to_string(port_) + "\n");
    const std::size_t colon = control.listen.rfind(':');
    logNotice("control page at http://" + (colon == std::string::npos ? std::string("127.0.0.1") : control.listen.substr(0, colon)) +
              ":" + std::to_string(port_) + "/");
    feeder_ = std::thread([this] {
        nameThisThread("meter feed");
        feedLoop();
    });
}

ControlServer::~ControlServer() {
    stopping_.store(true);
    frameReady_.notify_all();
    feedWanted_.notify_all();
    if (feeder_.joinable()) feeder_.join();
    mg_stop(context_);
}

void ControlServer::feedLoop() {
    const auto period = std::chrono::duration<double>(1.0 / parts_.config->control.meterRate);
    auto next = std::chrono::steady_clock::now();
    while (!stopping_.load()) {
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        if (feeds_.load() == 0) {
            // Nobody to show it to: wait for the first client.
            std::unique_lock<std::mutex> hold(frameMutex_);
            feedWanted_.wait_for(hold, std::chrono::seconds(1), [&] { return stopping_.load() || feeds_.load() > 0; });
            next = std::chrono::steady_clock::now();
            continue;
        }
        std::this_thread::sleep_until(next);
        const double seconds =
            static_cast<double>(parts_.figures->frames.load(std::memory_order_relaxed)) / parts_.config->sampleRate;
        auto frame = std::make_shared<const std::string>(meterFrameJson(*parts_.figures, seconds));
        {
            std::lock_guard<std::mutex> hold(frameMutex_);
            frame_ = std::move(frame);
            ++frameNumber_;
        }
        frameReady_.notify_all();
    }
}

int ControlServer::feed(mg_connection* connection) {
    const mg_request_info* info = mg_get_request_info(connection);
    ControlAccess::Request request{info->request_method, header(connection, "Authorization"),
                                   header(connection, "Cookie"), header(connection, "X-CSRF-Token"),
                                   header(connection, "Origin"), header(connection, "Host")};
    std::string why;
    const int refused = access_.check(request, parts_.config->control.publicMeters, why);
    if (refused != 0) {
        sendJson(connection, apiError(refused, why));
        return refused;
    }
    if (std::strcmp(info->request_method, "GET") != 0) {
        sendJson(connection, apiError(405, "the meters are read with GET"));
        return 405;
    }
    if (feeds_.fetch_add(1) >= parts_.config->control.maximumClients) {
        feeds_.fetch_sub(1);
        sendJson(connection, apiError(503, "too many meter feeds open"));
        return 503;
    }
    feedWanted_.notify_one();
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    bool open = mg_write(connection, head.data(), head.size()) > 0;
    std::uint64_t seen = 0;
    while (open && !stopping_.load()) {
        std::shared_ptr<const std::string> frame;
        {
            std::unique_lock<std::mutex> hold(frameMutex_);
            frameReady_.wait_for(hold, std::chrono::seconds(1),
                                 [&] { return stopping_.load() || frameNumber_ != seen; });
            if (frameNumber_ == seen) {
                // A comment now and then tells a vanished client from a quiet one.
                hold.unlock();
                open = mg_write(connection, ": \n\n", 4) > 0;
                continue;
            }
            frame = frame_;
            seen = frameNumber_;
        }
        const std::string event = "data: " + *frame + "\n\n";
        open = mg_write(connection, event.data(), event.size()) > 0;
    }
    feeds_.fetch_sub(1);
    return 200;
}

int ControlServer::handle(mg_connection* connection) {
    const mg_request_info* info = mg_get_request_info(connection);
    const std::string method = info->request_method != nullptr ? info->request_method : "";
    const std::string path = info->local_uri != nullptr ? info->local_uri : "";
    if (path == "/" || path == "/index.html") {
        if (method != "GET" && method != "HEAD") {
            sendJson(connection, apiError(405, "the page is read with GET"));
            return 405;
        }
        // The page itself holds no secret; it asks for the token.
        send(connection, 200, "text/html; charset=utf-8", controlPageHtml(),
             "Content-Security-Policy: default-src 'self'; style-src 'self' 'unsafe-inline'; "
             "script-src 'self' 'unsafe-inline'; frame-ancestors 'none'\r\n");
        return 200;
    }
    ControlAccess::Request request{method, header(connection, "Authorization"), header(connection, "Cookie"),
                                   header(connection, "X-CSRF-Token"), header(connection, "Origin"),
                                   header(connection, "Host")};
    std::string body;
    if (method != "GET" && method != "HEAD" && !readBody(connection, body)) return 413;

    if (path == "/api/login") {
        std::string why;
        if (method != "POST") {
            sendJson(connection, apiError(405, "log in with POST {\"password\": \"...\"}"));
            return 405;
        }
        // Only the Origin is checked: the password is what is being tried.
        ControlAccess::Request originOnly = request;
        originOnly.authorization = "Bearer -";
        const int refused = access_.check(originOnly, false, why);
        if (refused == 403) {
            sendJson(connection, apiError(403, why));
            return 403;
        }
        const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        const std::string password =
            parsed.is_object() && parsed.contains("password") && parsed["password"].is_string()
                ? parsed["password"].get<std::string>()
                : "";
        const auto session = access_.login(password);
        if (!session) {
            logWarning("control: a wrong password from " + std::string(info->remote_addr));
            sendJson(connection, apiError(401, "wrong password"));
            return 401;
        }
        sendJson(connection, {200, nlohmann::json{{"csrf", session->second}}.dump()},
                 std::string("Set-Cookie: ") + kSessionCookie + "=" + session->first +
                     "; Path=/; HttpOnly; SameSite=Strict\r\n");
        return 200;
    }
    std::string why;
    const bool readOnly = path == "/metrics";
    const int refused = access_.check(request, readOnly && parts_.config->control.publicMeters, why);
    if (refused != 0) {
        sendJson(connection, apiError(refused, why));
        return refused;
    }
    if (path == "/api/logout") {
        access_.logout(request.cookie);
        sendJson(connection, {200, "{}"}, std::string("Set-Cookie: ") + kSessionCookie + "=; Path=/; Max-Age=0\r\n");
        return 200;
    }
    if (path == "/metrics") {
        if (method != "GET") {
            sendJson(connection, apiError(405, "/metrics is read with GET"));
            return 405;
        }
        send(connection, 200, "text/plain; version=0.0.4; charset=utf-8", metricsText(parts_));
        return 200;
    }
    const ApiAnswer answer = api_.handle(method, path, body);
    sendJson(connection, answer);
    return answer.status;
}

}  // namespace aurelune::cli::station
