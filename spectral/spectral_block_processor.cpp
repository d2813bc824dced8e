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

void SpectralBlockProcessor::processBlock() {
    for (int i = 0; i < blockLength; ++i) appendOutput(inputBlock[i]);
}

void SpectralBlockProcessor::fft(double* imag, double* real, int stages) const {
    aurelune::fft(imag, real, log2FftSize, stages);
}

}  // namespace aurelune
