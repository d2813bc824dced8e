#pragma once
// The kernels of the signal path, one table per level: the plain code, and the
// vector versions the build carries and the processor runs. Every entry of
// every level gives exactly the bits of the plain entry; the tests check each
// level against the plain one, and the chain's block path against its
// value-by-value reference, at every level the machine has.
//
// The level is chosen once, when the library is loaded: the best the
// processor runs, unless the environment variable AURELUNE_KERNELS names
// another ("plain", "avx2"), for tests and for diagnosing a machine. A name
// that is not a level this build and processor run is reported on standard
// error and the best level is used. A chain can also be built on any level
// on its own (engine/chain.h).
//
// Adding a level (for example "sse2" for the 32-bit DLL):
//   1. write every kernel for it (all entries are required: a level the build
//      cannot carry is simply not in the list, never a table of stubs);
//   2. define its table next to the others in engine/kernel_levels.cpp and
//      put it into kLevels there, in rising order of preference, with the
//      test of whether this processor runs it;
//   3. add its sources to the DSP library's list in CMakeLists.txt.
// The level-by-level tests and scripts/test-kernels.sh then take it up by name.

#include <cstdint>

namespace aurelune {

struct StretchCoefficients;
struct StretchLanePoints;
struct ZeroWeightGroups;
struct TimeOutput;
struct StereoImageParameters;
struct StereoImageStatistics;
class MultibandCompressor;

struct KernelTable {
    const char* name;

    // The 2048-point transform, out of place, of the (weighted) source, as
    // fftWeighted (spectral/fft.h); wRe/wIm the stage twiddle table.
    void (*transform)(const double* sourceImag, const double* sourceReal, const double* weights,
                      double* imag, double* real, const double* wRe, const double* wIm);
    // The same transform with the synthesis's output step, as fftToTime.
    void (*transformToTime)(const double* sourceImag, const double* sourceReal,
                            const double* weights, double* workImag, double* workReal,
                            const double* wRe, const double* wIm, const ZeroWeightGroups* zeros,
                            const TimeOutput& to);
    // Whether all `count` values are finite.
    bool (*allFinite)(const double* values, int count);
    // The analysis frames of one block (spectral/analysis_frames_avx2.h).
    void (*analysisFrames)(const double* input, int blockLength, int overlap, int n,
                           const double* taper, double* leftFrame, double* rightFrame,
                           double* tapedLeft, double* tapedRight);
    // The stereo image transform of every bin (processors/stereo_image_processor.h).
    StereoImageStatistics (*stereoImage)(const StereoImageParameters& parameters, double* leftRe,
                                         double* leftIm, double* rightRe, double* rightIm,
                                         int bins, bool measure);
    // The gain control of the eight bands over one block.
    void (*controlBands)(MultibandCompressor& compressor);
    // The input meter with the pre-amp, and the post-amp with the output meter,
    // over the chain values of one chunk of stereo (engine/sample_meters.h).
    void (*meterInput)(const std::int16_t* input, int count, float* ring, std::int32_t& position,
                       std::int32_t length, double pre, double& peakEven, double& peakOdd,
                       double* out);
    void (*meterOutput)(double* s, int count, double post, double& peakEven, double& peakOdd);
    // The dithered 16-bit store of `count` results with their steps drawn;
    // returns how many it stored (from the first on), the rest left to the
    // plain store.
    int (*store)(const double* results, const int* steps, int count, std::int16_t* out);
    // The delivery limiter's 4x points of eight stretches in a row
    // (processors/limiter_stretches.h).
    void (*stretchPoints)(const StretchCoefficients& c, const float* taps, StretchLanePoints& out);
    // Its long interpolators' 16 points of one stretch.
    void (*longStretchPoints)(const float (*taps)[16], int count, const float* samples, float* out);
};

// The level chosen at load.
const KernelTable& activeKernels();

// The levels this build carries and this processor runs, plain first; `count`
// receives their number.
const KernelTable* const* kernelLevels(int& count);

// The level of that name, or null when this build or processor lacks it.
const KernelTable* findKernels(const char* name);

}  // namespace aurelune
