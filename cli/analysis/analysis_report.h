#pragma once
// The loudness figures as people and scripts read them: a block of lines per
// file, one JSON object per file, and input beside output with the change.
//
// Units as broadcast meters give them: loudness in LUFS, loudness range and
// loudness changes in LU, true peak in dBTP, sample peak in dBFS (full scale
// 32768), DC offset in percent of full scale. A figure that is not
// measurable reads "not measurable" (JSON: null); silence reads "-inf"
// (JSON: null, as JSON has no infinity).

#include <optional>
#include <string>
#include <vector>

#include "cli/analysis/loudness_analysis.h"

namespace aurelune::cli {

// "NAME: 3:25.4, stereo, 44100 Hz" and one indented line per figure.
std::string formatFigures(const std::string& name, const LoudnessFigures& figures);

// One line: {"file": NAME, ...} with every figure; per-channel figures are
// arrays of one value per channel.
std::string figuresJson(const std::string& name, const LoudnessFigures& figures);

// The main figures in one line: "-14.5 LUFS, LRA 3.2 LU, +0.6 dBTP, 0 at full scale".
std::string summaryLine(const LoudnessFigures& figures);

struct ProcessedFigures {
    std::string inputName;
    std::string outputName;
    LoudnessFigures input;
    LoudnessFigures output;
    // What the output side measures when it is not the file as written
    // (a lossy output that cannot be read back); empty when it is.
    std::string outputNote;
    // A lossy output measured as written: its encoder ("MP3") and the true
    // peak of the chain's output before it, dBTP (the encoder adds peaks of
    // its own); empty otherwise.
    std::string encoder;
    std::optional<double> chainTruePeakDbtp;
};

// One processed file: a row per figure, columns input, output and change.
std::string formatComparison(const ProcessedFigures& file);

// Several processed files, one line each: the file's name and the main
// figures of input and output, each cell "input > output" ("-14.5 > -15.0").
struct ComparisonLine {
    std::string name;
    std::vector<std::string> cells;
};
ComparisonLine comparisonLine(const ProcessedFigures& file);
std::string formatComparisonLines(const std::vector<ComparisonLine>& lines);

}  // namespace aurelune::cli
