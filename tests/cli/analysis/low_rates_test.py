#!/usr/bin/env python3
"""Rates far below the usual, from outside: every command that measures
loudness exits normally at every rate the tool reads, the loudness agrees
with ffmpeg's meter where BS.1770's weighting filter exists (3364 Hz and up)
and is "not measurable" (null) below, and the time spent follows the audio,
not the rate.

Usage: low_rates_test.py AURELUNE"""

import glob
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

AURELUNE = None


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], check=True)


def ffmpeg_integrated(path):
    """ffmpeg's own integrated loudness of `path`, to three decimals."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-af",
                          "ebur128=metadata=1,ametadata=print:key=lavfi.r128.I:file=-",
                          "-f", "null", "-"], capture_output=True, text=True, check=True).stdout
    values = [line.split("=", 1)[1] for line in out.splitlines() if line.startswith("lavfi.r128.I=")]
    return float(values[-1])


def wav(path, rate, frames, channels=2):
    """16-bit WAV of a seeded pseudo-random signal (a 32-bit LCG), any rate."""
    state, data = 12345, bytearray()
    for _ in range(frames * channels):
        state = (state * 1103515245 + 12345) & 0x7fffffff
        data += struct.pack("<h", (state >> 8) % 20000 - 10000)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, channels, rate, rate * 2 * channels, 2 * channels, 16) + \
        b"data" + struct.pack("<I", len(data))
    with open(path, "wb") as file:
        file.write(header + bytes(data))


class LowRates(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        for name in ("home", "config", "tmp"):
            os.mkdir(self.at(name))
        self.environment = dict(os.environ, HOME=self.at("home"),
                                XDG_CONFIG_HOME=self.at("config"), TMPDIR=self.at("tmp"))

    def tearDown(self):
        self.folder.cleanup()

    def at(self, name):
        return os.path.join(self.dir, name)

    def run_cli(self, *arguments):
        return subprocess.run([AURELUNE, *arguments], cwd=self.dir, env=self.environment,
                              capture_output=True, text=True, timeout=240)

    def sine(self, name, rate, seconds=4):
        ffmpeg("-f", "lavfi", "-i", "sine=f=%g:r=%d:d=%g" % (min(100, rate / 5), rate, seconds),
               "-ac", "2", "-c:a", "pcm_s16le", self.at(name))

    def test_every_command_that_measures_survives_every_rate(self):
        # Below twice the shelf's 1682 Hz the derived filter was unstable:
        # infinite energy cast to int, a histogram index far out of range,
        # exit 139. Now the loudness is null below 3364 Hz and ffmpeg's
        # figure from there on; every other figure is measured at every rate.
        for rate, measurable in ((17, False), (100, False), (1000, False), (3000, False),
                                 (3363, False), (3364, True), (4000, True), (8000, True)):
            with self.subTest(rate=rate):
                name = "r%d.wav" % rate
                self.sine(name, rate)
                result = self.run_cli("analyze", "--json", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                figures = json.loads(result.stdout)
                self.assertIsNotNone(figures["sample_peak_dbfs"][0])
                if measurable:
                    self.assertAlmostEqual(figures["integrated_lufs"], ffmpeg_integrated(self.at(name)),
                                           delta=0.03)
                else:
                    for key in ("integrated_lufs", "maximum_momentary_lufs", "loudness_range_lu",
                                "maximum_short_term_lufs"):
                        self.assertIsNone(figures[key], key)
                    self.assertIn("integrated loudness    not measurable",
                                  self.run_cli("analyze", name).stdout)
                report = self.run_cli("process", "--report", "--plot", "r%d.png" % rate,
                                      "--log", "r%d.jsonl" % rate, name, "out-%d.wav" % rate)
                self.assertEqual(report.returncode, 0, report.stderr)
                line = json.loads(open(self.at("r%d.jsonl" % rate)).read())
                self.assertEqual(line["status"], "written")

                # The ceiling alone is checked on the written file by its peak,
                # at every rate; its loudness only where it is measurable.
                ceiling = self.run_cli("process", "--true-peak", "-1", "--log", "tp-%d.jsonl" % rate, name,
                                       "peak-%d.wav" % rate)
                self.assertEqual(ceiling.returncode, 0, ceiling.stderr)
                line = json.loads(open(self.at("tp-%d.jsonl" % rate)).read())
                self.assertEqual(line["file"]["loudness_lufs"] is None, not measurable, line)

                ffmpeg("-i", self.at(name), "-c:a", "flac", self.at("tag-%d.flac" % rate))
                tagged = self.run_cli("tag", "tag-%d.flac" % rate)
                if measurable:
                    self.assertEqual(tagged.returncode, 0, tagged.stderr)
                else:
                    self.assertEqual((tagged.returncode, tagged.stderr),
                                     (1, "aurelune: tag-%d.flac: loudness is not measurable at %d Hz (the "
                                      "weighting filter needs 3364 Hz or more): not tagged\n" % (rate, rate)))

                target = self.run_cli("process", "--loudness", "-16", name, "loud-%d.wav" % rate)
                if measurable:
                    self.assertEqual(target.returncode, 0, target.stderr)
                else:
                    self.assertEqual(target.returncode, 1)
                    self.assertEqual(target.stderr, "aurelune: %s: loudness is not measurable at %d Hz "
                                     "(the weighting filter needs 3364 Hz or more), so --loudness "
                                     "cannot be met\n" % (name, rate))
                    self.assertFalse(os.path.exists(self.at("loud-%d.wav" % rate)))

    def test_a_batch_of_low_rates_in_four_threads_with_a_log(self):
        # The crash of one job took down every job in flight and left their
        # hidden temporary files behind.
        os.mkdir(self.at("in"))
        for rate in (1000, 2000, 3000, 44100, 1000, 2500, 48000, 1500):
            self.sine("in/%d-%d.wav" % (rate, len(os.listdir(self.at("in")))), rate, 2)
        result = self.run_cli("process", "--jobs", "4", "--log", "out/run.jsonl", "--report",
                              "--output-dir", "out", *sorted(glob.glob(self.at("in/*.wav"))))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in open(self.at("out/run.jsonl"))]
        self.assertEqual(sorted(line["status"] for line in lines), ["written"] * 8)
        self.assertEqual([name for name in os.listdir(self.at("out")) if name.startswith(".")], [])

    def test_analysis_at_16_hz_follows_the_audio_not_the_rate(self):
        # 4 MB at 16 Hz: a million frames, 17 hours. The true peak took the
        # rate up 12,000 times (80 s); it now goes 32 times at most
        # (measurement_tests holds the factor), so the file costs what a
        # million frames at 6 kHz do, well inside the test's time limit.
        wav(self.at("slow.wav"), 16, 1000000)
        result = self.run_cli("analyze", "--json", "slow.wav")
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = json.loads(result.stdout)
        self.assertEqual((figures["frames"], figures["integrated_lufs"]), (1000000, None))


if __name__ == "__main__":
    AURELUNE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
