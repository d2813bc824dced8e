#include "spectral/kernel_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/sample_meters.h"
#include "engine/sample_store.h"
#include "processors/limiter_stretches.h"
#include "processors/multiband_compressor.h"
#include "processors/stereo_image_processor.h"
#include "spectral/analysis_frames.h"
#include "spectral/fft.h"
#include "spectral/finite_values.h"
#include "spectral/vector_paths.h"

#if defined(AURELUNE_HAVE_SSE2_PATH)
#include "engine/sample_meters_sse2.h"
#include "engine/sample_store_sse2.h"
#include "processors/band_control_sse2.h"
#include "processors/stereo_image_sse2.h"
#include "spectral/analysis_frames_sse2.h"
#include "spectral/fft_sse2.h"
#endif

#if defined(AURELUNE_HAVE_AVX2_PATH)
#include "engine/sample_meters_avx2.h"
#include "engine/sample_store_avx2.h"
#include "processors/band_control_avx2.h"
#include "processors/stereo_image_avx2.h"
#include "spectral/analysis_frames_avx2.h"
#include "spectral/fft_avx2.h"
#endif

namespace aurelune {

namespace {

const KernelTable kPlainKernels = {
    "plain",
    transformPlain,
    transformToTimePlain,
    allFinitePlain,
    buildAnalysisFramesPlain,
    transformStereoImage,
    controlBandsPlain,
    meterInputPlain,
    meterOutputPlain,
    storeDitheredPlain,
    stretchPointsPlain,
    longStretchPointsPlain,
};

#if defined(AURELUNE_HAVE_SSE2_PATH)
const KernelTable kSse2Kernels = {
    "sse2",
    fftSse2,
    fftSse2ToTime,
    allFiniteSse2,
    buildAnalysisFramesSse2,
    transformStereoImageSse2,
    controlBandsSse2,
    meterInputSse2,
    meterOutputSse2,
    storeDitheredSse2,
    stretchPointsSse2,
    longStretchPointsSse2,
};
#endif

#if defined(AURELUNE_HAVE_AVX2_PATH)
const KernelTable kAvx2Kernels = {
    "avx2",
    fftAvx2,
    fftAvx2ToTime,
    allFiniteAvx2,
    buildAnalysisFramesAvx2,
    transformStereoImageAvx2,
    controlBandsAvx2,
    meterInputAvx2,
    meterOutputAvx2,
    storeDitheredAvx2,
    stretchPointsAvx2,
    longStretchPointsAvx2,
};
#endif

// The test is asked at run time because a build can hold a level that the processor it runs on
// lacks.
struct Level {
    const KernelTable* table;
    bool (*runs)();
};

bool always() { return true; }

// In rising order of preference: the last one the processor runs is the default.
const Level kLevels[] = {
    {&kPlainKernels, always},
#if defined(AURELUNE_HAVE_SSE2_PATH)
    {&kSse2Kernels, always},  // the baseline of every x86 build
#endif
#if defined(AURELUNE_HAVE_AVX2_PATH)
    {&kAvx2Kernels, processorRunsAvx2},
#endif
};
constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

// Sized for the case that every level runs; only the first `count` entries are set, in the order
// of kLevels.
struct Available {
    const KernelTable* tables[kLevelCount];
    int count = 0;

    Available() {
        for (const Level& level : kLevels) {
            if (level.runs()) tables[count++] = level.table;
        }
    }
};

const Available& available() {
    static const Available levels;
    return levels;
}

const KernelTable& chooseAtLoad() {
    const Available& levels = available();
    // The plain level always runs, so count is at least 1 and this index exists. With plain and
    // sse2 available, count is 2 and tables[1], sse2, is the default.
    const KernelTable& best = *levels.tables[levels.count - 1];
    const char* asked = std::getenv("AURELUNE_KERNELS");
    if (asked == nullptr || asked[0] == '\0') return best;
    // A name that is not available is reported but not fatal: asking for avx2 where only plain and
    // sse2 run prints those two names and goes on with sse2.
    if (const KernelTable* table = findKernels(asked)) return *table;
    std::fprintf(stderr, "aurelune: AURELUNE_KERNELS=%s is not a level this processor runs (", asked);
    for (int i = 0; i < levels.count; ++i) std::fprintf(stderr, "%s%s", i ? ", " : "", levels.tables[i]->name);
    std::fprintf(stderr, "); using %s\n", best.name);
    return best;
}

}  // namespace

const KernelTable& activeKernels() {
    // The environment is read during the first call only; changing the variable later has no
    // effect.
    static const KernelTable& chosen = chooseAtLoad();
    return chosen;
}

const KernelTable* const* kernelLevels(int& count) {
    const Available& levels = available();
    count = levels.count;
    return levels.tables;
}

// The match is exact, case included. chooseAtLoad calls this while the static in activeKernels is
// still being initialised, so it must not call activeKernels itself.
const KernelTable* findKernels(const char* name) {
    const Available& levels = available();
    for (int i = 0; i < levels.count; ++i) {
        if (std::strcmp(levels.tables[i]->name, name) == 0) return levels.tables[i];
    }
    return nullptr;
}

}  // namespace aurelune
