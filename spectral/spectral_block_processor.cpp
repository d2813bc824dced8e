#include "spectral/spectral_block_processor.h"

#include <algorithm>

#include "spectral/fft.h"

namespace aurelune {

namespace {

constexpr std::int32_t kLog2FftSize = 11;
constexpr std::int32_t kFftSize = 1 << kLog2FftSize;
// Room for the dry copy of every configuration: twice the longest block
// (overlap 256) and two places more.
constexpr std::int32_t kDryRingLength = 2 * (2 * (kFftSize - 256)) + 2;
static_assert(kDryRingLength <= SpectralBlockProcessor::kDryCapacity, "the dry ring must fit");

std::int32_t blockLengthFor(std::int32_t overlap) { return 2 * (kFftSize - overlap); }

std::int32_t tapDelayFor(std::int32_t overlap) { return (2 * overlap) % blockLengthFor(overlap); }

std::int32_t processedDelayFor(std::int32_t overlap, SpectralBlockProcessor::BlockKind kind) {
    const std::int32_t block = blockLengthFor(overlap);
    return kind == SpectralBlockProcessor::BlockKind::Spectral ? block + 2 * overlap : block;
}

// The dry ring is read from its last place on, once the first block is
// complete (after blockLength - 1 pushes); written at this index from the
// first push, its copy of the tap then trails the input by the processed delay.
std::int32_t dryWriteStart(std::int32_t overlap, SpectralBlockProcessor::BlockKind kind) {
    const std::int32_t start =
        processedDelayFor(overlap, kind) - blockLengthFor(overlap) - tapDelayFor(overlap);
    return (start % kDryRingLength + kDryRingLength) % kDryRingLength;
}

}  // namespace

SpectralBlockProcessor::SpectralBlockProcessor(const KernelTable& kernels)
    : SpectralBlockProcessor(256, BlockKind::PassThrough, kernels) {}

SpectralBlockProcessor::SpectralBlockProcessor(std::int32_t overlapValues, BlockKind kind,
                                               const KernelTable& kernels)
    : latency(kind == BlockKind::Spectral
                  ? blockLengthFor(overlapValues) + tapDelayFor(overlapValues)
                  : processedDelayFor(overlapValues, kind)),
      log2FftSize(kLog2FftSize),
      fftSize(kFftSize),
      outputScale(kFftSize),
      overlap(overlapValues),
      lastBin(kFftSize - 1),
      halfSize(kFftSize / 2),
      blockLength(blockLengthFor(overlapValues)),
      outputRingLength(blockLength + 2),
      dryRingLength(kDryRingLength),
      enableLatch(false),
      inputBlock{},
      outputRing{},
      dryRing{},
      blockPosition(0),
      outputWriteIndex(0),
      dryWriteIndex(dryWriteStart(overlapValues, kind)),
      outputReadIndex(outputRingLength - 1),
      dryReadIndex(dryRingLength - 1),
      primed(0),
      kernels_(kernels) {
    prepareTransforms();
}

void SpectralBlockProcessor::processBlock() {
    for (int i = 0; i < blockLength; ++i) appendOutput(inputBlock[i]);
}

// The per-value push and pull, fused, over locals. The members are the
// truth only around processBlock(), which sees (and may move) them: they are
// written back before it runs and read again after it.
void SpectralBlockProcessor::processRun(double* values, int count, bool enabled, bool difference) {
    const int twoOverlap = 2 * overlap;
    const int length = blockLength;
    const int outputLength = outputRingLength;
    const int dryLength = dryRingLength;

    int position, outputWrite, dryWrite, outputRead, dryRead;
    bool latch;
    bool isPrimed = primed != 0;
    auto load = [&] {
        position = blockPosition;
        outputWrite = outputWriteIndex;
        dryWrite = dryWriteIndex;
        outputRead = outputReadIndex;
        dryRead = dryReadIndex;
        latch = enableLatch;
    };
    auto store = [&] {
        blockPosition = position;
        outputWriteIndex = outputWrite;
        dryWriteIndex = dryWrite;
        outputReadIndex = outputRead;
        dryReadIndex = dryRead;
        enableLatch = latch;
        if (isPrimed) primed = 1;
    };
    load();

    for (int i = 0; i < count; ++i) {
        if (position == 0) latch = enabled;

        // A stretch in which no index wraps, no block completes and every
        // pull reads the ring: the same stores and loads in the same order,
        // without the checks. Everything else goes value by value below.
        int stretch = isPrimed ? count - i : 0;
        stretch = std::min(stretch, length - 1 - position);
        if (position < twoOverlap) stretch = std::min(stretch, twoOverlap - position);
        stretch = std::min(stretch, dryLength - dryWrite);
        stretch = std::min(stretch, dryLength - dryRead);
        stretch = std::min(stretch, outputLength - outputRead);
        if (!latch) stretch = std::min(stretch, outputLength - outputWrite);
        if (stretch > 0) {
            int tap = position - twoOverlap;
            if (tap < 0) tap += length;
            double* const in = values + i;
            double* const block = inputBlock + position;
            const double* const tapped = inputBlock + tap;
            double* const dryIn = dryRing + dryWrite;
            const double* const dryOut = dryRing + dryRead;
            double* const ringIn = outputRing + outputWrite;
            const double* const ringOut = outputRing + outputRead;
            if (latch) {
                // Processing: pushes leave the output ring alone, and within a
                // stretch no value that is read is written later in it (the tap
                // is the value just stored or lies a whole block minus the
                // overlap behind; the dry ring writes run far ahead of its
                // reads), so the three moves can run one after the other.
                std::copy(in, in + stretch, block);
                std::copy(tapped, tapped + stretch, dryIn);
                if (difference) {
                    for (int k = 0; k < stretch; ++k) in[k] = ringOut[k] - dryOut[k];
                } else {
                    std::copy(ringOut, ringOut + stretch, in);
                }
            } else {
                // Bypass: each push writes the ring two places behind the
                // next pull, so the order value by value matters.
                for (int k = 0; k < stretch; ++k) {
                    block[k] = in[k];
                    const double t = tapped[k];
                    dryIn[k] = t;
                    ringIn[k] = t;
                    double result = ringOut[k];
                    if (difference) result = result - dryOut[k];
                    in[k] = result;
                }
            }
            position += stretch;
            if ((dryWrite += stretch) >= dryLength) dryWrite = 0;
            if ((dryRead += stretch) >= dryLength) dryRead = 0;
            if ((outputRead += stretch) >= outputLength) outputRead = 0;
            if (!latch && (outputWrite += stretch) >= outputLength) outputWrite = 0;
            i += stretch - 1;
            continue;
        }

        // Push.
        int tap = position - twoOverlap;
        if (tap < 0) tap += length;
        if (position == 0) latch = enabled;
        inputBlock[position] = values[i];
        ++position;
        // Read after the store: with 2*overlap == blockLength the tap is this very value.
        const double tapped = inputBlock[tap];
        dryRing[dryWrite] = tapped;
        if (++dryWrite >= dryLength) dryWrite = 0;
        if (latch) {
            if (position >= length) {
                store();
                processBlock();
                load();
            }
        } else {
            outputRing[outputWrite] = tapped;
            if (++outputWrite >= outputLength) outputWrite = 0;
        }
        if (position >= length) {
            position = 0;
            isPrimed = true;
        }

        // Pull.
        if (!isPrimed) {
            values[i] = 0.0;
            continue;
        }
        double result = outputRing[outputRead];
        if (difference) result = result - dryRing[dryRead];
        if (++outputRead >= outputLength) outputRead = 0;
        if (++dryRead >= dryLength) dryRead = 0;
        values[i] = result;
    }

    store();
}

void SpectralBlockProcessor::forwardTransform(double* real, double* imag) const {
    forwardFft(real, imag, log2FftSize, kernels_);
}

void SpectralBlockProcessor::inverseTransform(double* real, double* imag) const {
    inverseFft(real, imag, log2FftSize, kernels_);
}

}  // namespace aurelune
