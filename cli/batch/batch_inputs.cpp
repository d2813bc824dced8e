#include "cli/batch/batch_inputs.h"

#include "cli/batch/file_list.h"
#include "cli/batch/shard.h"

namespace aurelune::cli {

std::vector<std::string> batchInputs(const CommandLine& line) {
    std::vector<std::string> inputs = line.operands;
    if (!line.filesFrom.empty()) {
        std::vector<std::string> listed = readFileList(line.filesFrom, line.nulSeparated);
        inputs.insert(inputs.end(), std::make_move_iterator(listed.begin()),
                      std::make_move_iterator(listed.end()));
    }
    if (line.shardCount == 0) return inputs;
    const ShareRange share = shareOf(inputs.size(), Shard{line.shardIndex, line.shardCount});
    return std::vector<std::string>(std::make_move_iterator(inputs.begin() + static_cast<std::ptrdiff_t>(share.first)),
                                    std::make_move_iterator(inputs.begin() + static_cast<std::ptrdiff_t>(share.end)));
}

}  // namespace aurelune::cli
