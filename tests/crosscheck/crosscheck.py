#!/usr/bin/python3
"""Runs `aurelune process` and the independent Python model of the chain on the
same generated clip and settings, and requires identical samples; and, so
that agreement cannot come from both doing nothing, that the chain changed
the clip where a stage is on, and gave silence where every stage is off and
shows only the change it makes.

Usage: crosscheck.py AURELUNE_BINARY CASE
"""
import math
import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = os.path.join(HERE, "..", "reference", "aurelune_reference.py")

# Settings files that move every parameter. Keys are written as the plug-in
# writes them; anything left out keeps its default.
EVERY_STAGE = """[Common]
Pre amplifier=1.7
Post amplifier=0.8
CPU usage=0.5
[Singleband Compressor]
Enabled=1
Difference=0
Maximum volume=3.5
Maximum value=9000
Attack speed=0.0004
Decay speed=60
[Multiband Compressor]
Enabled=1
Difference=0
Delay enabled=1
Maximum volume - Band 1=1500
Maximum volume - Band 2=900
Maximum volume - Band 3=700
Maximum volume - Band 4=600
Maximum volume - Band 5=500
Maximum volume - Band 6=400
Maximum volume - Band 7=300
Maximum volume - Band 8=200
Attack speed - Band 1=0.0003
Attack speed - Band 4=0.002
Attack speed - Band 8=0.05
Decay speed - Band 1=90
Decay speed - Band 3=40
Decay speed - Band 8=100
[Stereo]
Enabled=1
Delay enabled=1
Difference=0
Image phase amplifier=0.4
Image width amplifier=1.8
Extra phase shift=-0.35
Mono or stereo only=0.3
"""

WIDE_AND_MONO_ONLY = EVERY_STAGE.replace("Image phase amplifier=0.4", "Image phase amplifier=2.5") \
    .replace("Image width amplifier=1.8", "Image width amplifier=0.3") \
    .replace("Mono or stereo only=0.3", "Mono or stereo only=-0.7") \
    .replace("Extra phase shift=-0.35", "Extra phase shift=1")

ALL_DIFFERENCES = EVERY_STAGE.replace("[Singleband Compressor]\nEnabled=1\nDifference=0",
                                      "[Singleband Compressor]\nEnabled=1\nDifference=1") \
    .replace("[Multiband Compressor]\nEnabled=1\nDifference=0", "[Multiband Compressor]\nEnabled=1\nDifference=1") \
    .replace("Difference=0\nImage phase", "Difference=1\nImage phase")

BYPASSED = """[Stereo]
Enabled=0
Delay enabled=1
Difference=1
[Multiband Compressor]
Enabled=0
Delay enabled=1
Difference=1
[Singleband Compressor]
Enabled=0
"""

STAGES_OUT = """[Stereo]
Enabled=0
Delay enabled=0
[Multiband Compressor]
Enabled=1
Delay enabled=0
Difference=0
[Common]
Pre amplifier=3
"""

# Cases whose every stage is off and outputs only the change it makes: a
# stage that changes nothing gives nothing, and the dither's offset of at
# most half a step rounds 0 to 0, so the output is silence.
SILENT_CASES = {"bypassed_differences"}

CASES = {
    # name: (channels, block frames, settings text or None)
    "defaults_stereo_576": (2, 576, None),
    "defaults_mono_577": (1, 577, None),
    "every_stage_block_1": (2, 1, EVERY_STAGE),
    "every_stage_block_4096": (2, 4096, EVERY_STAGE),
    "wide_mono_only_577": (2, 577, WIDE_AND_MONO_ONLY),
    "differences_577": (2, 577, ALL_DIFFERENCES),
    "bypassed_differences": (2, 1000, BYPASSED),
    "stages_out_mono": (1, 333, STAGES_OUT),
}


def programme(channels, frames, rate=44100):
    """A loud, busy clip: bass, a chord, noise bursts, and a stretch where the
    right channel is the inverted left."""
    state = 2463534242
    out = []
    for i in range(frames):
        t = i / rate
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        noise = (state / 4294967296.0 - 0.5) * math.exp(-30 * math.fmod(t, 0.2))
        bass = math.sin(2 * math.pi * 60 * t)
        chord = math.sin(2 * math.pi * 440 * t) + 0.6 * math.sin(2 * math.pi * 660 * t)
        left = 12000 * bass + 5000 * chord + 9000 * noise
        right = 12000 * bass + 5000 * math.sin(2 * math.pi * 523 * t) + 9000 * noise
        if 0.3 < t < 0.45:
            right = -left
        if channels == 1:
            out.append(clip(left))
        else:
            out.append(clip(left))
            out.append(clip(right))
    return out


def clip(v):
    return max(-32768, min(32767, int(round(v))))


def write_wav(path, samples, channels, rate=44100):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(int(s).to_bytes(2, "little", signed=True) for s in samples))


def read_wav(path):
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
    return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data), 2)]


def main():
    binary, case = sys.argv[1], sys.argv[2]
    channels, block, settings = CASES[case]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "in.wav")
        ours = os.path.join(folder, "ours.wav")
        theirs = os.path.join(folder, "reference.wav")
        write_wav(source, programme(channels, 27000), channels)

        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        os.makedirs(env["XDG_CONFIG_HOME"])
        reference_args = [REFERENCE, "process", "--block", str(block)]
        if settings is not None:
            settings_path = os.path.join(env["XDG_CONFIG_HOME"], "tonalith.ini")
            with open(settings_path, "w") as f:
                f.write(settings)
            reference_args += ["--settings", settings_path]

        subprocess.run([binary, "process", "--keep-delay", "--block", str(block), source, ours], env=env, check=True)
        subprocess.run(reference_args + [source, theirs], check=True)

        a, b = read_wav(ours), read_wav(theirs)
        if len(a) != len(b):
            print(f"{case}: {len(a)} samples against {len(b)}")
            return 1
        differing = [i for i in range(len(a)) if a[i] != b[i]]
        if differing:
            i = differing[0]
            print(f"{case}: {len(differing)} of {len(a)} samples differ; first at value {i}: {a[i]} against {b[i]}")
            return 1
        # The same run with the delay taken out lines up with the input value
        # for value: what the chain did shows as differences beyond the
        # dither's one step.
        aligned = os.path.join(folder, "aligned.wav")
        subprocess.run([binary, "process", "--block", str(block), source, aligned], env=env, check=True)
        inputs, outputs = read_wav(source), read_wav(aligned)
        moved = sum(1 for x, y in zip(inputs, outputs) if abs(x - y) > 1)
        if case in SILENT_CASES:
            sounding = sum(1 for y in outputs if y != 0)
            if sounding:
                print(f"{case}: every stage is off and shows only its change, yet {sounding} values "
                      f"are not silent")
                return 1
        elif moved < len(outputs) // 10:
            print(f"{case}: the chain changed only {moved} of {len(outputs)} values beyond the dither")
            return 1
        print(f"{case}: {len(a)} samples identical ({moved} of {len(outputs)} changed by the chain)")
        return 0


if __name__ == "__main__":
    sys.exit(main())
