#include "cli/hosting/delivery_check.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "cli/audio_files/audio_input.h"
#include "cli/base/cli_error.h"
#include "measurement/integrated_loudness.h"
#include "measurement/peak_interpolator.h"

namespace aurelune::cli {
namespace {

constexpr int kReadFrames = 8192;

int checkFactor(int sampleRate) {
    return std::clamp(static_cast<int>(std::lround(705600.0 / sampleRate)), 4, 16);
}

}  // namespace

FileFigures measureWrittenFiles(const std::vector<std::string>& paths, int channels) {
    std::unique_ptr<measurement::IntegratedLoudness> loudness;
    std::unique_ptr<measurement::PeakInterpolator> peaks;
    std::vector<float> buffer(static_cast<std::size_t>(kReadFrames) * channels);
    std::vector<double> values(buffer.size());
    int sampleRate = 0;
    for (const std::string& path : paths) {
        AudioInput input(path);
        // At the encoder's rate (Opus: 48 kHz), which all tracks share.
        if (!loudness) {
            sampleRate = input.sampleRate();
            loudness = std::make_unique<measurement::IntegratedLoudness>(channels, sampleRate);
            peaks = std::make_unique<measurement::PeakInterpolator>(channels, checkFactor(sampleRate));
        }
        if (input.channels() != channels || input.sampleRate() != sampleRate)
            throw CliError("cannot check " + path + ": it reads back as another layout or rate");
        for (int got; (got = input.readFloat(buffer.data(), kReadFrames)) > 0;) {
            const std::size_t count = static_cast<std::size_t>(got) * channels;
            for (std::size_t i = 0; i < count; ++i) values[i] = 32768.0 * buffer[i];
            loudness->add(values.data(), got);
            peaks->add(buffer.data(), got);
        }
    }
    FileFigures figures;
    if (!loudness) return figures;
    peaks->finish();
    figures.loudnessLufs = loudness->lufs();
    double top = 0.0;
    for (int c = 0; c < channels; ++c) top = std::max(top, static_cast<double>(peaks->peak(c)));
    figures.truePeakDbtp = top > 0.0 ? 20.0 * std::log10(top) : -HUGE_VAL;
    return figures;
}

bool meetsTarget(const DeliveryPromise& promise, const FileFigures& figures) {
    if (!promise.targetLufs || !figures.loudnessLufs) return true;
    return std::fabs(*figures.loudnessLufs - *promise.targetLufs) <= kLoudnessTolerance;
}

bool meetsCeiling(const DeliveryPromise& promise, const FileFigures& figures) {
    return figures.truePeakDbtp <= promise.ceilingDbtp;
}

}  // namespace aurelune::cli
