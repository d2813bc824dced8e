#pragma once
// The gain law of one band and channel, one frame at a time.
//
//   y = x * g                      (the output uses the gain from before the update)
//   if |y| > T:  g moves 1/(D+1) of the way toward T/|x|   (left channel)
//                g = (g*(T-1)/|y| + (D-1)*g) / D            (right channel)
//   g = G*A + (1-A)*g              (recovery, every frame)
//
// The right channel's limiting uses T - 1 and D - 1 and divides by D: the two
// channels are deliberately not symmetric.

#include <cmath>

namespace aurelune {

struct BandParameters {
    double limit;   // T, sample units
    double attack;  // A, per frame
    double decay;   // D, weight
    double target;  // G
};

inline double bandGainStepLeft(double x, double& g, const BandParameters& p) {
    const double y = x * g;
    if (y < -p.limit || y > p.limit) g = (g * p.limit / std::fabs(y) + p.decay * g) / (p.decay + 1);
    g = p.target * p.attack + (1 - p.attack) * g;
    return y;
}

inline double bandGainStepRight(double x, double& g, const BandParameters& p) {
    const double y = x * g;
    if (y < -p.limit || y > p.limit) g = (g * (p.limit - 1) / std::fabs(y) + (p.decay - 1) * g) / p.decay;
    g = p.target * p.attack + (1 - p.attack) * g;
    return y;
}

}  // namespace aurelune
