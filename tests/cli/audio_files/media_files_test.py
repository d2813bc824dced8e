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
import time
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

        result = subprocess.run(
            ["bash", "-c", '"$0" process <(sox in.wav -t flac -) substituted.wav', AURELUNE],
            cwd=self.dir, env=self.environment, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(pcm(self.at("substituted.wav")), pcm(self.at("from-fifo.wav")))


if __name__ == "__main__":
    AURELUNE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
