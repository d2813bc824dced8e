#pragma once
// Names the calling thread for top, ps and a debugger ("audio", "source
// music", "mount /live.mp3", "meter feed"): the kernel keeps 15 bytes of it.

#include <pthread.h>

#include <string>

namespace aurelune::cli::station {

inline void nameThisThread(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

}  // namespace aurelune::cli::station
