#pragma once
// One task's share of a batch (--shard K/N): the inputs are cut by position
// into N consecutive shares whose sizes differ by one at most, and task K
// (counted from 0, as Slurm's array index and a Kubernetes completion index
// count) takes share K. N tasks given 0/N ... N-1/N cover every input exactly
// once, whatever the number of inputs; a share may be empty when there are
// fewer inputs than tasks.

#include <cstddef>
#include <string>

namespace aurelune::cli {

struct Shard {
    long long index = 0;  // K, 0 ... count - 1
    long long count = 1;  // N
};

// "K/N" with 0 <= K < N; throws UsageError otherwise.
Shard parseShard(const std::string& text);

// Positions first ... end - 1 of `total` inputs are the share's.
struct ShareRange {
    std::size_t first = 0;
    std::size_t end = 0;
};
ShareRange shareOf(std::size_t total, const Shard& shard);

}  // namespace aurelune::cli
