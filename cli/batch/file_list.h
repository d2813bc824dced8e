#pragma once
// The inputs of a batch read from a list file (--files-from): one path a
// line, or NUL-separated (-0) for names that hold a newline; "-" reads the
// list from standard input. The list is taken as it is written: no globbing,
// no quoting, no trimming of spaces; empty entries (a blank line, the line
// end after the last name) are no files and are passed over.

#include <string>
#include <vector>

namespace aurelune::cli {

// The entries of the list at `path` ("-": standard input), in their order.
// Throws CliError naming the list when it cannot be read.
std::vector<std::string> readFileList(const std::string& path, bool nulSeparated);

// The same, from the bytes of a list already read.
std::vector<std::string> splitFileList(const std::string& bytes, bool nulSeparated);

}  // namespace aurelune::cli
