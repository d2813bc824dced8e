#include "cli/commands/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/audio_files/output_format.h"
#include "cli/base/cli_error.h"
#include "cli/base/closest_match.h"
#include "cli/batch/shard.h"

namespace aurelune::cli {
namespace {

// Which commands an option belongs to.
enum CommandBit : unsigned {
    kProcess = 1u << 0,
    kInfo = 1u << 1,
    kAbout = 1u << 2,
    kDemo = 1u << 3,
    kPlay = 1u << 4,
    kAnalyze = 1u << 5,
    kSettings = 1u << 6,
    kPresets = 1u << 7,
    kTag = 1u << 8,
    kStation = 1u << 9,
    // The station's chain is the engine, its settings named in its
    // configuration file: of these options it takes only its own.
    kEveryCommand = kProcess | kInfo | kAbout | kDemo | kPlay | kAnalyze | kSettings | kPresets | kTag,
    kRunsThePlugin = kProcess | kDemo | kPlay,
};

struct CommandName {
    const char* name;
    Command command;
    CommandBit bit;
    std::size_t minimumOperands;
    std::size_t maximumOperands;
};

constexpr std::size_t kAnyNumber = static_cast<std::size_t>(-1);

constexpr CommandName kCommandNames[] = {
    {"process", Command::process, kProcess, 1, kAnyNumber},
    {"info", Command::info, kInfo, 0, 0},
    {"about", Command::about, kAbout, 0, 0},
    {"demo", Command::demo, kDemo, 0, 1},
    {"play", Command::play, kPlay, 1, 1},
    {"analyze", Command::analyze, kAnalyze, 1, kAnyNumber},
    {"settings", Command::settings, kSettings, 0, 0},
    {"presets", Command::presets, kPresets, 0, 0},
    {"tag", Command::tag, kTag, 0, kAnyNumber},
    {"station", Command::station, kStation, 1, 1},
};

// A whole decimal number from `minimum` to `maximum`, nothing around it.
std::string formatLimit(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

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

// A decimal number from `minimum` to `maximum` ("-1", "-0.5", "-14"),
// nothing around it.
double parseDecimal(const std::string& option, const std::string& text, double minimum,
                    double maximum, const char* what) {
    const std::string reason = option + " needs " + what + " from " + formatLimit(minimum) +
                               " to " + formatLimit(maximum) + ", not '" + text + "'";
    if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string::npos)
        throw UsageError(reason);
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || end == text.c_str() || !(value >= minimum && value <= maximum))
        throw UsageError(reason);
    return value;
}

// The delivery targets named in the README: loudness and ceiling.
struct LoudnessTarget {
    const char* name;
    double lufs;
    double dbtp;
};
constexpr LoudnessTarget kLoudnessTargets[] = {
    {"streaming", -14.0, -1.0},
    {"podcast", -16.0, -1.0},
    {"broadcast", -23.0, -1.0},
};

std::string fileName(const std::string& option, const std::string& value) {
    if (value.empty()) throw UsageError(option + " needs a file name");
    return value;
}

using Apply = void (*)(CommandLine&, const std::string& option, const std::string& value);

struct OptionRow {
    const char* name;       // "--block"
    const char* shortName;  // "-y", or null
    bool takesValue;
    unsigned commands;      // CommandBit
    Apply apply;
};

const OptionRow kOptions[] = {
    // analyze, settings and presets load no plug-in: a path given them
    // would be passed over without a word.
    {"--plugin", nullptr, true, kRunsThePlugin | kInfo | kAbout,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.pluginPath = fileName(o, v); }},
    {"--settings", nullptr, true, kRunsThePlugin | kSettings,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.settingsPath = fileName(o, v);
     }},
    {"--preset", nullptr, true, kRunsThePlugin | kSettings,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v.empty()) throw UsageError(o + " needs a preset's name (see 'aurelune presets')");
         l.presetName = v;
     }},
    {"--module", nullptr, true, kRunsThePlugin,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.moduleIndex = parseWholeNumber(o, v, 0, 1000, "a module number");
     }},
    {"--block", nullptr, true, kRunsThePlugin,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.blockFrames = parseWholeNumber(o, v, 1, kMaximumBlockFrames, "a whole number of frames");
     }},
    {"--output", nullptr, true, kPlay,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.outputPath = fileName(o, v); }},
    {"--check", nullptr, false, kStation,
     [](CommandLine& l, const std::string&, const std::string&) { l.check = true; }},
    {"--fast", nullptr, false, kPlay,
     [](CommandLine& l, const std::string&, const std::string&) { l.fast = true; }},
    {"--output-dir", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v.empty()) throw UsageError(o + " needs a folder name");
         l.outputFolder = v;
     }},
    {"--format", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v.empty()) throw UsageError(o + " needs a format: wav, flac, ogg, opus or mp3");
         l.formatName = v;
     }},
    {"--jobs", "-j", true, kProcess | kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.jobs = parseWholeNumber(o, v, 1, kMaximumJobs, "a number of files at once");
     }},
    {"--quality", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.quality = parseWholeNumber(o, v, 0, kMaximumQuality, "a quality");
     }},
    {"--bitrate", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.bitrateKbps = parseWholeNumber(o, v, 6, 640, "a bit rate in kbit/s");
     }},
    {"--bits", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v != "16" && v != "24" && v != "32")
             throw UsageError(o + " needs 16, 24 or 32 (32-bit floats), not '" + v + "'");
         l.bits = std::stoi(v);
     }},
    {"--gapless", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.gapless = true; }},
    {"--keep-delay", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.keepDelay = true; }},
    {"--overwrite", "-y", false, kProcess | kPlay | kDemo,
     [](CommandLine& l, const std::string&, const std::string&) { l.overwrite = true; }},
    {"--allow-short", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.allowShort = true; }},
    {"--quiet", "-q", false, kProcess | kAnalyze | kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.quiet = true; }},
    {"--report", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.report = true; }},
    {"--plot", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.plotPath = fileName(o, v); }},
    {"--files-from", nullptr, true, kProcess | kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.filesFrom = fileName(o, v); }},
    {"--null", "-0", false, kProcess | kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.nulSeparated = true; }},
    {"--shard", nullptr, true, kProcess | kTag,
     [](CommandLine& l, const std::string&, const std::string& v) {
         const Shard shard = parseShard(v);
         l.shardIndex = shard.index;
         l.shardCount = shard.count;
     }},
    {"--keep-folders", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v.empty()) throw UsageError(o + " needs a folder name");
         l.keepFoldersBase = v;
     }},
    {"--skip-existing", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.skipExisting = true; }},
    {"--follow-output-links", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.followOutputLinks = true; }},
    {"--log", nullptr, true, kProcess | kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.logPath = fileName(o, v); }},
    {"--true-peak", nullptr, true, kProcess | kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.truePeak = parseDecimal(o, v, kLowestCeiling, 0.0, "a ceiling in dBTP");
         l.hasTruePeak = true;
     }},
    {"--loudness", nullptr, true, kProcess,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         for (const LoudnessTarget& target : kLoudnessTargets) {
             if (v == target.name) {
                 l.loudness = target.lufs;
                 l.hasLoudness = true;
                 // A ceiling given as well stays.
                 if (!l.hasTruePeak) l.truePeak = target.dbtp;
                 return;
             }
         }
         if (!v.empty() && (v[0] == '-' || v[0] == '+' || v[0] == '.' || (v[0] >= '0' && v[0] <= '9'))) {
             l.loudness = parseDecimal(o, v, kLowestLoudness, kHighestLoudness, "a loudness in LUFS");
         } else {
             throw UsageError(o + " needs a loudness in LUFS or streaming, podcast or broadcast, not '" +
                              v + "'");
         }
         l.hasLoudness = true;
     }},
    {"--album-by", nullptr, true, kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v != "folder" && v != "tag") throw UsageError(o + " needs folder or tag, not '" + v + "'");
         l.albumBy = v;
     }},
    {"--album", nullptr, true, kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.albumLists.push_back(fileName(o, v)); }},
    {"--reference", nullptr, true, kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.reference = parseDecimal(o, v, -40.0, -5.0, "a reference loudness in LUFS");
     }},
    {"--id3v2-version", nullptr, true, kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         l.id3v2Version = parseWholeNumber(o, v, 3, 4, "an ID3v2 version");
     }},
    {"--lowercase", nullptr, false, kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.lowercase = true; }},
    {"--strip", nullptr, false, kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.stripOthers = true; }},
    {"--skip-tagged", nullptr, false, kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.skipTagged = true; }},
    {"--dry-run", "-n", false, kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.dryRun = true; }},
    {"--keep-times", nullptr, false, kTag,
     [](CommandLine& l, const std::string&, const std::string&) { l.keepTimes = true; }},
    {"--opus-header-gain", nullptr, true, kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) {
         if (v != "track" && v != "album") throw UsageError(o + " needs track or album, not '" + v + "'");
         l.opusHeaderGain = v;
     }},
    {"--report-to", nullptr, true, kTag,
     [](CommandLine& l, const std::string& o, const std::string& v) { l.reportTo = fileName(o, v); }},
    {"--loudness-tags", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.loudnessTags = true; }},
    {"--loudness-at-any-cost", nullptr, false, kProcess,
     [](CommandLine& l, const std::string&, const std::string&) { l.loudnessAtAnyCost = true; }},
    {"--json", nullptr, false, kAnalyze,
     [](CommandLine& l, const std::string&, const std::string&) { l.json = true; }},
};

const OptionRow* findOption(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name || (row.shortName != nullptr && name == row.shortName)) return &row;
    return nullptr;
}

std::string suggestion(const std::string& typed, const std::vector<std::string>& candidates) {
    const std::string best = closestMatch(typed, candidates);
    return best.empty() ? "" : "; did you mean '" + best + "'?";
}

// The options a mistyped one may have meant: those of the command (every
// command's when there is none yet) and the two every command takes.
std::string optionSuggestion(const std::string& typed, unsigned commands) {
    std::vector<std::string> names = {"--help", "--version"};
    for (const OptionRow& row : kOptions)
        if (commands == 0 || (row.commands & commands) != 0) names.push_back(row.name);
    // A short option that is not ours, such as -V: the one long option
    // that starts with its letter.
    if (typed.size() == 2 && typed[0] == '-' && typed[1] != '-') {
        std::string only;
        for (const std::string& name : names) {
            if (std::tolower(static_cast<unsigned char>(name[2])) !=
                std::tolower(static_cast<unsigned char>(typed[1])))
                continue;
            if (!only.empty()) return "";
            only = name;
        }
        return only.empty() ? "" : "; did you mean '" + only + "'?";
    }
    return suggestion(typed, names);
}

// The row of option `name` (as typed, within `argument`), which must belong
// to the command; throws UsageError otherwise.
const OptionRow& optionOf(const std::string& name, const CommandName& command,
                          const std::string& argument) {
    const OptionRow* option = findOption(name);
    const std::string shown = name == argument ? "'" + name + "'" : "'" + name + "' (in '" + argument + "')";
    if (option == nullptr) {
        const std::string hint = optionSuggestion(name, command.bit);
        throw UsageError("unknown option " + shown + (hint.empty() ? " (try 'aurelune " +
                                                                         std::string(command.name) +
                                                                         " --help')"
                                                                   : hint));
    }
    if ((option->commands & command.bit) == 0)
        throw UsageError(shown + " is not an option of '" + command.name + "'");
    return *option;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (argc < 2) return line;

    std::vector<std::string> arguments(argv + 1, argv + argc);
    const CommandName* chosen = nullptr;
    std::vector<std::string> commandNames;
    for (const CommandName& candidate : kCommandNames) {
        commandNames.push_back(candidate.name);
        if (arguments[0] == candidate.name) chosen = &candidate;
    }
    for (const std::string& argument : arguments) {
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") {
            // After a command: that command's own help.
            line.command = Command::help;
            if (chosen != nullptr) line.helpFor = chosen->command;
            return line;
        }
        if (argument == "--version") {
            line.command = Command::version;
            return line;
        }
    }
    if (chosen == nullptr) {
        // An option where the command goes: only --help and --version stand alone.
        const bool option = arguments[0].size() > 1 && arguments[0][0] == '-';
        const std::string hint = option ? optionSuggestion(arguments[0], {})
                                        : suggestion(arguments[0], commandNames);
        throw UsageError((option ? "unknown option '" : "unknown command '") + arguments[0] + "'" +
                         (hint.empty() ? " (try 'aurelune --help')" : hint));
    }
    line.command = chosen->command;

    bool optionsEnded = false;
    bool moduleGiven = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // "-" alone is an operand: standard input or output.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }

        // --name VALUE, --name=VALUE, -x VALUE, -xVALUE, and short options
        // run together (-yq, -qj4) as getopt takes them.
        std::string name = argument;
        std::string value;
        bool hasValue = false;
        const std::size_t equals = argument.find('=');
        if (argument.compare(0, 2, "--") == 0) {
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                hasValue = true;
            }
        } else if (argument.size() > 2) {
            // Every letter but the last that takes no value is an option of
            // its own; the first one that takes a value has the rest as it.
            std::size_t letter = 1;
            for (; letter + 1 < argument.size(); ++letter) {
                const OptionRow& flag = optionOf(std::string("-") + argument[letter], *chosen, argument);
                if (flag.takesValue) break;
                flag.apply(line, flag.name, "");
            }
            name = std::string("-") + argument[letter];
            if (letter + 1 < argument.size()) {
                value = argument.substr(letter + 1);
                hasValue = true;
            }
        }
        const OptionRow* option = &optionOf(name, *chosen, argument);
        if (!option->takesValue) {
            if (hasValue) throw UsageError(name + " takes no value");
        } else if (!hasValue) {
            if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
            value = arguments[++i];
        }
        option->apply(line, name, value);
        if (std::strcmp(option->name, "--module") == 0) moduleGiven = true;
    }

    if (!line.presetName.empty() && !line.settingsPath.empty())
        throw UsageError("--preset and --settings both name the settings: give one");

    const std::size_t count = line.operands.size();
    if (line.command == Command::process) {
        if (!line.filesFrom.empty() && line.outputFolder.empty())
            throw UsageError("--files-from needs --output-dir DIR");
        if (line.nulSeparated && line.filesFrom.empty())
            throw UsageError("-0 (--null) applies to a --files-from list");
        if (!line.keepFoldersBase.empty() && line.outputFolder.empty())
            throw UsageError("--keep-folders needs --output-dir DIR");
        if (line.skipExisting && line.overwrite)
            throw UsageError("--skip-existing keeps the outputs that exist, --overwrite replaces them: "
                             "give one");
        if (line.gapless && line.shardCount != 0)
            throw UsageError("--gapless takes the album whole, without --shard");
        if (line.outputFolder.empty() && count != 2) {
            if (count > 2)
                throw UsageError("'process' with several inputs needs --output-dir DIR");
            throw UsageError(
                "'process' needs an input and an output file, or inputs and --output-dir DIR "
                "(try 'aurelune --help')");
        }
        if (count == 0 && line.filesFrom.empty())
            throw UsageError("'process' needs at least one input");
        if (line.gapless && line.outputFolder.empty())
            throw UsageError("--gapless needs its inputs and --output-dir DIR");
        if (!line.plotPath.empty() && !line.outputFolder.empty() && !line.gapless)
            throw UsageError("--plot takes one input and one output (or a --gapless album), not "
                             "several files");
        if (deliveryAsked(line) && !line.pluginPath.empty())
            throw UsageError("--true-peak and --loudness run the built-in chain, not --plugin");
        if (line.bits > 16 && !line.pluginPath.empty())
            throw UsageError("--bits " + std::to_string(line.bits) +
                             ": a plug-in library (--plugin) takes and gives 16 bits");
        if (line.loudnessAtAnyCost && !line.hasLoudness)
            throw UsageError("--loudness-at-any-cost needs --loudness LUFS");
    } else if (line.command == Command::tag) {
        if (count == 0 && line.filesFrom.empty() && line.albumLists.empty())
            throw UsageError("'tag' needs at least one file (try 'aurelune tag --help')");
        if (line.nulSeparated && line.filesFrom.empty())
            throw UsageError("-0 (--null) applies to a --files-from list");
        if (line.opusHeaderGain == "album" && line.albumBy.empty() && line.albumLists.empty())
            throw UsageError("--opus-header-gain album needs albums: --album-by or --album");
    } else if (count < chosen->minimumOperands || count > chosen->maximumOperands) {
        if (line.command == Command::demo) throw UsageError("'demo' takes at most one folder");
        if (line.command == Command::play)
            throw UsageError("'play' needs one file to play (try 'aurelune --help')");
        if (line.command == Command::analyze)
            throw UsageError("'analyze' needs at least one file (try 'aurelune --help')");
        if (line.command == Command::station)
            throw UsageError("'station' needs its configuration file (try 'aurelune --help')");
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
           "Runs the Aurelune sound processor, the engine of the dsp_aurelune.so plug-in,\n"
           "outside a media player.\n"
           "\n"
           "Commands:\n"
           "  process [OPTIONS] IN OUT  decode IN, run it through the chain, write OUT\n"
           "  process [OPTIONS] IN... --output-dir DIR\n"
           "                            the same for every IN, into DIR under its own name\n"
           "  info                      the plug-in's description, interface version and modules\n"
           "  about                     show the plug-in's about box\n"
           "  demo [OPTIONS] [DIR]      write a test programme to DIR (default ./aurelune-demo),\n"
           "                            process it and compare levels before and after\n"
           "  play [OPTIONS] FILE       play FILE through the plug-in on the default audio\n"
           "                            output, showing the plug-in's window; Ctrl+C stops\n"
           "  analyze [--json] FILE...  loudness (EBU R128), true peak, clipping, DC offset and\n"
           "                            stereo figures of each FILE; no plug-in is loaded\n"
           "  settings [--settings FILE]\n"
           "                            every setting in force (section, key, value, unit,\n"
           "                            where it comes from, meaning), warnings about the file\n"
           "  presets                   the presets that ship, by the name --preset takes\n"
           "  tag [OPTIONS] FILE...     measure each FILE and write its ReplayGain 2.0 tags\n"
           "                            (Opus: R128 tags); only the tags change, not the audio\n"
           "  station [--check] CONFIG  run the station CONFIG describes: its sources, with\n"
           "                            fail-over, through the chain in real time to its\n"
           "                            outputs; SIGTERM stops, SIGHUP reloads (station.md)\n"
           "\n"
           "Options:\n"
           "  --plugin PATH     process, demo: run this plug-in library as a player does,\n"
           "                    instead of the engine; info, about, play: the plug-in to\n"
           "                    load (default: dsp_aurelune.so next to aurelune, or\n"
           "                    installed in ../lib/aurelune beside its folder)\n"
           "  --module N        0 = \"DISPLAY ON\", 1 = \"DISPLAY OFF\" (default 1; play: 0)\n"
           "  --block FRAMES    frames per block into the chain or the plug-in, 1 to\n"
           "                    1048576 (default 576)\n"
           "  --settings FILE   use FILE as the settings for this run only; the user's own\n"
           "                    settings file is neither read nor changed\n"
           "  --preset NAME     the same with a preset that ships, by name (broadcast-loud;\n"
           "                    'aurelune presets' lists them)\n"
           "  --output FILE     play: write what would be played to FILE (.wav or .flac)\n"
           "                    instead of the audio device, in real time\n"
           "  --fast            play: write --output as fast as possible\n"
           "  --check           station: check CONFIG and the settings file, start nothing\n"
           "  -y, --overwrite   process, play --output, demo: replace an output that exists\n"
           "                    (never the input itself, by any name or link)\n"
           "  --report          process: loudness figures of input and output, side by side;\n"
           "                    several inputs: one line each (a --gapless album: and the\n"
           "                    album's); a delivery's output side is the file as written\n"
           "  --plot PICTURE    process: draw what the chain did over time (loudness, band,\n"
           "                    wide-band and limiter gains, correlation, full scale) to\n"
           "                    PICTURE: .png (1200 x 900 pixels), .svg or .pdf (1200 x 900\n"
           "                    points); a --gapless album in one picture\n"
           "  --json            analyze: one JSON object per line and file; a figure that is\n"
           "                    not measurable or infinite (silence) is null\n"
           "  -h, --help        show this text; after a command (process --help), the\n"
           "                    command's own lines of it\n"
           "  --version         show the version and the plug-in interface version\n"
           "\n"
           "Options of process:\n"
           "  --output-dir DIR  write each output into DIR, named after its input (DIR is\n"
           "                    made when missing)\n"
           "  --format F        wav, flac, ogg (Vorbis), opus, mp3, m4a (AAC) or raw (16-bit\n"
           "                    little-endian PCM, no header); default: from OUT's\n"
           "                    extension, with --output-dir the input's own format where\n"
           "                    it can be written, else flac; needed when OUT is '-'\n"
           "  --quality Q       the lossy formats: 0 (smallest) to 10 (best); default Vorbis\n"
           "                    7, Opus 3, MP3 7, AAC 7 (stereo about 150, 160, 180 kbit/s;\n"
           "                    AAC at a constant 256 kbit/s stereo, 128 mono, FFmpeg's\n"
           "                    encoder being poor in its quality mode; mono about half)\n"
           "  --bitrate KBPS    the lossy formats: this bit rate instead of a quality (MP3\n"
           "                    at a constant rate)\n"
           "  --bits N          WAV, FLAC and raw: 16, 24 or 32 (32-bit floats: WAV and\n"
           "                    raw) bits a sample; 24 and 32 take the chain's output\n"
           "                    before its 16-bit dither and rounding. Default: as the\n"
           "                    input holds it (a 24-bit or float master stays one, a\n"
           "                    16-bit or lossy input gives the player's 16 bits)\n"
           "  -j, --jobs N      files processed at once, each in a thread on a chain of its\n"
           "                    own (with --plugin: a worker process each; default: one\n"
           "                    per processor)\n"
           "  --gapless         the inputs, in the order given, as one continuous stream,\n"
           "                    cut back into one output per input (an album's joins stay),\n"
           "                    all written or none\n"
           "  --keep-delay      write what a player plays: the output trails the input by\n"
           "                    the chain's latency and ends where the input ends.\n"
           "                    Without it the input is followed by silence as long as the\n"
           "                    latency and the output starts that much later: aligned,\n"
           "                    the same length, the tail kept\n"
           "  --allow-short     an input that ends before the length it declares, or whose\n"
           "                    decoder fails part-way, is kept as far as it goes (warned)\n"
           "  -q, --quiet       no progress line, no summary, no warnings; errors only\n"
           "  --true-peak DBTP  the delivery limiter on: the output's true peak (the peaks\n"
           "                    between samples too) stays under DBTP, -30 to 0\n"
           "  --loudness LUFS   bring each output (with --gapless: the album) to LUFS\n"
           "                    integrated (-70 to -3; streaming = -14, podcast = -16,\n"
           "                    broadcast = -23), under --true-peak (default -1): measured,\n"
           "                    given one gain before the limiter, checked after it, and\n"
           "                    each file checked as written (a lossy one encoded again,\n"
           "                    up to four times, where its encoder broke the promise); the\n"
           "                    gain stops rising where 1 dB more buys less than 0.1 LU\n"
           "                    (the run then says what it reached)\n"
           "  --loudness-at-any-cost\n"
           "                    with --loudness: raise the gain towards the target however\n"
           "                    hard the limiter has to work for it (up to +60 dB)\n"
           "  --loudness-tags   write ReplayGain 2.0 tags (Opus: R128) measured on each\n"
           "                    output as written (flac, ogg, opus, mp3, m4a)\n"
           "\n"
           "Options of tag:\n"
           "  --album-by RULE   album gains too: folder (the files of one folder) or tag\n"
           "                    (one album title and album artist); default track gains only\n"
           "  --album LIST      the files listed in LIST (one a line) are one album; may be\n"
           "                    given again. An album is tagged whole or not at all\n"
           "  --reference LUFS  the loudness the gains bring a track to, -40 to -5 (default\n"
           "                    -18, ReplayGain 2.0's; -23 EBU R128, -16, -14); Opus's R128\n"
           "                    tags are relative to -23 whatever it is\n"
           "  --true-peak DBTP  clipping prevention: a gain is lowered so that the true peak\n"
           "                    stays at or under DBTP (-30 to 0, e.g. -1)\n"
           "  --opus-header-gain MODE\n"
           "                    Opus: the header's output gain brings the track or album\n"
           "                    (MODE) to -23 LUFS and the R128 tags hold what is left\n"
           "  --id3v2-version V MP3: ID3v2.4 (default) or 3 for ID3v2.3\n"
           "  --lowercase       tag names in lower case (MP3, M4A, WavPack, APE) for players\n"
           "                    that need them\n"
           "  --strip           MP3: only the ID3v2 tag kept (ID3v1, APE removed); WavPack,\n"
           "                    APE: only APEv2; FLAC: its ID3 tags removed\n"
           "  --skip-tagged     a file tagged already (with --album-by or --album: an album\n"
           "                    all of whose files are) is left alone, not measured\n"
           "  -n, --dry-run     measure and print the tags each file would get; write nothing\n"
           "  --keep-times      each file keeps its access and modification times\n"
           "  --report-to FILE  a table of every file's figures and gains: CSV, or JSON for a\n"
           "                    FILE ending in .json ('-': CSV on standard output)\n"
           "  -j, --jobs N      files measured at once (default: one per processor)\n"
           "  -q, --quiet       no progress line, no summary; errors only\n"
           "  --files-from, -0, --shard, --log\n"
           "                    as for process; --shard shares out whole albums\n"
           "\n"
           "Batches (with --output-dir), e.g. as tasks of a cluster:\n"
           "  --files-from LIST the inputs listed in LIST, one a line ('-': standard input),\n"
           "                    after any named on the command line\n"
           "  -0, --null        the names in LIST end in NUL (find -print0), not a line end\n"
           "  --shard K/N       only share K of N equal shares of the inputs, by position;\n"
           "                    K counts from 0 (0/4 ... 3/4 cover every input once):\n"
           "                    Slurm --shard $SLURM_ARRAY_TASK_ID/N (--array=0-N-1),\n"
           "                    Kubernetes --shard $JOB_COMPLETION_INDEX/N, GNU parallel\n"
           "                    'seq 0 N-1 | parallel aurelune ... --shard {}/N'\n"
           "  --keep-folders BASE\n"
           "                    each output at its input's path below BASE, inside DIR\n"
           "                    (folders made as needed), so equal names do not collide\n"
           "  --skip-existing   an input whose output exists is done and kept: a stopped\n"
           "                    batch run again finishes the rest, the same bytes as one\n"
           "                    run (an output exists only once complete)\n"
           "  --follow-output-links\n"
           "                    write through a symbolic link in DIR (an output's name,\n"
           "                    a folder of --keep-folders) that leads out of DIR,\n"
           "                    which is refused otherwise\n"
           "  --log FILE        append one JSON line per input: input, output, status\n"
           "                    (written, skipped, failed), exit status and reason,\n"
           "                    seconds, loudness and true peak before and after; tasks\n"
           "                    may share one FILE on a local file system\n"
           "\n"
           "'-' as IN reads standard input, as OUT writes standard output (with --format).\n"
           "Outputs are PCM of the input's depth (see --bits) at the input's rate before\n"
           "any encoding; an output appears only when complete, a --gapless album only\n"
           "when every track is. Every tag the output format can carry is copied (cover\n"
           "art too), but not ReplayGain's, which the processing makes wrong. Opus\n"
           "at another rate than 8, 12, 16, 24 or 48 kHz is resampled to 48 kHz after the\n"
           "chain; MP3 and AAC take 8000 to 48000 Hz, other rates are refused.\n"
           "\n"
           "Input may be any format FFmpeg reads (WAV, FLAC, Ogg, Opus, MP3, AAC/M4A, ALAC,\n"
           "WMA, WavPack, APE, ...), mono or stereo; a FIFO is read once, as '-' is.\n"
           "Without --settings the settings are those of tonalith.ini in $XDG_CONFIG_HOME\n"
           "(default ~/.config), read as the plug-in reads them. 'play' with module 0\n"
           "opens the window on the display ($DISPLAY or $WAYLAND_DISPLAY, or Qt's\n"
           "QT_QPA_PLATFORM, e.g. offscreen).\n"
           "\n"
           "Exit status:\n"
           "  0  success: every output written\n"
           "  1  failure: a file, the plug-in or the system refused; nothing partial is left\n"
           "  2  the command line is wrong\n"
           "  3  an input is shorter than it declares or damaged (see --allow-short)\n"
           "  4  an output exists (see --overwrite) or names its own input\n"
           "  5  several inputs: some failed (each named), the others are written\n"
           "  6  a delivery (--loudness, --true-peak) whose file, as written, misses the\n"
           "     target by more than 0.1 LU or crosses the ceiling after every try;\n"
           "     nothing of it is written\n"
           "  Several inputs that all failed: the status they share (1 when they differ).\n"
           "  An input that fails does not stop the others.\n";
}

namespace {

// The usage text in paragraphs (blank lines between), each in lines.
std::vector<std::vector<std::string>> paragraphsOf(const std::string& text) {
    std::vector<std::vector<std::string>> paragraphs(1);
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string lineText = text.substr(from, end - from);
        if (lineText.empty()) {
            if (!paragraphs.back().empty()) paragraphs.emplace_back();
        } else {
            paragraphs.back().push_back(lineText);
        }
        from = end + 1;
    }
    if (paragraphs.back().empty()) paragraphs.pop_back();
    return paragraphs;
}

// An entry's first line starts with two spaces and its continuation lines
// with more.
bool startsEntry(const std::string& lineText) {
    return lineText.size() > 2 && lineText[0] == ' ' && lineText[1] == ' ' && lineText[2] != ' ';
}

// The option names an entry begins with: "-y, --overwrite   ..." gives -y
// and --overwrite; the value names in capitals (FILE, K/N) are skipped.
std::vector<std::string> entryOptions(const std::string& first) {
    std::vector<std::string> names;
    std::size_t at = 2;
    while (at < first.size()) {
        const std::size_t end = std::min(first.find(' ', at), first.size());
        std::string word = first.substr(at, end - at);
        if (!word.empty() && word.back() == ',') word.pop_back();
        if (word.size() > 1 && word[0] == '-') {
            names.push_back(word);
        } else if (word.empty() || std::islower(static_cast<unsigned char>(word[0])) ||
                   word[0] == '(' || word[0] == '\'') {
            break;
        }
        at = end + 1;
        if (at < first.size() && first[at] == ' ') break;  // the gap before the description
    }
    return names;
}

bool optionOfCommand(const std::string& name, unsigned bit) {
    if (name == "-h" || name == "--help") return true;
    const OptionRow* row = findOption(name);
    return row != nullptr && (row->commands & bit) != 0;
}

}  // namespace

std::string commandHelpText(Command command) {
    const CommandName* chosen = nullptr;
    for (const CommandName& candidate : kCommandNames)
        if (candidate.command == command) chosen = &candidate;
    if (chosen == nullptr) return usageText();
    const std::string name = chosen->name;

    std::string commands, options, notes, exits;
    for (const std::vector<std::string>& paragraph : paragraphsOf(usageText())) {
        const std::string& heading = paragraph.front();
        if (heading.rfind("Usage:", 0) == 0 || heading.rfind("Runs ", 0) == 0) continue;
        if (heading == "Commands:") {
            bool ours = false;
            for (std::size_t i = 1; i < paragraph.size(); ++i) {
                if (startsEntry(paragraph[i])) ours = paragraph[i].compare(2, name.size() + 1, name + " ") == 0 ||
                                                      paragraph[i] == "  " + name;
                if (ours) commands += paragraph[i] + "\n";
            }
        } else if (heading.rfind("Exit status:", 0) == 0) {
            for (const std::string& lineText : paragraph) exits += lineText + "\n";
        } else if (heading.back() == ':' && paragraph.size() > 1 && startsEntry(paragraph[1])) {
            // tag's options have entries of their own (its --jobs measures,
            // its --true-peak limits a gain): it takes those and the common
            // ones, and no other command takes its paragraph.
            const bool tagParagraph = heading == "Options of tag:";
            if (command == Command::tag ? !(tagParagraph || heading == "Options:") : tagParagraph) continue;
            bool ours = false;
            for (std::size_t i = 1; i < paragraph.size(); ++i) {
                if (startsEntry(paragraph[i])) {
                    ours = false;
                    for (const std::string& option : entryOptions(paragraph[i]))
                        ours = ours || optionOfCommand(option, chosen->bit);
                }
                if (ours) options += paragraph[i] + "\n";
            }
        } else {
            // What is read and written: the notes on OUT are process's, those
            // on the input every command's that reads audio.
            bool aboutOutput = false;
            for (const std::string& lineText : paragraph)
                aboutOutput = aboutOutput || lineText.find(" OUT ") != std::string::npos;
            if (command == Command::process ||
                (!aboutOutput && (command == Command::play || command == Command::analyze))) {
                for (const std::string& lineText : paragraph) notes += lineText + "\n";
                notes += "\n";
            }
        }
    }
    return "Usage:\n" + commands + "\nOptions:\n" + options + "\n" + notes + exits +
           "\nEvery command and option: 'aurelune --help'.\n";
}

}  // namespace aurelune::cli
