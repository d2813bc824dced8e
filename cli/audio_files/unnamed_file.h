#pragma once
// Scratch space for standard input and output: a file in $TMPDIR (default
// /tmp) that has no name from the start, or loses it at once, so nothing is
// ever left behind, whatever ends the program.

#include <string>

namespace aurelune::cli {

// $TMPDIR, or /tmp when it is unset or empty.
std::string temporaryFolder();

// A read-write descriptor of a new, empty, unnamed file; throws CliError
// ("cannot <purpose>: ...").
int unnamedTemporaryFile(const std::string& purpose);

}  // namespace aurelune::cli
