#pragma once
// How many listeners each mount has, as its server tells anyone: Icecast's
// public status page (/status-json.xsl, in Debian's icecast2), asked every
// five seconds on a thread of its own, so that a server slow to answer
// holds nothing else up (each request gives up after 2 s). A server without
// the page leaves the count unknown (-1).

#include <atomic>
#include <thread>
#include <vector>

#include "cli/station/icecast_output.h"

namespace aurelune::cli::station {

// The listeners of `mount` in a status-json.xsl answer; -1 when it is not there.
int listenersIn(const std::string& statusJson, const std::string& mount);

class ListenerCount {
public:
    explicit ListenerCount(std::vector<IcecastOutput*> mounts);
    ~ListenerCount();
    ListenerCount(const ListenerCount&) = delete;
    ListenerCount& operator=(const ListenerCount&) = delete;

private:
    void run();

    std::vector<IcecastOutput*> mounts_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace aurelune::cli::station
