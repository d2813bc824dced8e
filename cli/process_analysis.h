#pragma once
// What `process --report` and `--plot` watch while a file goes through the
// plug-in: the loudness figures of the input and of the output, measured
// block by block as the process loop hands them over, in fixed memory.

#include <memory>
#include <optional>
#include <string>

#include "cli/analysis_report.h"
#include "cli/command_line.h"
#include "cli/loudness_analysis.h"

namespace aurelune::cli {

class ProcessAnalysis {
public:
    explicit ProcessAnalysis(const CommandLine& options);
    ~ProcessAnalysis();

    // Once the input is open, before any block.
    void start(int channels, int sampleRate);
    // Every block, in order: as read (before the plug-in), and as the
    // plug-in returned it.
    void input(const int16_t* samples, int frames);
    void output(const int16_t* samples, int frames);
    // After the last block: the figures of both sides.
    ProcessedFigures finish(const std::string& inputName, const std::string& outputName);

private:
    const CommandLine& options_;
    std::unique_ptr<LoudnessAnalyzer> input_;
    std::unique_ptr<LoudnessAnalyzer> output_;
};

}  // namespace aurelune::cli
