#include "spectral/fft.h"

#include <cmath>
#include <utility>

namespace aurelune {

void fft(double* imag, double* real, int log2Size, int stages) {
    const int n = 1 << log2Size;

    // Bit-reversal permutation.
    int j = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) {
            std::swap(real[i], real[j]);
            std::swap(imag[i], imag[j]);
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    for (int s = 1; s <= stages; ++s) {
        const int span = 1 << s;
        const int half = span / 2;
        const double theta = kPi / half;
        const double stepRe = std::cos(theta);
        const double stepIm = -std::sin(theta);
        double wr = 1.0;
        double wi = 0.0;
        for (int first = 0; first < half; ++first) {
            for (int m = first; m < n; m += span) {
                const int p = m + half;
                const double tr = wr * real[p] - wi * imag[p];
                const double ti = wr * imag[p] + wi * real[p];
                real[p] = real[m] - tr;
                imag[p] = imag[m] - ti;
                real[m] = real[m] + tr;
                imag[m] = imag[m] + ti;
            }
            // w <- w * (cos(theta) - i*sin(theta))
            const double nextRe = wr * stepRe - wi * stepIm;
            const double nextIm = wr * stepIm + wi * stepRe;
            wr = nextRe;
            wi = nextIm;
        }
    }
}

}  // namespace aurelune
