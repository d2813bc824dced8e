#pragma once
// The one transform of the spectral engine: a radix-2, decimation-in-time,
// in-place complex FFT over separate real and imaginary arrays of doubles.
//
// Convention: forward, unnormalised, negative exponent,
//     X[k] = sum over n of x[n] * exp(-2*pi*i*n*k/N),
// bins in natural order (k = 0 is DC, k = N/2 Nyquist, k > N/2 the negative
// frequencies). Calling it with the two arrays exchanged, fft(re, im, ...),
// transforms i*conj(X): afterwards re and im hold N times the real and
// imaginary parts of the inverse transform. Nothing is divided by N here.
//
// pi is taken as 3.1415926536 and the twiddle factors come from a running
// complex recurrence, not a table; both are part of the pinned arithmetic.

namespace aurelune {

constexpr double kPi = 3.1415926536;

// Transforms the 2^log2Size complex values real[k] + i*imag[k] in place,
// running `stages` butterfly passes (always log2Size in this product).
void fft(double* imag, double* real, int log2Size, int stages);

// The 2048-point transform of the weighted copy of a spectrum, out of place:
// transforms (sourceReal[k] * weights[k]) + i*(sourceImag[k] * weights[k])
// into real/imag, leaving the source alone. The products are exactly those
// of copying the arrays and multiplying them in place, so the result is the
// bits of that copy through fft(). A null `weights` copies unweighted.
void fftWeighted(const double* sourceImag, const double* sourceReal, const double* weights,
                 double* imag, double* real);

// The transform without wide vectors (the 32-bit build's path, and the one
// taken where the processor lacks AVX2).
void fftBaseline(double* imag, double* real, int log2Size, int stages);

// The same transform written the plain way, one butterfly column at a time
// with the running twiddle recurrence. Slower; every faster path must give
// exactly its bits.
void fftByRecurrence(double* imag, double* real, int log2Size, int stages);

}  // namespace aurelune
