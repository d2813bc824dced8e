#!/usr/bin/python3
"""The delivered file keeps the promise: a table of output formats (WAV 16,
24 and float, FLAC 16 and 24, MP3, Opus, Ogg Vorbis, AAC in M4A) by
programme kinds (music, mono music, speech, a 24-bit 96 kHz master, a loud
clipped master) at -14 and -16 LUFS under -1 dBTP. Every file, as written,
is measured from outside (delivery_measures.py): its integrated loudness by
ffmpeg's ebur128 (three decimals) within 0.1 LU of the target, its true
peak by ebur128 and by a 16x long-sinc reconstruction at or under the
ceiling, and its bits a sample those asked for. Short programmes, run in
parallel, to keep the table to a minute or two.

Usage: delivered_files.py AURELUNE_BINARY
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unittest

import delivery_measures
from against_ffmpeg import speech, write_wav

AURELUNE = None
SECONDS = 5

DENSE = ("anoisesrc=c=pink:a=0.5:seed={seed}:r={rate},lowpass=f=16000[n];"
         "aevalsrc='0.5*sin(2*PI*55*t)+0.2*sin(2*PI*440*t)+0.15*sin(2*PI*659*t)':s={rate}[t];"
         "[n][t]amix=inputs=2:normalize=0,acompressor=threshold=0.05:ratio=8:attack=1:release=50")
STEREO = ",asplit[a][b];[b]adelay=3[c];[a][c]join=inputs=2:channel_layout=stereo"

DYNAMIC = ("aevalsrc='0.8*exp(-6*mod(t,0.5))*sin(2*PI*60*t)"
           "+0.3*(random(0)*2-1)*exp(-30*mod(t+0.25,0.5))"
           "+0.1*sin(2*PI*440*t)*(0.5+0.5*sin(2*PI*0.2*t))':s={rate}")

# kind: (ffmpeg graph, or None for speech made here; rate, channels, sample
# format of the file made)
KINDS = {
    "music": (DENSE + STEREO, 44100, 2, "s16"),
    "mono music": (DENSE, 48000, 1, "s16"),
    # Syllables from formant resonators, words and pauses (against_ffmpeg.py):
    # the crest of speech, which the limiter works on at -14 LUFS.
    "speech": (None, 44100, 1, "s16"),
    "96 kHz master": (DENSE + STEREO, 96000, 2, "s32"),
    # Drums, bass and a hi-hat mastered 9 dB hot, clipped at full scale by
    # the 16-bit file: the limiter at work, peaks between the samples.
    "loud": (DYNAMIC + STEREO + ",volume=9dB", 44100, 2, "s16"),
}

# format: (output extension, --bits, what ffprobe says of the file: codec, bits)
FORMATS = {
    "WAV 16": ("wav", "16", ("pcm_s16le", None)),
    "WAV 24": ("wav", "24", ("pcm_s24le", None)),
    "WAV float": ("wav", "32", ("pcm_f32le", None)),
    "FLAC 16": ("flac", "16", ("flac", "16")),
    "FLAC 24": ("flac", "24", ("flac", "24")),
    "MP3": ("mp3", None, ("mp3", None)),
    "Opus": ("opus", None, ("opus", None)),
    "Ogg Vorbis": ("ogg", None, ("vorbis", None)),
    "M4A": ("m4a", None, ("aac", None)),
}

TARGETS = [(-14.0, -1.0), (-16.0, -1.0)]


def make_programme(path, kind):
    graph, rate, channels, sample_format = KINDS[kind]
    if graph is None:
        write_wav(path, rate, channels, speech(rate, SECONDS + 1, seed=3))
        return
    graph = graph.format(rate=rate, seed=5) + ",atrim=duration=%d,aformat=sample_fmts=%s:channel_layouts=%s" % (
        SECONDS, sample_format, "stereo" if channels == 2 else "mono")
    codec = "pcm_s24le" if sample_format == "s32" else "pcm_s16le"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-filter_complex", graph, "-ar", str(rate),
                    "-c:a", codec, path], check=True)


def stream_of(path):
    text = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                           "stream=codec_name,bits_per_raw_sample", "-of", "default=nw=1", path],
                          capture_output=True, text=True, check=True).stdout
    fields = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    return fields.get("codec_name"), fields.get("bits_per_raw_sample")


def deliver(folder, kind, name, target, ceiling):
    """Runs one case; returns (case, None) or (case, why it fails)."""
    extension, bits, (codec, raw_bits) = FORMATS[name]
    case = "%s, %s, %g/%g" % (kind, name, target, ceiling)
    source = os.path.join(folder, kind.replace(" ", "-") + ".wav")
    output = os.path.join(folder, "%s-%s-%g.%s" % (kind.replace(" ", "-"), name.replace(" ", "-"),
                                                   -target, extension))
    arguments = [AURELUNE, "process", "-q", "--loudness", str(target), "--true-peak", str(ceiling)]
    if bits:
        arguments += ["--bits", bits]
    result = subprocess.run(arguments + [source, output], capture_output=True, text=True)
    if result.returncode != 0:
        return case, "exit %d: %s" % (result.returncode, result.stderr.strip())
    loudness, peak, reconstructed = delivery_measures.file_figures(output)
    figures = "%.3f LUFS, %.3f dBTP (ebur128), %.3f dBTP (16x)" % (loudness, peak, reconstructed)
    problems = []
    if abs(loudness - target) > 0.1:
        problems.append("loudness off the target")
    if peak > ceiling:
        problems.append("ebur128 true peak over the ceiling")
    if reconstructed > ceiling:
        problems.append("16x true peak over the ceiling")
    if stream_of(output)[0] != codec or (raw_bits and stream_of(output)[1] != raw_bits):
        problems.append("written as %s, not %s" % (stream_of(output), (codec, raw_bits)))
    return case + ": " + figures, "; ".join(problems) or None


class DeliveredFiles(unittest.TestCase):
    def test_every_format_and_kind_keeps_the_promise(self):
        with tempfile.TemporaryDirectory() as folder:
            for kind in KINDS:
                make_programme(os.path.join(folder, kind.replace(" ", "-") + ".wav"), kind)
            cases = []
            for kind in KINDS:
                for name in FORMATS:
                    # MP3 takes 48 kHz at most (another rate is refused).
                    if name == "MP3" and KINDS[kind][1] > 48000:
                        continue
                    for target, ceiling in TARGETS:
                        cases.append((folder, kind, name, target, ceiling))
            with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
                results = list(pool.map(lambda c: deliver(*c), cases))
        for case, problem in results:
            print(case + (" -- " + problem if problem else ""))
        failures = [case + ": " + problem for case, problem in results if problem]
        self.assertEqual(failures, [])


if __name__ == "__main__":
    AURELUNE = sys.argv.pop(1)
    unittest.main(verbosity=2)
