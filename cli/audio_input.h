#pragma once
// A decoded input file, read as a player's decoder hands audio to its DSP
// plug-ins: interleaved signed 16-bit frames at the file's own rate. Any
// format libsndfile reads will do (WAV, FLAC, Ogg Vorbis, MP3, ...).
//
// Integer PCM and the compressed codecs come through libsndfile's own 16-bit
// conversion. Floating-point PCM does not: read as 16-bit, libsndfile either
// leaves the values unscaled (so full scale becomes 1) or scales them to the
// file's own peak. It is therefore read as floats and converted here the
// way a decoder does: full scale 1.0 to 32768, rounded, clipped.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aurelune::cli {

class AudioInput {
public:
    // Throws CliError when the file is missing or no readable audio.
    explicit AudioInput(const std::string& path);

    int channels() const { return info_.channels; }
    // The channel count; throws CliError for more than two ("only mono and
    // stereo can be <verb>").
    int requireMonoOrStereo(const char* verb) const;
    int sampleRate() const { return info_.samplerate; }
    // Frames the file announces; 0 when it does not know.
    long long frames() const { return info_.frames > 0 ? info_.frames : 0; }

    // Up to `frames` frames into `buffer`; fewer only at the end of the file.
    // Throws CliError when decoding fails.
    int read(int16_t* buffer, int frames);

    void close() { sound_.reset(); }

private:
    sf_count_t readSome(int16_t* buffer, int frames);

    struct Closer {
        void operator()(SNDFILE* sound) const { sf_close(sound); }
    };
    std::string path_;
    SF_INFO info_{};
    bool floatingPoint_ = false;
    std::vector<float> floatBlock_;
    std::unique_ptr<SNDFILE, Closer> sound_;
};

}  // namespace aurelune::cli
