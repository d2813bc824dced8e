#!/usr/bin/env python3
"""`aurelune` with the files and pipes people have, checked from outside with
ffmpeg, ffprobe and sox: damaged files keep what decodes, FIFOs and process
substitutions are read once, a live pipe streams.

Usage: media_files_test.py AURELUNE"""

import os
import subprocess
import sys
import tempfile
import threading
import json
import shutil
import unittest

AURELUNE = None


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], check=True)


def decoded_seconds(path, rate=44100, channels=2):
    """What ffmpeg decodes of `path`, in seconds of 16-bit PCM."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "quiet", "-i", path, "-f", "s16le", "-"],
                         capture_output=True).stdout
    return len(out) / (2 * channels * rate)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def write_bytes(path, data):
    with open(path, "wb") as file:
        file.write(data)


def pcm(path):
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-"],
                          capture_output=True, check=True).stdout


class MediaFiles(unittest.TestCase):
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

    def run_cli(self, *arguments, **keywords):
        return subprocess.run([AURELUNE, *arguments], cwd=self.dir, env=self.environment,
                              capture_output=True, text=True, **keywords)

    def music(self, name, seconds, *codec):
        ffmpeg("-f", "lavfi", "-i",
               "aevalsrc=0.3*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*550*t):s=44100:d=%g" % seconds,
               *codec, self.at(name))

    def test_damaged_files_keep_what_decodes(self):
        # 64 bytes overwritten in the middle of a FLAC, 3 kB of junk put into
        # the middle of an MP3: refused (status 3) naming where, or with
        # --allow-short at least 95 % of what ffmpeg decodes, with a warning.
        self.music("whole.flac", 15, "-sample_fmt", "s16")
        self.music("whole.mp3", 15, "-c:a", "libmp3lame", "-b:a", "192k")
        flac = bytearray(read_bytes(self.at("whole.flac")))
        middle = len(flac) // 2
        flac[middle:middle + 64] = b"\xaa" * 64
        write_bytes(self.at("bad.flac"), flac)
        mp3 = bytearray(read_bytes(self.at("whole.mp3")))
        middle = len(mp3) // 2
        mp3[middle:middle] = bytes((i * 37 + 11) & 255 for i in range(3000))
        write_bytes(self.at("bad.mp3"), mp3)
        for name in ("bad.flac", "bad.mp3"):
            with self.subTest(name):
                if os.path.exists(self.at("out.wav")):
                    os.unlink(self.at("out.wav"))
                refused = self.run_cli("process", name, "out.wav")
                self.assertEqual(refused.returncode, 3, refused.stderr)
                self.assertRegex(refused.stderr, r"^aurelune: %s: damaged at [0-9.]+ s \(.+\) "
                                 r"\(--allow-short keeps what there is\)\n$" % name)
                self.assertFalse(os.path.exists(self.at("out.wav")))

                kept = self.run_cli("process", "--allow-short", name, "out.wav", "-y")
                self.assertEqual(kept.returncode, 0, kept.stderr)
                self.assertRegex(kept.stderr, r"^aurelune: warning: %s: damaged at [0-9.]+ s.*"
                                 r"decoded; kept as far as it goes\n" % name)
                ours = decoded_seconds(self.at("out.wav"))
                self.assertGreaterEqual(ours, 0.95 * decoded_seconds(self.at(name)))

                quiet = self.run_cli("process", "-q", "--allow-short", name, "out.wav", "-y")
                self.assertEqual((quiet.returncode, quiet.stderr), (0, ""))

    def test_fifo_and_process_substitution_are_read_once(self):
        self.music("in.wav", 2, "-c:a", "pcm_s16le")
        os.mkfifo(self.at("fifo"))
        writer = threading.Thread(
            target=lambda: write_bytes(self.at("fifo"), read_bytes(self.at("in.wav"))))
        writer.start()
        result = self.run_cli("process", "fifo", "from-fifo.wav", timeout=60)
        writer.join()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertAlmostEqual(decoded_seconds(self.at("from-fifo.wav")), 2.0, places=3)

        # In a batch too: the FIFO is not opened to plan the run.
        os.mkdir(self.at("batch"))
        writer = threading.Thread(
            target=lambda: write_bytes(self.at("fifo"), read_bytes(self.at("in.wav"))))
        writer.start()
        result = self.run_cli("process", "--output-dir", "batch", "in.wav", "fifo", timeout=60)
        writer.join()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(pcm(self.at("batch/fifo.flac")), pcm(self.at("from-fifo.wav")))

        result = subprocess.run(
            ["bash", "-c", '"$0" process <(sox in.wav -t flac -) substituted.wav', AURELUNE],
            cwd=self.dir, env=self.environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(pcm(self.at("substituted.wav")), pcm(self.at("from-fifo.wav")))


    def probe(self, name, entries):
        out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", entries, "-of", "json",
                              self.at(name)], capture_output=True, text=True, check=True).stdout
        return json.loads(out)

    def test_tags_survive_with_their_unicode(self):
        # Written by ffmpeg into the input, read back by ffprobe from every
        # output; ReplayGain's tags, which the processing makes wrong, go.
        tags = {"title": "Caf\u00e9 \u00fcber den Wolken \u6771\u4eac", "artist": "Bj\u00f6rk & S\u00f8ren",
                "album_artist": "V\u00e1rios Artistas", "album": "\u00c0 la carte", "track": "7",
                "date": "2026", "genre": "Noise", "comment": "Live aus K\u00f6ln, \u00e9t\u00e9 2026"}
        metadata = []
        for key, value in tags.items():
            metadata += ["-metadata", "%s=%s" % (key, value)]
        self.music("in.flac", 1, "-sample_fmt", "s16", *metadata,
                   "-metadata", "REPLAYGAIN_TRACK_GAIN=-6.00 dB")
        for extension in ("mp3", "m4a", "ogg", "opus", "flac", "wav"):
            with self.subTest(extension):
                result = self.run_cli("process", "in.flac", "out." + extension)
                self.assertEqual(result.returncode, 0, result.stderr)
                found = self.probe("out." + extension, "format_tags:stream_tags")
                read = {}
                for part in [found.get("format", {})] + found.get("streams", []):
                    for key, value in part.get("tags", {}).items():
                        read[key.lower()] = value
                wanted = dict(tags)
                if extension == "wav":
                    del wanted["album_artist"]  # RIFF INFO has no place for it
                if extension in ("ogg", "opus", "flac"):
                    wanted["album_artist"] = wanted.pop("album_artist")
                for key, value in wanted.items():
                    got = read.get(key, read.get({"album_artist": "albumartist",
                                                  "track": "tracknumber"}.get(key, key)))
                    self.assertEqual(got and got.split("/")[0], value, "%s of out.%s" % (key, extension))
                self.assertFalse([key for key in read if "replaygain" in key], read)

    def test_cover_art_where_both_formats_hold_it(self):
        # A JPEG attached to a FLAC comes out byte for byte in MP3, M4A and
        # FLAC; Ogg Vorbis and WAV are written without it.
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x64:d=1", "-frames:v", "1", self.at("cover.jpg"))
        self.music("plain.flac", 1, "-sample_fmt", "s16")
        ffmpeg("-i", self.at("plain.flac"), "-i", self.at("cover.jpg"), "-map", "0", "-map", "1",
               "-c", "copy", "-disposition:v", "attached_pic", self.at("in.flac"))
        for extension, holds in (("mp3", True), ("m4a", True), ("flac", True), ("ogg", False),
                                 ("wav", False)):
            with self.subTest(extension):
                name = "out." + extension
                result = self.run_cli("process", "in.flac", name)
                self.assertEqual(result.returncode, 0, result.stderr)
                streams = self.probe(name, "stream=codec_type")["streams"]
                self.assertEqual([s["codec_type"] for s in streams],
                                 ["audio", "video"] if holds else ["audio"])
                if holds:
                    ffmpeg("-i", self.at(name), "-map", "0:v", "-c", "copy", "-f", "image2",
                           self.at("cover-" + extension + ".jpg"))
                    self.assertEqual(read_bytes(self.at("cover-" + extension + ".jpg")),
                                     read_bytes(self.at("cover.jpg")))

    def test_opus_from_44100_hz_and_bit_rates(self):
        self.music("in.wav", 6, "-c:a", "pcm_s16le")
        result = self.run_cli("process", "in.wav", "out.opus")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("out.opus: Opus runs at 48000 Hz: the processed 44100 Hz audio is resampled",
                      result.stderr)
        found = self.probe("out.opus", "stream=sample_rate:format=duration")
        self.assertEqual(found["streams"][0]["sample_rate"], "48000")
        self.assertAlmostEqual(float(found["format"]["duration"]), 6.0, delta=0.03)

        for extension, kbps in (("mp3", 128), ("ogg", 160), ("opus", 96), ("m4a", 128)):
            with self.subTest(extension):
                name = "rate.%s" % extension
                result = self.run_cli("process", "--bitrate", str(kbps), "in.wav", name, "-y")
                self.assertEqual(result.returncode, 0, result.stderr)
                seconds = float(self.probe(name, "format=duration")["format"]["duration"])
                rate = os.path.getsize(self.at(name)) * 8 / seconds / 1000
                self.assertLess(abs(rate / kbps - 1), 0.10, "%s: %.1f kbit/s" % (name, rate))

    def test_a_mono_file_is_no_larger_than_stereo(self):
        self.music("stereo.wav", 6, "-c:a", "pcm_s16le")
        ffmpeg("-i", self.at("stereo.wav"), "-ac", "1", self.at("mono.wav"))
        for extension in ("mp3", "ogg", "opus", "m4a"):
            with self.subTest(extension):
                for layout in ("mono", "stereo"):
                    result = self.run_cli("process", layout + ".wav", "%s.%s" % (layout, extension))
                    self.assertEqual(result.returncode, 0, result.stderr)
                self.assertLessEqual(os.path.getsize(self.at("mono." + extension)),
                                     os.path.getsize(self.at("stereo." + extension)))

    def test_a_live_pipe_streams(self):
        # 44.1 kHz stereo WAV with open sizes, 4 s, written in two halves: the
        # first output byte must come after the first half and before the
        # second is written, while standard input is still open. Order, not
        # time: a loaded machine only makes the wait longer.
        header = (b"RIFF\xff\xff\xff\xffWAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00"
                  b"\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00data\xff\xff\xff\xff")
        quarter = (b"\x10\x08\xf0\xf7" * 2756)
        process = subprocess.Popen([AURELUNE, "process", "-", "-", "--format", "wav"], cwd=self.dir,
                                   env=self.environment, stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first_byte = threading.Event()
        output = []

        def read_output():
            data = process.stdout.read(1)
            first_byte.set()
            data += process.stdout.read()
            output.append(data)

        reader = threading.Thread(target=read_output)
        reader.start()
        process.stdin.write(header + 8 * quarter)
        process.stdin.flush()
        arrived = first_byte.wait(timeout=120)
        process.stdin.write(8 * quarter)
        process.stdin.close()
        reader.join(timeout=120)
        process.wait(timeout=120)
        process.stderr.close()
        self.assertTrue(arrived, "no output while standard input was open, after half the input")
        self.assertEqual(process.returncode, 0)
        # All of it, delay taken out: the same length as the input.
        write_bytes(self.at("live.wav"), output[0])
        self.assertEqual(len(pcm(self.at("live.wav"))), 16 * len(quarter))

        # Raw PCM out is the WAV's samples without a header.
        write_bytes(self.at("in.wav"), header + 16 * quarter)
        raw = subprocess.run([AURELUNE, "process", "in.wav", "-", "--format", "raw"], cwd=self.dir,
                             env=self.environment, capture_output=True, check=True).stdout
        self.assertEqual(raw, pcm(self.at("live.wav")))

if __name__ == "__main__":
    AURELUNE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
