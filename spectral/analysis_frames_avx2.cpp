#include "spectral/analysis_frames_avx2.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

AURELUNE_AVX2_INLINE __m256d reversed(__m256d v) { return _mm256_permute4x64_pd(v, 0x1B); }

// One channel's part once the block is split: the tapered frame and the
// saved overlap.
AURELUNE_AVX2_INLINE void buildChannel(int half, int overlap, int n, const double* taper,
                                       double* frame, double* taped) {
    // The previous block's overlap, back in time order, tapered rising.
    for (int j = 0; j < overlap; j += 4) {
        const __m256d older = reversed(_mm256_loadu_pd(frame + n - 4 - j));
        _mm256_storeu_pd(taped + j, _mm256_mul_pd(older, _mm256_loadu_pd(taper + j)));
    }
    // The new frames; the last `overlap` positions of the frame taper falling:
    // position p takes taper[n - 1 - p].
    const int fallingFrom = n - overlap;
    for (int j = 0; j < half; j += 4) {
        const int p = overlap + j;
        const __m256d v = _mm256_loadu_pd(frame + j);
        if (p >= fallingFrom) {
            const __m256d w = reversed(_mm256_loadu_pd(taper + (n - 4 - p)));
            _mm256_storeu_pd(taped + p, _mm256_mul_pd(v, w));
        } else {
            _mm256_storeu_pd(taped + p, v);
        }
    }
    // This block's last `overlap` frames, backwards at the top for the next.
    for (int j = 0; j < overlap; j += 4) {
        _mm256_storeu_pd(frame + n - 4 - j, reversed(_mm256_loadu_pd(frame + n - 2 * overlap + j)));
    }
}

}  // namespace

AURELUNE_AVX2 void buildAnalysisFramesAvx2(const double* input, int blockLength, int overlap, int n,
                                           const double* taper, double* leftFrame,
                                           double* rightFrame, double* tapedLeft,
                                           double* tapedRight) {
    const int half = blockLength / 2;
    for (int j = 0; j < half; j += 4) {
        const __m256d v0 = _mm256_loadu_pd(input + 2 * j);      // L0 R0 L1 R1
        const __m256d v1 = _mm256_loadu_pd(input + 2 * j + 4);  // L2 R2 L3 R3
        const __m256d left = _mm256_permute4x64_pd(_mm256_unpacklo_pd(v0, v1), 0xD8);
        const __m256d right = _mm256_permute4x64_pd(_mm256_unpackhi_pd(v0, v1), 0xD8);
        _mm256_storeu_pd(leftFrame + j, left);
        _mm256_storeu_pd(rightFrame + j, right);
    }
    buildChannel(half, overlap, n, taper, leftFrame, tapedLeft);
    buildChannel(half, overlap, n, taper, rightFrame, tapedRight);
}

#endif

}  // namespace aurelune
