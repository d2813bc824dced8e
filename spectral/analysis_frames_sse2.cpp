#include "spectral/analysis_frames_sse2.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_SSE2_PATH)

namespace {

inline __m128d reversed(__m128d v) { return _mm_shuffle_pd(v, v, 1); }

// One channel's part once the block is split: the tapered frame and the
// saved overlap.
void buildChannel(int half, int overlap, int n, const double* taper, double* frame, double* taped) {
    // The previous block's overlap, back in time order, tapered rising.
    for (int j = 0; j < overlap; j += 2) {
        const __m128d older = reversed(_mm_loadu_pd(frame + n - 2 - j));
        _mm_storeu_pd(taped + j, _mm_mul_pd(older, _mm_loadu_pd(taper + j)));
    }
    // The new frames; the last `overlap` positions of the frame taper falling:
    // position p takes taper[n - 1 - p].
    const int fallingFrom = n - overlap;
    for (int j = 0; j < half; j += 2) {
        const int p = overlap + j;
        const __m128d v = _mm_loadu_pd(frame + j);
        if (p >= fallingFrom) {
            const __m128d w = reversed(_mm_loadu_pd(taper + (n - 2 - p)));
            _mm_storeu_pd(taped + p, _mm_mul_pd(v, w));
        } else {
            _mm_storeu_pd(taped + p, v);
        }
    }
    // This block's last `overlap` frames, backwards at the top for the next.
    for (int j = 0; j < overlap; j += 2) {
        _mm_storeu_pd(frame + n - 2 - j, reversed(_mm_loadu_pd(frame + n - 2 * overlap + j)));
    }
}

}  // namespace

void buildAnalysisFramesSse2(const double* input, int blockLength, int overlap, int n,
                             const double* taper, double* leftFrame, double* rightFrame,
                             double* tapedLeft, double* tapedRight) {
    const int half = blockLength / 2;
    for (int j = 0; j < half; j += 2) {
        const __m128d v0 = _mm_loadu_pd(input + 2 * j);      // L0 R0
        const __m128d v1 = _mm_loadu_pd(input + 2 * j + 2);  // L1 R1
        _mm_storeu_pd(leftFrame + j, _mm_unpacklo_pd(v0, v1));
        _mm_storeu_pd(rightFrame + j, _mm_unpackhi_pd(v0, v1));
    }
    buildChannel(half, overlap, n, taper, leftFrame, tapedLeft);
    buildChannel(half, overlap, n, taper, rightFrame, tapedRight);
}

#endif

}  // namespace aurelune
