#pragma once
// Transform arrays that are read together, laid out so that they do not
// compete for the same cache sets.
//
// The first passes of the 2048-point transform read four rows 4 KiB apart
// from each array at once (bins r, r + 512, r + 1024 and r + 1536), and the
// four rows of one array always fall into one set of the first-level cache.
// Arrays whose addresses agree modulo 4 KiB, as arrays of 2048 doubles laid
// end to end do, pile their rows into that same set, more rows than the cache
// has ways, and the transform then reloads lines it has just fetched. Here
// every array is followed by a gap of 17 cache lines: no two of the first 32
// arrays share a set, nor a set half the 4 KiB span away (the partner rows
// r + 256 of the same pass).

#include <cstdint>

namespace aurelune {

constexpr int kCacheLineDoubles = 8;
constexpr int kSetSpanDoubles = 512;  // 4 KiB

template <int kCount, int kLength = 2048>
struct StaggeredArrays {
    static constexpr int kGap = 17 * kCacheLineDoubles;
    static constexpr int kStride = kLength + kGap;

    alignas(64) double storage[kCount * kStride];

    double* operator[](int i) { return storage + i * kStride; }
    const double* operator[](int i) const { return storage + i * kStride; }
};

// Where to start an array inside `buffer` (which has kSetSpanDoubles doubles
// to spare) so that it lies `lines` cache lines past `reference` in the 4 KiB
// set pattern: its rows then never share a set with the rows of `reference`
// (or of arrays staggered from it as above) for a suitable `lines`.
inline double* staggeredFrom(double* buffer, const double* reference, int lines) {
    const auto span = static_cast<std::uintptr_t>(kSetSpanDoubles * sizeof(double));
    const std::uintptr_t have =
        (reinterpret_cast<std::uintptr_t>(buffer) - reinterpret_cast<std::uintptr_t>(reference)) % span;
    const std::uintptr_t want = static_cast<std::uintptr_t>(lines) * kCacheLineDoubles * sizeof(double) % span;
    const std::uintptr_t shift = (want + span - have) % span;
    return buffer + shift / sizeof(double);
}

}  // namespace aurelune
