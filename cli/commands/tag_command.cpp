#include "cli/commands/tag_command.h"

#include "cli/batch/tag_batch.h"
#include "cli/commands/run_options.h"

namespace aurelune::cli {

int runTagCommand(const CommandLine& line) { return runTagBatch(tagBatchOptionsOf(line)); }

}  // namespace aurelune::cli
