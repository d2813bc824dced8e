"""What a delivered file measures, by yardsticks that share nothing with the
code under test:

- ffmpeg's ebur128 filter (peak=true), its three-decimal lavfi.r128.*
  values (the summary it prints has one decimal, which lets 0.149 LU pass
  for 0.1);
- the true peak of an ideal reconstruction: 16x interpolation by a long
  Kaiser-windowed sinc (256 samples either side, beta 10), done with numpy
  on the file as ffmpeg decodes it to 32-bit floats.
"""
import math
import subprocess

import numpy

FACTOR = 16
HALF = 256
BETA = 10.0


def decode(path):
    """The file's values as ffmpeg decodes them, floats at full scale 1, as
    an array of frames by channels, and its rate."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                            "stream=channels,sample_rate", "-of", "csv=p=0", path],
                           capture_output=True, text=True, check=True).stdout.strip().split(",")
    rate, channels = int(probe[0]), int(probe[1])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-"],
                         capture_output=True, check=True).stdout
    values = numpy.frombuffer(raw, dtype="<f4").astype(numpy.float64)
    return values.reshape(-1, channels), rate


def _phases():
    """Tap i of phase p weighs sample n - HALF + 1 + i for the point n + p / 16."""
    i = numpy.arange(2 * HALF)
    taps = []
    for p in range(1, FACTOR):
        d = (i - HALF + 1) - p / FACTOR
        r = d / (HALF + 0.5)
        window = numpy.i0(BETA * numpy.sqrt(numpy.maximum(0.0, 1.0 - r * r))) / numpy.i0(BETA)
        taps.append(numpy.sinc(d) * window)
    return taps


_TAPS = _phases()


def long_sinc_true_peak(values):
    """The largest reconstructed |value| of any channel, dBTP (-inf for silence)."""
    top = float(numpy.max(numpy.abs(values))) if values.size else 0.0
    frames = values.shape[0]
    if frames == 0:
        return -math.inf
    size = 1 << int(math.ceil(math.log2(frames + 2 * HALF)))
    spectra = [numpy.fft.rfft(tap, size) for tap in _TAPS]
    for c in range(values.shape[1]):
        signal = numpy.fft.rfft(values[:, c], size)
        for spectrum in spectra:
            # The full convolution: point n + p/16 is output n + HALF - 1.
            points = numpy.fft.irfft(signal * spectrum, size)[:frames + 2 * HALF - 1]
            top = max(top, float(numpy.max(numpy.abs(points))))
    return 20 * math.log10(top) if top > 0 else -math.inf


def r128(path):
    """Integrated loudness (LUFS) and true peak (dBTP, the larger channel's)
    by ffmpeg's ebur128 filter, to its three decimals."""
    result = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                             "ebur128=peak=true:metadata=1,ametadata=print:file=-", "-f", "null", "-"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("ffmpeg failed on %s: %s" % (path, result.stderr[-2000:]))
    loudness = None
    peak = 0.0
    for line in result.stdout.splitlines():
        key, _, value = line.partition("=")
        if key == "lavfi.r128.I":
            loudness = float(value)
        elif key.startswith("lavfi.r128.true_peaks_ch"):
            peak = max(peak, float(value))
    return loudness, 20 * math.log10(peak) if peak > 0 else -math.inf


def file_figures(path):
    """(LUFS by ebur128, dBTP by ebur128, dBTP by the long sinc)."""
    loudness, peak = r128(path)
    values, _ = decode(path)
    return loudness, peak, long_sinc_true_peak(values)
