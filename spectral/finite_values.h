#pragma once
// Whether a run of doubles holds only finite numbers (no infinity, no
// non-number): the test that lets the transforms skip work on exact zeros
// and the stereo image share roots, both valid only for finite spectra.

namespace aurelune {

// The answer of the kernel level chosen at load (spectral/kernel_table.h).
bool allFinite(const double* values, int count);

// Each level on its own, for the tests (the vector ones only where the
// build carries them and, for AVX2, the processor runs it).
bool allFinitePlain(const double* values, int count);
bool allFiniteSse2(const double* values, int count);
bool allFiniteAvx2(const double* values, int count);

}  // namespace aurelune
