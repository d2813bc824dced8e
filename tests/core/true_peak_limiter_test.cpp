// The delivery stage's true-peak limiter on its own and in the chain: it sees
// a peak between samples, the reconstructed output stays under the ceiling
// on every kind of programme at the common rates, below the ceiling it is a
// plain gain and delay to the bit, its latency is what it reports, and values
// that are not finite numbers pass as silence and leave it working.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/chain.h"
#include "processors/true_peak_limiter.h"
#include "test_signals.h"
#include "true_peak_reference.h"

namespace aurelune {
namespace {

// The reference for the true peak: 8x interpolation by a long Kaiser-windowed
// sinc (64 taps a phase, beta 10), nothing in common with the limiter's own.
double truePeak(const std::vector<double>& v, int channels) {
    constexpr int kHalf = 32;
    constexpr int kFactor = 8;
    static const std::vector<double> taps = [] {
        std::vector<double> t(static_cast<size_t>(kFactor * 2 * kHalf));
        auto i0 = [](double x) {
            double s = 1.0, term = 1.0;
            for (int k = 1; k < 60; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                s += term;
            }
            return s;
        };
        for (int p = 0; p < kFactor; ++p) {
            for (int i = 0; i < 2 * kHalf; ++i) {
                const double d = (i - kHalf + 1) - static_cast<double>(p) / kFactor;
                const double sinc = d == 0.0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
                const double r = d / (kHalf + 0.5);
                t[static_cast<size_t>(p * 2 * kHalf + i)] = sinc * i0(10.0 * std::sqrt(1.0 - r * r)) / i0(10.0);
            }
        }
        return t;
    }();
    const long frames = static_cast<long>(v.size()) / channels;
    double peak = 0.0;
    for (int c = 0; c < channels; ++c) {
        for (long n = 0; n < frames; ++n) {
            peak = std::max(peak, std::fabs(v[static_cast<size_t>(n * channels + c)]));
            for (int p = 1; p < kFactor; ++p) {
                double y = 0.0;
                for (int i = 0; i < 2 * kHalf; ++i) {
                    const long k = n - kHalf + 1 + i;
                    if (k < 0 || k >= frames) continue;
                    y += taps[static_cast<size_t>(p * 2 * kHalf + i)] * v[static_cast<size_t>(k * channels + c)];
                }
                peak = std::max(peak, std::fabs(y));
            }
        }
    }
    return peak;
}

enum class Programme { DenseMusic, DynamicMusic, Speech, NoiseBursts, ClippedSquare, HighTone, Strings, HiHats, Sweep };

const char* name(Programme p) {
    switch (p) {
        case Programme::DenseMusic: return "dense music";
        case Programme::DynamicMusic: return "dynamic music";
        case Programme::Speech: return "speech";
        case Programme::NoiseBursts: return "noise bursts";
        case Programme::ClippedSquare: return "clipped square";
        case Programme::HighTone: return "tone at 0.8 of the top of the band";
        case Programme::Strings: return "strings (harmonics up to 9 kHz, swelling)";
        case Programme::HiHats: return "hi-hats (differentiated noise, decaying)";
        case Programme::Sweep: return "sweep 20 Hz to 20 kHz";
    }
    return "";
}

// Interleaved values at full scale 1.0, peaking at about `peak`.
std::vector<double> programme(Programme kind, int rate, int channels, double seconds, double peak) {
    const long frames = static_cast<long>(seconds * rate);
    std::vector<double> v(static_cast<size_t>(frames * channels));
    testing::SeededNoise noise(static_cast<std::uint32_t>(rate + 7 * channels + static_cast<int>(kind)));
    auto white = [&] { return noise.next(10000) / 10000.0; };
    double lowpassed[2] = {0.0, 0.0};
    for (long n = 0; n < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        for (int c = 0; c < channels; ++c) {
            double x = 0.0;
            switch (kind) {
                case Programme::DenseMusic:
                    x = 0.35 * std::sin(2 * M_PI * 110 * t + c) + 0.2 * std::sin(2 * M_PI * 1870 * t) +
                        0.15 * std::sin(2 * M_PI * 7300 * t + 0.3 * c) + 0.3 * white();
                    break;
                case Programme::DynamicMusic: {
                    const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
                    x = beat * (0.6 * std::sin(2 * M_PI * 60 * t) + 0.4 * white()) +
                        0.1 * std::sin(2 * M_PI * 440 * t + c);
                    break;
                }
                case Programme::Speech: {
                    const double syllable = std::max(0.0, std::sin(2 * M_PI * 4 * t)) *
                                            (std::fmod(t, 1.3) < 0.9 ? 1.0 : 0.0);
                    lowpassed[c] = 0.7 * lowpassed[c] + 0.3 * white();
                    x = syllable * (2.0 * lowpassed[c] + 0.3 * std::sin(2 * M_PI * 180 * t));
                    break;
                }
                case Programme::NoiseBursts:
                    x = std::fmod(t, 0.25) < 0.05 ? white() : 0.0;
                    break;
                case Programme::ClippedSquare:
                    x = std::clamp(1.6 * std::sin(2 * M_PI * 997 * t + c), -1.0, 1.0);
                    break;
                case Programme::HighTone:
                    x = std::sin(2 * M_PI * 0.4 * rate * t + 0.25 * M_PI);
                    break;
                case Programme::Strings:
                    for (int k = 1; 196.0 * k < 9000.0; ++k)
                        x += std::sin(2 * M_PI * 196.0 * k * t + k * k + c) / k;
                    x *= 0.3 + 0.7 * std::min(1.0, t / seconds * 1.5);
                    break;
                case Programme::HiHats: {
                    const double w = white();
                    x = (w - lowpassed[c]) * std::exp(-60.0 * std::fmod(t, 0.125));
                    lowpassed[c] = w;
                    break;
                }
                case Programme::Sweep: {
                    const double k = std::log(20000.0 / 20.0) / seconds;
                    x = std::sin(2 * M_PI * 20.0 / k * (std::exp(k * t) - 1.0) + c);
                    break;
                }
            }
            v[static_cast<size_t>(n * channels + c)] = x;
        }
    }
    double top = 0.0;
    for (double x : v) top = std::max(top, std::fabs(x));
    for (double& x : v) x *= peak / top;
    return v;
}

// Runs `in` through a limiter in blocks of `block` values; with `flush`,
// followed by silence as long as the look-ahead, so that the output holds all
// of the input (a cut in the middle of a loud stretch reads as a peak).
std::vector<double> limited(const std::vector<double>& in, int rate, int channels,
                            const TruePeakLimiterParameters& p, int block = 576,
                            TruePeakLimiter* used = nullptr, bool flush = false) {
    TruePeakLimiter own;
    TruePeakLimiter& limiter = used ? *used : own;
    limiter.setFormat(rate, channels);
    std::vector<double> out = in;
    if (flush) out.resize(in.size() + static_cast<size_t>(TruePeakLimiter::lookaheadFrames(rate) * channels), 0.0);
    for (size_t start = 0; start < out.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), out.size() - start));
        limiter.process(out.data() + start, n, p);
    }
    return out;
}

TruePeakLimiterParameters limiting(double ceiling, double gain = 1.0) {
    TruePeakLimiterParameters p;
    p.limit = true;
    p.ceiling = ceiling;
    p.gain = gain;
    return p;
}

TEST(TruePeakLimiter, SeesThePeakBetweenSamples) {
    // A quarter of the rate at 45 degrees: every sample is at 0.707 of the
    // peak of 1.0 halfway between them. A ceiling of 0.8 is above every
    // sample but below the wave.
    const int rate = 48000;
    std::vector<double> in(static_cast<size_t>(rate) / 2);
    for (size_t n = 0; n < in.size(); ++n) in[n] = std::sin(M_PI / 2 * static_cast<double>(n) + M_PI / 4);
    TruePeakLimiter probe;
    const std::vector<double> out = limited(in, rate, 1, limiting(0.8), 576, &probe);
    EXPECT_NEAR(probe.gain(), 0.8 * TruePeakLimiter::kHeadroom, 0.002);
    const std::vector<double> flushed = limited(in, rate, 1, limiting(0.8), 576, nullptr, true);
    EXPECT_LE(truePeak(flushed, 1), 0.8);
    EXPECT_GT(truePeak(flushed, 1), 0.8 * TruePeakLimiter::kHeadroom * 0.995);
}

TEST(TruePeakLimiter, KeepsEveryProgrammeUnderTheCeiling) {
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    for (Programme kind : {Programme::DenseMusic, Programme::DynamicMusic, Programme::Speech,
                           Programme::NoiseBursts, Programme::ClippedSquare, Programme::HighTone}) {
        for (int rate : {44100, 48000, 96000}) {
            for (int channels : {1, 2}) {
                // 12 dB over the ceiling in sample peaks.
                const std::vector<double> in = programme(kind, rate, channels, 0.5, 4.0 * ceiling);
                const std::vector<double> out = limited(in, rate, channels, limiting(ceiling), 576, nullptr, true);
                const double peak = truePeak(out, channels);
                EXPECT_LE(peak, ceiling) << name(kind) << ", " << rate << " Hz, " << channels << " channels: "
                                         << 20 * std::log10(peak) << " dBTP";
                EXPECT_GT(peak, ceiling * 0.9) << name(kind) << ", " << rate << " Hz, " << channels;
            }
        }
    }
}

// Programme with no white noise in it: its peaks read the same by every
// reconstruction, so the limiter can go right up to its aim.
bool bandLimited(Programme kind) {
    return kind == Programme::Strings || kind == Programme::Sweep || kind == Programme::HighTone ||
           kind == Programme::ClippedSquare;
}

// Every programme kind at the common rates, mono and stereo, taken 6 and
// 12 dB over the ceiling in sample peaks, judged by the long 16x reference
// (tests/core/true_peak_reference.h): the output stays within 0.02 dB of
// the ceiling (it reaches +0.01 dB, on speech whose white noise goes up to
// half the rate), leaves at most 0.10 dB of it unused on band-limited
// programme and at most 0.25 dB on the rest (where it also keeps under the
// readings of meters with short interpolators).
TEST(TruePeakLimiter, MeetsTheCeilingByTheLongReference) {
    const testing::LongSincTruePeak reference;
    const double ceiling = std::pow(10.0, -1.0 / 20.0);
    const double over = std::pow(10.0, 0.02 / 20.0);
    const double unused = std::pow(10.0, -0.10 / 20.0);
    const double leftAtMost = std::pow(10.0, -0.25 / 20.0);
    for (Programme kind : {Programme::DenseMusic, Programme::DynamicMusic, Programme::Speech,
                           Programme::NoiseBursts, Programme::ClippedSquare, Programme::HighTone,
                           Programme::Strings, Programme::HiHats, Programme::Sweep}) {
        for (int rate : {44100, 48000, 96000}) {
            for (int channels : {1, 2}) {
                for (double decibels : {6.0, 12.0}) {
                    const std::vector<double> in =
                        programme(kind, rate, channels, 0.12, ceiling * std::pow(10.0, decibels / 20.0));
                    const std::vector<double> out = limited(in, rate, channels, limiting(ceiling), 576, nullptr, true);
                    const double peak = reference.peak(out, channels, 0.25 * ceiling);
                    SCOPED_TRACE(::testing::Message() << name(kind) << ", " << rate << " Hz, " << channels
                                                      << " channels, " << decibels << " dB over: "
                                                      << 20 * std::log10(peak / ceiling) << " dB from the ceiling");
                    EXPECT_LE(peak, ceiling * over);
                    EXPECT_GT(peak, ceiling * (bandLimited(kind) ? unused : leftAtMost));
                }
            }
        }
    }
}

// The gain of a steady 40 Hz tone (1 s of it at 48 kHz, after the first half
// second) and what it does to the tone, by a DFT over whole periods.
struct BassFigures {
    double harmonics;  // the 2nd to 10th harmonic against the fundamental, dB
    double ripple;     // the gain's largest over its smallest, dB
    double reduction;  // the gain reduction, dB
};

BassFigures limitedBass(double decibelsOver) {
    const int rate = 48000;
    const double ceiling = 0.5;
    std::vector<double> in(static_cast<size_t>(2 * rate));
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = ceiling * std::pow(10.0, decibelsOver / 20.0) * std::sin(2 * M_PI * 40 * static_cast<double>(n) / rate);
    TruePeakLimiter limiter;
    limiter.setFormat(rate, 1);
    std::vector<double> out = in;
    std::vector<double> gains(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
        limiter.process(&out[n], 1, limiting(ceiling));
        gains[n] = limiter.gain();
    }
    const size_t from = static_cast<size_t>(rate / 2);
    const size_t to = from + static_cast<size_t>(rate);
    auto amplitude = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (size_t n = from; n < to; ++n) {
            re += out[n] * std::cos(2 * M_PI * hz * static_cast<double>(n) / rate);
            im += out[n] * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate);
        }
        return std::sqrt(re * re + im * im);
    };
    double harmonics = 0.0;
    for (int k = 2; k <= 10; ++k) harmonics += amplitude(40.0 * k) * amplitude(40.0 * k);
    const auto [low, high] = std::minmax_element(gains.begin() + static_cast<long>(from), gains.begin() + static_cast<long>(to));
    return {10 * std::log10(harmonics) - 20 * std::log10(amplitude(40.0)), 20 * std::log10(*high / *low),
            -20 * std::log10(*low)};
}

TEST(TruePeakLimiter, HoldsStillOnABassTone) {
    // 6 dB over: the gain stands still over the waveform (no distortion, no
    // ripple) at the reduction the tone needs.
    const BassFigures bass = limitedBass(6.0);
    EXPECT_LE(bass.harmonics, -70.0);
    EXPECT_LE(bass.ripple, 0.05);
    EXPECT_NEAR(bass.reduction, 6.0, 0.15);
}

TEST(TruePeakLimiter, TwoTonesIntermodulateLittle) {
    // SMPTE: 60 Hz and 7 kHz at 4:1, 6 dB over the ceiling; the sidebands
    // 7 kHz +- n 60 Hz (n = 1 ... 4) against the 7 kHz, over a whole second.
    const int rate = 48000;
    const double ceiling = 0.5;
    std::vector<double> in(static_cast<size_t>(2 * rate));
    const double peak = ceiling * 2.0;
    for (size_t n = 0; n < in.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        in[n] = peak * (0.8 * std::sin(2 * M_PI * 60 * t) + 0.2 * std::sin(2 * M_PI * 7000 * t));
    }
    const std::vector<double> out = limited(in, rate, 1, limiting(ceiling), 576);
    const size_t from = static_cast<size_t>(rate / 2);
    auto amplitude = [&](double hz) {
        double re = 0.0, im = 0.0;
        for (size_t n = from; n < from + static_cast<size_t>(rate); ++n) {
            re += out[n] * std::cos(2 * M_PI * hz * static_cast<double>(n) / rate);
            im += out[n] * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate);
        }
        return std::sqrt(re * re + im * im);
    };
    double sidebands = 0.0;
    for (int k = 1; k <= 4; ++k) {
        sidebands += amplitude(7000.0 + 60.0 * k) * amplitude(7000.0 + 60.0 * k);
        sidebands += amplitude(7000.0 - 60.0 * k) * amplitude(7000.0 - 60.0 * k);
    }
    const double imd = 10 * std::log10(sidebands) - 20 * std::log10(amplitude(7000.0));
    EXPECT_LE(imd, -50.0) << imd << " dB";
}

TEST(TruePeakLimiter, RampHoldAndReleaseTakeTheirTimes) {
    // A 1 kHz tone that steps up by 12 dB for 100 ms: the gain leaves 1 and
    // reaches the reduction over the ramp of 2 L - 1 frames (L = rate / 1000),
    // stays there for the hold (half a 40 Hz period, 12.5 ms; the ramp's
    // averaging adds up to 2 L frames) after the last loud frame, then
    // recovers with the release's time constant (ramp and release within 10 %).
    for (int rate : {44100, 96000}) {
        for (double releaseSeconds : {0.1, 0.5}) {
            std::vector<double> in(static_cast<size_t>((1.0 + 16.0 * releaseSeconds) * rate));
            const size_t loudFrom = static_cast<size_t>(rate / 4);
            const size_t loudTo = loudFrom + static_cast<size_t>(rate / 10);
            for (size_t n = 0; n < in.size(); ++n) {
                const double level = n >= loudFrom && n < loudTo ? 2.0 : 0.5;
                in[n] = level * std::sin(2 * M_PI * 1000 * static_cast<double>(n) / rate);
            }
            TruePeakLimiterParameters p = limiting(1.0);
            p.releaseSeconds = releaseSeconds;
            TruePeakLimiter limiter;
            limiter.setFormat(rate, 1);
            std::vector<double> gains;
            for (double x : in) {
                limiter.process(&x, 1, p);
                gains.push_back(limiter.gain());
            }
            SCOPED_TRACE(::testing::Message() << rate << " Hz, release " << releaseSeconds << " s");
            const double lowest = *std::min_element(gains.begin(), gains.end());
            const auto firstBelow = [&](size_t from, double level) {
                size_t n = from;
                while (n < gains.size() && !(gains[n] < level)) ++n;
                return n;
            };
            const size_t leaves = firstBelow(0, 1.0);
            const size_t reaches = firstBelow(0, lowest * (1.0 + 1e-3));
            const double ramp = 2.0 * ((rate + 500) / 1000) - 1.0;
            EXPECT_NEAR(static_cast<double>(reaches - leaves), ramp, 0.1 * ramp);
            // The output frame of the last loud input frame leaves at loudTo
            // - 1 + the look-ahead; the hold runs from there.
            size_t rises = reaches;
            while (rises < gains.size() && gains[rises] <= lowest * (1.0 + 1e-3)) ++rises;
            const double hold = static_cast<double>(rises) - static_cast<double>(loudTo - 1 + TruePeakLimiter::lookaheadFrames(rate));
            const double holdFrames = 0.0125 * rate;
            EXPECT_GE(hold, holdFrames);
            EXPECT_LE(hold, holdFrames + 2.0 * ((rate + 500) / 1000));
            // Back to within 1/e of the way up: one time constant.
            const double level = 1.0 - (1.0 - lowest) / std::exp(1.0);
            size_t upAt = rises;
            while (upAt < gains.size() && gains[upAt] < level) ++upAt;
            EXPECT_NEAR(static_cast<double>(upAt - rises) / rate, releaseSeconds, 0.1 * releaseSeconds);
            EXPECT_EQ(gains.back(), 1.0);
        }
    }
}

TEST(TruePeakLimiter, BelowTheCeilingIsAGainAndADelay) {
    for (int rate : {44100, 96000}) {
        for (int channels : {1, 2, 3}) {
            const std::vector<double> in = programme(Programme::DenseMusic, rate, channels, 0.3, 0.5);
            const double gain = std::pow(10.0, 3.0 / 20.0);
            const std::vector<double> out = limited(in, rate, channels, limiting(1.0, gain), 577);
            const size_t delay = static_cast<size_t>(TruePeakLimiter::lookaheadFrames(rate)) * channels;
            for (size_t i = 0; i < delay; ++i) ASSERT_EQ(out[i], 0.0) << i;
            for (size_t i = delay; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - delay] * gain) << i;
        }
    }
}

TEST(TruePeakLimiter, LatencyIsWhatItReports) {
    // An impulse over the ceiling, alone: its largest output value sits at
    // the reported delay.
    for (int rate : {8000, 44100, 48000, 96000, 192000}) {
        const int delay = TruePeakLimiter::lookaheadFrames(rate);
        EXPECT_EQ(delay, 2 * ((rate + 500) / 1000) + 127);
        std::vector<double> in(static_cast<size_t>(4 * delay + 64), 0.0);
        in[20] = 3.0;
        const std::vector<double> out = limited(in, rate, 1, limiting(1.0), 64);
        const auto top = std::max_element(out.begin(), out.end(),
                                          [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(top - out.begin(), 20 + delay) << rate;
    }
}

TEST(TruePeakLimiter, BlockSizesGiveTheSameBits) {
    const std::vector<double> in = programme(Programme::DynamicMusic, 44100, 2, 0.5, 3.0);
    const std::vector<double> whole = limited(in, 44100, 2, limiting(0.9), 1 << 20);
    for (int block : {1, 2, 3, 64, 577, 4096}) {
        EXPECT_EQ(limited(in, 44100, 2, limiting(0.9), block), whole) << block;
    }
}

TEST(TruePeakLimiter, GainMovesSmoothly) {
    // A tone that steps up by 12 dB: the gain goes down along a ramp with
    // no step larger than a small share of the reduction, and comes back.
    const int rate = 44100;
    std::vector<double> in(static_cast<size_t>(3 * rate));
    for (size_t n = 0; n < in.size(); ++n) {
        const double level = n >= in.size() / 12 && n < in.size() / 6 ? 2.0 : 0.5;
        in[n] = level * std::sin(2 * M_PI * 1000 * static_cast<double>(n) / rate);
    }
    TruePeakLimiter limiter;
    limiter.setFormat(rate, 1);
    std::vector<double> gains;
    for (size_t n = 0; n < in.size(); ++n) {
        double x = in[n];
        limiter.process(&x, 1, limiting(1.0));
        gains.push_back(limiter.gain());
    }
    double largestStep = 0.0;
    for (size_t n = 1; n < gains.size(); ++n) largestStep = std::max(largestStep, std::fabs(gains[n] - gains[n - 1]));
    EXPECT_LT(largestStep, 0.5 / 44 * 1.2);  // the 0.5 of reduction over a ramp of about 88 frames, S-shaped
    EXPECT_NEAR(*std::min_element(gains.begin(), gains.end()), 0.5 * TruePeakLimiter::kHeadroom, 0.01);
    EXPECT_EQ(gains.back(), 1.0);
}

TEST(TruePeakLimiter, PeaksRecordedOnceServeEveryGain) {
    // Peaks recorded at a gain of 1 and scaled for a try at +9 dB limit as
    // interpolating anew does, to within the float rounding of the product.
    const std::vector<double> in = programme(Programme::DenseMusic, 48000, 2, 0.5, 1.0);
    TruePeakLimiter recorder;
    recorder.setFormat(48000, 2);
    std::vector<float> peaks;
    recorder.recordStretchPeaks(&peaks);
    TruePeakLimiterParameters unity = limiting(HUGE_VAL);
    std::vector<double> copy = in;
    recorder.process(copy.data(), static_cast<int>(copy.size()), unity);
    ASSERT_EQ(peaks.size(), in.size() / 2);

    const double gain = std::pow(10.0, 9.0 / 20.0);
    const std::vector<double> anew = limited(in, 48000, 2, limiting(1.0, gain), 1 << 20);
    TruePeakLimiter trying;
    trying.setFormat(48000, 2);
    trying.useStretchPeaks(peaks.data());
    std::vector<double> tried = in;
    trying.process(tried.data(), static_cast<int>(tried.size()), limiting(1.0, gain));
    double largest = 0.0;
    for (std::size_t i = 0; i < in.size(); ++i) largest = std::max(largest, std::fabs(tried[i] - anew[i]));
    EXPECT_LT(largest, 1e-5);
    EXPECT_LT(*std::min_element(tried.begin(), tried.end()), -0.5);  // it did limit
}

TEST(TruePeakLimiter, NonFiniteValuesPassAsSilence) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> in = programme(Programme::DenseMusic, 44100, 2, 0.5, 2.0);
    for (size_t i = 1000; i < 1100; ++i) in[i] = (i & 1) ? nan : -inf;
    TruePeakLimiter limiter;
    const std::vector<double> out = limited(in, 44100, 2, limiting(1.0), 576, &limiter);
    for (double x : out) ASSERT_TRUE(std::isfinite(x));
    EXPECT_LE(truePeak(out, 2), 1.0);
    EXPECT_GT(limiter.gain(), 0.0);

    // A gain that overflows every value: silence, and sound again after.
    TruePeakLimiter overflowing;
    std::vector<double> loud = limited(in, 44100, 2, limiting(1.0, 1e308), 576, &overflowing);
    for (double x : loud) ASSERT_TRUE(std::isfinite(x));
    const std::vector<double> after = limited(in, 44100, 2, limiting(1.0), 576, &overflowing);
    EXPECT_GT(truePeak(after, 2), 0.9);
}

TEST(ChainDelivery, LatencyFollowsTheLimiterAndTheRate) {
    Chain chain;
    ProcessorSettings& s = chain.settings();
    EXPECT_EQ(chain.latency(), 8192);
    s.delivery.limiterEnabled = 1;
    EXPECT_EQ(chain.latency(), 8192 + 2 * 215);
    chain.setSampleRate(48000);
    EXPECT_EQ(chain.latency(), 8192 + 2 * 223);
    EXPECT_EQ(chainLatency(s, 96000), 8192 + 2 * 319);
    s.delivery.gain = 6.0;  // the gain alone delays nothing
    s.delivery.limiterEnabled = 0;
    EXPECT_EQ(chain.latency(), 8192);
}

TEST(ChainDelivery, ImpulseArrivesAtTheReportedLatency) {
    // Every stage off but the delivery stage and the spectral delays: an
    // impulse comes out exactly latency() / 2 frames later, at each rate.
    for (int rate : {44100, 96000}) {
        for (int channels : {1, 2}) {
            Chain chain;
            ProcessorSettings& s = chain.settings();
            s.stereoEnabled = 0;
            s.stereoDelayEnabled = 1;
            s.multiEnabled = 0;
            s.multiDelayEnabled = 1;
            s.singleEnabled = 0;
            s.delivery.limiterEnabled = 1;
            s.delivery.ceiling = -1.0;
            chain.setSampleRate(rate);
            const int frames = 12000;
            std::vector<double> in(static_cast<size_t>(frames * channels), 0.0);
            for (int c = 0; c < channels; ++c) in[static_cast<size_t>(500 * channels + c)] = 10000.0;
            std::vector<double> out(in.size());
            for (int start = 0; start < frames; start += 576) {
                const int n = std::min(576, frames - start);
                chain.process(in.data() + start * channels, out.data() + start * channels, n, channels);
            }
            const long shift = chain.latency() / 2;
            for (int c = 0; c < channels; ++c) {
                long at = -1;
                for (long f = 0; f < frames; ++f) {
                    if (out[static_cast<size_t>(f * channels + c)] != 0.0) {
                        at = f;
                        break;
                    }
                }
                EXPECT_EQ(at, 500 + shift) << rate << " Hz, " << channels << " channels";
                EXPECT_EQ(out[static_cast<size_t>((500 + shift) * channels + c)], 10000.0);
            }
        }
    }
}

TEST(ChainDelivery, OverflowingGainRecovers) {
    Chain chain;
    ProcessorSettings& s = chain.settings();
    s.delivery.limiterEnabled = 1;
    s.delivery.gain = 1e300;
    std::vector<std::int16_t> block = testing::musicLikeStereo(576, 3, 20000);
    for (int i = 0; i < 40; ++i) {
        std::vector<std::int16_t> b = block;
        chain.process(b.data(), 576, 2);
        EXPECT_TRUE(std::isfinite(chain.meters().deliveryGain));
    }
    s.delivery.gain = 0.0;
    double energy = 0.0;
    for (int i = 0; i < 40; ++i) {
        std::vector<std::int16_t> b = block;
        chain.process(b.data(), 576, 2);
        for (std::int16_t v : b) energy += static_cast<double>(v) * v;
    }
    EXPECT_GT(energy, 0.0);
}

}  // namespace
}  // namespace aurelune
