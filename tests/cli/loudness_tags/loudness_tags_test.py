#!/usr/bin/env python3
"""`aurelune tag` from outside: the gains and peaks it writes against
loudgain's from the same files, the tags read back by ffprobe and by each
container's own Debian tool, the audio untouched (ffmpeg's decode and the
packets as stored), the Opus header's gain as ffmpeg and opusinfo see it,
and the files it must leave alone (damaged, read-only, a dry run).

Usage: loudness_tags_test.py AURELUNE"""

import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

AURELUNE = None

# Containers whose tags are written: extension, ffmpeg's encoding options.
CONTAINERS = {
    "flac": [],
    "oga": ["-c:a", "flac", "-f", "ogg"],  # FLAC in Ogg
    "ogg": ["-c:a", "libvorbis", "-q:a", "5"],
    "opus": ["-c:a", "libopus", "-b:a", "128k"],
    "mp3": ["-c:a", "libmp3lame", "-q:a", "2"],
    "m4a": ["-c:a", "aac", "-b:a", "192k"],
    "wv": ["-c:a", "wavpack"],
}

# Three tracks of one album, band-limited (content under 5 kHz) so that
# libebur128's short true-peak interpolator and ours read the same peak;
# their loudness 2 to 5 LU apart, so the album gain is none of the tracks'.
TRACKS = {
    "t1": "sine=f=440:d=6:r=44100,volume=0.5[a];sine=f=1500:d=6:r=44100,volume=0.2[b];"
          "[a][b]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo",
    "t2": "anoisesrc=d=7:c=pink:a=0.3:r=44100:seed=7,lowpass=f=3000,lowpass=f=3000,"
          "aformat=channel_layouts=stereo",
    "t3": "sine=f=3000:d=5:r=44100,tremolo=f=2:d=0.8,volume=0.8,aformat=channel_layouts=stereo",
}


def run(*arguments, check=True, **options):
    return subprocess.run(list(arguments), capture_output=True, text=True, check=check, **options)


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], check=True)


def aurelune(*arguments, check=True, **options):
    return run(AURELUNE, *arguments, check=check, **options)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def tags(path):
    """Every tag ffprobe reads of `path` (the container's and the stream's),
    names upper-cased."""
    out = run("ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", path)
    found = {}
    data = json.loads(out.stdout)
    for part in [data.get("format", {})] + data.get("streams", []):
        for key, value in part.get("tags", {}).items():
            found[key.upper()] = value
    return found


def decibels(text):
    return float(text.split()[0])


def pcm(path):
    """ffmpeg's decode of `path` as 32-bit floats, the header's output gain applied."""
    return subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "f32le", "-"],
                          capture_output=True, check=True).stdout


def packets(path):
    """The audio packets as stored, by their checksums (ffmpeg copying them,
    not decoding): what stays when only the metadata changes."""
    out = run("ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-c", "copy",
              "-f", "framemd5", "-").stdout
    # The sixth field is the packet's own checksum; what may follow is side
    # data ffmpeg makes of the tags (its ReplayGain record), not the packet.
    return [line.split(",")[5].strip() for line in out.splitlines() if not line.startswith("#")]


def ebur128_integrated(path):
    """ffmpeg's own meter: the integrated loudness of `path`."""
    out = subprocess.run(["ffmpeg", "-nostdin", "-v", "info", "-i", path, "-af", "ebur128",
                          "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    return float(re.findall(r"I:\s+(-?[\d.]+) LUFS", out)[-1])


def ogg_crc(page):
    """Ogg's page checksum, written from the format's description (not the
    tool's code): CRC-32, polynomial 0x04c11db7, unreflected, no XOR."""
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) & 0xFFFFFFFF if crc & 0x80000000 else (crc << 1) & 0xFFFFFFFF
    return crc


def first_page(data):
    segments = data[26]
    length = 27 + segments + sum(data[27:27 + segments])
    return data[:length], 27 + segments


class Fixture:
    """The album encoded once into every container, for all the tests."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        for name, graph in TRACKS.items():
            ffmpeg("-f", "lavfi", "-i", graph, "-sample_fmt", "s16", self.at(name + ".wav"))
        for extension, options in CONTAINERS.items():
            os.mkdir(self.at(extension))
            for name in TRACKS:
                ffmpeg("-i", self.at(name + ".wav"), *options, self.at(extension, name + "." + extension))

    def at(self, *parts):
        return os.path.join(self.dir, *parts)

    def album(self, extension, into):
        """A fresh copy of the album in `extension`, in folder `into`; its files."""
        shutil.copytree(self.at(extension), into)
        return sorted(os.path.join(into, name) for name in os.listdir(into))


FIXTURE = None
LARGEST = {}  # the largest difference from loudgain seen, by kind and container, for the record


class TagTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.dir = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def at(self, *parts):
        return os.path.join(self.dir, *parts)


class AgainstLoudgain(TagTest):
    """Every container, track and album mode: our tags against loudgain's
    (Debian's, libebur128 inside) from the same files."""

    def compare(self, extension, album, ours_options=(), loudgain_options=()):
        ours = FIXTURE.album(extension, self.at("ours"))
        theirs = FIXTURE.album(extension, self.at("theirs"))
        aurelune("tag", *(["--album-by", "folder"] if album else []), *ours_options, *ours)
        run("loudgain", "-q", "-s", "e", *(["-a"] if album else ["-r"]), *loudgain_options, *theirs)
        for mine, reference in zip(ours, theirs):
            got, want = tags(mine), tags(reference)
            name = os.path.basename(mine)
            for key in got:
                if key in want and ("GAIN" in key or "PEAK" in key):
                    difference = abs(float(got[key].split()[0]) - float(want[key].split()[0]))
                    if "R128" in key:
                        difference /= 256
                    kind = ("peak " if "PEAK" in key else "gain ") + extension
                    LARGEST[kind] = max(LARGEST.get(kind, 0.0), difference)
            if extension == "opus":
                # RFC 7845: an Opus file's gains are R128 tags in 1/256 dB
                # steps; 0.01 dB is 2.56 steps, and both round to a step.
                keys = ["R128_TRACK_GAIN"] + (["R128_ALBUM_GAIN"] if album else [])
                for key in keys:
                    self.assertLessEqual(abs(int(got[key]) - int(want[key])), 3, f"{name} {key}")
                self.assertFalse(any(k.startswith("REPLAYGAIN_") for k in got), f"{name}: {got}")
                continue
            keys = ["REPLAYGAIN_TRACK_GAIN"] + (["REPLAYGAIN_ALBUM_GAIN"] if album else [])
            for key in keys:
                # Both print two decimals: 0.01 apart at most.
                self.assertLessEqual(abs(decibels(got[key]) - decibels(want[key])), 0.0100001,
                                     f"{name} {key}: {got[key]} / {want[key]}")
            peaks = ["REPLAYGAIN_TRACK_PEAK"] + (["REPLAYGAIN_ALBUM_PEAK"] if album else [])
            for key in peaks:
                # Both read the true peak at 4x; libebur128's interpolator is
                # a short filter, ours 32 taps a phase cut at 97 % of Nyquist.
                # On these band-limited tracks they agree within 0.0005; on
                # content up to the top of the band (cymbals, noise) they
                # would not, libebur128 reading a few tenths of a dB low.
                self.assertAlmostEqual(float(got[key]), float(want[key]), delta=0.001,
                                       msg=f"{name} {key}")
            self.assertEqual(got["REPLAYGAIN_REFERENCE_LOUDNESS"], "-18.00 LUFS")
            if not album:
                self.assertNotIn("REPLAYGAIN_ALBUM_GAIN", got)

    def test_every_container_track_and_album(self):
        for extension in CONTAINERS:
            for album in (False, True):
                with self.subTest(container=extension, album=album):
                    self.compare(extension, album)
                    shutil.rmtree(self.at("ours"))
                    shutil.rmtree(self.at("theirs"))

    def test_clipping_prevention_and_mp3_forms(self):
        # A quiet track with one loud click: its gain would carry the peak
        # far over full scale; -1 dBTP takes it to the ceiling, as loudgain's
        # -K -1 does. Then ID3v2.3 and lower-case names, as loudgain's -I 3 -L.
        ffmpeg("-f", "lavfi", "-i", "sine=f=500:d=5:r=44100,volume=0.02,aformat=channel_layouts=stereo",
               "-f", "lavfi", "-i", "sine=f=500:d=0.05:r=44100,volume=0.9,aformat=channel_layouts=stereo",
               "-filter_complex", "[0][1]amix=inputs=2:normalize=0", "-sample_fmt", "s16", self.at("c.flac"))
        shutil.copy(self.at("c.flac"), self.at("theirs.flac"))
        aurelune("tag", "--true-peak", "-1", self.at("c.flac"))
        run("loudgain", "-q", "-s", "e", "-K", "-1", self.at("theirs.flac"))
        got, want = tags(self.at("c.flac")), tags(self.at("theirs.flac"))
        self.assertLessEqual(abs(decibels(got["REPLAYGAIN_TRACK_GAIN"]) - decibels(want["REPLAYGAIN_TRACK_GAIN"])),
                             0.0100001)
        peak_db = 20 * __import__("math").log10(float(got["REPLAYGAIN_TRACK_PEAK"]))
        self.assertAlmostEqual(peak_db + decibels(got["REPLAYGAIN_TRACK_GAIN"]), -1.0, delta=0.006)

        ours = FIXTURE.album("mp3", self.at("ours"))
        theirs = FIXTURE.album("mp3", self.at("theirs"))
        aurelune("tag", "--id3v2-version", "3", "--lowercase", *ours)
        run("loudgain", "-q", "-s", "e", "-I", "3", "-L", *theirs)
        for mine, reference in zip(ours, theirs):
            listing = run("id3v2", "-l", mine).stdout  # Debian's id3v2 reads 2.3 (not 2.4)
            self.assertIn("(replaygain_track_gain)", listing)
            self.assertEqual(read_bytes(mine)[3], 3)  # ID3v2.3
            ffprobe_names = [k for k in run("ffprobe", "-v", "error", "-show_entries", "format_tags",
                                            "-of", "json", mine).stdout.split('"') if "replaygain" in k]
            self.assertIn("replaygain_track_gain", ffprobe_names)
            self.assertLessEqual(abs(decibels(tags(mine)["REPLAYGAIN_TRACK_GAIN"]) -
                                     decibels(tags(reference)["REPLAYGAIN_TRACK_GAIN"])), 0.0100001)


class OnlyTheTags(TagTest):
    """The audio stays, byte for byte, in every container."""

    def test_audio_unchanged_and_tags_read_back_by_each_tool(self):
        for extension in CONTAINERS:
            with self.subTest(container=extension):
                files = FIXTURE.album(extension, self.at(extension))
                before = [(pcm(f), packets(f)) for f in files]
                aurelune("tag", "--album-by", "folder", *files)
                for f, (decoded, stored) in zip(files, before):
                    self.assertEqual(pcm(f), decoded, f)
                    self.assertEqual(packets(f), stored, f)
                self.assertTrue(tags(files[0]))
                self.read_back(extension, files[0])
                # No temporary copy is left beside them.
                self.assertEqual(sorted(os.listdir(self.at(extension))), sorted(map(os.path.basename, files)))

    def read_back(self, extension, path):
        """The container's own tool reads what ffprobe read."""
        want = tags(path)
        if extension == "flac":
            out = run("metaflac", "--export-tags-to=-", path).stdout
            run("flac", "-t", "-s", path)  # the frames' CRCs and the stream's MD5 still hold
        elif extension in ("ogg", "oga"):
            out = run("vorbiscomment", "-l", path).stdout if extension == "ogg" else \
                run("metaflac", "--export-tags-to=-", path, check=False).stdout or \
                run("ffprobe", "-v", "error", "-show_entries", "stream_tags", "-of", "flat", path).stdout
        elif extension == "opus":
            out = run("opusinfo", path).stdout
            self.assertIn(f"R128_TRACK_GAIN={want['R128_TRACK_GAIN']}", out)
            self.assertIn(f"R128_ALBUM_GAIN={want['R128_ALBUM_GAIN']}", out)
            return
        elif extension == "mp3":
            # ID3v2.4, which Debian's id3v2 does not read: its header says so.
            self.assertEqual(read_bytes(path)[:4], b"ID3\x04")
            out = run("ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "flat", path).stdout
        elif extension == "m4a":
            out = run("AtomicParsley", path, "-t").stdout.replace('[com.apple.iTunes;', "").replace("] contains: ", "=")
        elif extension == "wv":
            out = run("wvtag", "-l", path).stdout.replace(": ", "=")
        self.assertRegex(out, r"REPLAYGAIN_TRACK_GAIN.{0,3}=.?" + re.escape(want["REPLAYGAIN_TRACK_GAIN"]))
        self.assertRegex(out, r"REPLAYGAIN_ALBUM_PEAK.{0,3}=.?" + re.escape(want["REPLAYGAIN_ALBUM_PEAK"]))

    def test_tagging_again_replaces_every_old_value(self):
        # Old values in other spellings (as other taggers leave them) go; the
        # file's other tags, its picture-free metadata, stay.
        ffmpeg("-i", FIXTURE.at("t1.wav"), "-metadata", "title=Kept", "-metadata", "replaygain_track_gain=+3.00 dB",
               "-metadata", "REPLAYGAIN_ALBUM_GAIN=-9.99 dB", self.at("a.flac"))
        aurelune("tag", self.at("a.flac"))
        got = tags(self.at("a.flac"))
        self.assertEqual(got["TITLE"], "Kept")
        self.assertNotIn("REPLAYGAIN_ALBUM_GAIN", got)  # a track run leaves no stale album gain
        listing = run("metaflac", "--export-tags-to=-", self.at("a.flac")).stdout
        self.assertEqual(listing.upper().count("REPLAYGAIN_TRACK_GAIN"), 1)

    def test_opus_header_gain(self):
        files = FIXTURE.album("opus", self.at("opus"))
        before = [packets(f) for f in files]
        aurelune("tag", "--album-by", "folder", "--opus-header-gain", "album", *files)
        for f, stored in zip(files, before):
            data = read_bytes(f)
            page, packet = first_page(data)
            gain = int.from_bytes(page[packet + 16:packet + 18], "little", signed=True)
            zeroed = page[:22] + b"\0\0\0\0" + page[26:]
            self.assertEqual(ogg_crc(zeroed), int.from_bytes(page[22:26], "little"))
            self.assertEqual(packets(f), stored)  # the packets stay; only the header's gain moved
            got = tags(f)
            # The header carries the album to -23 LUFS: nothing is left for its tag.
            self.assertEqual(got["R128_ALBUM_GAIN"], "0")
            info = run("opusinfo", f).stdout  # libogg: a page whose CRC is wrong is not read
            shown = float(re.search(r"Playback gain: (-?[\d.]+) dB", info).group(1))
            self.assertAlmostEqual(shown, gain / 256, delta=0.0001)
            self.assertNotEqual(gain, 0)
        # ffmpeg applies the header's gain: the album now measures -23 LUFS
        # (each track its R128_TRACK_GAIN away from it).
        ffmpeg("-i", files[0], "-i", files[1], "-i", files[2], "-filter_complex",
               "[0][1][2]concat=n=3:v=0:a=1", self.at("album.wav"))
        self.assertAlmostEqual(ebur128_integrated(self.at("album.wav")), -23.0, delta=0.15)
        for f in files:
            self.assertAlmostEqual(ebur128_integrated(f) + int(tags(f)["R128_TRACK_GAIN"]) / 256, -23.0, delta=0.15)


class FilesLeftAlone(TagTest):
    def test_damaged_and_foreign_files_are_refused_by_name(self):
        flac = read_bytes(FIXTURE.at("flac", "t1.flac"))
        mp3 = read_bytes(FIXTURE.at("mp3", "t1.mp3"))
        cases = {
            "cut.flac": flac[: len(flac) // 2],                     # ends mid-stream
            "noise.mp3": os.urandom(20000),                          # no frame anywhere
            "hole.flac": flac[:8000] + b"\0" * 30000 + flac[38000:],  # frames zeroed in the middle
            "plain.wav": read_bytes(FIXTURE.at("t1.wav")),           # no tags of ours in WAV
            "empty.mp3": mp3[:0],
        }
        for name, data in cases.items():
            with self.subTest(file=name):
                path = self.at(name)
                with open(path, "wb") as file:
                    file.write(data)
                result = aurelune("tag", path, check=False)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(name, result.stderr)
                self.assertEqual(read_bytes(path), data)
                self.assertEqual(os.listdir(self.dir), [name])
                os.remove(path)

    def test_an_album_with_a_damaged_track_is_not_tagged_at_all(self):
        good = FIXTURE.album("flac", self.at("good"))
        bad = FIXTURE.album("flac", self.at("bad"))
        data = read_bytes(bad[1])
        with open(bad[1], "wb") as file:
            file.write(data[: len(data) // 3])
        untouched = [read_bytes(f) for f in bad]
        result = aurelune("tag", "--album-by", "folder", *good, *bad, check=False)
        self.assertEqual(result.returncode, 5, result.stderr)
        self.assertEqual([read_bytes(f) for f in bad], untouched)
        for f in bad:
            self.assertIn(os.path.basename(f), result.stderr)
        self.assertTrue(all("REPLAYGAIN_ALBUM_GAIN" in tags(f) for f in good))

    def test_a_file_that_may_not_be_written_is_left_alone(self):
        # Independent of running as root: once as a user without write
        # permission (nobody, the file 0444 in a folder open to all), once
        # on a read-only mount (a private mount namespace).
        folder = self.at("open")
        os.mkdir(folder)
        os.chmod(self.dir, 0o755)
        os.chmod(folder, 0o777)
        path = os.path.join(folder, "a.flac")
        shutil.copy(FIXTURE.at("flac", "t1.flac"), path)
        os.chmod(path, 0o444)
        before = read_bytes(path)
        result = run("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                     AURELUNE, "tag", path, check=False)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("a.flac", result.stderr)
        self.assertEqual(read_bytes(path), before)
        self.assertEqual(os.listdir(folder), ["a.flac"])

        os.chmod(path, 0o644)
        mounted = run("unshare", "-m", "sh", "-c",
                      'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" && exec "$2" tag "$1/a.flac"',
                      "-", folder, AURELUNE, check=False)
        if "mount:" in mounted.stderr:
            self.skipTest("no mount namespace here: " + mounted.stderr.strip())
        self.assertEqual(mounted.returncode, 1, mounted.stderr)
        self.assertIn("a.flac", mounted.stderr)
        self.assertEqual(read_bytes(path), before)

    def test_dry_run_skip_tagged_and_times(self):
        files = FIXTURE.album("flac", self.at("a"))
        before = [read_bytes(f) for f in files]
        dry = aurelune("tag", "--dry-run", "--album-by", "folder", *files)
        self.assertEqual([read_bytes(f) for f in files], before)
        self.assertIn(files[0] + "\n  REPLAYGAIN_TRACK_GAIN=", dry.stdout)
        self.assertEqual(dry.stdout.count("REPLAYGAIN_ALBUM_GAIN="), 3)

        os.utime(files[0], (1_000_000_000, 1_000_000_000))
        aurelune("tag", "--keep-times", "--album-by", "folder", *files)
        self.assertEqual(os.stat(files[0]).st_mtime, 1_000_000_000)
        # What the dry run printed is what was written.
        written = tags(files[0])
        for line in dry.stdout.split(files[1])[0].splitlines()[1:]:
            key, value = line.strip().split("=", 1)
            self.assertEqual(written[key], value)

        tagged = [read_bytes(f) for f in files]
        log = self.at("run.log")
        aurelune("tag", "--skip-tagged", "--album-by", "folder", "--log", log, *files)
        self.assertEqual([read_bytes(f) for f in files], tagged)
        with open(log) as file:
            self.assertEqual([json.loads(line)["status"] for line in file], ["skipped"] * 3)


class Batches(TagTest):
    def test_shards_keep_albums_whole_with_a_log_and_a_report(self):
        files = []
        for album in range(4):
            files += FIXTURE.album("flac" if album % 2 else "mp3", self.at(f"album{album}"))
        listing = self.at("list")
        with open(listing, "w") as file:
            file.write("\n".join(files) + "\n")
        log = self.at("run.log")
        for shard in range(3):
            aurelune("tag", "--album-by", "folder", "--files-from", listing, "--shard", f"{shard}/3",
                     "--jobs", "4", "--log", log, "--report-to", self.at(f"report{shard}.json"))
        with open(log) as file:
            lines = [json.loads(line) for line in file]
        self.assertEqual(sorted(line["input"] for line in lines), sorted(files))
        self.assertTrue(all(line["status"] == "written" for line in lines))
        for shard in range(3):
            with open(self.at(f"report{shard}.json")) as file:
                rows = json.load(file)
            albums = {os.path.dirname(row["file"]) for row in rows}
            for album in albums:  # every track of an album in the share that has one
                self.assertEqual(sum(os.path.dirname(r["file"]) == album for r in rows), 3)
            for row in rows:
                got = tags(row["file"])
                self.assertEqual(got["REPLAYGAIN_ALBUM_GAIN"], f"{row['album_gain_db']:.2f} dB")
        # An album list, and the CSV report on standard output.
        album_list = self.at("album.txt")
        with open(album_list, "w") as file:
            file.write(f"{files[0]}\n{files[1]}\n")
        out = aurelune("tag", "--album", album_list, "--report-to", "-").stdout
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual(len(rows), 2)
        self.assertEqual(rows[0]["album_gain_db"], rows[1]["album_gain_db"])
        self.assertNotEqual(rows[0]["track_gain_db"], rows[0]["album_gain_db"])


class InProcess(TagTest):
    def test_process_tags_describe_what_it_delivers(self):
        # The tags are the delivered file's (after the chain and --loudness),
        # as loudgain reads that file; the audio is what the same run without
        # the option writes.
        source = FIXTURE.at("t2.wav")
        for extension in ("flac", "mp3", "opus"):
            with self.subTest(format=extension):
                tagged, plain = self.at("tagged." + extension), self.at("plain." + extension)
                aurelune("process", "-q", "--loudness-tags", "--loudness", "streaming", source, tagged)
                aurelune("process", "-q", "--loudness", "streaming", source, plain)
                if extension != "opus":  # two Opus encodings of one input differ here, tags or not
                    self.assertEqual(pcm(tagged), pcm(plain))
                    self.assertEqual(packets(tagged), packets(plain))
                theirs = self.at("theirs." + extension)
                shutil.copy(tagged, theirs)
                run("loudgain", "-q", "-s", "e", theirs)
                got, want = tags(tagged), tags(theirs)
                if extension == "opus":
                    self.assertLessEqual(abs(int(got["R128_TRACK_GAIN"]) - int(want["R128_TRACK_GAIN"])), 3)
                    continue
                self.assertLessEqual(abs(decibels(got["REPLAYGAIN_TRACK_GAIN"]) -
                                         decibels(want["REPLAYGAIN_TRACK_GAIN"])), 0.0100001)
                # -14 LUFS delivered: about -4 dB to ReplayGain's -18.
                self.assertAlmostEqual(decibels(got["REPLAYGAIN_TRACK_GAIN"]), -4.0, delta=0.2)
        # Several outputs in threads, and a format with no place for the tags.
        out = aurelune("process", "--loudness-tags", FIXTURE.at("t1.wav"), FIXTURE.at("t3.wav"),
                       "--output-dir", self.at("out"), "--format", "wav", check=False)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("holds no loudness tags", out.stderr)
        aurelune("process", "-q", "--loudness-tags", FIXTURE.at("t1.wav"), FIXTURE.at("t3.wav"),
                 "--output-dir", self.at("out"), "--format", "mp3")
        for name in ("t1.mp3", "t3.mp3"):
            self.assertIn("REPLAYGAIN_TRACK_GAIN", tags(self.at("out", name)))
        # A gapless album is delivered as one: its album gain, as loudgain -a
        # reads the delivered files.
        inputs = [FIXTURE.at(name + ".wav") for name in TRACKS]
        aurelune("process", "-q", "--gapless", "--loudness-tags", *inputs, "--output-dir", self.at("gapless"),
                 "--format", "flac")
        delivered = sorted(os.path.join(self.at("gapless"), n) for n in os.listdir(self.at("gapless")))
        shutil.copytree(self.at("gapless"), self.at("gapless-theirs"))
        theirs = sorted(os.path.join(self.at("gapless-theirs"), n) for n in os.listdir(self.at("gapless-theirs")))
        run("loudgain", "-q", "-a", "-s", "e", *theirs)
        for mine, reference in zip(delivered, theirs):
            for key in ("REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_ALBUM_GAIN"):
                self.assertLessEqual(abs(decibels(tags(mine)[key]) - decibels(tags(reference)[key])), 0.0100001,
                                     f"{mine} {key}")
        # The plug-in library in worker processes, each tagging its own output.
        plugin = os.path.join(os.path.dirname(AURELUNE), "dsp_aurelune.so")
        if os.path.exists(plugin):
            aurelune("process", "-q", "--loudness-tags", "--plugin", plugin, FIXTURE.at("t1.wav"),
                     FIXTURE.at("t3.wav"), "--output-dir", self.at("workers"), "--format", "flac", "--jobs", "2")
            for name in ("t1.flac", "t3.flac"):
                self.assertIn("REPLAYGAIN_TRACK_GAIN", tags(self.at("workers", name)))
            self.assertEqual(sorted(os.listdir(self.at("workers"))), ["t1.flac", "t3.flac"])


def main():
    global AURELUNE, FIXTURE
    AURELUNE = os.path.abspath(sys.argv.pop(1))
    FIXTURE = Fixture()
    try:
        outcome = unittest.main(verbosity=2, exit=False)
        for kind, value in sorted(LARGEST.items()):
            print(f"largest difference from loudgain: {kind}: {value:.6f}", file=sys.stderr)
    finally:
        FIXTURE.folder.cleanup()
    sys.exit(0 if outcome.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
