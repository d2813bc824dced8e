"""Finds the plug-in's processed signal in a recording (through PipeWire, or of a radio stream).

The recording starts at an arbitrary moment (before the file or in its middle)
and the filter chain may have run
on silence before the file arrived, which shifts the spectral blocks and the
dither, so the samples cannot be compared one for one. Instead the recording
is aligned by cross-correlation with the expected output (`aurelune process`
of the same file) and with the unprocessed input, and it must
  - correlate with the processed signal closely (0.98 or more),
  - correlate with it clearly better than with the unprocessed input,
  - sit at the level of the processed signal (within 1 dB).
How far the recording trails the input is printed too: normally the plug-in's
latency, but a busy machine can make the graph skip a cycle, so it is not
held to it.

usage: find_processed_signal.py EXPECTED.raw INPUT.raw RECORDED.raw LATENCY-FRAMES
(raw files: interleaved stereo, 16-bit little-endian)
"""
import sys

import numpy as np


def load(path):
    return np.fromfile(path, dtype="<i2").reshape(-1, 2).astype(np.float64)


def align(reference, recording):
    """Offset of reference inside recording, its correlation there, the aligned parts.

    The offset is negative when the recording starts after the reference
    (a recording of a stream that was already running)."""
    n = 1
    while n < len(reference) + len(recording):
        n *= 2
    a = np.fft.rfft(reference.sum(axis=1), n)
    b = np.fft.rfft(recording.sum(axis=1), n)
    c = np.fft.irfft(np.conj(a) * b, n)
    # Lags 0 ... len(recording) - 1 sit at the start, negative ones at the end.
    lags = np.concatenate([np.arange(len(recording)), np.arange(-(len(reference) - 1), 0)])
    values = np.concatenate([c[: len(recording)], c[n - (len(reference) - 1) :]])
    lag = int(lags[int(np.argmax(values))])
    if lag >= 0:
        part = recording[lag : lag + len(reference)]
        ref = reference[: len(part)]
    else:
        ref = reference[-lag : -lag + len(recording)]
        part = recording[: len(ref)]
    corr = float(np.sum(part * ref) / np.sqrt(np.sum(part**2) * np.sum(ref**2)))
    return lag, corr, part, ref


def level_db(x):
    return 10 * np.log10(np.mean(x**2))


def main():
    expected, dry, recorded = (load(p) for p in sys.argv[1:4])
    latency = int(sys.argv[4])
    if level_db(recorded) < 40:  # about -50 dBFS: nothing was recorded
        sys.exit("FAIL: the recording is silent")
    lag_p, corr_p, part, ref = align(expected, recorded)
    lag_d, corr_d, _, _ = align(dry, recorded)
    gap = level_db(part) - level_db(ref)
    print(f"processed: offset {lag_p}, correlation {corr_p:.4f}, level {gap:+.2f} dB")
    print(f"input:     offset {lag_d}, correlation {corr_d:.4f}")
    failures = []
    if corr_p < 0.98:
        failures.append("the processed signal is not in the recording")
    if corr_p - corr_d < 0.02:
        failures.append("the recording is no closer to the processed signal than to the input")
    if abs(gap) > 1.0:
        failures.append("the recording is not at the processed signal's level")
    # The expected file carries the delay already: the processed signal starts
    # where the input starts, the input itself `latency` frames later.
    print(f"the input leads the processed signal by {lag_d - lag_p} frames (latency {latency})")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
