#include "cli/audio_files/audio_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "cli/audio_files/flac_tag_cap.h"
#include "cli/audio_files/library_log.h"
#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

constexpr int kIoBufferBytes = 1 << 16;
// A WAV's packets once its first one is read (FFmpeg's are 4 kB): far
// fewer packets take their cost (allocation, bookkeeping) down to noise, and
// more than kIoBufferBytes are read straight into the packet. Packets of
// 128 kB or more would come from fresh mappings, whose page faults cost more
// than the packets saved.
constexpr int kWavPacketBytes = 98304;
// Tags read from a file at most: a tag block beyond that is cut (see
// flac_tag_cap.h), with a warning.
constexpr long long kMostTags = 1000;
// Demuxer errors in a row after which the rest of the file counts as
// unreadable rather than damaged.
constexpr int kErrorsInARow = 64;

std::string libraryText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return oneLine(text);
}

std::string secondsText(long long frames, int rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", rate > 0 ? static_cast<double>(frames) / rate : 0.0);
    return text;
}

// Containers whose packets lie back to back in the file, each found by the
// parser: bytes between two packets are junk the parser stepped over.
bool packetsAreContiguous(const std::string& container) {
    return container == "mp3" || container == "flac" || container == "aac" ||
           container == "ac3" || container == "eac3" || container == "wv";
}

// An Ogg stream's last page carries the end-of-stream flag; a cut file's
// last page does not. Looked for in the file's last 64 kB.
bool oggEndPageMissing(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const off_t size = status.st_size;
    const off_t start = std::max<off_t>(0, size - 65536);
    std::vector<unsigned char> tail(static_cast<std::size_t>(size - start));
    if (tail.size() < 27 ||
        pread(descriptor, tail.data(), tail.size(), start) != static_cast<ssize_t>(tail.size()))
        return false;
    for (std::size_t i = tail.size() - 27 + 1; i-- > 0;) {
        if (std::memcmp(tail.data() + i, "OggS", 4) == 0 && tail[i + 4] == 0)
            return (tail[i + 5] & 0x04) == 0;
    }
    return false;
}

std::uint32_t littleEndian32(const unsigned char* bytes);

// The first Ogg page whose CRC fails, found by reading the whole file page
// by page (a megabyte at a time): FFmpeg's demuxer steps over such a page
// and says so only in its log, which its look for the stream's length and
// format, when the file is opened, may already have used up.
struct OggDamage {
    bool found = false;
    long long granuleBefore = 0;  // the first stream's granule position before it
};

std::uint32_t oggCrc(const unsigned char* bytes, std::size_t count) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The checksum's own four bytes count as zeros.
        const unsigned char byte = i >= 22 && i < 26 ? 0 : bytes[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xff];
    }
    return crc;
}

OggDamage firstDamagedOggPage(int descriptor) {
    OggDamage damage;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return damage;
    constexpr std::size_t kChunk = 1 << 20;
    constexpr std::size_t kLargestPage = 27 + 255 + 255 * 255;
    std::vector<unsigned char> buffer;
    off_t next = 0;        // file offset of buffer's end
    std::size_t at = 0;    // where the next page should start, in buffer
    bool haveSerial = false;
    std::uint32_t serial = 0;
    for (;;) {
        if (buffer.size() - at < kLargestPage && next < status.st_size) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
            at = 0;
            const std::size_t old = buffer.size();
            const std::size_t want = static_cast<std::size_t>(std::min<off_t>(kChunk, status.st_size - next));
            buffer.resize(old + want);
            const ssize_t got = pread(descriptor, buffer.data() + old, want, next);
            if (got <= 0) return damage;
            buffer.resize(old + static_cast<std::size_t>(got));
            next += got;
        }
        const std::size_t left = buffer.size() - at;
        if (left < 27) return damage;
        const unsigned char* page = buffer.data() + at;
        if (std::memcmp(page, "OggS", 4) != 0) {
            // Bytes between pages: the page before them, or this one, is
            // broken; the demuxer searches for the next capture pattern.
            damage.found = true;
            return damage;
        }
        const std::size_t segments = page[26];
        if (left < 27 + segments) return damage;
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) size += page[27 + i];
        if (left < size) {
            if (next >= status.st_size) return damage;  // a cut last page: the end check's
            continue;
        }
        if (oggCrc(page, size) != littleEndian32(page + 22)) {
            damage.found = true;
            return damage;
        }
        const std::uint32_t pageSerial = littleEndian32(page + 14);
        if (!haveSerial) {
            serial = pageSerial;
            haveSerial = true;
        }
        const long long granule = static_cast<long long>(littleEndian32(page + 6)) |
                                  (static_cast<long long>(littleEndian32(page + 10)) << 32);
        if (pageSerial == serial && granule > 0) damage.granuleBefore = granule;
        at += size;
    }
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The frames a RIFF WAVE header declares in its data chunk; 0 when it does
// not say (a size left open by a streaming writer) or the header is not
// plain RIFF. FFmpeg trims a data chunk that runs past the end of the file
// to what is there, so a cut file is seen only here.
long long wavDeclaredFrames(int descriptor, bool* wholeFrames = nullptr) {
    unsigned char header[12];
    if (pread(descriptor, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return 0;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return 0;
    off_t position = 12;
    unsigned blockAlign = 0;
    for (int chunks = 0; chunks < 64; ++chunks) {
        unsigned char chunk[8];
        if (pread(descriptor, chunk, sizeof chunk, position) != static_cast<ssize_t>(sizeof chunk))
            return 0;
        const std::uint32_t size = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 14) {
            unsigned char format[14];
            if (pread(descriptor, format, sizeof format, position + 8) !=
                static_cast<ssize_t>(sizeof format))
                return 0;
            blockAlign = format[12] | (format[13] << 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (blockAlign == 0 || size == 0 || size == 0xffffffffu) return 0;
            if (wholeFrames != nullptr) *wholeFrames = size % blockAlign == 0;
            return size / blockAlign;
        }
        position += 8 + static_cast<off_t>(size) + (size & 1);
    }
    return 0;
}

// CRC-8 of a FLAC frame header (polynomial x^8 + x^2 + x + 1).
unsigned flacHeaderCrc(const unsigned char* bytes, std::size_t count) {
    unsigned crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
    }
    return crc;
}

// Where the FLAC frame whose header starts at `h` (with `left` bytes from
// there to the end of what was read) ends, in frames from the start of the
// stream; -1 when the bytes are no frame header (the sync code, the
// reserved values and the header's CRC-8 checked). `fixedBlock`: the
// STREAMINFO's block size, by which a fixed-size frame is numbered.
long long flacFrameEnd(const unsigned char* h, std::size_t left, unsigned fixedBlock) {
    if (left < 6 || h[0] != 0xff || (h[1] & 0xfe) != 0xf8) return -1;
    const unsigned sizeCode = h[2] >> 4, rateCode = h[2] & 0x0f;
    if (sizeCode == 0 || rateCode == 0x0f || (h[3] >> 4) >= 11 || ((h[3] >> 1) & 7) == 3 || (h[3] & 1) != 0)
        return -1;
    // The frame or sample number, coded as UTF-8 is (up to 36 bits).
    std::size_t at = 4;
    int more = 0;
    unsigned long long number = h[at];
    if ((h[at] & 0x80) == 0) {
        more = 0;
    } else {
        int ones = 0;
        while (ones < 8 && (h[at] & (0x80 >> ones)) != 0) ++ones;
        if (ones < 2 || ones > 7) return -1;
        more = ones - 1;
        number = ones == 7 ? 0 : h[at] & (0x7f >> ones);
    }
    ++at;
    for (int i = 0; i < more; ++i, ++at) {
        if (at >= left || (h[at] & 0xc0) != 0x80) return -1;
        number = (number << 6) | (h[at] & 0x3f);
    }
    unsigned long long block = 0;
    if (sizeCode == 1) {
        block = 192;
    } else if (sizeCode <= 5) {
        block = 576ULL << (sizeCode - 2);
    } else if (sizeCode == 6) {
        if (at + 1 > left) return -1;
        block = h[at++] + 1ULL;
    } else if (sizeCode == 7) {
        if (at + 2 > left) return -1;
        block = ((static_cast<unsigned>(h[at]) << 8) | h[at + 1]) + 1ULL;
        at += 2;
    } else {
        block = 256ULL << (sizeCode - 8);
    }
    if (rateCode == 12) at += 1;
    else if (rateCode == 13 || rateCode == 14) at += 2;
    if (at + 1 > left || flacHeaderCrc(h, at) != h[at]) return -1;
    const bool variable = (h[1] & 1) != 0;
    if (!variable && fixedBlock == 0) return -1;
    const unsigned long long start = variable ? number : number * fixedBlock;
    return static_cast<long long>(start + block);
}

// The frames a FLAC file holds by the header of its last frame, read from
// its last 256 kB; -1 when no frame header is found there. STREAMINFO's
// count may be wrong (a writer that could not seek back, a damaged
// header): libsndfile stops at that count, FFmpeg decodes every frame.
long long flacFramesHeld(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    unsigned char info[12];
    if (pread(descriptor, info, sizeof info, 0) != static_cast<ssize_t>(sizeof info)) return -1;
    const unsigned minimumBlock = (static_cast<unsigned>(info[8]) << 8) | info[9];
    const unsigned maximumBlock = (static_cast<unsigned>(info[10]) << 8) | info[11];
    const unsigned fixedBlock = minimumBlock == maximumBlock ? minimumBlock : 0;
    const off_t start = std::max<off_t>(0, status.st_size - 262144);
    std::vector<unsigned char> tail(static_cast<std::size_t>(status.st_size - start));
    if (tail.size() < 6 ||
        pread(descriptor, tail.data(), tail.size(), start) != static_cast<ssize_t>(tail.size()))
        return -1;
    for (std::size_t i = tail.size() - 6 + 1; i-- > 0;) {
        if (tail[i] != 0xff) continue;
        const long long end = flacFrameEnd(tail.data() + i, tail.size() - i, fixedBlock);
        if (end >= 0) return end;
    }
    return -1;
}

// The demuxer a file's first bytes name beyond doubt, so that FFmpeg need
// not try its three hundred probes on it (a few milliseconds a file); null:
// let it probe.
const AVInputFormat* demuxerByMagic(int descriptor) {
    unsigned char head[12];
    if (pread(descriptor, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return nullptr;
    if ((std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0) &&
        std::memcmp(head + 8, "WAVE", 4) == 0)
        return av_find_input_format("wav");
    if (std::memcmp(head, "fLaC", 4) == 0) return av_find_input_format("flac");
    return nullptr;
}

int readDescriptor(void* opaque, uint8_t* buffer, int size);
int64_t seekDescriptor(void* opaque, int64_t offset, int whence);

}  // namespace

bool readsOnce(const std::string& path) {
    if (path == "-") return true;
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

struct AudioInput::Decoder {
    int descriptor = -1;
    bool ownsDescriptor = false;
    int readError = 0;  // errno of a failed read
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVSampleFormat convertedFormat = AV_SAMPLE_FMT_NONE;  // what read() asked for
    int converterInput = AV_SAMPLE_FMT_NONE;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int channels = 0;
    int sampleRate = 0;
    bool draining = false;
    bool finished = false;
    std::string unreadable;   // why reading stopped before the end; empty: it did not
    std::string damageSinceFrame;  // a decoder complaint since the last frame
    long long damageAt = 0;        // frames: where it was
    long long decodedFrames = 0;   // converted so far
    long long expectedNext = -1;   // frames: where the next frame should start
    int64_t expectedPosition = -1;  // bytes: where the next packet should start
    long long skippedBytes = 0;
    int errorsInARow = 0;
    bool widenPackets = false;  // a WAV read from a file: larger packets after the first
    AVFrame* held = nullptr;          // a decoded frame read as it is
    AVPacket* heldPacket = nullptr;   // or a packet of 16-bit PCM
    std::vector<uint8_t> converted;   // or its conversion
    const uint8_t* pendingData = nullptr;  // frames not yet read, in one of the two
    std::size_t pendingBytes = 0;
    std::size_t pendingOffset = 0;
    // A 16-bit FLAC or plain RIFF WAV file read as 16-bit goes through
    // libsndfile (libFLAC's decoder is a third faster than FFmpeg's; a WAV
    // is read straight into the caller's buffer); at the first error or at
    // an end short of the declared length FFmpeg takes over from the start,
    // drops what was already read, and judges the damage as always.
    SNDFILE* sndfileReader = nullptr;
    // A FLAC file's tag block cut to kMostTags comments for the demuxer
    // (flac_tag_cap.h); reads go by `position` then, not the descriptor's.
    std::optional<ByteSplice> splice;
    off_t position = 0;
    long long dropFrames = 0;  // FFmpeg's first frames, read already

    ~Decoder() {
        if (sndfileReader != nullptr) sf_close(sndfileReader);
        swr_free(&converter);
        av_frame_free(&frame);
        av_frame_free(&held);
        av_packet_free(&heldPacket);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
        if (ownsDescriptor && descriptor >= 0) ::close(descriptor);
    }
};

namespace {

// The file as the demuxer sees it with a splice: the bytes before it, the
// splice's own, then the rest shifted.
int readSpliced(AudioInput::Decoder& decoder, uint8_t* buffer, int size) {
    const ByteSplice& splice = *decoder.splice;
    const off_t spliceEnd = splice.from + static_cast<off_t>(splice.bytes.size());
    off_t& at = decoder.position;
    std::size_t count = static_cast<std::size_t>(size);
    if (at >= splice.from && at < spliceEnd) {
        count = std::min<std::size_t>(count, static_cast<std::size_t>(spliceEnd - at));
        std::memcpy(buffer, splice.bytes.data() + (at - splice.from), count);
        at += static_cast<off_t>(count);
        return static_cast<int>(count);
    }
    off_t real = at;
    if (at < splice.from) {
        count = std::min<std::size_t>(count, static_cast<std::size_t>(splice.from - at));
    } else {
        real = at - spliceEnd + splice.to;
    }
    for (;;) {
        const ssize_t got = pread(decoder.descriptor, buffer, count, real);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            decoder.readError = errno;
            return AVERROR(errno);
        }
        at += got;
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
}

int readDescriptor(void* opaque, uint8_t* buffer, int size) {
    auto& decoder = *static_cast<AudioInput::Decoder*>(opaque);
    if (decoder.splice) return readSpliced(decoder, buffer, size);
    for (;;) {
        const ssize_t got = ::read(decoder.descriptor, buffer, static_cast<std::size_t>(size));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            decoder.readError = errno;
            return AVERROR(errno);
        }
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
}

int64_t seekDescriptor(void* opaque, int64_t offset, int whence) {
    auto& decoder = *static_cast<AudioInput::Decoder*>(opaque);
    const int descriptor = decoder.descriptor;
    if (decoder.splice) {
        struct stat status {};
        if (fstat(descriptor, &status) != 0) return AVERROR(errno);
        const ByteSplice& splice = *decoder.splice;
        const int64_t size = status.st_size - (splice.to - splice.from) + static_cast<int64_t>(splice.bytes.size());
        if (whence == AVSEEK_SIZE) return size;
        const int how = whence & ~AVSEEK_FORCE;
        const int64_t target = how == SEEK_SET ? offset
                               : how == SEEK_CUR ? decoder.position + offset
                               : how == SEEK_END ? size + offset
                                                 : -1;
        if (target < 0) return AVERROR(EINVAL);
        decoder.position = static_cast<off_t>(target);
        return target;
    }
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return fstat(descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t position = lseek(descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

}  // namespace

AudioInput::AudioInput(const std::string& path, bool allowShort)
    : name_(path == "-" ? "standard input" : path),
      allowShort_(allowShort),
      decoder_(std::make_unique<Decoder>()) {
    const LibraryLogScope logScope(name_, &libraryLine_);
    Decoder& d = *decoder_;
    if (path == "-") {
        d.descriptor = STDIN_FILENO;
    } else {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) throw CliError(systemErrorText(path, errno));
        if (S_ISDIR(status.st_mode)) throw CliError(systemErrorText(path, EISDIR));
        d.descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (d.descriptor < 0) throw CliError(systemErrorText(path, errno));
        d.ownsDescriptor = true;
    }
    struct stat status {};
    live_ = fstat(d.descriptor, &status) != 0 || !S_ISREG(status.st_mode);

    if (!live_) {
        d.splice = flacTagsCapped(d.descriptor, kMostTags);
        if (d.splice)
            tagWarning_ = name_ + ": " + std::to_string(d.splice->tagsHeld) + " tags; only the first " +
                          std::to_string(d.splice->tagsKept) + " are read and carried to the output";
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) throw CliError(name_ + ": out of memory");
    d.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &d, readDescriptor, nullptr,
                              live_ ? nullptr : seekDescriptor);
    if (d.io == nullptr) {
        av_free(buffer);
        throw CliError(name_ + ": out of memory");
    }
    d.format = avformat_alloc_context();
    if (d.format == nullptr) throw CliError(name_ + ": out of memory");
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The stream's layout is known from its first frames: a tenth of a
    // second is looked at, not FFmpeg's five (which reads megabytes of a
    // WAV before the first sample). A live input is probed from 64 kB too,
    // so the chain starts as soon as the audio does.
    AVDictionary* probeOptions = nullptr;
    av_dict_set(&probeOptions, "analyzeduration", "100000", 0);
    if (live_) av_dict_set(&probeOptions, "probesize", "65536", 0);
    // The name lets the probe weigh the extension, as ffmpeg does.
    const AVInputFormat* byMagic = live_ ? nullptr : demuxerByMagic(d.descriptor);
    // A PCM-tagged WAV's first 32 packets are run through all of FFmpeg's
    // probes in case they hold MP3 or AC-3 (3.5 ms a file, more than reading
    // 2 minutes of it): the decoder here is opened from the header before
    // any packet is read, so what that check finds is never used. One
    // packet is looked at instead.
    if (byMagic != nullptr && std::strcmp(byMagic->name, "wav") == 0)
        av_dict_set(&probeOptions, "max_probe_packets", "1", 0);
    int result =
        avformat_open_input(&d.format, path == "-" ? "" : path.c_str(), byMagic, &probeOptions);
    av_dict_free(&probeOptions);
    if (result < 0) {
        if (d.readError != 0) throw CliError(systemErrorText(name_, d.readError));
        throw CliError(name_ + ": not an audio file that can be read (" + libraryText(result) + ")");
    }
    // A WAV or FLAC header gives all the decoder needs; FFmpeg's look at the
    // first frames (decoders of its own, threads and all) costs 4 ms a file.
    const bool headerSays = byMagic != nullptr && d.format->nb_streams == 1 &&
                            d.format->streams[0]->codecpar->sample_rate > 0 &&
                            d.format->streams[0]->codecpar->ch_layout.nb_channels > 0;
    result = headerSays ? 0 : avformat_find_stream_info(d.format, nullptr);
    if (result < 0)
        throw CliError(name_ + ": not an audio file that can be read (" + libraryText(result) + ")");
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (d.stream < 0 || codec == nullptr)
        throw CliError(name_ + ": " +
                       (d.stream == AVERROR_DECODER_NOT_FOUND
                            ? std::string("no decoder for its audio")
                            : std::string("not an audio file that can be read (no audio stream)")));
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != d.stream) d.format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* stream = d.format->streams[d.stream];

    d.codec = avcodec_alloc_context3(codec);
    if (d.codec == nullptr || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0)
        throw CliError(name_ + ": out of memory");
    d.codec->pkt_timebase = stream->time_base;
    result = avcodec_open2(d.codec, codec, nullptr);
    if (result < 0)
        throw CliError(name_ + ": its " + codec->name + " audio cannot be decoded (" +
                       libraryText(result) + ")");
    d.channels = d.codec->ch_layout.nb_channels;
    d.sampleRate = d.codec->sample_rate;
    if (d.channels < 1 || d.sampleRate < 1)
        throw CliError(name_ + ": the file declares no channels or no sample rate");
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    d.held = av_frame_alloc();
    d.heldPacket = av_packet_alloc();
    if (d.packet == nullptr || d.frame == nullptr || d.held == nullptr || d.heldPacket == nullptr)
        throw CliError(name_ + ": out of memory");

    // What the library said while it opened the file is said again where
    // reading meets it (an Ogg file's last pages, read for its length), or
    // was about packets it has read already: kept for a file of which
    // nothing decodes.
    openComplaint_.swap(libraryLine_);
    libraryLine_.clear();
    containerName_ = d.format->iformat->name;
    codecName_ = avcodec_get_name(d.codec->codec_id);
    tags_ = readTags(d.format, d.stream);

    const AVRational perFrame{1, d.sampleRate};
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        declaredFrames_ = av_rescale_q(stream->duration, stream->time_base, perFrame);
    else if (d.format->duration != AV_NOPTS_VALUE && d.format->duration > 0)
        declaredFrames_ = av_rescale_q(d.format->duration, AV_TIME_BASE_Q, perFrame);
    const AVCodecDescriptor* kind = avcodec_descriptor_get(d.codec->codec_id);
    const bool lossless = kind != nullptr && (kind->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                          (kind->props & AV_CODEC_PROP_LOSSY) == 0;
    const bool estimated = d.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE &&
                           (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0);
    // A raw AAC stream (ADTS) declares no length: FFmpeg's estimate from the
    // first frames' bit rate is a guess, a few percent either way, and is
    // kept only for the progress line.
    lengthDeclared_ = !(d.format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE &&
                        containerName_ == "aac");
    if (estimated) {
        // A length guessed from the file size and the first frame's bit rate
        // (an MP3 without a frame count), which tags and padding make a little
        // long: four MPEG frames and half a percent are not taken for a cut.
        lengthSlack_ = 4 * std::max(d.codec->frame_size, 1152) + declaredFrames_ / 200;
    } else if (!lossless) {
        // Encoder delay and padding: a few codec frames either way.
        lengthSlack_ = 4 * std::max(d.codec->frame_size, 2048) + declaredFrames_ / 200;
    }
    if (containerName_ == "wav" && !live_)
        declaredFrames_ = std::max(declaredFrames_, wavDeclaredFrames(d.descriptor));
    endWithoutMark_ = containerName_ == "ogg" && oggEndPageMissing(d.descriptor);
    // The pages are checked at the first read: opening a file to plan a
    // run costs no pass over it and refuses nothing.
    checkOggPages_ = containerName_ == "ogg" && !live_;
    d.widenPackets = !live_ && (containerName_ == "wav" || containerName_ == "w64");
    // libsndfile reads "-" as standard input and closes it with the file.
    // A WAV goes to it only where its header and FFmpeg agree on the length
    // and the data chunk holds whole frames (else the packets' check of a
    // frame cut short is needed).
    bool wholeFrames = false;
    const bool plainWav = d.codec->codec_id == AV_CODEC_ID_PCM_S16LE && containerName_ == "wav" &&
                          !live_ && wavDeclaredFrames(d.descriptor, &wholeFrames) == declaredFrames_ &&
                          wholeFrames;
    // A FLAC file's STREAMINFO count is trusted only where its last frame
    // ends at it (a false sync in the audio only costs the faster decoder).
    const bool flac = d.codec->codec_id == AV_CODEC_ID_FLAC && d.codec->sample_fmt == AV_SAMPLE_FMT_S16 &&
                      containerName_ == "flac" && !live_ && flacFramesHeld(d.descriptor) == declaredFrames_;
    if (!live_ && path != "-" && declaredFrames_ > 0 && (plainWav || flac)) {
        SF_INFO info{};
        d.sndfileReader = sf_open(path.c_str(), SFM_READ, &info);
        const int format = (plainWav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
        if (d.sndfileReader != nullptr &&
            (info.channels != d.channels || info.samplerate != d.sampleRate ||
             info.frames != declaredFrames_ || info.format != format)) {
            sf_close(d.sndfileReader);
            d.sndfileReader = nullptr;
        }
    }
}

AudioInput::~AudioInput() { close(); }

void AudioInput::close() { decoder_.reset(); }

int AudioInput::channels() const { return decoder_ ? decoder_->channels : 0; }
int AudioInput::sampleRate() const { return decoder_ ? decoder_->sampleRate : 0; }

bool AudioInput::holdsMoreThan16Bits() const {
    if (!decoder_) return false;
    const AVSampleFormat format = av_get_packed_sample_fmt(decoder_->codec->sample_fmt);
    return format != AV_SAMPLE_FMT_S16 && format != AV_SAMPLE_FMT_U8;
}

int AudioInput::losslessBits() const {
    if (!decoder_) return 16;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(decoder_->codec->codec_id);
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSLESS) == 0) return 0;
    const AVSampleFormat format = av_get_packed_sample_fmt(decoder_->codec->sample_fmt);
    if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_DBL) return 32;
    return holdsMoreThan16Bits() ? 24 : 16;
}

int AudioInput::requireMonoOrStereo(const char* verb) const {
    const int count = channels();
    if (count > 2) {
        throw CliError(name_ + ": " + std::to_string(count) +
                       " channels; only mono and stereo can be " + verb);
    }
    return count;
}

void AudioInput::endShort(const std::string& reason) {
    const std::string text = name_ + ": " + reason;
    if (!allowShort_) throw CliError(text + " (--allow-short keeps what there is)", kExitShortInput);
    if (!warning_.empty()) warning_ += "; ";
    warning_ += text;
}

void AudioInput::noteDamage(long long atFrame, long long skippedFrames, const std::string& what) {
    if (firstDamageFrame_ < 0) {
        firstDamageFrame_ = atFrame;
        if (!allowShort_)
            endShort("damaged at " + secondsText(atFrame, decoder_->sampleRate) + " (" + what + ")");
    }
    ++damagedPlaces_;
    skippedFrames_ += skippedFrames;
}

int AudioInput::read(int16_t* buffer, int frames) {
    return readInto(buffer, frames, static_cast<int>(sizeof(int16_t)), false);
}

int AudioInput::readFloat(float* buffer, int frames) {
    return readInto(buffer, frames, static_cast<int>(sizeof(float)), true);
}

int AudioInput::readInto(void* buffer, int frames, int bytesPerSample, bool asFloat) {
    if (ended_ || !decoder_ || frames <= 0) return 0;
    const LibraryLogScope logScope(name_, &libraryLine_);
    Decoder& d = *decoder_;
    if (checkOggPages_) {
        checkOggPages_ = false;
        const OggDamage damage = firstDamagedOggPage(d.descriptor);
        // Opus counts its granules at 48 kHz whatever the rate it declares.
        const long long perSecond = d.codec->codec_id == AV_CODEC_ID_OPUS ? 48000 : d.sampleRate;
        if (damage.found)
            noteDamage(av_rescale(damage.granuleBefore, d.sampleRate, perSecond), 0,
                       "an Ogg page whose checksum fails");
    }
    const AVSampleFormat wanted = asFloat ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    if (d.convertedFormat == AV_SAMPLE_FMT_NONE) d.convertedFormat = wanted;
    if (d.convertedFormat != wanted)
        throw CliError(name_ + ": read both as 16-bit and as floating point");
    if (d.sndfileReader != nullptr) {
        if (!asFloat) {
            const sf_count_t got = sf_readf_short(d.sndfileReader, static_cast<int16_t*>(buffer), frames);
            if (sf_error(d.sndfileReader) == SF_ERR_NO_ERROR &&
                (got == frames || framesRead_ + got == declaredFrames_)) {
                framesRead_ += got;
                if (got < frames) {
                    ended_ = true;
                    finishAtEnd();
                }
                return static_cast<int>(got);
            }
        }
        // Damage, or an end before the declared one: this block and all
        // after it come from FFmpeg.
        sf_close(d.sndfileReader);
        d.sndfileReader = nullptr;
        d.dropFrames = framesRead_;
    }

    const std::size_t frameBytes = static_cast<std::size_t>(bytesPerSample) * d.channels;
    const std::size_t wantedBytes = static_cast<std::size_t>(frames) * frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    std::size_t dropBytes = static_cast<std::size_t>(d.dropFrames) * frameBytes;
    d.dropFrames = 0;
    while (dropBytes > 0) {
        const std::size_t held = d.pendingBytes - d.pendingOffset;
        if (held > 0) {
            const std::size_t now = std::min(held, dropBytes);
            d.pendingOffset += now;
            dropBytes -= now;
            continue;
        }
        d.pendingBytes = 0;
        d.pendingOffset = 0;
        if (!decodeFrame()) break;
    }
    std::size_t done = 0;
    while (done < wantedBytes) {
        const std::size_t held = d.pendingBytes - d.pendingOffset;
        if (held > 0) {
            const std::size_t now = std::min(held, wantedBytes - done);
            std::memcpy(out + done, d.pendingData + d.pendingOffset, now);
            d.pendingOffset += now;
            done += now;
            continue;
        }
        d.pendingBytes = 0;
        d.pendingOffset = 0;
        if (!decodeFrame()) break;
    }
    const int got = static_cast<int>(done / frameBytes);
    framesRead_ += got;
    if (got < frames) {
        ended_ = true;
        finishAtEnd();
    }
    return got;
}

// The next decoded frame converted into pending; false at the end.
bool AudioInput::decodeFrame() {
    Decoder& d = *decoder_;
    for (;;) {
        if (d.finished) return false;
        int result = avcodec_receive_frame(d.codec, d.frame);
        if (result == 0) {
            const bool taken = takeFrame();
            av_frame_unref(d.frame);
            if (taken) return true;
            continue;
        }
        if (result == AVERROR_EOF) {
            d.finished = true;
            return false;
        }
        if (result != AVERROR(EAGAIN)) complain(libraryText(result));
        if (d.draining) {
            d.finished = true;
            return false;
        }

        result = av_read_frame(d.format, d.packet);
        // A demuxer that steps over what it cannot read without an error
        // (an Ogg page whose CRC fails, an ASF packet of no length) says so
        // in its log only: that is damage too, wherever in the file it is.
        if (!libraryLine_.empty()) complain(libraryLine_);
        if (result < 0) {
            if (d.readError != 0) {
                d.unreadable = systemErrorText("reading", d.readError);
            } else if (result == AVERROR_INVALIDDATA && ++d.errorsInARow < kErrorsInARow) {
                complain(libraryText(result));
                continue;
            } else if (result != AVERROR_EOF) {
                d.unreadable = libraryText(result);
            }
            d.draining = true;
            avcodec_send_packet(d.codec, nullptr);
            continue;
        }
        d.errorsInARow = 0;
        if (d.widenPackets) {
            // The first read has also run FFmpeg's check of what the first
            // packet holds (a PCM-tagged WAV may hold MP3): on a larger one
            // it would scan more. A live input keeps small packets, so that
            // nothing waits for more than a few milliseconds of audio.
            av_opt_set_int(d.format->priv_data, "max_size", kWavPacketBytes, 0);
            d.widenPackets = false;
        }
        if (d.packet->stream_index != d.stream) {
            av_packet_unref(d.packet);
            continue;
        }
        if (packetsAreContiguous(containerName_) && d.packet->pos >= 0) {
            if (d.expectedPosition >= 0 && d.packet->pos > d.expectedPosition) {
                d.skippedBytes += d.packet->pos - d.expectedPosition;
                complain(std::to_string(d.packet->pos - d.expectedPosition) +
                         " bytes that are no audio");
            }
            d.expectedPosition = d.packet->pos + d.packet->size;
        }
        if (d.codec->codec_id == AV_CODEC_ID_PCM_S16LE && d.convertedFormat == AV_SAMPLE_FMT_S16) {
            // 16-bit PCM read as 16-bit: the packet is the samples.
            const int frameBytes = 2 * d.channels;
            const int whole = d.packet->size / frameBytes;
            // Audio after an earlier complaint: that was damage. A packet
            // cut short is damage only if more audio follows it.
            if (whole > 0 && !d.damageSinceFrame.empty()) {
                noteDamage(d.damageAt, 0, d.damageSinceFrame);
                d.damageSinceFrame.clear();
            }
            if (whole * frameBytes != d.packet->size) {
                const bool first = d.damageSinceFrame.empty();
                complain("a frame cut short");
                if (first) d.damageAt = d.decodedFrames + whole;
            }
            if (whole == 0) {
                av_packet_unref(d.packet);
                continue;
            }
            av_packet_unref(d.heldPacket);
            av_packet_move_ref(d.heldPacket, d.packet);
            d.pendingData = d.heldPacket->data;
            d.pendingBytes = static_cast<std::size_t>(whole) * frameBytes;
            d.pendingOffset = 0;
            d.decodedFrames += whole;
            return true;
        }
        result = avcodec_send_packet(d.codec, d.packet);
        av_packet_unref(d.packet);
        if (result < 0 && result != AVERROR(EAGAIN)) complain(libraryText(result));
    }
}

// A decoder or demuxer error: damage if audio decodes after it, else the
// cut end of the file.
void AudioInput::complain(const std::string& reason) {
    Decoder& d = *decoder_;
    if (d.damageSinceFrame.empty()) d.damageAt = d.decodedFrames;
    // The library's own line says more than its error code.
    d.damageSinceFrame = libraryLine_.empty() ? reason : libraryLine_;
    libraryLine_.clear();
}

// Converts the decoded frame into pending; false when it is skipped.
bool AudioInput::takeFrame() {
    Decoder& d = *decoder_;
    AVFrame* frame = d.frame;
    if (frame->nb_samples <= 0) return false;
    if (!d.damageSinceFrame.empty()) noteDamage(d.damageAt, 0, d.damageSinceFrame);
    if (frame->ch_layout.nb_channels != d.channels || frame->sample_rate != d.sampleRate) {
        // A frame decoded from damage as another layout.
        noteDamage(d.decodedFrames, frame->nb_samples, "a frame of another layout or rate");
        return false;
    }
    // Where the damage took audio with it, the timestamps say how much.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        const AVStream* stream = d.format->streams[d.stream];
        const long long start = av_rescale_q(frame->best_effort_timestamp, stream->time_base,
                                             AVRational{1, d.sampleRate});
        if (!d.damageSinceFrame.empty() && d.expectedNext >= 0 && start > d.expectedNext)
            skippedFrames_ += start - d.expectedNext;
        d.expectedNext = std::max(d.expectedNext, start + frame->nb_samples);
    }
    d.damageSinceFrame.clear();

    const std::size_t frameBytes =
        static_cast<std::size_t>(av_get_bytes_per_sample(d.convertedFormat)) * d.channels;
    if (frame->format == d.convertedFormat) {
        // Already what is asked for (16-bit PCM, FLAC; float codecs read as
        // floats): read straight from the decoder's frame.
        av_frame_unref(d.held);
        av_frame_move_ref(d.held, frame);
        d.pendingData = d.held->data[0];
        d.pendingBytes = static_cast<std::size_t>(d.held->nb_samples) * frameBytes;
        d.pendingOffset = 0;
        d.decodedFrames += d.held->nb_samples;
        return true;
    }
    if (d.converter == nullptr || d.converterInput != frame->format) {
        swr_free(&d.converter);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, d.channels);
        const int result = swr_alloc_set_opts2(
            &d.converter, &layout, d.convertedFormat, d.sampleRate, &layout,
            static_cast<AVSampleFormat>(frame->format), d.sampleRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result < 0 || swr_init(d.converter) < 0)
            throw CliError(name_ + ": cannot convert its " +
                           av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)) +
                           " samples");
        d.converterInput = frame->format;
    }
    d.converted.resize(static_cast<std::size_t>(frame->nb_samples) * frameBytes);
    uint8_t* out = d.converted.data();
    const int converted =
        swr_convert(d.converter, &out, frame->nb_samples,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) throw CliError(name_ + ": cannot convert its samples");
    d.pendingData = d.converted.data();
    d.pendingBytes = static_cast<std::size_t>(converted) * frameBytes;
    d.pendingOffset = 0;
    d.decodedFrames += converted;
    return converted > 0;
}

void AudioInput::finishAtEnd() {
    const Decoder& d = *decoder_;
    const int rate = d.sampleRate;
    const std::string at = secondsText(framesRead_, rate);
    // Nothing at all from a file that declares audio or that the library
    // complained about: there is nothing to keep, even with --allow-short.
    const std::string& complaint = !d.damageSinceFrame.empty() ? d.damageSinceFrame
                                   : !d.unreadable.empty()     ? d.unreadable
                                                               : openComplaint_;
    if (framesRead_ == 0 && (declaredFrames_ > 0 || damagedPlaces_ > 0 || !complaint.empty() || d.skippedBytes > 0))
        throw CliError(name_ + ": no audio decodes from it" + (complaint.empty() ? "" : " (" + complaint + ")"),
                       kExitShortInput);
    if (!d.unreadable.empty()) endShort("unreadable from " + at + " (" + d.unreadable + ")");
    const bool cutFrame = !d.damageSinceFrame.empty();
    if (damagedPlaces_ > 0) {
        std::string text = "damaged at " + secondsText(firstDamageFrame_, rate);
        if (damagedPlaces_ > 1) text += " and " + std::to_string(damagedPlaces_ - 1) + " more places";
        if (skippedFrames_ > 0) {
            char skipped[48];
            std::snprintf(skipped, sizeof skipped, ", %.3f s of audio skipped",
                          static_cast<double>(skippedFrames_) / rate);
            text += skipped;
        }
        if (d.skippedBytes > 0) text += ", " + std::to_string(d.skippedBytes) + " bytes skipped";
        endShort(text + ", " + at + " decoded");
    }
    if (lengthDeclared_ && declaredFrames_ > 0 && framesRead_ + skippedFrames_ < declaredFrames_ - lengthSlack_)
        endShort("ends after " + at + " of the " + secondsText(declaredFrames_, rate) +
                 " it declares");
    else if (endWithoutMark_)
        endShort("the stream stops after " + at + " without its end (a cut file?)");
    else if (cutFrame && d.unreadable.empty())
        endShort("ends after " + at + " in a frame that cannot be decoded (" + d.damageSinceFrame +
                 "; a cut file?)");
    if (!warning_.empty()) warning_ += "; kept as far as it goes";
}

}  // namespace aurelune::cli
