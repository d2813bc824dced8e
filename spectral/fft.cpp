#include "spectral/fft.h"

#include "spectral/bit_reversal.h"
#include "spectral/kernel_table.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace aurelune {

namespace {

constexpr int kTableStages = 11;  // enough for the 2048-point transform
constexpr int kTableSize = (1 << kTableStages) - 1;

// Twiddle factors of every stage, produced by the very recurrence the
// transform is defined with (w starts at 1 and is multiplied by
// cos(theta) - i*sin(theta) after each butterfly column), so a table entry
// holds exactly the bits the running recurrence would. Stage s (half = 2^(s-1))
// occupies entries half - 1 ... 2*half - 2. The factors of a stage do not
// depend on the transform length. The entries sit one place into cache-line
// aligned storage, so from stage 4 on every stage starts on a cache line and
// the vector passes never load a factor vector split across two lines.
struct TwiddleTable {
    alignas(64) double reStorage[kTableSize + 1] = {};
    alignas(64) double imStorage[kTableSize + 1] = {};
    double* const re = reStorage + 1;
    double* const im = imStorage + 1;

    TwiddleTable() {
        for (int s = 1; s <= kTableStages; ++s) {
            const int half = 1 << (s - 1);
            const double theta = kPi / half;
            const double stepRe = std::cos(theta);
            const double stepIm = -std::sin(theta);
            double wr = 1.0, wi = 0.0;
            for (int j = 0; j < half; ++j) {
                re[half - 1 + j] = wr;
                im[half - 1 + j] = wi;
                const double nextRe = wr * stepRe - wi * stepIm;
                const double nextIm = wr * stepIm + wi * stepRe;
                wr = nextRe;
                wi = nextIm;
            }
        }
    }
};

const TwiddleTable& twiddles() {
    static const TwiddleTable table;
    return table;
}

// The exchanges of the bit-reversal permutation over n positions, found by
// the classic reversed counter: calls exchange(i, j) for every pair i < j.
template <typename Exchange>
void forEachBitReversalPair(int n, Exchange exchange) {
    int j = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) exchange(i, j);
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

// The pairs for the 2048-point transform, worked out once.
struct BitReversal {
    int pairCount = 0;
    int first[1 << (kTableStages - 1)];
    int second[1 << (kTableStages - 1)];

    BitReversal() {
        forEachBitReversalPair(1 << kTableStages, [this](int i, int j) {
            first[pairCount] = i;
            second[pairCount] = j;
            ++pairCount;
        });
    }
};

void bitReverseByCounter(double* imag, double* real, int n) {
    forEachBitReversalPair(n, [=](int i, int j) {
        std::swap(real[i], real[j]);
        std::swap(imag[i], imag[j]);
    });
}

const BitReversal& bitReversalPairs() {
    static const BitReversal pairs;
    return pairs;
}

void bitReverse(double* imag, double* real, int log2Size) {
    if (log2Size != kTableStages) {
        bitReverseByCounter(imag, real, 1 << log2Size);
        return;
    }
    const BitReversal& pairs = bitReversalPairs();
    for (int p = 0; p < pairs.pairCount; ++p) {
        const int a = pairs.first[p], b = pairs.second[p];
        std::swap(real[a], real[b]);
        std::swap(imag[a], imag[b]);
    }
}

// The first two passes have one and two butterfly columns; they run group by
// group with the factors held in registers. Same operations per butterfly as
// the general pass.
void firstTwoPasses(double* __restrict imag, double* __restrict real, int n, const double* wRe,
                    const double* wIm) {
    const double a0 = wRe[0], b0 = wIm[0];  // stage 1, column 0
    for (int g = 0; g < n; g += 2) {
        const double tr = a0 * real[g + 1] - b0 * imag[g + 1];
        const double ti = a0 * imag[g + 1] + b0 * real[g + 1];
        real[g + 1] = real[g] - tr;
        imag[g + 1] = imag[g] - ti;
        real[g] = real[g] + tr;
        imag[g] = imag[g] + ti;
    }
    const double c0 = wRe[1], d0 = wIm[1], c1 = wRe[2], d1 = wIm[2];  // stage 2, columns 0 and 1
    for (int g = 0; g < n; g += 4) {
        const double tr0 = c0 * real[g + 2] - d0 * imag[g + 2];
        const double ti0 = c0 * imag[g + 2] + d0 * real[g + 2];
        const double tr1 = c1 * real[g + 3] - d1 * imag[g + 3];
        const double ti1 = c1 * imag[g + 3] + d1 * real[g + 3];
        real[g + 2] = real[g] - tr0;
        imag[g + 2] = imag[g] - ti0;
        real[g] = real[g] + tr0;
        imag[g] = imag[g] + ti0;
        real[g + 3] = real[g + 1] - tr1;
        imag[g + 3] = imag[g + 1] - ti1;
        real[g + 1] = real[g + 1] + tr1;
        imag[g + 1] = imag[g + 1] + ti1;
    }
}

// One butterfly pass with the factors of its stage. Columns j of all groups
// are independent, so the order of the two loops is free; each butterfly
// keeps its own sequence of operations, t = w*x[m + half],
// x[m + half] = x[m] - t, x[m] = x[m] + t.
void butterflyPass(double* __restrict imag, double* __restrict real, int n, int half,
                   const double* __restrict wRe, const double* __restrict wIm) {
    const int span = 2 * half;
    for (int group = 0; group < n; group += span) {
        double* __restrict r0 = real + group;
        double* __restrict i0 = imag + group;
        double* __restrict r1 = real + group + half;
        double* __restrict i1 = imag + group + half;
        for (int j = 0; j < half; ++j) {
            const double tr = wRe[j] * r1[j] - wIm[j] * i1[j];
            const double ti = wRe[j] * i1[j] + wIm[j] * r1[j];
            r1[j] = r0[j] - tr;
            i1[j] = i0[j] - ti;
            r0[j] = r0[j] + tr;
            i0[j] = i0[j] + ti;
        }
    }
}

// The running recurrence, for stages beyond the table.
void butterflyPassByRecurrence(double* imag, double* real, int n, int half) {
    const int span = 2 * half;
    const double theta = kPi / half;
    const double stepRe = std::cos(theta);
    const double stepIm = -std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int j = 0; j < half; ++j) {
        for (int m = j; m < n; m += span) {
            const int p = m + half;
            const double tr = wr * real[p] - wi * imag[p];
            const double ti = wr * imag[p] + wi * real[p];
            real[p] = real[m] - tr;
            imag[p] = imag[m] - ti;
            real[m] = real[m] + tr;
            imag[m] = imag[m] + ti;
        }
        const double nextRe = wr * stepRe - wi * stepIm;
        const double nextIm = wr * stepIm + wi * stepRe;
        wr = nextRe;
        wi = nextIm;
    }
}

}  // namespace

TwiddleFactors twiddleFactors() {
    const TwiddleTable& table = twiddles();
    return {table.re, table.im};
}

void prepareTransforms() {
    twiddles();
    bitReversalPairs();
    activeKernels();
}

namespace {

// The forward butterflies in place, imaginary array first.
void transformInPlace(double* imag, double* real, int log2Size, const KernelTable& kernels) {
    if (log2Size == kTableStages) {
        const TwiddleTable& table = twiddles();
        alignas(64) double sourceRe[1 << kTableStages];
        alignas(64) double sourceIm[1 << kTableStages];
        std::memcpy(sourceRe, real, sizeof sourceRe);
        std::memcpy(sourceIm, imag, sizeof sourceIm);
        kernels.transform(sourceIm, sourceRe, nullptr, imag, real, table.re, table.im);
        return;
    }
    fftBaseline(imag, real, log2Size);
}

}  // namespace

void forwardFft(double* real, double* imag, int log2Size, const KernelTable& kernels) {
    transformInPlace(imag, real, log2Size, kernels);
}

// The exchanged arrays: the forward butterflies of i*conj(X).
void inverseFft(double* real, double* imag, int log2Size, const KernelTable& kernels) {
    transformInPlace(real, imag, log2Size, kernels);
}

void fftBaseline(double* imag, double* real, int log2Size) {
    const int stages = log2Size;
    const TwiddleTable& table = twiddles();
    const int n = 1 << log2Size;
    bitReverse(imag, real, log2Size);
    int s = 1;
    if (stages >= 2 && n >= 4) {
        firstTwoPasses(imag, real, n, table.re, table.im);
        s = 3;
    }
    for (; s <= stages; ++s) {
        const int half = 1 << (s - 1);
        if (s <= kTableStages) {
            butterflyPass(imag, real, n, half, table.re + half - 1, table.im + half - 1);
        } else {
            butterflyPassByRecurrence(imag, real, n, half);
        }
    }
}

ZeroWeightGroups findZeroWeightGroups(const double* weights) {
    constexpr int n = 1 << kTableStages;
    // After the bit reversal and the first two passes, group g (positions
    // 4g ... 4g+3) is made of bins r, r + 1024, r + 512 and r + 1536, with r
    // the 9-bit reversal of g.
    bool groupZero[n / 4];
    for (int g = 0; g < n / 4; ++g) {
        const int r = reverse9(g);
        groupZero[g] = weights[r] == 0 && weights[r + 1024] == 0 && weights[r + 512] == 0 &&
                       weights[r + 1536] == 0;
    }
    ZeroWeightGroups zeros{};
    // One step of the first passes reads bins r ... r+3 (and their three
    // partners) and fills the groups of those four r.
    for (int step = 0; step < 128; ++step) {
        bool allZero = true;
        for (int lane = 0; lane < 4; ++lane) allZero = allZero && groupZero[reverse9(4 * step + lane)];
        zeros.firstPasses[step] = allZero;
    }
    auto spans = [&](bool* out, int groupsOfFour) {
        for (int first = 0, index = 0; first < n / 4; first += groupsOfFour, ++index) {
            bool allZero = true;
            for (int g = first; g < first + groupsOfFour; ++g) allZero = allZero && groupZero[g];
            out[index] = allZero;
        }
    };
    spans(zeros.span16, 4);
    spans(zeros.span64, 16);
    spans(zeros.span256, 64);
    return zeros;
}

void fftWeighted(const double* sourceImag, const double* sourceReal, const double* weights,
                 double* imag, double* real) {
    const TwiddleTable& table = twiddles();
    activeKernels().transform(sourceImag, sourceReal, weights, imag, real, table.re, table.im);
}

void transformPlain(const double* sourceImag, const double* sourceReal, const double* weights,
                    double* imag, double* real, const double*, const double*) {
    constexpr int n = 1 << kTableStages;
    for (int k = 0; k < n; ++k) {
        real[k] = weights ? sourceReal[k] * weights[k] : sourceReal[k];
        if (!sourceImag) {
            imag[k] = 0.0;
        } else {
            imag[k] = weights ? sourceImag[k] * weights[k] : sourceImag[k];
        }
    }
    fftBaseline(imag, real, kTableStages);
}

void fftByRecurrence(double* imag, double* real, int log2Size) {
    const int n = 1 << log2Size;
    const int stages = log2Size;
    bitReverseByCounter(imag, real, n);
    for (int s = 1; s <= stages; ++s) butterflyPassByRecurrence(imag, real, n, 1 << (s - 1));
}

void fftToTime(const double* sourceImag, const double* sourceReal, const double* weights,
               const ZeroWeightGroups* zeros, double* workImag, double* workReal,
               const TimeOutput& to) {
    const TwiddleTable& table = twiddles();
    activeKernels().transformToTime(sourceImag, sourceReal, weights, workImag, workReal, table.re,
                                    table.im, zeros, to);
}

void transformToTimePlain(const double* sourceImag, const double* sourceReal, const double* weights,
                          double* workImag, double* workReal, const double* wRe, const double* wIm,
                          const ZeroWeightGroups*, const TimeOutput& to) {
    constexpr int n = 1 << kTableStages;
    transformPlain(sourceImag, sourceReal, weights, workImag, workReal, wRe, wIm);
    const double* t = workImag;
    const int emitted = n - to.overlap;
    for (int j = 0; j < to.overlap; ++j) {
        to.out[j] = (to.fadeIn[j] * t[j] + to.fadeOut[j] * to.tail[j]) * to.scale;
    }
    for (int j = to.overlap; j < emitted; ++j) to.out[j] = t[j] * to.scale;
    for (int j = emitted; j < n; ++j) to.tail[j - emitted] = t[j];
}

}  // namespace aurelune
