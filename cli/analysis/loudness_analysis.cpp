#include "cli/analysis/loudness_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "cli/audio_files/audio_input.h"
#include "cli/base/cli_error.h"
#include "cli/base/run_listener.h"
#include "measurement/loudness_meter.h"
#include "measurement/loudness_range.h"
#include "measurement/true_peak_meter.h"

namespace aurelune::cli {
namespace {

constexpr double kFullScale = 32768.0;
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr double kPlusInfinity = std::numeric_limits<double>::infinity();

// Windows of BS.1770 / EBU R128, in tenths of a second (steps).
constexpr long long kMomentarySteps = 4;
constexpr long long kShortTermSteps = 30;

double decibels(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : kMinusInfinity; }

// 10 log10(numerator / denominator) of two powers; none when both are 0.
Measured powerRatioDb(double numerator, double denominator) {
    if (numerator <= 0.0 && denominator <= 0.0) return std::nullopt;
    if (denominator <= 0.0) return kPlusInfinity;
    if (numerator <= 0.0) return kMinusInfinity;
    return 10.0 * std::log10(numerator / denominator);
}

}  // namespace

struct LoudnessAnalyzer::State {
    State(int channelCount, int rate, bool floatInput)
        : truePeak(channelCount, rate, floatInput) {
        if (measurement::LoudnessMeter::measures(rate)) meter.emplace(channelCount, rate);
    }
    // None at a rate whose weighting filter is not defined: the loudness
    // figures are then not measurable, the others are measured as always.
    std::optional<measurement::LoudnessMeter> meter;
    measurement::TruePeakMeter truePeak;
    measurement::LoudnessRange range;
    int channels = 0;
    int sampleRate = 0;
    long long stepFrames = 1;
    long long frames = 0;
    long long framesInStep = 0;
    long long steps = 0;  // completed
    double maximumMomentary = kMinusInfinity;
    double maximumShortTerm = kMinusInfinity;

    struct Channel {
        double peak = 0;  // largest |value| in 16-bit units: 32768 is full scale
        long long fullScale = 0;
        double sum = 0;   // exact for 16-bit values
    };
    Channel channel[2];
    // Whole-stream sums, 16-bit units squared; mono counts as left = right.
    double sumLeftSquared = 0, sumRightSquared = 0, sumLeftRight = 0;
    LoudnessStep step;
};

namespace {

int checkedChannels(int channels) {
    if (channels < 1 || channels > 2)
        throw CliError("loudness is measured for mono and stereo only, not " +
                       std::to_string(channels) + " channels");
    return channels;
}

// A rate with a 100 ms step of at least one frame (the loudness itself
// needs more: see the meter).
int checkedRate(int sampleRate) {
    if (sampleRate < 16) throw CliError("cannot measure loudness at " + std::to_string(sampleRate) + " Hz");
    return sampleRate;
}

}  // namespace

LoudnessAnalyzer::LoudnessAnalyzer(int channels, int sampleRate, bool floatInput)
    : state_(std::make_unique<State>(checkedChannels(channels), checkedRate(sampleRate), floatInput)) {
    state_->channels = channels;
    state_->sampleRate = sampleRate;
    state_->stepFrames = std::max(1, sampleRate / 10);
}

LoudnessAnalyzer::~LoudnessAnalyzer() = default;

void LoudnessAnalyzer::add(const int16_t* samples, long long frames) { addFrames(samples, frames); }

void LoudnessAnalyzer::add(const float* samples, long long frames) { addFrames(samples, frames); }

namespace {

// A value in 16-bit units (full scale 32768).
int inUnits(int16_t value) { return value; }
double inUnits(float value) { return static_cast<double>(value) * kFullScale; }
bool atFullScale(int value) { return value == 32767 || value == -32768; }
bool atFullScale(double value) { return value >= 32767.0 || value <= -32768.0; }

}  // namespace

template <typename Sample>
void LoudnessAnalyzer::addFrames(const Sample* samples, long long frames) {
    State& s = *state_;
    while (frames > 0) {
        const long long count = std::min(frames, s.stepFrames - s.framesInStep);
        addWithinStep(samples, count);
        samples += count * s.channels;
        frames -= count;
        if (s.framesInStep == s.stepFrames) endStep();
    }
}

template <typename Sample>
void LoudnessAnalyzer::addWithinStep(const Sample* samples, long long frames) {
    State& s = *state_;
    if (s.meter) s.meter->add(samples, frames);
    s.truePeak.add(samples, frames);

    const int channels = s.channels;
    if constexpr (std::is_same_v<Sample, int16_t>) {
        addSixteenBit(samples, frames);
        return;
    }
    using Value = decltype(inUnits(Sample{}));
    Value peak[2] = {static_cast<Value>(s.channel[0].peak), static_cast<Value>(s.channel[1].peak)};
    long long fullScale[2] = {0, 0};
    // Integer sums of 16-bit values stay exact.
    using Sum = std::conditional_t<std::is_same_v<Value, int>, long long, double>;
    Sum sum[2] = {0, 0};
    double leftSquared = 0, rightSquared = 0, leftRight = 0;
    for (long long frame = 0; frame < frames; ++frame) {
        const Sample* values = samples + frame * channels;
        for (int c = 0; c < channels; ++c) {
            const Value value = inUnits(values[c]);
            peak[c] = std::max(peak[c], std::abs(value));
            fullScale[c] += atFullScale(value);
            sum[c] += value;
        }
        const double left = inUnits(values[0]);
        const double right = inUnits(values[channels - 1]);
        leftSquared += left * left;
        rightSquared += right * right;
        leftRight += left * right;
    }
    for (int c = 0; c < channels; ++c) {
        s.channel[c].peak = peak[c];
        s.channel[c].fullScale += fullScale[c];
        s.channel[c].sum += static_cast<double>(sum[c]);
        s.step.fullScaleSamples += fullScale[c];
    }
    s.sumLeftSquared += leftSquared;
    s.sumRightSquared += rightSquared;
    s.sumLeftRight += leftRight;
    s.step.sumLeftSquared += leftSquared;
    s.step.sumRightSquared += rightSquared;
    s.step.sumLeftRight += leftRight;
    s.frames += frames;
    s.framesInStep += frames;
}

// The same figures from 16-bit values in integers: every product and sum
// of a call (a step at most, below 2^45) is exact either way, so the values
// are those of the double arithmetic above, to the bit, and integer sums
// may be taken in any order, which lets the compiler use vector registers.
void LoudnessAnalyzer::addSixteenBit(const int16_t* samples, long long frames) {
    State& s = *state_;
    const int channels = s.channels;
    int peak[2] = {static_cast<int>(s.channel[0].peak), static_cast<int>(s.channel[1].peak)};
    long long fullScale[2] = {0, 0};
    long long sum[2] = {0, 0};
    long long leftSquared = 0, rightSquared = 0, leftRight = 0;
    if (channels == 2) {
        for (long long frame = 0; frame < frames; ++frame) {
            const int left = samples[2 * frame];
            const int right = samples[2 * frame + 1];
            peak[0] = std::max(peak[0], std::abs(left));
            peak[1] = std::max(peak[1], std::abs(right));
            fullScale[0] += atFullScale(left);
            fullScale[1] += atFullScale(right);
            sum[0] += left;
            sum[1] += right;
            leftSquared += left * left;
            rightSquared += right * right;
            leftRight += left * right;
        }
    } else {
        for (long long frame = 0; frame < frames; ++frame) {
            const int value = samples[frame];
            peak[0] = std::max(peak[0], std::abs(value));
            fullScale[0] += atFullScale(value);
            sum[0] += value;
            leftSquared += value * value;
        }
        rightSquared = leftRight = leftSquared;
    }
    for (int c = 0; c < channels; ++c) {
        s.channel[c].peak = peak[c];
        s.channel[c].fullScale += fullScale[c];
        s.channel[c].sum += static_cast<double>(sum[c]);
        s.step.fullScaleSamples += fullScale[c];
    }
    const double squares[3] = {static_cast<double>(leftSquared), static_cast<double>(rightSquared),
                               static_cast<double>(leftRight)};
    s.sumLeftSquared += squares[0];
    s.sumRightSquared += squares[1];
    s.sumLeftRight += squares[2];
    s.step.sumLeftSquared += squares[0];
    s.step.sumRightSquared += squares[1];
    s.step.sumLeftRight += squares[2];
    s.frames += frames;
    s.framesInStep += frames;
}

void LoudnessAnalyzer::endStep() {
    State& s = *state_;
    ++s.steps;
    double shortTerm = std::numeric_limits<double>::quiet_NaN();
    if (s.meter) {
        s.meter->endStep();
        const double momentary = s.meter->momentaryLufs();
        shortTerm = s.meter->shortTermLufs();
        // A window counts once the stream fills it; before that the meter
        // measures the part that has arrived against silence.
        if (s.steps >= kMomentarySteps) s.maximumMomentary = std::max(s.maximumMomentary, momentary);
        if (s.steps >= kShortTermSteps) {
            s.maximumShortTerm = std::max(s.maximumShortTerm, shortTerm);
            s.range.add(shortTerm);
        }
    }

    s.step.index = s.steps - 1;
    s.step.shortTermLufs = shortTerm;
    if (observer_) observer_(s.step);
    s.step = LoudnessStep{};
    s.framesInStep = 0;
}

LoudnessFigures LoudnessAnalyzer::finish() {
    State& s = *state_;
    s.truePeak.finish();
    LoudnessFigures f;
    f.channels = s.channels;
    f.sampleRate = s.sampleRate;
    f.frames = s.frames;

    const long long tenths = s.frames * 10;
    const bool momentaryFits = s.meter && tenths >= kMomentarySteps * s.sampleRate;
    const bool shortTermFits = s.meter && tenths >= kShortTermSteps * s.sampleRate;
    if (momentaryFits) {
        f.integratedLufs = s.meter->integratedLufs();
        f.gatingBlocks = s.meter->gatingBlocks();
        f.maximumMomentaryLufs = s.maximumMomentary;
    }
    if (shortTermFits) {
        f.maximumShortTermLufs = s.maximumShortTerm;
        f.loudnessRangeLu = s.range.rangeLu();
    }

    for (int c = 0; c < s.channels; ++c) {
        ChannelFigures channel;
        // Never below the sample peak, whatever the interpolation made of it.
        channel.truePeakDbtp =
            decibels(std::max(s.truePeak.peak(c), s.channel[c].peak / kFullScale));
        channel.samplePeakDbfs = decibels(s.channel[c].peak / kFullScale);
        channel.fullScaleSamples = s.channel[c].fullScale;
        if (s.frames > 0)
            channel.dcOffsetPercent =
                100.0 * s.channel[c].sum / static_cast<double>(s.frames) / kFullScale;
        f.channel.push_back(channel);
    }

    const double energy = std::sqrt(s.sumLeftSquared * s.sumRightSquared);
    if (energy > 0.0) f.correlation = s.sumLeftRight / energy;
    // (L+R)^2/4 and (L-R)^2/4 summed, from the three sums.
    const double midPower = (s.sumLeftSquared + 2.0 * s.sumLeftRight + s.sumRightSquared) / 4.0;
    const double sidePower =
        std::max(0.0, (s.sumLeftSquared - 2.0 * s.sumLeftRight + s.sumRightSquared) / 4.0);
    f.sideToMidDb = powerRatioDb(sidePower, midPower);
    f.monoLossDb = powerRatioDb((s.sumLeftSquared + s.sumRightSquared) / 2.0, midPower);
    return f;
}

double LoudnessFigures::truePeakDbtp() const {
    double peak = kMinusInfinity;
    for (const ChannelFigures& c : channel) peak = std::max(peak, c.truePeakDbtp);
    return peak;
}

long long LoudnessFigures::fullScaleSamples() const {
    long long count = 0;
    for (const ChannelFigures& c : channel) count += c.fullScaleSamples;
    return count;
}

namespace {

template <typename Sample>
LoudnessFigures measureInput(AudioInput& input, bool asFloat, RunListener* listener) {
    LoudnessAnalyzer analyzer(input.requireMonoOrStereo("measured"), input.sampleRate(), asFloat);
    const double rate = input.sampleRate();
    if (listener != nullptr && input.frames() > 0) listener->expect(static_cast<double>(input.frames()) / rate);
    constexpr int kBlockFrames = 32768;
    std::vector<Sample> block(static_cast<std::size_t>(kBlockFrames) * input.channels());
    for (;;) {
        int frames = 0;
        if constexpr (std::is_same_v<Sample, float>)
            frames = input.readFloat(block.data(), kBlockFrames);
        else
            frames = input.read(block.data(), kBlockFrames);
        analyzer.add(block.data(), frames);
        if (listener != nullptr) listener->advance(frames / rate);
        if (frames < kBlockFrames) break;
    }
    return analyzer.finish();
}

}  // namespace

LoudnessFigures analyzeFile(const std::string& path, RunListener* listener) {
    AudioInput input(path);
    if (listener != nullptr && !input.tagWarning().empty()) listener->warn(input.tagWarning());
    if (input.holdsMoreThan16Bits()) return measureInput<float>(input, true, listener);
    return measureInput<int16_t>(input, false, listener);
}

}  // namespace aurelune::cli
