#include "cli/audio_files/audio_tags.h"

namespace aurelune::cli {

AudioTags readTags(SNDFILE* sound) {
    AudioTags tags;
    for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind) {
        const char* text = sf_get_string(sound, kind);
        if (text != nullptr && text[0] != '\0') tags.emplace_back(kind, text);
    }
    return tags;
}

void writeTags(SNDFILE* sound, const AudioTags& tags) {
    for (const auto& [kind, text] : tags) sf_set_string(sound, kind, text.c_str());
}

}  // namespace aurelune::cli
