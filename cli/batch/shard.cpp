#include "cli/batch/shard.h"

#include <cerrno>
#include <cstdlib>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

// Plain decimal digits only: no sign, no spaces, no hexadecimal.
bool readCount(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0;
}

}  // namespace

Shard parseShard(const std::string& text) {
    const std::string reason = "--shard needs K/N, share K (counted from 0) of N tasks, 0 <= K < N; not '" +
                               text + "'";
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) throw UsageError(reason);
    Shard shard;
    if (!readCount(text.substr(0, slash), shard.index) || !readCount(text.substr(slash + 1), shard.count) ||
        shard.count < 1 || shard.index >= shard.count)
        throw UsageError(reason);
    return shard;
}

ShareRange shareOf(std::size_t total, const Shard& shard) {
    // The first total % N shares hold one input more than the others.
    const auto count = static_cast<unsigned long long>(shard.count);
    const auto index = static_cast<unsigned long long>(shard.index);
    const unsigned long long size = total / count;
    const unsigned long long larger = total % count;
    const auto boundary = [&](unsigned long long k) {
        return static_cast<std::size_t>(k * size + (k < larger ? k : larger));
    };
    return {boundary(index), boundary(index + 1)};
}

}  // namespace aurelune::cli
