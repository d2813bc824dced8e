#include "cli/hosting/track_source.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "cli/base/cli_error.h"

namespace aurelune::cli {

TrackSource::TrackSource(const std::vector<Track>& tracks, bool allowShort, long long padding,
                         RunListener& listener, StreamObserver* observer, bool wide)
    : tracks_(tracks), allowShort_(allowShort), padding_(padding), listener_(listener),
      observer_(observer), wide_(wide) {
    open(0);
    if (observer_ != nullptr) observer_->start(channels_, sampleRate_);
}

int TrackSource::read(int16_t* buffer, int frames) { return readInto(buffer, frames); }

int TrackSource::readValues(double* values, int frames) {
    const std::size_t count = static_cast<std::size_t>(frames) * channels_;
    int got = 0;
    if (wide_) {
        floats_.resize(count);
        got = readInto(floats_.data(), frames);
        const std::size_t n = static_cast<std::size_t>(got) * channels_;
        for (std::size_t i = 0; i < n; ++i) values[i] = 32768.0 * static_cast<double>(floats_[i]);
    } else {
        narrow_.resize(count);
        got = readInto(narrow_.data(), frames);
        const std::size_t n = static_cast<std::size_t>(got) * channels_;
        for (std::size_t i = 0; i < n; ++i) values[i] = narrow_[i];
    }
    return got;
}

template <typename Sample>
int TrackSource::readInto(Sample* buffer, int frames) {
    int filled = 0;
    while (filled < frames && input_) {
        Sample* at = buffer + static_cast<std::size_t>(filled) * channels_;
        int got = 0;
        if constexpr (std::is_same_v<Sample, float>)
            got = input_->readFloat(at, frames - filled);
        else
            got = input_->read(at, frames - filled);
        filled += got;
        if (filled == frames) break;
        finishInput();
    }
    if (observer_ != nullptr) {
        if constexpr (std::is_same_v<Sample, float>) {
            // The observer measures 16-bit frames: the master's values
            // rounded to them.
            const std::size_t n = static_cast<std::size_t>(filled) * channels_;
            narrow_.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const float v = std::nearbyint(32768.0f * buffer[i]);
                narrow_[i] = static_cast<int16_t>(std::isnan(v) ? 0.0f : std::clamp(v, -32768.0f, 32767.0f));
            }
            observer_->input(narrow_.data(), filled);
        } else {
            observer_->input(buffer, filled);
        }
    }
    if (!heardSound_)
        heardSound_ = std::any_of(buffer, buffer + static_cast<std::size_t>(filled) * channels_,
                                  [](Sample value) { return value != 0; });
    if (filled < frames && !input_) {
        const int silence = static_cast<int>(std::min<long long>(padding_, frames - filled));
        std::fill_n(buffer + static_cast<std::size_t>(filled) * channels_,
                    static_cast<std::size_t>(silence) * channels_, Sample{0});
        padding_ -= silence;
        filled += silence;
    }
    return filled;
}

void TrackSource::report() {
    if (!input_) return;
    const long long now = input_->framesRead();
    listener_.advance(static_cast<double>(now - reportedFrames_) / sampleRate_);
    reportedFrames_ = now;
}

void TrackSource::open(std::size_t index) {
    input_ = std::make_unique<AudioInput>(tracks_[index].input, allowShort_);
    const int channels = input_->requireMonoOrStereo("processed");
    if (index == 0) {
        channels_ = channels;
        sampleRate_ = input_->sampleRate();
        live_ = input_->live();
    } else if (channels != channels_ || input_->sampleRate() != sampleRate_) {
        throw CliError(input_->name() + ": does not continue the stream (another rate or layout)");
    }
    tags_.push_back(input_->tags());
    if (!input_->tagWarning().empty()) listener_.warn(input_->tagWarning());
    reportedFrames_ = 0;
}

void TrackSource::finishInput() {
    if (!input_->warning().empty()) listener_.warn(input_->warning());
    report();
    ends_.push_back(streamFrames_ + input_->framesRead());
    streamFrames_ = ends_.back();
    input_.reset();
    const std::size_t next = ends_.size();
    if (next < tracks_.size()) open(next);
}

}  // namespace aurelune::cli
