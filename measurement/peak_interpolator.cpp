#include "measurement/peak_interpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace aurelune::measurement {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoff = 1.0;  // of the input's Nyquist frequency
constexpr double kBeta = 9.0;

// The modified Bessel function of order 0, by its series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// |x| as its bit pattern: non-negative floats order as their patterns do,
// so a maximum of magnitudes is an integer maximum, which vectorises.
std::uint32_t magnitudeBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & 0x7fffffffu;
}

float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

PeakInterpolator::PeakInterpolator(int channels, int factor, bool passOver)
    : channels_(channels),
      factor_(factor),
      passOver_(passOver),
      coefficients_(static_cast<std::size_t>(factor) * kTaps),
      window_(static_cast<std::size_t>(kTaps - 1 + kBlock) * channels, 0.0f),
      values_(static_cast<std::size_t>(kBlock) * channels) {
    // The prototype at the oversampled rate, F * kTaps long, its sum F (the
    // gain the zeros between the input's values take away).
    const int length = factor * kTaps;
    std::vector<double> h(static_cast<std::size_t>(length));
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        const double t = (i - (length - 1) / 2.0) / factor;  // in input samples
        const double x = kPi * kCutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
        const double r = 2.0 * i / (length - 1) - 1.0;
        const double window = besselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(kBeta);
        h[static_cast<std::size_t>(i)] = sinc * window;
        sum += h[static_cast<std::size_t>(i)];
    }
    double largest = 0.0;
    for (int p = 0; p < factor; ++p) {
        double absolute = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            const double value = h[static_cast<std::size_t>(p + k * factor)] * factor / sum;
            coefficients_[static_cast<std::size_t>(p * kTaps + k)] = static_cast<float>(value);
            absolute += std::fabs(static_cast<double>(static_cast<float>(value)));
        }
        largest = std::max(largest, absolute);
    }
    // Over the exact bound by far more than a float sum of kTaps products can
    // err, so that a block passed over never held a larger value.
    bound_ = static_cast<float>(largest * 1.001);
}

void PeakInterpolator::add(const float* samples, long long frames) {
    const int channels = channels_;
    while (frames > 0) {
        const int count = static_cast<int>(std::min<long long>(frames, kBlock - filled_));
        std::copy(samples, samples + static_cast<std::size_t>(count) * channels,
                  window_.begin() + static_cast<std::ptrdiff_t>((kTaps - 1 + filled_) * channels));
        filled_ += count;
        samples += static_cast<std::size_t>(count) * channels;
        frames -= count;
        if (filled_ == kBlock) {
            runBlock(window_.data());
            filled_ = 0;
        }
    }
}

void PeakInterpolator::finish() {
    // Silence after the input until every value it reaches is out, and the
    // last block filled up with it.
    const std::vector<float> silence(static_cast<std::size_t>(kTaps - 1 + kBlock) * channels_, 0.0f);
    add(silence.data(), kTaps - 1);
    if (filled_ > 0) add(silence.data(), kBlock - filled_);
}

namespace {

// The largest |value| per channel of `count` interleaved frames, into
// `largest` (magnitudeBits).
void largestMagnitudes(const float* values, int count, int channels, std::uint32_t* largest) {
    if (channels == 2) {
        std::uint32_t left = largest[0], right = largest[1];
        for (int i = 0; i < count; ++i) {
            left = std::max(left, magnitudeBits(values[2 * i]));
            right = std::max(right, magnitudeBits(values[2 * i + 1]));
        }
        largest[0] = left;
        largest[1] = right;
    } else {
        std::uint32_t peak = largest[0];
        for (int i = 0; i < count; ++i) peak = std::max(peak, magnitudeBits(values[i]));
        largest[0] = peak;
    }
}

}  // namespace

void PeakInterpolator::runBlock(const float* window) {
    const int channels = channels_;
    const int values = kBlock * channels;
    const float* block = window + (kTaps - 1) * channels;
    // The block's own largest |x| per channel; with the block before (whose
    // last kTaps - 1 frames are under the filter too) the bound.
    std::uint32_t own[2] = {0, 0};
    largestMagnitudes(block, kBlock, channels, own);
    bool needed = !passOver_;
    for (int c = 0; c < channels; ++c) {
        const float under = std::max(blockPeak_[c], fromBits(own[c]));
        if (under * bound_ > peak_[c]) needed = true;
        blockPeak_[c] = fromBits(own[c]);
    }
    if (needed) {
        std::uint32_t largest[2] = {magnitudeBits(peak_[0]), magnitudeBits(peak_[1])};
        constexpr int kLane = 8;  // values summed side by side, in registers
        static_assert(kBlock % kLane == 0, "a block is whole lanes");
        for (int p = 0; p < factor_; ++p) {
            const float* h = coefficients_.data() + static_cast<std::size_t>(p) * kTaps;
            float* out = values_.data();
            for (int first = 0; first < values; first += kLane) {
                float sum[kLane] = {};
                // Tap k weighs the input k frames back.
                for (int k = 0; k < kTaps; ++k) {
                    const float weight = h[k];
                    const float* x = block + first - k * channels;
                    for (int lane = 0; lane < kLane; ++lane) sum[lane] += weight * x[lane];
                }
                std::copy(sum, sum + kLane, out + first);
            }
            largestMagnitudes(out, kBlock, channels, largest);
        }
        for (int c = 0; c < channels; ++c) peak_[c] = fromBits(largest[c]);
    }
    // The last kTaps - 1 frames move to the front for the next block.
    std::copy(window_.end() - (kTaps - 1) * channels, window_.end(), window_.begin());
}

}  // namespace aurelune::measurement
