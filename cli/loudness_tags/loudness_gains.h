#pragma once
// The arithmetic of loudness tags: the gain a player applies to bring a
// track (or its album) to a reference loudness, limited so that its true
// peak stays under a ceiling when asked, and the texts the tags hold.
//
//   ReplayGain 2.0   gain = reference - integrated loudness, in dB (the
//                    reference -18 LUFS unless asked otherwise); peak as a
//                    linear factor of full scale (1.0 = 0 dBTP)
//   Opus R128        gain = -23 LUFS - integrated loudness, as a Q7.8
//                    number (1/256 dB steps, signed 16-bit), whatever the
//                    ReplayGain reference
//
// A ceiling lowers a gain that would carry the peak above it: gain <=
// ceiling - peak (both in dB), the way loudgain's and rsgain's clipping
// prevention does; a gain below that is kept.

#include <optional>
#include <string>

namespace aurelune::cli {

// The R128 tags' reference (EBU R128), in LUFS.
constexpr double kR128ReferenceLufs = -23.0;
// ReplayGain 2.0's reference, in LUFS.
constexpr double kReplayGainReferenceLufs = -18.0;

// The gain that brings `loudnessLufs` to `referenceLufs`, in dB, limited
// so that `peak` (linear) times the gain stays at or under `ceilingDbtp`.
double gainDb(double loudnessLufs, double peak, double referenceLufs,
              std::optional<double> ceilingDbtp);

// A gain as Q7.8 (round to the nearest 1/256 dB), within a 16-bit value.
int q78Of(double gainDb);

// The tags' texts: "-7.52 dB", "0.988553", "-18.00 LUFS", "-1925".
std::string gainText(double gainDb);
std::string peakText(double peak);
std::string referenceText(double referenceLufs);
std::string q78Text(int q78);

}  // namespace aurelune::cli
