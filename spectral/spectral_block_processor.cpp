#include "spectral/spectral_block_processor.h"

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
      primed(0) {}

void SpectralBlockProcessor::pushSample(double value, bool enabled) {
    int tap = (blockPosition - 2 * overlap) % blockLength;
    if (tap < 0) tap += blockLength;

    if (blockPosition == 0) enableLatch = enabled;

    inputBlock[blockPosition] = value;
    ++blockPosition;

    // Read after the store: with 2*overlap == blockLength the tap is this very value.
    dryRing[dryWriteIndex] = inputBlock[tap];
    dryWriteIndex = (dryWriteIndex + 1) % dryRingLength;

    if (enableLatch) {
        if (blockPosition >= blockLength) processBlock();
    } else {
        outputRing[outputWriteIndex] = inputBlock[tap];
        outputWriteIndex = (outputWriteIndex + 1) % outputRingLength;
    }

    if (blockPosition >= blockLength) {
        blockPosition = 0;
        primed = 1;
    }
}

double SpectralBlockProcessor::pullSample(bool difference) {
    if (!primed) return 0.0;
    double result = outputRing[outputReadIndex];
    if (difference) result = result - dryRing[dryReadIndex];
    outputReadIndex = (outputReadIndex + 1) % outputRingLength;
    dryReadIndex = (dryReadIndex + 1) % dryRingLength;
    return result;
}

void SpectralBlockProcessor::appendOutput(double value) {
    outputRing[outputWriteIndex] = value;
    outputWriteIndex = (outputWriteIndex + 1) % outputRingLength;
}

void SpectralBlockProcessor::processBlock() {
    for (int i = 0; i < blockLength; ++i) appendOutput(inputBlock[i]);
}

void SpectralBlockProcessor::fft(double* imag, double* real, int stages) const {
    aurelune::fft(imag, real, log2FftSize, stages);
}

}  // namespace aurelune
