#pragma once
// The inputs of a batch read from a list file (--files-from): one path a
// line, or NUL-separated (-0) for names that hold a newline; "-" reads the
// list from standard input. The list is taken as it is written: no globbing,
// no quoting, no trimming of spaces; empty entries (a blank line, the line
// end after the last name) are no files and are passed over. A NUL byte in
// a list of lines is refused, naming its line: no file name holds one.
//
// A task of a large batch keeps only its share: a list file is read twice,
// in pieces, once to count its entries and once to keep those of the share,
// so memory follows the share, not the catalogue. (Standard input is read
// once and kept.)

#include <cstddef>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace aurelune::cli {

// The entries of the list at `path` ("-": standard input), in their order.
// Throws CliError naming the list when it cannot be read.
std::vector<std::string> readFileList(const std::string& path, bool nulSeparated);

// Of the entries of the list, only those `range` keeps: it is given the
// number of entries and returns the first and one past the last to keep
// (counted from 0). `total` is the number of entries the list holds.
struct ListPart {
    std::vector<std::string> entries;
    std::size_t total = 0;
};
using ListRange = std::function<std::pair<std::size_t, std::size_t>(std::size_t total)>;
ListPart readFileListPart(const std::string& path, bool nulSeparated, const ListRange& range);

// The same, from the bytes of a list already read.
std::vector<std::string> splitFileList(const std::string& bytes, bool nulSeparated);

}  // namespace aurelune::cli
