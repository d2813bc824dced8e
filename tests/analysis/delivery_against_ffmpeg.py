#!/usr/bin/python3
"""`process --loudness` and `--true-peak` measured from outside by ffmpeg: on
a table of programme kinds (dense and dynamic music, speech, full-band noise
bursts, a clipped square), rates (44.1, 48, 96 kHz), mono and stereo and
targets (-23, -16, -14, -9 LUFS) the output's integrated loudness is within
0.03 LU of the target and its true peak under the ceiling, by ffmpeg's
ebur128 filter (peak=true, its three-decimal lavfi.r128 values) and by
loudnorm's measuring pass (whose own gating and 192 kHz measurement read
bursts and pauses up to 0.15 LU off, white-noise bursts at 44.1 kHz up to
0.2), with no warning; in every case the limiter has work to do (the
chain's output, given the same gain, would cross the ceiling). Where more
gain buys little loudness (drums, sparse clicks) the run stops short of the
target and fails the file saying what it reached at what gain: that gain
gives it, 1 dB more would indeed have bought little (the rule: less than
0.1 LU), and --loudness-at-any-cost goes further. With --gapless
the album, not each file, reaches the target. With the limiter on, an
impulse still comes out where it went in.

Usage: delivery_against_ffmpeg.py AURELUNE_BINARY
"""
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

import delivery_measures

AURELUNE = None

# Programmes as ffmpeg expressions, full scale 1.
PROGRAMMES = {
    "dense music": "anoisesrc=c=pink:a=0.5:seed=3:r={rate},lowpass=f=16000[n];"
                   "aevalsrc='0.5*sin(2*PI*55*t)+0.2*sin(2*PI*440*t)+0.15*sin(2*PI*659*t)':s={rate}[t];"
                   "[n][t]amix=inputs=2:normalize=0,acompressor=threshold=0.05:ratio=8:attack=1:release=50",
    "dynamic music": "aevalsrc='0.8*exp(-6*mod(t,0.5))*sin(2*PI*60*t)"
                     "+0.3*(random(0)*2-1)*exp(-30*mod(t+0.25,0.5))"
                     "+0.1*sin(2*PI*440*t)*(0.5+0.5*sin(2*PI*0.2*t))':s={rate}",
    "speech": "aevalsrc='0.8*(random(0)*2-1)*max(0,sin(2*PI*4*t))*lt(mod(t,1.3),0.9)':s={rate},"
              "highpass=f=200,lowpass=f=3400,lowpass=f=3400",
    "noise bursts": "aevalsrc='(random(0)*2-1)*lt(mod(t,0.25),0.1)':s={rate}",
    "clipped square": "aevalsrc='0.9*clip(1.6*sin(2*PI*997*t),-1,1)':s={rate}",
    # A kick (a falling pitch), a snare and hats: peaks far above the rest.
    "drums": "aevalsrc='0.9*exp(-30*mod(t,0.5))*sin(2*PI*(55+60*exp(-30*mod(t,0.5)))*t)"
             "+0.5*(random(0)*2-1)*exp(-60*mod(t+0.25,0.5))"
             "+0.1*(random(1)*2-1)*exp(-150*mod(t,0.125))':s={rate}",
    # Two-sample clicks twice a second in silence.
    "sparse clicks": "aevalsrc='0.9*lt(mod(n,{rate}/2),2)*(1-2*mod(n,2))':s={rate}",
}

# (programme, rate, channels, target LUFS, ceiling dBTP): small enough for
# CI, every kind, rate, layout and target at least twice. -9 only for dense
# programmes: on a dynamic one more gain buys little loudness there (the run
# says so). The ceiling is -1 dBTP unless the programme would not reach it at
# the target's gain: then low enough that the limiter has work to do.
CASES = [
    ("dense music", 44100, 2, -9, -1.5),
    ("dense music", 48000, 1, -14, -4.25),
    ("dynamic music", 96000, 2, -16, -5.0),
    ("dynamic music", 44100, 1, -14, -1.0),
    ("speech", 48000, 1, -16, -1.0),
    ("speech", 44100, 2, -23, -10.0),
    ("noise bursts", 96000, 1, -16, -1.0),
    ("noise bursts", 44100, 2, -23, -12.75),
    ("clipped square", 48000, 2, -9, -7.75),
    ("clipped square", 96000, 1, -23, -17.75),
]
SECONDS = 8
CEILING = -1.0
# What --loudness promises: the output within this of the target, or a
# warning that says what it reached.
CLOSE_ENOUGH = 0.03


def run(arguments):
    return subprocess.run(arguments, check=True, capture_output=True, text=True)


def make_programme(path, kind, rate, channels, seconds=SECONDS, volume_db=0):
    graph = PROGRAMMES[kind].format(rate=rate)
    layout = "stereo" if channels == 2 else "mono"
    # The two channels of a stereo programme differ by a short delay.
    if channels == 2:
        graph += ",asplit[a][b];[b]adelay=3[c];[a][c]join=inputs=2:channel_layout=stereo"
    graph += ",volume=%gdB,atrim=duration=%g,aformat=sample_fmts=s16:channel_layouts=%s" % (
        volume_db, seconds, layout)
    run(["ffmpeg", "-v", "error", "-y", "-filter_complex", graph, "-ar", str(rate),
         "-c:a", "pcm_s16le", path])


def ebur128(path):
    """Integrated loudness (LUFS) and true peak (dBTP, the largest of the
    channels) by ffmpeg's ebur128 filter, from the values it publishes per
    frame to three decimals (its summary rounds to one): the last integrated
    loudness and the largest true peaks."""
    text = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                           "ebur128=peak=true:metadata=1,ametadata=print:file=-", "-f", "null", "-"],
                          capture_output=True, text=True, check=True).stdout
    loudness = None
    peak = 0.0
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key == "lavfi.r128.I":
            loudness = float(value)
        elif key.startswith("lavfi.r128.true_peaks_ch"):
            peak = max(peak, float(value))
    assert loudness is not None, "ebur128 published no loudness for " + path
    return loudness, 20 * math.log10(peak) if peak > 0 else -math.inf


def loudnorm(path):
    """Integrated loudness and true peak by loudnorm's measuring pass."""
    text = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                           "loudnorm=print_format=json", "-f", "null", "-"],
                          capture_output=True, text=True, check=True).stderr
    figures = json.loads(text[text.rindex("{"):text.rindex("}") + 1])
    return float(figures["input_i"]), float(figures["input_tp"])


class LoudnessTargets(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def deliver(self, source, output, target, ceiling=CEILING, *options):
        """The gain `process --loudness` gave (from its --report) and the
        warnings it printed."""
        result = run([AURELUNE, "process", "-y", "--report", "--loudness", str(target), "--true-peak",
                      str(ceiling)] + list(options) + [source, output])
        gain = float(re.search(r"loudness target: \S+ LUFS, gain ([-+][\d.]+) dB", result.stdout).group(1))
        return gain, [line for line in result.stderr.splitlines() if "warning" in line]

    def test_every_case_reaches_its_target_under_the_ceiling(self):
        for kind, rate, channels, target, ceiling in CASES:
            with self.subTest(kind=kind, rate=rate, channels=channels, target=target, ceiling=ceiling):
                source = os.path.join(self.folder.name, "in.wav")
                plain = os.path.join(self.folder.name, "plain.wav")
                output = os.path.join(self.folder.name, "out.wav")
                make_programme(source, kind, rate, channels)
                gain, warnings = self.deliver(source, output, target, ceiling)
                self.assertEqual(warnings, [])
                loudness, peak = ebur128(output)
                self.assertLessEqual(abs(loudness - target), CLOSE_ENOUGH, "ebur128 loudness")
                self.assertLessEqual(peak, ceiling, "ebur128 true peak")
                # The limiter had work to do: the chain's output, given the
                # same gain, would cross the ceiling by more than 0.5 dB.
                run([AURELUNE, "process", "-q", "-y", source, plain])
                self.assertGreater(ebur128(plain)[1] + gain, ceiling + 0.5, "the limiter's work")
                loudness, peak = loudnorm(output)
                # loudnorm's measuring pass gates in its own way: on bursts and
                # pauses it reads a little off the BS.1770 figure ebur128 gives.
                # It also measures at 192 kHz, where the K-weighting of white
                # noise up to 22 kHz differs: on the 44.1 kHz noise bursts it
                # reads 0.13 LU low even unlimited, 0.15 to 0.18 limited.
                off = 0.2 if (kind, rate) == ("noise bursts", 44100) else 0.15
                self.assertLessEqual(abs(loudness - target), off, "loudnorm loudness")
                self.assertLessEqual(peak, ceiling, "loudnorm true peak")

    def test_where_more_gain_buys_little_the_run_says_what_it_reached(self):
        def at_gain(source, gain, path):
            """The output with the delivery stage's own gain (a settings file)."""
            settings = os.path.join(self.folder.name, "gain.ini")
            with open(settings, "w") as ini:
                ini.write("[Delivery]\nLimiter enabled=1\nCeiling=%g\nGain=%.2f\n" % (CEILING, gain))
            run([AURELUNE, "process", "-q", "-y", "--settings", settings, source, path])
            return ebur128(path)[0]

        for kind, target in (("drums", -9), ("sparse clicks", -14)):
            with self.subTest(kind=kind, target=target):
                source = os.path.join(self.folder.name, "in.wav")
                output = os.path.join(self.folder.name, "out.wav")
                make_programme(source, kind, 44100, 2)
                if os.path.exists(output):
                    os.remove(output)
                result = subprocess.run([AURELUNE, "process", "-y", "--loudness", str(target), source, output],
                                        capture_output=True, text=True)
                # Short of the target, the file fails and nothing is written;
                # the message says what it reached and at what gain it stopped.
                self.assertEqual(result.returncode, 6, result.stderr)
                self.assertFalse(os.path.exists(output))
                said = re.search(r"out\.wav: reaches (-[\d.]+) LUFS, not %.1f: the limiter cannot make it "
                                 r"louder under -1\.0 dBTP \(at ([-+][\d.]+) dB, where 1 dB more gain buys "
                                 r"less than 0\.10 LU; --loudness-at-any-cost gives it anyway\)" % target,
                                 result.stderr)
                self.assertIsNotNone(said, result.stderr)
                reached, gain = float(said.group(1)), float(said.group(2))
                self.assertLess(reached, target - 1.0)
                # That gain gives what it said, by ffmpeg; 1 dB more would
                # have bought little: under the rule's 0.1 LU, give or take
                # what halving the steps down to 1 dB leaves.
                self.assertLessEqual(abs(at_gain(source, gain, output) - reached), CLOSE_ENOUGH)
                louder = os.path.join(self.folder.name, "louder.wav")
                self.assertLess(at_gain(source, gain + 1, louder) - reached, 0.2)
                if kind == "drums":
                    # At any cost the gain goes on, for little: louder, still
                    # short, still said.
                    forced = subprocess.run([AURELUNE, "process", "-y", "--loudness", str(target),
                                             "--loudness-at-any-cost", source, output],
                                            capture_output=True, text=True)
                    self.assertEqual(forced.returncode, 6, forced.stderr)
                    more = re.search(r"reaches (-[\d.]+) LUFS, not %.1f: the limiter cannot make it louder "
                                     r"under -1\.0 dBTP[;,]" % target, forced.stderr)
                    self.assertIsNotNone(more, forced.stderr)
                    self.assertGreater(float(more.group(1)), reached)

    def test_named_targets(self):
        # The names --loudness takes, and a ceiling given beside one.
        source = os.path.join(self.folder.name, "in.wav")
        output = os.path.join(self.folder.name, "out.wav")
        make_programme(source, "dense music", 48000, 2, seconds=6)
        for arguments, target, ceiling in ((["--loudness", "streaming"], -14, -1),
                                           (["--loudness", "podcast"], -16, -1),
                                           (["--loudness", "broadcast"], -23, -1),
                                           (["--loudness", "streaming", "--true-peak", "-2"], -14, -2),
                                           (["--true-peak", "-2", "--loudness", "podcast"], -16, -2)):
            with self.subTest(arguments=arguments):
                run([AURELUNE, "process", "-q", "-y"] + arguments + [source, output])
                loudness, peak, reconstructed = delivery_measures.file_figures(output)
                self.assertLessEqual(abs(loudness - target), 0.03, "ebur128 loudness")
                self.assertLessEqual(peak, ceiling, "ebur128 true peak")
                self.assertLessEqual(reconstructed, ceiling, "16x true peak")

    def test_true_peak_alone_keeps_the_level_under_the_ceiling(self):
        # A square pushed over full scale by the post-amp: clipped without the
        # limiter, under the ceiling with it.
        source = os.path.join(self.folder.name, "in.wav")
        settings = os.path.join(self.folder.name, "loud.ini")
        output = os.path.join(self.folder.name, "out.wav")
        make_programme(source, "clipped square", 44100, 2, seconds=4)
        with open(settings, "w") as ini:
            ini.write("[Common]\nPost amplifier=2\n")
        run([AURELUNE, "process", "-q", "-y", "--settings", settings, "--true-peak", "-2",
             source, output])
        self.assertLessEqual(ebur128(output)[1], -2.0)
        self.assertLessEqual(loudnorm(output)[1], -2.0)

    def test_settings_gain_stays_unless_the_run_sets_one(self):
        # Every stage but the delivery stage off: the output is the input
        # times the delivery gain, under the ceiling.
        source = os.path.join(self.folder.name, "in.wav")
        settings = os.path.join(self.folder.name, "gain.ini")
        output = os.path.join(self.folder.name, "out.wav")
        make_programme(source, "speech", 48000, 2, seconds=4, volume_db=-20)
        with open(settings, "w") as ini:
            ini.write("[Singleband Compressor]\nEnabled=0\n[Multiband Compressor]\nEnabled=0\n"
                      "[Stereo]\nEnabled=0\n[Delivery]\nGain=6\n")
        before = ebur128(source)[0]
        run([AURELUNE, "process", "-q", "-y", "--settings", settings, "--true-peak", "-1", source, output])
        self.assertAlmostEqual(ebur128(output)[0] - before, 6.0, delta=0.05)
        # --loudness chooses the gain itself.
        run([AURELUNE, "process", "-q", "-y", "--settings", settings, "--loudness", "-30", source, output])
        self.assertLessEqual(abs(ebur128(output)[0] + 30), 0.1)

    def test_gapless_album_gets_one_gain(self):
        quiet = os.path.join(self.folder.name, "1.wav")
        loud = os.path.join(self.folder.name, "2.wav")
        make_programme(quiet, "speech", 44100, 2, seconds=6, volume_db=-12)
        make_programme(loud, "speech", 44100, 2, seconds=6)
        outputs = os.path.join(self.folder.name, "album")
        os.mkdir(outputs)
        run([AURELUNE, "process", "-q", "--gapless", "--loudness", "-16", quiet, loud,
             "--output-dir", outputs])
        joined = os.path.join(self.folder.name, "joined.wav")
        run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(outputs, "1.wav"), "-i",
             os.path.join(outputs, "2.wav"), "-filter_complex", "[0][1]concat=n=2:v=0:a=1",
             "-c:a", "pcm_s16le", joined])
        self.assertLessEqual(abs(ebur128(joined)[0] + 16), CLOSE_ENOUGH)
        # The two tracks keep their difference: one gain for both.
        difference = ebur128(os.path.join(outputs, "2.wav"))[0] - ebur128(
            os.path.join(outputs, "1.wav"))[0]
        self.assertGreater(difference, 8)


def read_values(path):
    """The 16-bit values of an audio file, interleaved, as ffmpeg decodes them."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", "-"],
                         capture_output=True, check=True).stdout
    return list(struct.unpack("<%dh" % (len(raw) // 2), raw))


class DelayCompensation(unittest.TestCase):
    def test_impulse_stays_in_place_with_the_limiter_on(self):
        with tempfile.TemporaryDirectory() as folder:
            for rate in (44100, 96000):
                source = os.path.join(folder, "impulse.wav")
                output = os.path.join(folder, "out.wav")
                settings = os.path.join(folder, "plain.ini")
                # Every stage but the delays off: the output is the input.
                with open(settings, "w") as ini:
                    ini.write("[Singleband Compressor]\nEnabled=0\n[Multiband Compressor]\nEnabled=0\n"
                              "[Stereo]\nEnabled=0\n")
                samples = [0] * (2 * rate)
                samples[2 * 1000] = samples[2 * 1000 + 1] = 20000
                with wave.open(source, "wb") as out:
                    out.setnchannels(2)
                    out.setsampwidth(2)
                    out.setframerate(rate)
                    out.writeframes(struct.pack("<%dh" % len(samples), *samples))
                run([AURELUNE, "process", "-q", "-y", "--settings", settings, "--true-peak", "-1",
                     source, output])
                values = read_values(output)
                self.assertEqual(len(values), len(samples))
                loudest = max(range(len(values)), key=lambda i: abs(values[i]))
                self.assertIn(loudest, (2 * 1000, 2 * 1000 + 1), rate)


if __name__ == "__main__":
    AURELUNE = sys.argv.pop(1)
    unittest.main(verbosity=2)
