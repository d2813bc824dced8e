#pragma once
// What `process --report` and `--plot` watch while a file goes through the
// sound processor: the loudness figures of the input and of the output, measured
// block by block as the process loop hands them over, and for a picture the
// series over time (analysis_timeline.h), all in fixed memory.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/analysis/analysis_report.h"
#include "cli/analysis/analysis_thread.h"
#include "cli/analysis/analysis_timeline.h"
#include "cli/analysis/loudness_analysis.h"
#include "cli/audio_files/atomic_file.h"
#include "cli/hosting/stream_observer.h"
#include "cli/hosting/track.h"
#include "cli/picture/plot_module.h"

namespace aurelune::cli {

// What a run measures on the way: always both sides' figures; a picture
// when named.
struct AnalysisOptions {
    std::string picturePath;         // .png, .svg, .pdf; empty: no picture
    bool mayReplacePicture = false;  // a picture of that name may be replaced
    bool quiet = false;              // no warning about what the picture lacks
    // The output side is the chain's output before this lossy encoder
    // ("AAC (M4A)"), which the picture says; empty: it is the file as written.
    std::string encoderAfter;
};

// A lossy encoder changes what the chain gave it, so the output side of a
// report is the file as written, decoded back and measured again; an output
// that cannot be read back (standard output, a device) keeps the chain's
// figures, labelled as measured before the encoder. Lossless outputs hold
// exactly what was measured and are left as they are.
// `readable` is where the complete output reads from (its temporary name
// while it is held, or its destination; empty: nowhere).
void measureOutputAsWritten(ProcessedFigures& figures, const Track& track, const std::string& readable);

class ProcessAnalysis : public StreamObserver {
public:
    // With a picture path the run draws its picture there. Throws
    // UsageError for a name of an unknown kind and CliError when the plot
    // module cannot be loaded, before anything is processed.
    explicit ProcessAnalysis(const AnalysisOptions& options);
    ~ProcessAnalysis() override;

    // Once the input is open, before any block; opens the picture's file, so
    // that a picture that cannot be written stops the run before it starts.
    void start(int channels, int sampleRate) override;
    // The input as read, and the output as written (the processor's delay
    // taken out), in order.
    void input(const int16_t* samples, int frames) override;
    void output(const int16_t* samples, int frames) override;
    // After every block of `frames` input frames the processor rewrote:
    // with a picture, its gains (the meters of the very chain that makes
    // the output) are sampled for the picture.
    void processed(const SoundProcessor& processor, int frames) override;
    // The delivery limiter's lowest gain over `frames` frames from frame
    // `first` of the input (process --loudness, which limits after the chain
    // has run).
    void limited(long long first, int frames, double gainDb) override;
    // After the last block: the figures of both sides; draws and writes the
    // picture when one was asked for.
    ProcessedFigures finish(const std::string& inputName, const std::string& outputName);

private:
    AnalysisOptions options_;
    std::optional<PictureFormat> pictureFormat_;
    PlotModuleEntry draw_ = nullptr;
    std::unique_ptr<AtomicFile> pictureFile_;
    std::unique_ptr<AnalysisTimeline> timeline_;
    // The two sides are measured on threads of their own; the timeline is
    // fed from both and from the chain, under timelineLock_.
    std::mutex timelineLock_;
    std::unique_ptr<AnalysisThread> input_;
    std::unique_ptr<AnalysisThread> output_;
    long long processedFrames_ = 0;  // frames handed to the processor so far
    bool gainsMissing_ = false;      // the processor keeps its gains to itself
    int sampleRate_ = 0;
    long long stepFrames_ = 1;
    long long inputFrames_ = 0;
};

}  // namespace aurelune::cli
