#pragma once
// The command line, said in the terms of each part that carries it out: the
// sound processor (hosting/), a stream through it (hosting/track_stream.h),
// what is measured on the way (analysis/), and the batch (batch/). The one
// place that knows both the options and those parts.

#include "cli/analysis/process_analysis.h"
#include "cli/batch/batch_options.h"
#include "cli/batch/tag_batch.h"
#include "cli/commands/command_line.h"
#include "cli/hosting/processor_options.h"
#include "cli/hosting/track_stream.h"

namespace aurelune::cli {

ProcessorOptions processorOptionsOf(const CommandLine& line);
StreamOptions streamOptionsOf(const CommandLine& line);
// --plot, --overwrite and --quiet; the picture at `picturePath` (empty: none).
AnalysisOptions analysisOptionsOf(const CommandLine& line, const std::string& picturePath);
InputSelection inputSelectionOf(const CommandLine& line);
PlanOptions planOptionsOf(const CommandLine& line);
BatchOptions batchOptionsOf(const CommandLine& line);
// tag: what is measured, how it is written, and the batch around it.
TaggingOptions taggingOptionsOf(const CommandLine& line);
TagBatchOptions tagBatchOptionsOf(const CommandLine& line);

}  // namespace aurelune::cli
