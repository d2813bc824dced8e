#include "cli/analysis/process_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/hosting/chain_latency.h"

namespace aurelune::cli {
namespace {

// Where each of the multiband compressor's bands has its full weight: bin
// k of the 2048-point transform sits at band position 0.9 log2 k, and band
// b is whole at position b + 1.
std::string bandLabel(int band, int sampleRate) {
    const double hertz = std::pow(2.0, (band + 1) / 0.9) * sampleRate / 2048.0;
    char label[32];
    if (hertz < 1000)
        std::snprintf(label, sizeof label, "%d:  %.0f Hz", band, hertz);
    else
        std::snprintf(label, sizeof label, "%d:  %.*f kHz", band, hertz < 9950 ? 1 : 0, hertz / 1000);
    return label;
}

}  // namespace

ProcessAnalysis::ProcessAnalysis(const CommandLine& options, std::string picturePath, bool mayReplace)
    : options_(options), picturePath_(std::move(picturePath)), mayReplacePicture_(mayReplace) {
    if (picturePath_.empty()) return;
    pictureFormat_ = pictureFormatFor(picturePath_);
    draw_ = loadPlotModule();
}

ProcessAnalysis::~ProcessAnalysis() = default;

void ProcessAnalysis::start(int channels, int sampleRate) {
    sampleRate_ = sampleRate;
    stepFrames_ = std::max(1, sampleRate / 10);
    std::function<void(const LoudnessStep&)> inputSteps, outputSteps;
    if (pictureFormat_) {
        pictureFile_ = std::make_unique<AtomicFile>(picturePath_, mayReplacePicture_);
        timeline_ = std::make_unique<AnalysisTimeline>();
        chain_ = std::make_unique<ChainShadow>(channels, settingsFileInForce(options_.settingsPath));
        inputSteps = [this](const LoudnessStep& step) {
            std::lock_guard<std::mutex> guard(timelineLock_);
            timeline_->input(step);
        };
        outputSteps = [this](const LoudnessStep& step) {
            std::lock_guard<std::mutex> guard(timelineLock_);
            timeline_->output(step);
        };
    }
    input_ = std::make_unique<AnalysisThread>(channels, sampleRate, std::move(inputSteps));
    output_ = std::make_unique<AnalysisThread>(channels, sampleRate, std::move(outputSteps));
}

void ProcessAnalysis::input(const int16_t* samples, int frames) {
    input_->add(samples, frames);
    inputFrames_ += frames;
}

void ProcessAnalysis::output(const int16_t* samples, int frames) { output_->add(samples, frames); }

void ProcessAnalysis::beforePlugin(const int16_t* block, int frames) {
    if (!chain_) return;
    chain_->process(block, frames);
    // The meters as the window would show them after this block, filed
    // under the step the block starts in.
    const GainSnapshot gains = chain_->gains();
    std::lock_guard<std::mutex> guard(timelineLock_);
    timeline_->gains(pluginFrames_ / stepFrames_, gains);
}

void ProcessAnalysis::afterPlugin(const int16_t* block, int frames) {
    if (!chain_) return;
    if (firstDifference_ < 0 && !chain_->matches(block, frames)) firstDifference_ = pluginFrames_;
    pluginFrames_ += frames;
}

ProcessedFigures ProcessAnalysis::finish(const std::string& inputName, const std::string& outputName) {
    ProcessedFigures figures{inputName, outputName, input_->finish(), output_->finish()};
    if (pictureFormat_) {
        GainPicture picture = timeline_->picture();
        picture.title = inputName + "  \u2192  " + outputName;
        picture.subtitle = "input " + summaryLine(figures.input) + "      output " +
                           summaryLine(figures.output);
        picture.seconds = static_cast<double>(inputFrames_) / sampleRate_;
        for (int band = 0; band < kPictureBands; ++band)
            picture.bandLabels[static_cast<std::size_t>(band)] = bandLabel(band + 1, sampleRate_);
        if (firstDifference_ >= 0) {
            char warning[256];
            std::snprintf(warning, sizeof warning,
                          "the plug-in's output differs from the engine's from %.1f s on (another "
                          "--plugin?): the gains drawn are the engine's",
                          static_cast<double>(firstDifference_) / sampleRate_);
            if (!options_.quiet) std::fprintf(stderr, "aurelune: warning: %s\n", warning);
            picture.gainNote = warning;
        }
        drawPicture(draw_, picture, *pictureFormat_, pictureFile_->descriptor());
        pictureFile_->commit();
    }
    return figures;
}

}  // namespace aurelune::cli
