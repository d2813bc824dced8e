#!/usr/bin/env python3
"""Batches given what an attacker or an accident gives them, from outside:
symbolic links in the output folder that lead out of it, names that are not
UTF-8 in the log, a NUL inside a list of lines, batches racing on one folder,
a NUL in the user's own settings file, settings that silence everything.

Usage: hostile_batches_test.py AURELUNE"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.parse

AURELUNE = None


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *arguments], check=True)


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


class HostileBatches(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.dir = self.folder.name
        for name in ("home", "config", "tmp"):
            os.mkdir(self.at(name))
        self.environment = dict(os.environ, HOME=self.at("home"),
                                XDG_CONFIG_HOME=self.at("config"), TMPDIR=self.at("tmp"))
        ffmpeg("-f", "lavfi", "-i", "sine=f=440:r=44100:d=1", "-ac", "2", "-c:a", "pcm_s16le",
               self.at("x.wav"))

    def tearDown(self):
        self.folder.cleanup()

    def at(self, name):
        return os.path.join(self.dir, name)

    def run_cli(self, *arguments, **keywords):
        return subprocess.run([AURELUNE, *arguments], cwd=self.dir, env=self.environment,
                              capture_output=True, timeout=120, **keywords)

    def test_no_output_is_written_through_a_link_out_of_the_output_folder(self):
        # done/x.flac a link to ../victim/precious.flac, with -y; a folder of
        # --keep-folders a link to ../victim: the victim was replaced and its
        # temporary file made beside it.
        os.makedirs(self.at("victim"))
        os.makedirs(self.at("tree/sub"))
        ffmpeg("-i", self.at("x.wav"), self.at("tree/sub/x.wav"))
        precious = b"not audio, and not yours to replace"
        cases = (
            ("own name", "done", ("x.wav",), "done/x.flac", "../victim/precious.flac", ()),
            ("folder on the way", "kept", (self.at("tree/sub/x.wav"),), "kept/sub",
             "../victim", ("--keep-folders", self.at("tree"))),
        )
        for label, folder, inputs, link, target, options in cases:
            with self.subTest(label):
                with open(self.at("victim/precious.flac"), "wb") as file:
                    file.write(precious)
                os.makedirs(self.at(folder), exist_ok=True)
                os.symlink(target, self.at(link))
                result = self.run_cli("process", "-y", "--format", "flac", "--output-dir", folder, *options, *inputs)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(b"a symbolic link on the way leads out of --output-dir " + folder.encode(),
                              result.stderr)
                self.assertEqual(read_bytes(self.at("victim/precious.flac")), precious)
                self.assertEqual(sorted(os.listdir(self.at("victim"))), ["precious.flac"])
                # The documented way through, for whoever needs it.
                result = self.run_cli("process", "-y", "--format", "flac", "--follow-output-links", "--output-dir", folder,
                                      *options, *inputs)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotEqual(read_bytes(self.at("victim/" + ("precious.flac" if label == "own name"
                                                                    else "x.flac")))[:4], precious[:4])
                for name in os.listdir(self.at("victim")):
                    os.unlink(self.at("victim/" + name))
        # A link that stays inside the folder is written through as before.
        os.makedirs(self.at("inside/real"))
        os.symlink("real", self.at("inside/alias"))
        os.symlink("alias/x.flac", self.at("inside/x.flac"))
        with open(self.at("inside/real/x.flac"), "wb") as file:
            file.write(b"an older output")
        result = self.run_cli("process", "-y", "--format", "flac", "--output-dir", "inside", "x.wav")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.islink(self.at("inside/x.flac")))
        self.assertEqual(read_bytes(self.at("inside/real/x.flac"))[:4], b"fLaC")

    def test_every_log_line_is_json_and_names_can_be_recovered(self):
        names = [b"plain.wav", b"caf\xc3\xa9.wav", b"latin1-caf\xe9.wav", b"cut-\xe2\x82.wav",
                 b"percent%41.wav", b"overlong-\xc0\xaf.wav", b"surrogate-\xed\xa0\x80.wav"]
        data = read_bytes(self.at("x.wav"))
        for name in names:
            with open(os.path.join(self.dir.encode(), name), "wb") as file:
                file.write(data)
        with open(self.at("list"), "wb") as file:
            file.write(b"".join(name + b"\n" for name in names + [b"missing-\xff.wav"]))
        result = self.run_cli("process", "--files-from", "list", "--output-dir", "out", "--log", "log.jsonl")
        self.assertEqual(result.returncode, 5, result.stderr)
        recovered = {}
        for line in read_bytes(self.at("log.jsonl")).splitlines():
            entry = json.loads(line.decode("utf-8"))  # valid UTF-8, valid JSON, every line
            raw = (urllib.parse.unquote_to_bytes(entry["input_bytes"]) if "input_bytes" in entry
                   else entry["input"].encode("utf-8"))
            self.assertEqual("input_bytes" in entry, "\ufffd" in entry["input"], entry)
            recovered[raw.rsplit(b"/", 1)[-1]] = entry["status"]  # the log's names are absolute
        wanted = {name: "written" for name in names}
        wanted[b"missing-\xff.wav"] = "failed"
        self.assertEqual(recovered, wanted)

    def test_a_nul_in_a_list_of_lines_is_refused_naming_the_line(self):
        with open(self.at("list"), "wb") as file:
            file.write(b"x.wav\n\nx\x00y.wav\n")
        result = self.run_cli("process", "--files-from", "list", "--output-dir", "out")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, b"aurelune: --files-from list: line 3 holds a NUL byte, which no file "
                         b"name can (a NUL-separated list needs -0)\n")
        self.assertFalse(os.path.exists(self.at("out")))

    def test_outputs_another_batch_finishes_are_skipped(self):
        # Three batches on one folder at once, one with --skip-existing:
        # what the others finish while it runs is "skipped", never
        # "failed: exists" (status 5).
        os.mkdir(self.at("in"))
        inputs = []
        for index in range(24):
            name = "in/%02d.wav" % index
            os.link(self.at("x.wav"), self.at(name))
            inputs.append(name)
        results = {}

        def batch(label, *options):
            results[label] = self.run_cli("process", "--format", "flac", "--output-dir", "out", "--jobs", "2", "--log",
                                          "out/%s.jsonl" % label, *options, *inputs)

        threads = [threading.Thread(target=batch, args=(label, "--skip-existing"))
                   for label in ("a", "b", "c")]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for label, result in results.items():
            self.assertEqual(result.returncode, 0, result.stderr)
            statuses = {json.loads(line)["status"] for line in read_bytes(self.at("out/%s.jsonl" % label)).splitlines()}
            self.assertLessEqual(statuses, {"written", "skipped"}, label)
        self.assertEqual(len([n for n in os.listdir(self.at("out")) if n.endswith(".flac")]), 24)

        # The same, made certain: a FIFO is opened only when its turn comes,
        # so its output can be finished "by another batch" while this one
        # waits for it.
        os.mkfifo(self.at("fifo"))
        process = subprocess.Popen([AURELUNE, "process", "--skip-existing", "--format", "flac", "--jobs", "1",
                                    "--output-dir", "late", "--log", "late/log.jsonl", "x.wav", "fifo"],
                                   cwd=self.dir, env=self.environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        for _ in range(1200):  # x.wav first (the FIFO's length is unknown: it goes last)
            if os.path.exists(self.at("late/x.flac")):
                break
            threading.Event().wait(0.05)
        with open(self.at("late/fifo.flac"), "wb") as file:
            file.write(b"finished by another batch")

        def feed():
            # The run stops reading once it finds the output there.
            try:
                with open(self.at("fifo"), "wb") as file:
                    file.write(read_bytes(self.at("x.wav")))
            except BrokenPipeError:
                pass

        writer = threading.Thread(target=feed)
        writer.start()
        _, stderr = process.communicate(timeout=120)
        if writer.is_alive():  # skipped before the FIFO was opened: let the writer go
            os.close(os.open(self.at("fifo"), os.O_RDONLY | os.O_NONBLOCK))
        writer.join(timeout=60)
        self.assertEqual(process.returncode, 0, stderr)
        lines = [json.loads(line) for line in read_bytes(self.at("late/log.jsonl")).splitlines()]
        self.assertEqual(sorted((os.path.basename(line["input"]), line["status"]) for line in lines),
                         [("fifo", "skipped"), ("x.wav", "written")])
        self.assertEqual(read_bytes(self.at("late/fifo.flac")), b"finished by another batch")

    def test_a_nul_in_the_own_settings_file_gets_one_answer(self):
        # `settings` refused it, `process` ran on what the reader made of it.
        with open(self.at("config/tonalith.ini"), "wb") as file:
            file.write(b"[Common]\nPre amplifier=1.5\x00junk\n")
        answers = []
        for arguments in (("settings",), ("process", "x.wav", "out.wav"), ("demo", "demo")):
            result = self.run_cli(*arguments)
            answers.append((result.returncode, result.stderr.splitlines()[-1:]))
        self.assertEqual(answers, [(1, [b"aurelune: %s: not a settings file: it holds binary data (byte 0x00 "
                                        b"at offset 26), not lines of key=value text"
                                        % self.at("config/tonalith.ini").encode()])] * 3)
        self.assertFalse(os.path.exists(self.at("out.wav")))

    def test_settings_that_silence_the_output_are_said_to(self):
        # The player takes 1e308 as it is and plays silence: the output is
        # the same silence, and the run says why.
        for section, key in (("Common", "Pre amplifier"), ("Stereo", "Image phase amplifier")):
            with self.subTest(key):
                with open(self.at("loud.ini"), "w") as file:
                    file.write("[%s]\n%s=1e308\n" % (section, key))
                result = self.run_cli("process", "-y", "--settings", "loud.ini", "x.wav", "out.wav")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(b"out.wav: every value is 0, though the input is not silent: the settings "
                              b"silence the output", result.stderr)
                pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", self.at("out.wav"), "-f", "s16le", "-"],
                                     capture_output=True, check=True).stdout
                self.assertEqual(pcm, bytes(len(pcm)))
                self.assertEqual(len(pcm), 44100 * 4)


if __name__ == "__main__":
    AURELUNE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
