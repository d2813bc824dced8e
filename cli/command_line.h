#pragma once
// What the user asked for: the command, its options and its file operands,
// checked for form (known options, numbers in range, operand count) but not
// yet against the file system.

#include <string>
#include <vector>

namespace aurelune::cli {

enum class Command { usage, help, version, process, info, about, demo, play, analyze };

struct CommandLine {
    Command command = Command::usage;
    std::string pluginPath;    // empty: dsp_aurelune.so next to the executable
    std::string settingsPath;  // empty: the user's own settings file
    int moduleIndex = 1;       // "DISPLAY OFF"; `play` starts "DISPLAY ON" (0) unless told
    int blockFrames = 576;     // a typical decoder block
    std::string outputPath;    // play --output: write what would be played to this file
    bool fast = false;         // play --fast: do not pace --output in real time
    bool json = false;         // analyze --json: one JSON object per file
    bool report = false;       // process --report: loudness of input and output
    std::string plotPath;      // process --plot: a picture of what the chain did (.png .svg .pdf)
    std::vector<std::string> operands;
};

// Largest --block accepted; a block is one buffer of frames handed to the
// plug-in, so this only bounds the memory the host allocates.
constexpr int kMaximumBlockFrames = 1 << 20;

// Throws UsageError with a one-line reason.
CommandLine parseCommandLine(int argc, const char* const* argv);

const char* usageText();

}  // namespace aurelune::cli
