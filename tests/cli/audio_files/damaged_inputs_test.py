#!/usr/bin/env python3
"""Damaged files in every format, held to what ffmpeg itself decodes of them.

The length check: over a table of damage (cut short, bytes flipped or
overwritten in the middle and near the end, junk put in, header bytes
changed) in every format ffmpeg writes, `process` either refuses the file
(status 3, or 1 for a file that is no audio at all) and leaves no output,
or writes at least 95 % of what ffmpeg recovers, or says in a warning how
much it kept. Never another status, never a crash. Then the named faults,
one fixture each: a FLAC whose STREAMINFO counts fewer samples than it
holds, a flipped byte in the last page of an Ogg file, a WMA of which
nothing decodes, a valid raw AAC (ADTS) file.

Usage: damaged_inputs_test.py AURELUNE"""

import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import unittest

AURELUNE = None

# name, ffmpeg's encoder options
FORMATS = (
    ("wav", ("-c:a", "pcm_s16le")),
    ("flac", ("-sample_fmt", "s16")),
    ("ogg", ("-c:a", "libvorbis")),
    ("opus", ("-c:a", "libopus")),
    ("mp3", ("-c:a", "libmp3lame")),
    ("m4a", ("-c:a", "aac")),
    ("aac", ("-c:a", "aac", "-f", "adts")),
    ("wma", ("-c:a", "wmav2")),
    ("wv", ("-c:a", "wavpack")),
    ("alac.m4a", ("-c:a", "alac")),
)


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], check=True)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def decoded_frames(path):
    """What ffmpeg decodes of `path`, in frames (stereo, any rate)."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "quiet", "-i", path, "-f", "s16le", "-ac", "2", "-"],
                         capture_output=True).stdout
    return len(out) // 4


def rate_of(path):
    out = subprocess.run(["ffprobe", "-v", "quiet", "-select_streams", "a:0", "-show_entries",
                          "stream=sample_rate", "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    return int(out.strip() or 0)


# Damage: a name and what it does to the bytes (seeded by the file's name).
def cut(share):
    return lambda data, rng: data[:int(len(data) * share)]


def flip(share):
    def damage(data, rng):
        data = bytearray(data)
        data[int(len(data) * share) + rng.randrange(16)] ^= 0xff
        return bytes(data)
    return damage


def overwrite(data, rng):
    data = bytearray(data)
    middle = len(data) // 2
    data[middle:middle + 64] = bytes(rng.randrange(256) for _ in range(64))
    return bytes(data)


def junk(data, rng):
    middle = len(data) // 2
    return data[:middle] + bytes(rng.randrange(256) for _ in range(3000)) + data[middle:]


def header(data, rng):
    data = bytearray(data)
    for _ in range(3):
        data[rng.randrange(8, min(600, len(data)))] = rng.randrange(256)
    return bytes(data)


DAMAGE = (("cut-60", cut(0.6)), ("cut-97", cut(0.97)), ("flip-middle", flip(0.5)),
          ("flip-end", flip(0.98)), ("overwrite", overwrite), ("junk", junk), ("header", header))

AMOUNT = re.compile(r"\d+\.\d+ s")


class DamagedInputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = cls.folder.name
        for name in ("home", "config", "tmp"):
            os.mkdir(os.path.join(cls.dir, name))
        cls.environment = dict(os.environ, HOME=cls.at("home"), XDG_CONFIG_HOME=cls.at("config"),
                               TMPDIR=cls.at("tmp"))
        for extension, codec in FORMATS:
            ffmpeg("-f", "lavfi", "-i", "aevalsrc=0.3*sin(2*PI*440*t)+0.05*random(0)|0.3*sin(2*PI*550*t)"
                   ":s=44100:d=6", *codec, cls.at("whole." + extension))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def at(cls, name):
        return os.path.join(cls.dir, name)

    def run_cli(self, *arguments):
        return subprocess.run([AURELUNE, *arguments], cwd=self.dir, env=self.environment,
                              capture_output=True, text=True, timeout=120)

    def held_to_ffmpeg(self, name, *options):
        """Runs process on `name`; returns (status, frames written or None, stderr)."""
        out = self.at("out.wav")
        if os.path.exists(out):
            os.unlink(out)
        result = self.run_cli("process", "-y", *options, name, "out.wav")
        self.assertIn(result.returncode, (0, 1, 3), "%s %s: %s" % (name, options, result.stderr))
        if result.returncode != 0:
            self.assertFalse(os.path.exists(out), name)
            return result.returncode, None, result.stderr
        return 0, decoded_frames(out), result.stderr

    def test_no_exit_0_keeps_less_than_ffmpeg_without_saying_how_much(self):
        checked = 0
        for extension, _ in FORMATS:
            whole = read_bytes(self.at("whole." + extension))
            for label, damage in DAMAGE:
                name = "%s.%s" % (label, extension)
                with self.subTest(name):
                    rng = random.Random(name)
                    with open(self.at(name), "wb") as file:
                        file.write(damage(whole, rng))
                    truth = decoded_frames(self.at(name))
                    for options in ((), ("--allow-short",)):
                        status, frames, stderr = self.held_to_ffmpeg(name, *options)
                        if status != 0:
                            continue
                        checked += 1
                        # Delay and padding of the lossy codecs are taken out: a
                        # few thousand frames either way.
                        if frames < 0.95 * truth:
                            self.assertRegex(stderr, r"warning: .*%s" % AMOUNT.pattern,
                                             "%s %s: %d of ffmpeg's %d frames, silently"
                                             % (name, options, frames, truth))
        self.assertGreater(checked, len(FORMATS) * len(DAMAGE) // 2)

    def test_named_faults(self):
        # A FLAC whose STREAMINFO says 22050 or 1 of its 66150 frames:
        # libsndfile stopped at the count; every frame is read now.
        whole = read_bytes(self.at("whole.flac"))
        for total in (22050, 1):
            data = bytearray(whole)
            data[21] = (data[21] & 0xf0) | (total >> 32)
            data[22:26] = (total & 0xffffffff).to_bytes(4, "big")
            name = "counts-%d.flac" % total
            with open(self.at(name), "wb") as file:
                file.write(data)
            with self.subTest(name):
                status, frames, stderr = self.held_to_ffmpeg(name)
                self.assertEqual((status, stderr), (0, ""))
                self.assertEqual(frames, decoded_frames(self.at("whole.flac")))

        # One byte flipped in the body of the last Ogg page: refused as the
        # same flip in a middle page is, naming where.
        for extension in ("ogg", "opus"):
            data = bytearray(read_bytes(self.at("whole." + extension)))
            pages = [i for i in range(len(data) - 3) if data[i:i + 4] == b"OggS"]
            for where, page in (("last", pages[-1]), ("middle", pages[len(pages) // 2])):
                body = page + 27 + data[page + 26]
                damaged = bytearray(data)
                damaged[body + 5] ^= 0xff
                name = "%s-page.%s" % (where, extension)
                with open(self.at(name), "wb") as file:
                    file.write(damaged)
                with self.subTest(name):
                    status, _, stderr = self.held_to_ffmpeg(name)
                    self.assertEqual(status, 3)
                    self.assertRegex(stderr, r"^aurelune: %s: damaged at [0-9.]+ s \(an Ogg page whose "
                                     r"checksum fails\) \(--allow-short keeps what there is\)\n$" % name)
                    status, frames, stderr = self.held_to_ffmpeg(name, "--allow-short")
                    self.assertEqual(status, 0)
                    self.assertRegex(stderr, r"warning: %s: damaged at .*, [0-9.]+ s decoded" % name)

        # A WMA of which nothing decodes (three header bytes changed): ffmpeg
        # gets nothing either; it was written as an empty output, and a
        # batch's log said "written".
        data = bytearray(read_bytes(self.at("whole.wma")))
        rng = random.Random(5)
        for _ in range(200):
            damaged = bytearray(data)
            for _ in range(3):
                damaged[rng.randrange(0, 600)] = rng.randrange(256)
            with open(self.at("nothing.wma"), "wb") as file:
                file.write(damaged)
            if decoded_frames(self.at("nothing.wma")) == 0 and subprocess.run(
                    ["ffprobe", "-v", "quiet", self.at("nothing.wma")]).returncode == 0:
                break
        else:
            self.fail("no header damage found that leaves a WMA without audio")
        for options in ((), ("--allow-short",)):
            with self.subTest("nothing.wma", options=options):
                status, _, stderr = self.held_to_ffmpeg("nothing.wma", *options)
                self.assertEqual(status, 3)
                self.assertRegex(stderr, r"^aurelune: nothing.wma: no audio decodes from it")
        os.makedirs(self.at("batch"), exist_ok=True)
        result = self.run_cli("process", "--output-dir", "batch", "--log", "batch/log.jsonl",
                              "nothing.wma", "whole.flac")
        self.assertEqual(result.returncode, 5, result.stderr)
        lines = [json.loads(line) for line in read_bytes(self.at("batch/log.jsonl")).splitlines()]
        self.assertEqual([(os.path.basename(line["input"]), line["status"], line["exit"]) for line in lines],
                         [("nothing.wma", "failed", 3), ("whole.flac", "written", 0)])

        # A FLAC with 100,000 tags of one key: FFmpeg's reader appends each
        # value to the last (past a minute for the tags alone). The block is
        # cut to its first 1000, with a warning, and the audio is all there.
        data = read_bytes(self.at("whole.flac"))
        comments = [b"TITLE=tag number %d" % i for i in range(100000)]
        tag_block = struct.pack("<I", 1) + b"x" + struct.pack("<I", len(comments)) + \
            b"".join(struct.pack("<I", len(c)) + c for c in comments)
        blocks, at, last = [], 4, False
        while not last:  # the file's own blocks but its tags, then the 100,000
            last = data[at] & 0x80
            length = int.from_bytes(data[at + 1:at + 4], "big")
            if data[at] & 0x7f != 4:
                blocks.append((data[at] & 0x7f, data[at + 4:at + 4 + length]))
            at += 4 + length
        blocks.append((4, tag_block))
        tagged = b"fLaC" + b"".join(bytes([kind | (0x80 if i == len(blocks) - 1 else 0)]) +
                                    len(body).to_bytes(3, "big") + body
                                    for i, (kind, body) in enumerate(blocks)) + data[at:]
        with open(self.at("tags.flac"), "wb") as file:
            file.write(tagged)
        status, frames, stderr = self.held_to_ffmpeg("tags.flac")
        self.assertEqual(status, 0, stderr)
        self.assertEqual(stderr, "aurelune: warning: tags.flac: 100000 tags; only the first 1000 are read and "
                         "carried to the output\n")
        self.assertEqual(frames, decoded_frames(self.at("whole.flac")))
        written = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                                  "csv=p=0", self.at("out.wav")], capture_output=True, text=True).stdout
        self.assertEqual(written.strip().split(";")[-1], "tag number 999")

        # A valid ADTS file declares no length; FFmpeg's estimate from the
        # bit rate is not one to hold it to.
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:r=44100:d=10.3", "-ac", "2", "-c:a", "aac",
               self.at("valid.aac"))
        status, frames, stderr = self.held_to_ffmpeg("valid.aac")
        self.assertEqual((status, stderr), (0, ""))
        self.assertGreaterEqual(frames, 0.99 * decoded_frames(self.at("valid.aac")))


if __name__ == "__main__":
    AURELUNE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
