#pragma once
// Whether a run of doubles holds only finite numbers (no infinity, no
// non-number): the test that lets the transforms skip work on exact zeros
// and the stereo image share roots, both valid only for finite spectra.

namespace aurelune {

bool allFinite(const double* values, int count);

}  // namespace aurelune
