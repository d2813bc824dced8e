#pragma once
// Where a batch input's output goes under --output-dir: by default the
// input's own name with the output format's extension, directly in the
// folder; with --keep-folders BASE the input's path below BASE, so that
// inputs of the same name in different folders (as in any catalogue) get
// outputs of their own, whichever task of a sharded run writes them.
//
// Paths are compared as written (made absolute against the working folder
// and "." and ".." taken out), not through symbolic links: name the inputs
// and BASE the same way.

#include <string>

namespace aurelune::cli {

// The output's name relative to the output folder, without an extension:
// "song" for "in/song.flac", or with a `keepFoldersBase` of "in",
// "disc1/song" for "in/disc1/song.flac". Throws CliError (status 1) for an
// input that is not below `keepFoldersBase`.
std::string outputStem(const std::string& input, const std::string& keepFoldersBase);

// Creates the folders between `outputFolder` and the file `outputPath`
// inside it that do not exist yet (another task may be creating them too).
// Throws CliError naming the folder that cannot be made.
void makeOutputFolders(const std::string& outputFolder, const std::string& outputPath);

}  // namespace aurelune::cli
