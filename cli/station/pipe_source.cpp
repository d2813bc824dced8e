#include "cli/station/pipe_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/station/station_log.h"

namespace aurelune::cli::station {

PipeSource::PipeSource(const SourceConfig& config, int sampleRate, int channels)
    : ProgrammeSource(config.name, sampleRate, channels, 0.5), config_(config) {}

PipeSource::~PipeSource() { stop(); }

void PipeSource::run() {
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels());
    std::vector<unsigned char> bytes(4096 * frameBytes);
    std::vector<std::int16_t> block(4096 * static_cast<std::size_t>(channels()));
    bool complained = false;
    while (!stopping()) {
        const int descriptor = open(config_.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) {
            if (!complained) logWarning("source " + name() + ": " + systemErrorText(config_.path, errno));
            complained = true;
            if (!pause(0.5)) return;
            continue;
        }
        if (complained) logInfo("source " + name() + ": " + config_.path + " is open");
        complained = false;
        beginTrack({name(), config_.path});
        std::size_t held = 0;  // bytes of a frame not yet complete
        bool writerSeen = false;
        while (!stopping()) {
            pollfd wait{descriptor, POLLIN, 0};
            const int ready = poll(&wait, 1, 100);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) continue;
            const ssize_t got = ::read(descriptor, bytes.data() + held, bytes.size() - held);
            if (got < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                logWarning("source " + name() + ": " + systemErrorText(config_.path, errno));
                break;
            }
            if (got == 0) {
                // No writer: a FIFO before its first one, or after the last
                // one left. Open again so the next writer is heard.
                if (writerSeen) break;
                if (!pause(0.05)) break;
                continue;
            }
            writerSeen = true;
            held += static_cast<std::size_t>(got);
            const std::size_t frames = held / frameBytes;
            for (std::size_t i = 0; i < frames * channels(); ++i)
                block[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
            deliver(block.data(), static_cast<int>(frames));
            const std::size_t rest = held - frames * frameBytes;
            std::memmove(bytes.data(), bytes.data() + frames * frameBytes, rest);
            held = rest;
        }
        close(descriptor);
    }
}

}  // namespace aurelune::cli::station
