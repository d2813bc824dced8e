#pragma once
// What the user asked for: the command, its options and its file operands,
// checked for form (known options, numbers in range, operand count) but not
// yet against the file system.
//
// Options live in one table (command_line.cpp): name, short name, whether it
// takes a value, the commands it belongs to and what it sets here. A new
// option is one row there and one field here.

#include <string>
#include <vector>

namespace aurelune::cli {

enum class Command { usage, help, version, process, info, about, demo, play, analyze, settings, presets, tag, station };

struct CommandLine {
    Command command = Command::usage;
    Command helpFor = Command::usage;  // help: the command whose help is asked (usage: all)
    std::string pluginPath;    // empty: dsp_aurelune.so next to the executable
    std::string settingsPath;  // empty: the user's own settings file
    std::string presetName;    // --preset: an installed preset, by name (sets settingsPath)
    int moduleIndex = 1;       // "DISPLAY OFF"; `play` starts "DISPLAY ON" (0) unless told
    int blockFrames = 576;     // a typical decoder block
    std::string outputPath;    // play --output: write what would be played to this file
    bool fast = false;         // play --fast: do not pace --output in real time
    bool check = false;        // station --check: read and check the configuration, start nothing
    bool json = false;         // analyze --json: one JSON object per file
    bool report = false;       // process --report: loudness of input and output
    std::string plotPath;      // process --plot: a picture of what the chain did (.png .svg .pdf)

    // process
    std::string outputFolder;  // --output-dir: every operand is an input
    std::string formatName;    // --format: "wav", "flac", "ogg", "opus", "mp3"; empty: by name
    int jobs = 0;              // --jobs: files at once; 0: one per processor
    bool gapless = false;      // --gapless: the inputs as one continuous stream
    bool keepDelay = false;    // --keep-delay: the player's output, delayed by the latency
    int quality = -1;          // --quality 0 ... 10 for the lossy formats; -1: the format's own
    int bitrateKbps = 0;       // --bitrate KBPS for the lossy formats; 0: by quality
    int bits = 0;              // --bits 16, 24 or 32 (floats); 0: as the input holds it
    bool overwrite = false;    // --overwrite, -y: an existing output may be replaced
    bool allowShort = false;   // --allow-short: keep what a short input held
    bool quiet = false;        // --quiet, -q: no progress line, no summary, no warnings
    // --true-peak DBTP: the delivery stage's limiter on, with this ceiling
    // (with --loudness and no --true-peak: -1); --loudness LUFS: the
    // integrated loudness the output is brought to.
    bool hasTruePeak = false;
    double truePeak = -1.0;
    bool hasLoudness = false;
    double loudness = -23.0;
    // --loudness-at-any-cost: the gain raised towards the target even where
    // 1 dB more buys less than 0.1 LU (the limiter doing the rest).
    bool loudnessAtAnyCost = false;

    // process: batches as tasks of a cluster (cli/batch)
    std::string filesFrom;        // --files-from: inputs listed in a file ("-": standard input)
    bool nulSeparated = false;    // -0, --null: the list's names end in NUL, not a line end
    long long shardIndex = 0;     // --shard K/N: K, counted from 0
    long long shardCount = 0;     // N; 0: no --shard, every input
    std::string keepFoldersBase;  // --keep-folders: outputs keep their folders below this
    bool skipExisting = false;    // --skip-existing: an input whose output exists is done
    bool followOutputLinks = false;  // --follow-output-links: links out of --output-dir are written through
    std::string logPath;          // --log: one JSON line per input, appended

    // tag: loudness tags for players (cli/loudness_tags), with --jobs,
    // --files-from, --shard, --log, --quiet and --true-peak (the ceiling the
    // gains keep the peak under) as process has them
    std::string albumBy;                  // --album-by folder|tag; empty: track gains only
    std::vector<std::string> albumLists;  // --album LIST, each naming one album's files
    double reference = -18.0;             // --reference LUFS: ReplayGain's reference loudness
    int id3v2Version = 4;                 // --id3v2-version 3|4 (MP3)
    bool lowercase = false;               // --lowercase: tag names in lower case
    bool stripOthers = false;             // --strip: other tag types removed (ID3v1, APE on MP3)
    bool skipTagged = false;              // --skip-tagged: a file (album) tagged already is left
    bool dryRun = false;                  // --dry-run, -n: print what would be written
    bool keepTimes = false;               // --keep-times: the files keep their time stamps
    std::string opusHeaderGain;           // --opus-header-gain track|album
    std::string reportTo;                 // --report-to FILE: CSV, or JSON for FILE.json

    // process --loudness-tags: ReplayGain/R128 tags measured on each output
    bool loudnessTags = false;

    std::vector<std::string> operands;
};

// Largest --block accepted; a block is one buffer of frames handed to the
// plug-in, so this only bounds the memory the host allocates.
constexpr int kMaximumBlockFrames = 1 << 20;
constexpr int kMaximumJobs = 1024;

// What --true-peak and --loudness accept.
constexpr double kLowestCeiling = -30.0;  // dBTP
constexpr double kLowestLoudness = -70.0;  // LUFS
constexpr double kHighestLoudness = -3.0;

// Whether the run goes through the delivery stage (the built-in chain).
inline bool deliveryAsked(const CommandLine& line) { return line.hasTruePeak || line.hasLoudness; }

// Throws UsageError with a one-line reason.
CommandLine parseCommandLine(int argc, const char* const* argv);

const char* usageText();

// The help of one command: its lines of the usage text's command list, every
// entry of the option lists that is one of its options, and the notes; so
// that it always says what the whole help says.
std::string commandHelpText(Command command);

}  // namespace aurelune::cli
