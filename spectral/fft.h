#pragma once
// The one transform of the spectral engine: a radix-2, decimation-in-time,
// in-place complex FFT over separate real and imaginary arrays of doubles.
//
// Convention: forward, unnormalised, negative exponent,
//     X[k] = sum over n of x[n] * exp(-2*pi*i*n*k/N),
// bins in natural order (k = 0 is DC, k = N/2 Nyquist, k > N/2 the negative
// frequencies). The inverse is not scaled either:
//     inverseFft(forwardFft(x)) = N * x.
// It is the forward butterflies run on the exchanged arrays (the forward
// transform of i*conj(X) is N times the conjugate of the inverse, times i),
// which is what the kernels below mean where they take the imaginary array
// first: given (real, imag) in that order they run the inverse.
//
// pi is taken as 3.1415926536 and the twiddle factors come from a running
// complex recurrence, not a table; both are part of the pinned arithmetic.

#include "spectral/kernel_table.h"

namespace aurelune {

constexpr double kPi = 3.1415926536;

// Builds the tables the transforms use (factors, permutation pairs) and asks
// the processor which vector path it takes. Called at load by every spectral
// processor, so the audio thread never builds them (nor waits on their
// one-time initialisation).
void prepareTransforms();

// The 2^log2Size complex values real[k] + i*imag[k], transformed in place:
// forward, and inverse times N. 2048 points run on `kernels`; other sizes the
// plain way.
void forwardFft(double* real, double* imag, int log2Size,
                const KernelTable& kernels = activeKernels());
void inverseFft(double* real, double* imag, int log2Size,
                const KernelTable& kernels = activeKernels());

// The 2048-point transform of the weighted copy of a spectrum, out of place:
// transforms (sourceReal[k] * weights[k]) + i*(sourceImag[k] * weights[k])
// into real/imag, leaving the source alone. The products are exactly those
// of copying the arrays and multiplying them in place, so the result is the
// bits of that copy through forwardFft(). A null `weights` copies unweighted; with
// null `weights`, a null `sourceImag` stands for imaginary parts of 0.0.
void fftWeighted(const double* sourceImag, const double* sourceReal, const double* weights,
                 double* imag, double* real);

// Where a weight table leaves a weighted 2048-point transform nothing but
// exact zeros to work on: a bin of weight 0 is exactly zero, and so is every
// butterfly group fed only by such bins. Worked out once per table.
struct ZeroWeightGroups {
    bool firstPasses[128];  // per group of 16 bins read by one step of the first two passes
    bool span16[128];       // per group of passes 3 and 4
    bool span64[32];        // passes 5 and 6
    bool span256[8];        // passes 7 and 8
};
ZeroWeightGroups findZeroWeightGroups(const double* weights);

// Where an inverse 2048-point transform of the synthesis puts its result.
// Of the transform only the imaginary outputs are used, N times the real part
// of the inverse (the synthesis keeps nothing else). Output position j:
//   j <  overlap:        out[j] = (fadeIn[j] * t[j] + fadeOut[j] * tail[j]) * scale
//   j <  N - overlap:    out[j] = t[j] * scale
//   j >= N - overlap:    tail[j - (N - overlap)] = t[j]   (unscaled, for the next frame)
// overlap is a multiple of 4 from 4 to N/2; the old tail is read before it is
// rewritten.
struct TimeOutput {
    const double* fadeIn;
    const double* fadeOut;
    int overlap;
    double scale;
    double* tail;
    double* out;
};

// The inverse of the (weighted) spectrum straight into the synthesis output:
// the same transform as fftWeighted(sourceImag, sourceReal, weights, ...)
// followed by the output step above on its imaginary outputs, bit for bit.
// `zeros` (may be null) marks the groups to skip: a skipped group would only
// have combined zeros into zeros, so every non-zero result is the same to the
// bit (a zero may come out with the other sign). Only for finite source
// spectra: a weight of 0 times an infinity is not zero.
// workImag/workReal: 2048 doubles each, left holding nothing useful.
void fftToTime(const double* sourceImag, const double* sourceReal, const double* weights,
               const ZeroWeightGroups* zeros, double* workImag, double* workReal,
               const TimeOutput& to);

// The twiddle factors of every stage of the 2048-point transform, as the
// vector transforms take them: stage s (half = 2^(s-1)) at offset half - 1.
struct TwiddleFactors {
    const double* re;
    const double* im;
};
TwiddleFactors twiddleFactors();

// The forward butterflies without wide vectors, in place, any size (imaginary
// array first: with the arrays exchanged, the inverse times N).
void fftBaseline(double* imag, double* real, int log2Size);

// The plain kernels of the 2048-point transforms (the "plain" level of
// spectral/kernel_table.h): fftWeighted and fftToTime without wide vectors.
// The twiddle table arguments are those of the vector kernels; the plain code
// reads the same table itself. `zeros` is not used: nothing is skipped.
void transformPlain(const double* sourceImag, const double* sourceReal, const double* weights,
                    double* imag, double* real, const double* wRe, const double* wIm);
void transformToTimePlain(const double* sourceImag, const double* sourceReal, const double* weights,
                          double* workImag, double* workReal, const double* wRe, const double* wIm,
                          const ZeroWeightGroups* zeros, const TimeOutput& to);

// The same butterflies written the plain way, one column at a time with the
// running twiddle recurrence. Slower; every faster path must give exactly
// its bits.
void fftByRecurrence(double* imag, double* real, int log2Size);

}  // namespace aurelune
