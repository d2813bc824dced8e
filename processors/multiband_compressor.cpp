#include "processors/multiband_compressor.h"

#include <cmath>
#include <cstdint>

#include "processors/band_gain.h"
#include "spectral/fft.h"
#include "spectral/finite_values.h"

namespace aurelune {

namespace {

}  // namespace

MultibandParameters multibandParameters(const ProcessorSettings& s) {
    MultibandParameters p;
    for (int b = 0; b < kBandSlots; ++b) {
        p.maximumVolume[b] = s.bandMaximumVolume[b];
        p.attackSpeed[b] = s.bandAttackSpeed[b];
        p.decaySpeed[b] = s.bandDecaySpeed[b];
    }
    return p;
}

MultibandParameters defaultMultibandParameters() {
    MultibandParameters p;
    for (int b = 0; b < kBandSlots; ++b) {
        p.maximumVolume[b] = defaultBandMaximumVolume(b);
        p.attackSpeed[b] = defaultBandAttackSpeed(b);
        p.decaySpeed[b] = kDefaultBandDecaySpeed;
    }
    return p;
}

MultibandCompressor::MultibandCompressor(const KernelTable& kernels)
    : SpectralBlockProcessor(kOverlap, BlockKind::Spectral, kernels),
      parameters(defaultMultibandParameters()),
      bandGain{},
      bandTargetGain{},
      bandPosition{},
      bandIndex{},
      leftFrame{}, rightFrame{},
      transformArrays{},
      bandLeftTail{}, bandRightTail{},
      bandLeftOut{}, bandRightOut{},
      sumLeft{}, sumRight{},
      bandZeros{} {
    for (int b = 0; b < kBandSlots; ++b) {
        bandTargetGain[b] = 1.0;
        bandGain[b] = {1.0, 1.0};
    }

    const double log1024 = std::log(1024.0);
    for (int k = 0; k < kHalfSize; ++k) {
        double position = k >= 1 ? 9 * std::log(static_cast<double>(k)) / log1024 : 1.0;
        if (position < 2) position = 2;
        if (position > 9) position = 9;
        bandPosition[k] = position;
        bandIndex[k] = static_cast<std::int32_t>(position);
    }

    // Bin k of 0 ... 1023 with band index i and fraction phi belongs with
    // weight phi to band i and 1 - phi to band i - 1; its mirror is 2047 - k.
    for (int band = 0; band < kBandSlots; ++band) {
        for (int k = 0; k < kHalfSize; ++k) {
            double w;
            if (bandIndex[k] == band + 1) {
                w = 1 - (bandPosition[k] - bandIndex[k]);
            } else if (bandIndex[k] == band) {
                w = bandPosition[k] - bandIndex[k];
            } else {
                w = 0;
            }
            bandWeight[band][k] = w;
            bandWeight[band][lastBin - k] = w;
        }
        bandZeros[band] = findZeroWeightGroups(bandWeight[band]);
    }
}

// The band gains run frame by frame, every band and channel on its own
// recurrence; the bands' outputs are summed in band order, 1 to 8, as each
// frame's sum has always been formed.
void MultibandCompressor::controlBands() { kernels_.controlBands(*this); }

// Read once, at the start of the block's gain control, so the per-frame
// loop works from locals.
void MultibandCompressor::readBandParameters(BandParameters (&bands)[kBandSlots]) const {
    for (int band = 0; band < kBandSlots; ++band) {
        bands[band] = {parameters.maximumVolume[band], parameters.attackSpeed[band],
                       parameters.decaySpeed[band], bandTargetGain[band]};
    }
}

void controlBandsPlain(MultibandCompressor& mb) {
    constexpr int kFrames = MultibandCompressor::kFrames;
    BandParameters bands[kBandSlots];
    mb.readBandParameters(bands);
    double gainLeft[kBandSlots], gainRight[kBandSlots];
    for (int band = 1; band < kBandSlots; ++band) {
        gainLeft[band] = mb.bandGain[band].left;
        gainRight[band] = mb.bandGain[band].right;
    }
    for (int j = 0; j < kFrames; ++j) {
        double left = 0;
        double right = 0;
        for (int band = 1; band < kBandSlots; ++band) {
            left = left + bandGainStepLeft(mb.bandLeftOut[band][j], gainLeft[band], bands[band]);
            right = right + bandGainStepRight(mb.bandRightOut[band][j], gainRight[band], bands[band]);
        }
        mb.sumLeft[j] = left;
        mb.sumRight[j] = right;
    }
    for (int band = 1; band < kBandSlots; ++band) {
        mb.bandGain[band].left = gainLeft[band];
        mb.bandGain[band].right = gainRight[band];
    }
}

void MultibandCompressor::processBlock() {
    analyzeBlock(leftFrame, rightFrame, leftRe, leftIm, rightRe, rightIm);
    // A bin of weight 0 is exactly zero only when the spectrum is finite.
    const auto allFinite = kernels_.allFinite;
    const bool finite = allFinite(leftRe, kFftSize) && allFinite(leftIm, kFftSize) &&
                        allFinite(rightRe, kFftSize) && allFinite(rightIm, kFftSize);
    for (int band = 1; band < kBandSlots; ++band) {
        // The band's weighted copy of the spectra, transformed back (exchanged
        // arrays: the inverse) with the band arrays as the transform's work
        // space, and cross-faded with the band's own tails into its outputs.
        const ZeroWeightGroups* zeros = finite ? &bandZeros[band] : nullptr;
        synthesizeChannel(leftRe, leftIm, bandWeight[band], zeros, bandLeftRe, bandLeftIm,
                          bandLeftTail[band], bandLeftOut[band]);
        synthesizeChannel(rightRe, rightIm, bandWeight[band], zeros, bandRightRe, bandRightIm,
                          bandRightTail[band], bandRightOut[band]);
    }
    controlBands();
    appendInterleaved(sumLeft, sumRight, kFrames);
}

}  // namespace aurelune
