#pragma once
// A decoded input file, read as a player's decoder hands audio to its DSP
// plug-ins: interleaved signed 16-bit frames at the file's own rate, or -
// for measuring - the file's own values as floats. Any container and codec
// FFmpeg's libraries read will do (WAV, RF64, FLAC, Ogg Vorbis, Opus, MP3,
// AAC/M4A, ALAC, WMA, WavPack, APE, ...).
//
// The conversion to 16 bits is libswresample's, without dither: integer
// samples keep their top 16 bits (the lower ones dropped, as ffmpeg and
// libsndfile do it), floating-point ones are scaled by 32768, rounded to the
// nearest value and clipped to -32768 ... 32767 (NaN reads as 0). 16-bit
// sources come through exactly.
//
// A 16-bit FLAC file or plain 16-bit RIFF WAV file (whole frames, the
// length its header declares) read as 16-bit goes through libsndfile: its
// libFLAC is a third faster than FFmpeg's decoder, and a WAV is read
// straight into the caller's buffer. At an error it reports, or an end
// before the declared length, FFmpeg decodes the file again from the start,
// drops the frames already read and goes on as for any file.
//
// Standard input, a named pipe and a process substitution (/dev/fd/N) are
// read once, as the bytes arrive, never seeked: any format that streams
// (WAV of any length, FLAC, Ogg, MP3, ADTS AAC, ...) works, and a live
// source is decoded as it comes.
//
// Damage: a decoder error part-way is skipped and decoding resumes at the
// next frame the library finds. A file that ends before the length its
// header declares (a cut WAV, FLAC, MP3, M4A; an Ogg stream without its end
// page) is truncated. Either is an error (kExitShortInput) naming where,
// unless short inputs are allowed; then all that decodes is kept and
// warning() says how much was lost and where.

#include <cstdint>
#include <memory>
#include <string>

#include "cli/audio_files/audio_tags.h"

namespace aurelune::cli {

// True when `path` can be read only once: "-", a pipe, a FIFO, a device.
bool readsOnce(const std::string& path);

class AudioInput {
public:
    // Throws CliError when the file is missing or holds no readable audio.
    AudioInput(const std::string& path, bool allowShort = false);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // As the user named it, "standard input" for "-".
    const std::string& name() const { return name_; }
    int channels() const;
    // The channel count; throws CliError for more than two ("only mono and
    // stereo can be <verb>").
    int requireMonoOrStereo(const char* verb) const;
    int sampleRate() const;
    // Frames the file announces; 0 when it does not know.
    long long frames() const { return declaredFrames_ > 0 ? declaredFrames_ : 0; }
    const AudioTags& tags() const { return tags_; }
    // FFmpeg's short names of the container ("wav", "flac", "ogg", "mp3",
    // "mov,mp4,m4a,3gp,3g2,mj2", ...) and of the codec ("pcm_s16le",
    // "vorbis", "aac", ...).
    const std::string& containerName() const { return containerName_; }
    const std::string& codecName() const { return codecName_; }
    // True when the decoder gives more than 16 bits a sample (24- or 32-bit
    // integers, floating point: most lossy codecs decode to it), which read()
    // takes down to 16 and readFloat() keeps.
    bool holdsMoreThan16Bits() const;
    // What a lossless source holds a sample in: 16 (or fewer), 24 (integers
    // of more than 16 bits) or 32 (floating point); 0 for a lossy codec,
    // whose floats are the decoder's and no master's.
    int losslessBits() const;
    // Read as it arrives (standard input, a pipe, a FIFO): no length need
    // be known beforehand, and nothing is read ahead of what is asked.
    bool live() const { return live_; }

    // Up to `frames` frames into `buffer`; fewer only at the end of the
    // audio. At the end (or at damage) a short input throws CliError
    // (kExitShortInput), or with short inputs allowed leaves its warning in
    // warning(). One input is read either as 16-bit or as floats, not both.
    int read(int16_t* buffer, int frames);
    // The file's own values, full scale 1.0, nothing clipped: a float file's
    // +6 dBFS reads 2.0.
    int readFloat(float* buffer, int frames);
    long long framesRead() const { return framesRead_; }
    const std::string& warning() const { return warning_; }
    // What was left out of the tags (a FLAC file with more than 1000), or
    // empty; known once the file is open.
    const std::string& tagWarning() const { return tagWarning_; }

    void close();

    struct Decoder;  // FFmpeg's state, in audio_input.cpp

private:
    int readInto(void* buffer, int frames, int bytesPerSample, bool asFloat);
    bool decodeFrame();
    bool takeFrame();
    void complain(const std::string& reason);
    void noteDamage(long long atFrame, long long skippedFrames, const std::string& what);
    void finishAtEnd();
    void endShort(const std::string& reason);

    std::string name_;
    bool allowShort_;
    bool live_ = false;
    std::string containerName_;
    std::string codecName_;
    long long declaredFrames_ = 0;  // 0: unknown
    long long lengthSlack_ = 0;     // frames a declared length may be long by
    bool lengthDeclared_ = true;    // false: declaredFrames_ is only an estimate (ADTS)
    bool endWithoutMark_ = false;   // an Ogg stream whose end page is missing
    bool checkOggPages_ = false;    // an Ogg file's page checksums, checked at the first read
    long long framesRead_ = 0;
    long long damagedPlaces_ = 0;
    long long skippedFrames_ = 0;   // of audio the damage took, where timestamps tell
    long long firstDamageFrame_ = -1;
    bool ended_ = false;
    std::string warning_;
    std::string tagWarning_;
    std::string libraryLine_;  // the library's latest complaint, for our message
    std::string openComplaint_;  // its first while the file was opened
    AudioTags tags_;
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace aurelune::cli
