/*
 * Cuts interleaved 16-bit audio into blocks and passes each through the module on a new thread,
 * while the calling thread waits with a time limit. The two share a PlaybackJob and the result on
 * the caller's stack, so the caller must not return while the thread runs. Each block is processed
 * in place between two guard zones, which are checked before the samples are copied to the output.
 */
#include "audio_run.h"

#include <windows.h>

#include <algorithm>

#include "test_report.h"

namespace aurelune::win32test {

namespace {

// Counted in samples, not frames, on each side of the block.
constexpr std::size_t kGuardValues = 64;
constexpr std::int16_t kGuardValue = 0x5A5A;

struct PlaybackJob {
    PluginModule* module;
    const std::vector<std::int16_t>* input;
    int channels;
    int blockFrames;
    AudioRunResult* result;
};

DWORD WINAPI playbackThread(void* context) {
    auto* job = static_cast<PlaybackJob*>(context);
    const std::vector<std::int16_t>& input = *job->input;
    AudioRunResult& result = *job->result;
    result.output.assign(input.size(), 0);

    // Rounds down: samples of an incomplete last frame are not played and stay 0 in the output.
    // `channels` must not be zero.
    const std::size_t frames = input.size() / job->channels;
    std::vector<std::int16_t> buffer(kGuardValues + static_cast<std::size_t>(job->blockFrames) * job->channels +
                                     kGuardValues);
    for (std::size_t start = 0; start < frames; start += job->blockFrames) {
        const std::size_t count = std::min<std::size_t>(job->blockFrames, frames - start);
        const std::size_t values = count * job->channels;
        // Refilled for every block, so that a short last block has guard values directly after its
        // samples. With 100 frames in blocks of 64, the second block has 36, and the unused room
        // for 28 is checked too.
        std::fill(buffer.begin(), buffer.end(), kGuardValue);
        std::copy_n(input.begin() + start * job->channels, values, buffer.begin() + kGuardValues);

        const std::int32_t returned = job->module->modifySamples(
            job->module, buffer.data() + kGuardValues, static_cast<std::int32_t>(count), 16,
            job->channels, 44100);
        if (returned != static_cast<std::int32_t>(count)) result.countsReturned = false;

        const auto guardIntact = [](auto first, auto last) {
            return std::all_of(first, last, [](std::int16_t v) { return v == kGuardValue; });
        };
        if (!guardIntact(buffer.begin(), buffer.begin() + kGuardValues) ||
            !guardIntact(buffer.begin() + kGuardValues + values, buffer.end())) {
            result.guardsIntact = false;
        }
        std::copy_n(buffer.begin() + kGuardValues, values, result.output.begin() + start * job->channels);
    }
    return 0;
}

}  // namespace

AudioRunResult runOnPlaybackThread(PluginModule* module, const std::vector<std::int16_t>& input,
                                   int channels, int blockFrames, unsigned milliseconds) {
    AudioRunResult result;
    PlaybackJob job{module, &input, channels, blockFrames, &result};
    HANDLE thread = CreateThread(nullptr, 0, playbackThread, &job, 0, nullptr);
    if (thread == nullptr) return result;
    result.finished = WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    if (!result.finished) {
        // The thread still uses `job` and `result`: a hung plug-in ends the
        // whole run here rather than leave it running on freed memory.
        fatal("playback thread", "modifySamples did not come back in time");
    }
    CloseHandle(thread);
    return result;
}

}  // namespace aurelune::win32test
