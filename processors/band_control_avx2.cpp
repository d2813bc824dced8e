#include "processors/band_control_avx2.h"

#include "settings/processor_settings.h"

#include "spectral/vector_paths.h"

namespace aurelune {

#if defined(AURELUNE_HAVE_AVX2_PATH)

namespace {

using V = __m256d;
constexpr int kFrames = MultibandCompressor::kFrames;

AURELUNE_AVX2 inline V absolute(V x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }

// Parameters of four bands, as read at this frame.
struct FourBands {
    V limit, attack, decay, target;
};

// y = x * g, then the limiting step where |y| is beyond the limit, then recovery.
template <bool kRight>
AURELUNE_AVX2 inline V step(V x, V& g, const FourBands& p) {
    const V y = _mm256_mul_pd(x, g);
    const V over = _mm256_or_pd(_mm256_cmp_pd(y, _mm256_sub_pd(_mm256_setzero_pd(), p.limit), _CMP_LT_OQ),
                                _mm256_cmp_pd(y, p.limit, _CMP_GT_OQ));
    if (_mm256_movemask_pd(over) != 0) {
        const V one = _mm256_set1_pd(1.0);
        V limited;
        if (kRight) {
            limited = _mm256_div_pd(
                _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(g, _mm256_sub_pd(p.limit, one)), absolute(y)),
                              _mm256_mul_pd(_mm256_sub_pd(p.decay, one), g)),
                p.decay);
        } else {
            limited = _mm256_div_pd(_mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(g, p.limit), absolute(y)),
                                                  _mm256_mul_pd(p.decay, g)),
                                    _mm256_add_pd(p.decay, one));
        }
        g = _mm256_blendv_pd(g, limited, over);
    }
    g = _mm256_add_pd(_mm256_mul_pd(p.target, p.attack),
                      _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), p.attack), g));
    return y;
}

AURELUNE_AVX2 inline V fourFrom(const double (*bands)[kFrames], int firstBand, int j) {
    return _mm256_set_pd(bands[firstBand + 3][j], bands[firstBand + 2][j], bands[firstBand + 1][j],
                         bands[firstBand][j]);
}

}  // namespace

AURELUNE_AVX2 void controlBandsAvx2(MultibandCompressor& mb) {
    // Lanes 0 ... 3: bands 1 ... 4 (low) and 5 ... 8 (high).
    V gainLeftLow = _mm256_set_pd(mb.bandGain[4].left, mb.bandGain[3].left, mb.bandGain[2].left, mb.bandGain[1].left);
    V gainLeftHigh = _mm256_set_pd(mb.bandGain[8].left, mb.bandGain[7].left, mb.bandGain[6].left, mb.bandGain[5].left);
    V gainRightLow = _mm256_set_pd(mb.bandGain[4].right, mb.bandGain[3].right, mb.bandGain[2].right, mb.bandGain[1].right);
    V gainRightHigh = _mm256_set_pd(mb.bandGain[8].right, mb.bandGain[7].right, mb.bandGain[6].right, mb.bandGain[5].right);
    const V targetLow = _mm256_loadu_pd(&mb.bandTargetGain[1]);
    const V targetHigh = _mm256_loadu_pd(&mb.bandTargetGain[5]);

    alignas(32) double limit[8], attack[8], decay[8];
    alignas(32) double yLeft[8], yRight[8];
    for (int j = 0; j < kFrames; ++j) {
        // Read at every frame: the window may move them in the middle of a block.
        for (int b = 0; b < 8; ++b) {
            limit[b] = liveSettings.bandMaximumVolume[b + 1];
            attack[b] = liveSettings.bandAttackSpeed[b + 1];
            decay[b] = liveSettings.bandDecaySpeed[b + 1];
        }
        const FourBands low{_mm256_load_pd(limit), _mm256_load_pd(attack), _mm256_load_pd(decay), targetLow};
        const FourBands high{_mm256_load_pd(limit + 4), _mm256_load_pd(attack + 4), _mm256_load_pd(decay + 4),
                             targetHigh};

        _mm256_store_pd(yLeft, step<false>(fourFrom(mb.bandLeftOut, 1, j), gainLeftLow, low));
        _mm256_store_pd(yLeft + 4, step<false>(fourFrom(mb.bandLeftOut, 5, j), gainLeftHigh, high));
        _mm256_store_pd(yRight, step<true>(fourFrom(mb.bandRightOut, 1, j), gainRightLow, low));
        _mm256_store_pd(yRight + 4, step<true>(fourFrom(mb.bandRightOut, 5, j), gainRightHigh, high));

        double left = 0, right = 0;
        for (int b = 0; b < 8; ++b) {
            left = left + yLeft[b];
            right = right + yRight[b];
        }
        mb.sumLeft[j] = left;
        mb.sumRight[j] = right;
    }

    alignas(32) double g[4][4];
    _mm256_store_pd(g[0], gainLeftLow);
    _mm256_store_pd(g[1], gainLeftHigh);
    _mm256_store_pd(g[2], gainRightLow);
    _mm256_store_pd(g[3], gainRightHigh);
    for (int lane = 0; lane < 4; ++lane) {
        mb.bandGain[1 + lane].left = g[0][lane];
        mb.bandGain[5 + lane].left = g[1][lane];
        mb.bandGain[1 + lane].right = g[2][lane];
        mb.bandGain[5 + lane].right = g[3][lane];
    }
}

#else

void controlBandsAvx2(MultibandCompressor&) {}

#endif

}  // namespace aurelune
