#!/usr/bin/python3
"""Self-checks of the Python reference model of the Aurelune chain.

Numbers come from the product's own worked examples; the vectorised parts
(transform, stereo image bins, batched band synthesis) are compared bit for
bit with plain scalar loops written straight from the algorithm.
"""

import ctypes
import math
import os
import random
import subprocess
import sys
import tempfile
import unittest
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import aurelune_reference as ar  # noqa: E402

SCRIPT = os.path.join(HERE, "aurelune_reference.py")


def bits(values):
    """Exact bit patterns, so that −0.0 and NaN compare as stored."""
    return np.asarray(values, dtype=np.float64).view(np.uint64).tolist()


def write_settings(directory, text, name="settings.ini"):
    path = os.path.join(directory, name)
    with open(path, "w", encoding="latin-1") as handle:
        handle.write(text)
    return path


def loaded_settings(text):
    """The live settings of a fresh library after loading an INI text."""
    with tempfile.TemporaryDirectory() as directory:
        plugin = ar.AureluneReference()
        plugin.initWithoutWindow(write_settings(directory, text))
    return plugin.liveSettings


ALL_OFF = """[Common]
Pre amplifier=1
Post amplifier=1
[Singleband Compressor]
Enabled=0
[Multiband Compressor]
Enabled=0
Delay enabled=0
[Stereo]
Enabled=0
Delay enabled=0
"""

NEUTRAL_STEREO = {"imagePhaseAmplifier": 1.0, "imageWidthAmplifier": 1.0,
                  "extraPhaseShift": 0.0, "monoOrStereoOnly": 0.0}


# ---------------------------------------------------------------------------
# Literal scalar models
# ---------------------------------------------------------------------------

def literal_fft(imag, real, stages):
    """The transform as nested loops over Python lists, twiddle recurrence
    inline (written in the other common form wr·c + wi·s, wi·c − wr·s)."""
    n = 1 << stages
    j = 0
    for i in range(n - 1):
        if i < j:
            real[i], real[j] = real[j], real[i]
            imag[i], imag[j] = imag[j], imag[i]
        k = n // 2
        while k <= j:
            j -= k
            k //= 2
        j += k
    for s in range(1, stages + 1):
        span = 1 << s
        half = span // 2
        theta = ar.PI / half
        c = math.cos(theta)
        sn = math.sin(theta)
        wr, wi = 1.0, 0.0
        for jj in range(half):
            for m in range(jj, n, span):
                br, bi = real[m + half], imag[m + half]
                tr = wr * br - wi * bi
                ti = wr * bi + wi * br
                real[m + half] = real[m] - tr
                imag[m + half] = imag[m] - ti
                real[m] = real[m] + tr
                imag[m] = imag[m] + ti
            wr, wi = wr * c + wi * sn, wi * c - wr * sn


def literal_stereo_image(lre, lim, rre, rim, p, w, e, m):
    """applyStereoImage bin by bin; returns the four statistics."""
    theta = e * ar.PI
    cos_t, sin_t = math.cos(theta), math.sin(theta)
    phase_on = p <= 0.991 or p >= 1.009
    width_on = w <= 0.991 or w >= 1.009
    shift_on = e <= -0.01 or e >= 0.01
    mono_on = m <= -0.01 or m >= 0.01
    sums = [0.0, 0.0, 0.0, 0.0]   # input cancel, processed cancel, input lvl, processed lvl
    for k in range(2048):
        Lr, Li, Rr, Ri = lre[k], lim[k], rre[k], rim[k]
        Mr = (Lr + Rr) / 2
        Mi = (Li + Ri) / 2
        a = math.sqrt(Lr * Lr + Li * Li)
        b = math.sqrt(Rr * Rr + Ri * Ri)
        c = math.sqrt(Mr * Mr + Mi * Mi)
        if c >= 1e-9:
            rho = (a + b) / c * 0.5
            sums[0] += 1 - 1 / rho
        else:
            rho = 6.0
        if phase_on:
            Xr, Xi = Mr, Mi
            if rho > 4:
                u = (rho - 4) * 0.5
                if u > 1.0:
                    u = 1.0
                Pr = (1 - u) * Mr + u * Lr
                Pi = (1 - u) * Mi + u * Li
                Pm = math.sqrt(Pr * Pr + Pi * Pi)
                if Pm >= 1e-9:
                    Xr, Xi = Pr * (c / Pm), Pi * (c / Pm)
                else:
                    Xr, Xi = (1 - u) * Pr + u * Lr, (1 - u) * Pi + u * Li
            Lr, Li = (1 - p) * Xr + p * Lr, (1 - p) * Xi + p * Li
            n = math.sqrt(Lr * Lr + Li * Li)
            if n >= 1e-9:
                Lr, Li = Lr * (a / n), Li * (a / n)
            Rr, Ri = (1 - p) * Xr + p * Rr, (1 - p) * Xi + p * Ri
            n = math.sqrt(Rr * Rr + Ri * Ri)
            if n >= 1e-9:
                Rr, Ri = Rr * (b / n), Ri * (b / n)
        S = a + b
        if S >= 1e-9:
            D = abs(a - b) / S
            sums[2] += D
        else:
            D = 0
        if width_on:
            Dw = D * w
            if Dw > 1.0:
                Dw = 1.0
            if w > 1:
                q = 1 - (1 - D) / w
                T = Dw * (1 - Dw + q)
            else:
                T = Dw
            if a >= b:
                lt, rt = S / 2 * (1 + T), S / 2 * (1 - T)
            else:
                lt, rt = S / 2 * (1 - T), S / 2 * (1 + T)
            if a >= 1e-9:
                Lr, Li = Lr * (lt / a), Li * (lt / a)
            if b >= 1e-9:
                Rr, Ri = Rr * (rt / b), Ri * (rt / b)
        a2 = math.sqrt(Lr * Lr + Li * Li)
        b2 = math.sqrt(Rr * Rr + Ri * Ri)
        S2 = a2 + b2
        if S2 >= 1e-9:
            sums[3] += abs(a2 - b2) / S2
        if shift_on:
            if k < 1024:
                Rr, Ri = Rr * cos_t + Ri * sin_t, Ri * cos_t - Rr * sin_t
            else:
                Rr, Ri = Rr * cos_t - Ri * sin_t, Ri * cos_t + Rr * sin_t
        M3r = (Lr + Rr) / 2
        M3i = (Li + Ri) / 2
        m3 = math.sqrt(M3r * M3r + M3i * M3i)
        if m3 >= 1e-9:
            sums[1] += 1 - 1 / (S2 / m3 * 0.5)
        elif a2 >= 1e-9:
            sums[1] += 1.0
        if mono_on:
            n = a2 if a2 < b2 else b2
            if m > 0:
                x = m * n
                lf, rf = (a2 - x) / a2 if a2 >= 1e-9 else 1.0, (b2 - x) / b2 if b2 >= 1e-9 else 1.0
            else:
                lf = (n + (a2 - n) * (1 + m)) / a2 if a2 >= 1e-9 else 1.0
                rf = (n + (b2 - n) * (1 + m)) / b2 if b2 >= 1e-9 else 1.0
            Lr, Li, Rr, Ri = lf * Lr, lf * Li, rf * Rr, rf * Ri
        lre[k], lim[k], rre[k], rim[k] = Lr, Li, Rr, Ri
    return [total / 2048 for total in sums]


def literal_multiband_block(block, frame_l, frame_r, tails, gains, settings):
    """One multiband processBlock over lists; returns the 3584 appended
    values.  frame_*, tails ([b][channel] lists) and gains are updated."""
    N, ov = 2048, 256
    frames = (frame_l, frame_r)
    spectra = []
    for ch in (0, 1):
        f = frames[ch]
        for i in range(0, 3584, 2):
            f[i // 2] = block[i + ch]
        re = [0.0] * N
        im = [0.0] * N
        for j in range(ov):
            re[j] = f[N - 1 - j]
        for j in range(1792):
            re[ov + j] = f[j]
        for j in range(ov):
            f[N - 1 - j] = f[N - 2 * ov + j]
        for j in range(ov):
            wt = j / ov
            if wt < 0.1:
                wt = 0.1
            re[j] *= wt
            re[N - 1 - j] *= wt
        literal_fft(im, re, 11)
        spectra.append((re, im))
    positions, indices = ar.band_positions()
    sums = [[0.0] * 1792, [0.0] * 1792]
    for b in range(1, 9):
        for ch in (0, 1):
            re = list(spectra[ch][0])
            im = list(spectra[ch][1])
            for k in range(1024):
                i = indices[k]
                if i == b + 1:
                    wt = 1 - (positions[k] - i)
                elif i == b:
                    wt = positions[k] - i
                else:
                    wt = 0
                re[k] *= wt
                im[k] *= wt
                re[2047 - k] *= wt
                im[2047 - k] *= wt
            literal_fft(re, im, 11)
            tail = tails[b][ch]
            out = []
            for j in range(ov):
                e = 10 * j / ov
                f = 10 - e
                e1 = 1 if e > 1 else e
                f1 = 1 if f > 1 else f
                if ch == 0:
                    out.append((e1 * re[j] + f1 * tail[j]) / 2048)
                else:
                    out.append((f1 * tail[j] + e1 * re[j]) / 2048)
            for j in range(ov, N - ov):
                out.append(re[j] * (1 / 2048))
            for j in range(ov):
                tail[j] = re[N - ov + j]
            T = settings.bandMaximumVolume[b]
            A = settings.bandAttackSpeed[b]
            D = settings.bandDecaySpeed[b]
            G = 1.0
            g = gains[b][ch]
            for j in range(1792):
                y = out[j] * g
                if y < -T or y > T:
                    if ch == 0:
                        g = (g * T / abs(y) + D * g) / (D + 1)
                    else:
                        g = (g * (T - 1) / abs(y) + (D - 1) * g) / D
                g = G * A + (1 - A) * g
                sums[ch][j] += y
            gains[b][ch] = g
    result = []
    for j in range(1792):
        result.append(sums[0][j])
        result.append(sums[1][j])
    return result


def identity_engine(config_cls):
    """An engine of the given configuration whose processBlock analyses and
    synthesises with the spectrum untouched."""
    class Identity(config_cls):
        def processBlock(self):
            self.analyzeBlock(self.frame, self.spectrumRe, self.spectrumIm)
            frames = self.synthesizeBlock(self.spectrumRe, self.spectrumIm, self.tail)
            out = np.empty(2 * frames.shape[1])
            out[0::2] = frames[0]
            out[1::2] = frames[1]
            self._append_all(out.tolist())
    engine = Identity(ar.ProcessorSettings.live_defaults())
    engine.tail = np.zeros((2, engine.overlap))
    return engine


def run_engine(engine, values, enabled=True, difference=False):
    out = []
    for v in values:
        engine.pushSample(v, enabled)
        out.append(engine.pullSample(difference))
    return out


# ---------------------------------------------------------------------------

class RandomTest(unittest.TestCase):
    def test_matches_c_library_rand_with_default_seed(self):
        # A fresh interpreter, so that nothing has drawn from rand before.
        code = ("import ctypes; libc = ctypes.CDLL('libc.so.6'); "
                "print(' '.join(str(libc.rand()) for _ in range(2000)))")
        result = subprocess.run([sys.executable, "-c", code], check=True,
                                capture_output=True, text=True)
        expected = [int(v) for v in result.stdout.split()]
        generator = ar.GlibcRandom()
        self.assertEqual([generator.rand() for _ in range(2000)], expected)


class SettingsFileTest(unittest.TestCase):
    def test_no_file_gives_defaults(self):
        plugin = ar.AureluneReference()
        plugin.initWithoutWindow(os.path.join(tempfile.gettempdir(), "absent-aurelune.ini"))
        s = plugin.liveSettings
        self.assertEqual((s.preAmplifier, s.postAmplifier, s.cpuUsage), (1.0, 1.0, 1.0))
        self.assertEqual((s.singleEnabled, s.singleDifference, s.singleMaximumVolume,
                          s.singleMaximumValue, s.singleAttackSpeed, s.singleDecaySpeed),
                         (1, 0, 2.0, 25000, 1.5e-05, 25.0))
        self.assertEqual((s.multiEnabled, s.multiDifference, s.multiDelayEnabled), (1, 0, 1))
        self.assertEqual((s.stereoEnabled, s.stereoDifference, s.stereoDelayEnabled), (1, 0, 1))
        self.assertEqual((s.imagePhaseAmplifier, s.imageWidthAmplifier,
                          s.extraPhaseShift, s.monoOrStereoOnly), (0.0, 1.0, 0.0, 0.0))
        self.assertEqual(s.bandMaximumVolume,
                         [0.0, 7980.0, 5460.0, 4200.0, 3570.0, 3150.0, 3150.0, 4200.0, 1050.0])
        self.assertEqual(s.bandDecaySpeed, [25.0] * 9)

    def test_band_attack_defaults_carry_their_last_bit(self):
        speeds = ar.AureluneReference().liveSettings.bandAttackSpeed
        self.assertEqual(repr(speeds[0]), "1.4999999999999999e-05")
        table = [1.5e-05, 2.0e-05, 3.6e-05, 5.333333e-05, 7.5e-05, 9.0e-05,
                 6.0e-05, 4.8e-05, 2.7e-05]
        for b, expected in enumerate(table):
            self.assertAlmostEqual(speeds[b] / expected, 1.0, places=6, msg="slot %d" % b)
        self.assertEqual(speeds[3], 4 * 9 * 1.5e-05 * 0.1111111111111111 * 0.8888888888888888)

    def test_single_key_changes_only_its_field(self):
        s = loaded_settings("[Common]\nPre amplifier=2\n")
        reference = ar.AureluneReference().liveSettings
        reference.preAmplifier = 2.0
        self.assertEqual(vars(s), vars(reference))

    def test_value_conversions(self):
        cases = [
            # (section, key, text, field, band, expected)
            ("Singleband Compressor", "Decay speed", "76", "singleDecaySpeed", None, 25.0),
            ("Singleband Compressor", "Decay speed", "101", "singleDecaySpeed", None, 1.0),
            ("Singleband Compressor", "Decay speed", "0", "singleDecaySpeed", None, 100.0),
            ("Singleband Compressor", "Decay speed", "abc", "singleDecaySpeed", None, 100.0),
            ("Singleband Compressor", "Decay speed", "50.5", "singleDecaySpeed", None, 50.5),
            ("Multiband Compressor", "Decay speed - Band 3", "200", "bandDecaySpeed", 3, 1.0),
            ("Singleband Compressor", "Maximum value", "25000.9", "singleMaximumValue", None, 25000),
            ("Singleband Compressor", "Maximum value", "-7.9", "singleMaximumValue", None, -7),
            ("Singleband Compressor", "Maximum value", "1e12", "singleMaximumValue", None, 2147483647),
            ("Singleband Compressor", "Enabled", "257", "singleEnabled", None, 1),
            ("Singleband Compressor", "Enabled", "256", "singleEnabled", None, 0),
            ("Singleband Compressor", "Enabled", "-1", "singleEnabled", None, 255),
            ("Singleband Compressor", "Enabled", "letters", "singleEnabled", None, 0),
            ("Singleband Compressor", "Enabled", " 2x", "singleEnabled", None, 2),
            ("Stereo", "Extra phase shift", "-0.35", "extraPhaseShift", None, -0.35),
            ("Stereo", "Image width amplifier", "0x1.8p1", "imageWidthAmplifier", None, 3.0),
            ("Common", "Pre amplifier", "'0.5'", "preAmplifier", None, 0.5),
            ("Common", "Pre amplifier", "1.5abc", "preAmplifier", None, 1.5),
            ("Common", "Pre amplifier", "junk", "preAmplifier", None, 0.0),
            # 32 characters: the last one is not read.
            ("Common", "Pre amplifier", "0.000000000000000000000000000012",
             "preAmplifier", None, 1e-29),
        ]
        for section, key, text, field, band, expected in cases:
            with self.subTest(key=key, text=text):
                s = loaded_settings("[%s]\n%s=%s\n" % (section, key, text))
                value = getattr(s, field) if band is None else getattr(s, field)[band]
                self.assertEqual(value, expected)
                self.assertIs(type(value), type(expected))

    def test_values_that_leave_the_field_unchanged(self):
        cases = [
            ("Common", "Post amplifier", "postAmplifier", None, 1.0),
            ("Singleband Compressor", "Maximum value", "singleMaximumValue", None, 25000),
            ("Singleband Compressor", "Decay speed", "singleDecaySpeed", None, 25.0),
            ("Multiband Compressor", "Maximum volume - Band 8", "bandMaximumVolume", 8, 1050.0),
            ("Stereo", "Difference", "stereoDifference", None, 0),
        ]
        for text in ("", "   ", "nan", "-inf", "Infinity", "1e999", "0x1p99999"):
            for section, key, field, band, expected in cases:
                if field == "stereoDifference" and text.strip():
                    continue   # flags read every text as an integer
                with self.subTest(key=key, text=text):
                    s = loaded_settings("[%s]\n%s=%s\n" % (section, key, text))
                    value = getattr(s, field) if band is None else getattr(s, field)[band]
                    self.assertEqual(value, expected)

    def test_names_without_case_and_blanks_around(self):
        s = loaded_settings("; comment\n[ stereo ]\n  IMAGE phase AMPLIFIER = 0.75 \n"
                            "[Common]\npre amplifier=3\n[COMMON]\nPost amplifier=4\n"
                            "[Multiband Compressor]\nattack speed - band 2=0.001\n"
                            "Attack speed - Band 2=0.5\n")
        self.assertEqual(s.imagePhaseAmplifier, 0.75)
        self.assertEqual(s.preAmplifier, 3.0)
        self.assertEqual(s.postAmplifier, 1.0)          # second [Common] is not read
        self.assertEqual(s.bandAttackSpeed[2], 0.001)   # first key wins
        self.assertEqual(s.bandAttackSpeed[0], ar.default_band_attack_speed(0))

    def test_text_conversions_match_the_c_library(self):
        libc = ctypes.CDLL("libc.so.6")
        libc.strtod.restype = ctypes.c_double
        libc.strtod.argtypes = [ctypes.c_char_p, ctypes.c_void_p]
        libc.atoi.restype = ctypes.c_int
        libc.atoi.argtypes = [ctypes.c_char_p]
        texts = ["0", "1", "-1", "+2.5", " \t 7.25e3", "1e-320", "1.7976931348623157e308",
                 "2e308", ".5", "5.", ".", "-.e1", "1e", "1e+", "1e+5x", "0x", "0x1p-3",
                 "0X.8P1", "0xg", "inf", "-INFINITY", "infinit", "nan", "nan(abc)", "nanx",
                 "12abc", "abc", "", "-", "+", "0.1111111111111111", "3.1415926536",
                 "9999999999", "-2147483649", "99999999999999999999", "  +042"]
        for text in texts:
            with self.subTest(text=text):
                expected = libc.strtod(text.encode(), None)
                got = ar.c_atof(text)
                if math.isnan(expected):
                    self.assertTrue(math.isnan(got))
                else:
                    self.assertEqual(bits([got]), bits([expected]))
                self.assertEqual(ar.c_atoi(text), libc.atoi(text.encode()))


class TransformTest(unittest.TestCase):
    def test_vectorised_transform_equals_the_scalar_loops(self):
        rng = np.random.default_rng(7)
        re = rng.standard_normal(2048) * 1000
        im = rng.standard_normal(2048) * 1000
        lre, lim = re.tolist(), im.tolist()
        literal_fft(lim, lre, 11)
        ar.fft(im, re, 11)
        self.assertEqual(bits(re), bits(lre))
        self.assertEqual(bits(im), bits(lim))

    def test_forward_transform_is_the_dft_with_negative_exponent(self):
        rng = np.random.default_rng(3)
        x = rng.standard_normal(256)
        n = np.arange(256)
        expected = np.exp(-2j * np.pi * np.outer(n, n) / 256) @ x
        re, im = x.copy(), np.zeros(256)
        ar.fft(im, re, 8)
        np.testing.assert_allclose(re + 1j * im, expected, rtol=0, atol=1e-9)

    def test_forward_then_exchanged_returns_n_times_the_input(self):
        rng = np.random.default_rng(11)
        x = rng.uniform(-32768, 32767, 2048)
        re, im = x.copy(), np.zeros(2048)
        ar.fft(im, re, 11)
        ar.fft(re, im, 11)
        # Round-off only: about 1e-12 of the full scale 2048 × 32768.
        scale = 2048 * 32768
        np.testing.assert_allclose(re, 2048 * x, rtol=0, atol=1e-12 * scale)
        np.testing.assert_allclose(im, 0.0, rtol=0, atol=1e-12 * scale)

    def test_cross_fade_factors(self):
        # Constant input through analysis and synthesis with the spectrum
        # untouched: frame j of every output block is the input times g(j).
        cases = [
            (ar.MultibandCompressor, [(0, 229, 255 / 256), (230, 230, 0.9984375),
                                      (231, 1791, 1.0)]),
            (ar.StereoImageProcessor, [(0, 920, 1023 / 1024), (922, 1023, 1.0)]),
        ]
        level = np.array([1000.0, -600.0])     # left, right
        for config, spans in cases:
            with self.subTest(config=config.__name__):
                engine = identity_engine(config)
                length = engine.blockLength
                out = run_engine(engine, level.tolist() * (length * 2))
                # Appended value k is pulled at pull length + k; look at the
                # third appended block, both channels.
                start = length + 2 * length
                block = np.array(out[start:start + length]).reshape(-1, 2)
                for first, last, factor in spans:
                    np.testing.assert_allclose(block[first:last + 1] / level, factor,
                                               rtol=0, atol=1e-10)
                # The difference output lines the dry input up with the
                # processed path: what is left is the cross-fade's shortfall.
                engine = identity_engine(config)
                out = run_engine(engine, level.tolist() * (length * 2), difference=True)
                block = np.array(out[start:start + length]).reshape(-1, 2)
                for first, last, factor in spans:
                    np.testing.assert_allclose(block[first:last + 1] / level, factor - 1,
                                               rtol=0, atol=1e-10)


class BlockEngineTest(unittest.TestCase):
    def impulse_delay(self, engine, enabled, t=5000, value=1000.0, total=16000):
        values = [0.0] * total
        values[t] = value
        out = np.array(run_engine(engine, values, enabled))
        where = int(np.argmax(np.abs(out)))
        return where - t, out[where]

    def test_multiband_delays_in_both_modes(self):
        for t in (5000, 5001, 8000):     # inside and outside the cross-fade region
            with self.subTest(t=t, mode="processed"):
                delay, value = self.impulse_delay(ar.MultibandCompressor(
                    ar.ProcessorSettings.live_defaults()), True, t)
                self.assertEqual(delay, 4096)
                self.assertGreater(value, 990.0)
            with self.subTest(t=t, mode="bypass"):
                delay, value = self.impulse_delay(ar.MultibandCompressor(
                    ar.ProcessorSettings.live_defaults()), False, t)
                self.assertEqual((delay, value), (4096, 1000.0))

    def test_bypass_difference_of_multiband_is_silence(self):
        engine = ar.MultibandCompressor(ar.ProcessorSettings.live_defaults())
        rng = random.Random(5)
        values = [rng.uniform(-20000, 20000) for _ in range(12000)]
        self.assertEqual(set(run_engine(engine, values, False, True)), {0.0})

    def test_stereo_image_delays(self):
        settings = ar.ProcessorSettings.live_defaults()
        for name, value in NEUTRAL_STEREO.items():
            setattr(settings, name, value)
        delay, value = self.impulse_delay(ar.StereoImageProcessor(settings), False)
        self.assertEqual((delay, value), (2048, 1000.0))
        delay, value = self.impulse_delay(ar.StereoImageProcessor(settings), True)
        self.assertEqual(delay, 4096)
        self.assertGreater(value, 990.0)

    def test_pulls_before_the_first_block_are_zero_and_move_nothing(self):
        engine = ar.StereoImageProcessor(ar.ProcessorSettings.live_defaults())
        out = run_engine(engine, [float(i + 1) for i in range(2047)], False, True)
        self.assertEqual(set(out), {0.0})
        self.assertEqual((engine.outputReadIndex, engine.dryReadIndex), (2049, 7169))

    def test_enable_latch_holds_for_the_whole_block(self):
        engine = ar.MultibandCompressor(ar.ProcessorSettings.live_defaults())
        for i in range(3584):
            engine.pushSample(1.0, i < 100)
            engine.pullSample(False)
        self.assertTrue(engine.enableLatch)
        self.assertNotEqual(engine.frame[0, 0], 0.0)   # the block was analysed


class MultibandTest(unittest.TestCase):
    def test_band_five_gain_step(self):
        # T = 3150, D = 25, A = 9e-5, g = 1, x = 6300 on both channels.
        left_limited = ar.band_limit_gain(1.0, 6300.0, 3150.0, 25.0, False)
        right_limited = ar.band_limit_gain(1.0, 6300.0, 3150.0, 25.0, True)
        self.assertEqual(left_limited, 25.5 / 26)
        self.assertEqual(right_limited, (3149 / 6300 + 24) / 25)
        self.assertAlmostEqual(left_limited, 0.98076923, places=8)
        self.assertAlmostEqual(right_limited, 0.97999365, places=8)
        ys, left = ar.run_band_gain([6300.0], 1.0, 3150.0, 9e-05, 25.0, 1.0, False)
        self.assertEqual(ys, [6300.0])
        self.assertAlmostEqual(left, 0.98077096, places=8)
        ys, right = ar.run_band_gain([6300.0], 1.0, 3150.0, 9e-05, 25.0, 1.0, True)
        self.assertEqual(ys, [6300.0])
        self.assertAlmostEqual(right, 0.97999545, places=8)

    def test_value_exactly_at_the_limit_only_recovers(self):
        for x in (3150.0, -3150.0):
            _, g = ar.run_band_gain([x], 0.5, 3150.0, 0.25, 25.0, 1.0, False)
            self.assertEqual(g, 1.0 * 0.25 + (1 - 0.25) * 0.5)

    def test_band_index_table(self):
        _, indices = ar.band_positions()
        spans = {2: (0, 10), 3: (11, 21), 4: (22, 47), 5: (48, 101),
                 6: (102, 219), 7: (220, 474), 8: (475, 1023)}
        for index, (first, last) in spans.items():
            self.assertEqual([k for k in range(1024) if indices[k] == index],
                             list(range(first, last + 1)))
        weights = ar.band_weights()
        np.testing.assert_allclose(weights.sum(axis=0), 1.0, rtol=0, atol=1e-15)
        self.assertEqual(weights[0, :5].tolist(), [1.0] * 5)

    def test_batched_block_equals_band_by_band_loops(self):
        settings = ar.ProcessorSettings.live_defaults()
        engine = ar.MultibandCompressor(settings)
        rng = np.random.default_rng(21)
        tails = [[[0.0] * 256, [0.0] * 256] for _ in range(9)]
        gains = [[1.0, 1.0] for _ in range(9)]
        frame_l, frame_r = [0.0] * 2048, [0.0] * 2048
        for _ in range(2):    # the second block runs with saved overlap, tails and gains
            block = (rng.standard_normal(3584) * 9000).tolist()
            engine.inputBlock[:3584] = block
            engine.outputWriteIndex = 0
            engine.processBlock()
            expected = literal_multiband_block(block, frame_l, frame_r, tails, gains, settings)
            self.assertEqual(bits(engine.outputRing[:3584]), bits(expected))
            self.assertEqual(engine.bandGain, gains)
        self.assertLess(min(min(g) for g in gains[1:]), 0.9)   # limiting did happen


class StereoImageTest(unittest.TestCase):
    PARAMETER_SETS = [
        (0.0, 1.0, 0.0, 0.0),      # the defaults: phase stage only
        (1.0, 1.0, 0.0, 0.0),      # nothing on
        (0.4, 0.5, 0.35, 0.6),
        (2.5, 3.0, -0.8, -0.45),
        (0.991, 1.009, 1.0, 1.0),
        (1.009, 0.0, -0.01, -1.0),
        (10.0, 10.0, 0.01, 0.01),
    ]

    @staticmethod
    def spectra():
        rng = np.random.default_rng(13)
        lre, lim = rng.standard_normal(2048) * 5e4, rng.standard_normal(2048) * 5e4
        rre, rim = rng.standard_normal(2048) * 5e4, rng.standard_normal(2048) * 5e4
        # Bins of known shape: silence, identical, opposite, nearly opposite,
        # one channel only, tiny values around the magnitude floor.
        lre[0:4] = lim[0:4] = rre[0:4] = rim[0:4] = 0.0
        rre[4:20], rim[4:20] = lre[4:20], lim[4:20]
        rre[20:40], rim[20:40] = -lre[20:40], -lim[20:40]
        rre[40:60], rim[40:60] = -lre[40:60] * 0.97, -lim[40:60] * 1.02
        rre[60:70] = rim[60:70] = 0.0
        lre[70:80] = lim[70:80] = 0.0
        lre[80:90], lim[80:90] = 3e-10, -4e-10
        rre[80:90], rim[80:90] = -3e-10, 4.1e-10
        return lre, lim, rre, rim

    def test_vectorised_bins_equal_the_scalar_loop(self):
        for p, w, e, m in self.PARAMETER_SETS:
            with self.subTest(p=p, w=w, e=e, m=m):
                settings = ar.ProcessorSettings.live_defaults()
                (settings.imagePhaseAmplifier, settings.imageWidthAmplifier,
                 settings.extraPhaseShift, settings.monoOrStereoOnly) = p, w, e, m
                processor = ar.StereoImageProcessor(settings)
                lre, lim, rre, rim = self.spectra()
                re = np.array([lre, rre])
                im = np.array([lim, rim])
                processor.applyStereoImage(re, im)
                lists = [lre.tolist(), lim.tolist(), rre.tolist(), rim.tolist()]
                stats = literal_stereo_image(*lists, p, w, e, m)
                self.assertEqual(bits(re[0]), bits(lists[0]))
                self.assertEqual(bits(im[0]), bits(lists[1]))
                self.assertEqual(bits(re[1]), bits(lists[2]))
                self.assertEqual(bits(im[1]), bits(lists[3]))
                self.assertEqual(bits([processor.inputPhaseCancellation,
                                       processor.processedPhaseCancellation,
                                       processor.inputLevelDifference,
                                       processor.processedLevelDifference]), bits(stats))

    def run_bins(self, left, right, **parameters):
        settings = ar.ProcessorSettings.live_defaults()
        for name, value in dict(NEUTRAL_STEREO, **parameters).items():
            setattr(settings, name, value)
        processor = ar.StereoImageProcessor(settings)
        re = np.array([np.full(2048, left.real), np.full(2048, right.real)])
        im = np.array([np.full(2048, left.imag), np.full(2048, right.imag)])
        processor.applyStereoImage(re, im)
        stats = (processor.inputPhaseCancellation, processor.processedPhaseCancellation,
                 processor.inputLevelDifference, processor.processedLevelDifference)
        return re[0, 5] + 1j * im[0, 5], re[1, 5] + 1j * im[1, 5], stats

    def test_bins_of_known_shape(self):
        # Left only, width 0.5: left to 0.75 of its magnitude, right stays 0.
        left, right, stats = self.run_bins(3 + 4j, 0j, imageWidthAmplifier=0.5)
        self.assertAlmostEqual(abs(left), 3.75, places=12)
        self.assertEqual(right, 0j)
        self.assertEqual(stats[2], 1.0)
        # Identical channels: no cancellation, no level difference.
        _, _, stats = self.run_bins(3 + 4j, 3 + 4j)
        self.assertEqual(stats, (0.0, 0.0, 0.0, 0.0))
        # Identical channels, stereo only at 1: both silent.
        left, right, _ = self.run_bins(3 + 4j, 3 + 4j, monoOrStereoOnly=1.0)
        self.assertEqual((left, right), (0j, 0j))
        # Opposite channels: the mid vanishes.
        _, _, stats = self.run_bins(3 + 4j, -3 - 4j)
        self.assertEqual(stats[:2], (0.0, 1.0))
        # e = 1 turns the right channel's polarity.
        _, right, _ = self.run_bins(3 + 4j, 1 + 2j, extraPhaseShift=1.0)
        self.assertAlmostEqual(right, -1 - 2j, places=9)


class SinglebandTest(unittest.TestCase):
    def compressor(self, gain):
        c = ar.SinglebandCompressor(ar.ProcessorSettings.live_defaults())
        c.singleGain = gain
        return c

    def test_over_step(self):
        c = self.compressor(2.0)
        c.pushSample(20000.0)
        self.assertEqual(c.pullSample(False), 40000.0)
        self.assertEqual((25000 / 20000.0 + 25.0 * 2.0) / (25.0 + 1), 1.9711538461538463)
        self.assertEqual(repr(c.singleGain), "1.971154278846154")

    def test_recovery_after_load(self):
        c = self.compressor(1.0)
        c.pushSample(100.0)
        self.assertAlmostEqual(c.singleGain, 1.000015, places=15)
        calls = 1
        while c.singleGain <= 1.5:
            c.pushSample(100.0)
            calls += 1
        self.assertEqual(calls, 46210)

    def test_difference_and_limit_edge(self):
        c = self.compressor(1.5)
        c.pushSample(20000.0)
        self.assertEqual(c.pullSample(True), -10000.0)
        c = self.compressor(1.0)
        c.pushSample(25000.0)
        self.assertEqual(c.singleGain, 1.0 * (1 - 1.5e-05) + 2.0 * 1.5e-05)
        c = self.compressor(2.0)
        c.pushSample(3.0)
        self.assertEqual(c.pullSample(True), 0.0)


class PipelineTest(unittest.TestCase):
    @staticmethod
    def expected_identity(values, draws):
        out = []
        for x, r in zip(values, draws):
            out.append(x - 1 if r % 100 == 0 and x % 2 != 0 else x)
        return out

    def test_identity_chain_with_dither(self):
        rng = random.Random(9)
        values = [rng.randint(-32768, 32767) for _ in range(6000)] + [-32768, 32767, 1, -1]
        for channels in (2, 1):
            with self.subTest(channels=channels):
                with tempfile.TemporaryDirectory() as directory:
                    path = write_settings(directory, ALL_OFF)
                    out, plugin = ar.process_samples(values, channels, 576, path)
                generator = ar.GlibcRandom()
                draws = [generator.rand() for _ in values]
                self.assertEqual(out, self.expected_identity(values, draws))
                if channels == 1:
                    self.assertEqual(plugin.inputPeakLeft, plugin.inputPeakRight)
                    self.assertEqual(plugin.outputPeakLeft, plugin.outputPeakRight)

    def test_final_store(self):
        cases = [(40000.0, 32767), (-40000.0, -32768), (32766.6, 32767), (2.5, 2),
                 (3.5, 4), (-2.5, -2), (-0.5, 0), (math.inf, 32767), (-math.inf, -32768),
                 (math.nan, 0)]
        for y, expected in cases:
            with self.subTest(y=y):
                self.assertEqual(ar.store_sample(y), expected)

    def test_block_size_does_not_change_the_sound(self):
        rng = np.random.default_rng(4)
        n = 9000
        t = np.arange(n)
        left = 9000 * np.sin(t * 0.05) + 2500 * rng.standard_normal(n)
        right = 7000 * np.sin(t * 0.031 + 1) + 2500 * rng.standard_normal(n)
        values = np.empty(2 * n, dtype=int)
        values[0::2] = np.clip(left, -32768, 32767)
        values[1::2] = np.clip(right, -32768, 32767)
        values = values.tolist()
        reference, plugin = ar.process_samples(values, 2, 576)
        self.assertNotEqual(reference[9000:], values[9000:])
        for block in (1, 577, 4096):
            with self.subTest(block=block):
                out, other = ar.process_samples(values, 2, block)
                self.assertEqual(out, reference)
                self.assertEqual(other.single.singleGain, plugin.single.singleGain)
                self.assertEqual(other.multi.bandGain, plugin.multi.bandGain)

    def test_input_meter_is_zero_while_the_ring_fills(self):
        plugin = ar.AureluneReference()
        plugin.initWithoutWindow()
        buffer = [1000] * 1000
        for _ in range(6):
            plugin.modifySamples(buffer[:], 500, 2)
            self.assertEqual(plugin.inputPeakLeft, 0.0)
        plugin.modifySamples(buffer[:], 500, 2)   # calls 6000 … 6999
        self.assertEqual(plugin.inputPeakLeft, 1000.0)

    def test_meter_pacing(self):
        with tempfile.TemporaryDirectory() as directory:
            path = write_settings(directory, ALL_OFF.replace(
                "[Common]\n", "[Common]\nCPU usage=0.25\n"))
            plugin = ar.AureluneReference()
            plugin.initWithoutWindow(path)
        refreshed = []
        for _ in range(8):
            plugin.modifySamples([0, 0], 1, 2)
            refreshed.append(plugin.meterRefreshCount)
        self.assertEqual(refreshed, [0, 0, 0, 1, 1, 1, 1, 2])
        self.assertEqual(plugin.modifySamples([], 0, 2), 0)

    def test_meter_positions(self):
        for value, position in [(49.0, 0), (50.0, 1), (32649.0, 326), (32650.0, 327),
                                (32767.0, 328), (32768.0, 328)]:
            self.assertEqual(ar.bar(value * 0.01), position)
        for value, position in [(0.004, 0), (0.005, 1), (0.995, 100), (1.0, 100)]:
            self.assertEqual(ar.bar(value * 100), position)
        plugin = ar.AureluneReference()
        plugin.single.singleGain = 2.0
        plugin.multi.bandGain[3][1] = 0.57
        rows = {control: (position, span) for control, position, span in plugin.meterPositions()}
        self.assertEqual(rows[1019], (200, 200))
        self.assertEqual(rows[1049], (57, 100))
        self.assertEqual(rows[1013], (100, 100))
        plugin.meterPositionCache = [-1] * 25
        self.assertEqual(len(plugin.refreshMeters()), 25)
        self.assertEqual(plugin.refreshMeters(), [])


class CommandLineTest(unittest.TestCase):
    def test_process_matches_the_module(self):
        rng = np.random.default_rng(2)
        values = np.clip(rng.standard_normal(4000) * 6000, -32768, 32767).astype(int).tolist()
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "in.wav")
            target = os.path.join(directory, "out.wav")
            ar.write_wav(source, values, 1, 22050)
            settings = write_settings(directory, "[Stereo]\nImage phase amplifier=1\n")
            subprocess.run([sys.executable, SCRIPT, "process", "--settings", settings,
                            "--block", "333", source, target], check=True)
            out, channels, rate = ar.read_wav(target)
        expected, _ = ar.process_samples(values, 1, 333, settings)
        self.assertEqual((out, channels, rate), (expected, 1, 22050))

    def test_bad_input_is_refused(self):
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "in8.wav")
            with wave.open(source, "wb") as handle:
                handle.setnchannels(1)
                handle.setsampwidth(1)
                handle.setframerate(8000)
                handle.writeframes(bytes(100))
            target = os.path.join(directory, "out.wav")
            for args in ([source, target],
                         [os.path.join(directory, "missing.wav"), target],
                         ["--settings", os.path.join(directory, "none.ini"), source, target]):
                with self.subTest(args=args[0]):
                    result = subprocess.run([sys.executable, SCRIPT, "process"] + args,
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 2)
                    self.assertIn("aurelune_reference:", result.stderr)
                    self.assertFalse(os.path.exists(target))


if __name__ == "__main__":
    unittest.main()
