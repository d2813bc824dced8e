// Analysis and synthesis of the spectral block engine.
//
// Analysis frame (fftSize frames per channel, time order):
//   [0, overlap)          the last `overlap` frames of the previous block
//   [overlap, fftSize)    the current block's frames
// tapered over `overlap` frames at both ends by max(j/overlap, 0.1).
//
// Synthesis emits fftSize - overlap frames that start `overlap` frames before
// the current block. Over the first `overlap` of them the new frame fades in
// with weight min(10*j/overlap, 1) while the previous frame's tail fades out
// with min(10 - 10*j/overlap, 1); together with the taper this gives back the
// input times (overlap-1)/overlap over most of the region and 1.0 elsewhere.

#include <algorithm>

#include "spectral/analysis_frames.h"
#include "spectral/fft.h"
#include "spectral/kernel_table.h"
#include "spectral/spectral_block_processor.h"
#include "spectral/staggered_arrays.h"

namespace aurelune {

namespace {

constexpr int kTransformSize = 2048;  // the length fftWeighted transforms

bool isPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

void SpectralBlockProcessor::analyzeBlock(double* leftFrame, double* rightFrame, double* leftRe,
                                          double* leftIm, double* rightRe,
                                          double* rightIm) {
    const int n = fftSize;
    // The 2048-point frames are built on the stack and transformed straight
    // into the spectrum arrays; other sizes are built in place.
    const bool outOfPlace = n == kTransformSize;
    // Each frame off the cache sets of the spectrum it is transformed into.
    alignas(64) double frames[2 * (kTransformSize + kSetSpanDoubles)];
    double* frameLeft = staggeredFrom(frames, leftRe, 8);
    double* frameRight = staggeredFrom(frames + kTransformSize + kSetSpanDoubles, rightRe, 8);
    double* tapedLeft = outOfPlace ? frameLeft : leftRe;
    double* tapedRight = outOfPlace ? frameRight : rightRe;

    // The kernels take whole vectors of frames; other shapes go the plain way.
    const bool kernelFrames = outOfPlace && overlap % 4 == 0 && (blockLength / 2) % 4 == 0;
    (kernelFrames ? kernels_.analysisFrames : buildAnalysisFramesPlain)(
        inputBlock, blockLength, overlap, n, taper(), leftFrame, rightFrame, tapedLeft, tapedRight);
    if (outOfPlace) {
        // Real frames: the imaginary parts are zeros.
        const TwiddleFactors w = twiddleFactors();
        kernels_.transform(nullptr, frameLeft, nullptr, leftIm, leftRe, w.re, w.im);
        kernels_.transform(nullptr, frameRight, nullptr, rightIm, rightRe, w.re, w.im);
    } else {
        std::fill(leftIm, leftIm + n, 0.0);
        std::fill(rightIm, rightIm + n, 0.0);
        forwardTransform(leftRe, leftIm);
        forwardTransform(rightRe, rightIm);
    }
}

void buildAnalysisFramesPlain(const double* input, int blockLength, int overlap, int n,
                              const double* taper, double* leftFrame, double* rightFrame,
                              double* tapedLeft, double* tapedRight) {
    for (int i = 0; i < blockLength; i += 2) {
        leftFrame[i / 2] = input[i];
        rightFrame[i / 2] = input[i + 1];
    }
    // The overlap saved by the previous block, kept backwards at the top.
    for (int j = 0; j < overlap; ++j) {
        tapedLeft[j] = leftFrame[n - 1 - j];
        tapedRight[j] = rightFrame[n - 1 - j];
    }
    // (overlap + blockLength / 2 = n: every position is written.)
    for (int j = 0; j < blockLength / 2; ++j) {
        tapedLeft[overlap + j] = leftFrame[j];
        tapedRight[overlap + j] = rightFrame[j];
    }
    // Save this block's last `overlap` frames for the next block.
    for (int j = 0; j < overlap; ++j) {
        leftFrame[n - 1 - j] = leftFrame[n - 2 * overlap + j];
        rightFrame[n - 1 - j] = rightFrame[n - 2 * overlap + j];
    }
    for (int j = 0; j < overlap; ++j) {
        const double w = taper[j];
        tapedLeft[j] = tapedLeft[j] * w;
        tapedLeft[n - 1 - j] = tapedLeft[n - 1 - j] * w;
        tapedRight[j] = tapedRight[j] * w;
        tapedRight[n - 1 - j] = tapedRight[n - 1 - j] * w;
    }
}

void SpectralBlockProcessor::prepareWindows() {
    if (windowOverlap_ == overlap || overlap > kFadeCapacity) return;
    const bool powerOfTwo = isPowerOfTwo(overlap);
    const double perOverlap = 1.0 / overlap;  // exact when overlap is a power of two
    for (int j = 0; j < overlap; ++j) {
        double w = static_cast<double>(j) / overlap;
        if (w < 0.1) w = 0.1;
        taper_[j] = w;
        const double e = powerOfTwo ? 10.0 * j * perOverlap : 10.0 * j / overlap;
        const double f = 10.0 - e;
        fadeIn_[j] = e > 1.0 ? 1.0 : e;
        fadeOut_[j] = f > 1.0 ? 1.0 : f;
    }
    windowOverlap_ = overlap;
}

const double* SpectralBlockProcessor::taper() {
    prepareWindows();
    return taper_;
}

const double* SpectralBlockProcessor::fadeIn() {
    prepareWindows();
    return fadeIn_;
}

const double* SpectralBlockProcessor::fadeOut() {
    prepareWindows();
    return fadeOut_;
}

// Whether the synthesis can run its output step inside the last pass of the
// transform: 2048 points, a power-of-two scale and overlap of 4 ... 1024.
bool SpectralBlockProcessor::fusedSynthesis() const {
    return fftSize == kTransformSize && isPowerOfTwo(outputScale) && isPowerOfTwo(overlap) &&
           overlap >= 4 && overlap <= kTransformSize / 2;
}

void SpectralBlockProcessor::synthesizeChannel(const double* re, const double* im,
                                               const double* weights,
                                               const ZeroWeightGroups* zeros, double* workA,
                                               double* workB, double* tail, double* out) {
    if (!fusedSynthesis()) {
        // The weighted copy, transformed back in place, then the ordinary
        // output step on the real parts.
        for (int k = 0; k < fftSize; ++k) {
            workA[k] = weights ? re[k] * weights[k] : re[k];
            workB[k] = weights ? im[k] * weights[k] : im[k];
        }
        inverseTransform(workA, workB);
        emitChannel(workA, tail, out);
        return;
    }
    const TimeOutput to{fadeIn(), fadeOut(), overlap, 1.0 / outputScale, tail, out};
    // Exchanged arrays: the inverse transform, times n.
    const TwiddleFactors w = twiddleFactors();
    kernels_.transformToTime(re, im, weights, workA, workB, w.re, w.im, zeros, to);
}

void SpectralBlockProcessor::synthesizeBlock(double* leftRe, double* leftIm, double* rightRe,
                                             double* rightIm, double* leftTail,
                                             double* rightTail, bool toRing, double* leftOut,
                                             double* rightOut) {
    // At 2048 points the inverse transforms go to the stack, the output step
    // runs inside their last pass, and the spectra are left as they were;
    // other sizes are transformed in place.
    if (fusedSynthesis()) {
        const double* in = fadeIn();
        const double* out = fadeOut();
        const double scale = 1.0 / outputScale;
        // The transform's work arrays off the cache sets of the spectra.
        alignas(64) double work[2 * (kTransformSize + kSetSpanDoubles)];
        double* workA = staggeredFrom(work, leftRe, 4);
        double* workB = staggeredFrom(work + kTransformSize + kSetSpanDoubles, leftRe, 25);
        alignas(64) double ownLeft[kTransformSize];
        alignas(64) double ownRight[kTransformSize];
        double* outLeft = toRing ? ownLeft : leftOut;
        double* outRight = toRing ? ownRight : rightOut;
        const TwiddleFactors w = twiddleFactors();
        kernels_.transformToTime(leftRe, leftIm, nullptr, workA, workB, w.re, w.im, nullptr,
                                 TimeOutput{in, out, overlap, scale, leftTail, outLeft});
        kernels_.transformToTime(rightRe, rightIm, nullptr, workA, workB, w.re, w.im, nullptr,
                                 TimeOutput{in, out, overlap, scale, rightTail, outRight});
        if (toRing) appendInterleaved(outLeft, outRight, fftSize - overlap);
        return;
    }
    inverseTransform(leftRe, leftIm);
    inverseTransform(rightRe, rightIm);
    emitSynthesis(leftRe, rightRe, leftTail, rightTail, toRing, leftOut, rightOut);
}

void SpectralBlockProcessor::emitSynthesis(const double* leftRe, const double* rightRe,
                                           double* leftTail, double* rightTail, bool toRing,
                                           double* leftOut, double* rightOut) {
    if (!toRing) {
        emitChannel(leftRe, leftTail, leftOut);
        emitChannel(rightRe, rightTail, rightOut);
        return;
    }
    // Each channel's frames, then interleaved into the ring.
    double left[kInputCapacity / 2], right[kInputCapacity / 2];  // fftSize - overlap frames
    emitChannel(leftRe, leftTail, left);
    emitChannel(rightRe, rightTail, right);
    appendInterleaved(left, right, fftSize - overlap);
}

void SpectralBlockProcessor::emitChannel(const double* time, double* tail, double* out) {
    const int n = fftSize;
    const double* in = fadeIn();
    const double* outgoing = fadeOut();
    // Dividing by a power of two only moves the exponent, so multiplying by
    // the exact reciprocal gives the same bits without a division per value.
    const bool powerOfTwo = isPowerOfTwo(outputScale);
    const double perScale = 1.0 / outputScale;
    for (int j = 0; j < overlap; ++j) {
        // (e'x + f't and f't + e'x are the same sum: addition commutes exactly.)
        const double sum = in[j] * time[j] + outgoing[j] * tail[j];
        out[j] = powerOfTwo ? sum * perScale : sum / outputScale;
    }
    for (int j = overlap; j < n - overlap; ++j) out[j] = time[j] * perScale;
    for (int j = 0; j < overlap; ++j) tail[j] = time[n - overlap + j];
}

}  // namespace aurelune
