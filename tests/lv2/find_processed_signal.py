"""Finds the plug-in's processed signal in a recording (through PipeWire, or of a radio stream).

The recording starts at an arbitrary moment (before the file or in its middle)
and the filter chain may have run
on silence before the file arrived, which shifts the spectral blocks and the
dither, so the samples cannot be compared one for one. Instead the recording
is aligned by cross-correlation with the expected output (`aurelune process`
of the same file) and with the unprocessed input, and it must
  - correlate with the processed signal closely (--correlation, 0.98 unless
    given: the MP3 path of the radio; the PipeWire path, lossless, is held to
    0.995, where 0.9989 is measured),
  - correlate with it better than with the unprocessed input by a margin near
    the one measured (--margin, 0.02 unless given; 0.079 is measured on the
    PipeWire path and 0.069 on the radio's, so 0.06 holds both),
  - sit at the level of the processed signal (within 1 dB),
  - trail the input by exactly the plug-in's latency: both alignments are
    found in the same recording, so whatever the graph or the encoder adds
    falls on both and the difference is the plug-in's alone.

usage: find_processed_signal.py [--correlation C] [--margin M]
           EXPECTED.raw INPUT.raw RECORDED.raw LATENCY-FRAMES
(raw files: interleaved stereo, 16-bit little-endian)
"""
import argparse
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
    parser = argparse.ArgumentParser()
    parser.add_argument("--correlation", type=float, default=0.98)
    parser.add_argument("--margin", type=float, default=0.02)
    parser.add_argument("expected")
    parser.add_argument("input")
    parser.add_argument("recorded")
    parser.add_argument("latency", type=int)
    args = parser.parse_args()
    expected, dry, recorded = (load(p) for p in (args.expected, args.input, args.recorded))
    latency = args.latency
    if level_db(recorded) < 40:  # about -50 dBFS: nothing was recorded
        sys.exit("FAIL: the recording is silent")
    lag_p, corr_p, part, ref = align(expected, recorded)
    lag_d, corr_d, _, _ = align(dry, recorded)
    gap = level_db(part) - level_db(ref)
    print(f"processed: offset {lag_p}, correlation {corr_p:.4f}, level {gap:+.2f} dB")
    print(f"input:     offset {lag_d}, correlation {corr_d:.4f}")
    failures = []
    if corr_p < args.correlation:
        failures.append(f"the processed signal is not in the recording (correlation below {args.correlation})")
    if corr_p - corr_d < args.margin:
        failures.append(f"the recording is not {args.margin} closer to the processed signal than to the input")
    if abs(gap) > 1.0:
        failures.append("the recording is not at the processed signal's level")
    # The expected file carries the delay already: the processed signal starts
    # where the input starts, the input itself `latency` frames later.
    print(f"the input leads the processed signal by {lag_d - lag_p} frames (latency {latency})")
    if lag_d - lag_p != latency:
        failures.append(f"the processed signal trails the input by {lag_d - lag_p} frames, not the latency")
    for f in failures:
        print("FAIL:", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
