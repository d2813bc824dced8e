#pragma once
// Loudness and level figures of one stream of 16-bit frames, measured as it
// goes by, in constant memory whatever its length.
//
// Loudness (integrated, momentary and short-term) is measured to ITU-R
// BS.1770-4 / EBU R128 (Tech 3341) by loudness_meter.h, with the histogram
// form of the gating so that an hour costs what a minute does; the loudness
// range is taken from its short-term values (loudness_range.h), the true peak
// from an oversampled stream (true_peak_meter.h). A mono stream is one
// channel of weight 1, as a loudness meter measures a mono file. Everything
// else is plain arithmetic on the integer values:
//
//   sample peak      largest |value| / 32768, in dBFS
//   full scale       values of 32767 or -32768, the two ends of the 16-bit range
//   DC offset        the mean value, in percent of full scale
//   correlation      sum(L*R) / sqrt(sum(L*L) * sum(R*R)), +1 mono, -1 inverted
//   side to mid      power of (L-R)/2 over power of (L+R)/2, in dB
//   mono loss        power of L and R (their mean) over the power of the
//                    downmix (L+R)/2, in dB: what a mono listener misses
//
// A mono stream counts as two identical channels for the stereo figures, as
// a player sends it to both speakers (correlation 1, no side, no mono loss).
// A figure that the stream cannot give (a window longer than the file, the
// loudness range or correlation of silence) is "not measurable" (no value).
// Silence measures -infinity where a level is asked for. Below
// measurement::LoudnessMeter::kLowestRate (3364 Hz), where BS.1770's
// weighting filter has no counterpart, the loudness figures are not
// measurable and the rest are measured as at any rate.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measurement/loudness_meter.h"

namespace aurelune::cli {

class RunListener;

// No value: not measurable. A value may be -infinity (silence).
using Measured = std::optional<double>;

struct ChannelFigures {
    double truePeakDbtp = 0.0;
    double samplePeakDbfs = 0.0;
    long long fullScaleSamples = 0;
    Measured dcOffsetPercent;  // none for an empty stream
};

struct LoudnessFigures {
    int channels = 0;
    int sampleRate = 0;
    long long frames = 0;
    Measured integratedLufs;
    Measured loudnessRangeLu;
    Measured maximumMomentaryLufs;  // 400 ms windows, every 100 ms
    Measured maximumShortTermLufs;  // 3 s windows, every 100 ms
    std::vector<ChannelFigures> channel;  // one per channel of the stream
    Measured correlation;
    Measured sideToMidDb;
    Measured monoLossDb;
    // The gating blocks the integrated loudness was taken from, so that
    // several files can be gated as one (an album's loudness).
    measurement::GatingBlocks gatingBlocks;

    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0; }
    // The larger true peak of the channels.
    double truePeakDbtp() const;
    long long fullScaleSamples() const;
};

// What one 100 ms step of the stream looked like, for a picture over time.
struct LoudnessStep {
    long long index = 0;        // steps of 100 ms (sample rate / 10 frames) from the start
    double shortTermLufs = 0;   // of the 3 s up to the end of this step (-inf: silence,
                                // NaN: not measurable at the stream's rate)
    double sumLeftSquared = 0;  // the step's own sums, in 16-bit units squared
    double sumRightSquared = 0;
    double sumLeftRight = 0;
    long long fullScaleSamples = 0;
};

class LoudnessAnalyzer {
public:
    // Throws CliError for a rate it cannot measure (below 16 Hz) or when the
    // resampler cannot be set up. An analyzer takes either 16-bit frames or, with
    // floatInput, floats (full scale 1.0, values beyond it measured as they
    // are).
    LoudnessAnalyzer(int channels, int sampleRate, bool floatInput = false);
    ~LoudnessAnalyzer();
    LoudnessAnalyzer(const LoudnessAnalyzer&) = delete;
    LoudnessAnalyzer& operator=(const LoudnessAnalyzer&) = delete;

    // Called at the end of every 100 ms step, from add().
    void onStep(std::function<void(const LoudnessStep&)> observer) { observer_ = std::move(observer); }

    // Interleaved frames of the stream's channel count.
    void add(const int16_t* samples, long long frames);
    void add(const float* samples, long long frames);

    // Ends the stream (add() must not follow) and gives its figures.
    LoudnessFigures finish();

private:
    template <typename Sample>
    void addFrames(const Sample* samples, long long frames);
    template <typename Sample>
    void addWithinStep(const Sample* samples, long long frames);
    void addSixteenBit(const int16_t* samples, long long frames);
    void endStep();

    struct State;
    std::unique_ptr<State> state_;
    std::function<void(const LoudnessStep&)> observer_;
};

// Measures a whole file (mono or stereo) through AudioInput: a file of more
// than 16 bits (24-bit or floating point PCM, a lossy codec) as the values it
// holds, a 16-bit one as its 16-bit values. A `listener` hears of the file's
// length once it is open and of every block read.
LoudnessFigures analyzeFile(const std::string& path, RunListener* listener = nullptr);

}  // namespace aurelune::cli
