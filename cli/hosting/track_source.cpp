#include "cli/hosting/track_source.h"

#include <algorithm>

#include "cli/base/cli_error.h"

namespace aurelune::cli {

TrackSource::TrackSource(const std::vector<Track>& tracks, bool allowShort, long long padding,
                         RunListener& listener, StreamObserver* observer)
    : tracks_(tracks), allowShort_(allowShort), padding_(padding), listener_(listener),
      observer_(observer) {
    open(0);
    if (observer_ != nullptr) observer_->start(channels_, sampleRate_);
}

int TrackSource::read(int16_t* buffer, int frames) {
    int filled = 0;
    while (filled < frames && input_) {
        const int got = input_->read(buffer + static_cast<std::size_t>(filled) * channels_,
                                     frames - filled);
        filled += got;
        if (filled == frames) break;
        finishInput();
    }
    if (observer_ != nullptr) observer_->input(buffer, filled);
    if (filled < frames && !input_) {
        const int silence = static_cast<int>(std::min<long long>(padding_, frames - filled));
        std::fill_n(buffer + static_cast<std::size_t>(filled) * channels_,
                    static_cast<std::size_t>(silence) * channels_, int16_t{0});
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
