#pragma once
// SpectralBlockProcessor: the block engine under the two spectral processors.
//
// It turns the interleaved per-value stream of the pipeline (left, right,
// left, ...) into blocks of `blockLength` values, runs processBlock() on each
// complete block that was latched as enabled at its first value, and hands
// values back one at a time with a fixed delay. Three paths share the rings:
//
//   processed: processBlock() appends blockLength values to outputRing at the
//              block's last push; delay blockLength + 2*overlap values;
//   bypass:    ("always delay") the input is copied to outputRing from a tap
//              2*overlap values behind (0 when 2*overlap == blockLength);
//   dry:       a delayed copy of the input that pullSample(true) subtracts,
//              so the output is only what the processor changed.
//
// Delays in values (pushes and pulls in lockstep):
//   configuration        processed  bypass  dry   latency
//   multiband             4096       4096   4096   4096
//   stereo image          4096       2048   4096   2048
//
// The analysis/synthesis helpers turn a block into two 2048-bin spectra over
// a frame that reaches `overlap` frames back, and spectra back into
// blockLength/2 frames cross-faded with the previous frame's tail; see
// analyzeBlock/synthesizeBlock. All storage lives in the object; nothing is
// allocated after construction.

#include <cstdint>

#include "spectral/kernel_table.h"

namespace aurelune {

class SpectralBlockProcessor {
public:
    static constexpr int kInputCapacity = 4096;
    static constexpr int kOutputCapacity = 4096;
    static constexpr int kDryCapacity = 8192;

    // What a block goes through: the base class passes its blocks through
    // unchanged; a spectral processor analyses and synthesises them, which
    // delays its processed path by two overlaps more.
    enum class BlockKind { PassThrough, Spectral };

    // The base configuration: 2048-point frames, overlap 256, blocks passed
    // through. Runs its transforms and frames on `kernels` (the level chosen
    // at load unless told otherwise).
    explicit SpectralBlockProcessor(const KernelTable& kernels = activeKernels());
    virtual ~SpectralBlockProcessor() = default;

    SpectralBlockProcessor(const SpectralBlockProcessor&) = delete;
    SpectralBlockProcessor& operator=(const SpectralBlockProcessor&) = delete;

    // Stores one input value; `enabled` matters only at a block's first value.
    void pushSample(double value, bool enabled);
    // One output value; 0.0 until the first block is complete.
    double pullSample(bool difference);
    // A run of values through the processor in place: for each value in
    // order, exactly pushSample(values[i], enabled) and then
    // values[i] = pullSample(difference), with the ring indices held in
    // locals between the block completions.
    void processRun(double* values, int count, bool enabled, bool difference);
    // Appends one value to the output ring (for processBlock implementations).
    void appendOutput(double value);
    // appendOutput(left[j]), then appendOutput(right[j]), for j = 0 ... frames-1.
    void appendInterleaved(const double* left, const double* right, int frames);

    // Called with inputBlock[0 .. blockLength-1] complete; must append exactly
    // blockLength values. The base version passes the block through unchanged.
    virtual void processBlock();

    // The transform on this processor's size, in place, on its kernel level
    // (see spectral/fft.h): forward, and inverse times fftSize.
    void forwardTransform(double* real, double* imag) const;
    void inverseTransform(double* real, double* imag) const;

    // Frame buffers, spectra and tails are the caller's own arrays:
    // frames and spectra fftSize doubles, tails `overlap` doubles, outputs
    // at least fftSize - overlap doubles (used only when toRing is false).
    // synthesizeBlock may use the spectrum arrays as its workspace: treat
    // them as spent afterwards.
    void analyzeBlock(double* leftFrame, double* rightFrame, double* leftRe, double* leftIm,
                      double* rightRe, double* rightIm);
    void synthesizeBlock(double* leftRe, double* leftIm, double* rightRe, double* rightIm,
                         double* leftTail, double* rightTail, bool toRing, double* leftOut,
                         double* rightOut);
    // The part of synthesizeBlock after its two inverse transforms, for a
    // caller that has run them itself: leftRe/rightRe hold fftSize times the
    // real parts of the inverse transforms.
    void emitSynthesis(const double* leftRe, const double* rightRe, double* leftTail,
                       double* rightTail, bool toRing, double* leftOut, double* rightOut);
    // emitSynthesis for one channel into `out` (toRing false): `time` holds
    // fftSize times the real parts of the inverse transform.
    void emitChannel(const double* time, double* tail, double* out);
    // Whether synthesizeBlock/synthesizeChannel run their output step inside
    // the last pass of the transform (the product's 2048-point sizes).
    bool fusedSynthesis() const;
    // One channel of a weighted synthesis, the way synthesizeBlock treats
    // each channel with toRing false, for a spectrum that stays as it was:
    // the inverse transform of (re[k] * weights[k]) + i*(im[k] * weights[k])
    // (no weighting for null weights), cross-faded with `tail` into
    // out[0 .. fftSize - overlap - 1], and the tail kept. `zeros` (may be
    // null) marks butterfly groups fed only by bins of weight 0 (finite
    // spectra only). work: two arrays of fftSize doubles, spent afterwards.
    void synthesizeChannel(const double* re, const double* im, const double* weights,
                           const struct ZeroWeightGroups* zeros, double* workA, double* workB,
                           double* tail, double* out);

    // Configuration, worked out at construction from the overlap and the
    // block kind (fftSize 2048 throughout):
    //   blockLength      = 2 * (fftSize - overlap)      values per block
    //   tap delay        = 2 * overlap mod blockLength  (the bypass tap)
    //   processed delay  = blockLength + 2 * overlap    (spectral) or blockLength
    //   bypass delay     = blockLength + tap delay
    //   latency          = the bypass delay (spectral) or the processed delay
    //   output ring      = blockLength + 2 long, read one place behind its start
    //   dry ring         = kDryRingLength long, written ahead of its reads so
    //                      that the dry copy trails by the processed delay
    std::int32_t latency;
    std::int32_t log2FftSize;
    std::int32_t fftSize;
    std::int32_t outputScale;
    std::int32_t overlap;
    std::int32_t lastBin;
    std::int32_t halfSize;
    std::int32_t blockLength;
    std::int32_t outputRingLength;
    std::int32_t dryRingLength;

    // Running state.
    bool enableLatch;
    alignas(64) double inputBlock[kInputCapacity];
    alignas(64) double outputRing[kOutputCapacity];
    alignas(64) double dryRing[kDryCapacity];
    std::int32_t blockPosition;
    std::int32_t outputWriteIndex;
    std::int32_t dryWriteIndex;
    std::int32_t outputReadIndex;
    std::int32_t dryReadIndex;
    std::int32_t primed;

protected:
    // A subclass's configuration (see above).
    SpectralBlockProcessor(std::int32_t overlapValues, BlockKind kind, const KernelTable& kernels);

    const KernelTable& kernels_;

private:

    // The analysis taper max(j/overlap, 0.1) and the cross-fade weights of
    // the synthesis, e' (new frame in) and f' (previous tail out), for each
    // frame of the overlap, worked out once for the overlap in use.
    const double* taper();
    const double* fadeIn();
    const double* fadeOut();
    void prepareWindows();
    std::int32_t windowOverlap_ = 0;
    // Every overlap a configuration can have (2 * overlap <= blockLength <= 4096).
    static constexpr int kFadeCapacity = kInputCapacity / 2;
    alignas(64) double taper_[kFadeCapacity] = {};
    alignas(64) double fadeIn_[kFadeCapacity] = {};
    alignas(64) double fadeOut_[kFadeCapacity] = {};
};

// The per-value operations are inline: the pipeline calls them for every
// value and stage. Every index stays inside its ring, so "+1, wrap at the length" is the
// modulo the rings are defined with, without a division per value.
inline void SpectralBlockProcessor::pushSample(double value, bool enabled) {
    int tap = blockPosition - 2 * overlap;  // (position - 2*overlap) mod blockLength
    if (tap < 0) tap += blockLength;

    if (blockPosition == 0) enableLatch = enabled;

    inputBlock[blockPosition] = value;
    ++blockPosition;

    // Read after the store: with 2*overlap == blockLength the tap is this very value.
    dryRing[dryWriteIndex] = inputBlock[tap];
    if (++dryWriteIndex >= dryRingLength) dryWriteIndex = 0;

    if (enableLatch) {
        if (blockPosition >= blockLength) processBlock();
    } else {
        outputRing[outputWriteIndex] = inputBlock[tap];
        if (++outputWriteIndex >= outputRingLength) outputWriteIndex = 0;
    }

    if (blockPosition >= blockLength) {
        blockPosition = 0;
        primed = 1;
    }
}

inline double SpectralBlockProcessor::pullSample(bool difference) {
    if (!primed) return 0.0;
    double result = outputRing[outputReadIndex];
    if (difference) result = result - dryRing[dryReadIndex];
    if (++outputReadIndex >= outputRingLength) outputReadIndex = 0;
    if (++dryReadIndex >= dryRingLength) dryReadIndex = 0;
    return result;
}

inline void SpectralBlockProcessor::appendOutput(double value) {
    outputRing[outputWriteIndex] = value;
    if (++outputWriteIndex >= outputRingLength) outputWriteIndex = 0;
}

inline void SpectralBlockProcessor::appendInterleaved(const double* left, const double* right,
                                                      int frames) {
    // The index in a local: the ring stores cannot move it. Frames that fit
    // whole before the end of the ring go without a check per value.
    std::int32_t w = outputWriteIndex;
    const std::int32_t length = outputRingLength;
    int j = 0;
    while (j < frames) {
        int fit = (length - w) / 2;
        if (fit > frames - j) fit = frames - j;
        if (fit > 0) {
            double* const ring = outputRing + w;
            for (int k = 0; k < fit; ++k) {
                ring[2 * k] = left[j + k];
                ring[2 * k + 1] = right[j + k];
            }
            j += fit;
            w += 2 * fit;
            if (w >= length) w = 0;
            continue;
        }
        // One place left before the end: this frame wraps between its values.
        outputRing[w] = left[j];
        if (++w >= length) w = 0;
        outputRing[w] = right[j];
        if (++w >= length) w = 0;
        ++j;
    }
    outputWriteIndex = w;
}

}  // namespace aurelune
