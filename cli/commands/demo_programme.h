#pragma once
// A short, music-like stereo test programme for `aurelune demo`, the same on
// every run (a fixed seed, no use of the C library's rand(), which belongs to
// the plug-in's dither). About eight seconds at 44.1 kHz, in four sections:
//
//   0-2 s  chords with harmonics, panned, over kick and hi-hats
//   2-4 s  louder: bass line, chords, snare, and an accent that peaks near
//          full scale, so the compressors have work to do
//   4-6 s  out of phase: the right channel is the inverted left, which a mono
//          downmix cancels
//   6-8 s  a pad of decorrelated stereo noise under a soft chord, fading out

#include <cstdint>
#include <vector>

namespace aurelune::cli {

constexpr int kDemoSampleRate = 44100;
constexpr int kDemoChannels = 2;

// Interleaved stereo 16-bit frames.
std::vector<int16_t> makeDemoProgramme();

}  // namespace aurelune::cli
