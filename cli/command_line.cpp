#include "cli/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/cli_error.h"

namespace aurelune::cli {
namespace {

struct CommandName {
    const char* name;
    Command command;
    bool takesProcessingOptions;  // --module, --block, --settings
    bool takesPlaybackOptions;    // --output, --fast
    bool takesAnalysisOptions;    // process: --report; analyze: --json
    std::size_t minimumOperands;
    std::size_t maximumOperands;
};

constexpr CommandName kCommandNames[] = {
    {"process", Command::process, true, false, true, 2, 2},
    {"info", Command::info, false, false, false, 0, 0},
    {"about", Command::about, false, false, false, 0, 0},
    {"demo", Command::demo, true, false, false, 0, 1},
    {"play", Command::play, true, true, false, 1, 1},
    {"analyze", Command::analyze, false, false, true, 1, static_cast<std::size_t>(-1)},
};

// A whole decimal number from `minimum` to `maximum`, nothing around it.
int parseWholeNumber(const std::string& option, const std::string& text, long minimum, long maximum,
                     const char* what) {
    const std::string reason = option + " needs " + what + " from " + std::to_string(minimum) +
                               " to " + std::to_string(maximum) + ", not '" + text + "'";
    if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos)
        throw UsageError(reason);
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == text.c_str() || value < minimum || value > maximum)
        throw UsageError(reason);
    return static_cast<int>(value);
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (argc < 2) return line;

    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") {
            line.command = Command::help;
            return line;
        }
        if (argument == "--version") {
            line.command = Command::version;
            return line;
        }
    }

    const CommandName* chosen = nullptr;
    for (const CommandName& candidate : kCommandNames)
        if (arguments[0] == candidate.name) chosen = &candidate;
    if (chosen == nullptr)
        throw UsageError("unknown command '" + arguments[0] + "' (try 'aurelune --help')");
    line.command = chosen->command;

    bool optionsEnded = false;
    bool moduleGiven = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        // --name VALUE or --name=VALUE; every option but the flags takes a value.
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        const std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        const bool playbackOption = name == "--output" || name == "--fast";
        const bool analysisOption =
            chosen->command == Command::analyze ? name == "--json"
                                                : name == "--report";
        const bool known = name == "--plugin" || name == "--module" || name == "--block" ||
                           name == "--settings" || playbackOption || name == "--json" ||
                           name == "--report";
        if (!known) throw UsageError("unknown option '" + name + "' (try 'aurelune --help')");
        const bool processingOption = name == "--module" || name == "--block" || name == "--settings";
        if ((processingOption && !chosen->takesProcessingOptions) ||
            (playbackOption && !chosen->takesPlaybackOptions) ||
            (name != "--plugin" && !processingOption && !playbackOption &&
             !(analysisOption && chosen->takesAnalysisOptions)))
            throw UsageError("'" + name + "' is not an option of '" + chosen->name + "'");
        if (name == "--fast" || name == "--json" || name == "--report") {
            if (hasValue) throw UsageError(name + " takes no value");
            (name == "--fast" ? line.fast : name == "--json" ? line.json : line.report) = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
            value = arguments[++i];
        }

        if (name == "--plugin") {
            if (value.empty()) throw UsageError("--plugin needs a file name");
            line.pluginPath = value;
        } else if (name == "--settings") {
            if (value.empty()) throw UsageError("--settings needs a file name");
            line.settingsPath = value;
        } else if (name == "--output") {
            if (value.empty()) throw UsageError("--output needs a file name");
            line.outputPath = value;
        } else if (name == "--module") {
            line.moduleIndex = parseWholeNumber(name, value, 0, 1000, "a module number");
            moduleGiven = true;
        } else {
            line.blockFrames =
                parseWholeNumber(name, value, 1, kMaximumBlockFrames, "a whole number of frames");
        }
    }

    if (line.operands.size() < chosen->minimumOperands ||
        line.operands.size() > chosen->maximumOperands) {
        if (line.command == Command::process)
            throw UsageError("'process' needs an input and an output file (try 'aurelune --help')");
        if (line.command == Command::demo) throw UsageError("'demo' takes at most one folder");
        if (line.command == Command::play)
            throw UsageError("'play' needs one file to play (try 'aurelune --help')");
        if (line.command == Command::analyze)
            throw UsageError("'analyze' needs at least one file (try 'aurelune --help')");
        throw UsageError(std::string("'") + chosen->name + "' takes no file names");
    }
    for (const std::string& operand : line.operands)
        if (operand.empty()) throw UsageError("an empty file name");
    if (line.command == Command::play) {
        // A player's window thread: the window variant unless asked otherwise.
        if (!moduleGiven) line.moduleIndex = 0;
        if (line.fast && line.outputPath.empty())
            throw UsageError("--fast only applies with --output (a device plays in real time)");
    }
    return line;
}

const char* usageText() {
    return "Usage: aurelune COMMAND [OPTIONS]\n"
           "\n"
           "Runs the Aurelune sound processor plug-in (dsp_aurelune.so) outside a media player.\n"
           "\n"
           "Commands:\n"
           "  process [OPTIONS] IN OUT  decode IN, run it through the plug-in, write OUT\n"
           "                            (.wav or .flac, 16-bit); OUT appears only when complete\n"
           "  info                      the plug-in's description, interface version and modules\n"
           "  about                     show the plug-in's about box\n"
           "  demo [OPTIONS] [DIR]      write a test programme to DIR (default ./aurelune-demo),\n"
           "                            process it and compare levels before and after\n"
           "  play [OPTIONS] FILE       play FILE through the plug-in on the default audio\n"
           "                            output, showing the plug-in's window; Ctrl+C stops\n"
           "  analyze [--json] FILE...  loudness (EBU R128), true peak, clipping, DC offset and\n"
           "                            stereo figures of each FILE; no plug-in is loaded\n"
           "\n"
           "Options:\n"
           "  --plugin PATH     the plug-in to load (default: dsp_aurelune.so next to aurelune)\n"
           "  --module N        0 = \"DISPLAY ON\", 1 = \"DISPLAY OFF\" (default 1; play: 0)\n"
           "  --block FRAMES    frames per call into the plug-in, 1 to 1048576 (default 576)\n"
           "  --settings FILE   use FILE as the settings for this run only; the user's own\n"
           "                    settings file is neither read nor changed\n"
           "  --output FILE     play: write what would be played to FILE (.wav or .flac)\n"
           "                    instead of the audio device, in real time\n"
           "  --fast            play: write --output as fast as possible\n"
           "  --report          process: loudness figures of input and output, side by side\n"
           "  --json            analyze: one JSON object per line and file; a figure that is\n"
           "                    not measurable or infinite (silence) is null\n"
           "  -h, --help        show this text\n"
           "  --version         show the version and the plug-in interface version\n"
           "\n"
           "Input may be any format libsndfile reads (WAV, FLAC, Ogg Vorbis, MP3, ...), mono or\n"
           "stereo. Without --settings the plug-in reads tonalith.ini in $XDG_CONFIG_HOME\n"
           "(default ~/.config). 'play' with module 0 opens the window on the display\n"
           "($DISPLAY or $WAYLAND_DISPLAY, or Qt's QT_QPA_PLATFORM, e.g. offscreen).\n";
}

}  // namespace aurelune::cli
