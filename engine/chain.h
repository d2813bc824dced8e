#pragma once
// Chain: one complete sound processor, everything it runs with and on.
//
//   x -> pre-amp -> stereo image -> multiband -> singleband -> post-amp -> y
//   mono: every value twice (as left and as right), the two results averaged
//   then, when the delivery stage is on, its gain and true-peak limiter over
//   the host's frames (processors/true_peak_limiter.h),
//   then dither (the chain's own generator, offsets -0.50 ... +0.49), clip to
//   16 bits, round half to even. With the delivery stage off (its settings'
//   defaults) the results are exactly those of the chain without it.
//
// Alongside: input and output peaks per channel of the last block (the input
// peak taken from a delay ring so it follows the output in time), the pacing
// of the meter refresh by cpuUsage, and the values published for the meters.
//
// Units: values are doubles in 16-bit sample units (full scale 32768), one
// interleaved sample each; latencies count values (a stereo frame is two; so
// is a mono frame, which runs through the chain twice).
//
// No settings record can leave the chain silent or noisy for good: a result
// that is not a finite number leaves it as silence (0.0), and at the end of
// every block each running state that is not a finite number (a gain, a peak,
// a statistic, the refresh pacing) returns to its start value, so sane
// settings bring the sound back at once.
//
// Construction allocates everything the chain will ever use; processing
// allocates nothing, takes no lock and does no I/O. A chain is used by one
// processing thread at a time; its settings record may be written from any
// thread while it processes (each field whole; a change takes effect within
// 256 values). Chains share nothing: any number may run at once.

#include <cstdint>
#include <memory>

#include "engine/dither_generator.h"
#include "processors/multiband_compressor.h"
#include "processors/singleband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "processors/true_peak_limiter.h"
#include "settings/processor_settings.h"
#include "spectral/kernel_table.h"

namespace aurelune {

// The meter values of a chain: what the configuration window's 25 meters show.
struct MeterValues {
    double inputPeak[2];   // left, right; sample units, largest |raw input| of the last block
    double outputPeak[2];  // left, right; sample units, after the post-amp, before dither
    double singleGain;     // the singleband compressor's gain, a factor
    ChannelGains bandGain[kBandSlots];   // per band 1 ... 8, factors
    double bandTargetGain[kBandSlots];   // per band 1 ... 8, factors
    StereoImageStatistics stereo;        // each 0 ... 1; stand still while not measured
    double deliveryGain;  // the delivery limiter's lowest gain of the last block, a factor (1 = none)
};

class Chain {
public:
    // Everything at its defaults, the band parameters included. Builds, in
    // this order, the stereo image processor, the multiband compressor, the
    // singleband compressor and the input-meter ring sized from their
    // latencies. Runs on `kernels` (spectral/kernel_table.h): the level chosen
    // at load unless told otherwise; every level gives the same bits.
    explicit Chain(const KernelTable& kernels = activeKernels());
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // The parameters in force.
    ProcessorSettings& settings() { return settings_; }
    const ProcessorSettings& settings() const { return settings_; }

    // Rewrites `frames` interleaved 16-bit frames of `channels` channels in
    // place (nothing for frames * channels <= 0). Any channel count other
    // than 1 runs one value per sample, meters alternating left and right.
    void process(std::int16_t* samples, std::int32_t frames, std::int32_t channels);

    // The same chain for other hosts: `frames` interleaved frames of values in
    // 16-bit sample units in, the chain's results before dither out (what
    // store() turns into 16-bit values). `in` may be `out`. For whole-number
    // inputs, process(in, out, ...) followed by store(out, ...) over the same
    // values gives the bits of process(samples, ...).
    void process(const double* in, double* out, std::int32_t frames, std::int32_t channels);
    void process(const float* in, double* out, std::int32_t frames, std::int32_t channels);

    // Dither (from this chain's generator, one draw per value in order), clip
    // to -32768 ... 32767 and round half to even: `count` results into `out`.
    // A non-number is stored as 0.
    void store(const double* results, std::int16_t* out, std::int64_t count);

    // The sample rate of what the chain processes, in Hz (44100 at
    // construction). Only the delivery stage depends on it: a change empties
    // its delay line.
    void setSampleRate(std::int32_t hz);
    std::int32_t sampleRate() const { return sampleRate_; }

    // The signal delay of the chain, in values, for the settings in force.
    std::int32_t latency() const;

    // The values published for the meters.
    MeterValues meters() const;

    // Whether the stereo image stage works out its four statistics (only the
    // window's meters show them; the sound is the same either way). On at
    // construction.
    void measureStereoImage(bool on) { stereo_->measuresImage = on; }

    // Meter refresh pacing: every block adds cpuUsage to an accumulator; a
    // refresh is due once it reaches 1.0, and taking it takes 1.0 off.
    bool meterRefreshDue() const { return refreshAccumulator_ >= 1.0; }
    void takeMeterRefresh() { refreshAccumulator_ = refreshAccumulator_ - 1.0; }
    double meterRefreshAccumulator() const { return refreshAccumulator_; }

    // The same block as process(samples, ...), computed value by value
    // through the stages' per-value operations, with every switch read at
    // every value. Slow; the reference the block path is checked against.
    void processValueByValue(std::int16_t* samples, std::int32_t frames, std::int32_t channels);

    // Position in the input-meter ring and the meter channel of the next value
    // (0 left, 1 right).
    std::int32_t meterRingPosition() const { return ringPosition_; }
    int meterChannel() const { return channel_; }

    // The three processors, for tests and measurements of a stage on its own.
    StereoImageProcessor& stereoImage() { return *stereo_; }
    MultibandCompressor& multiband() { return *multi_; }
    SinglebandCompressor& singleband() { return *single_; }
    TruePeakLimiter& delivery() { return *delivery_; }

private:
    struct ChunkSettings;

    void beginBlock(std::int32_t channels);
    void endBlock();
    // Every running state that is not a finite number back to its start
    // value (gains 1.0, peaks and statistics 0.0); see chain.cpp.
    void recoverRunningState();
    ChunkSettings readChunkSettings();
    template <typename Input>
    void meterInput(const Input* input, int count, bool mono, std::int32_t length, double pre,
                    double* s);
    template <typename Input>
    void runChunk(const Input* input, int count, bool mono, double* s);
    template <typename Input, typename Deliver>
    void runBlock(const Input* input, std::int32_t frames, std::int32_t channels, Deliver&& deliver);
    template <typename Input>
    void processValues(const Input* in, double* out, std::int32_t frames, std::int32_t channels);
    double processValue(double x);
    void storeChunk(const double* results, int count, std::int16_t* out);
    void deliver(double* results, int count);

    const KernelTable& kernels_;
    ProcessorSettings settings_;
    std::unique_ptr<StereoImageProcessor> stereo_;
    std::unique_ptr<MultibandCompressor> multi_;
    std::unique_ptr<SinglebandCompressor> single_;
    std::unique_ptr<TruePeakLimiter> delivery_;
    std::int32_t sampleRate_ = 44100;
    std::int32_t ringSize_;
    std::unique_ptr<float[]> ring_;  // raw input values of past calls

    std::int32_t channelCount_ = 2;
    int channel_ = 0;                // meter channel of the next value
    std::int32_t ringPosition_ = 0;
    double inputPeak_[2] = {0.0, 0.0};
    double outputPeak_[2] = {0.0, 0.0};
    double refreshAccumulator_ = 0.0;
    double deliveryGain_ = 1.0;
    DitherGenerator dither_;
};

// The signal delay, in values, of a chain running with `settings` at
// `sampleRate` Hz: the stereo image stage's 4096 when it processes (2048 when
// it only delays), plus the multiband stage's 4096 when it processes or
// delays, plus twice the delivery limiter's look-ahead in frames when it is on
// (2 (2 L + 127), L = the rate / 1000: 430 at 44.1 kHz, 446 at 48 kHz). The
// singleband stage adds none. A host that compensates the delay of frames of
// two channels (or of mono frames) shifts by half of this.
std::int32_t chainLatency(const ProcessorSettings& settings, std::int32_t sampleRate = 44100);

// The delivery limiter's parameters for `settings` (dB, dBTP and ms turned
// into a factor, sample units and seconds), as a chain runs it.
TruePeakLimiterParameters deliveryParameters(const DeliverySettings& settings);

}  // namespace aurelune
