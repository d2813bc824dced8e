#include "cli/hosting/track_sink.h"

#include <algorithm>
#include <cmath>

namespace aurelune::cli {

TrackSink::TrackSink(const std::vector<Track>& tracks, const OutputOptions& options,
                     const TrackSource& source, long long skip, RunListener& listener,
                     StreamObserver* observer, bool hold)
    : tracks_(tracks), options_(options), source_(source), skip_(skip), listener_(listener),
      observer_(observer), hold_(hold) {}

void TrackSink::write(const int16_t* samples, long long frames) { writeValues(samples, frames); }

void TrackSink::write(const double* values, long long frames) { writeValues(values, frames); }

template <typename Value>
void TrackSink::writeValues(const Value* samples, long long frames) {
    const int channels = source_.channels();
    while (frames > 0) {
        if (skip_ > 0) {
            const long long dropped = std::min(skip_, frames);
            skip_ -= dropped;
            samples += dropped * channels;
            frames -= dropped;
            continue;
        }
        if (next_ >= tracks_.size()) return;  // nothing is owed past the last input
        if (!output_) open();
        long long room = frames;
        if (next_ < source_.ends().size()) room = std::min(room, source_.ends()[next_] - written_);
        output_->write(samples, room);
        if (!wroteSound_)
            wroteSound_ = std::any_of(samples, samples + room * channels, [](Value value) { return value != 0; });
        if (observer_ != nullptr) {
            if constexpr (std::is_same_v<Value, int16_t>) {
                observer_->output(samples, static_cast<int>(room));
            } else {
                const std::size_t count = static_cast<std::size_t>(room) * channels;
                observed_.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    const double rounded = std::nearbyint(samples[i]);
                    observed_[i] = static_cast<int16_t>(
                        std::isnan(rounded) ? 0.0 : std::clamp(rounded, -32768.0, 32767.0));
                }
                observer_->output(observed_.data(), static_cast<int>(room));
            }
        }
        written_ += room;
        samples += room * channels;
        frames -= room;
        closeFinished();
    }
    closeFinished();
}

void TrackSink::finish() {
    closeFinished();
    while (next_ < tracks_.size()) {
        if (!output_) open();
        commit();
    }
}

void TrackSink::commitHeld() {
    for (const std::unique_ptr<AudioOutput>& output : held_) {
        output->commit();
        listener_.trackWritten();
    }
}

void TrackSink::open() {
    OutputOptions options = options_;
    options.tags = tagsForProcessedOutput(source_.tagsOf(next_));
    options.bits = tracks_[next_].bits;
    output_ = std::make_unique<AudioOutput>(tracks_[next_].output, *tracks_[next_].format,
                                            source_.channels(), source_.sampleRate(), options);
}

void TrackSink::commit() {
    if (hold_) {
        output_->finish();
        held_.push_back(std::move(output_));
        ++next_;
        return;
    }
    output_->commit();
    output_.reset();
    ++next_;
    listener_.trackWritten();
}

void TrackSink::closeFinished() {
    while (next_ < source_.ends().size() && written_ >= source_.ends()[next_]) {
        if (!output_) open();
        commit();
    }
}

}  // namespace aurelune::cli
