#pragma once
// The inputs a `process` task works on: its operands followed by the
// entries of --files-from, and of those only its --shard.

#include <string>
#include <vector>

#include "cli/batch/batch_options.h"

namespace aurelune::cli {

// Throws CliError when the list cannot be read.
std::vector<std::string> batchInputs(const InputSelection& selection);

}  // namespace aurelune::cli
