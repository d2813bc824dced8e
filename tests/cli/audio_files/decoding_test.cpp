// The decoder against ffmpeg: every kind of file a music library holds,
// made by ffmpeg or sox, reads as the same 16-bit PCM ffmpeg decodes it to
// (both take integers to their top 16 bits and round floating point to the
// nearest value, without dither), and a float file's own values come
// through readFloat() unclipped.

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/audio_files/audio_input.h"
#include "cli/audio_files/audio_output.h"
#include "tests/cli/support/audio_files.h"
#include "tests/cli/support/scratch_folder.h"

namespace aurelune::cli::test {
namespace {

struct MadeFile {
    const char* name;
    const char* command;  // {out} is the file to make; a second of stereo music-like sound
    int sampleRate;
};

// Tones and noise well below full scale; the lossy codecs' own rates.
constexpr const char* kSource =
    "ffmpeg -nostdin -v error -y -f lavfi -i "
    "'aevalsrc=0.3*sin(2*PI*440*t)+0.1*sin(2*PI*5003*t)|0.25*sin(2*PI*660*t)+0.1*random(0)-0.05:"
    "s=44100:d=1' ";

const MadeFile kFiles[] = {
    {"aac.m4a", "-c:a aac -b:a 128k {out}", 44100},
    {"alac.m4a", "-c:a alac -sample_fmt s16p {out}", 44100},
    {"wma.wma", "-c:a wmav2 -b:a 128k {out}", 44100},
    {"wavpack.wv", "-c:a wavpack -sample_fmt s16p {out}", 44100},
    {"mp3.mp3", "-c:a libmp3lame -b:a 192k {out}", 44100},
    {"vorbis.ogg", "-c:a libvorbis -q:a 5 {out}", 44100},
    {"opus.opus", "-ar 48000 -c:a libopus -b:a 128k {out}", 48000},
    {"flac.flac", "-c:a flac -sample_fmt s16 {out}", 44100},
    {"flac24.flac", "-c:a flac -sample_fmt s32 {out}", 44100},
    {"pcm8.wav", "-c:a pcm_u8 {out}", 44100},
    {"pcm16.wav", "-c:a pcm_s16le {out}", 44100},
    {"pcm24.wav", "-c:a pcm_s24le {out}", 44100},
    {"pcm32.wav", "-c:a pcm_s32le {out}", 44100},
    {"float.wav", "-c:a pcm_f32le {out}", 44100},
    {"double.wav", "-c:a pcm_f64le {out}", 44100},
    {"rf64.wav", "-c:a pcm_s16le -rf64 always {out}", 44100},
    {"aiff.aiff", "-c:a pcm_s16be {out}", 44100},
};

std::vector<int16_t> decodeAll(AudioInput& input) {
    std::vector<int16_t> samples;
    std::vector<int16_t> block(4096 * static_cast<std::size_t>(input.channels()));
    for (;;) {
        const int got = input.read(block.data(), 4096);
        samples.insert(samples.end(), block.begin(), block.begin() + got * input.channels());
        if (got < 4096) return samples;
    }
}

class Decoding : public ::testing::TestWithParam<MadeFile> {
protected:
    ScratchFolder scratch;
};

TEST_P(Decoding, GivesWhatFfmpegDecodesTo) {
    const MadeFile& made = GetParam();
    const std::string path = scratch / made.name;
    std::string command = std::string(kSource) + made.command;
    command.replace(command.find("{out}"), 5, "'" + path + "'");
    ASSERT_TRUE(runShell(command)) << command;

    AudioInput input(path);
    EXPECT_EQ(input.channels(), 2);
    EXPECT_EQ(input.sampleRate(), made.sampleRate);
    const std::vector<int16_t> ours = decodeAll(input);
    EXPECT_EQ(input.warning(), "");
    const Audio theirs = ffmpegDecode(path, 2, made.sampleRate);
    ASSERT_EQ(ours.size(), theirs.samples.size()) << made.name;
    EXPECT_TRUE(ours == theirs.samples) << made.name;
}

INSTANTIATE_TEST_SUITE_P(Made, Decoding, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<MadeFile>& file) {
                             std::string name = file.param.name;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// The same file made by sox, whose WAV writer is not ffmpeg's.
TEST(DecodingSox, SoxFilesReadAsFfmpegReadsThem) {
    ScratchFolder scratch;
    for (const char* options : {"-b 8", "-b 16", "-b 24", "-b 32", "-e floating-point -b 32"}) {
        const std::string path = scratch / "sox.wav";
        ASSERT_TRUE(runShell(std::string("sox -n -r 32000 -c 2 ") + options + " '" + path +
                             "' synth 0.5 sine 440 sine 1000 vol 0.7"));
        AudioInput input(path);
        const std::vector<int16_t> ours = decodeAll(input);
        EXPECT_TRUE(ours == ffmpegDecode(path, 2, 32000).samples) << options;
    }
}

// +6 dBFS in a float file: 16-bit reading clips it, floats keep it.
TEST(DecodingFloat, FloatFilesKeepTheirValuesBeyondFullScale) {
    ScratchFolder scratch;
    const std::string path = scratch / "loud.wav";
    ASSERT_TRUE(runShell("ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=2*sin(2*PI*1000*t):s=48000:d=0.1' "
                         "-c:a pcm_f32le '" + path + "'"));
    AudioInput floats(path);
    EXPECT_TRUE(floats.holdsMoreThan16Bits());
    std::vector<float> values(4800);
    ASSERT_EQ(floats.readFloat(values.data(), 4800), 4800);
    float peak = 0;
    for (float value : values) peak = std::max(peak, std::fabs(value));
    EXPECT_NEAR(peak, 2.0f, 1e-3f);

    AudioInput clipped(path);
    std::vector<int16_t> samples(4800);
    ASSERT_EQ(clipped.read(samples.data(), 4800), 4800);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 32767);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), -32768);
}

// A WAV past 4 GiB (6.2 hours of 48 kHz stereo, a generated stream written
// straight through AudioOutput) becomes RF64, and ffprobe and sox read its
// whole length (sox 14.4 counts an RF64 file's frames by reading it through:
// about 20 s here with the file still in the page cache).
TEST(Rf64, WavBeyondFourGibibytesIsReadBackWhole) {
    ScratchFolder scratch;
    struct statvfs disk {};
    if (statvfs(scratch.path().c_str(), &disk) != 0 ||
        static_cast<double>(disk.f_bavail) * disk.f_frsize < 6.0 * (1LL << 30))
        GTEST_SKIP() << "less than 6 GiB free in " << scratch.path() << ": the 4.3 GB WAV is not tried";
    const std::string path = scratch / "long.wav";
    // One second past 4 GiB of samples: 6.2 hours, the length whose sizes
    // wrapped before.
    constexpr long long kFrames = (1LL << 30) + 48000;
    {
        AudioOutput output(path, 2, 48000);
        std::vector<int16_t> block(2 * 65536, 0);
        block[0] = 1000;  // not all silence
        for (long long done = 0; done < kFrames; done += 65536)
            output.write(block.data(), std::min<long long>(65536, kFrames - done));
        output.commit();
    }
    FILE* probe = popen(("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + path +
                         "'; soxi -s '" + path + "'").c_str(), "r");
    ASSERT_NE(probe, nullptr);
    long long ffprobeFrames = 0;
    long long soxFrames = 0;
    EXPECT_EQ(std::fscanf(probe, "%lld %lld", &ffprobeFrames, &soxFrames), 2);
    pclose(probe);
    EXPECT_EQ(ffprobeFrames, kFrames);
    EXPECT_EQ(soxFrames, kFrames);
    char magic[5] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fread(magic, 1, 4, file), 4u);
    std::fclose(file);
    EXPECT_STREQ(magic, "RF64");
}

}  // namespace
}  // namespace aurelune::cli::test
