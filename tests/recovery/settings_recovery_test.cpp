// Settings files that once silenced the player for good or turned its output
// into noise, through the real plug-in as a player drives it: init (which
// loads the settings file), blocks of 16-bit audio, quit. For each case:
//   - with the bad file the output is neither silent nor full-scale noise
//     (one that overflows the chain may leave it silent while loaded);
//   - after the sane file is put back and init runs again, within a few
//     seconds the level is that of a run with the sane file all along
//     (within 0.5 dB).
// Every run loads its own copy of the library, so each has the state of a
// freshly started player.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/plugin_api.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSampleRate = 44100;
constexpr int kBlockFrames = 576;

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A loud programme for every band: a low tone (band 1), a mid tone (band 3),
// two upper tones that differ between the channels, and a little noise.
class Programme {
public:
    std::vector<std::int16_t> nextBlock() {
        std::vector<std::int16_t> block(2 * kBlockFrames);
        for (int i = 0; i < kBlockFrames; ++i, ++frame_) {
            const double t = static_cast<double>(frame_) / kSampleRate;
            const double common = 9000 * std::sin(2 * M_PI * 60 * t) + 7000 * std::sin(2 * M_PI * 400 * t);
            const double left = common + 4000 * std::sin(2 * M_PI * 3300 * t);
            const double right = common + 4000 * std::sin(2 * M_PI * 5100 * t + 0.7);
            block[2 * i] = static_cast<std::int16_t>(std::lround(left) + noise());
            block[2 * i + 1] = static_cast<std::int16_t>(std::lround(right) + noise());
        }
        return block;
    }

private:
    int noise() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int>(state_ % 1001u) - 500;
    }

    long frame_ = 0;
    std::uint32_t state_ = 12345u;
};

// One copy of the plug-in library, loaded as a player loads it, with its
// windowless module.
class LoadedPlugin {
public:
    explicit LoadedPlugin(const fs::path& folder) {
        static int copies = 0;
        const fs::path copy = folder / ("dsp_aurelune-" + std::to_string(copies++) + ".so");
        fs::copy_file(AURELUNE_PLUGIN_PATH, copy, fs::copy_options::overwrite_existing);
        handle_ = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        auto getHeader = reinterpret_cast<PluginGetHeaderFunction>(
            ::dlsym(handle_, AURELUNE_PLUGIN_EXPORT_NAME));
        if (getHeader != nullptr) module_ = getHeader()->getModule(1);
    }
    ~LoadedPlugin() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool ok() const { return module_ != nullptr; }
    void init() { module_->init(module_); }
    void quit() { module_->quit(module_); }

    // Plays `seconds` of the programme; gives the RMS level of the output
    // over its last second, in dB relative to full scale.
    double play(Programme& programme, double seconds) {
        const long blocks = std::lround(seconds * kSampleRate / kBlockFrames);
        const long measuredBlocks = kSampleRate / kBlockFrames;
        double sum = 0.0;
        long count = 0;
        for (long b = 0; b < blocks; ++b) {
            std::vector<std::int16_t> block = programme.nextBlock();
            module_->modifySamples(module_, block.data(), kBlockFrames, 16, 2, kSampleRate);
            if (b >= blocks - measuredBlocks) {
                for (std::int16_t v : block) sum += static_cast<double>(v) * v;
                count += static_cast<long>(block.size());
            }
        }
        const double rms = std::sqrt(sum / static_cast<double>(count));
        return 20 * std::log10(std::max(rms, 1e-3) / 32768.0);
    }

private:
    void* handle_ = nullptr;
    PluginModule* module_ = nullptr;
};

struct BadFile {
    const char* name;
    const char* text;  // nullptr: a FIFO in the file's place
    // The file overflows the chain, which is silent while it is loaded
    // (instead of noisy) and sounds again once the sane file is back.
    bool silentWhileLoaded = false;
};

const BadFile kBadFiles[] = {
    {"band 1 maximum volume just below zero", "[Multiband Compressor]\nMaximum volume - Band 1=-0.0000000001\n"},
    {"band 1 maximum volume -1", "[Multiband Compressor]\nMaximum volume - Band 1=-1\n"},
    {"band 3 maximum volume -5", "[Multiband Compressor]\nMaximum volume - Band 3=-5\n"},
    {"band 1 attack speed 1e30", "[Multiband Compressor]\nAttack speed - Band 1=1e30\n"},
    {"singleband attack speed 5", "[Singleband Compressor]\nAttack speed=5\n"},
    {"mono or stereo only 1e30", "[Stereo]\nMono or stereo only=1e30\n"},
    {"a FIFO in the file's place", nullptr},
    // Loaded as written, and more than the arithmetic holds: the chain's
    // transforms overflow, and what comes out is silence, not noise.
    {"pre-amplifier 1e300", "[Common]\nPre amplifier=1e300\n", true},
    {"post-amplifier 1e308", "[Common]\nPost amplifier=1e308\n", true},
};

class SettingsRecovery : public ::testing::TestWithParam<BadFile> {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "aurelune-recovery-XXXXXX").string();
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        folder_ = pattern;
        // The plug-in looks for its file here at every init.
        ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        settingsFile_ = (folder_ / "tonalith.ini").string();
        sane_ = readText(AURELUNE_SANE_SETTINGS);
        ASSERT_FALSE(sane_.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void putBadFile(const BadFile& bad) {
        std::error_code ignored;
        fs::remove(settingsFile_, ignored);
        if (bad.text == nullptr) {
            ASSERT_EQ(0, ::mkfifo(settingsFile_.c_str(), 0600));
        } else {
            writeText(settingsFile_, bad.text);
        }
    }
    void putSaneFile() {
        std::error_code ignored;
        fs::remove(settingsFile_, ignored);
        writeText(settingsFile_, sane_);
    }

    fs::path folder_;
    std::string settingsFile_;
    std::string sane_;
};

constexpr double kBadSeconds = 8.0;
constexpr double kRecoverySeconds = 4.0;

TEST_P(SettingsRecovery, KeepsSoundAndRecoversWithTheSaneFile) {
    const BadFile& bad = GetParam();

    // The reference: the sane file all along.
    double saneLevel = 0.0;
    double saneBadPeriodLevel = 0.0;
    {
        LoadedPlugin plugin(folder_);
        ASSERT_TRUE(plugin.ok()) << ::dlerror();
        putSaneFile();
        plugin.init();
        Programme programme;
        saneBadPeriodLevel = plugin.play(programme, kBadSeconds);
        plugin.quit();
        plugin.init();
        saneLevel = plugin.play(programme, kRecoverySeconds);
        plugin.quit();
    }

    LoadedPlugin plugin(folder_);
    ASSERT_TRUE(plugin.ok()) << ::dlerror();
    putBadFile(bad);
    plugin.init();
    Programme programme;
    const double badLevel = plugin.play(programme, kBadSeconds);
    plugin.quit();
    // Neither silent nor full-scale noise (a square wave at full scale is 0 dB).
    if (!bad.silentWhileLoaded) {
        EXPECT_GT(badLevel, saneBadPeriodLevel - 20.0) << bad.name;
    }
    EXPECT_LT(badLevel, -3.0) << bad.name;

    putSaneFile();
    plugin.init();
    const double recoveredLevel = plugin.play(programme, kRecoverySeconds);
    plugin.quit();
    std::printf("%-40s sane all along %.2f dB; bad file %.2f dB (sane %.2f dB); after the sane file %.2f dB\n",
                bad.name, saneLevel, badLevel, saneBadPeriodLevel, recoveredLevel);
    EXPECT_NEAR(saneLevel, recoveredLevel, 0.5)
        << bad.name << ": sane all along " << saneLevel << " dB, with the bad file " << badLevel
        << " dB, then " << recoveredLevel << " dB";
}

INSTANTIATE_TEST_SUITE_P(BadFiles, SettingsRecovery, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<BadFile>& caseInfo) {
                             return "case" + std::to_string(caseInfo.index);
                         });

}  // namespace
