// The bundle's binary driven the way an LV2 host drives it: dlopen,
// lv2_descriptor, instantiate, connect every port, run. What the host tests
// with ffmpeg and PipeWire cannot pin down is checked here: the latency port
// on runs of 0 frames with and without steady latency, runs of any length,
// aliased buffers, instances that share nothing, the three output stages,
// bypass, meters paced by time, bad port values.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef AURELUNE_LV2_BINARY
#error "AURELUNE_LV2_BINARY must name the bundle's binary"
#endif

namespace {

constexpr const char* kStereo = "https://aurelune.example/lv2/stereo";
constexpr const char* kMono = "https://aurelune.example/lv2/mono";

// Port indices of both plug-ins: audio first, then the output stage, the 43
// settings, the 25 meters, the latency, the bypass and steady latency, the
// delivery limiter's switch, ceiling and output gain, its gain reduction.
struct Layout {
    unsigned channels;
    unsigned outputStage() const { return 2 * channels; }
    unsigned firstSetting() const { return outputStage() + 1; }
    unsigned firstMeter() const { return firstSetting() + 43; }
    unsigned latency() const { return firstMeter() + 25; }
    unsigned enabled() const { return latency() + 1; }
    unsigned steadyLatency() const { return latency() + 2; }
    unsigned limiter() const { return latency() + 3; }
    unsigned ceiling() const { return latency() + 4; }
    unsigned outputGain() const { return latency() + 5; }
    unsigned limiterReduction() const { return latency() + 6; }
    unsigned count() const { return latency() + 7; }
};

const LV2_Descriptor* findDescriptor(const char* uri) {
    static void* library = dlopen(AURELUNE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (entry == nullptr) return nullptr;
    for (uint32_t i = 0;; ++i) {
        const LV2_Descriptor* d = entry(i);
        if (d == nullptr) return nullptr;
        if (std::strcmp(d->URI, uri) == 0) return d;
    }
}

// Settings ports by the symbols the tests use (the settings file's order).
const std::map<std::string, unsigned> kSetting = {
    {"pre_amplifier", 0},  {"post_amplifier", 1},        {"cpu_usage", 2},  {"single_enabled", 3},
    {"multi_enabled", 9},  {"multi_delay_enabled", 11},  {"stereo_enabled", 36},
    {"stereo_delay_enabled", 37},
};

// One instance with every control port connected to storage of its own.
class Plugin {
public:
    explicit Plugin(const char* uri, double rate = 44100.0)
        : descriptor_(findDescriptor(uri)),
          layout_{std::strcmp(uri, kStereo) == 0 ? 2u : 1u},
          controls_(layout_.count(), 0.0f) {
        if (descriptor_ == nullptr) return;
        handle_ = descriptor_->instantiate(descriptor_, rate, "", nullptr);
        if (handle_ == nullptr) return;
        for (unsigned p = layout_.outputStage(); p < layout_.count(); ++p)
            descriptor_->connect_port(handle_, p, &controls_[p]);
        controls_[layout_.latency()] = -1.0f;
        controls_[layout_.enabled()] = 1.0f;  // as the description has them
        controls_[layout_.steadyLatency()] = 1.0f;
        controls_[layout_.ceiling()] = -1.0f;
    }
    ~Plugin() {
        if (handle_ != nullptr) descriptor_->cleanup(handle_);
    }
    bool ok() const { return handle_ != nullptr; }
    void restart() {
        if (descriptor_->deactivate != nullptr) descriptor_->deactivate(handle_);
        if (descriptor_->activate != nullptr) descriptor_->activate(handle_);
    }
    const Layout& layout() const { return layout_; }

    // The defaults, as a host takes them from the description.
    void setDefaults() {
        const float defaults[43] = {1,     1,     1,     1,     0,     2,     25000, 1.5e-05f,
                                    76,    1,     0,     1,     7980,  5460,  4200,  3570,
                                    3150,  3150,  4200,  1050,  2e-05f, 3.6e-05f,
                                    static_cast<float>(4 * 1.5e-05 * 0.8888888888888888), 7.5e-05f, 9e-05f, 6e-05f, 4.8e-05f, 2.7e-05f,
                                    76,    76,    76,    76,    76,    76,    76,    76,
                                    1,     1,     0,     0,     1,     0,     0};
        for (unsigned i = 0; i < 43; ++i) controls_[layout_.firstSetting() + i] = defaults[i];
        controls_[layout_.outputStage()] = 2;  // float, unclipped
    }
    float& setting(const std::string& symbol) {
        return controls_[layout_.firstSetting() + kSetting.at(symbol)];
    }
    float& settingAt(unsigned i) { return controls_[layout_.firstSetting() + i]; }
    float& port(unsigned index) { return controls_[index]; }
    float& outputStage() { return controls_[layout_.outputStage()]; }
    float meter(unsigned i) const { return controls_[layout_.firstMeter() + i]; }
    void setMeter(unsigned i, float v) { controls_[layout_.firstMeter() + i] = v; }
    float& enabled() { return controls_[layout_.enabled()]; }
    float& steadyLatency() { return controls_[layout_.steadyLatency()]; }
    // The bare pipeline: no stage, no delay (steady latency off).
    void bypassEveryStage() {
        for (const char* s : {"stereo_enabled", "stereo_delay_enabled", "multi_enabled",
                              "multi_delay_enabled", "single_enabled"})
            setting(s) = 0.0f;
        steadyLatency() = 0.0f;
    }
    float latency() const { return controls_[layout_.latency()]; }
    float& limiter() { return controls_[layout_.limiter()]; }
    float& ceiling() { return controls_[layout_.ceiling()]; }
    float& outputGain() { return controls_[layout_.outputGain()]; }
    float limiterReduction() const { return controls_[layout_.limiterReduction()]; }

    // Runs `frames` frames from planar input into planar output.
    void run(const float* const* in, float* const* out, uint32_t frames) {
        if (handle_ == nullptr) return;  // the test has failed already
        for (unsigned c = 0; c < layout_.channels; ++c) {
            descriptor_->connect_port(handle_, c, const_cast<float*>(in[c]));
            descriptor_->connect_port(handle_, layout_.channels + c, out[c]);
        }
        descriptor_->run(handle_, frames);
    }

private:
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    Layout layout_;
    std::vector<float> controls_;
};

// Planar test audio: a loud two-tone signal with a slow swell.
struct Audio {
    std::vector<float> channel[2];
    Audio(unsigned frames, double level = 0.8) {
        for (unsigned i = 0; i < frames; ++i) {
            const double t = i / 44100.0;
            const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 1.3 * t);
            channel[0].push_back(static_cast<float>(
                level * swell * (0.6 * std::sin(2 * M_PI * 150 * t) + 0.4 * std::sin(2 * M_PI * 3100 * t))));
            channel[1].push_back(static_cast<float>(
                level * swell * (0.5 * std::sin(2 * M_PI * 150 * t + 0.8) + 0.5 * std::sin(2 * M_PI * 4700 * t))));
        }
    }
    std::size_t frames() const { return channel[0].size(); }
};

// Runs the whole of `in` through `plugin` in runs of the given lengths (cycled),
// out of place, and returns the planar output.
Audio runInPieces(Plugin& plugin, const Audio& in, const std::vector<uint32_t>& lengths) {
    Audio out(in.frames(), 0.0);
    std::size_t done = 0;
    for (std::size_t k = 0; done < in.frames(); ++k) {
        uint32_t n = lengths[k % lengths.size()];
        if (n > in.frames() - done) n = static_cast<uint32_t>(in.frames() - done);
        const float* src[2] = {in.channel[0].data() + done, in.channel[1].data() + done};
        float* dst[2] = {out.channel[0].data() + done, out.channel[1].data() + done};
        plugin.run(src, dst, n);
        done += n;
    }
    return out;
}

bool sameBits(const Audio& a, const Audio& b, unsigned channels) {
    for (unsigned c = 0; c < channels; ++c)
        if (std::memcmp(a.channel[c].data(), b.channel[c].data(), a.frames() * sizeof(float)) != 0)
            return false;
    return true;
}

// The true peak of one channel by an independent reference: 16x
// interpolation by a long Kaiser-windowed sinc (64 taps a phase, beta 10),
// nothing in common with the limiter's own 4x filter.
double truePeak16x(const std::vector<float>& v) {
    constexpr int kHalf = 32;
    constexpr int kFactor = 16;
    static const std::vector<double> taps = [] {
        std::vector<double> t(static_cast<std::size_t>(kFactor * 2 * kHalf));
        auto i0 = [](double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 60; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int p = 0; p < kFactor; ++p)
            for (int i = 0; i < 2 * kHalf; ++i) {
                const double d = (i - kHalf + 1) - static_cast<double>(p) / kFactor;
                const double sinc = d == 0.0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
                const double r = d / (kHalf + 0.5);
                t[static_cast<std::size_t>(p * 2 * kHalf + i)] = sinc * i0(10.0 * std::sqrt(1.0 - r * r)) / i0(10.0);
            }
        return t;
    }();
    const long frames = static_cast<long>(v.size());
    double peak = 0.0;
    for (long n = 0; n < frames; ++n) {
        peak = std::max(peak, std::fabs(static_cast<double>(v[static_cast<std::size_t>(n)])));
        for (int p = 1; p < kFactor; ++p) {
            double y = 0.0;
            for (int i = 0; i < 2 * kHalf; ++i) {
                const long k = n - kHalf + 1 + i;
                if (k >= 0 && k < frames) y += taps[static_cast<std::size_t>(p * 2 * kHalf + i)] * v[static_cast<std::size_t>(k)];
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

TEST(Lv2Binary, BothPluginsInstantiateAtAnyRate) {
    for (const char* uri : {kStereo, kMono})
        for (double rate : {8000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
            Plugin p(uri, rate);
            EXPECT_TRUE(p.ok()) << uri << " at " << rate;
        }
}

TEST(Lv2Binary, LatencyPortIsWrittenOnEveryRunIncludingZeroFrames) {
    // The player's latency with steady latency off; 4096 frames whatever is
    // switched with it on.
    struct Case {
        float stereoEnabled, stereoDelay, multiEnabled, multiDelay;
        float frames;
        float steadyFrames;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 4096, 4096},  // both spectral stages processing: 4096 + 4096 values
        {0, 1, 1, 1, 3072, 4096},  // stereo image stage only delaying: 2048 + 4096
        {0, 0, 1, 0, 2048, 4096},  // multiband alone
        {1, 0, 0, 0, 2048, 4096},  // stereo image processing alone
        {0, 1, 0, 0, 1024, 4096},  // stereo image delay alone
        {0, 0, 0, 0, 0, 4096},
        {1, 1, 1, 1, 4096, 4096},
    };
    for (const char* uri : {kStereo, kMono}) {
        Plugin p(uri);
        ASSERT_TRUE(p.ok());
        p.setDefaults();
        float untouched[2] = {0.25f, -0.25f};
        const float* in[2] = {untouched, untouched + 1};
        float* out[2] = {untouched, untouched + 1};
        for (const Case& c : cases) {
            p.setting("stereo_enabled") = c.stereoEnabled;
            p.setting("stereo_delay_enabled") = c.stereoDelay;
            p.setting("multi_enabled") = c.multiEnabled;
            p.setting("multi_delay_enabled") = c.multiDelay;
            for (float steady : {0.0f, 1.0f}) {
                p.steadyLatency() = steady;
                p.run(in, out, 0);
                EXPECT_EQ(p.latency(), steady != 0.0f ? c.steadyFrames : c.frames) << uri;
            }
        }
        EXPECT_EQ(untouched[0], 0.25f);
        EXPECT_EQ(untouched[1], -0.25f);
    }
}

TEST(Lv2Binary, LimiterKeepsTheCeilingAndItsLookAheadIsInTheLatency) {
    // 12 dB of output gain into a ceiling of -3 dBTP: every output value
    // stays under it, the meter shows the reduction, and the latency port
    // adds the look-ahead (215 frames at 44.1 kHz, 319 at 96 kHz); off, the
    // look-ahead goes again.
    for (double rate : {44100.0, 96000.0}) {
        for (const char* uri : {kStereo, kMono}) {
            Plugin p(uri, rate);
            ASSERT_TRUE(p.ok());
            p.setDefaults();
            p.outputStage() = 2.0f;
            p.limiter() = 1.0f;
            p.ceiling() = -3.0f;
            p.outputGain() = 12.0f;
            const Audio in(static_cast<unsigned>(rate));
            const Audio out = runInPieces(p, in, {1024});
            const float lookahead = rate == 44100.0 ? 215.0f : 319.0f;
            EXPECT_EQ(p.latency(), 4096.0f + lookahead) << uri;
            // The true peak, between the samples too, stays under the ceiling
            // (the output stage is the default, float and unclipped).
            double peak = 0.0;
            for (unsigned c = 0; c < p.layout().channels; ++c) peak = std::max(peak, truePeak16x(out.channel[c]));
            EXPECT_LE(peak, std::pow(10.0, -3.0 / 20.0)) << uri << ": " << 20 * std::log10(peak) << " dBTP";
            EXPECT_GT(peak, std::pow(10.0, -4.0 / 20.0)) << uri;
            EXPECT_GT(p.limiterReduction(), 3.0f) << uri;
            p.limiter() = 0.0f;
            float none[2] = {0.0f, 0.0f};
            const float* noneIn[2] = {none, none + 1};
            float* noneOut[2] = {none, none + 1};
            p.run(noneIn, noneOut, 0);
            EXPECT_EQ(p.latency(), 4096.0f) << uri;
        }
    }
}

TEST(Lv2Binary, RunLengthsAndAliasedBuffersGiveTheSameBits) {
    const Audio in(20000);
    for (const char* uri : {kStereo, kMono}) {
        for (float stage : {0.0f, 2.0f}) {
            Plugin whole(uri);
            ASSERT_TRUE(whole.ok());
            whole.setDefaults();
            whole.outputStage() = stage;
            const Audio expected = runInPieces(whole, in, {20000});

            Plugin pieces(uri);
            pieces.setDefaults();
            pieces.outputStage() = stage;
            EXPECT_TRUE(sameBits(runInPieces(pieces, in, {1, 2, 3, 511, 512, 513, 1, 4099}), expected,
                                 pieces.layout().channels))
                << uri << ", stage " << stage;

            // In place: the host hands the same buffer as input and output.
            Plugin inPlace(uri);
            inPlace.setDefaults();
            inPlace.outputStage() = stage;
            Audio buffer = in;
            for (std::size_t done = 0; done < buffer.frames(); done += 700) {
                const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(700, buffer.frames() - done));
                float* io[2] = {buffer.channel[0].data() + done, buffer.channel[1].data() + done};
                inPlace.run(io, io, n);
            }
            EXPECT_TRUE(sameBits(buffer, expected, inPlace.layout().channels)) << uri << ", stage " << stage;
        }
    }
}

TEST(Lv2Binary, InstancesShareNothing) {
    const Audio in(30000);
    Plugin alone(kStereo);
    ASSERT_TRUE(alone.ok());
    alone.setDefaults();
    const Audio expected = runInPieces(alone, in, {1024});

    // Two more instances, run turn about, the second with other settings.
    Plugin first(kStereo), second(kStereo);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    first.setDefaults();
    second.setDefaults();
    second.setting("pre_amplifier") = 3.0f;
    second.setting("stereo_enabled") = 0.0f;
    Audio a(in.frames(), 0.0), b(in.frames(), 0.0);
    for (std::size_t done = 0; done < in.frames(); done += 1024) {
        const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(1024, in.frames() - done));
        const float* src[2] = {in.channel[0].data() + done, in.channel[1].data() + done};
        float* da[2] = {a.channel[0].data() + done, a.channel[1].data() + done};
        float* db[2] = {b.channel[0].data() + done, b.channel[1].data() + done};
        first.run(src, da, n);
        second.run(src, db, n);
    }
    EXPECT_TRUE(sameBits(a, expected, 2));
    EXPECT_FALSE(sameBits(b, expected, 2));
}

TEST(Lv2Binary, ActivateForgetsWhatTheInstanceHeard) {
    const Audio in(15000);
    Plugin fresh(kStereo);
    ASSERT_TRUE(fresh.ok());
    fresh.setDefaults();
    fresh.restart();  // hosts activate before the first run
    const Audio expected = runInPieces(fresh, in, {1000});

    Plugin used(kStereo);
    used.setDefaults();
    used.restart();
    runInPieces(used, Audio(9000, 0.3), {1000});
    used.restart();
    EXPECT_TRUE(sameBits(runInPieces(used, in, {1000}), expected, 2));
}

TEST(Lv2Binary, OutputStagesDitherClipOrPassTheResult) {
    const Audio in(12000, 0.95);
    Audio out[3] = {Audio(0), Audio(0), Audio(0)};
    for (int stage = 0; stage < 3; ++stage) {
        Plugin p(kStereo);
        ASSERT_TRUE(p.ok());
        p.setDefaults();
        p.setting("post_amplifier") = 4.0f;  // well past full scale
        p.outputStage() = static_cast<float>(stage);
        out[stage] = runInPieces(p, in, {4096});
    }
    bool beyondFullScale = false;
    for (unsigned c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in.frames(); ++i) {
            const double dithered = out[0].channel[c][i] * 32768.0;
            const double clipped = out[1].channel[c][i] * 32768.0;
            const double unclipped = out[2].channel[c][i] * 32768.0;
            ASSERT_EQ(dithered, std::round(dithered)) << "a 16-bit value";
            ASSERT_GE(dithered, -32768.0);
            ASSERT_LE(dithered, 32767.0);
            ASSERT_EQ(clipped, std::fmin(std::fmax(unclipped, -32768.0), 32767.0));
            // Dither of -0.50 ... +0.49 and rounding move a value by at most one step.
            ASSERT_LE(std::fabs(dithered - clipped), 1.0);
            beyondFullScale = beyondFullScale || std::fabs(unclipped) > 32768.0;
        }
    EXPECT_TRUE(beyondFullScale);
}

TEST(Lv2Binary, MetersShowPeaksSinceTheLastRefresh) {
    // At 44.1 kHz a refresh falls due every 1470 frames: the first after the
    // third 512-frame piece of the chain. Its peaks are those of every run
    // since the start, the next refresh's those since the first.
    Plugin p(kStereo);
    ASSERT_TRUE(p.ok());
    p.setDefaults();
    p.bypassEveryStage();  // the bare pipeline: output is input
    Audio loud(1000, 0.0);
    for (std::size_t i = 0; i < 100; ++i) loud.channel[0][i] = loud.channel[1][i] = 0.5f;
    p.setMeter(2, -1.0f);
    runInPieces(p, loud, {1000});
    EXPECT_EQ(p.meter(2), -1.0f) << "no refresh before 1470 frames";
    const Audio silence(1000, 0.0);
    runInPieces(p, silence, {1000});
    EXPECT_EQ(p.meter(2), 16384.0f);  // output peak left
    EXPECT_EQ(p.meter(3), 16384.0f);
    EXPECT_EQ(p.meter(0), 16384.0f);  // input peak left, delayed by one frame
    runInPieces(p, Audio(3000, 0.0), {3000});
    EXPECT_EQ(p.meter(2), 0.0f);

    // With the chain at work every meter has a sensible value.
    Plugin q(kStereo);
    q.setDefaults();
    runInPieces(q, Audio(40000), {512});
    for (unsigned m = 0; m < 25; ++m) {
        EXPECT_TRUE(std::isfinite(q.meter(m))) << m;
        // (a statistic near 0 may come out a rounding error below it)
        EXPECT_GE(q.meter(m), -1e-9f) << m;
    }
    for (unsigned m = 4; m < 20; ++m) EXPECT_LE(q.meter(m), 1.0f) << "band gain " << m;
    EXPECT_GT(q.meter(1), 0.0f);
    // The input's stereo statistics are measured, though only for some blocks.
    for (unsigned m : {21u, 23u}) EXPECT_GT(q.meter(m), 0.0f) << "stereo statistic " << m;
}

TEST(Lv2Binary, MetersAreRefreshedByTimeWhateverTheRunLength) {
    // "CPU usage" 1 is 30 refreshes a second of audio, 0.25 a quarter of
    // that, 0 none; counted over one second of runs of each length, the
    // meters marked before every run.
    struct Case {
        uint32_t runFrames;
        float cpuUsage;
        int refreshesLeast, refreshesMost;
    };
    const Case cases[] = {
        {1, 1.0f, 29, 30},   {64, 1.0f, 29, 30},   {256, 1.0f, 29, 30}, {333, 1.0f, 29, 30},
        {64, 0.25f, 7, 8},   {1024, 0.5f, 14, 15}, {64, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        Plugin p(kStereo, 44100.0);
        ASSERT_TRUE(p.ok());
        p.setDefaults();
        p.setting("cpu_usage") = c.cpuUsage;
        const Audio in(44100);
        int refreshes = 0;
        for (std::size_t done = 0; done < in.frames(); done += c.runFrames) {
            const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(c.runFrames, in.frames() - done));
            const float* src[2] = {in.channel[0].data() + done, in.channel[1].data() + done};
            float out0[1024], out1[1024];
            float* dst[2] = {out0, out1};
            p.setMeter(2, -1.0f);
            p.run(src, dst, n);
            if (p.meter(2) != -1.0f) ++refreshes;
        }
        EXPECT_GE(refreshes, c.refreshesLeast) << c.runFrames << " frames a run, " << c.cpuUsage;
        EXPECT_LE(refreshes, c.refreshesMost) << c.runFrames << " frames a run, " << c.cpuUsage;
    }
}

// Largest change from one sample to the next over frames [from, to).
double largestStep(const Audio& a, unsigned channels, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (unsigned c = 0; c < channels; ++c)
        for (std::size_t i = from + 1; i < to; ++i)
            step = std::max(step, std::fabs(static_cast<double>(a.channel[c][i]) - a.channel[c][i - 1]));
    return step;
}

TEST(Lv2Binary, BypassPassesTheInputAtTheSameLatencyAndFadesWithoutAStep) {
    // Cases: the defaults, and the stereo image stage off with steady
    // latency on (padded) and off (the player's shorter latency).
    struct Case {
        const char* what;
        float stereoEnabled, steady;
    };
    const Case cases[] = {{"defaults", 1, 1}, {"stereo off, steady", 0, 1}, {"stereo off, player's", 0, 0}};
    const Audio in(60000);
    for (const char* uri : {kStereo, kMono})
        for (const Case& c : cases) {
            const unsigned channels = std::strcmp(uri, kStereo) == 0 ? 2 : 1;
            Plugin processed(uri);
            ASSERT_TRUE(processed.ok());
            processed.setDefaults();
            processed.setting("stereo_enabled") = c.stereoEnabled;
            processed.steadyLatency() = c.steady;
            const Audio wet = runInPieces(processed, in, {700});
            const float latency = processed.latency();

            // Off for frames 14000 ... 42000, switched in runs of 700 frames.
            Plugin p(uri);
            p.setDefaults();
            p.setting("stereo_enabled") = c.stereoEnabled;
            p.steadyLatency() = c.steady;
            Audio out(in.frames(), 0.0);
            for (std::size_t done = 0; done < in.frames(); done += 700) {
                p.enabled() = done >= 14000 && done < 42000 ? 0.0f : 1.0f;
                const float* src[2] = {in.channel[0].data() + done, in.channel[1].data() + done};
                float* dst[2] = {out.channel[0].data() + done, out.channel[1].data() + done};
                p.run(src, dst, 700);
                EXPECT_EQ(p.latency(), latency) << uri << ", " << c.what;
            }
            // Bypassed: the input itself, exactly the latency later.
            const auto delay = static_cast<std::size_t>(latency);
            for (unsigned ch = 0; ch < channels; ++ch)
                for (std::size_t i = 16000; i < 42000; ++i)
                    ASSERT_EQ(out.channel[ch][i], in.channel[ch][i - delay]) << uri << ", " << c.what << ", " << i;
            // Back on: the processed sound to the bit, once the fade is over.
            for (unsigned ch = 0; ch < channels; ++ch)
                for (std::size_t i = 44000; i < in.frames(); ++i)
                    ASSERT_EQ(out.channel[ch][i], wet.channel[ch][i]) << uri << ", " << c.what << ", " << i;
            // Neither switch makes a step larger than the programme's own.
            const double own = std::max(largestStep(in, channels, 0, in.frames()),
                                        largestStep(wet, channels, 8000, in.frames()));
            EXPECT_LE(largestStep(out, channels, 13000, 16000), own) << uri << ", " << c.what;
            EXPECT_LE(largestStep(out, channels, 41000, 44000), own) << uri << ", " << c.what;
        }
}

TEST(Lv2Binary, BadPortValuesNeitherCrashNorMakeGarbage) {
    const Audio in(9000);
    Plugin reference(kStereo);
    ASSERT_TRUE(reference.ok());
    reference.setDefaults();
    const Audio expected = runInPieces(reference, in, {1000});

    // A non-number on every setting counts as the default.
    Plugin nan(kStereo);
    nan.setDefaults();
    for (unsigned i = 0; i < 43; ++i) nan.settingAt(i) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(sameBits(runInPieces(nan, in, {1000}), expected, 2));

    // Values far outside every range are limited to it: the output stays finite.
    for (float wild : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                       1e30f, -1e30f, 0.0f}) {
        Plugin p(kStereo);
        p.setDefaults();
        for (unsigned i = 0; i < 43; ++i) p.settingAt(i) = wild;
        p.outputStage() = 2.0f;  // float, unclipped: nothing hides a non-number
        const Audio out = runInPieces(p, in, {1000});
        for (unsigned c = 0; c < 2; ++c)
            for (float v : out.channel[c]) ASSERT_TRUE(std::isfinite(v)) << wild;
        for (unsigned m = 0; m < 25; ++m) EXPECT_TRUE(std::isfinite(p.meter(m))) << wild;
    }
}

// The control inputs' ranges as the description gives them to hosts
// (lv2:minimum, lv2:maximum), index by index from the output stage on, the
// stereo plug-in's indices; the mono plug-in's are two lower.
struct Range {
    unsigned index;
    const char* symbol;
    float minimum, maximum;
};
const Range kRanges[] = {
    {4, "output_stage", 0, 2},           {5, "pre_amplifier", 0, 10},        {6, "post_amplifier", 0, 10},
    {7, "cpu_usage", 0, 1},              {8, "single_enabled", 0, 1},        {9, "single_difference", 0, 1},
    {10, "single_maximum_volume", 0, 10}, {11, "single_maximum_value", 0, 32767},
    {12, "single_attack_speed", 0, 0.999999f}, {13, "single_decay_speed", 1, 100},
    {14, "multi_enabled", 0, 1},         {15, "multi_difference", 0, 1},     {16, "multi_delay_enabled", 0, 1},
    {17, "band_maximum_volume_1", 10, 10000}, {18, "band_maximum_volume_2", 10, 10000},
    {19, "band_maximum_volume_3", 10, 10000}, {20, "band_maximum_volume_4", 10, 10000},
    {21, "band_maximum_volume_5", 10, 10000}, {22, "band_maximum_volume_6", 10, 10000},
    {23, "band_maximum_volume_7", 10, 10000}, {24, "band_maximum_volume_8", 10, 10000},
    {25, "band_attack_speed_1", 0, 0.999999f}, {26, "band_attack_speed_2", 0, 0.999999f},
    {27, "band_attack_speed_3", 0, 0.999999f}, {28, "band_attack_speed_4", 0, 0.999999f},
    {29, "band_attack_speed_5", 0, 0.999999f}, {30, "band_attack_speed_6", 0, 0.999999f},
    {31, "band_attack_speed_7", 0, 0.999999f}, {32, "band_attack_speed_8", 0, 0.999999f},
    {33, "band_decay_speed_1", 1, 100},  {34, "band_decay_speed_2", 1, 100}, {35, "band_decay_speed_3", 1, 100},
    {36, "band_decay_speed_4", 1, 100},  {37, "band_decay_speed_5", 1, 100}, {38, "band_decay_speed_6", 1, 100},
    {39, "band_decay_speed_7", 1, 100},  {40, "band_decay_speed_8", 1, 100},
    {41, "stereo_enabled", 0, 1},        {42, "stereo_delay_enabled", 0, 1}, {43, "stereo_difference", 0, 1},
    {44, "image_phase_amplifier", 0, 10}, {45, "image_width_amplifier", 0, 10},
    {46, "extra_phase_shift", -1, 1},    {47, "mono_or_stereo_only", -1, 1},
    {74, "enabled", 0, 1},               {75, "steady_latency", 0, 1},       {76, "limiter", 0, 1},
    {77, "ceiling", -30, 0},             {78, "output_gain", -24, 24},
};

TEST(Lv2Binary, WildControlValuesActAsTheNearerEndOfTheRange) {
    // One control at a time: +inf and +1e30 give, bit for bit, the output of
    // the control at its maximum; -inf and -1e30 that at its minimum. The
    // limiter is on so its ceiling and gain count; the loud programme makes
    // every compressor act.
    const Audio in(6000, 0.9);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    auto render = [&](unsigned index, float value) {
        Plugin p(kStereo);
        p.setDefaults();
        p.limiter() = 1.0f;
        p.port(index) = value;
        return runInPieces(p, in, {1500});
    };
    for (const Range& r : kRanges) {
        const Audio atMaximum = render(r.index, r.maximum);
        const Audio atMinimum = render(r.index, r.minimum);
        for (float wild : {kInf, 1e30f})
            EXPECT_TRUE(sameBits(render(r.index, wild), atMaximum, 2)) << r.symbol << " at " << wild;
        for (float wild : {-kInf, -1e30f})
            EXPECT_TRUE(sameBits(render(r.index, wild), atMinimum, 2)) << r.symbol << " at " << wild;
    }
}

// Runs `in` through `p` in runs of the lengths given (cycled), each run also
// cut where the bypass switches, as a host with sample-accurate automation
// (Ardour) cuts its cycles: `edges` are (frame, enabled) in frame order.
Audio runWithBypassEdges(Plugin& p, const Audio& in, const std::vector<std::pair<std::size_t, float>>& edges,
                         const std::vector<uint32_t>& lengths) {
    Audio out(in.frames(), 0.0);
    std::size_t done = 0, next = 0;
    for (std::size_t k = 0; done < in.frames(); ++k) {
        std::size_t end = std::min(in.frames(), done + lengths[k % lengths.size()]);
        while (next < edges.size() && edges[next].first <= done) p.enabled() = edges[next++].second;
        while (true) {
            if (next < edges.size() && edges[next].first < end) {
                const std::size_t cut = edges[next].first;
                const float* src[2] = {in.channel[0].data() + done, in.channel[1].data() + done};
                float* dst[2] = {out.channel[0].data() + done, out.channel[1].data() + done};
                p.run(src, dst, static_cast<uint32_t>(cut - done));
                done = cut;
                p.enabled() = edges[next++].second;
                continue;
            }
            const float* src[2] = {in.channel[0].data() + done, in.channel[1].data() + done};
            float* dst[2] = {out.channel[0].data() + done, out.channel[1].data() + done};
            p.run(src, dst, static_cast<uint32_t>(end - done));
            done = end;
            break;
        }
    }
    return out;
}

TEST(Lv2Binary, BypassAutomatedOffAndOnComesBackEveryTime) {
    // "Enabled" 1 -> 0 -> 1 with the edges on the hosts' run boundaries, on
    // the chain's own 512-frame pieces, inside them, a stretch off shorter
    // than the 20 ms fade, one of a single run, and switching at every run
    // for a while; at 44.1, 48 and 96 kHz, with and without steady latency,
    // from a fresh activate. After the last edge and its fade the output is
    // the processed sound to the bit; the fade never leaves the range
    // between the bypassed and the processed sound.
    using Edges = std::vector<std::pair<std::size_t, float>>;
    struct Case {
        const char* what;
        Edges edges;
        std::vector<uint32_t> lengths;
    };
    Edges everyRun;
    for (std::size_t f = 10240; f < 20480; f += 1024) everyRun.push_back({f, everyRun.size() % 2 == 0 ? 0.0f : 1.0f});
    everyRun.push_back({20480, 1.0f});
    const Case cases[] = {
        {"at run edges", {{10240, 0.0f}, {20480, 1.0f}}, {1024}},
        {"at the chain's piece edges", {{10752, 0.0f}, {20992, 1.0f}}, {4096}},
        {"inside runs", {{10037, 0.0f}, {20555, 1.0f}}, {1024}},
        {"inside runs of odd lengths", {{9999, 0.0f}, {20001, 1.0f}}, {333, 1, 700, 64}},
        {"off for 100 frames, inside the fade", {{12000, 0.0f}, {12100, 1.0f}}, {256}},
        {"off for one 64-frame run", {{12032, 0.0f}, {12096, 1.0f}}, {64}},
        {"off from the first frame", {{0, 0.0f}, {15000, 1.0f}}, {1024}},
        {"switched at every run", everyRun, {1024}},
    };
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (float steady : {1.0f, 0.0f}) {
            const Audio in(40000);
            Plugin processed(kStereo, rate);
            ASSERT_TRUE(processed.ok());
            processed.setDefaults();
            processed.steadyLatency() = steady;
            processed.restart();
            const Audio wet = runInPieces(processed, in, {1024});
            const std::size_t fade = static_cast<std::size_t>(std::ceil(0.02 * rate));
            for (const Case& c : cases) {
                Plugin p(kStereo, rate);
                p.setDefaults();
                p.steadyLatency() = steady;
                p.restart();
                const Audio out = runWithBypassEdges(p, in, c.edges, c.lengths);
                const std::size_t back = c.edges.back().first + fade + 1;
                for (unsigned ch = 0; ch < 2; ++ch)
                    for (std::size_t i = back; i < in.frames(); ++i)
                        ASSERT_EQ(out.channel[ch][i], wet.channel[ch][i])
                            << c.what << ", " << rate << " Hz, steady " << steady << ": frame " << i;
                // Within the fade every value lies between the dry and the wet one.
                const auto delay = static_cast<std::size_t>(p.latency());
                for (unsigned ch = 0; ch < 2; ++ch)
                    for (std::size_t i = delay; i < in.frames(); ++i) {
                        const double dry = in.channel[ch][i - delay], w = wet.channel[ch][i];
                        const double lo = std::min(dry, w), hi = std::max(dry, w);
                        const double v = out.channel[ch][i];
                        ASSERT_TRUE(v >= lo - 1e-6 && v <= hi + 1e-6)
                            << c.what << ", " << rate << " Hz, steady " << steady << ": frame " << i;
                    }
            }
        }
}

}  // namespace
