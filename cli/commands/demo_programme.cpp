#include "cli/commands/demo_programme.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace aurelune::cli {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = kDemoSampleRate;
constexpr double kLengthSeconds = 8.0;
constexpr double kBeat = 0.5;  // 120 beats per minute

// splitmix64: small, fast and the same everywhere.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    std::uint64_t state_;
};

double noteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

struct StereoBuffer {
    std::vector<double> left;
    std::vector<double> right;
    explicit StereoBuffer(std::size_t frames) : left(frames, 0.0), right(frames, 0.0) {}
    std::size_t frames() const { return left.size(); }
};

// The frames [first, last) that an event from `start` lasting `duration`
// seconds covers, clipped to the buffer.
struct Span {
    std::size_t first;
    std::size_t last;
};
Span spanOf(const StereoBuffer& buffer, double start, double duration) {
    const auto clampFrame = [&](double seconds) {
        const double frame = std::floor(seconds * kRate);
        return static_cast<std::size_t>(
            std::clamp(frame, 0.0, static_cast<double>(buffer.frames())));
    };
    return {clampFrame(start), clampFrame(start + duration)};
}

// Constant-power pan: -1 left, 0 centre, +1 right.
void addPanned(StereoBuffer& buffer, std::size_t frame, double value, double pan) {
    const double angle = (pan + 1.0) * 0.25 * kPi;
    buffer.left[frame] += value * std::cos(angle);
    buffer.right[frame] += value * std::sin(angle);
}

// A note with `harmonics` partials falling off as 1/k, a short attack and an
// exponential release over its length.
void addNote(StereoBuffer& buffer, double start, double duration, int midiNote, double amplitude,
             double pan, int harmonics) {
    const double frequency = noteFrequency(midiNote);
    const Span span = spanOf(buffer, start, duration);
    for (std::size_t frame = span.first; frame < span.last; ++frame) {
        const double t = static_cast<double>(frame) / kRate - start;
        const double attack = std::min(1.0, t / 0.01);
        const double release = std::exp(-3.0 * t / duration) * std::min(1.0, (duration - t) / 0.02);
        double value = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            if (frequency * k >= kRate * 0.45) break;
            value += std::sin(2.0 * kPi * frequency * k * t) / k;
        }
        addPanned(buffer, frame, amplitude * attack * release * value, pan);
    }
}

void addChord(StereoBuffer& buffer, double start, double duration, const int (&notes)[3],
              double amplitude, double spread) {
    for (int i = 0; i < 3; ++i)
        addNote(buffer, start, duration, notes[i], amplitude, (i - 1) * spread, 6);
}

// A kick: a sine sweeping from about 150 Hz down to 45 Hz, decaying fast.
void addKick(StereoBuffer& buffer, double start, double amplitude) {
    const Span span = spanOf(buffer, start, 0.35);
    double phase = 0.0;
    for (std::size_t frame = span.first; frame < span.last; ++frame) {
        const double t = static_cast<double>(frame) / kRate - start;
        const double frequency = 45.0 + 105.0 * std::exp(-t / 0.04);
        phase += 2.0 * kPi * frequency / kRate;
        const double envelope = std::exp(-t / 0.12) * std::min(1.0, t / 0.002);
        addPanned(buffer, frame, amplitude * envelope * std::sin(phase), 0.0);
    }
}

// A decaying burst of noise, brightened by a first difference (hi-hat), or
// left full-range with a low tone under it (snare).
void addNoiseHit(StereoBuffer& buffer, NoiseSource& noise, double start, double decay,
                 double amplitude, double pan, bool bright) {
    const Span span = spanOf(buffer, start, decay * 6.0);
    double previous = 0.0;
    for (std::size_t frame = span.first; frame < span.last; ++frame) {
        const double t = static_cast<double>(frame) / kRate - start;
        const double white = noise.next();
        double value = bright ? (white - previous) * 0.5 : white * 0.6;
        previous = white;
        if (!bright) value += 0.5 * std::sin(2.0 * kPi * 185.0 * t) * std::exp(-t / 0.05);
        addPanned(buffer, frame, amplitude * std::exp(-t / decay) * value, pan);
    }
}

// Independent low-passed noise in each channel: wide and uncorrelated.
void addNoisePad(StereoBuffer& buffer, NoiseSource& noise, double start, double duration,
                 double amplitude) {
    const Span span = spanOf(buffer, start, duration);
    double left = 0.0;
    double right = 0.0;
    const double smoothing = 0.06;
    for (std::size_t frame = span.first; frame < span.last; ++frame) {
        const double t = static_cast<double>(frame) / kRate - start;
        const double swell = std::sin(kPi * std::clamp(t / duration, 0.0, 1.0));
        left += smoothing * (noise.next() - left);
        right += smoothing * (noise.next() - right);
        buffer.left[frame] += amplitude * swell * left * 4.0;
        buffer.right[frame] += amplitude * swell * right * 4.0;
    }
}

void addDrums(StereoBuffer& buffer, NoiseSource& noise, double from, double to, double level,
              bool snare) {
    for (double start = from; start < to - 1e-9; start += kBeat) {
        addKick(buffer, start, 0.9 * level);
        addNoiseHit(buffer, noise, start + kBeat * 0.5, 0.02, 0.25 * level, 0.4, true);
        const int beatIndex = static_cast<int>(std::lround(start / kBeat));
        if (snare && beatIndex % 2 == 1)
            addNoiseHit(buffer, noise, start, 0.07, 0.6 * level, -0.1, false);
    }
}

}  // namespace

std::vector<int16_t> makeDemoProgramme() {
    NoiseSource noise(0x41757265C3BCull);
    StereoBuffer mix(static_cast<std::size_t>(kLengthSeconds * kRate));

    // Am, F, C, G: root position, around middle C.
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};

    // 0-2 s: chords and light drums.
    for (int i = 0; i < 4; ++i) addChord(mix, i * kBeat, kBeat, chords[i], 0.10, 0.6);
    addDrums(mix, noise, 0.0, 2.0, 0.6, false);

    // 2-4 s: louder, with bass, snare and an accent near full scale.
    const int bass[8] = {33, 33, 29, 29, 24, 24, 31, 31};
    for (int i = 0; i < 8; ++i) addNote(mix, 2.0 + i * 0.25, 0.25, bass[i], 0.30, 0.0, 4);
    for (int i = 0; i < 4; ++i) addChord(mix, 2.0 + i * kBeat, kBeat, chords[i], 0.16, 0.8);
    addDrums(mix, noise, 2.0, 4.0, 1.0, true);
    const int accent[3] = {69, 72, 76};
    addChord(mix, 3.0, 0.3, accent, 0.45, 0.3);
    addKick(mix, 3.0, 1.0);

    // 4-6 s: everything out of phase (right = -left).
    StereoBuffer inverted(mix.frames());
    const int melody[8] = {69, 72, 76, 74, 72, 71, 69, 67};
    for (int i = 0; i < 8; ++i) addNote(inverted, 4.0 + i * 0.25, 0.25, melody[i], 0.18, 0.0, 5);
    for (int i = 0; i < 4; ++i) addChord(inverted, 4.0 + i * kBeat, kBeat, chords[i], 0.10, 0.0);
    addDrums(inverted, noise, 4.0, 6.0, 0.7, true);
    for (std::size_t frame = 0; frame < mix.frames(); ++frame) {
        const double mono = inverted.left[frame] + inverted.right[frame];
        mix.left[frame] += mono;
        mix.right[frame] -= mono;
    }

    // 6-8 s: a wide noise pad under a soft chord.
    addNoisePad(mix, noise, 6.0, 2.0, 0.25);
    addChord(mix, 6.0, 2.0, chords[0], 0.10, 0.5);
    addDrums(mix, noise, 6.0, 7.5, 0.5, false);

    // Bring the programme to about -16 dBFS RMS, as mastered music sits, and
    // round off what then goes beyond 70 % of full scale with a tanh knee that
    // never passes -0.2 dBFS: the loud hits still peak near full scale.
    double energy = 0.0;
    for (std::size_t frame = 0; frame < mix.frames(); ++frame)
        energy += mix.left[frame] * mix.left[frame] + mix.right[frame] * mix.right[frame];
    const double rms = std::sqrt(energy / (2.0 * static_cast<double>(mix.frames())));
    const double gain = rms > 0.0 ? std::pow(10.0, -16.0 / 20.0) / rms : 0.0;
    const double ceiling = std::pow(10.0, -0.2 / 20.0);
    const double knee = 0.7 * ceiling;
    const auto master = [&](double value) {
        const double magnitude = std::fabs(value * gain);
        if (magnitude <= knee) return value * gain;
        const double rounded =
            knee + (ceiling - knee) * std::tanh((magnitude - knee) / (ceiling - knee));
        return std::copysign(rounded, value);
    };
    const std::size_t fadeFrames = static_cast<std::size_t>(0.3 * kRate);

    std::vector<int16_t> samples(mix.frames() * kDemoChannels);
    for (std::size_t frame = 0; frame < mix.frames(); ++frame) {
        const std::size_t remaining = mix.frames() - frame;
        const double fade =
            remaining < fadeFrames ? static_cast<double>(remaining) / fadeFrames : 1.0;
        const double values[2] = {mix.left[frame], mix.right[frame]};
        for (int channel = 0; channel < kDemoChannels; ++channel) {
            const double scaled =
                std::clamp(32768.0 * master(values[channel]) * fade, -32768.0, 32767.0);
            samples[frame * kDemoChannels + channel] = static_cast<int16_t>(std::lround(scaled));
        }
    }
    return samples;
}

}  // namespace aurelune::cli
