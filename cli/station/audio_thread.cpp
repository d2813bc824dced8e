#include "cli/station/audio_thread.h"
#include "cli/station/thread_name.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/chain.h"

namespace aurelune::cli::station {
namespace {

// Frames over which a change of source fades from the old to the new one.
constexpr int kCrossFadeFrames = 256;

std::vector<FailOverSource> failOverSources(const StationConfig& config,
                                            const std::vector<ProgrammeSource*>& sources) {
    std::vector<FailOverSource> list;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const SourceConfig& source = config.sources[i];
        list.push_back({source.name, !sources[i]->runsOnItsOwnTime(),
                        32768.0 * std::pow(10.0, source.silenceLevelDb / 20.0), source.silenceSeconds,
                        source.returnSeconds});
    }
    return list;
}

double peakOf(const std::int16_t* values, std::size_t count) {
    int peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(values[i])));
    return peak;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

AudioThread::AudioThread(const StationConfig& config, Chain& chain, ControlQueue& controls,
                         std::vector<ProgrammeSource*> sources, std::vector<SampleRing*> outputs,
                         StationFigures& figures)
    : config_(config),
      chain_(chain),
      controls_(controls),
      sources_(std::move(sources)),
      outputs_(std::move(outputs)),
      figures_(figures),
      failOver_(failOverSources(config, sources_)),
      clock_(config.soundCard.enabled && config.clock == ClockKind::soundCard ? ClockKind::none : config.clock,
             config.sampleRate, config.blockFrames),
      channels_(config.channels),
      frames_(config.blockFrames),
      sourceBlocks_(sources_.size(), std::vector<std::int16_t>(static_cast<std::size_t>(frames_) * channels_)),
      block_(static_cast<std::size_t>(frames_) * channels_) {
    if (config.runSeconds > 0.0)
        lastBlock_ = static_cast<std::uint64_t>(std::ceil(config.runSeconds * config.sampleRate / frames_));
}

AudioThread::~AudioThread() { stop(); }

void AudioThread::start() {
    stop_.store(false, std::memory_order_release);
    thread_ = std::thread([this] {
        nameThisThread("audio");
        run();
    });
}

void AudioThread::stop() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

void AudioThread::run() {
    // The programme starts with its first block there, not with a block of
    // silence while a playlist opens its first track (two seconds at most:
    // a source that has nothing by then is judged by fail-over as usual).
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        bool ready = false;
        for (const ProgrammeSource* source : sources_)
            ready = ready || source->runsOnItsOwnTime() || source->finished() || source->framesWaiting() >= frames_;
        if (ready || stop_.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= patience) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    clock_.restart();
    while (!stop_.load(std::memory_order_acquire)) {
        if (lastBlock_ != 0 && blocks_ >= lastBlock_) break;
        if (!clock_.paced() && pacingRing == nullptr) {
            // Unpaced: every source finished is the end of the programme.
            bool all = true;
            for (const ProgrammeSource* source : sources_) all = all && source->finished() && source->framesWaiting() == 0;
            if (all) break;
        }
        runBlock();
        ++blocks_;
    }
    ended_.store(true, std::memory_order_release);
}

int AudioThread::take(std::size_t index, std::int16_t* into, int frames, bool waitForIt) {
    ProgrammeSource& source = *sources_[index];
    int got = 0;
    while (true) {
        got += source.read(into + static_cast<std::size_t>(got) * channels_, frames - got);
        if (got == frames || !waitForIt || source.finished() || stop_.load(std::memory_order_acquire)) break;
        // Unpaced runs only: wait for the decoder rather than lose audio.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::fill(into + static_cast<std::size_t>(got) * channels_, into + static_cast<std::size_t>(frames) * channels_,
              std::int16_t{0});
    return got;
}

void AudioThread::runBlock() {
    const double cpuStart = threadSeconds();
    const int changes = controls_.apply(chain_);
    if (changes > 0) figures_.changesApplied.fetch_add(static_cast<std::uint64_t>(changes), std::memory_order_relaxed);
    const bool unpaced = !clock_.paced() && pacingRing == nullptr;
    const double seconds = static_cast<double>(frames_) / config_.sampleRate;
    const std::size_t values = static_cast<std::size_t>(frames_) * channels_;

    // Sources on their own time are read whether on air or not.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (!sources_[i]->runsOnItsOwnTime()) continue;
        if (static_cast<int>(i) == failOver_.onAir())
            figures_.sourceWaitSeconds.store(sources_[i]->oldestAge(), std::memory_order_relaxed);
        const int got = take(i, sourceBlocks_[i].data(), frames_, false);
        failOver_.observe(i, peakOf(sourceBlocks_[i].data(), values), got == frames_, seconds);
    }
    // A waiting source off air is judged by what its decoder holds.
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->runsOnItsOwnTime() || static_cast<int>(i) == failOver_.onAir()) continue;
        const bool ready = sources_[i]->framesWaiting() >= frames_ ||
                           (unpaced && !sources_[i]->finished());
        failOver_.observe(i, 0.0, ready, seconds);
    }
    int onAir = failOver_.decide();
    if (onAir >= 0 && !sources_[onAir]->runsOnItsOwnTime()) {
        // (A playlist decodes ahead on purpose: its ring is no wait.)
        figures_.sourceWaitSeconds.store(0.0, std::memory_order_relaxed);
        const int got = take(static_cast<std::size_t>(onAir), sourceBlocks_[onAir].data(), frames_, unpaced);
        if (got < frames_) figures_.underruns.fetch_add(1, std::memory_order_relaxed);
        failOver_.observe(static_cast<std::size_t>(onAir), 0.0, got == frames_, seconds);
    }

    if (onAir >= 0) {
        std::copy(sourceBlocks_[onAir].begin(), sourceBlocks_[onAir].end(), block_.begin());
    } else {
        std::fill(block_.begin(), block_.end(), std::int16_t{0});
    }
    if (onAir != lastOnAir_ && blocks_ == 0) {
        // The first block: the programme starts as its source does.
        lastOnAir_ = onAir;
    } else if (onAir != lastOnAir_) {
        // The old source fades out under the new one over a few milliseconds;
        // what was on air before is in its block only if it runs on its own time.
        const bool oldThere = lastOnAir_ >= 0 && sources_[lastOnAir_]->runsOnItsOwnTime();
        const int fade = std::min(kCrossFadeFrames, frames_);
        for (int f = 0; f < fade; ++f) {
            const double in = static_cast<double>(f + 1) / (fade + 1);
            for (int c = 0; c < channels_; ++c) {
                const std::size_t at = static_cast<std::size_t>(f) * channels_ + c;
                const double old = oldThere ? sourceBlocks_[lastOnAir_][at] : 0.0;
                block_[at] = static_cast<std::int16_t>(std::lround(in * block_[at] + (1.0 - in) * old));
            }
        }
        lastOnAir_ = onAir;
        figures_.switches.fetch_add(1, std::memory_order_relaxed);
    }

    if (!controls_.ramping()) {
        chain_.process(block_.data(), frames_, channels_);
    } else {
        // A gain on its way to a new value: one step per chunk.
        for (int at = 0; at < frames_; at += kRampChunkFrames) {
            controls_.stepRamps(chain_);
            chain_.process(block_.data() + static_cast<std::size_t>(at) * channels_,
                           std::min(kRampChunkFrames, frames_ - at), channels_);
        }
    }
    publishMeters();

    if (pacingRing != nullptr) {
        // The card's clock: wait for room, a second at most (a card that
        // stopped must not stop the programme; it is counted as a stall).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (pacingRing->space() < values && !stop_.load(std::memory_order_acquire)) {
            if (std::chrono::steady_clock::now() > limit) {
                figures_.stalls.fetch_add(1, std::memory_order_relaxed);
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    for (SampleRing* ring : outputs_) {
        if (unpaced) {
            while (ring->space() < values && !stop_.load(std::memory_order_acquire))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const std::size_t written = ring->write(block_.data(), values);
        if (written < values) figures_.outputOverruns.fetch_add(values - written, std::memory_order_relaxed);
    }

    // The figures of this block.
    figures_.onAir.store(onAir, std::memory_order_relaxed);
    for (std::size_t i = 0; i < sources_.size() && i < figures_.sourceUp.size(); ++i)
        figures_.sourceUp[i].store(failOver_.up(i), std::memory_order_relaxed);
    figures_.frames.fetch_add(static_cast<std::uint64_t>(frames_), std::memory_order_relaxed);
    if (pacingRing == nullptr) figures_.stalls.store(clock_.stalls(), std::memory_order_relaxed);
    figures_.blockCpuSeconds.store(threadSeconds() - cpuStart, std::memory_order_relaxed);
    clock_.wait();
}

void AudioThread::publishMeters() {
    const MeterValues meters = chain_.meters();
    constexpr auto relaxed = std::memory_order_relaxed;
    for (int c = 0; c < 2; ++c) {
        figures_.inputPeak[c].store(meters.inputPeak[c], relaxed);
        figures_.outputPeak[c].store(meters.outputPeak[c], relaxed);
    }
    figures_.singleGain.store(meters.singleGain, relaxed);
    figures_.singleMaximumVolume.store(chain_.settings().singleMaximumVolume, relaxed);
    for (int band = 0; band < kMeteredBands; ++band) {
        // Band slots 1 ... 8 are the bands.
        figures_.bandGain[band][0].store(meters.bandGain[band + 1].left, relaxed);
        figures_.bandGain[band][1].store(meters.bandGain[band + 1].right, relaxed);
        figures_.bandTargetGain[band].store(meters.bandTargetGain[band + 1], relaxed);
    }
    figures_.inputPhaseCancellation.store(meters.stereo.inputPhaseCancellation, relaxed);
    figures_.processedPhaseCancellation.store(meters.stereo.processedPhaseCancellation, relaxed);
    figures_.inputLevelDifference.store(meters.stereo.inputLevelDifference, relaxed);
    figures_.processedLevelDifference.store(meters.stereo.processedLevelDifference, relaxed);
    figures_.deliveryGain.store(meters.deliveryGain, relaxed);
}

}  // namespace aurelune::cli::station
