#include "measurement/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace aurelune::measurement {
namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

// The histogram of blocks: 0.01 LU bins from the absolute gate up.
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
constexpr double kBinsPerLu = 100.0;
constexpr int kBins = 8000;  // -70 ... +10 LUFS; louder blocks go into the last

double lufsOf(double meanSquare) {
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : kMinusInfinity;
}

int checkedChannels(int channels) {
    if (channels < 1 || channels > 2)
        throw std::invalid_argument("loudness is measured for mono and stereo only, not " +
                                    std::to_string(channels) + " channels");
    return channels;
}

int checkedRate(int sampleRate) {
    if (!LoudnessMeter::measures(sampleRate))
        throw std::invalid_argument("loudness is not measurable at " + std::to_string(sampleRate) +
                                    " Hz (the weighting filter needs " +
                                    std::to_string(LoudnessMeter::kLowestRate) + " Hz or more)");
    return sampleRate;
}

// A bin of the block histogram for a loudness above the absolute gate; the
// position is limited as a double, before it becomes an integer.
int binOf(double lufs) {
    const double position = std::floor((lufs - kAbsoluteGateLufs) * kBinsPerLu);
    if (!(position >= 0.0)) return 0;  // also NaN
    return static_cast<int>(std::min(position, static_cast<double>(kBins - 1)));
}

}  // namespace

LoudnessMeter::LoudnessMeter(int channels, int sampleRate)
    : channels_(checkedChannels(channels)),
      stepFrames_(checkedRate(sampleRate) / 10),
      blockCounts_(kBins, 0),
      blockEnergies_(kBins, 0.0) {
    const double rate = static_cast<double>(sampleRate);
    // The high shelf: BS.1770's 48 kHz filter as an analog prototype.
    {
        const double f0 = 1681.974450955533;
        const double gainDb = 3.999843853973347;
        const double q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf_ = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                  (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                  (1.0 - k / q + k * k) / a0};
    }
    // The high-pass (its numerator 1, -2, 1 unnormalised, as the standard's).
    {
        const double f0 = 38.13547087602444;
        const double q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}

namespace {

// One value through the shelf and the high-pass (transposed direct form II,
// state s1 s2 h1 h2); its square added to `sum`.
struct KWeighting {
    double s1, s2, h1, h2;
};

}  // namespace

template <typename Sample>
void LoudnessMeter::filter(const Sample* samples, long long frames, double scale) {
    // Locals for the loop. The two channels of a stereo frame go through
    // their filters side by side: two independent chains of arithmetic the
    // processor overlaps, where one after the other would wait on each.
    const Biquad s = shelf_, h = highPass_;
    const int channels = channels_;
    KWeighting state[2];
    for (int c = 0; c < 2; ++c) state[c] = {state_[c][0], state_[c][1], state_[c][2], state_[c][3]};
    double sum[2] = {0.0, 0.0};
    const auto step = [&](KWeighting& k, double x, double& total) {
        if constexpr (std::is_floating_point_v<Sample>)
            if (!std::isfinite(x)) x = 0.0;
        const double shelved = s.b0 * x + k.s1;
        k.s1 = s.b1 * x - s.a1 * shelved + k.s2;
        k.s2 = s.b2 * x - s.a2 * shelved;
        const double weighted = h.b0 * shelved + k.h1;
        k.h1 = h.b1 * shelved - h.a1 * weighted + k.h2;
        k.h2 = h.b2 * shelved - h.a2 * weighted;
        total += weighted * weighted;
    };
    if (channels == 2) {
        for (long long i = 0; i < frames; ++i) {
            step(state[0], static_cast<double>(samples[2 * i]) * scale, sum[0]);
            step(state[1], static_cast<double>(samples[2 * i + 1]) * scale, sum[1]);
        }
    } else {
        for (long long i = 0; i < frames; ++i) step(state[0], static_cast<double>(samples[i]) * scale, sum[0]);
    }
    for (int c = 0; c < channels; ++c) {
        // A state that went below the normal range stays exactly zero, so
        // a long silence never runs on subnormal numbers.
        for (double* v : {&state[c].s1, &state[c].s2, &state[c].h1, &state[c].h2})
            if (std::fabs(*v) < std::numeric_limits<double>::min()) *v = 0.0;
        state_[c][0] = state[c].s1;
        state_[c][1] = state[c].s2;
        state_[c][2] = state[c].h1;
        state_[c][3] = state[c].h2;
    }
    stepSum_ += sum[0] + sum[1];
}

void LoudnessMeter::add(const std::int16_t* samples, long long frames) {
    filter(samples, frames, 1.0 / 32768.0);
}

void LoudnessMeter::add(const float* samples, long long frames) { filter(samples, frames, 1.0); }

void LoudnessMeter::endStep() {
    ring_[static_cast<std::size_t>(ringNext_)] = stepSum_;
    ringNext_ = (ringNext_ + 1) % kRing;
    stepSum_ = 0.0;
    ++steps_;
    // A gating block: the 400 ms up to here, once there are 400 ms.
    if (steps_ >= 4) {
        double energy = 0.0;
        for (int back = 1; back <= 4; ++back)
            energy += ring_[static_cast<std::size_t>((ringNext_ - back + kRing) % kRing)];
        energy /= static_cast<double>(4 * stepFrames_);
        const double lufs = lufsOf(energy);
        if (lufs > kAbsoluteGateLufs) {
            const int bin = binOf(lufs);
            ++blockCounts_[static_cast<std::size_t>(bin)];
            blockEnergies_[static_cast<std::size_t>(bin)] += energy;
        }
    }
}

double LoudnessMeter::windowLufs(int steps) const {
    double energy = 0.0;
    for (int back = 1; back <= steps; ++back)
        energy += ring_[static_cast<std::size_t>((ringNext_ - back + kRing) % kRing)];
    return lufsOf(energy / static_cast<double>(steps * stepFrames_));
}

double LoudnessMeter::momentaryLufs() const { return windowLufs(4); }
double LoudnessMeter::shortTermLufs() const { return windowLufs(kRing); }

double LoudnessMeter::integratedLufs() const {
    long long count = 0;
    double energy = 0.0;
    for (int bin = 0; bin < kBins; ++bin) {
        count += blockCounts_[static_cast<std::size_t>(bin)];
        energy += blockEnergies_[static_cast<std::size_t>(bin)];
    }
    if (count == 0) return kMinusInfinity;
    const double relativeGate = lufsOf(energy / static_cast<double>(count)) + kRelativeGateLu;
    // Blocks in the bins from the relative gate's on.
    const int first = binOf(relativeGate);
    count = 0;
    energy = 0.0;
    for (int bin = first; bin < kBins; ++bin) {
        count += blockCounts_[static_cast<std::size_t>(bin)];
        energy += blockEnergies_[static_cast<std::size_t>(bin)];
    }
    return count > 0 ? lufsOf(energy / static_cast<double>(count)) : kMinusInfinity;
}

}  // namespace aurelune::measurement

namespace aurelune::measurement {

GatingBlocks LoudnessMeter::gatingBlocks() const {
    GatingBlocks blocks;
    for (int bin = 0; bin < kBins; ++bin) {
        const long long count = blockCounts_[static_cast<std::size_t>(bin)];
        if (count == 0) continue;
        blocks.bins.push_back(bin);
        blocks.counts.push_back(count);
        blocks.energies.push_back(blockEnergies_[static_cast<std::size_t>(bin)]);
    }
    return blocks;
}

double integratedLufsOf(const std::vector<const GatingBlocks*>& streams) {
    // The streams' bins merged into one histogram, then gated as
    // integratedLufs() gates a meter's: the same sums in the same bin order.
    std::vector<long long> counts(kBins, 0);
    std::vector<double> energies(kBins, 0.0);
    std::vector<bool> used(kBins, false);
    for (const GatingBlocks* stream : streams) {
        for (std::size_t i = 0; i < stream->bins.size(); ++i) {
            const auto bin = static_cast<std::size_t>(std::clamp(stream->bins[i], 0, kBins - 1));
            counts[bin] += stream->counts[i];
            energies[bin] += stream->energies[i];
            used[bin] = true;
        }
    }
    long long count = 0;
    double energy = 0.0;
    for (int bin = 0; bin < kBins; ++bin) {
        if (!used[static_cast<std::size_t>(bin)]) continue;
        count += counts[static_cast<std::size_t>(bin)];
        energy += energies[static_cast<std::size_t>(bin)];
    }
    if (count == 0) return kMinusInfinity;
    const double relativeGate = lufsOf(energy / static_cast<double>(count)) + kRelativeGateLu;
    const int first = binOf(relativeGate);
    count = 0;
    energy = 0.0;
    for (int bin = first; bin < kBins; ++bin) {
        if (!used[static_cast<std::size_t>(bin)]) continue;
        count += counts[static_cast<std::size_t>(bin)];
        energy += energies[static_cast<std::size_t>(bin)];
    }
    return count > 0 ? lufsOf(energy / static_cast<double>(count)) : kMinusInfinity;
}

}  // namespace aurelune::measurement
