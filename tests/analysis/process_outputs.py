#!/usr/bin/python3
"""What `process --report` prints: the figures that `analyze` gives for the
input and for the output file, measured on the way through the plug-in
(mono and stereo, with blocks that do not divide the file). What
`process --plot` writes: a PNG, SVG or PDF of the stated size. What
`analyze --json` prints: one object per file with every field.

Usage: process_outputs.py AURELUNE_BINARY STANDIN_PLUGIN
"""
import json
import os
import struct
import xml.etree.ElementTree as ElementTree
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

AURELUNE = None
STANDIN_PLUGIN = None

# Row label of the report -> JSON key of analyze, and how the report shows
# per-channel figures (the largest of the channels).
ROWS = {
    "integrated loudness": "integrated_lufs",
    "loudness range": "loudness_range_lu",
    "maximum momentary": "maximum_momentary_lufs",
    "maximum short-term": "maximum_short_term_lufs",
    "true peak": "true_peak_dbtp",
    "sample peak": "sample_peak_dbfs",
    "samples at full scale": "full_scale_samples",
    "stereo correlation": "correlation",
    "side to mid": "side_to_mid_db",
    "mono downmix loss": "mono_loss_db",
}


def run(arguments):
    result = subprocess.run(arguments, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("%s failed: %s" % (arguments, result.stderr))
    return result.stdout


def analyze(path):
    return json.loads(run([AURELUNE, "analyze", "--json", path]))


def report_rows(text):
    """{label: (input text, output text, change text)}"""
    rows = {}
    for line in text.splitlines():
        for label in ROWS:
            if line.startswith("  " + label + " "):
                cells = re.split(r"\s{2,}", line[len(label) + 2:].strip())
                rows[label] = cells
    return rows


def shown(value, key):
    """A JSON figure as the report writes it."""
    if isinstance(value, list):
        value = sum(value) if key == "full_scale_samples" else max(value)
    if value is None:
        return None
    if key == "full_scale_samples":
        return "%d" % value
    text = "%.*f" % (2 if key == "correlation" else 1, value)
    return "0.0" if text == "-0.0" else text


class ProcessReport(unittest.TestCase):
    def test_report_matches_analyze_of_both_files(self):
        with tempfile.TemporaryDirectory() as folder:
            at = lambda name: os.path.join(folder, name)
            run([AURELUNE, "demo", at("demo")])
            subprocess.run(["sox", "-D", at("demo/demo-input.wav"), at("mono.wav"), "remix",
                            "1v0.5,2v0.5"], check=True)
            for source, block in ((at("demo/demo-input.wav"), "1000"), (at("mono.wav"), "577")):
                with self.subTest(source=os.path.basename(source), block=block):
                    text = run([AURELUNE, "process", "-y", "--report", "--block", block, source,
                                at("out.wav")])
                    rows = report_rows(text)
                    self.assertEqual(set(rows), set(ROWS), text)
                    before, after = analyze(source), analyze(at("out.wav"))
                    for label, key in ROWS.items():
                        cells = rows[label]
                        for cell, figures in zip(cells[:2], (before, after)):
                            expected = shown(figures[key], key)
                            if expected is None:
                                self.assertIn(cell.split(" ")[0], ("-inf", "+inf", "not"), label)
                            else:
                                self.assertEqual(cell.split(" ")[0], expected, label)

    def test_several_inputs_give_one_line_each(self):
        with tempfile.TemporaryDirectory() as folder:
            at = lambda name: os.path.join(folder, name)
            run([AURELUNE, "demo", at("demo")])
            subprocess.run(["sox", "-D", at("demo/demo-input.wav"), at("quiet.wav"), "gain", "-9"],
                           check=True)
            os.mkdir(at("out"))
            inputs = [at("demo/demo-input.wav"), at("quiet.wav")]
            text = run([AURELUNE, "process", "--report", "--jobs", "2", *inputs, "--output-dir",
                        at("out")])
            lines = text.splitlines()
            self.assertTrue(lines[0].startswith("file"), text)
            self.assertEqual(lines[-1], "(n/m: not measurable)")
            rows = lines[1:-1]
            self.assertEqual([row.split()[0] for row in rows], inputs)  # in the order given
            for row, source in zip(rows, inputs):
                cells = re.split(r"\s{2,}", row.strip())[1:]
                output = os.path.join(at("out"), os.path.basename(source))
                before, after = analyze(source), analyze(output)
                self.assertEqual(cells[0], "%s > %s" % (shown(before["integrated_lufs"], "integrated_lufs"),
                                                        shown(after["integrated_lufs"], "integrated_lufs")))
                self.assertEqual(cells[2], "%s > %s" % (shown(before["true_peak_dbtp"], "true_peak_dbtp"),
                                                        shown(after["true_peak_dbtp"], "true_peak_dbtp")))


# Every field of analyze --json; per-channel fields are lists.
JSON_FIELDS = {
    "file": str, "channels": int, "sample_rate": int, "frames": int, "seconds": float,
    "integrated_lufs": float, "loudness_range_lu": float, "maximum_momentary_lufs": float,
    "maximum_short_term_lufs": float, "true_peak_dbtp": list, "sample_peak_dbfs": list,
    "full_scale_samples": list, "dc_offset_percent": list, "correlation": float,
    "side_to_mid_db": float, "mono_loss_db": float,
}
WIDTH, HEIGHT = 1200, 900


class Outputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.at = lambda self, name: os.path.join(self.folder.name, name)
        run([AURELUNE, "demo", cls.at(cls, "demo")])
        cls.input = cls.at(cls, "demo/demo-input.wav")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_json_has_every_field_once_per_file(self):
        lines = run([AURELUNE, "analyze", "--json", self.input, self.at("demo/demo-output.wav")]).splitlines()
        self.assertEqual(len(lines), 2)
        for line in lines:
            figures = json.loads(line)
            self.assertEqual(set(figures), set(JSON_FIELDS))
            for key, kind in JSON_FIELDS.items():
                self.assertIsInstance(figures[key], kind, key)
                if kind is list:
                    self.assertEqual(len(figures[key]), figures["channels"], key)

    def test_analyze_goes_on_past_a_file_it_cannot_read(self):
        missing = self.at("missing.wav")
        result = subprocess.run([AURELUNE, "analyze", "--json", missing, self.input], capture_output=True,
                                text=True)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "aurelune: %s: No such file or directory\n" % missing)
        self.assertEqual([json.loads(line)["file"] for line in result.stdout.splitlines()], [self.input])

    def test_plot_writes_a_picture_of_the_stated_size(self):
        for name in ("gains.png", "gains.svg", "gains.pdf"):
            with self.subTest(name):
                path = self.at(name)
                text = run([AURELUNE, "process", "--plot", path, self.input, self.at(name + ".wav")])
                self.assertEqual(text, "")  # no --report: nothing on standard output
                with open(path, "rb") as picture:
                    data = picture.read()
                if name.endswith(".png"):
                    self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
                    self.assertEqual(data[12:16], b"IHDR")
                    self.assertEqual(struct.unpack(">II", data[16:24]), (WIDTH, HEIGHT))
                elif name.endswith(".svg"):
                    root = ElementTree.fromstring(data)
                    self.assertTrue(root.tag.endswith("svg"), root.tag)
                    self.assertEqual((root.get("width"), root.get("height")),
                                     ("%dpt" % WIDTH, "%dpt" % HEIGHT))
                else:
                    self.assertEqual(data[:5], b"%PDF-")
                    self.assertTrue(b"/MediaBox [ 0 0 %d %d ]" % (WIDTH, HEIGHT) in data)
                # No temporary file left beside it.
                self.assertEqual([f for f in os.listdir(self.folder.name) if f.startswith(".")], [])

    def test_plot_of_a_lossy_output_gives_the_file_or_says_whose_figures(self):
        # A PDF's subject is the picture's line of figures. A delivery's output
        # side is the file as written (analyze's figures of it); a plain lossy
        # run's is the chain's output, which the line says is before the encoder.
        def subject(path):
            data = open(path, "rb").read()
            found = re.search(rb"/Subject (?:\((.*?)\)|<FEFF([0-9A-F]+)>)", data)
            self.assertIsNotNone(found, "no subject")
            if found.group(1) is not None:
                return found.group(1).decode()
            return bytes.fromhex(found.group(2).decode()).decode("utf-16-be")

        picture, output = self.at("lossy.pdf"), self.at("lossy.m4a")
        run([AURELUNE, "process", "-y", "--plot", picture, self.input, output])
        self.assertIn("output before the AAC (M4A) encoder ", subject(picture))
        run([AURELUNE, "process", "-y", "--loudness", "-16", "--plot", picture, self.input, output])
        line = subject(picture)
        self.assertNotIn("before the", line)
        written = analyze(output)
        self.assertIn("output %.1f LUFS" % written["integrated_lufs"], line)
        self.assertIn("%.1f dBTP" % max(written["true_peak_dbtp"]), line)

    def test_plot_with_a_plugin_library_says_it_has_no_gains(self):
        # The engine's gains are drawn (no warning); a plug-in library keeps
        # its meters to itself, so its picture comes without them, and says so.
        for plugin, warned in ((None, False), (STANDIN_PLUGIN, True)):
            with self.subTest(plugin=plugin):
                arguments = [AURELUNE, "process", "-y", "--plot", self.at("which.png"), self.input,
                             self.at("which.wav")]
                if plugin:
                    arguments[2:2] = ["--plugin", plugin]
                result = subprocess.run(arguments, capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual("no gains: a plug-in library" in result.stderr, warned,
                                 result.stderr)
                self.assertTrue(os.path.getsize(self.at("which.png")) > 0)

    def test_plot_of_files_with_nothing_to_measure(self):
        for name, channels, samples in (("one-sample", 1, [12000]), ("empty", 2, []),
                                        ("silence", 2, [0] * 88200)):
            with self.subTest(name):
                source, picture = self.at(name + ".wav"), self.at(name + ".png")
                with wave.open(source, "wb") as out:
                    out.setnchannels(channels)
                    out.setsampwidth(2)
                    out.setframerate(44100)
                    out.writeframes(struct.pack("<%dh" % len(samples), *samples))
                run([AURELUNE, "process", "--report", "--plot", picture, source,
                     self.at(name + "-out.wav")])
                with open(picture, "rb") as drawn:
                    self.assertEqual(struct.unpack(">II", drawn.read(24)[16:24]), (WIDTH, HEIGHT))

    def test_without_the_plot_module_plot_fails_first_and_demo_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "aurelune")
            shutil.copy(AURELUNE, copy)
            plugin = os.path.join(os.path.dirname(os.path.abspath(AURELUNE)), "dsp_aurelune.so")
            result = subprocess.run([copy, "process", "--plugin", plugin, "--plot",
                                     os.path.join(folder, "p.png"), self.input,
                                     os.path.join(folder, "out.wav")], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertRegex(result.stderr, r"^aurelune: pictures are not available: .*aurelune_plot\.so")
            self.assertEqual(sorted(os.listdir(folder)), ["aurelune"])
            result = subprocess.run([copy, "demo", "--plugin", plugin, os.path.join(folder, "demo")],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("no picture: pictures are not available", result.stderr)
            self.assertIn("integrated loudness", result.stdout)
            self.assertEqual(sorted(os.listdir(os.path.join(folder, "demo"))),
                             ["demo-input.wav", "demo-output.wav"])


if __name__ == "__main__":
    AURELUNE = sys.argv.pop(1)
    STANDIN_PLUGIN = sys.argv.pop(1)
    unittest.main(verbosity=2)
