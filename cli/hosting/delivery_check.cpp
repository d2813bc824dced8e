#include "cli/hosting/delivery_check.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

#include "cli/audio_files/audio_input.h"
#include "cli/base/cli_error.h"
#include "measurement/integrated_loudness.h"
#include "measurement/loudness_meter.h"

namespace aurelune::cli {
namespace {

constexpr int kReadFrames = 8192;
constexpr double kPi = 3.14159265358979323846;

// The true peak of an ideal reconstruction, near enough: the stream taken
// to 4 times its rate by libsoxr (through libswresample) with its passband
// to 99.5 % of the Nyquist frequency, steep and linear in phase - what a
// short interpolator misses is the content just under Nyquist, which a
// lossy encoder leaves there - and then, around every 4x point that comes
// within 1 dB of the peak so far, 3 points between each neighbour by a
// 32-tap Kaiser-windowed sinc on the 4x stream (band-limited to a quarter
// of its own band, where a short kernel is exact to a few thousandths of a
// dB): 16 times the rate in all.
class ReconstructedPeak {
public:
    // The points before the stream: silence.
    ReconstructedPeak(int channels, int sampleRate)
        : channels_(channels), history_(channels, std::vector<float>(kTaps / 2, 0.0f)) {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        int result = swr_alloc_set_opts2(&resampler_, &layout, AV_SAMPLE_FMT_FLT, 4 * sampleRate, &layout,
                                         AV_SAMPLE_FMT_FLT, sampleRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result >= 0) {
            av_opt_set(resampler_, "resampler", "soxr", 0);
            av_opt_set_int(resampler_, "precision", 20, 0);
            av_opt_set_double(resampler_, "cutoff", 0.995, 0);
            result = swr_init(resampler_);
        }
        if (result < 0) throw CliError("cannot check a delivered file: the resampler cannot be set up");
        for (int i = 0; i < kTaps; ++i) {
            // Tap i of sub-point s weighs the 4x point i - kTaps/2 + 1 for the
            // point s/4 of the way after point 0.
            for (int s = 1; s < 4; ++s) {
                const double d = (i - kTaps / 2 + 1) - s / 4.0;
                const double r = d / (kTaps / 2 + 0.5);
                const double sinc = std::sin(kPi * d) / (kPi * d);
                kernel_[s - 1][i] = sinc * besselI0(9.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(9.0);
            }
        }
    }
    ~ReconstructedPeak() { swr_free(&resampler_); }
    ReconstructedPeak(const ReconstructedPeak&) = delete;
    ReconstructedPeak& operator=(const ReconstructedPeak&) = delete;

    void add(const float* samples, int frames) {
        const auto* in = reinterpret_cast<const uint8_t*>(samples);
        run(&in, frames);
    }
    void finish() {
        run(nullptr, 0);
        // The last points' neighbours after the stream: silence.
        for (int c = 0; c < channels_; ++c) {
            history_[c].insert(history_[c].end(), kTaps, 0.0f);
            scan(c);
        }
    }
    double peak() const { return peak_; }

private:
    static constexpr int kTaps = 32;

    static double besselI0(double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60 && term > sum * 1e-17; ++k) {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    void run(const uint8_t** in, int frames) {
        const int room = swr_get_out_samples(resampler_, frames);
        if (room <= 0) return;
        out_.resize(static_cast<std::size_t>(room) * channels_);
        auto* out = reinterpret_cast<uint8_t*>(out_.data());
        const int made = swr_convert(resampler_, &out, room, in, frames);
        if (made < 0) throw CliError("cannot check a delivered file: the resampler failed");
        for (int c = 0; c < channels_; ++c) {
            std::vector<float>& h = history_[c];
            for (int i = 0; i < made; ++i) h.push_back(out_[static_cast<std::size_t>(i) * channels_ + c]);
            scan(c);
        }
    }

    // The 4x points of channel c whose kernel window is complete; those
    // near the peak refined between their neighbours.
    void scan(int c) {
        std::vector<float>& h = history_[c];
        const std::size_t reach = kTaps / 2;
        const std::size_t end = h.size() >= reach + 1 ? h.size() - reach : 0;
        std::size_t i = next_[c] < reach ? reach : next_[c];
        for (; i < end; ++i) {
            const double here = std::fabs(h[i]);
            if (here > peak_) peak_ = here;
            // A local top of the 4x points within 1 dB of the peak: the
            // reconstruction between it and each neighbour.
            if (here < 0.891 * peak_ || here < std::fabs(h[i - 1]) || here < std::fabs(h[i + 1])) continue;
            for (const std::size_t from : {i - 1, i}) {
                for (int s = 0; s < 3; ++s) {
                    double y = 0.0;
                    const float* x = h.data() + from - (kTaps / 2 - 1);
                    for (int k = 0; k < kTaps; ++k) y += kernel_[s][k] * x[k];
                    peak_ = std::max(peak_, std::fabs(y));
                }
            }
        }
        next_[c] = i;
        // Keep what the kernels of the points to come still reach.
        if (next_[c] > 4 * kTaps) {
            const std::size_t drop = next_[c] - kTaps;
            h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(drop));
            next_[c] -= drop;
        }
    }

    int channels_;
    SwrContext* resampler_ = nullptr;
    std::vector<float> out_;
    std::vector<std::vector<float>> history_;  // each channel's 4x points not yet passed
    std::size_t next_[2] = {0, 0};              // the next point to look at, in history_
    double kernel_[3][kTaps];
    double peak_ = 0.0;
};

}  // namespace

FileFigures measureWrittenFiles(const std::vector<std::string>& paths, int channels) {
    std::unique_ptr<measurement::IntegratedLoudness> loudness;
    std::unique_ptr<ReconstructedPeak> peaks;
    std::vector<float> buffer(static_cast<std::size_t>(kReadFrames) * channels);
    std::vector<double> values(buffer.size());
    int sampleRate = 0;
    for (const std::string& path : paths) {
        AudioInput input(path);
        // At the encoder's rate (Opus: 48 kHz), which all tracks share. Below
        // the rates loudness is measured at, only the peak is (the ceiling
        // alone: a target is refused there before the run).
        if (!peaks) {
            sampleRate = input.sampleRate();
            if (measurement::LoudnessMeter::measures(sampleRate))
                loudness = std::make_unique<measurement::IntegratedLoudness>(channels, sampleRate);
            peaks = std::make_unique<ReconstructedPeak>(channels, sampleRate);
        }
        if (input.channels() != channels || input.sampleRate() != sampleRate)
            throw CliError("cannot check " + path + ": it reads back as another layout or rate");
        for (int got; (got = input.readFloat(buffer.data(), kReadFrames)) > 0;) {
            const std::size_t count = static_cast<std::size_t>(got) * channels;
            for (std::size_t i = 0; i < count; ++i) values[i] = 32768.0 * buffer[i];
            if (loudness) loudness->add(values.data(), got);
            peaks->add(buffer.data(), got);
        }
    }
    FileFigures figures;
    if (!peaks) return figures;
    peaks->finish();
    if (loudness) figures.loudnessLufs = loudness->lufs();
    const double top = peaks->peak();
    figures.truePeakDbtp = top > 0.0 ? 20.0 * std::log10(top) : -HUGE_VAL;
    return figures;
}

bool meetsTarget(const DeliveryPromise& promise, const FileFigures& figures) {
    if (!promise.targetLufs || !figures.loudnessLufs) return true;
    return std::fabs(*figures.loudnessLufs - *promise.targetLufs) <= kLoudnessTolerance - kMeterAgreement;
}

bool meetsCeiling(const DeliveryPromise& promise, const FileFigures& figures) {
    return figures.truePeakDbtp <= promise.ceilingDbtp;
}

}  // namespace aurelune::cli
