#!/usr/bin/python3
"""Independent Python model of Aurelune's audio chain, for sample-exact cross-checks.

Every value follows the same IEEE double operations, in the same order, as the
plug-in's signal path: pre-amplifier, stereo image processor, multiband
compressor, singleband compressor, post-amplifier, dither, clip and round.
numpy is used only for element-wise arithmetic (add, subtract, multiply,
divide, sqrt), which is exact per element; every reduction that the plug-in
performs in sequence (band sums, statistics, gain recurrences) is done in the
same sequence here.

Command line:

    aurelune_reference.py process [--settings FILE] [--block FRAMES]
                                  [--meters] IN.wav OUT.wav

runs a 16-bit PCM WAV through a freshly loaded "DISPLAY OFF" plug-in
(settings from FILE, or the built-in defaults), block by block (576 frames
by default, the last block shorter), and writes the result with the same
rate and channel count.  --meters prints the meter values after the last
block as JSON.
"""

import argparse
import json
import math
import re
import sys
import wave

import numpy as np

PI = 3.1415926536
MAGNITUDE_FLOOR = 1e-9

INT32_MIN = -2147483648
INT32_MAX = 2147483647


# ---------------------------------------------------------------------------
# The C library's rand(), glibc flavour (TYPE_3 additive feedback, seed 1)
# ---------------------------------------------------------------------------

class GlibcRandom:
    """glibc's random()/rand() with the state it has before any srand call.

    The dither draws from this generator; keeping an own copy makes the
    result independent of whatever else in the Python process uses rand.
    """

    def __init__(self, seed=1):
        if seed == 0:
            seed = 1
        r = [0] * 34
        r[0] = seed & 0xFFFFFFFF
        for i in range(1, 31):
            # Schrage-free form: the product fits easily in Python ints.
            value = (16807 * _as_int32(r[i - 1])) % 2147483647
            if value < 0:
                value += 2147483647
            r[i] = value
        for i in range(31, 34):
            r[i] = r[i - 31]
        self._state = r
        # The first 310 outputs are discarded by glibc's seeding.
        for _ in range(310):
            self._step()

    def _step(self):
        r = self._state
        value = (r[-31] + r[-3]) & 0xFFFFFFFF
        r.append(value)
        if len(r) > 64:
            del r[:-34]
        return value

    def rand(self):
        """Next non-negative value, 0 … 2^31 − 1."""
        return self._step() >> 1


def _as_int32(value):
    value &= 0xFFFFFFFF
    return value - 0x100000000 if value & 0x80000000 else value


# ---------------------------------------------------------------------------
# Parameters
# ---------------------------------------------------------------------------

FLAG_FIELDS = (
    "singleEnabled", "singleDifference",
    "multiEnabled", "multiDifference", "multiDelayEnabled",
    "stereoEnabled", "stereoDifference", "stereoDelayEnabled",
)


class ProcessorSettings:
    """Every user parameter; flags are unsigned bytes, the rest doubles
    except singleMaximumValue (a 32-bit integer)."""

    def __init__(self):
        self.preAmplifier = 0.0
        self.postAmplifier = 0.0
        self.cpuUsage = 0.0
        self.singleEnabled = 0
        self.singleDifference = 0
        self.singleMaximumVolume = 0.0
        self.singleMaximumValue = 0
        self.singleAttackSpeed = 0.0
        self.singleDecaySpeed = 0.0
        self.multiEnabled = 0
        self.multiDifference = 0
        self.multiDelayEnabled = 0
        self.bandMaximumVolume = [0.0] * 9
        self.bandAttackSpeed = [0.0] * 9
        self.bandDecaySpeed = [0.0] * 9
        self.stereoEnabled = 0
        self.stereoDifference = 0
        self.stereoDelayEnabled = 0
        self.imagePhaseAmplifier = 0.0
        self.imageWidthAmplifier = 0.0
        self.extraPhaseShift = 0.0
        self.monoOrStereoOnly = 0.0

    @classmethod
    def live_defaults(cls):
        """The live record as the library holds it right after load, before
        the multiband compressor has written the band arrays."""
        s = cls()
        s.preAmplifier = 1.0
        s.postAmplifier = 1.0
        s.cpuUsage = 1.0
        s.singleEnabled = 1
        s.singleDifference = 0
        s.singleMaximumVolume = 2.0
        s.singleMaximumValue = 25000
        s.singleAttackSpeed = 1.5e-05
        s.singleDecaySpeed = 25.0
        s.multiEnabled = 1
        s.multiDifference = 0
        s.multiDelayEnabled = 1
        s.stereoEnabled = 1
        s.stereoDifference = 0
        s.stereoDelayEnabled = 1
        s.imagePhaseAmplifier = 0.0
        s.imageWidthAmplifier = 1.0
        s.extraPhaseShift = 0.0
        s.monoOrStereoOnly = 0.0
        return s

    def copy_from(self, other):
        for name, value in vars(other).items():
            setattr(self, name, list(value) if isinstance(value, list) else value)


# ---------------------------------------------------------------------------
# Settings file
# ---------------------------------------------------------------------------

_C_SPACE = " \t\n\v\f\r"
_PROFILE_VALUE_CAPACITY = 31

_DOUBLE_PREFIX = re.compile(
    r"""[+-]?(?:
        (?P<inf>inf(?:inity)?)
      | (?P<nan>nan(?:\([0-9A-Za-z_]*\))?)
      | (?P<hex>0x(?:[0-9a-f]+(?:\.[0-9a-f]*)?|\.[0-9a-f]+)(?:p[+-]?[0-9]+)?)
      | (?P<dec>(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:e[+-]?[0-9]+)?)
    )""",
    re.IGNORECASE | re.VERBOSE,
)


def c_atof(text):
    """The number at the start of text, as the C library's atof reads it
    (C locale): leading blanks, sign, decimal or hexadecimal digits with an
    optional exponent, inf/infinity/nan; 0.0 when no number starts there."""
    body = text.lstrip(_C_SPACE)
    match = _DOUBLE_PREFIX.match(body)
    if match is None:
        return 0.0
    token = match.group(0)
    negative = token.startswith("-")
    if match.group("inf"):
        value = math.inf
    elif match.group("nan"):
        value = math.nan
    elif match.group("hex"):
        try:
            value = float.fromhex(match.group("hex"))
        except OverflowError:
            value = math.inf
    else:
        value = float(match.group("dec"))
    return -value if negative else value


def c_atoi(text):
    """The integer at the start of text, as glibc's atoi reads it: the long
    that strtol gives (saturated at the 64-bit limits) cut to an int."""
    body = text.lstrip(_C_SPACE)
    match = re.match(r"[+-]?[0-9]+", body)
    if match is None:
        return 0
    value = int(match.group(0))
    value = max(-(1 << 63), min((1 << 63) - 1, value))
    return _as_int32(value)


def parse_profile(text):
    """Sections of an INI text as the private-profile reader sees them:
    {section (lower case): {key (lower case): value text}}.  Names compare
    without case, blanks around names and values are dropped, a value in
    matching quotes loses them, and the first occurrence of a section or of a
    key within it wins."""
    if text.startswith("\ufeff"):
        text = text[1:]
    sections = {}
    current = None
    for raw in text.splitlines():
        line = raw.strip(_C_SPACE)
        if not line:
            continue
        if line.startswith("["):
            end = line.find("]")
            name = line[1:end] if end >= 0 else line[1:]
            name = name.strip(_C_SPACE).lower()
            if name in sections:
                current = None          # a repeated section is never reached
            else:
                current = {}
                sections[name] = current
            continue
        if current is None or line.startswith(";"):
            continue
        key, sep, value = line.partition("=")
        key = key.strip(_C_SPACE).lower()
        value = value.strip(_C_SPACE) if sep else ""
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        if key not in current:
            current[key] = value
    return sections


def _settings_keys():
    """(section, key, field, band or None, kind) in the reader's order."""
    keys = [
        ("Common", "Pre amplifier", "preAmplifier", None, "double"),
        ("Common", "Post amplifier", "postAmplifier", None, "double"),
        ("Common", "CPU usage", "cpuUsage", None, "double"),
        ("Singleband Compressor", "Enabled", "singleEnabled", None, "flag"),
        ("Singleband Compressor", "Difference", "singleDifference", None, "flag"),
        ("Singleband Compressor", "Maximum volume", "singleMaximumVolume", None, "double"),
        ("Singleband Compressor", "Maximum value", "singleMaximumValue", None, "integer"),
        ("Singleband Compressor", "Attack speed", "singleAttackSpeed", None, "double"),
        ("Singleband Compressor", "Decay speed", "singleDecaySpeed", None, "decay"),
        ("Multiband Compressor", "Enabled", "multiEnabled", None, "flag"),
        ("Multiband Compressor", "Difference", "multiDifference", None, "flag"),
        ("Multiband Compressor", "Delay enabled", "multiDelayEnabled", None, "flag"),
    ]
    for b in range(1, 9):
        keys.append(("Multiband Compressor", "Maximum volume - Band %d" % b,
                     "bandMaximumVolume", b, "double"))
    for b in range(1, 9):
        keys.append(("Multiband Compressor", "Attack speed - Band %d" % b,
                     "bandAttackSpeed", b, "double"))
    for b in range(1, 9):
        keys.append(("Multiband Compressor", "Decay speed - Band %d" % b,
                     "bandDecaySpeed", b, "decay"))
    keys += [
        ("Stereo", "Enabled", "stereoEnabled", None, "flag"),
        ("Stereo", "Difference", "stereoDifference", None, "flag"),
        ("Stereo", "Delay enabled", "stereoDelayEnabled", None, "flag"),
        ("Stereo", "Image phase amplifier", "imagePhaseAmplifier", None, "double"),
        ("Stereo", "Image width amplifier", "imageWidthAmplifier", None, "double"),
        ("Stereo", "Extra phase shift", "extraPhaseShift", None, "double"),
        ("Stereo", "Mono or stereo only", "monoOrStereoOnly", None, "double"),
    ]
    return keys


SETTINGS_KEYS = _settings_keys()


def convert_setting(kind, text):
    """The field value a non-empty value text gives, or None when the field
    keeps its value (a number that is not finite)."""
    if kind == "flag":
        return c_atoi(text) & 0xFF
    number = c_atof(text)
    if not math.isfinite(number):
        return None
    if kind == "double":
        return number
    if kind == "integer":
        return max(INT32_MIN, min(INT32_MAX, math.trunc(number)))
    # Decay speed: the file holds 101 − D; the compressors divide by D and
    # D − 1 … D + 1, so the loaded weight stays within the window's 1 … 100.
    decay = 101 - number
    if decay < 1.0:
        decay = 1.0
    elif decay > 100.0:
        decay = 100.0
    return decay


def read_settings_text(text, stored):
    """Overwrite the fields of `stored` with the keys found in an INI text."""
    sections = parse_profile(text)
    for section, key, field, band, kind in SETTINGS_KEYS:
        value = sections.get(section.lower(), {}).get(key.lower(), "")
        value = value[:_PROFILE_VALUE_CAPACITY]
        if value == "":
            continue
        converted = convert_setting(kind, value)
        if converted is None:
            continue
        if band is None:
            setattr(stored, field, converted)
        else:
            getattr(stored, field)[band] = converted


def read_settings_file(path, stored):
    try:
        with open(path, "rb") as handle:
            data = handle.read()
    except FileNotFoundError:
        return
    read_settings_text(data.decode("latin-1"), stored)


def load_settings(path, live, stored):
    """live → stored, the file's keys into stored, stored → live."""
    stored.copy_from(live)
    if path is not None:
        read_settings_file(path, stored)
    live.copy_from(stored)


# ---------------------------------------------------------------------------
# Transform
# ---------------------------------------------------------------------------

def _bit_reversal_order(n):
    order = list(range(n))
    j = 0
    for i in range(n - 1):
        if i < j:
            order[i], order[j] = order[j], order[i]
        k = n // 2
        while k <= j:
            j -= k
            k //= 2
        j += k
    return np.array(order, dtype=np.intp)


def _twiddles(stages):
    """Per stage the twiddles w_j, j = 0 … half − 1, from the recurrence
    w ← w·(cos θ − i sin θ) starting at 1 + 0i; they are the same for every
    transform, so they are produced once."""
    table = []
    for s in range(1, stages + 1):
        half = (1 << s) // 2
        theta = PI / half
        c = math.cos(theta)
        sn = math.sin(theta)
        wr, wi = 1.0, 0.0
        wrs = np.empty(half)
        wis = np.empty(half)
        for j in range(half):
            wrs[j] = wr
            wis[j] = wi
            # (wr + i wi)(c − i sn)
            wr, wi = wr * c - wi * -sn, wr * -sn + wi * c
        table.append((wrs, wis))
    return table


_FFT_CACHE = {}


def fft(imag, real, stages):
    """In-place radix-2 decimation-in-time transform of real + i·imag along
    the last axis (any leading axes are independent transforms).

    Forward, unnormalised, negative exponent.  Called with the two arrays
    exchanged it yields N times the inverse transform (real part in the
    array passed first)."""
    n = 1 << stages
    if stages not in _FFT_CACHE:
        _FFT_CACHE[stages] = (_bit_reversal_order(n), _twiddles(stages))
    order, table = _FFT_CACHE[stages]
    assert real.shape[-1] == n and imag.shape == real.shape
    real[...] = real[..., order]
    imag[...] = imag[..., order]
    lead = real.shape[:-1]
    for s in range(1, stages + 1):
        span = 1 << s
        half = span // 2
        wr, wi = table[s - 1]
        re = real.view()
        im = imag.view()
        re.shape = lead + (n // span, span)   # raises rather than copying
        im.shape = lead + (n // span, span)
        top_re = re[..., :half]
        top_im = im[..., :half]
        bot_re = re[..., half:]
        bot_im = im[..., half:]
        t_re = wr * bot_re - wi * bot_im
        t_im = wr * bot_im + wi * bot_re
        bot_re[...] = top_re - t_re
        bot_im[...] = top_im - t_im
        top_re += t_re
        top_im += t_im


# ---------------------------------------------------------------------------
# Block engine
# ---------------------------------------------------------------------------

class SpectralBlockProcessor:
    """Turns the interleaved value stream into blocks for processBlock and
    gives values back one at a time, with a bypass path ("ALWAYS DELAY") and
    a dry path for the difference output ("DIFF")."""

    def __init__(self):
        self.latency = 3584
        self.log2FftSize = 11
        self.fftSize = 2048
        self.outputScale = 2048
        self.overlap = 256
        self.lastBin = 2047
        self.halfSize = 1024
        self.blockLength = 3584
        self.outputRingLength = 3586
        self.dryRingLength = 7170
        self.enableLatch = False
        self.inputBlock = [0.0] * 4096
        self.outputRing = [0.0] * 4096
        self.dryRing = [0.0] * 8192
        self.blockPosition = 0
        self.outputWriteIndex = 0
        self.dryWriteIndex = 6658
        self.outputReadIndex = 3585
        self.dryReadIndex = 7169
        self.primed = False

    def _configured(self):
        """Values derived from the configuration, for the analysis."""
        n, ov = self.fftSize, self.overlap
        j = np.arange(ov)
        taper = j / ov
        self._taper = np.where(taper < 0.1, 0.1, taper)
        e = j * 10 / ov
        f = 10 - e
        self._fadeIn = np.where(e > 1, 1.0, e)
        self._fadeOut = np.where(f > 1, 1.0, f)
        self._inverseScale = 1 / self.outputScale
        assert self.blockLength // 2 + ov == n

    # -- per value ----------------------------------------------------------

    def pushSample(self, value, enabled):
        position = self.blockPosition
        length = self.blockLength
        tap = (position - 2 * self.overlap) % length
        if position == 0:
            self.enableLatch = bool(enabled)
        block = self.inputBlock
        block[position] = value
        position += 1
        self.blockPosition = position
        self.dryRing[self.dryWriteIndex] = block[tap]
        self.dryWriteIndex = (self.dryWriteIndex + 1) % self.dryRingLength
        if self.enableLatch:
            if position >= length:
                self.processBlock()
        else:
            self.outputRing[self.outputWriteIndex] = block[tap]
            self.outputWriteIndex = (self.outputWriteIndex + 1) % self.outputRingLength
        if position >= length:
            self.blockPosition = 0
            self.primed = True

    def pullSample(self, difference):
        if not self.primed:
            return 0.0
        result = self.outputRing[self.outputReadIndex]
        if difference:
            result = result - self.dryRing[self.dryReadIndex]
        self.outputReadIndex = (self.outputReadIndex + 1) % self.outputRingLength
        self.dryReadIndex = (self.dryReadIndex + 1) % self.dryRingLength
        return result

    def appendOutput(self, value):
        self.outputRing[self.outputWriteIndex] = value
        self.outputWriteIndex = (self.outputWriteIndex + 1) % self.outputRingLength

    def _append_all(self, values):
        ring = self.outputRing
        index = self.outputWriteIndex
        length = self.outputRingLength
        for value in values:
            ring[index] = value
            index += 1
            if index >= length:
                index = 0
        self.outputWriteIndex = index

    def processBlock(self):
        self._append_all(self.inputBlock[:self.blockLength])

    # -- analysis and synthesis --------------------------------------------
    #
    # Frames and spectra are kept as (2, N) arrays, row 0 left, row 1 right;
    # the two channels are independent transforms.

    def analyzeBlock(self, frame, spectrumRe, spectrumIm):
        n, ov, length = self.fftSize, self.overlap, self.blockLength
        spectrumRe[...] = 0.0
        spectrumIm[...] = 0.0
        block = np.array(self.inputBlock[:length])
        frame[0, :length // 2] = block[0::2]
        frame[1, :length // 2] = block[1::2]
        # The overlap saved by the previous block, stored backwards.
        spectrumRe[:, :ov] = frame[:, n - 1:n - 1 - ov:-1]
        spectrumRe[:, ov:ov + length // 2] = frame[:, :length // 2]
        frame[:, n - 1:n - 1 - ov:-1] = frame[:, n - 2 * ov:n - ov]
        spectrumRe[:, :ov] *= self._taper
        spectrumRe[:, n - 1:n - 1 - ov:-1] *= self._taper
        fft(spectrumIm, spectrumRe, self.log2FftSize)

    def synthesizeBlock(self, spectrumRe, spectrumIm, tail):
        """Inverse transforms (any leading axes, last-but-one axis the
        channel), cross-fade with the tails, and the frames of the block as
        an array (..., 2, N − overlap); the tails are updated."""
        n, ov = self.fftSize, self.overlap
        fft(spectrumRe, spectrumIm, self.log2FftSize)
        frames = np.empty(spectrumRe.shape[:-1] + (n - ov,))
        # Left: e'·new + f'·tail; right: f'·tail + e'·new (the same sums).
        frames[..., :ov] = (self._fadeIn * spectrumRe[..., :ov]
                            + self._fadeOut * tail) / self.outputScale
        frames[..., ov:] = spectrumRe[..., ov:n - ov] * self._inverseScale
        tail[...] = spectrumRe[..., n - ov:]
        return frames


# ---------------------------------------------------------------------------
# Stereo image processor
# ---------------------------------------------------------------------------

class StereoImageProcessor(SpectralBlockProcessor):
    """Per frequency bin: phase pull toward the mid, width scaling, a turn of
    the right channel's phase, mono-or-stereo-only; plus four statistics.

        in ─► analysis (1024 new + 1024 old frames, triangle taper)
              ─► per bin: measure ─► phase ─► width ─► measure ─► rotate R
                 ─► measure ─► mono/stereo only
              ─► synthesis (cross-fade with the previous tail) ─► out
    """

    def __init__(self, settings):
        super().__init__()
        self.latency = 2048
        self.overlap = 1024
        self.blockLength = 2048
        self.outputRingLength = 2050
        self.outputReadIndex = 2049
        self.dryWriteIndex = 2048
        self._configured()
        self.settings = settings
        self.frame = np.zeros((2, 2048))
        self.spectrumRe = np.zeros((2, 2048))
        self.spectrumIm = np.zeros((2, 2048))
        self.tail = np.zeros((2, 1024))
        self.inputPhaseCancellation = 0.0
        self.processedPhaseCancellation = 0.0
        self.inputLevelDifference = 0.0
        self.processedLevelDifference = 0.0

    def processBlock(self):
        self.analyzeBlock(self.frame, self.spectrumRe, self.spectrumIm)
        self.applyStereoImage(self.spectrumRe, self.spectrumIm)
        frames = self.synthesizeBlock(self.spectrumRe, self.spectrumIm, self.tail)
        out = np.empty(2 * frames.shape[1])
        out[0::2] = frames[0]
        out[1::2] = frames[1]
        self._append_all(out.tolist())

    def applyStereoImage(self, spectrumRe, spectrumIm):
        s = self.settings
        p = s.imagePhaseAmplifier
        w = s.imageWidthAmplifier
        e = s.extraPhaseShift
        m = s.monoOrStereoOnly
        theta = e * PI
        cos_t = math.cos(theta)
        sin_t = math.sin(theta)
        phase_on = p <= 0.991 or p >= 1.009
        width_on = w <= 0.991 or w >= 1.009
        shift_on = e <= -0.01 or e >= 0.01
        mono_on = m <= -0.01 or m >= 0.01

        # Every bin is independent; both sides of each branch are computed
        # element-wise with the same operations and the taken one selected.
        lr, li = spectrumRe[0].copy(), spectrumIm[0].copy()
        rr, ri = spectrumRe[1].copy(), spectrumIm[1].copy()
        floor = MAGNITUDE_FLOOR
        with np.errstate(all="ignore"):
            # Input measurements.
            mr = (lr + rr) / 2
            mi = (li + ri) / 2
            a = np.sqrt(lr * lr + li * li)
            b = np.sqrt(rr * rr + ri * ri)
            c = np.sqrt(mr * mr + mi * mi)
            mid_ok = c >= floor
            rho = np.where(mid_ok, (a + b) / c * 0.5, 6.0)
            input_cancel = np.where(mid_ok, 1 - 1 / rho, 0.0)

            # Phase stage.
            if phase_on:
                xr, xi = mr, mi
                far = rho > 4
                u = (rho - 4) * 0.5
                u = np.where(u > 1.0, 1.0, u)
                pr = (1 - u) * mr + u * lr
                pi_ = (1 - u) * mi + u * li
                pm = np.sqrt(pr * pr + pi_ * pi_)
                p_ok = pm >= floor
                far_r = np.where(p_ok, pr * (c / pm), (1 - u) * pr + u * lr)
                far_i = np.where(p_ok, pi_ * (c / pm), (1 - u) * pi_ + u * li)
                xr = np.where(far, far_r, xr)
                xi = np.where(far, far_i, xi)
                nlr = (1 - p) * xr + p * lr
                nli = (1 - p) * xi + p * li
                nl = np.sqrt(nlr * nlr + nli * nli)
                ok = nl >= floor
                lr = np.where(ok, nlr * (a / nl), nlr)
                li = np.where(ok, nli * (a / nl), nli)
                nrr = (1 - p) * xr + p * rr
                nri = (1 - p) * xi + p * ri
                nr = np.sqrt(nrr * nrr + nri * nri)
                ok = nr >= floor
                rr = np.where(ok, nrr * (b / nr), nrr)
                ri = np.where(ok, nri * (b / nr), nri)

            # Input level difference and width stage.
            total = a + b
            total_ok = total >= floor
            diff = np.where(total_ok, np.abs(a - b) / total, 0.0)
            input_level = diff
            if width_on:
                dw = diff * w
                dw = np.where(dw > 1.0, 1.0, dw)
                if w > 1:
                    q = 1 - (1 - diff) / w
                    t = dw * (1 - dw + q)
                else:
                    t = dw
                half = total / 2
                louder = half * (1 + t)
                quieter = half * (1 - t)
                left_louder = a >= b
                left_target = np.where(left_louder, louder, quieter)
                right_target = np.where(left_louder, quieter, louder)
                ok = a >= floor
                lr = np.where(ok, lr * (left_target / a), lr)
                li = np.where(ok, li * (left_target / a), li)
                ok = b >= floor
                rr = np.where(ok, rr * (right_target / b), rr)
                ri = np.where(ok, ri * (right_target / b), ri)

            # Processed level difference.
            a2 = np.sqrt(lr * lr + li * li)
            b2 = np.sqrt(rr * rr + ri * ri)
            total2 = a2 + b2
            processed_level = np.where(total2 >= floor, np.abs(a2 - b2) / total2, 0.0)

            # Extra shift: the right channel turned by −θ below bin 1024 and
            # by +θ from 1024 on.
            if shift_on:
                lo, hi = slice(0, 1024), slice(1024, 2048)
                nrr = np.empty(2048)
                nri = np.empty(2048)
                nrr[lo] = rr[lo] * cos_t + ri[lo] * sin_t
                nri[lo] = ri[lo] * cos_t - rr[lo] * sin_t
                nrr[hi] = rr[hi] * cos_t - ri[hi] * sin_t
                nri[hi] = ri[hi] * cos_t + rr[hi] * sin_t
                rr, ri = nrr, nri

            # Processed cancellation.
            m3r = (lr + rr) / 2
            m3i = (li + ri) / 2
            m3 = np.sqrt(m3r * m3r + m3i * m3i)
            rho3 = total2 / m3 * 0.5
            processed_cancel = np.where(m3 >= floor, 1 - 1 / rho3,
                                        np.where(a2 >= floor, 1.0, 0.0))

            # Mono or stereo only.
            if mono_on:
                smaller = np.where(a2 < b2, a2, b2)
                if m > 0:
                    x = m * smaller
                    left_factor = (a2 - x) / a2
                    right_factor = (b2 - x) / b2
                else:
                    left_factor = (smaller + (a2 - smaller) * (1 + m)) / a2
                    right_factor = (smaller + (b2 - smaller) * (1 + m)) / b2
                left_factor = np.where(a2 < floor, 1.0, left_factor)
                right_factor = np.where(b2 < floor, 1.0, right_factor)
                lr = left_factor * lr
                li = left_factor * li
                rr = right_factor * rr
                ri = right_factor * ri

        spectrumRe[0] = lr
        spectrumIm[0] = li
        spectrumRe[1] = rr
        spectrumIm[1] = ri
        # The sums run bin by bin, in bin order.
        self.inputPhaseCancellation = _running_sum(input_cancel) / 2048
        self.processedPhaseCancellation = _running_sum(processed_cancel) / 2048
        self.inputLevelDifference = _running_sum(input_level) / 2048
        self.processedLevelDifference = _running_sum(processed_level) / 2048


def _running_sum(values):
    total = 0.0
    for value in values.tolist():
        total += value
    return total


# ---------------------------------------------------------------------------
# Multiband compressor
# ---------------------------------------------------------------------------

BAND_VOLUME_FACTORS = (0, 9.5, 6.5, 5.0, 4.25, 3.75, 3.75, 5.0, 1.25)
BAND_ATTACK_FACTORS = {1: 0.6666666666666666, 2: 0.8, 3: 0.8888888888888888,
                       6: 0.5714285714285714, 7: 0.4, 8: 0.2}


def default_band_attack_speed(b):
    value = (9 * (b + 1)) * 1.5e-05 * 0.1111111111111111
    if b in BAND_ATTACK_FACTORS:
        value = value * BAND_ATTACK_FACTORS[b]
    return value


def band_positions():
    """Fractional band position and band index of bins 0 … 1023."""
    positions, indices = [], []
    for k in range(1024):
        position = 9 * math.log(k) / math.log(1024) if k >= 1 else 1.0
        if position < 2:
            position = 2.0
        elif position > 9:
            position = 9.0
        positions.append(position)
        indices.append(int(position))
    return positions, indices


def band_weights():
    """Weight of every bin (both halves of the spectrum) in bands 1 … 8,
    as an (8, 2048) array; the mirror of bin k is bin 2047 − k."""
    positions, indices = band_positions()
    weights = np.zeros((8, 2048))
    for b in range(1, 9):
        for k in range(1024):
            i = indices[k]
            if i == b + 1:
                w = 1 - (positions[k] - i)
            elif i == b:
                w = positions[k] - i
            else:
                w = 0.0
            weights[b - 1, k] = w
            weights[b - 1, 2047 - k] = w
    return weights


def band_limit_gain(g, y, limit, decay, right):
    """The gain after the limiting step of one band channel."""
    if right:
        return (g * (limit - 1) / abs(y) + (decay - 1) * g) / decay
    return (g * limit / abs(y) + decay * g) / (decay + 1)


def run_band_gain(xs, g, limit, attack, decay, target, right):
    """Gain control of one band channel over a block; returns the outputs and
    the gain after the last frame."""
    ys = [0.0] * len(xs)
    neg_limit = -limit
    target_attack = target * attack
    keep = 1 - attack
    for j, x in enumerate(xs):
        y = x * g
        if y < neg_limit or y > limit:
            g = band_limit_gain(g, y, limit, decay, right)
        g = target_attack + keep * g
        ys[j] = y
    return ys, g


class MultibandCompressor(SpectralBlockProcessor):
    """Eight overlapping bands on a logarithmic scale, each with its own gain
    per channel, summed back together.

        in ─► analysis (1792 new + 256 old frames) ─┬─► band 1 weights ─► synthesis ─► gain L/R ─┐
                                                    ├─► band 2 …                                 ├─► Σ ─► out
                                                    └─► band 8 weights ─► synthesis ─► gain L/R ─┘
    """

    def __init__(self, settings):
        super().__init__()
        self.latency = 4096
        self.dryWriteIndex = 0
        self._configured()
        self.settings = settings
        self.bandTargetGain = [1.0] * 9
        self.bandGain = [[1.0, 1.0] for _ in range(9)]
        for b in range(9):
            settings.bandDecaySpeed[b] = 25.0
            settings.bandMaximumVolume[b] = 840 * BAND_VOLUME_FACTORS[b]
            settings.bandAttackSpeed[b] = default_band_attack_speed(b)
        self.bandPosition, self.bandIndex = band_positions()
        self._weights = band_weights()
        self.frame = np.zeros((2, 2048))
        self.spectrumRe = np.zeros((2, 2048))
        self.spectrumIm = np.zeros((2, 2048))
        self.bandTail = np.zeros((8, 2, 256))

    def processBlock(self):
        self.analyzeBlock(self.frame, self.spectrumRe, self.spectrumIm)
        # All eight bands at once: weighted copies, inverse transforms and
        # cross-fades are independent per band and channel.
        w = self._weights[:, None, :]
        band_re = self.spectrumRe[None, :, :] * w
        band_im = self.spectrumIm[None, :, :] * w
        frames = self.synthesizeBlock(band_re, band_im, self.bandTail)
        s = self.settings
        sums = np.zeros((2, 1792))
        for b in range(1, 9):
            limit = s.bandMaximumVolume[b]
            attack = s.bandAttackSpeed[b]
            decay = s.bandDecaySpeed[b]
            target = self.bandTargetGain[b]
            gains = self.bandGain[b]
            for channel in (0, 1):
                ys, gains[channel] = run_band_gain(
                    frames[b - 1, channel].tolist(), gains[channel],
                    limit, attack, decay, target, channel == 1)
                sums[channel] = sums[channel] + np.array(ys)
        out = np.empty(3584)
        out[0::2] = sums[0]
        out[1::2] = sums[1]
        self._append_all(out.tolist())


# ---------------------------------------------------------------------------
# Singleband compressor
# ---------------------------------------------------------------------------

class SinglebandCompressor(SpectralBlockProcessor):
    """Wide-band gain rider with a soft limit, no delay."""

    def __init__(self, settings):
        super().__init__()
        self.latency = 0
        self.settings = settings
        self.singleGain = 1.0
        self.lastInput = 0.0
        self.lastOutput = 0.0

    def pushSample(self, x, enabled=True):
        s = self.settings
        g = self.singleGain
        self.lastInput = x
        y = x * g
        self.lastOutput = y
        limit = float(s.singleMaximumValue)
        if y < -limit or y > limit:
            decay = s.singleDecaySpeed
            c = (limit / abs(x) + decay * g) / (decay + 1)
            if c < 0.0:
                c = 0.0
        else:
            c = g
        attack = s.singleAttackSpeed
        self.singleGain = c * (1 - attack) + s.singleMaximumVolume * attack

    def pullSample(self, difference):
        r = self.lastOutput
        if difference:
            r = r - self.settings.singleMaximumVolume * self.lastInput
        return r


# ---------------------------------------------------------------------------
# The plug-in: pipeline, meters
# ---------------------------------------------------------------------------

def store_sample(y):
    """Clip to the 16-bit range and round to nearest, halves to even; a
    value that is not a number stores as 0."""
    if y < -32768.0:
        y = -32768.0
    elif y > 32767.0:
        y = 32767.0
    if y != y:
        return 0
    return round(y)


def bar(x):
    """Meter position: x + 0.5 truncated toward zero to a 32-bit integer
    (a value outside that range, or not a number, gives the integer
    indefinite −2^31 as the x86 conversion does)."""
    v = x + 0.5
    if not math.isfinite(v) or v <= -2147483649.0 or v >= 2147483648.0:
        return INT32_MIN
    return math.trunc(v)


BAND_METER_IDS = ((1008, 1045), (1012, 1047), (1013, 1049), (1014, 1054),
                  (1015, 1055), (1016, 1056), (1017, 1057), (1018, 1058))


class AureluneReference:
    """One freshly loaded library: the three processors, the settings and
    the pipeline state, in their load order."""

    def __init__(self):
        self.liveSettings = ProcessorSettings.live_defaults()
        self.storedSettings = ProcessorSettings()
        self.stereo = StereoImageProcessor(self.liveSettings)
        self.multi = MultibandCompressor(self.liveSettings)
        self.single = SinglebandCompressor(self.liveSettings)
        ring_size = self.stereo.latency + self.multi.latency + self.single.latency
        self.inputMeterDelayRing = np.zeros(ring_size, dtype=np.float32)
        self.inputMeterDelayPosition = 0
        self.channelCount = 2
        self.currentChannel = 0
        self.inputPeakLeft = 0.0
        self.inputPeakRight = 0.0
        self.outputPeakLeft = 0.0
        self.outputPeakRight = 0.0
        self.meterRefreshAccumulator = 0.0
        self.meterPositionCache = [0] * 25
        self.meterRefreshCount = 0
        self.random = GlibcRandom()

    # -- entries ------------------------------------------------------------

    def initWithoutWindow(self, settings_path=None):
        load_settings(settings_path, self.liveSettings, self.storedSettings)
        return 0

    def modifySamples(self, samples, sampleCount, channels):
        """Rewrite samples (a list of 16-bit integers) in place."""
        self.inputPeakLeft = 0.0
        self.inputPeakRight = 0.0
        self.outputPeakLeft = 0.0
        self.outputPeakRight = 0.0
        self.channelCount = channels
        process = self.processSample
        rand = self.random.rand
        mono = self.channelCount == 1
        for i in range(sampleCount * self.channelCount):
            x = float(samples[i])
            y = process(x)
            if mono:
                y = (process(x) + y) * 0.5
            r = rand()
            y = y + (r % 100) * 0.01 - 0.5
            samples[i] = store_sample(y)
        self.meterRefreshAccumulator += self.liveSettings.cpuUsage
        if self.meterRefreshAccumulator >= 1.0:
            self.refreshMeters()
        return sampleCount

    def processSample(self, x):
        s = self.liveSettings
        stereo_driven = s.stereoEnabled != 0 or s.stereoDelayEnabled != 0
        multi_driven = s.multiEnabled != 0 or s.multiDelayEnabled != 0
        delay = 0
        if stereo_driven:
            delay += self.stereo.latency
        if multi_driven:
            delay += self.multi.latency
        if delay < 2:
            delay = 2

        ring = self.inputMeterDelayRing
        position = self.inputMeterDelayPosition
        delayed = abs(float(ring[position]))
        left = self.currentChannel == 0
        if left:
            if not delayed < self.inputPeakLeft:
                self.inputPeakLeft = delayed
        elif not delayed < self.inputPeakRight:
            self.inputPeakRight = delayed

        v = s.preAmplifier * x
        if stereo_driven:
            self.stereo.pushSample(v, s.stereoEnabled != 0)
            v = self.stereo.pullSample(s.stereoDifference != 0)
        if multi_driven:
            self.multi.pushSample(v, s.multiEnabled != 0)
            v = self.multi.pullSample(s.multiDifference != 0)
        if s.singleEnabled != 0:
            self.single.pushSample(v)
            v = self.single.pullSample(s.singleDifference != 0)
        v = s.postAmplifier * v

        level = abs(v)
        if left:
            if not level < self.outputPeakLeft:
                self.outputPeakLeft = level
        elif not level < self.outputPeakRight:
            self.outputPeakRight = level

        ring[position] = x
        position += 1
        if position >= delay:
            position = 0
        self.inputMeterDelayPosition = position
        self.currentChannel = 1 - self.currentChannel
        return v

    # -- meters -------------------------------------------------------------

    def meterValues(self):
        return {
            "inputPeakLeft": self.inputPeakLeft,
            "inputPeakRight": self.inputPeakRight,
            "outputPeakLeft": self.outputPeakLeft,
            "outputPeakRight": self.outputPeakRight,
            "inputPhaseCancellation": self.stereo.inputPhaseCancellation,
            "processedPhaseCancellation": self.stereo.processedPhaseCancellation,
            "inputLevelDifference": self.stereo.inputLevelDifference,
            "processedLevelDifference": self.stereo.processedLevelDifference,
            "singleGain": self.single.singleGain,
            "bandGain": [list(self.multi.bandGain[b]) for b in range(1, 9)],
            "bandTargetGain": [self.multi.bandTargetGain[b] for b in range(1, 9)],
        }

    def meterPositions(self):
        """(control id, position, range) of the 25 meters, in refresh order."""
        rows = [
            (1038, bar(self.inputPeakLeft * 0.01), 327),
            (1076, bar(self.inputPeakRight * 0.01), 327),
            (1039, bar(self.outputPeakLeft * 0.01), 327),
            (1077, bar(self.outputPeakRight * 0.01), 327),
            (1048, bar(self.stereo.inputPhaseCancellation * 100), 100),
            (1067, bar(self.stereo.processedPhaseCancellation * 100), 100),
            (1068, bar(self.stereo.inputLevelDifference * 100), 100),
            (1069, bar(self.stereo.processedLevelDifference * 100), 100),
            (1019, bar(self.single.singleGain * 100),
             bar(self.liveSettings.singleMaximumVolume * 100)),
        ]
        for b in range(1, 9):
            target = self.multi.bandTargetGain[b]
            for channel in (0, 1):
                gain = self.multi.bandGain[b][channel]
                rows.append((BAND_METER_IDS[b - 1][channel],
                             bar(100 * target - 100 * (target - gain)),
                             bar(100 * target)))
        return rows

    def refreshMeters(self):
        """Take 1.0 off the pacing accumulator and return the messages a
        window would receive: (control id, range, position) per changed meter."""
        self.meterRefreshAccumulator = self.meterRefreshAccumulator - 1.0
        self.meterRefreshCount += 1
        sent = []
        for index, (control, position, span) in enumerate(self.meterPositions()):
            if position != self.meterPositionCache[index]:
                sent.append((control, span, position))
                self.meterPositionCache[index] = position
        return sent


# ---------------------------------------------------------------------------
# Whole signals and WAV files
# ---------------------------------------------------------------------------

def process_samples(samples, channels, block=576, settings_path=None, plugin=None):
    """Run interleaved 16-bit values through a freshly loaded windowless
    plug-in (or the one given) in blocks of `block` frames; returns the
    processed values and the plug-in."""
    if block < 1:
        raise ValueError("block size must be at least one frame")
    if plugin is None:
        plugin = AureluneReference()
        plugin.initWithoutWindow(settings_path)
    out = [int(v) for v in samples]
    frames = len(out) // channels
    start = 0
    while start < frames:
        count = min(block, frames - start)
        buffer = out[start * channels:(start + count) * channels]
        plugin.modifySamples(buffer, count, channels)
        out[start * channels:(start + count) * channels] = buffer
        start += count
    return out, plugin


class WavError(Exception):
    pass


def read_wav(path):
    """(interleaved values, channels, sample rate) of a 16-bit PCM WAV."""
    try:
        with wave.open(path, "rb") as handle:
            if handle.getcomptype() != "NONE":
                raise WavError("%s: compressed WAV is not supported" % path)
            if handle.getsampwidth() != 2:
                raise WavError("%s: %d-bit samples; only 16-bit PCM is supported"
                               % (path, 8 * handle.getsampwidth()))
            channels = handle.getnchannels()
            if channels not in (1, 2):
                raise WavError("%s: %d channels; only mono or stereo is supported"
                               % (path, channels))
            rate = handle.getframerate()
            data = handle.readframes(handle.getnframes())
    except (wave.Error, EOFError) as error:
        raise WavError("%s: not a readable PCM WAV file (%s)" % (path, error))
    except OSError as error:
        raise WavError("%s: %s" % (path, error.strerror or error))
    values = np.frombuffer(data, dtype="<i2").astype(int).tolist()
    return values, channels, rate


def write_wav(path, values, channels, rate):
    data = np.array(values, dtype="<i2").tobytes()
    with wave.open(path, "wb") as handle:
        handle.setnchannels(channels)
        handle.setsampwidth(2)
        handle.setframerate(rate)
        handle.writeframes(data)


def process_wav(in_path, out_path, settings_path=None, block=576):
    values, channels, rate = read_wav(in_path)
    out, plugin = process_samples(values, channels, block, settings_path)
    write_wav(out_path, out, channels, rate)
    return plugin


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="aurelune_reference.py",
        description="Reference model of the Aurelune sound processor.")
    commands = parser.add_subparsers(dest="command", required=True)
    proc = commands.add_parser("process", help="process a 16-bit PCM WAV file")
    proc.add_argument("--settings", metavar="FILE",
                      help="settings file to load (default: built-in defaults)")
    proc.add_argument("--block", metavar="FRAMES", type=int, default=576,
                      help="frames per host block (default 576)")
    proc.add_argument("--meters", action="store_true",
                      help="print the meter values after the last block as JSON")
    proc.add_argument("input", metavar="IN.wav")
    proc.add_argument("output", metavar="OUT.wav")
    args = parser.parse_args(argv)

    if args.block < 1:
        parser.error("--block must be at least 1")
    if args.settings is not None:
        try:
            open(args.settings, "rb").close()
        except OSError as error:
            print("aurelune_reference: cannot read settings file %s: %s"
                  % (args.settings, error.strerror or error), file=sys.stderr)
            return 2
    try:
        plugin = process_wav(args.input, args.output, args.settings, args.block)
    except WavError as error:
        print("aurelune_reference: %s" % error, file=sys.stderr)
        return 2
    except OSError as error:
        print("aurelune_reference: cannot write %s: %s"
              % (args.output, error.strerror or error), file=sys.stderr)
        return 2
    if args.meters:
        report = plugin.meterValues()
        report["meterPositions"] = plugin.meterPositions()
        print(json.dumps(report, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
