#pragma once
// The true peak of a signal as an ideal reconstruction has it, for judging
// the delivery limiter from outside: 16x interpolation by a long
// Kaiser-windowed sinc (256 samples either side, beta 10, no normalisation
// per phase), written apart from the limiter's detector and sharing nothing
// with it. Slow (512 products a point); to keep the tests quick it
// interpolates only around frames where some sample within 8 frames is at
// least `from` (an inter-sample peak of programme lies within about 3 dB of
// its neighbouring samples; pass 0 to interpolate everywhere).

#include <algorithm>
#include <cmath>
#include <vector>

namespace aurelune::testing {

class LongSincTruePeak {
public:
    static constexpr int kFactor = 16;
    static constexpr int kHalf = 256;

    LongSincTruePeak() : taps_(static_cast<size_t>(kFactor) * 2 * kHalf) {
        auto i0 = [](double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 80; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        const double beta = 10.0;
        for (int p = 0; p < kFactor; ++p) {
            for (int i = 0; i < 2 * kHalf; ++i) {
                // Tap i weighs sample n - kHalf + 1 + i for the point n + p / 16.
                const double d = (i - kHalf + 1) - static_cast<double>(p) / kFactor;
                const double sinc = d == 0.0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
                const double r = d / (kHalf + 0.5);
                taps_[static_cast<size_t>(p * 2 * kHalf + i)] =
                    sinc * i0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0(beta);
            }
        }
    }

    // The largest reconstructed |value| of channel c, or of all channels.
    double peak(const std::vector<double>& v, int channels, double from = 0.0) const {
        double top = 0.0;
        for (int c = 0; c < channels; ++c) top = std::max(top, channelPeak(v, channels, c, from));
        return top;
    }

    double channelPeak(const std::vector<double>& v, int channels, int c, double from) const {
        const long frames = static_cast<long>(v.size()) / channels;
        auto at = [&](long k) { return k < 0 || k >= frames ? 0.0 : v[static_cast<size_t>(k * channels + c)]; };
        double top = 0.0;
        for (long n = 0; n < frames; ++n) {
            const double sample = std::fabs(at(n));
            top = std::max(top, sample);
            bool near = from <= 0.0;
            for (long k = n - 8; k <= n + 8 && !near; ++k) near = std::fabs(at(k)) >= from;
            if (!near) continue;
            for (int p = 1; p < kFactor; ++p) {
                const double* t = &taps_[static_cast<size_t>(p * 2 * kHalf)];
                double y = 0.0;
                const long first = n - kHalf + 1;
                const int begin = static_cast<int>(std::max(0L, -first));
                const int end = static_cast<int>(std::min<long>(2 * kHalf, frames - first));
                for (int i = begin; i < end; ++i) y += t[i] * v[static_cast<size_t>((first + i) * channels + c)];
                top = std::max(top, std::fabs(y));
            }
        }
        return top;
    }

private:
    std::vector<double> taps_;
};

}  // namespace aurelune::testing
