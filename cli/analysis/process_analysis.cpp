#include "cli/analysis/process_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>

#include "cli/hosting/sound_processor.h"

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

void measureOutputAsWritten(ProcessedFigures& figures, const Track& track, const std::string& readable) {
    if (track.format == nullptr || !track.format->lossy) return;
    struct stat status {};
    if (!readable.empty() && readable != "-" && stat(readable.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode)) {
        figures.encoder = track.format->title;
        figures.chainTruePeakDbtp = figures.output.truePeakDbtp();
        figures.output = analyzeFile(readable);
    } else
        figures.outputNote = std::string("the chain's output before the ") + track.format->title +
                             " encoder; " + (track.output == "-" ? "standard output" : track.output) +
                             " cannot be read back";
}

ProcessAnalysis::ProcessAnalysis(const AnalysisOptions& options) : options_(options) {
    if (options_.picturePath.empty()) return;
    pictureFormat_ = pictureFormatFor(options_.picturePath);
    draw_ = loadPlotModule();
}

ProcessAnalysis::~ProcessAnalysis() = default;

void ProcessAnalysis::start(int channels, int sampleRate) {
    sampleRate_ = sampleRate;
    stepFrames_ = std::max(1, sampleRate / 10);
    std::function<void(const LoudnessStep&)> inputSteps, outputSteps;
    if (pictureFormat_) {
        pictureFile_ = std::make_unique<AtomicFile>(options_.picturePath, options_.mayReplacePicture);
        timeline_ = std::make_unique<AnalysisTimeline>();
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

void ProcessAnalysis::processed(const SoundProcessor& processor, int frames) {
    if (!timeline_) return;
    const std::optional<GainSnapshot> gains = processor.gains();
    if (gains) {
        // The meters as the window would show them after this block, filed
        // under the step the block starts in.
        std::lock_guard<std::mutex> guard(timelineLock_);
        timeline_->gains(processedFrames_ / stepFrames_, *gains);
    } else {
        gainsMissing_ = true;
    }
    processedFrames_ += frames;
}

void ProcessAnalysis::limited(long long first, int, double gainDb) {
    if (!timeline_) return;
    std::lock_guard<std::mutex> guard(timelineLock_);
    timeline_->limiter(first / stepFrames_, gainDb);
}

ProcessedFigures ProcessAnalysis::finish(const std::string& inputName, const std::string& outputName) {
    ProcessedFigures figures{inputName, outputName, input_->finish(), output_->finish(), {}, {}, {}};
    if (pictureFormat_) {
        GainPicture picture = timeline_->picture();
        picture.title = inputName + "  \u2192  " + outputName;
        picture.subtitle = "input " + summaryLine(figures.input) + "      output " +
                           (options_.encoderAfter.empty() ? "" : "before the " + options_.encoderAfter + " encoder ") +
                           summaryLine(figures.output);
        picture.seconds = static_cast<double>(inputFrames_) / sampleRate_;
        for (int band = 0; band < kPictureBands; ++band)
            picture.bandLabels[static_cast<std::size_t>(band)] = bandLabel(band + 1, sampleRate_);
        if (gainsMissing_) {
            picture.gainNote = "no gains: a plug-in library (--plugin) keeps its meters to itself";
            if (!options_.quiet)
                std::fprintf(stderr, "aurelune: warning: the picture has %s\n", picture.gainNote.c_str());
        }
        drawPicture(draw_, picture, *pictureFormat_, pictureFile_->descriptor());
        pictureFile_->commit();
    }
    return figures;
}

}  // namespace aurelune::cli
