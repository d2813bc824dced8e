#include "spectral/spectral_block_processor.h"

#include <algorithm>

#include "spectral/fft.h"

namespace aurelune {

SpectralBlockProcessor::SpectralBlockProcessor()
    : latency(3584),
      log2FftSize(11),
      fftSize(2048),
      outputScale(2048),
      overlap(256),
      lastBin(2047),
      halfSize(1024),
      blockLength(3584),
      outputRingLength(3586),
      dryRingLength(7170),
      enableLatch(false),
      inputBlock{},
      outputRing{},
      dryRing{},
      blockPosition(0),
      outputWriteIndex(0),
      dryWriteIndex(6658),
      outputReadIndex(3585),
      dryReadIndex(7169),
      primed(0) {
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

void SpectralBlockProcessor::fft(double* imag, double* real, int stages) const {
    aurelune::fft(imag, real, log2FftSize, stages);
}

}  // namespace aurelune
