#include "processors/true_peak_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "processors/limiter_stretches.h"

namespace aurelune {

namespace {

// Stretches interpolated together, a lane each (processors/limiter_stretches.h).
constexpr int kLanes = kStretchLanes;

constexpr int kTaps = kStretchTaps;  // per phase: samples j - 23 ... j + 24 for j + phase/4
constexpr int kCentre = kStretchCentre;  // index of sample j among the taps
constexpr int kPairs = kTaps / 2;
// Frames from the newest to sample j of the stretch being interpolated: as
// far ahead as the long interpolator reaches.
constexpr int kDetectorDelay = kLongTaps - 1 - kLongCentre;
constexpr int kHistory = 512;    // ring of recent values per channel, kept twice
// Frames detected together before the gains run over them: with the taps they
// stay inside the history ring.
constexpr int kChunkFrames = 64;
static_assert(kChunkFrames + kLongTaps + kLanes <= kHistory, "the history ring holds a chunk and its taps");
static_assert(kDetectorDelay >= kTaps - 1 - kCentre, "the 4x taps lie within the long ones");

// A stretch is refined by the long interpolator when its 4x peak comes within
// this factor (1.5 dB) of the threshold and of the largest peak of the
// refinement window behind it, and its near-Nyquist band is at least
// kRefinedBand of its peak.
constexpr double kCandidateRange = 1.1885022274370185;
constexpr double kRefinedBand = 0.002;
constexpr int kBandReach = 8;
// A refined stretch's peak is the largest reading of four interpolators at
// 16x and of its 4x points. Three are Kaiser-windowed sincs (beta 10) of 256,
// 128 and 64 taps, windows spanning 256.5, 64.5 and 32.5 samples either
// side; the fourth is a meter's: 32 taps, the sinc cut at 0.97 of half the
// rate under a Kaiser window (beta 9) as wide, each phase summing to 1 (the
// resampler ffmpeg's ebur128 and loudnorm measure true peak through). The
// longest agrees with an ideal reconstruction within 0.04 dB even on white
// noise to half the rate; the shorter ones read full-band programme (noise,
// a snare's onset) up to a few tenths of a dB higher, and the output stays
// under them too. Band-limited programme reads the same in all.
struct Refiner {
    int taps;
    double span;    // samples either side where the window reaches 0
    double beta;
    double cutoff;  // of half the rate
    bool unitSum;   // each phase scaled to a sum of 1
};
constexpr int kRefiners = 4;
constexpr Refiner kRefinerDesigns[kRefiners] = {
    {kLongTaps, 256.5, 10.0, 1.0, false},
    {128, 64.5, 10.0, 1.0, false},
    {64, 32.5, 10.0, 1.0, false},
    {32, 16.0, 9.0, 0.97, true},
};

std::int32_t clampRate(std::int32_t rate) {
    return rate < 1 ? 1 : (rate > TruePeakLimiter::kMaxSampleRate ? TruePeakLimiter::kMaxSampleRate : rate);
}

// Frames of each moving average: one millisecond, at least one.
std::int32_t rampFrames(std::int32_t rate) {
    const std::int32_t l = (clampRate(rate) + 500) / 1000;
    return l < 1 ? 1 : l;
}

// Frames the reduction is held after the window ahead: half a period of
// 40 Hz (12.5 ms), so that on a steady bass every window holds a crest and
// the gain stands still instead of following the waveform.
std::int32_t holdFrames(std::int32_t rate) {
    return (clampRate(rate) + 40) / 80;
}

// Frames behind a stretch whose peaks certainly hold its gain down: the hold,
// less the ramp's two averages (their edges), at least one.
std::int32_t refinementWindow(std::int32_t rate) {
    const std::int32_t w = holdFrames(rate) - 2 * rampFrames(rate);
    return w < 1 ? 1 : w;
}

double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

// The peak of a parabola through three equally spaced points (signed so that
// the middle one is positive): at most 10 % above the middle one, which keeps
// a flat top from reading high. Only where the middle one is the largest of
// the three: else the peak lies beyond a neighbour, in the stretch that
// neighbour belongs to, and the parabola would extrapolate (on a sharp crest,
// such as a sawtooth's, up to its 10 % too high).
double refinedPeak(double before, double middle, double after) {
    if (before > middle || after > middle) return middle;
    const double curve = before - 2.0 * middle + after;
    if (!(curve < 0.0)) return middle;
    const double d = before - after;
    const double peak = middle - d * d / (8.0 * curve);
    return std::min(peak, 1.1 * middle);
}

}  // namespace

struct TruePeakLimiter::State {
    // The interpolator by pairs of samples mirrored about the stretch's
    // middle (processors/limiter_stretches.h). Plain floats, not vectors: the
    // heap of the 32-bit Windows runtime gives 8-byte alignment only, less
    // than a 16-byte vector needs.
    StretchCoefficients coefficients;
    float l1 = 0.0f;  // the largest sum of |taps| of a phase
    LongStretchTaps refiningTaps[kRefiners][kLongTaps];  // each interpolator's first kRefinerDesigns[r].taps

    // Sizes at the rate in force.
    std::int32_t ramp = 1;    // L
    std::int32_t window = 1;  // 2 L - 1 ahead and the hold behind
    std::int32_t delay = 1;   // lookaheadFrames
    std::int32_t refineWindow = 1;  // frames behind a stretch whose peaks bound its gain

    // The delay line: `delay` frames of the channels in use, packed.
    std::unique_ptr<double[]> line;
    std::int32_t linePosition = 0;

    // Recent values per channel for the interpolation, kept twice (at i and
    // i + kHistory) so that any kLongTaps in a row lie in a row; and each
    // frame's largest |value|, kept the same way.
    float history[kMaxChannels][2 * kHistory] = {};
    float historyMax[2 * kHistory] = {};
    int historyPosition = 0;
    float pointBefore[kMaxChannels] = {};  // the last 4x point of the previous stretch
    bool pointsBefore = false;             // whether pointBefore holds the previous stretch's

    int channel = 0;         // channel of the next value
    double frameMax = 0.0;   // largest |value| of the frame so far
    double peakBefore = 0.0;  // interpolated peak of the stretch before

    // Sliding maximum of the stretches' peaks over the refinement window: a
    // ring of (stretch, peak) with peaks falling from front to back.
    std::unique_ptr<std::int64_t[]> maxStretch;
    std::unique_ptr<double[]> maxPeak;
    std::int32_t maxFront = 0;
    std::int32_t maxCount = 0;
    std::int32_t maxCapacity = 0;
    std::int64_t stretch = 0;

    // Sliding minimum of the needed gains: a ring of (frame, gain) with
    // gains rising from front to back.
    std::unique_ptr<std::int64_t[]> minFrame;
    std::unique_ptr<double[]> minGain;
    std::int32_t minFront = 0;
    std::int32_t minCount = 0;
    std::int32_t minCapacity = 0;
    std::int64_t frame = 0;

    double released = 1.0;  // the minimum after the release

    // The two moving averages: rings of `ramp` values, their sums, and the
    // position; the sums are added up afresh every lap so they cannot drift.
    std::unique_ptr<double[]> average1;
    std::unique_ptr<double[]> average2;
    double sum1 = 1.0;
    double sum2 = 1.0;
    double inverseRamp = 1.0;
    bool atRest = true;  // both averages hold ones only (sums exact)
    std::int32_t averagePosition = 0;

    // The chunk being processed: each completed frame's history position
    // (of its newest value), its largest |value|, and its stretch's peak.
    int chunkNewest[kChunkFrames] = {};
    double chunkPeak[kChunkFrames] = {};
    double chunkBand[kChunkFrames] = {};    // the largest near-Nyquist band of the channels
    double chunkPoints[kChunkFrames] = {};  // the peak of the 4x points alone
    double bandsBefore[kBandReach] = {};    // the last bands of the chunk before
};

namespace {

// a + b within a ring of `size` (both under it): a compare, not a division.
std::int32_t ringIndex(std::int32_t a, std::int32_t b, std::int32_t size) {
    const std::int32_t i = a + b;
    return i >= size ? i - size : i;
}

// The largest of `count` values (at least 0): four maxima side by side, so
// that each compare waits for the one four back, not the one before.
double largestOf(const float* v, int count) {
    float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k) m[k] = v[i + k] > m[k] ? v[i + k] : m[k];
    for (; i < count; ++i) m[0] = v[i] > m[0] ? v[i] : m[0];
    return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
}

// The last 4x point of one stretch alone, in the order of a lane of
// stretchPoints.
float threeQuarterPoint(const TruePeakLimiter::State& s, const float* taps) {
    float even = 0.0f;
    float odd = 0.0f;
    for (int k = 0; k < kPairs; ++k) {
        const float first = taps[k];
        const float last = taps[kTaps - 1 - k];
        even += s.coefficients.even[k] * (first + last);
        odd += s.coefficients.odd[k] * (first - last);
    }
    return even - odd;
}

}  // namespace

TruePeakLimiter::TruePeakLimiter(const KernelTable& kernels)
    : kernels_(kernels), state_(std::make_unique<State>()) {
    State& s = *state_;
    // A Kaiser-windowed sinc (beta 8, half length 24.25 samples), each phase
    // scaled to a sum of 1, so that a constant reads as itself.
    const double beta = 8.0;
    const double halfLength = 24.25;
    const double pi = 3.14159265358979323846;
    double h[4][kTaps];
    double l1 = 0.0;
    for (int phase = 1; phase < 4; ++phase) {
        double sum = 0.0;
        for (int i = 0; i < kTaps; ++i) {
            const double t = (i - kCentre) - phase / 4.0;
            const double sinc = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
            const double r = t / halfLength;
            h[phase][i] = sinc * besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
            sum += h[phase][i];
        }
        double absolute = 0.0;
        for (int i = 0; i < kTaps; ++i) {
            h[phase][i] /= sum;
            absolute += std::fabs(h[phase][i]);
        }
        l1 = std::max(l1, absolute);
    }
    // The quarter points mirror each other: h[3][i] = h[1][kTaps - 1 - i].
    for (int k = 0; k < kPairs; ++k) {
        s.coefficients.half[k] = static_cast<float>(h[2][k]);
        s.coefficients.even[k] = static_cast<float>((h[1][k] + h[3][k]) / 2.0);
        s.coefficients.odd[k] = static_cast<float>((h[1][k] - h[3][k]) / 2.0);
    }
    // The near-Nyquist band: the eight samples j - 3 ... j + 4 under a Hann
    // window summing to 1, alternating in sign (pair i holds samples
    // j - 3 + i and j + 4 - i, of opposite signs).
    constexpr int kBand = 2 * kNyquistPairs;
    double hann[kBand];
    double hannSum = 0.0;
    for (int i = 0; i < kBand; ++i) {
        const double r = (i - (kBand - 1) / 2.0) / (kBand / 2.0);
        hann[i] = besselI0(6.0 * std::sqrt(1.0 - r * r));
        hannSum += hann[i];
    }
    for (int i = 0; i < kNyquistPairs; ++i) s.coefficients.nyquist[i] = static_cast<float>((i % 2 == 0 ? 1.0 : -1.0) * hann[i] / hannSum);
    // A little over, for the float sums; the parabola's 10 % and the band's
    // weight on top (its window sums to 1).
    s.l1 = static_cast<float>((l1 * 1.1 + kNyquistWeight) * 1.001);

    // The refining interpolators (kRefinerDesigns); point 0 is sample j itself.
    for (int r = 0; r < kRefiners; ++r) {
        const Refiner& design = kRefinerDesigns[r];
        const int count = design.taps;
        for (int p = 0; p < kLongPhases; ++p) {
            double taps[kLongTaps];
            double sum = 0.0;
            for (int i = 0; i < count; ++i) {
                const double t = (i - (count / 2 - 1)) - p / static_cast<double>(kLongPhases);
                const double x = pi * design.cutoff * t;
                const double w = t / design.span;
                taps[i] = p == 0 ? (i == count / 2 - 1 ? 1.0 : 0.0)
                                 : design.cutoff * std::sin(x) / x *
                                       besselI0(design.beta * std::sqrt(std::max(0.0, 1.0 - w * w))) /
                                       besselI0(design.beta);
                sum += taps[i];
            }
            for (int i = 0; i < count; ++i)
                s.refiningTaps[r][i][p] = static_cast<float>(design.unitSum ? taps[i] / sum : taps[i]);
        }
    }

    const std::int32_t maxRamp = rampFrames(kMaxSampleRate);
    s.line.reset(new double[static_cast<std::size_t>(lookaheadFrames(kMaxSampleRate)) * kMaxChannels]());
    s.minCapacity = 2 * maxRamp + holdFrames(kMaxSampleRate);
    s.minFrame.reset(new std::int64_t[static_cast<std::size_t>(s.minCapacity)]());
    s.minGain.reset(new double[static_cast<std::size_t>(s.minCapacity)]());
    s.average1.reset(new double[static_cast<std::size_t>(maxRamp)]());
    s.average2.reset(new double[static_cast<std::size_t>(maxRamp)]());
    s.maxCapacity = refinementWindow(kMaxSampleRate) + 1;
    s.maxStretch.reset(new std::int64_t[static_cast<std::size_t>(s.maxCapacity)]());
    s.maxPeak.reset(new double[static_cast<std::size_t>(s.maxCapacity)]());
    configure();
}

TruePeakLimiter::~TruePeakLimiter() = default;

std::int32_t TruePeakLimiter::lookaheadFrames(std::int32_t sampleRate) {
    // The window of 2 L - 1 frames ahead (one of them the frame itself: its
    // gain is known before its first value leaves) and the interpolator's
    // frames ahead.
    return 2 * rampFrames(sampleRate) - 1 + kDetectorDelay;
}

void TruePeakLimiter::setFormat(std::int32_t sampleRate, int channels) {
    const std::int32_t rate = clampRate(sampleRate);
    const int inUse = channels >= 1 && channels <= kMaxChannels ? channels : 1;
    if (rate == sampleRate_ && inUse == channels_) return;
    sampleRate_ = rate;
    channels_ = inUse;
    configure();
}

void TruePeakLimiter::configure() {
    State& s = *state_;
    s.ramp = rampFrames(sampleRate_);
    s.window = 2 * s.ramp - 1 + holdFrames(sampleRate_);
    s.delay = lookaheadFrames(sampleRate_);
    s.refineWindow = refinementWindow(sampleRate_);
    reset();
}

void TruePeakLimiter::emptyDelays() {
    State& s = *state_;
    std::fill(s.line.get(), s.line.get() + static_cast<std::size_t>(s.delay) * channels_, 0.0);
    s.linePosition = 0;
    for (auto& h : s.history) std::fill(std::begin(h), std::end(h), 0.0f);
    std::fill(std::begin(s.historyMax), std::end(s.historyMax), 0.0f);
    s.historyPosition = 0;
    std::fill(std::begin(s.pointBefore), std::end(s.pointBefore), 0.0f);
    s.pointsBefore = false;
    s.channel = 0;
    s.frameMax = 0.0;
    s.peakBefore = 0.0;
    s.maxFront = 0;
    s.maxCount = 0;
    s.stretch = 0;
    std::fill(std::begin(s.bandsBefore), std::end(s.bandsBefore), 0.0);
    s.minFront = 0;
    s.minCount = 0;
    s.frame = 0;
    s.released = 1.0;
    std::fill(s.average1.get(), s.average1.get() + s.ramp, 1.0);
    std::fill(s.average2.get(), s.average2.get() + s.ramp, 1.0);
    s.sum1 = s.sum2 = static_cast<double>(s.ramp);
    s.inverseRamp = 1.0 / s.ramp;
    s.atRest = true;
    s.averagePosition = 0;
}

void TruePeakLimiter::reset() {
    emptyDelays();
    outputGain_ = 1.0;
    lowestGain_ = 1.0;
}

double TruePeakLimiter::takeLowestGain() {
    const double lowest = lowestGain_;
    lowestGain_ = outputGain_;
    return lowest;
}

// The peaks of the stretches of the chunk's `frames` completed frames, each
// kDetectorDelay frames back from its newest (0 for a stretch skipped as
// quiet, or taken from those supplied).
void TruePeakLimiter::detectChunk(int frames, double threshold, double gain) {
    State& s = *state_;
    if (supplied_ != nullptr) {
        for (int f = 0; f < frames; ++f) s.chunkPeak[f] = gain * supplied_[suppliedNext_++];
        return;
    }
    // A recording skips nothing: the peaks serve any gain.
    if (recorded_ != nullptr) threshold = 0.0;
    // Only a stretch within kCandidateRange of the threshold is needed
    // exactly; the others are 0 (they cannot make a gain under 1, even read
    // as low as the 4x points read full-band programme).
    const double near = threshold / kCandidateRange;

    for (int f = 0; f < frames; ++f) {
        s.chunkPeak[f] = 0.0;
        s.chunkBand[f] = 0.0;
        s.chunkPoints[f] = 0.0;
    }
    for (int first = 0; first < frames; first += kLanes) {
        const int lanes = std::min(kLanes, frames - first);
        // A stretch matters only where it may come within kCandidateRange
        // of the threshold and of the largest peak behind it that holds for
        // every stretch of the group (one further under is held down by that
        // peak's gain by more than its 4x reading can fall short, and is
        // taken as 0: it makes no gain of its own).
        const std::int64_t last = s.stretch + first + lanes - 1;
        double behind = 0.0;
        for (std::int32_t k = 0; k < s.maxCount; ++k) {
            const std::int32_t at = ringIndex(s.maxFront, k, s.maxCapacity);
            if (s.maxStretch[at] > last - s.refineWindow) {
                behind = s.maxPeak[at];
                break;
            }
        }
        const double level = std::max(near, behind / kCandidateRange);
        // A point at most `under` stays under `level` even with the
        // parabola's 10 % over the middle (a little less, for the rounding
        // of the product).
        const double under = level / 1.1 * 0.99999;
        // The 4x taps of the group's first stretch (samples j - 23 ... of
        // sample j, kDetectorDelay frames back from its newest value).
        const int start = s.chunkNewest[first] + kHistory - (kDetectorDelay + kCentre);
        // A group whose taps, times the largest sum of |taps|, cannot come
        // up to the level is passed over.
        const double largest = largestOf(s.historyMax + start, lanes - 1 + kTaps);
        if (!(largest * s.l1 > level)) {
            s.pointsBefore = false;
            continue;
        }
        for (int c = 0; c < channels_; ++c) {
            const float* taps = &s.history[c][start];
            StretchLanePoints lanePoints;
            kernels_.stretchPoints(s.coefficients, taps, lanePoints);
            for (int i = 0; i < lanes; ++i) {
                const float* w = taps + i;
                const float before = s.pointBefore[c];
                const bool beforeKnown = i > 0 || s.pointsBefore;
                s.pointBefore[c] = lanePoints.threeQuarter[i];
                const double band = kNyquistWeight * std::fabs(lanePoints.nyquist[i]);
                s.chunkBand[first + i] = std::max(s.chunkBand[first + i], band);
                // (The rough peak carries the band at a weight of 1.)
                static_assert(kNyquistWeight == 1.0, "the rough peak's band is the stretch's band");
                if (lanePoints.rough[i] <= under) continue;
                // The stretch from sample j to j + 1: j, three 4x points, and
                // a point on either side for the parabola (the one before
                // afresh where the stretch before was skipped, and only where
                // the parabola needs it).
                double points[6] = {before, w[kCentre], lanePoints.quarter[i], lanePoints.half[i],
                                    lanePoints.threeQuarter[i], w[kCentre + 1]};
                // The largest (the first of equals), chosen without branches:
                // which point it is follows the programme's waveform, which
                // the branch predictor cannot.
                int top = 1;
                double largestHere = std::fabs(points[1]);
                for (int k = 2; k <= 4; ++k) {
                    const double magnitude = std::fabs(points[k]);
                    const bool larger = magnitude > largestHere;
                    top = larger ? k : top;
                    largestHere = larger ? magnitude : largestHere;
                }
                const double sign = points[top] < 0.0 ? -1.0 : 1.0;
                const double middle = sign * points[top];
                double& peak = s.chunkPeak[first + i];
                // The parabola's peak is at most 1.1 times the middle: where
                // even that stays under the level, the stretch is passed over.
                if (1.1 * middle + band <= level) continue;
                if (top == 1 && !beforeKnown) points[0] = threeQuarterPoint(s, w - 1);
                const double refined = std::max(middle, refinedPeak(sign * points[top - 1], middle, sign * points[top + 1]));
                peak = std::max(peak, refined + band);
                s.chunkPoints[first + i] = std::max(s.chunkPoints[first + i], refined);
            }
        }
        s.pointsBefore = true;
    }

    // The stretches whose peak may set the gain, refined in order: within
    // kCandidateRange of the threshold and of the largest peak of the window
    // behind (a stretch further under that is held down by it at least that
    // much, more than the 4x reading ever falls short), with content near
    // half the rate (where the 4x points read the long reconstruction up to
    // 1.3 dB low; elsewhere within 0.03 dB).
    // The band of a stretch is one value of a signal that swings through 0
    // every few samples: what counts is its largest around the stretch
    // (kBandReach either side, those of the chunk before included).
    double bands[kBandReach + kChunkFrames];
    std::copy(std::begin(s.bandsBefore), std::end(s.bandsBefore), bands);
    for (int f = 0; f < frames; ++f) bands[kBandReach + f] = s.chunkBand[f];
    for (int f = 0; f < frames; ++f) {
        double& peak = s.chunkPeak[f];
        const double behind = s.maxCount > 0 ? s.maxPeak[s.maxFront] : 0.0;
        if (peak > near && peak * kCandidateRange >= behind) {
            double band = 0.0;
            for (int k = f; k < std::min(frames, f + kBandReach + 1) + kBandReach; ++k) band = std::max(band, bands[k]);
            if (band >= kRefinedBand * peak) peak = std::max(s.chunkPoints[f], longPeak(s.chunkNewest[f]));
        }
        // The window's maximum: drop what the new peak covers, then what has
        // left the window (a peak of 0 covers nothing and adds nothing).
        const std::int64_t n = s.stretch++;
        if (peak > 0.0) {
            while (s.maxCount > 0) {
                const std::int32_t back = ringIndex(s.maxFront, s.maxCount - 1, s.maxCapacity);
                if (s.maxPeak[back] > peak) break;
                --s.maxCount;
            }
            const std::int32_t back = ringIndex(s.maxFront, s.maxCount, s.maxCapacity);
            s.maxStretch[back] = n;
            s.maxPeak[back] = peak;
            ++s.maxCount;
        }
        while (s.maxCount > 0 && s.maxStretch[s.maxFront] <= n - s.refineWindow) {
            s.maxFront = ringIndex(s.maxFront, 1, s.maxCapacity);
            --s.maxCount;
        }
    }
    for (int k = 0; k < kBandReach; ++k) s.bandsBefore[k] = bands[frames + k];
    if (recorded_ != nullptr) {
        for (int f = 0; f < frames; ++f) recorded_->push_back(static_cast<float>(s.chunkPeak[f]));
    }
}

// The peak of one stretch by the refining interpolators, over every channel:
// their 16 points and the sample that ends it.
double TruePeakLimiter::longPeak(int newest) {
    State& s = *state_;
    double peak = 0.0;
    for (int c = 0; c < channels_; ++c) {
        for (int r = 0; r < kRefiners; ++r) {
            // Samples j - count / 2 + 1 ..., sample j kDetectorDelay back from the newest.
            const int count = kRefinerDesigns[r].taps;
            const float* samples = &s.history[c][newest + kHistory - kDetectorDelay - (count / 2 - 1)];
            float points[kLongPhases];
            kernels_.longStretchPoints(s.refiningTaps[r], count, samples, points);
            for (float point : points) peak = std::max(peak, static_cast<double>(std::fabs(point)));
        }
        peak = std::max(peak, static_cast<double>(std::fabs(s.history[c][newest + kHistory - kDetectorDelay + 1])));
    }
    return peak;
}

// One whole frame has entered: the stretch kDetectorDelay frames back is
// interpolated (or its peak taken from those supplied), and the gain of the
// frame that leaves next is worked out.
void TruePeakLimiter::frameDone(double threshold, double releaseCoefficient, double peak) {
    State& s = *state_;

    // The gain frame j needs: its stretch and the one before.
    const double around = std::max(peak, s.peakBefore);
    s.peakBefore = peak;
    const double needed = around > threshold ? threshold / around : 1.0;

    // At rest (nothing to limit ahead, the gain back at 1 and both averages
    // full of ones) the gain stays 1 with no arithmetic.
    const std::int64_t j = s.frame++;
    if (needed == 1.0 && s.minCount == 0 && s.released == 1.0 && s.atRest) {
        outputGain_ = 1.0;
        return;
    }
    s.atRest = false;

    // The minimum over the window ahead: a ring of the frames that need less
    // than 1, their gains rising from front to back (an empty ring is 1).
    if (needed < 1.0) {
        while (s.minCount > 0) {
            const std::int32_t back = ringIndex(s.minFront, s.minCount - 1, s.minCapacity);
            if (s.minGain[back] < needed) break;
            --s.minCount;
        }
        const std::int32_t back = ringIndex(s.minFront, s.minCount, s.minCapacity);
        s.minFrame[back] = j;
        s.minGain[back] = needed;
        ++s.minCount;
    }
    while (s.minCount > 0 && s.minFrame[s.minFront] < j - s.window + 1) {
        s.minFront = ringIndex(s.minFront, 1, s.minCapacity);
        --s.minCount;
    }
    const double minimum = s.minCount > 0 ? s.minGain[s.minFront] : 1.0;

    // Down at once, back up at the release speed.
    const double released = minimum < s.released
                                ? minimum
                                : s.released + (minimum - s.released) * releaseCoefficient;
    // The last step back to 1 exactly (the recovery alone only nears it),
    // so that once the programme is back under the ceiling the output is
    // the input to the bit again.
    s.released = minimum == 1.0 && released > 1.0 - 1e-6 ? 1.0 : released;

    // The two moving averages.
    const std::int32_t p = s.averagePosition;
    s.sum1 += s.released - s.average1[p];
    s.average1[p] = s.released;
    // (A sum of ones is the ramp exactly; its average is exactly 1.)
    const double first = s.sum1 == s.ramp ? 1.0 : s.sum1 * s.inverseRamp;
    s.sum2 += first - s.average2[p];
    s.average2[p] = first;
    double g = s.sum2 == s.ramp ? 1.0 : s.sum2 * s.inverseRamp;
    if (++s.averagePosition == s.ramp) {
        s.averagePosition = 0;
        double a = 0.0;
        double b = 0.0;
        for (std::int32_t i = 0; i < s.ramp; ++i) {
            a += s.average1[i];
            b += s.average2[i];
        }
        s.sum1 = a;
        s.sum2 = b;
        // Whole laps of ones add up to the ramp exactly: at rest again.
        s.atRest = a == s.ramp && b == s.ramp;
    }
    if (g > 1.0) g = 1.0;
    outputGain_ = g;
    if (g < lowestGain_) lowestGain_ = g;
}

void TruePeakLimiter::process(double* values, int count, const TruePeakLimiterParameters& p) {
    if (count <= 0) return;
    const double gain = p.gain;
    if (!p.limit) {
        if (limiting_) {
            limiting_ = false;
            reset();
        }
        if (gain == 1.0) return;
        for (int i = 0; i < count; ++i) {
            const double x = values[i] * gain;
            values[i] = x - x == 0.0 ? x : 0.0;
        }
        return;
    }
    if (!limiting_) {
        limiting_ = true;
        reset();
    }

    const double threshold = p.ceiling * kHeadroom;
    double release = 1.0 - std::exp(-1.0 / (p.releaseSeconds * sampleRate_));
    if (!(release >= 0.0 && release <= 1.0)) release = 1.0;

    State& s = *state_;
    const int channels = channels_;
    double* const line = s.line.get();
    for (int begin = 0; begin < count;) {
        // A chunk completes at most kChunkFrames frames.
        const int end = begin + std::min(count - begin, kChunkFrames * channels);
        const int firstChannel = s.channel;

        // The gain, the history and the frames' largest values; then the
        // peaks of the stretches the chunk completes.
        int frames = 0;
        int c = firstChannel;
        for (int i = begin; i < end; ++i) {
            double x = values[i] * gain;
            if (x - x != 0.0) x = 0.0;
            values[i] = x;
            const float v = static_cast<float>(x);
            s.history[c][s.historyPosition] = v;
            s.history[c][s.historyPosition + kHistory] = v;
            const double magnitude = std::fabs(x);
            if (magnitude > s.frameMax) s.frameMax = magnitude;
            if (++c == channels) {
                c = 0;
                s.chunkNewest[frames] = s.historyPosition;
                // (A float a little over the double: the bound stays a bound.)
                const float frameMax = static_cast<float>(s.frameMax) * 1.0000002f;
                s.historyMax[s.historyPosition] = frameMax;
                s.historyMax[s.historyPosition + kHistory] = frameMax;
                ++frames;
                s.frameMax = 0.0;
                if (++s.historyPosition == kHistory) s.historyPosition = 0;
            }
        }
        detectChunk(frames, threshold, gain);

        // The delay and the gains, frame by frame.
        int frame = 0;
        c = firstChannel;
        for (int i = begin; i < end; ++i) {
            double* const slot = line + static_cast<std::size_t>(s.linePosition) * channels + c;
            const double out = *slot;
            *slot = values[i];
            // (The line holds finite values only: times a gain of 1 each is itself.)
            values[i] = out * outputGain_;
            if (++c == channels) {
                c = 0;
                if (++s.linePosition == s.delay) s.linePosition = 0;
                frameDone(threshold, release, s.chunkPeak[frame++]);
            }
        }
        s.channel = c;
        begin = end;
    }
}

}  // namespace aurelune
