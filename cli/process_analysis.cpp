#include "cli/process_analysis.h"

namespace aurelune::cli {

ProcessAnalysis::ProcessAnalysis(const CommandLine& options) : options_(options) {}

ProcessAnalysis::~ProcessAnalysis() = default;

void ProcessAnalysis::start(int channels, int sampleRate) {
    input_ = std::make_unique<LoudnessAnalyzer>(channels, sampleRate);
    output_ = std::make_unique<LoudnessAnalyzer>(channels, sampleRate);
}

void ProcessAnalysis::input(const int16_t* samples, int frames) { input_->add(samples, frames); }

void ProcessAnalysis::output(const int16_t* samples, int frames) { output_->add(samples, frames); }

ProcessedFigures ProcessAnalysis::finish(const std::string& inputName, const std::string& outputName) {
    return {inputName, outputName, input_->finish(), output_->finish()};
}

}  // namespace aurelune::cli
