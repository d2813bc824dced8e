#include "cli/loudness_tags/container_tags.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

constexpr const char* kLoudnessNames[] = {
    "REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
    "REPLAYGAIN_ALBUM_PEAK", "REPLAYGAIN_REFERENCE_LOUDNESS", "REPLAYGAIN_TRACK_RANGE",
    "REPLAYGAIN_ALBUM_RANGE", "R128_TRACK_GAIN", "R128_ALBUM_GAIN",
};
constexpr const char* kFreeformPrefix = "----:com.apple.iTunes:";

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string utf8(const TagLib::String& text) { return text.to8Bit(true); }
TagLib::String tagText(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// TagLib's complaints about a file go nowhere: the file's own error says
// what went wrong, once, with its name.
class QuietListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

void silenceTagLib() {
    static QuietListener listener;
    static const bool installed = [] {
        TagLib::setDebugListener(&listener);
        return true;
    }();
    (void)installed;
}

// A stream over a duplicate of `descriptor`, so that TagLib closing it
// leaves ours open, positioned at the start.
std::unique_ptr<TagLib::FileStream> streamOf(int descriptor, bool readOnly, const std::string& path) {
    silenceTagLib();
    const int copy = dup(descriptor);
    if (copy < 0) throw CliError("cannot read " + systemErrorText(path, errno));
    if (lseek(copy, 0, SEEK_SET) != 0) {
        const int error = errno;
        close(copy);
        throw CliError("cannot read " + systemErrorText(path, error));
    }
    auto stream = std::make_unique<TagLib::FileStream>(copy, readOnly);
    if (!stream->isOpen()) {
        close(copy);
        throw CliError("cannot read " + path);
    }
    return stream;
}

std::unique_ptr<TagLib::File> openTagFile(TagLib::IOStream* stream, TagContainer container) {
    switch (container) {
        case TagContainer::flac: return std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
        case TagContainer::oggFlac: return std::make_unique<TagLib::Ogg::FLAC::File>(stream, false);
        case TagContainer::oggVorbis: return std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
        case TagContainer::opus: return std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
        case TagContainer::mp3: return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
        case TagContainer::mp4: return std::make_unique<TagLib::MP4::File>(stream, false);
        case TagContainer::wavPack: return std::make_unique<TagLib::WavPack::File>(stream, false);
        case TagContainer::ape: return std::make_unique<TagLib::APE::File>(stream, false);
    }
    return nullptr;
}

std::string unreadable(const std::string& path, TagContainer container) {
    return path + ": damaged or not a " + containerName(container) + " file (its tags cannot be read)";
}

TagLib::Ogg::XiphComment* xiphOf(TagLib::File& file, TagContainer container) {
    switch (container) {
        case TagContainer::flac: return static_cast<TagLib::FLAC::File&>(file).xiphComment(true);
        case TagContainer::oggFlac: return static_cast<TagLib::Ogg::FLAC::File&>(file).tag();
        case TagContainer::oggVorbis: return static_cast<TagLib::Ogg::Vorbis::File&>(file).tag();
        case TagContainer::opus: return static_cast<TagLib::Ogg::Opus::File&>(file).tag();
        default: return nullptr;
    }
}

TagLib::APE::Tag* apeOf(TagLib::File& file, TagContainer container, bool create) {
    switch (container) {
        case TagContainer::mp3: return static_cast<TagLib::MPEG::File&>(file).APETag(create);
        case TagContainer::wavPack: return static_cast<TagLib::WavPack::File&>(file).APETag(create);
        case TagContainer::ape: return static_cast<TagLib::APE::File&>(file).APETag(create);
        default: return nullptr;
    }
}

// The loudness tags of each kind of tag, read and removed.
void readXiph(TagLib::Ogg::XiphComment* tag, std::vector<TagField>& out) {
    if (tag == nullptr) return;
    for (const auto& [key, values] : tag->fieldListMap())
        if (isLoudnessTagName(utf8(key)) && !values.isEmpty())
            out.push_back({upper(utf8(key)), utf8(values.front())});
}

void removeXiph(TagLib::Ogg::XiphComment* tag) {
    std::vector<TagLib::String> names;
    for (const auto& entry : tag->fieldListMap())
        if (isLoudnessTagName(utf8(entry.first))) names.push_back(entry.first);
    for (const TagLib::String& name : names) tag->removeFields(name);
}

void readId3(TagLib::ID3v2::Tag* tag, std::vector<TagField>& out) {
    if (tag == nullptr) return;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text == nullptr || !isLoudnessTagName(utf8(text->description()))) continue;
        const TagLib::StringList fields = text->fieldList();
        if (fields.size() >= 2) out.push_back({upper(utf8(text->description())), utf8(fields[1])});
    }
}

void removeId3(TagLib::ID3v2::Tag* tag) {
    std::vector<TagLib::ID3v2::Frame*> stale;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("TXXX")) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text != nullptr && isLoudnessTagName(utf8(text->description()))) stale.push_back(frame);
    }
    for (TagLib::ID3v2::Frame* frame : stale) tag->removeFrame(frame, true);
}

void readApe(TagLib::APE::Tag* tag, std::vector<TagField>& out) {
    if (tag == nullptr) return;
    for (const auto& [key, item] : tag->itemListMap())
        if (isLoudnessTagName(utf8(key)) && !item.values().isEmpty())
            out.push_back({upper(utf8(key)), utf8(item.values().front())});
}

void removeApe(TagLib::APE::Tag* tag) {
    std::vector<TagLib::String> names;
    for (const auto& entry : tag->itemListMap())
        if (isLoudnessTagName(utf8(entry.first))) names.push_back(entry.first);
    for (const TagLib::String& name : names) tag->removeItem(name);
}

std::string freeformName(const TagLib::String& key) {
    const std::string text = utf8(key);
    const std::string prefix = kFreeformPrefix;
    if (text.size() <= prefix.size() || upper(text.substr(0, prefix.size())) != upper(prefix)) return "";
    return text.substr(prefix.size());
}

void readMp4(TagLib::MP4::Tag* tag, std::vector<TagField>& out) {
    if (tag == nullptr) return;
    for (const auto& [key, item] : tag->itemMap()) {
        const std::string name = freeformName(key);
        if (isLoudnessTagName(name) && !item.toStringList().isEmpty())
            out.push_back({upper(name), utf8(item.toStringList().front())});
    }
}

void removeMp4(TagLib::MP4::Tag* tag) {
    std::vector<TagLib::String> keys;
    for (const auto& entry : tag->itemMap())
        if (isLoudnessTagName(freeformName(entry.first))) keys.push_back(entry.first);
    for (const TagLib::String& key : keys) tag->removeItem(key);
}

}  // namespace

bool isLoudnessTagName(const std::string& name) {
    const std::string wanted = upper(name);
    return std::any_of(std::begin(kLoudnessNames), std::end(kLoudnessNames),
                       [&](const char* known) { return wanted == known; });
}

bool FileTagFacts::has(const std::string& name) const {
    return std::any_of(loudness.begin(), loudness.end(),
                       [&](const TagField& field) { return field.name == name; });
}

FileTagFacts readTagFacts(int descriptor, TagContainer container, const std::string& path) {
    const auto stream = streamOf(descriptor, true, path);
    const auto file = openTagFile(stream.get(), container);
    if (file == nullptr || !file->isValid()) throw CliError(unreadable(path, container));
    FileTagFacts facts;
    if (file->tag() != nullptr) facts.album = utf8(file->tag()->album());
    const TagLib::PropertyMap properties = file->properties();
    const auto artist = properties.find("ALBUMARTIST");
    if (artist != properties.end() && !artist->second.isEmpty()) facts.albumArtist = utf8(artist->second.front());
    switch (container) {
        case TagContainer::flac:
        case TagContainer::oggFlac:
        case TagContainer::oggVorbis:
        case TagContainer::opus: readXiph(xiphOf(*file, container), facts.loudness); break;
        case TagContainer::mp3:
            readId3(static_cast<TagLib::MPEG::File&>(*file).ID3v2Tag(false), facts.loudness);
            readApe(apeOf(*file, container, false), facts.loudness);
            break;
        case TagContainer::mp4: readMp4(static_cast<TagLib::MP4::File&>(*file).tag(), facts.loudness); break;
        case TagContainer::wavPack:
        case TagContainer::ape: readApe(apeOf(*file, container, false), facts.loudness); break;
    }
    return facts;
}

void writeLoudnessFields(int descriptor, TagContainer container, const std::vector<TagField>& fields,
                         const TagWriting& writing, const std::string& path) {
    const auto stream = streamOf(descriptor, false, path);
    const auto file = openTagFile(stream.get(), container);
    if (file == nullptr || !file->isValid()) throw CliError(unreadable(path, container));
    const auto named = [&](const std::string& name) { return writing.lowercase ? lower(name) : name; };
    bool saved = false;
    switch (container) {
        case TagContainer::flac:
        case TagContainer::oggFlac:
        case TagContainer::oggVorbis:
        case TagContainer::opus: {
            TagLib::Ogg::XiphComment* tag = xiphOf(*file, container);
            if (tag == nullptr) throw CliError(unreadable(path, container));
            removeXiph(tag);
            for (const TagField& field : fields) tag->addField(tagText(field.name), tagText(field.value), true);
            if (container == TagContainer::flac && writing.stripOthers) {
                auto& flac = static_cast<TagLib::FLAC::File&>(*file);
                flac.strip(TagLib::FLAC::File::ID3v1 | TagLib::FLAC::File::ID3v2);
            }
            saved = file->save();
            break;
        }
        case TagContainer::mp3: {
            auto& mpeg = static_cast<TagLib::MPEG::File&>(*file);
            TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag(true);
            removeId3(tag);
            for (const TagField& field : fields) {
                // Latin-1 text: every value is ASCII, and ID3v2.3 readers take it.
                auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::Latin1);
                frame->setDescription(tagText(named(field.name)));
                frame->setText(tagText(field.value));
                tag->addFrame(frame.release());
            }
            int kept = TagLib::MPEG::File::ID3v2;
            if (!writing.stripOthers) {
                if (TagLib::APE::Tag* ape = mpeg.APETag(false)) {
                    removeApe(ape);
                    kept |= TagLib::MPEG::File::APE;
                }
                if (mpeg.hasID3v1Tag()) kept |= TagLib::MPEG::File::ID3v1;
            }
            saved = mpeg.save(kept, writing.stripOthers ? TagLib::File::StripOthers : TagLib::File::StripNone,
                              writing.id3v2Version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                              TagLib::File::DoNotDuplicate);
            break;
        }
        case TagContainer::mp4: {
            TagLib::MP4::Tag* tag = static_cast<TagLib::MP4::File&>(*file).tag();
            if (tag == nullptr) throw CliError(unreadable(path, container));
            removeMp4(tag);
            for (const TagField& field : fields)
                tag->setItem(tagText(std::string(kFreeformPrefix) + named(field.name)),
                             TagLib::MP4::Item(TagLib::StringList(tagText(field.value))));
            saved = file->save();
            break;
        }
        case TagContainer::wavPack:
        case TagContainer::ape: {
            TagLib::APE::Tag* tag = apeOf(*file, container, true);
            removeApe(tag);
            for (const TagField& field : fields) tag->addValue(tagText(named(field.name)), tagText(field.value), true);
            if (writing.stripOthers) {
                if (container == TagContainer::wavPack)
                    static_cast<TagLib::WavPack::File&>(*file).strip(TagLib::WavPack::File::ID3v1);
                else
                    static_cast<TagLib::APE::File&>(*file).strip(TagLib::APE::File::ID3v1);
            }
            saved = file->save();
            break;
        }
    }
    if (!saved) throw CliError("cannot write the tags of " + path);
}

}  // namespace aurelune::cli
