#pragma once
// The 2048-point transform with 256-bit vectors, for x86 processors that
// have AVX2 (the passes are spectral/fft_lanes.h, identical to the bit to the
// plain transform).

#include "spectral/vector_paths.h"

namespace aurelune {

// As fftWeighted(sourceImag, sourceReal, weights, imag, real) for n = 2048.
// wRe/wIm: the stage twiddle table (stage s at offset 2^(s-1) - 1). The source
// must not overlap the destination.
void fftAvx2(const double* sourceImag, const double* sourceReal, const double* weights,
             double* imag, double* real, const double* wRe, const double* wIm);

// As fftToTime (see spectral/fft.h), with the work arrays of the transform.
void fftAvx2ToTime(const double* sourceImag, const double* sourceReal, const double* weights,
                   double* workImag, double* workReal, const double* wRe, const double* wIm,
                   const struct ZeroWeightGroups* zeros, const struct TimeOutput& to);

}  // namespace aurelune
