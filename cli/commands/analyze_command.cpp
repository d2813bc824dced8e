#include "cli/commands/analyze_command.h"

#include <cstdio>

#include "cli/analysis/analysis_report.h"
#include "cli/base/cli_error.h"
#include "cli/analysis/loudness_analysis.h"
#include "cli/batch/run_progress.h"

namespace aurelune::cli {

int runAnalyzeCommand(const CommandLine& line) {
    // Every file is measured before anything is printed about it. A file
    // that cannot be read is named on standard error and the others are
    // still measured; the status then says that one failed (the status the
    // failed files share, kExitFailure when they differ). On a terminal a
    // progress line shows the audio measured so far, as for `process`.
    RunProgress progress(0.0, static_cast<int>(line.operands.size()), line.quiet, "measuring");
    int status = kExitSuccess;
    bool first = true;
    for (const std::string& path : line.operands) {
        std::string text;
        try {
            const LoudnessFigures figures = analyzeFile(path, &progress);
            text = line.json ? figuresJson(path, figures) : formatFigures(path, figures);
        } catch (const CliError& error) {
            std::fflush(stdout);
            progress.error(error.what());
            progress.fileFailed();
            status = status == kExitSuccess || status == error.status() ? error.status()
                                                                         : static_cast<int>(kExitFailure);
            continue;
        }
        progress.fileDone();
        progress.erase();
        if (!line.json && !first) std::fputs("\n", stdout);
        std::fputs(text.c_str(), stdout);
        if (std::fflush(stdout) != 0) throw CliError("cannot write to standard output");
        first = false;
    }
    progress.finish();
    return status;
}

}  // namespace aurelune::cli
