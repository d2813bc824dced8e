#!/usr/bin/python3
"""A programme that crosses a -1 dBTP ceiling, and a true-peak meter of our own.

    true_peak.py programme OUT.wav
    true_peak.py measure FILE.wav [--at-most DBTP | --above DBTP]

`programme` writes six seconds of 16-bit stereo at 44.1 kHz whose peaks go
over -1 dBTP in three ways: dense loud music-like tones and noise in bursts,
a hard-clipped 1 kHz tone (overshoots between the samples at every edge),
and a quarter-rate tone at 45 degrees, whose samples are 3 dB below its
peaks; then it fades out into silence.

`measure` prints the file's true peak in dBTP (against 32768): the signal
reconstructed at 16 times the rate by a long Kaiser-windowed sinc (64 values
on either side, beta 10), each of the 16 phases its own kernel, so the
reconstruction passes through every sample. It has nothing in common with
the plug-in's own detector. First it measures a tone of known peak and fails
if it reads it wrongly. With --at-most it fails when the file's true peak is
above the figure, with --above when it is not above it.
"""

import sys
import wave

import numpy as np

RATE = 44100
FACTOR = 16
HALF_TAPS = 64
BETA = 10.0
FULL_SCALE = 32768.0


def programme():
    rng = np.random.default_rng(20260105)
    seconds = 2.0
    t = np.arange(int(RATE * seconds)) / RATE
    # Loud music-like bursts: tones and shared noise, a quarter-second on,
    # a quarter-second quieter.
    envelope = np.where((t * 4) % 1 < 0.5, 1.0, 0.3)
    shared = 0.2 * rng.standard_normal(t.size)
    left = (0.6 * np.sin(2 * np.pi * 98 * t) + 0.3 * np.sin(2 * np.pi * 3100 * t) + shared) * envelope
    right = (0.5 * np.sin(2 * np.pi * 147 * t + 0.4) + 0.3 * np.sin(2 * np.pi * 7900 * t) + shared) * envelope
    music = np.stack([left, right], axis=1) * 0.95
    # A 1 kHz tone driven into hard clipping at 0.97 of full scale.
    clipped = np.clip(3.0 * np.sin(2 * np.pi * 1000 * t), -0.97, 0.97)
    square = np.stack([clipped, -clipped], axis=1)
    # A tone at a quarter of the rate, 45 degrees off the samples: the
    # samples reach 0.707 of its peak, 0.98 of full scale.
    quarter = 0.98 * np.sin(2 * np.pi * (RATE / 4) * t + np.pi / 4)
    between = np.stack([quarter, quarter], axis=1)
    # Then a 50 ms fade and a quarter-second of silence, longer than the
    # chain's delay: the output ends in silence too, not cut off in the tone
    # (the reconstruction of a file cut off rings above the tone).
    fade = 0.5 + 0.5 * np.cos(np.pi * np.arange(int(RATE * 0.05)) / (RATE * 0.05))
    between[-fade.size:] *= fade[:, None]
    silence = np.zeros((int(RATE * 0.25), 2))
    values = np.concatenate([music, square, between, silence]) * FULL_SCALE
    return np.clip(np.round(values), -32768, 32767).astype("<i2")


def kernels():
    """One kernel per phase p/FACTOR: g(i + p/FACTOR) for i = -HALF_TAPS ... HALF_TAPS."""
    i = np.arange(-HALF_TAPS, HALF_TAPS + 1)
    result = []
    for phase in range(FACTOR):
        t = i + phase / FACTOR
        inside = np.clip(1.0 - (t / (HALF_TAPS + 1)) ** 2, 0.0, None)
        window = np.i0(BETA * np.sqrt(inside)) / np.i0(BETA)
        result.append(np.sinc(t) * window)
    return result


def true_peak(values):
    """Largest magnitude of the reconstructed signal, over every channel, in sample units."""
    largest = 0.0
    phase_kernels = kernels()
    for channel in np.atleast_2d(values.T):
        x = channel.astype(np.float64)
        for kernel in phase_kernels:
            # y[m] = sum_i kernel[i] x[m - i], i from -HALF_TAPS: the full
            # convolution shifted by HALF_TAPS.
            y = np.convolve(x, kernel)[HALF_TAPS:HALF_TAPS + x.size]
            largest = max(largest, float(np.max(np.abs(y))))
    return largest


def dbtp(peak):
    return 20.0 * np.log10(max(peak, 1e-9) / FULL_SCALE)


def read_wav(path):
    with wave.open(path, "rb") as handle:
        if handle.getsampwidth() != 2:
            raise SystemExit("%s: only 16-bit PCM is read" % path)
        channels = handle.getnchannels()
        data = np.frombuffer(handle.readframes(handle.getnframes()), dtype="<i2")
    return data.reshape(-1, channels)


def check_meter():
    """A quarter-rate tone at 45 degrees of peak 0.5 full scale, faded in
    and out over 2048 values (an abrupt start would ring above its peak):
    the meter must read -6.02 dBTP, not the samples' -9.03 dBFS."""
    t = np.arange(16384) / RATE
    fade = np.minimum(1.0, np.minimum(np.arange(t.size), np.arange(t.size)[::-1]) / 2048.0)
    fade = 0.5 - 0.5 * np.cos(np.pi * fade)
    tone = 0.5 * FULL_SCALE * fade * np.sin(2 * np.pi * (RATE / 4) * t + np.pi / 4)
    read = dbtp(true_peak(tone[:, None]))
    expected = dbtp(0.5 * FULL_SCALE)
    if abs(read - expected) > 0.01:
        raise SystemExit("FAIL the meter reads a tone of %.2f dBTP as %.2f dBTP" % (expected, read))


def main(argv):
    if len(argv) == 3 and argv[1] == "programme":
        with wave.open(argv[2], "wb") as handle:
            handle.setnchannels(2)
            handle.setsampwidth(2)
            handle.setframerate(RATE)
            handle.writeframes(programme().tobytes())
        return 0
    if len(argv) in (3, 5) and argv[1] == "measure":
        check_meter()
        peak = dbtp(true_peak(read_wav(argv[2])))
        print("%s: true peak %.2f dBTP (16x windowed sinc)" % (argv[2], peak))
        if len(argv) == 5:
            limit = float(argv[4])
            if argv[3] == "--at-most" and peak > limit:
                print("FAIL the true peak is over %.2f dBTP" % limit)
                return 1
            if argv[3] == "--above" and not peak > limit:
                print("FAIL the true peak is not over %.2f dBTP" % limit)
                return 1
        return 0
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
