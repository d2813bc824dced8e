#!/usr/bin/python3
"""Input and reference for the Windows test host.

    make_reference.py OUT_DIR

writes OUT_DIR/input.wav (two seconds of seeded stereo programme: tones,
noise and loud bursts that make every compressor work), OUT_DIR/reference.wav
(the same through the independent Python model of the chain, built-in
defaults, 576-frame blocks, with the dither drawn from the Windows C
runtime's rand as the DLL does) and OUT_DIR/meters.txt (the 25 meter
positions after the last block, one "id position range" line each).
"""

import os
import sys
import wave

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
import aurelune_reference  # noqa: E402

RATE = 44100
SECONDS = 2.0
BLOCK_FRAMES = 576


class MsvcrtRandom:
    """rand() of the Windows C runtime (msvcrt.dll): a linear congruential
    generator with 15-bit results whose state starts at 1 in every thread,
    so a fresh playback thread draws this sequence from its start."""

    def __init__(self):
        self.state = 1

    def rand(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def programme():
    rng = np.random.default_rng(20240601)
    t = np.arange(int(RATE * SECONDS)) / RATE
    # Quarter-second bursts, loud then quiet, so the gains fall and recover.
    envelope = np.where((t * 4) % 1 < 0.5, 1.0, 0.2)
    left = (0.55 * np.sin(2 * np.pi * 110 * t) + 0.25 * np.sin(2 * np.pi * 2500 * t)) * envelope
    right = (0.45 * np.sin(2 * np.pi * 165 * t + 0.7) + 0.3 * np.sin(2 * np.pi * 6000 * t)) * envelope
    shared = 0.12 * rng.standard_normal(t.size)
    left = left + shared + 0.04 * rng.standard_normal(t.size)
    right = right + shared + 0.04 * rng.standard_normal(t.size)
    values = np.clip(np.round(np.stack([left, right], axis=1) * 30000), -32768, 32767)
    return values.astype("<i2")


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    input_path = os.path.join(out, "input.wav")
    with wave.open(input_path, "wb") as handle:
        handle.setnchannels(2)
        handle.setsampwidth(2)
        handle.setframerate(RATE)
        handle.writeframes(programme().tobytes())
    values, channels, rate = aurelune_reference.read_wav(input_path)
    plugin = aurelune_reference.AureluneReference()
    plugin.random = MsvcrtRandom()
    plugin.initWithoutWindow(None)
    processed, _ = aurelune_reference.process_samples(values, channels, BLOCK_FRAMES, plugin=plugin)
    aurelune_reference.write_wav(os.path.join(out, "reference.wav"), processed, channels, rate)
    with open(os.path.join(out, "meters.txt"), "w") as meters:
        for control_id, position, meter_range in plugin.meterPositions():
            meters.write("%d %d %d\n" % (control_id, position, meter_range))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
