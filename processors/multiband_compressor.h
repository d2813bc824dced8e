#pragma once
// MultibandCompressor: eight overlapping bands on a logarithmic scale, each
// turned back into a time signal and ridden by its own gain per channel.
//
//            +-> weight band 1 -> inverse FFT -> gain L/R (band 1) --+
//            +-> weight band 2 -> inverse FFT -> gain L/R (band 2) --+
//  block --> analysis                 ...                            (+)--> output ring
//  (1792     (2 forward FFTs)         ...                             |
//   frames)  +-> weight band 8 -> inverse FFT -> gain L/R (band 8) --+
//
// Bin k of 0..1023 sits at band position 0.9*log2(k) limited to 2..9; with
// integer part i and fraction phi it belongs with weight phi to band i and
// 1 - phi to band i - 1, so the weights of every bin add up to 1 and with all
// gains at 1.0 the output is the input. The mirror bin is 2047 - k.
//
// Gains: a band value beyond +-bandMaximumVolume pulls the gain 1/(D+1) of the
// way toward the gain that would have met the limit; every frame the gain then
// recovers the fraction bandAttackSpeed toward bandTargetGain (1.0).
//
// Units: bandMaximumVolume in 16-bit sample units; bandAttackSpeed per frame;
// bandDecaySpeed a dimensionless weight (1 ... 100). Latency 4096 values,
// processed and bypassed alike. Storage is all inside the object.

#include "processors/band_gain.h"
#include "settings/processor_settings.h"
#include "spectral/fft.h"
#include "spectral/spectral_block_processor.h"
#include "spectral/staggered_arrays.h"

namespace aurelune {

struct ChannelGains {
    double left;
    double right;
};

// What the band gains run with, slot by slot (slot 0 is carried, unused),
// taken from a ProcessorSettings record.
struct MultibandParameters {
    double maximumVolume[kBandSlots];  // sample units
    double attackSpeed[kBandSlots];    // per frame
    double decaySpeed[kBandSlots];     // weight 1 ... 100
};

MultibandParameters multibandParameters(const ProcessorSettings& settings);
// The band defaults of a fresh ProcessorSettings.
MultibandParameters defaultMultibandParameters();

class MultibandCompressor final : public SpectralBlockProcessor {
public:
    static constexpr int kFftSize = 2048;
    static constexpr int kOverlap = 256;
    static constexpr int kFrames = kFftSize - kOverlap;  // frames per block: 1792
    static constexpr int kHalfSize = 1024;
    static constexpr int kBandSlots = aurelune::kBandSlots;

    explicit MultibandCompressor(const KernelTable& kernels = activeKernels());

    void processBlock() override;

    // What the blocks run with; the owner sets it before it pushes values.
    // Starts at the band defaults.
    MultibandParameters parameters;

    // Published for the meters.
    ChannelGains bandGain[kBandSlots];
    double bandTargetGain[kBandSlots];

    // Band tables, fixed at construction.
    double bandPosition[kHalfSize];
    std::int32_t bandIndex[kHalfSize];

    // Working storage. The transforms read and write whole cache lines, so
    // every array starts on one; the spectra, the band copies and the band
    // weights that the inverse transforms read together lie on different
    // cache sets (see spectral/staggered_arrays.h).
    alignas(64) double leftFrame[kFftSize];
    alignas(64) double rightFrame[kFftSize];
    StaggeredArrays<8 + kBandSlots, kFftSize> transformArrays;
    double* const leftRe = transformArrays[0];
    double* const leftIm = transformArrays[1];
    double* const rightRe = transformArrays[2];
    double* const rightIm = transformArrays[3];
    double* const bandLeftRe = transformArrays[4];
    double* const bandLeftIm = transformArrays[5];
    double* const bandRightRe = transformArrays[6];
    double* const bandRightIm = transformArrays[7];
    alignas(64) double bandLeftTail[kBandSlots][kOverlap];
    alignas(64) double bandRightTail[kBandSlots][kOverlap];
    // Each band's time signal for the block.
    alignas(64) double bandLeftOut[kBandSlots][kFrames];
    alignas(64) double bandRightOut[kBandSlots][kFrames];
    alignas(64) double sumLeft[kFrames];
    alignas(64) double sumRight[kFrames];

    // Weight of every bin (k and its mirror 2047 - k) in each band, and the
    // parts of each band's inverse transform that only ever see exact zeros.
    double* const bandWeight[kBandSlots] = {
        transformArrays[8],  transformArrays[9],  transformArrays[10],
        transformArrays[11], transformArrays[12], transformArrays[13],
        transformArrays[14], transformArrays[15], transformArrays[16]};
    ZeroWeightGroups bandZeros[kBandSlots];

    // Runs the gain law of every band over the block's band signals, with
    // the kernel level's band control.
    void controlBands();
    // The band parameters of `parameters` with each band's target gain;
    // both versions of the gain control read them once per block, through this.
    void readBandParameters(BandParameters (&parameters)[kBandSlots]) const;
};

// The band-by-band loop of the gain control (the "plain" level's): reads
// bandLeftOut/bandRightOut and the band parameters (once), updates bandGain,
// writes sumLeft/sumRight. Every other level gives its bits.
void controlBandsPlain(MultibandCompressor& compressor);

}  // namespace aurelune
