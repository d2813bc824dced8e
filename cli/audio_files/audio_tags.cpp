#include "cli/audio_files/audio_tags.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cctype>

namespace aurelune::cli {
namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Written by the muxer or encoder of each file anew, or about the container.
bool describesEncoding(const std::string& key) {
    static const char* const keys[] = {"encoder",       "major_brand",  "minor_version",
                                       "compatible_brands", "creation_time", "handler_name",
                                       "vendor_id",     "vendor",       "encoder_options",
                                       "duration", "itunsmpb",      "waveformatextensible_channel_mask"};
    const std::string lower = lowerCase(key);
    for (const char* known : keys)
        if (lower == known) return true;
    return false;
}

void addDictionary(AudioTags& tags, const AVDictionary* dictionary) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        const std::string key = entry->key;
        if (describesEncoding(key) || entry->value == nullptr || entry->value[0] == '\0') continue;
        // "und" (ISO 639's "undetermined"), which MP4 muxers write when
        // nobody said: no language at all.
        if (lowerCase(key) == "language" && lowerCase(entry->value) == "und") continue;
        if (!tags.value(key).empty()) continue;  // the container's and the stream's copy
        tags.text.emplace_back(key, entry->value);
    }
}

std::string dictionaryValue(const AVDictionary* dictionary, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    return entry != nullptr && entry->value != nullptr ? entry->value : "";
}

}  // namespace

std::string AudioTags::value(const std::string& key) const {
    const std::string lower = lowerCase(key);
    for (const auto& [name, entry] : text)
        if (lowerCase(name) == lower) return entry;
    return "";
}

AudioTags readTags(AVFormatContext* format, int audioStream) {
    AudioTags tags;
    addDictionary(tags, format->metadata);
    if (audioStream >= 0) addDictionary(tags, format->streams[audioStream]->metadata);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) continue;
        const AVPacket& packet = stream->attached_pic;
        if (packet.data == nullptr || packet.size <= 0) continue;
        AttachedPicture picture;
        picture.codec = avcodec_get_name(stream->codecpar->codec_id);
        picture.data.assign(packet.data, packet.data + packet.size);
        picture.width = stream->codecpar->width;
        picture.height = stream->codecpar->height;
        picture.title = dictionaryValue(stream->metadata, "title");
        picture.comment = dictionaryValue(stream->metadata, "comment");
        tags.pictures.push_back(std::move(picture));
    }
    return tags;
}

bool isLoudnessTag(const std::string& key) {
    const std::string lower = lowerCase(key);
    return startsWith(lower, "replaygain_") || startsWith(lower, "r128_") || lower == "itunnorm";
}

AudioTags tagsForProcessedOutput(const AudioTags& tags) {
    AudioTags kept;
    kept.pictures = tags.pictures;
    for (const auto& entry : tags.text)
        if (!isLoudnessTag(entry.first)) kept.text.push_back(entry);
    return kept;
}

}  // namespace aurelune::cli
