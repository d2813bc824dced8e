#pragma once
// The kinds of file whose loudness tags are written, each in its own way:
//
//   FLAC, Ogg FLAC, Ogg Vorbis   Vorbis comments (REPLAYGAIN_TRACK_GAIN=...)
//   Opus                         Vorbis comments R128_TRACK_GAIN/R128_ALBUM_GAIN
//                                (and the OpusHead output gain, on request)
//   MP3                          ID3v2.4 (or 2.3) TXXX frames
//   MP4/M4A                      freeform atoms ----:com.apple.iTunes:NAME
//   WavPack, Monkey's Audio      APEv2 items
//
// A file's kind is told by its first bytes, not its name.

#include <string>

namespace aurelune::cli {

enum class TagContainer { flac, oggFlac, oggVorbis, opus, mp3, mp4, wavPack, ape };

// "FLAC", "Ogg Vorbis", "Opus", "MP3", "MP4", "WavPack", "APE".
const char* containerName(TagContainer container);

// The kind of the open file `descriptor` (read from its start with pread,
// its position untouched). Throws CliError naming `path` for a file of
// another kind or one too short to be any.
TagContainer containerOf(int descriptor, const std::string& path);

}  // namespace aurelune::cli
