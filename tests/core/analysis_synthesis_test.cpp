// Analysis followed by synthesis with the spectrum left alone gives back the
// input delayed by `overlap` frames, scaled only in the cross-fade region.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel_levels.h"
#include "spectral/spectral_block_processor.h"
#include "spectral/vector_paths.h"

namespace aurelune {
namespace {

// A spectral processor whose block processing leaves the spectrum as analysed.
class UntouchedSpectrum : public SpectralBlockProcessor {
public:
    UntouchedSpectrum(int overlapFrames, int blockValues) {
        overlap = overlapFrames;
        blockLength = blockValues;
        outputRingLength = blockLength + 2;
        outputReadIndex = outputRingLength - 1;
    }
    void processBlock() override {
        analyzeBlock(leftFrame, rightFrame, leftRe, leftIm, rightRe, rightIm);
        if (touch) touch(leftRe, leftIm, rightRe, rightIm);
        synthesizeBlock(leftRe, leftIm, rightRe, rightIm, leftTail, rightTail, true, nullptr, nullptr);
    }
    void (*touch)(double*, double*, double*, double*) = nullptr;
    double leftFrame[2048]{}, rightFrame[2048]{};
    double leftRe[2048]{}, leftIm[2048]{}, rightRe[2048]{}, rightIm[2048]{};
    double leftTail[1024]{}, rightTail[1024]{};
};

// The factor a constant input comes back with at output frame j of a block.
double crossFadeGain(int j, int overlap) {
    double e = 10.0 * j / overlap, f = 10.0 - e;
    e = std::min(e, 1.0);
    f = std::min(f, 1.0);
    return e * std::max(static_cast<double>(j) / overlap, 0.1) +
           f * std::max(static_cast<double>(overlap - 1 - j) / overlap, 0.1);
}

// Feeds a constant stereo pair and returns the left and right outputs of
// block `block`'s frames, as emitted.
void runConstant(UntouchedSpectrum& p, int block, std::vector<double>& left, std::vector<double>& right) {
    const int frames = p.blockLength / 2;
    const int pulls = p.blockLength * (block + 2);
    std::vector<double> out;
    for (int t = 0; t < pulls; ++t) {
        p.pushSample(t % 2 == 0 ? 1000.0 : -600.0, true);
        out.push_back(p.pullSample(false));
    }
    left.assign(frames, 0.0);
    right.assign(frames, 0.0);
    for (int j = 0; j < frames; ++j) {
        const int pull = p.blockLength + block * p.blockLength + 2 * j;
        left[j] = out[pull];
        right[j] = out[pull + 1];
    }
}

TEST(AnalysisSynthesis, CrossFadeFactorsOfTheMultibandConfiguration) {
    UntouchedSpectrum p(256, 3584);
    std::vector<double> left, right;
    runConstant(p, 3, left, right);
    struct Named { int j; double factor; };
    const Named named[] = {{0, 255.0 / 256}, {100, 255.0 / 256}, {229, 255.0 / 256},
                           {230, 0.9984375}, {231, 1.0}, {255, 1.0}, {256, 1.0}, {1791, 1.0}};
    for (const auto& n : named) {
        EXPECT_NEAR(left[n.j], 1000.0 * n.factor, 1e-7) << "frame " << n.j;
        EXPECT_NEAR(right[n.j], -600.0 * n.factor, 1e-7) << "frame " << n.j;
    }
    for (int j = 0; j < 1792; ++j) {
        const double g = j < 256 ? crossFadeGain(j, 256) : 1.0;
        ASSERT_NEAR(left[j], 1000.0 * g, 1e-7) << j;
    }
}

TEST(AnalysisSynthesis, CrossFadeFactorsOfTheStereoImageConfiguration) {
    UntouchedSpectrum p(1024, 2048);
    std::vector<double> left, right;
    runConstant(p, 3, left, right);
    for (int j : {0, 500, 920}) EXPECT_NEAR(left[j], 1000.0 * 1023 / 1024, 1e-7) << j;
    for (int j : {922, 1000, 1023}) EXPECT_NEAR(left[j], 1000.0, 1e-7) << j;
    for (int j = 0; j < 1024; ++j) ASSERT_NEAR(right[j], -600.0 * crossFadeGain(j, 1024), 1e-7) << j;
}

// An overlap that is not a power of two takes the step-by-step synthesis
// (divisions, no output step inside the transform): the same factors come
// out of the general formula.
TEST(AnalysisSynthesis, CrossFadeFactorsOfAnOverlapThatIsNoPowerOfTwo) {
    UntouchedSpectrum p(192, 2 * (2048 - 192));
    std::vector<double> left, right;
    runConstant(p, 3, left, right);
    for (int j = 0; j < 2048 - 192; ++j) {
        const double g = j < 192 ? crossFadeGain(j, 192) : 1.0;
        ASSERT_NEAR(left[j], 1000.0 * g, 1e-7) << j;
        ASSERT_NEAR(right[j], -600.0 * g, 1e-7) << j;
    }
}

TEST(AnalysisSynthesis, SilenceStaysSilent) {
    UntouchedSpectrum p(256, 3584);
    for (int t = 0; t < 3 * 3584; ++t) {
        p.pushSample(0.0, true);
        ASSERT_EQ(p.pullSample(false), 0.0);
    }
    for (double v : p.leftRe) ASSERT_EQ(v, 0.0);
}

TEST(AnalysisSynthesis, OnlyTheConjugateSymmetricPartOfASpectrumActs) {
    // Bin 5 and its mirror set to values that are not conjugates act like
    // both set to their conjugate-symmetric average.
    auto asymmetric = [](double* re, double* im, double*, double*) {
        re[5] = 3000.0; im[5] = 1000.0;
        re[2043] = 1000.0; im[2043] = 500.0;
    };
    auto symmetric = [](double* re, double* im, double*, double*) {
        re[5] = 2000.0; im[5] = 250.0;      // ((3000,1000) + conj(1000,500)) / 2
        re[2043] = 2000.0; im[2043] = -250.0;
    };
    UntouchedSpectrum a(256, 3584), b(256, 3584);
    a.touch = asymmetric;
    b.touch = symmetric;
    for (int t = 0; t < 3 * 3584; ++t) {
        const double x = (t * 7919 % 2001) - 1000.0;
        a.pushSample(x, true);
        b.pushSample(x, true);
        ASSERT_NEAR(a.pullSample(false), b.pullSample(false), 1e-9) << t;
    }
}

// The vector frame building against the steps written out one value at a
// time, over several blocks (so the saved overlap is the previous block's),
// in both configurations.
TEST(AnalysisSynthesis, VectorFramesAreTheBitsOfTheStepByStepFrames) {
    constexpr int n = 2048;
    for (const KernelTable* level : testing::vectorLevels())
    for (const int overlap : {256, 1024}) {
        const int blockLength = 2 * (n - overlap);
        std::vector<double> taper(overlap);
        for (int j = 0; j < overlap; ++j) taper[j] = std::max(static_cast<double>(j) / overlap, 0.1);
        std::vector<double> leftA(n, 0.0), rightA(n, 0.0), leftB(n, 0.0), rightB(n, 0.0);
        std::vector<double> tapedLeftA(n), tapedRightA(n), tapedLeftB(n), tapedRightB(n);
        std::vector<double> input(blockLength);
        for (int block = 0; block < 3; ++block) {
            for (int i = 0; i < blockLength; ++i) input[i] = (i * 7919 + block * 104729) % 65536 - 32768.5;
            // Step by step, as the analysis is defined.
            for (int i = 0; i < blockLength; i += 2) {
                leftA[i / 2] = input[i];
                rightA[i / 2] = input[i + 1];
            }
            for (int j = 0; j < overlap; ++j) {
                tapedLeftA[j] = leftA[n - 1 - j];
                tapedRightA[j] = rightA[n - 1 - j];
            }
            for (int j = 0; j < blockLength / 2; ++j) {
                tapedLeftA[overlap + j] = leftA[j];
                tapedRightA[overlap + j] = rightA[j];
            }
            for (int j = 0; j < overlap; ++j) {
                leftA[n - 1 - j] = leftA[n - 2 * overlap + j];
                rightA[n - 1 - j] = rightA[n - 2 * overlap + j];
            }
            for (int j = 0; j < overlap; ++j) {
                tapedLeftA[j] *= taper[j];
                tapedLeftA[n - 1 - j] *= taper[j];
                tapedRightA[j] *= taper[j];
                tapedRightA[n - 1 - j] *= taper[j];
            }
            level->analysisFrames(input.data(), blockLength, overlap, n, taper.data(), leftB.data(), rightB.data(),
                        tapedLeftB.data(), tapedRightB.data());
            SCOPED_TRACE(::testing::Message() << level->name << ", overlap " << overlap << ", block " << block);
            EXPECT_EQ(0, std::memcmp(leftA.data(), leftB.data(), n * sizeof(double)));
            EXPECT_EQ(0, std::memcmp(rightA.data(), rightB.data(), n * sizeof(double)));
            EXPECT_EQ(0, std::memcmp(tapedLeftA.data(), tapedLeftB.data(), n * sizeof(double)));
            EXPECT_EQ(0, std::memcmp(tapedRightA.data(), tapedRightB.data(), n * sizeof(double)));
        }
    }
}

}  // namespace
}  // namespace aurelune
