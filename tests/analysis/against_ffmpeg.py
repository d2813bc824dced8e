#!/usr/bin/python3
"""`aurelune analyze` measured against ffmpeg's ebur128 filter (peak=true), the
loudness yardstick: integrated loudness and loudness range within 0.1 LU, the
true peak of every channel within 0.1 dB, on speech, music, mono, 48 kHz,
96 kHz and a float file above full scale. Silence, one sample and an empty
file give clear values.

Usage: against_ffmpeg.py AURELUNE_BINARY
"""
import json
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

AURELUNE = None


def write_wav(path, rate, channels, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(struct.pack("<%dh" % len(samples), *samples))


def speech(rate, seconds, seed=7):
    """Vowel-like syllables from a pulse train through three formant
    resonators, with the pitch gliding, words and pauses between phrases:
    the loudness gating and range see what they see in speech."""
    rng = random.Random(seed)
    vowels = [(730, 1090, 2440), (270, 2290, 3010), (300, 870, 2240), (530, 1840, 2480),
              (570, 840, 2410)]
    out = []
    phase = 0.0
    state = [[0.0, 0.0] for _ in range(3)]
    total = int(rate * seconds)
    while len(out) < total:
        # A word of one to three syllables, then a pause.
        for _ in range(rng.randint(1, 3)):
            formants = rng.choice(vowels)
            coefficients = []
            for f, bandwidth in zip(formants, (80, 100, 120)):
                r = math.exp(-math.pi * bandwidth / rate)
                coefficients.append((2 * r * math.cos(2 * math.pi * f / rate), -r * r, 1 - r))
            length = int(rate * rng.uniform(0.12, 0.3))
            pitch = rng.uniform(100, 180)
            level = rng.uniform(0.3, 1.0)
            for n in range(length):
                f0 = pitch * (1 + 0.15 * n / length)
                phase += f0 / rate
                pulse = 1.0 if phase >= 1.0 else 0.0
                phase -= math.floor(phase)
                envelope = math.sin(math.pi * n / length) * level
                y = 0.0
                for (a1, a2, gain), s in zip(coefficients, state):
                    v = gain * pulse * 8000 + a1 * s[0] + a2 * s[1]
                    s[1], s[0] = s[0], v
                    y += v
                out.append(max(-32768, min(32767, int(y * envelope * 20))))
        out.extend([0] * int(rate * rng.choice((0.08, 0.15, 0.4, 0.9))))
    return out[:total]


def run(arguments, **kwargs):
    return subprocess.run(arguments, capture_output=True, text=True, **kwargs)


def analyze_json(path):
    result = run([AURELUNE, "analyze", "--json", path])
    if result.returncode != 0:
        raise AssertionError("analyze %s failed: %s" % (path, result.stderr))
    lines = result.stdout.splitlines()
    assert len(lines) == 1, result.stdout
    return json.loads(lines[0])


def ffmpeg_figures(path, channels):
    """Integrated loudness, range and per-channel true peak (dBTP) as the
    filter publishes them per frame, to three decimals: the last loudness
    values and the largest true peaks."""
    keys = ["lavfi.r128.I", "lavfi.r128.LRA"] + ["lavfi.r128.true_peaks_ch%d" % c for c in range(channels)]
    result = run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                  "ebur128=peak=true:metadata=1,ametadata=print:file=-", "-f", "null", "-"])
    if result.returncode != 0:
        raise AssertionError("ffmpeg failed on %s: %s" % (path, result.stderr[-2000:]))
    values = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition("=")
        if key in keys:
            number = float(value)
            if key.startswith("lavfi.r128.true_peaks"):
                values[key] = max(values.get(key, 0.0), number)
            else:
                values[key] = number
    peaks = [20 * math.log10(values[k]) for k in keys[2:]]
    return values["lavfi.r128.I"], values["lavfi.r128.LRA"], peaks


class AgainstFfmpeg(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        folder = cls.folder.name
        at = lambda name: os.path.join(folder, name)
        demo = run([AURELUNE, "demo", at("demo")])
        if demo.returncode != 0:
            raise AssertionError("demo failed: " + demo.stderr)
        music = at("demo/demo-input.wav")
        write_wav(at("speech-mono.wav"), 44100, 1, speech(44100, 14))
        mono_speech = speech(48000, 12, seed=11)
        # Speech on both sides, the right a little lower and later.
        stereo = []
        for n, v in enumerate(mono_speech):
            stereo += [v, int(0.7 * mono_speech[n - 240]) if n >= 240 else 0]
        write_wav(at("speech-stereo-48k.wav"), 48000, 2, stereo)
        sox = lambda *args: subprocess.run(["sox", "-D", *args], check=True, capture_output=True)
        sox(music, at("music-mono.wav"), "remix", "1v0.5,2v0.5")
        sox(music, "-r", "48000", at("music-48k.wav"), "gain", "-1")
        sox(music, "-r", "96000", at("music-96k.wav"), "gain", "-1")
        # Float beyond full scale: measured from its own values (+6 dBTP),
        # not from a 16-bit reading clipped at 0 dBFS.
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", music, "-af", "volume=6dB",
                        "-c:a", "pcm_f32le", at("music-float-plus6.wav")], check=True)
        cls.cases = {
            "speech, mono, 44.1 kHz": at("speech-mono.wav"),
            "speech, stereo, 48 kHz": at("speech-stereo-48k.wav"),
            "music (demo programme)": music,
            "music processed (clipping)": at("demo/demo-output.wav"),
            "music, mono": at("music-mono.wav"),
            "music, 48 kHz": at("music-48k.wav"),
            "music, 96 kHz": at("music-96k.wav"),
            "music, float, +6 dB": at("music-float-plus6.wav"),
        }

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_loudness_and_true_peak_agree(self):
        for name, path in self.cases.items():
            with self.subTest(name):
                ours = analyze_json(path)
                integrated, loudness_range, peaks = ffmpeg_figures(path, ours["channels"])
                self.assertAlmostEqual(ours["integrated_lufs"], integrated, delta=0.1)
                self.assertAlmostEqual(ours["loudness_range_lu"], loudness_range, delta=0.1)
                self.assertEqual(len(ours["true_peak_dbtp"]), len(peaks))
                for channel, (mine, theirs) in enumerate(zip(ours["true_peak_dbtp"], peaks)):
                    self.assertAlmostEqual(mine, theirs, delta=0.1, msg="channel %d" % channel)
                print("%-28s I %7.2f / %7.2f  LRA %5.2f / %5.2f  TP %s / %s" % (
                    name, ours["integrated_lufs"], integrated, ours["loudness_range_lu"],
                    loudness_range, ["%.2f" % p for p in ours["true_peak_dbtp"]],
                    ["%.2f" % p for p in peaks]))


class Unmeasurable(unittest.TestCase):
    """Files too short or too quiet to measure: status 0, and every figure
    either a number, -inf or "not measurable" (null in JSON)."""

    CASES = [
        # name, channels, samples, figures that must be null
        ("silence", 2, [0] * (2 * 44100 * 5),
         ["integrated_lufs", "loudness_range_lu", "maximum_momentary_lufs",
          "maximum_short_term_lufs", "correlation", "side_to_mid_db", "mono_loss_db"]),
        ("one sample", 1, [12000],
         ["integrated_lufs", "loudness_range_lu", "maximum_momentary_lufs",
          "maximum_short_term_lufs"]),
        ("empty", 2, [],
         ["integrated_lufs", "loudness_range_lu", "maximum_momentary_lufs",
          "maximum_short_term_lufs", "correlation", "side_to_mid_db", "mono_loss_db"]),
    ]

    def test_clear_values(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, channels, samples, nulls in self.CASES:
                with self.subTest(name):
                    path = os.path.join(folder, name.replace(" ", "-") + ".wav")
                    write_wav(path, 44100, channels, samples)
                    figures = analyze_json(path)
                    for key in nulls:
                        self.assertIsNone(figures[key], key)
                    text = run([AURELUNE, "analyze", path])
                    self.assertEqual(text.returncode, 0, text.stderr)
                    self.assertIn("not measurable", text.stdout)
                    if name == "silence":
                        self.assertRegex(text.stdout, r"true peak +-inf dBTP left, -inf dBTP right")
                        self.assertEqual(figures["full_scale_samples"], [0, 0])
                    if name == "one sample":
                        # 12000 of 32768: -8.7 dBFS, and no stereo to lose.
                        self.assertAlmostEqual(figures["sample_peak_dbfs"][0], -8.73, delta=0.01)
                        self.assertEqual(figures["correlation"], 1.0)
                    if name == "empty":
                        self.assertEqual(figures["dc_offset_percent"], [None, None])


if __name__ == "__main__":
    AURELUNE = sys.argv.pop(1)
    unittest.main(verbosity=2)
