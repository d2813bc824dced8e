// `process` as a file tool, seen through the stand-in plug-in: every output
// format read back with its tags, short inputs, standard input and output,
// batches that partly fail or are interrupted, and the gapless cut where an
// input is empty.

#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "tests/cli/support/cli_test_fixture.h"

namespace aurelune::cli::test {
namespace {

// What the stand-in makes of `input`: each value becomes offset minus the
// previous value of its channel.
Audio standinOutput(const Audio& input) {
    Audio output = input;
    for (std::size_t i = 0; i < input.samples.size(); ++i) {
        const int previous =
            i >= static_cast<std::size_t>(input.channels) ? input.samples[i - input.channels] : 0;
        output.samples[i] = static_cast<int16_t>(std::clamp(-previous, -32768, 32767));
    }
    return output;
}

// Every spectral stage off: the chain has no delay, so the stand-in's output
// comes out as it is, compensated or not.
constexpr const char* kNoDelay =
    "[Multiband Compressor]\nEnabled=0\nDelay enabled=0\n[Stereo]\nEnabled=0\nDelay enabled=0\n";

class FileTool : public CliTest {
protected:
    void SetUp() override { writeFileBytes(at("config/tonalith.ini"), kNoDelay); }

    RunResult process(std::vector<std::string> arguments, RunOptions runOptions) const {
        arguments.insert(arguments.begin(), {"process", "--plugin", standinPluginPath()});
        return runCli(arguments, runOptions);
    }
    RunResult process(const std::vector<std::string>& arguments) const {
        return process(arguments, options());
    }
};

// The stand-in with the delay the settings give: the stream is followed by
// that much silence and the output starts that much later.
TEST_F(FileTool, DelayCompensationPadsAndCutsByTheLatencyOfTheSettings) {
    const Audio input = makeTestSignal(5000, 2, 44100, 3);
    writeWav(at("in.wav"), input);
    // The stereo image stage's bypass alone: 2048 values, 1024 frames.
    writeFileBytes(at("preset.ini"),
                   "[Multiband Compressor]\nEnabled=0\nDelay enabled=0\n"
                   "[Stereo]\nEnabled=0\nDelay enabled=1\n");
    const RunResult result = process({"--settings", "preset.ini", "in.wav", "out.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Audio expected = framesOf(standinOutput(withSilence(input, 1024)), 1024, 5000);
    EXPECT_EQ(readAudio(at("out.wav")).samples, expected.samples);
}

struct FormatCase {
    const char* name;
    const char* format;  // --format
    int sndfileFormat;
    int sampleRate;
    bool lossless;
};

const FormatCase kFormats[] = {
    {"Wav", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, true},
    {"Flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, true},
    {"OggVorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, false},
    {"Opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, false},
    {"Mp3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, false},
};

class OutputFormats : public FileTool, public ::testing::WithParamInterface<FormatCase> {};

double rmsDifference(const Audio& a, const Audio& b) {
    double sum = 0.0;
    const std::size_t count = std::min(a.samples.size(), b.samples.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double d = a.samples[i] - b.samples[i];
        sum += d * d;
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

// The lag, in frames within +-`most`, at which `b` lines up best with `a`
// (the largest cross-correlation over the frames both hold).
long long bestLag(const Audio& a, const Audio& b, int most) {
    long long best = 0;
    double top = -HUGE_VAL;
    const long long frames = std::min(a.frames(), b.frames());
    for (int lag = -most; lag <= most; ++lag) {
        double sum = 0.0;
        for (long long f = std::max(0, -lag); f < frames && f + lag < frames; ++f)
            for (int c = 0; c < a.channels; ++c)
                sum += static_cast<double>(a.samples[static_cast<std::size_t>(f * a.channels + c)]) *
                       b.samples[static_cast<std::size_t>((f + lag) * b.channels + c)];
        if (sum > top) {
            top = sum;
            best = lag;
        }
    }
    return best;
}

// The difference of `output` from `expected` against `expected` itself, dB.
double errorDb(const Audio& output, const Audio& expected) {
    double difference = 0.0, power = 0.0;
    const std::size_t count = std::min(output.samples.size(), expected.samples.size());
    for (std::size_t i = 0; i < count; ++i) {
        const double d = output.samples[i] - expected.samples[i];
        difference += d * d;
        power += static_cast<double>(expected.samples[i]) * expected.samples[i];
    }
    return 10.0 * std::log10(difference / power);
}

// Written from the extension and from --format, read back: the codec asked
// for, the input's rate and length, the tags, and the audio (exact where
// lossless, close where not); a higher quality makes a larger file.
TEST_P(OutputFormats, WrittenWithTheTagsAndReadBack) {
    const FormatCase& c = GetParam();
    // A smooth signal the lossy codecs keep well.
    Audio input;
    input.channels = 2;
    input.sampleRate = c.sampleRate;
    for (int i = 0; i < c.sampleRate; ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.samples.push_back(static_cast<int16_t>(
                4000.0 * std::sin(2.0 * M_PI * (200.0 + 100 * channel) * i / c.sampleRate)));
    const Tags tags = {{SF_STR_TITLE, "Über den Wolken"}, {SF_STR_ARTIST, "The Testers"},
                       {SF_STR_ALBUM, "Fixtures"},        {SF_STR_DATE, "2026"},
                       {SF_STR_TRACKNUMBER, "7"},         {SF_STR_GENRE, "Noise"}};
    ASSERT_TRUE(writeTaggedAudio(at("in.flac"), input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, tags));

    const std::string byName = std::string("out.") + (c.format == std::string("ogg") ? "ogg" : c.format);
    RunResult result = process({"in.flac", byName});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    mkdir(at("dir").c_str(), 0755);
    result = process({"in.flac", "--output-dir", "dir", "--format", c.format});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Audio expected = standinOutput(input);
    for (const std::string& name : {byName, "dir/in." + byName.substr(4)}) {
        const Audio output = readAudio(at(name));
        EXPECT_EQ(output.format, c.sndfileFormat) << name;
        EXPECT_EQ(output.sampleRate, c.sampleRate) << name;
        EXPECT_EQ(output.channels, 2) << name;
        EXPECT_EQ(output.frames(), input.frames()) << name;
        if (c.lossless)
            EXPECT_EQ(output.samples, expected.samples) << name;
        else {
            EXPECT_LT(rmsDifference(output, expected), 400.0) << name;  // about -38 dB of 4000
            // In place (a shift of a few frames would pass the figure above),
            // and close.
            EXPECT_EQ(bestLag(expected, output, 64), 0) << name;
            EXPECT_LT(errorDb(output, expected), -30.0) << name;
        }
        Tags kept = readTags(at(name));
        for (const auto& tag : tags)
            EXPECT_NE(std::find(kept.begin(), kept.end(), tag), kept.end())
                << name << ": tag " << tag.first << " \"" << tag.second << "\" lost";
    }

    if (!c.lossless) {
        ASSERT_EQ(process({"--quality", "0", "in.flac", "small." + byName.substr(4)}).exitStatus, 0);
        ASSERT_EQ(process({"--quality", "10", "in.flac", "large." + byName.substr(4)}).exitStatus, 0);
        EXPECT_LT(readFileBytes(at("small." + byName.substr(4))).size(),
                  readFileBytes(at("large." + byName.substr(4))).size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, OutputFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Bit depth on the engine's chain: a 16-bit input keeps today's 16 bits
// exactly (by default as with --bits 16); a 24-bit output of it differs
// from those only by the 16-bit dither and rounding, under a step and a
// half; a 24-bit master stays 24-bit by default, and --bits 16 of it is the
// 16-bit path of its top 16 bits, bit for bit.
TEST_F(FileTool, OutputsAsDeepAsTheInputAndTheSixteenBitPathUnchanged) {
    const Audio input = makeTestSignal(30000, 2, 44100, 9);
    writeWav(at("in16.wav"), input);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"process", "in16.wav", "default.wav"},
          {"process", "--bits", "16", "in16.wav", "sixteen.wav"},
          {"process", "--bits", "24", "in16.wav", "wide.wav"},
          {"process", "--bits", "16", "in16.wav", "sixteen.flac"},
          {"process", "--bits", "24", "in16.wav", "wide.flac"}})
        ASSERT_EQ(run(arguments).exitStatus, 0) << arguments.back();
    EXPECT_EQ(readFileBytes(at("default.wav")), readFileBytes(at("sixteen.wav")));
    EXPECT_EQ(readAudio(at("sixteen.flac")).samples, readAudio(at("sixteen.wav")).samples);
    // The 24-bit files' values, in 16-bit steps.
    const auto values = [&](const std::string& name) {
        ScratchFolder decoded;
        EXPECT_TRUE(runShell("ffmpeg -nostdin -v error -i '" + at(name) + "' -f s32le -c:a pcm_s32le '" +
                             decoded / "raw" + "'"));
        const std::string bytes = readFileBytes(decoded / "raw");
        std::vector<double> out(bytes.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i) {
            int32_t v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            out[i] = v / 65536.0;
        }
        return out;
    };
    const std::vector<double> wide = values("wide.wav");
    EXPECT_EQ(values("wide.flac"), wide);
    const std::vector<int16_t>& sixteen = readAudio(at("sixteen.wav")).samples;
    ASSERT_EQ(wide.size(), sixteen.size());
    double most = 0.0;
    bool finer = false;  // some value between the 16-bit steps
    for (std::size_t i = 0; i < wide.size(); ++i) {
        most = std::max(most, std::fabs(wide[i] - sixteen[i]));
        finer = finer || wide[i] != std::floor(wide[i]);
    }
    EXPECT_LT(most, 1.5);
    EXPECT_TRUE(finer);

    // A 24-bit master.
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -i '" + at("in16.wav") +
                         "' -af volume=0.7 -c:a pcm_s24le '" + at("master.wav") + "'"));
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -i '" + at("master.wav") + "' -c:a pcm_s16le '" +
                         at("top16.wav") + "'"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"process", "master.wav", "master-out.flac"},
          {"process", "--bits", "16", "master.wav", "master16.wav"},
          {"process", "top16.wav", "top16-out.wav"}})
        ASSERT_EQ(run(arguments).exitStatus, 0) << arguments.back();
    EXPECT_TRUE(runShell("test \"$(ffprobe -v error -show_entries stream=bits_per_raw_sample -of csv=p=0 '" +
                         at("master-out.flac") + "')\" = 24"));
    EXPECT_EQ(readAudio(at("master16.wav")).samples, readAudio(at("top16-out.wav")).samples);
}

// M4A to a pipe: the index first, so the next program reads it as it
// comes (ffmpeg from standard input, which cannot seek), the same audio
// as the file written by name.
TEST_F(FileTool, AnM4aToAPipeIsReadAsItComes) {
    writeWav(at("in.wav"), makeTestSignal(30000, 2, 44100));
    ASSERT_EQ(process({"in.wav", "named.m4a"}).exitStatus, 0);
    const std::string command = "cd '" + scratch.path() + "' && HOME='" + at("home") + "' XDG_CONFIG_HOME='" +
                                at("config") + "' TMPDIR='" + at("tmp") + "' '" +
                                cliPath() + "' process --plugin '" + standinPluginPath() +
                                "' in.wav - --format m4a | ffmpeg -nostdin -v error -f mp4 -i - -f s16le "
                                "-acodec pcm_s16le piped.raw";
    ASSERT_TRUE(runShell(command));
    const std::string piped = readFileBytes(at("piped.raw"));
    const Audio named = ffmpegDecode(at("named.m4a"), 2, 44100);
    ASSERT_EQ(piped.size(), named.samples.size() * 2);
    EXPECT_EQ(piped.compare(0, piped.size(), reinterpret_cast<const char*>(named.samples.data()), piped.size()), 0);
    // Named too, the index comes before the audio.
    const std::string bytes = readFileBytes(at("named.m4a"));
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

// A WAV made from an M4A names its own writer in its RIFF INFO list, not
// the software the input was made with, and no "undetermined" language.
TEST_F(FileTool, AWavFromAnM4aCarriesItsOwnSoftwareTag) {
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -f lavfi -i 'sine=f=440:d=1' -ac 2 -c:a alac "
                         "-metadata title=Song '" + at("in.m4a") + "'"));
    const RunResult result = process({"in.m4a", "out.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string bytes = readFileBytes(at("out.wav"));
    const std::size_t software = bytes.find("ISFT");
    ASSERT_NE(software, std::string::npos);
    EXPECT_EQ(bytes.compare(software + 8, 9, "aurelune "), 0) << bytes.substr(software, 24);
    EXPECT_EQ(bytes.find("Lavf"), std::string::npos);
    EXPECT_EQ(bytes.find("ILNG"), std::string::npos);
    EXPECT_NE(bytes.find("INAM"), std::string::npos);  // the title still comes along
}

// With --output-dir an input's own format is kept where it can be written.
TEST_F(FileTool, OutputsKeepTheInputsFormatOrBecomeFlac) {
    const Audio input = makeTestSignal(3000, 2, 44100);
    ASSERT_TRUE(writeAudio(at("a.ogg"), input, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    ASSERT_TRUE(writeAudio(at("b.aiff"), input, SF_FORMAT_AIFF | SF_FORMAT_PCM_24));
    ASSERT_TRUE(writeAudio(at("c.wav"), input, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
    mkdir(at("out").c_str(), 0755);
    const RunResult result = process({"--output-dir", "out", "a.ogg", "b.aiff", "c.wav"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readAudio(at("out/a.ogg")).format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    EXPECT_EQ(readAudio(at("out/b.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(readAudio(at("out/c.wav")).format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

struct ShortCase {
    const char* name;
    const char* file;
    int sndfileFormat;
    const char* reason;
};

const ShortCase kShortInputs[] = {
    {"Wav", "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "cut.wav: ends after 1.2 s of the 3.0 s it declares"},
    {"Flac", "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "cut.flac: ends after "},
    {"Mp3", "cut.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "cut.mp3: ends after "},
    {"OggVorbis", "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
     "cut.ogg: the stream stops after "},
};

// mpg123 says on its own that a cut file's frame count is off; only our
// lines are looked at.
std::string withoutDecoderNotes(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.rfind("Warning: Xing stream size", 0) != 0) kept += line;
        start = end;
    }
    return kept;
}

class ShortInput : public FileTool, public ::testing::WithParamInterface<ShortCase> {};

// Three seconds cut to 40 % of the file's bytes: refused with exit 3 and nothing written;
// with --allow-short written as far as it goes, with a warning.
TEST_P(ShortInput, IsRefusedUnlessAllowed) {
    const ShortCase& c = GetParam();
    ASSERT_TRUE(writeAudio(at("whole"), makeTestSignal(3 * 44100, 2, 44100, 5), c.sndfileFormat));
    const std::string bytes = readFileBytes(at("whole"));
    unlink(at("whole").c_str());
    writeFileBytes(at(c.file), bytes.substr(0, bytes.size() * 4 / 10));

    const FolderSnapshot before = snapshotFolder(scratch.path());
    RunResult refused = process({c.file, "out.wav"});
    refused.err = withoutDecoderNotes(refused.err);
    expectOneLineFailure(refused, 3, c.reason);
    EXPECT_NE(refused.err.find("(--allow-short keeps what there is)"), std::string::npos);
    EXPECT_EQ(snapshotFolder(scratch.path()), before);

    RunResult kept = process({"--allow-short", c.file, "out.wav"});
    kept.err = withoutDecoderNotes(kept.err);
    EXPECT_EQ(kept.exitStatus, 0) << kept.err;
    EXPECT_EQ(kept.err.rfind(std::string("aurelune: warning: ") + c.reason, 0), 0u) << kept.err;
    EXPECT_NE(kept.err.find("; kept as far as it goes\n"), std::string::npos) << kept.err;
    const Audio output = readAudio(at("out.wav"));
    EXPECT_GT(output.frames(), 0);
    EXPECT_LT(output.frames(), 3 * 44100 / 2);
}

INSTANTIATE_TEST_SUITE_P(Cli, ShortInput, ::testing::ValuesIn(kShortInputs),
                         [](const ::testing::TestParamInfo<ShortCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(FileTool, StandardInputAndOutput) {
    const Audio input = makeTestSignal(7000, 2, 32000, 8);
    writeWav(at("in.wav"), input);
    ASSERT_TRUE(writeAudio(at("in.flac"), input, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    const FolderSnapshot before = snapshotFolder(scratch.path());
    for (const char* source : {"in.wav", "in.flac"}) {
        for (const char* format : {"wav", "flac"}) {
            RunOptions runOptions = options();
            runOptions.standardInput = at(source);
            const RunResult result = process({"-", "-", "--format", format}, runOptions);
            ASSERT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
            // Streamed as it is made: a WAV's sizes are left open.
            writeFileBytes(at("tmp/piped"), result.out);
            const Audio output = ffmpegDecode(at("tmp/piped"), 2, 32000);
            unlink(at("tmp/piped").c_str());
            EXPECT_EQ(result.out.substr(0, 4), format == std::string("wav") ? "RIFF" : "fLaC");
            EXPECT_EQ(output.samples, standinOutput(input).samples) << source << " to " << format;
        }
    }
    // Nothing was left in the temporary folder or anywhere else.
    EXPECT_EQ(snapshotFolder(scratch.path()), before);

    // A failure before the audio writes nothing to standard output.
    RunOptions runOptions = options();
    runOptions.standardInput = at("in.wav");
    const RunResult failed = process({"-", "-", "--format", "flac", "--bitrate", "128"}, runOptions);
    expectOneLineFailure(failed, 2, "--bitrate: FLAC is lossless");
}

// One input of the batch is cut: the others are written, the run says which
// failed and ends with the status of a batch that partly failed.
TEST_F(FileTool, ABatchWithOneShortInputWritesTheOthers) {
    for (const char* name : {"a.wav", "c.wav"}) writeWav(at(name), makeTestSignal(4000, 2, 44100));
    writeWav(at("whole.wav"), makeTestSignal(44100, 2, 44100));
    const std::string bytes = readFileBytes(at("whole.wav"));
    writeFileBytes(at("b.wav"), bytes.substr(0, bytes.size() / 2));
    mkdir(at("out").c_str(), 0755);
    const RunResult result = process({"--jobs", "2", "--output-dir", "out", "a.wav", "b.wav", "c.wav"});
    EXPECT_EQ(result.exitStatus, 5) << result.err;
    EXPECT_NE(result.err.find("b.wav: ends after 0.5 s of the 1.0 s it declares"), std::string::npos)
        << result.err;
    EXPECT_EQ(readAudio(at("out/a.wav")).frames(), 4000);
    EXPECT_EQ(readAudio(at("out/c.wav")).frames(), 4000);
    struct stat status {};
    EXPECT_NE(stat(at("out/b.wav").c_str(), &status), 0);
}

// SIGTERM, SIGINT or SIGHUP to a batch: every worker goes with it and takes
// its temporary file along.
TEST_F(FileTool, InterruptedBatchLeavesNothingBehind) {
    mkdir(at("out").c_str(), 0755);
    std::vector<std::string> arguments = {"--jobs", "3", "--block", "64", "--output-dir", "out"};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        writeWav(at(name), makeTestSignal(20000, 2, 44100));
        arguments.push_back(name);
    }
    arguments.insert(arguments.begin(), {"process", "--plugin", standinPluginPath()});
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string logPath = at("home/standin.log");
        writeFileBytes(logPath, "");
        const FolderSnapshot before = snapshotFolder(at("out"));
        RunOptions runOptions = options();
        runOptions.environment.push_back({"AURELUNE_STANDIN_LOG", logPath});
        runOptions.environment.push_back({"AURELUNE_STANDIN_DELAY_MS", "20"});
        const pid_t pid = startCli(arguments, runOptions);
        for (int i = 0; i < 500 && readFileBytes(logPath).find("modify") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(readFileBytes(logPath).find("modify"), std::string::npos);
        kill(pid, signal);
        EXPECT_EQ(waitCli(pid).signal, signal);
        // The workers notice their parent's end within a block.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(snapshotFolder(at("out")), before);
    }
}

// A gapless album is one unit: nothing appears under an output's name until
// every track is complete, so a track that fails or a signal half-way
// leaves no track at all, and the log says so of each.
TEST_F(FileTool, AGaplessAlbumIsWrittenWholeOrNotAtAll) {
    for (const char* name : {"1.wav", "3.wav"}) writeWav(at(name), makeTestSignal(30000, 2, 44100));
    writeWav(at("whole.wav"), makeTestSignal(44100, 2, 44100));
    const std::string bytes = readFileBytes(at("whole.wav"));
    writeFileBytes(at("cut.wav"), bytes.substr(0, bytes.size() / 2));
    mkdir(at("out").c_str(), 0755);
    const std::vector<std::string> album = {"--gapless", "--log", "run.log", "--block", "64", "1.wav",
                                            "cut.wav", "3.wav", "--output-dir", "out"};
    // A cut second track.
    const RunResult cut = process(album);
    EXPECT_EQ(cut.exitStatus, 3) << cut.err;
    EXPECT_TRUE(snapshotFolder(at("out")).empty());
    const std::string log = readFileBytes(at("run.log"));
    for (const char* output : {"out/1.wav\"", "out/cut.wav\"", "out/3.wav\""}) {
        const std::size_t line = log.find(output);
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_EQ(log.compare(log.find("\"status\": ", line) + 10, 8, "\"failed\""), 0) << log;
    }

    // SIGTERM half-way through the third track: the first two are complete
    // under their temporary names, and go with the rest.
    writeWav(at("2.wav"), makeTestSignal(30000, 2, 44100));
    const std::string standinLog = at("home/standin.log");
    writeFileBytes(standinLog, "");
    RunOptions slow = options();
    slow.environment.push_back({"AURELUNE_STANDIN_LOG", standinLog});
    slow.environment.push_back({"AURELUNE_STANDIN_DELAY_MS", "2"});
    std::vector<std::string> arguments = {"process", "--plugin", standinPluginPath(), "--gapless",
                                          "--block", "512", "1.wav", "2.wav", "3.wav", "--output-dir", "out"};
    const pid_t pid = startCli(arguments, slow);
    // 60000 frames of the first two tracks in blocks of 512: about 118 blocks.
    for (int i = 0; i < 1000; ++i) {
        const std::string seen = readFileBytes(standinLog);
        std::size_t blocks = 0;
        for (std::size_t at = seen.find("modify"); at != std::string::npos; at = seen.find("modify", at + 1))
            ++blocks;
        if (blocks > 125) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(waitCli(pid).signal, SIGTERM);
    EXPECT_TRUE(snapshotFolder(at("out")).empty());
}

// An album reported as one table (a line a track and the album's), drawn as
// one picture, logged a line a track, and under --skip-existing passed over
// whole when every output is there; one partly there is not finished.
TEST_F(FileTool, AGaplessAlbumIsReportedDrawnAndResumedWhole) {
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) writeWav(at(name), makeTestSignal(30000, 2, 44100));
    const std::vector<std::string> album = {"--gapless", "--log", "run.log", "1.wav", "2.wav", "3.wav",
                                            "--output-dir", "out"};
    std::vector<std::string> first = album;
    first.insert(first.begin(), {"--report", "--plot", "album.png"});
    const RunResult made = process(first);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    for (const char* row : {"1.wav ", "2.wav ", "3.wav ", "the album (3 tracks) "})
        EXPECT_NE(made.out.find(std::string("\n") + row), std::string::npos) << row << " in " << made.out;
    EXPECT_GT(readFileBytes(at("album.png")).size(), 1000u);
    const FolderSnapshot done = snapshotFolder(at("out"));
    EXPECT_EQ(done.size(), 3u);

    std::vector<std::string> again = album;
    again.insert(again.begin(), "--skip-existing");
    const RunResult skipped = process(again);
    EXPECT_EQ(skipped.exitStatus, 0) << skipped.err;
    EXPECT_EQ(snapshotFolder(at("out")), done);
    std::size_t lines = 0, skips = 0;
    const std::string log = readFileBytes(at("run.log"));
    for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) ++lines;
    for (std::size_t at = log.find("\"skipped\""); at != std::string::npos; at = log.find("\"skipped\"", at + 1))
        ++skips;
    EXPECT_EQ(lines, 6u) << log;
    EXPECT_EQ(skips, 3u) << log;

    std::remove(at("out/2.wav").c_str());
    const RunResult partly = process(again);
    EXPECT_EQ(partly.exitStatus, 4) << partly.err;
    EXPECT_NE(partly.err.find("an album is made whole or not at all"), std::string::npos) << partly.err;
}

// An empty input inside a gapless album gets its empty output; the joined
// outputs still are the output of the joined inputs.
TEST_F(FileTool, GaplessAlbumWithAnEmptyTrack) {
    const Audio first = makeTestSignal(3000, 2, 44100, 1);
    const Audio empty = makeTestSignal(0, 2, 44100);
    const Audio last = makeTestSignal(2500, 2, 44100, 2);
    writeWav(at("1.wav"), first);
    writeWav(at("2.wav"), empty);
    writeWav(at("3.wav"), last);
    writeFileBytes(at("preset.ini"),
                   "[Multiband Compressor]\nEnabled=1\n[Stereo]\nEnabled=0\nDelay enabled=0\n");
    mkdir(at("out").c_str(), 0755);
    const RunResult result = process({"--gapless", "--settings", "preset.ini", "--block", "1000",
                                      "1.wav", "2.wav", "3.wav", "--output-dir", "out"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The multiband stage alone: 4096 values, 2048 frames of delay.
    const Audio whole =
        framesOf(standinOutput(withSilence(joined(first, last), 2048)), 2048, 5500);
    EXPECT_EQ(readAudio(at("out/1.wav")).samples, framesOf(whole, 0, 3000).samples);
    EXPECT_EQ(readAudio(at("out/2.wav")).frames(), 0);
    EXPECT_EQ(readAudio(at("out/3.wav")).samples, framesOf(whole, 3000, 2500).samples);
}

}  // namespace
}  // namespace aurelune::cli::test
