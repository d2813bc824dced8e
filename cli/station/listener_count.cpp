#include "cli/station/listener_count.h"

#include <chrono>
#include <nlohmann/json.hpp>

extern "C" {
#include <libavformat/avio.h>
}

#include "cli/station/thread_name.h"

namespace aurelune::cli::station {
namespace {

struct Patience {
    const std::atomic<bool>* stop;
    std::chrono::steady_clock::time_point until;
};

int givenUp(void* opaque) {
    const auto* patience = static_cast<const Patience*>(opaque);
    return patience->stop->load() || std::chrono::steady_clock::now() > patience->until;
}

// The page's text, at most 256 kB; empty when the server does not answer.
std::string fetch(const std::string& url, const std::atomic<bool>& stop) {
    Patience patience{&stop, std::chrono::steady_clock::now() + std::chrono::seconds(2)};
    const AVIOInterruptCB interrupt{givenUp, &patience};
    AVIOContext* io = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "rw_timeout", "2000000", 0);
    av_dict_set(&options, "user_agent", "aurelune-station", 0);
    const int opened = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
    av_dict_free(&options);
    if (opened < 0) return "";
    std::string text;
    unsigned char buffer[4096];
    while (text.size() < 256 * 1024) {
        const int got = avio_read(io, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    avio_closep(&io);
    return text;
}

}  // namespace

int listenersIn(const std::string& statusJson, const std::string& mount) {
    const nlohmann::json page = nlohmann::json::parse(statusJson, nullptr, false);
    if (page.is_discarded() || !page.is_object() || !page.contains("icestats")) return -1;
    const nlohmann::json& stats = page["icestats"];
    if (!stats.is_object() || !stats.contains("source")) return -1;
    // One mount is an object, several an array.
    const nlohmann::json sources = stats["source"].is_array() ? stats["source"] : nlohmann::json::array({stats["source"]});
    for (const nlohmann::json& source : sources) {
        if (!source.is_object()) continue;
        const std::string url = source.value("listenurl", "");
        if (url.size() >= mount.size() && url.compare(url.size() - mount.size(), mount.size(), mount) == 0 &&
            source.contains("listeners") && source["listeners"].is_number_integer())
            return source["listeners"].get<int>();
    }
    return -1;
}

ListenerCount::ListenerCount(std::vector<IcecastOutput*> mounts) : mounts_(std::move(mounts)) {
    if (!mounts_.empty()) thread_ = std::thread([this] {
        nameThisThread("listeners");
        run();
    });
}

ListenerCount::~ListenerCount() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void ListenerCount::run() {
    while (!stop_.load()) {
        for (IcecastOutput* mount : mounts_) {
            if (stop_.load()) return;
            const IcecastConfig& c = mount->config();
            if (!mount->connected()) {
                mount->setListeners(-1);
                continue;
            }
            const std::string page = fetch("http://" + c.host + ":" + std::to_string(c.port) + "/status-json.xsl", stop_);
            mount->setListeners(page.empty() ? -1 : listenersIn(page, c.mount));
        }
        for (int i = 0; i < 50 && !stop_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace aurelune::cli::station
