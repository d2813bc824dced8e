#!/usr/bin/python3
"""Delivery to a loudness under a true-peak ceiling, side by side in one run:
`aurelune process --loudness` against ffmpeg's loudnorm (two passes, linear
mode asked for) and x42-dpl (Debian's x42-plugins, true-peak mode, through
ffmpeg's lv2 filter) after the same gain, on the same chain output.

For each case: the programme through the chain without the delivery stage
(plain `process`) is the common input P. Ours is `process --loudness`; its
gain G comes from its --report. loudnorm gets P with the target and its own
first pass's figures; x42-dpl gets P, G dB louder, ceiling -1 dBTP, release
100 ms (ours), and, where its true peak is above ours, again with its ceiling
moved by the difference, so that the limiters are compared at the same true
peak as ffmpeg measures it (ours aims under the ceiling). Figures: integrated loudness against the target and true peak,
both by ffmpeg's ebur128 (peak=true); what the limiter changed, the level
(RMS, dBFS) of the output minus G times P, aligned; wall-clock time of the
whole job (for ours including the chain, for the others P's time plus
theirs).

Usage: compare_delivery.py AURELUNE_BINARY [SECONDS]
"""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

AURELUNE = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CEILING = -1.0
RATE = 44100
DPL = "http://gareus.org/oss/lv2/dpl#stereo"
# The colon escaped once for the filter's options and once for the graph.
DPL_IN_GRAPH = DPL.replace(":", "\\\\:")


def run(arguments, text=True):
    return subprocess.run(arguments, check=True, capture_output=True, text=text)


def timed(arguments):
    start = time.perf_counter()
    result = run(arguments)
    return time.perf_counter() - start, result


def music(path):
    """A minute of music band-limited at 18 kHz: bass, chords, kick and hats."""
    expression = ("0.35*sin(2*PI*55*t)*(0.6+0.4*sin(2*PI*0.5*t))"
                  "+0.12*(sin(2*PI*440*t)+0.7*sin(2*PI*554.4*t)+0.5*sin(2*PI*659.3*t))"
                  "+0.5*exp(-25*mod(t,0.5))*sin(2*PI*(50+80*exp(-40*mod(t,0.5)))*t)"
                  "+0.15*(random(0)*2-1)*exp(-60*mod(t+0.25,0.25))")
    run(["ffmpeg", "-v", "error", "-y", "-filter_complex",
         "aevalsrc='%s|%s':s=%d:d=%g,lowpass=f=18000,lowpass=f=18000,"
         "aformat=sample_fmts=s16:channel_layouts=stereo" % (expression, expression.replace("0.7)", "0.9)"),
                                                          RATE, SECONDS),
         "-c:a", "pcm_s16le", path])


def values(path):
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-c:a", "pcm_s16le", "-"],
              text=False).stdout
    return struct.unpack("<%dh" % (len(raw) // 2), raw)


def ebur128(path):
    """Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's ebur128,
    from the three-decimal values it publishes per frame (its summary rounds
    to one decimal): the last integrated loudness, the largest true peak."""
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
    return loudness, 20 * math.log10(peak) if peak > 0 else -math.inf


def change_level(output, reference, gain_db, lag=0):
    """RMS in dBFS of output minus gain * reference, `lag` frames later."""
    g = 10 ** (gain_db / 20)
    total = 0.0
    count = 0
    for i in range(2 * lag, min(len(output), len(reference) + 2 * lag)):
        d = output[i] - g * reference[i - 2 * lag]
        total += d * d
        count += 1
    return 10 * math.log10(total / count / 32768.0 ** 2) if total > 0 else -math.inf


def dpl_latency(folder):
    """x42-dpl's delay in frames, from an impulse."""
    impulse = os.path.join(folder, "impulse.wav")
    out = os.path.join(folder, "impulse-dpl.wav")
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "aevalsrc='0.5*eq(n,1000)|0.5*eq(n,1000)':s=%d:d=0.2" % RATE, "-c:a", "pcm_s16le", impulse])
    run(["ffmpeg", "-v", "error", "-y", "-i", impulse, "-af", "lv2=p=%s:c=truepeak=1" % DPL_IN_GRAPH,
         "-c:a", "pcm_s16le", out])
    v = values(out)
    return max(range(len(v) // 2), key=lambda i: abs(v[2 * i])) - 1000


def loudnorm_two_pass(source, output, target):
    first = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", source, "-af",
                            "loudnorm=I=%g:TP=%g:LRA=20:print_format=json" % (target, CEILING),
                            "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    m = dict(re.findall(r'"(\w+)" : "([^"]*)"', first[first.rindex("{"):]))
    run(["ffmpeg", "-v", "error", "-y", "-i", source, "-af",
         "loudnorm=I=%g:TP=%g:LRA=20:linear=true:measured_I=%s:measured_TP=%s:measured_LRA=%s:"
         "measured_thresh=%s:offset=%s" % (target, CEILING, m["input_i"], m["input_tp"],
                                           m["input_lra"], m["input_thresh"], m["target_offset"]),
         "-ar", str(RATE), "-c:a", "pcm_s16le", output])


def main():
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "music.wav")
        music(source)
        lag = dpl_latency(folder)
        cases = [("defaults", None, -14.0), ("defaults", None, -9.0),
                 ("presets/broadcast-loud.ini", "presets/broadcast-loud.ini", -8.0)]
        print("%g s of stereo music at %d Hz, band-limited at 18 kHz; ceiling %g dBTP; x42-dpl's "
              "latency %d frames\n" % (SECONDS, RATE, CEILING, lag))
        print("| settings, target | tool | loudness error (LU) | true peak (dBTP) | change (dBFS) "
              "| time (s) | real-time factor |")
        print("|---|---|---|---|---|---|---|")
        for name, preset, target in cases:
            settings = ["--settings", os.path.join(ROOT, preset)] if preset else []
            plain = os.path.join(folder, "plain.wav")
            plain_time, _ = timed([AURELUNE, "process", "-q", "-y"] + settings + [source, plain])
            ours = os.path.join(folder, "ours.wav")
            ours_time, result = timed([AURELUNE, "process", "-y", "--report", "--loudness", str(target)]
                                      + settings + [source, ours])
            gain = float(re.search(r"gain ([+-][\d.]+) dB", result.stdout).group(1))
            reference = values(plain)
            rows = []
            loudness, peak = ebur128(ours)
            rows.append(("aurelune process --loudness", loudness, peak,
                         change_level(values(ours), reference, gain), ours_time))
            ln = os.path.join(folder, "loudnorm.wav")
            start = time.perf_counter()
            loudnorm_two_pass(plain, ln, target)
            ln_time = time.perf_counter() - start + plain_time
            loudness_ln, peak_ln = ebur128(ln)
            rows.append(("ffmpeg loudnorm, two passes", loudness_ln, peak_ln, None, ln_time))
            dpl = os.path.join(folder, "dpl.wav")

            def x42(ceiling):
                start = time.perf_counter()
                run(["ffmpeg", "-v", "error", "-y", "-i", plain, "-af",
                     "volume=%gdB,lv2=p=%s:c=threshold=%g|truepeak=1|release=0.1" % (gain, DPL_IN_GRAPH, ceiling),
                     "-c:a", "pcm_s16le", dpl])
                seconds = time.perf_counter() - start + plain_time
                loudness_dpl, peak_dpl = ebur128(dpl)
                return loudness_dpl, peak_dpl, change_level(values(dpl), reference, gain, lag), seconds

            at_ceiling = x42(CEILING)
            rows.append(("x42-dpl after the same gain",) + at_ceiling)
            if at_ceiling[1] > peak:
                # At our true peak: its ceiling moved by what the two true peaks differ.
                level = CEILING + peak - at_ceiling[1]
                rows.append(("x42-dpl, ceiling %.2f dBTP (our true peak)" % level,) + x42(level))
            for tool, loudness, peak, change, seconds in rows:
                print("| %s, %g LUFS | %s | %+.3f | %.2f | %s | %.2f | %.0fx |" % (
                    name, target, tool, loudness - target, peak,
                    "-" if change is None else "%.1f" % change, seconds, SECONDS / seconds))
            print("| %s | plain `aurelune process` | | | | %.2f | %.0fx |" % (name, plain_time,
                                                                            SECONDS / plain_time))


if __name__ == "__main__":
    main()
