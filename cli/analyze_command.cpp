#include "cli/analyze_command.h"

#include <cstdio>

#include "cli/analysis_report.h"
#include "cli/cli_error.h"
#include "cli/loudness_analysis.h"

namespace aurelune::cli {

int runAnalyzeCommand(const CommandLine& line) {
    // Every file is measured before anything is printed about it, so that a
    // file that cannot be read stops the run at its name with nothing half
    // said; the files before it are already printed.
    bool first = true;
    for (const std::string& path : line.operands) {
        const LoudnessFigures figures = analyzeFile(path);
        const std::string text = line.json ? figuresJson(path, figures) : formatFigures(path, figures);
        if (!line.json && !first) std::fputs("\n", stdout);
        std::fputs(text.c_str(), stdout);
        if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
        first = false;
    }
    return kExitSuccess;
}

}  // namespace aurelune::cli
