#include "dialog_resource.h"

namespace aurelune::win32test {

namespace {

// Walks the template's WORD stream.
class TemplateReader {
public:
    TemplateReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool ok() const { return ok_; }
    std::uint16_t word() {
        std::uint16_t v = 0;
        if (at_ + 2 > size_) {
            ok_ = false;
            return 0;
        }
        v = static_cast<std::uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    std::uint32_t dword() {
        const std::uint32_t low = word();
        return low | (static_cast<std::uint32_t>(word()) << 16);
    }
    std::uint8_t byte() {
        if (at_ + 1 > size_) {
            ok_ = false;
            return 0;
        }
        return data_[at_++];
    }
    int shortValue() { return static_cast<std::int16_t>(word()); }
    void alignToDword() { at_ = (at_ + 3) & ~static_cast<std::size_t>(3); }

    // A zero-terminated UTF-16 string (ASCII is all a template here holds).
    std::string text() {
        std::string out;
        for (std::uint16_t c = word(); ok_ && c != 0; c = word()) out += c < 128 ? static_cast<char>(c) : '?';
        return out;
    }
    // Nothing (0), an ordinal (0xFFFF then the number) or a string.
    std::string nameOrOrdinal(bool& present, std::uint16_t& ordinal) {
        ordinal = 0;
        present = true;
        const std::uint16_t first = word();
        if (first == 0) {
            present = false;
            return "";
        }
        if (first == 0xFFFF) {
            ordinal = word();
            return "";
        }
        std::string out(1, first < 128 ? static_cast<char>(first) : '?');
        return out + text();
    }
    void skip(std::size_t bytes) { at_ += bytes; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

std::string predefinedClass(std::uint16_t ordinal) {
    switch (ordinal) {
        case 0x0080: return "Button";
        case 0x0081: return "Edit";
        case 0x0082: return "Static";
        case 0x0083: return "ListBox";
        case 0x0084: return "ScrollBar";
        case 0x0085: return "ComboBox";
    }
    return "#" + std::to_string(ordinal);
}

}  // namespace

bool readDialogResource(HMODULE module, int id, DialogResource& dialog, std::string& error) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        error = "no dialog resource " + std::to_string(id);
        return false;
    }
    TemplateReader in(static_cast<const unsigned char*>(bytes), SizeofResource(module, found));

    const std::uint16_t version = in.word();
    const std::uint16_t signature = in.word();
    if (version != 1 || signature != 0xFFFF) {
        error = "not an extended dialog template";
        return false;
    }
    in.dword();  // help id
    dialog.extendedStyle = in.dword();
    dialog.style = in.dword();
    const int count = in.word();
    dialog.x = in.shortValue();
    dialog.y = in.shortValue();
    dialog.width = in.shortValue();
    dialog.height = in.shortValue();
    std::uint16_t ordinal;
    in.nameOrOrdinal(dialog.hasMenu, ordinal);
    in.nameOrOrdinal(dialog.hasClass, ordinal);
    dialog.caption = in.text();
    dialog.fontPoints = 0;
    dialog.fontWeight = 0;
    dialog.fontItalic = false;
    dialog.fontCharset = 0;
    if (dialog.style & (DS_SETFONT | DS_SHELLFONT)) {
        dialog.fontPoints = in.word();
        dialog.fontWeight = in.word();
        dialog.fontItalic = in.byte() != 0;
        dialog.fontCharset = in.byte();
        dialog.fontName = in.text();
    }

    for (int i = 0; i < count && in.ok(); ++i) {
        in.alignToDword();
        DialogItemResource item;
        in.dword();  // help id
        item.extendedStyle = in.dword();
        item.style = in.dword();
        item.x = in.shortValue();
        item.y = in.shortValue();
        item.width = in.shortValue();
        item.height = in.shortValue();
        item.id = in.dword();
        bool present;
        item.className = in.nameOrOrdinal(present, ordinal);
        if (ordinal != 0) item.className = predefinedClass(ordinal);
        item.text = in.nameOrOrdinal(present, ordinal);
        if (ordinal != 0) item.text = "#" + std::to_string(ordinal);
        in.skip(in.word());  // creation data
        dialog.items.push_back(item);
    }
    if (!in.ok()) {
        error = "the dialog template ends early";
        return false;
    }
    return true;
}

}  // namespace aurelune::win32test
