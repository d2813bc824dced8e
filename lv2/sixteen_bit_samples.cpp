#include "lv2/sixteen_bit_samples.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace aurelune::lv2 {

namespace {

// Branch-free: whether each sample is whole is and-ed in, never tested.
bool takePlain(const float* const* in, std::uint32_t channels, std::uint32_t from, std::uint32_t frames,
               std::int16_t* out) {
    int whole = 1;
    for (std::uint32_t i = from; i < frames; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float x = in[c][i] * 32768.0f;  // (a float times 32768 is exact)
            const bool inRange = (x >= -32768.0f) & (x <= 32767.0f);  // (a NaN is not)
            const int k = static_cast<int>(inRange ? x : 0.0f);
            whole &= static_cast<int>(inRange) & static_cast<int>(static_cast<float>(k) == x);
            out[i * channels + c] = static_cast<std::int16_t>(k);
        }
    }
    return whole != 0;
}

void toFloatPlain(const std::int16_t* values, std::uint32_t channels, std::uint32_t from,
                  std::uint32_t frames, float* const* out) {
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t i = from; i < frames; ++i)
            out[c][i] = static_cast<float>(values[i * channels + c]) * (1.0f / 32768.0f);
}

#if defined(__SSE2__)
// Four samples of one channel as whole numbers (0 where out of range or not
// a number); `bad` gathers the lanes that are not 16-bit values.
__m128i wholeOf(const float* in, __m128& bad) {
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(32768.0f));
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(-32768.0f)),
                                      _mm_cmple_ps(x, _mm_set1_ps(32767.0f)));
    const __m128i k = _mm_cvttps_epi32(_mm_and_ps(x, inRange));
    const __m128 ok = _mm_and_ps(inRange, _mm_cmpeq_ps(_mm_cvtepi32_ps(k), x));
    bad = _mm_or_ps(bad, _mm_andnot_ps(ok, _mm_castsi128_ps(_mm_set1_epi32(-1))));
    return k;
}
#endif

}  // namespace

bool takeSixteenBitValues(const float* const* in, std::uint32_t channels, std::uint32_t frames,
                          std::int16_t* out) {
    std::uint32_t done = 0;
    bool whole = true;
#if defined(__SSE2__)
    if (channels == 2) {
        __m128 bad = _mm_setzero_ps();
        for (; done + 4 <= frames; done += 4) {
            const __m128i left = wholeOf(in[0] + done, bad);
            const __m128i right = wholeOf(in[1] + done, bad);
            // L0 R0 L1 R1 | L2 R2 L3 R3, every value within 16 bits or marked bad.
            const __m128i pairs = _mm_packs_epi32(_mm_unpacklo_epi32(left, right),
                                                  _mm_unpackhi_epi32(left, right));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * done), pairs);
        }
        whole = _mm_movemask_ps(bad) == 0;
    }
#endif
    return takePlain(in, channels, done, frames, out) && whole;
}

void sixteenBitValuesToFloat(const std::int16_t* values, std::uint32_t channels, std::uint32_t frames,
                             float* const* out) {
    std::uint32_t done = 0;
#if defined(__SSE2__)
    if (channels == 2) {
        const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
        for (; done + 4 <= frames; done += 4) {
            // Each 32-bit lane holds a frame: left in the low half, right in the high.
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 2 * done));
            const __m128i left = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
            const __m128i right = _mm_srai_epi32(pairs, 16);
            _mm_storeu_ps(out[0] + done, _mm_mul_ps(_mm_cvtepi32_ps(left), scale));
            _mm_storeu_ps(out[1] + done, _mm_mul_ps(_mm_cvtepi32_ps(right), scale));
        }
    }
#endif
    toFloatPlain(values, channels, done, frames, out);
}

}  // namespace aurelune::lv2
