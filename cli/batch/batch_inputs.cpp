#include "cli/batch/batch_inputs.h"

#include <algorithm>

#include "cli/batch/file_list.h"
#include "cli/batch/shard.h"

namespace aurelune::cli {

std::vector<std::string> batchInputs(const InputSelection& selection) {
    const std::size_t named = selection.named.size();
    // The share of the operands followed by the list, cut once the list's
    // length is known.
    ShareRange share{0, named};
    const auto cut = [&](std::size_t listed) {
        share = selection.shardCount == 0
                    ? ShareRange{0, named + listed}
                    : shareOf(named + listed, Shard{selection.shardIndex, selection.shardCount});
        // The part of the list inside the share.
        const std::size_t first = share.first > named ? share.first - named : 0;
        const std::size_t end = share.end > named ? share.end - named : 0;
        return std::pair<std::size_t, std::size_t>(first, end);
    };
    std::vector<std::string> listed;
    if (!selection.listPath.empty())
        listed = readFileListPart(selection.listPath, selection.nulSeparated, cut).entries;
    else
        cut(0);
    std::vector<std::string> inputs;
    for (std::size_t i = share.first; i < std::min(share.end, named); ++i) inputs.push_back(selection.named[i]);
    inputs.insert(inputs.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    return inputs;
}

}  // namespace aurelune::cli
