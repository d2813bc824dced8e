#pragma once
// A decoded input file, read as a player's decoder hands audio to its DSP
// plug-ins: interleaved signed 16-bit frames at the file's own rate. Any
// format libsndfile reads will do (WAV, FLAC, Ogg Vorbis, Opus, MP3, ...).
// "-" is standard input, taken in whole into an unnamed temporary file first
// (most decoders need to seek).
//
// Integer PCM and the compressed codecs come through libsndfile's own 16-bit
// conversion. Floating-point PCM does not: read as 16-bit, libsndfile either
// leaves the values unscaled (so full scale becomes 1) or scales them to the
// file's own peak. It is therefore read as floats and converted here the
// way a decoder does: full scale 1.0 to 32768, rounded, clipped.
//
// A short input - one that ends before the length its header declares (a
// cut WAV, FLAC or MP3, an Ogg stream without its end), or whose decoder
// fails part-way - is an error (kExitShortInput) unless short inputs are
// allowed; then it ends where the audio ends, with a warning.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/audio_files/audio_tags.h"

namespace aurelune::cli {

class AudioInput {
public:
    // Throws CliError when the file is missing or no readable audio.
    AudioInput(const std::string& path, bool allowShort = false);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // As the user named it, "standard input" for "-".
    const std::string& name() const { return name_; }
    int channels() const { return info_.channels; }
    // The channel count; throws CliError for more than two ("only mono and
    // stereo can be <verb>").
    int requireMonoOrStereo(const char* verb) const;
    int sampleRate() const { return info_.samplerate; }
    int sndfileFormat() const { return info_.format; }
    // Frames the file announces; 0 when it does not know.
    long long frames() const { return declaredFrames_ > 0 ? declaredFrames_ : 0; }
    const AudioTags& tags() const { return tags_; }

    // Up to `frames` frames into `buffer`; fewer only at the end of the
    // audio. At the end a short input throws CliError (kExitShortInput), or
    // with short inputs allowed leaves its warning in warning().
    int read(int16_t* buffer, int frames);
    long long framesRead() const { return framesRead_; }
    const std::string& warning() const { return warning_; }

    void close();

private:
    sf_count_t readSome(int16_t* buffer, int frames);
    void endShort(const std::string& reason);
    long long lengthSlack() const;

    struct Closer {
        void operator()(SNDFILE* sound) const { sf_close(sound); }
    };
    std::string name_;
    bool allowShort_;
    int descriptor_ = -1;
    SF_INFO info_{};
    long long declaredFrames_ = 0;  // 0: unknown
    bool endWithoutMark_ = false;   // an Ogg stream whose end was not found
    long long framesRead_ = 0;
    bool ended_ = false;
    std::string warning_;
    bool floatingPoint_ = false;
    std::vector<float> floatBlock_;
    AudioTags tags_;
    std::unique_ptr<SNDFILE, Closer> sound_;
};

}  // namespace aurelune::cli
