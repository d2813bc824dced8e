#!/usr/bin/python3
"""What `process --report` prints: the figures that `analyze` gives for the
input and for the output file, measured on the way through the plug-in
(mono and stereo, with blocks that do not divide the file).

Usage: process_outputs.py AURELUNE_BINARY
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

AURELUNE = None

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


if __name__ == "__main__":
    AURELUNE = sys.argv.pop(1)
    unittest.main(verbosity=2)
