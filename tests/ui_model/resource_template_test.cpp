// The Windows resource compiled from ui/dialog_template.def (by windres, at
// build time) against the table the portable code expands from the same
// list: the same controls in the same order, and every kind with the class
// and style bits the window system needs. Reads the binary .res form of
// dialog 101 (an extended dialog template). Skipped where no windres exists.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog_template.h"

namespace aurelune::ui {
namespace {

// Window-system numbers (the WS_, DS_, TBS_, PBS_, BS_ and SS_ styles under
// k-prefixed names), written out here on purpose: the test states what the
// resource must hold, independently of the headers the .rc uses.
constexpr std::uint32_t kWsPopup = 0x80000000u, kWsChild = 0x40000000u, kWsVisible = 0x10000000u,
                        kWsDisabled = 0x08000000u, kWsCaption = 0x00C00000u,
                        kWsBorder = 0x00800000u, kWsSysmenu = 0x00080000u, kWsGroup = 0x00020000u,
                        kWsMinimizebox = 0x00020000u, kWsTabstop = 0x00010000u;
constexpr std::uint32_t kDsSetfont = 0x40u, kDsModalframe = 0x80u, kDsCenter = 0x800u;
// These belong to the extended style word. 0x80 is also kDsModalframe in the ordinary style word,
// so the two sets must not be mixed.
constexpr std::uint32_t kExTransparent = 0x20u, kExToolwindow = 0x80u;
// The low style bits mean something only together with the window class: 0x1 is kTbsAutoticks on a
// trackbar, kPbsSmooth on a progress bar and kSsCenter on a static.
constexpr std::uint32_t kTbsAutoticks = 0x1u, kTbsVert = 0x2u, kTbsBoth = 0x8u;
constexpr std::uint32_t kPbsSmooth = 0x1u, kPbsVertical = 0x4u;
constexpr std::uint32_t kBsPushbutton = 0x0u, kBsAutocheckbox = 0x3u, kBsGroupbox = 0x7u;
constexpr std::uint32_t kSsLeft = 0x0u, kSsCenter = 0x1u, kSsRight = 0x2u;
constexpr std::uint16_t kRtDialog = 5;

struct KindInResource {
    const char* className;
    std::uint32_t style;
};

// Gives the full style word for a kind, to be compared bit for bit. kWsTabstop appears on the same
// kinds for which the portable test expects hasTabStop to be true.
KindInResource expectedFor(ControlKind kind) {
    constexpr std::uint32_t shown = kWsChild | kWsVisible;
    switch (kind) {
        case ControlKind::SliderHorizontal:
            return {"msctls_trackbar32", shown | kWsTabstop | kTbsAutoticks | kTbsBoth};
        case ControlKind::SliderVertical:
            return {"msctls_trackbar32", shown | kWsTabstop | kTbsAutoticks | kTbsBoth | kTbsVert};
        case ControlKind::MeterHorizontal:
            return {"msctls_progress32", shown | kWsBorder | kPbsSmooth};
        case ControlKind::MeterVertical:
            return {"msctls_progress32", shown | kWsBorder | kPbsSmooth | kPbsVertical};
        case ControlKind::CheckBox: return {"Button", shown | kWsTabstop | kBsAutocheckbox};
        case ControlKind::PushButton: return {"Button", shown | kWsTabstop | kBsPushbutton};
        case ControlKind::GroupBox: return {"Button", shown | kBsGroupbox};
        case ControlKind::ValueLabel: return {"Static", shown | kWsGroup | kSsCenter};
        case ControlKind::CaptionText: return {"Static", shown | kWsGroup | kWsDisabled | kSsRight};
        case ControlKind::StaticLeft: return {"Static", shown | kWsGroup | kSsLeft};
        case ControlKind::StaticCentre: return {"Static", shown | kWsGroup | kSsCenter};
        case ControlKind::HiddenStatic:
            return {"Static", kWsChild | kWsGroup | kWsDisabled | kSsLeft};
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind lacks a case; the empty class name would fail the comparison.
    return {"", 0};
}

// ---- Reading the .res file ---------------------------------------------------

class Reader {
public:
    // Both positions are offsets into the whole file, and `end` must not exceed bytes.size(). The
    // vector is held by reference and has to outlive the reader. A failed read returns 0 and
    // leaves ok() false for good, so callers can read many fields and check once.
    Reader(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end)
        : bytes_(bytes), at_(at), end_(end) {}

    bool ok() const { return ok_; }
    std::size_t at() const { return at_; }
    // Rounds up relative to `origin`, not to the start of the file: 5 bytes past it becomes 8, and
    // 8 stays 8. The position must not lie before `origin`.
    void alignTo4(std::size_t origin) { at_ = origin + ((at_ - origin + 3) & ~std::size_t{3}); }

    std::uint8_t byte() {
        if (at_ + 1 > end_) return fail();
        return bytes_[at_++];
    }
    std::uint16_t word() {
        // The low byte is read in a statement of its own because the order of two byte() calls
        // inside one expression is not fixed. The bytes 34 12 give 0x1234.
        std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    std::uint32_t dword() {
        std::uint32_t low = word();
        // Widened before the shift; a 16-bit value would be promoted to int, and a high half of
        // 0x8000 or more would run into the sign bit.
        return low | (static_cast<std::uint32_t>(word()) << 16);
    }
    std::string wideString() {
        std::string out;
        // Stops at the terminating zero or at a failed read. The ok_ test matters when one byte is
        // left: word() then returns that byte, which need not be zero. Only the low byte of each
        // character is kept, which suffices for ASCII text.
        for (std::uint16_t c = word(); ok_ && c != 0; c = word())
            out.push_back(static_cast<char>(c));
        return out;
    }
    // A name or an ordinal: 0 = none, 0xFFFF = ordinal follows, else a string.
    struct NameOrOrdinal {
        std::optional<std::uint16_t> ordinal;
        std::string name;
    };
    NameOrOrdinal nameOrOrdinal() {
        std::uint16_t first = word();
        if (first == 0xFFFF) return {word(), {}};
        if (first == 0) return {};
        // The word read to tell the cases apart was already the first character, so it is put in
        // front of the rest.
        std::string name(1, static_cast<char>(first));
        name += wideString();
        return {std::nullopt, name};
    }

private:
    std::uint8_t fail() {
        ok_ = false;
        return 0;
    }
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_, end_;
    bool ok_ = true;
};

struct ResourceControl {
    std::uint32_t style, exStyle;
    int x, y, width, height, id;
    std::string className, text;
};

struct ResourceDialog {
    std::uint32_t style, exStyle;
    int x, y, width, height;
    std::string caption, fontName;
    int fontPoints, fontWeight, italic, charset;
    std::vector<ResourceControl> controls;
};

// Takes a copy and returns it changed. The cast to unsigned char is required because std::tolower
// is undefined for negative values other than EOF.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string className(const Reader::NameOrOrdinal& value) {
    if (!value.ordinal) return value.name;
    switch (*value.ordinal) {  // the predefined classes by atom
        case 0x80: return "Button";
        case 0x82: return "Static";
        // An unexpected class still gets a readable name, such as "#129" for 0x81, which matches
        // no expected class and shows in the failure message.
        default: return "#" + std::to_string(*value.ordinal);
    }
}

// `start` is also the origin for the alignment of the controls. Returns nullopt for a template in
// the older form and for one that ends too early, never a partly filled dialog.
std::optional<ResourceDialog> parseDialog(const std::vector<std::uint8_t>& bytes, std::size_t start,
                                          std::size_t end) {
    Reader in(bytes, start, end);
    ResourceDialog dialog{};
    // The extended form opens with version 1 and the signature 0xFFFF. Both words are consumed
    // here, so the reads below continue at the help id.
    if (in.word() != 1 || in.word() != 0xFFFF) return std::nullopt;  // not the extended form
    in.dword();                                                      // help id
    dialog.exStyle = in.dword();
    dialog.style = in.dword();
    int count = in.word();
    // Coordinates are stored as signed 16-bit numbers; without the cast, -1 would come out as
    // 65535.
    dialog.x = static_cast<std::int16_t>(in.word());
    dialog.y = static_cast<std::int16_t>(in.word());
    dialog.width = static_cast<std::int16_t>(in.word());
    dialog.height = static_cast<std::int16_t>(in.word());
    // Menu and window class are not kept, but their length varies, so they must be read to arrive
    // at the caption.
    in.nameOrOrdinal();  // menu
    in.nameOrOrdinal();  // window class
    dialog.caption = in.wideString();
    // The font fields exist in the data only when this style bit is set. Reading them regardless
    // would eat into the first control; without them the members stay zero.
    if (dialog.style & kDsSetfont) {
        dialog.fontPoints = in.word();
        dialog.fontWeight = in.word();
        dialog.italic = in.byte();
        dialog.charset = in.byte();
        dialog.fontName = in.wideString();
    }
    // The ok() test ends the loop early when the count promises more controls than the data holds.
    for (int i = 0; i < count && in.ok(); ++i) {
        in.alignTo4(start);
        ResourceControl control{};
        in.dword();  // help id
        control.exStyle = in.dword();
        control.style = in.dword();
        control.x = static_cast<std::int16_t>(in.word());
        control.y = static_cast<std::int16_t>(in.word());
        control.width = static_cast<std::int16_t>(in.word());
        control.height = static_cast<std::int16_t>(in.word());
        control.id = static_cast<std::int32_t>(in.dword());
        control.className = className(in.nameOrOrdinal());
        Reader::NameOrOrdinal text = in.nameOrOrdinal();
        control.text = text.name;
        // Creation data follows each control, with its length in bytes in front. It has to be
        // skipped, or the next control would be read from the wrong place.
        std::uint16_t extra = in.word();
        for (std::uint16_t b = 0; b < extra; ++b) in.byte();
        dialog.controls.push_back(control);
    }
    // One check covers all the reads above, because a failure is never reset.
    if (!in.ok()) return std::nullopt;
    return dialog;
}

// Dialog 101 from a .res file: a row of resources, each a header (data size,
// header size, type, name, ...) and its data, all on 4-byte boundaries.
std::optional<ResourceDialog> loadDialog101(const std::string& path) {
    // Binary mode keeps Windows from translating line ends and shifting the offsets.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        Reader header(bytes, at, bytes.size());
        std::uint32_t dataSize = header.dword();
        std::uint32_t headerSize = header.dword();
        Reader::NameOrOrdinal type = header.nameOrOrdinal();
        Reader::NameOrOrdinal name = header.nameOrOrdinal();
        // A header holds at least its two size fields. The check also keeps the loop moving: zero
        // for both sizes would leave `at` where it was.
        if (!header.ok() || headerSize < 8) return std::nullopt;
        std::size_t data = at + headerSize;
        if (data + dataSize > bytes.size()) return std::nullopt;
        // An optional without a value equals no number, so resources whose type or name is a
        // string are passed over.
        if (type.ordinal == kRtDialog && name.ordinal == kConfigurationDialogId) {
            return parseDialog(bytes, data, data + dataSize);
        }
        // The next header starts on a 4-byte boundary: data ending at 106 puts it at 108.
        at = (data + dataSize + 3) & ~std::size_t{3};
    }
    return std::nullopt;
}

// ---- The comparison ---------------------------------------------------------

class ResourceTemplate : public ::testing::Test {
protected:
    // A fatal failure or a skip in SetUp keeps the test body from running, which is why the tests
    // can dereference dialog_ without checking it.
    void SetUp() override {
#ifdef AURELUNE_DIALOG_RES
        dialog_ = loadDialog101(AURELUNE_DIALOG_RES);
        ASSERT_TRUE(dialog_) << "no readable dialog 101 in " << AURELUNE_DIALOG_RES;
#else
        GTEST_SKIP() << "no resource compiler in this build";
#endif
    }
    std::optional<ResourceDialog> dialog_;
};

TEST_F(ResourceTemplate, FrameHasTheToolWindowStylesAndFont) {
    const ResourceDialog& dialog = *dialog_;
    // kWsMinimizebox has the same value as kWsGroup; it means a minimise box here, on a top-level
    // window, and the start of a group on a control.
    EXPECT_EQ(dialog.style, kWsPopup | kWsCaption | kDsModalframe | kWsMinimizebox | kDsSetfont);
    EXPECT_EQ(dialog.style & (kWsSysmenu | kWsVisible | kDsCenter), 0u)
        << "no close button, hidden until shown, not centred";
    EXPECT_EQ(dialog.exStyle, kExToolwindow);
    EXPECT_EQ(dialog.x, kDialogFrame.x);
    EXPECT_EQ(dialog.y, kDialogFrame.y);
    EXPECT_EQ(dialog.width, kDialogFrame.width);
    EXPECT_EQ(dialog.height, kDialogFrame.height);
    EXPECT_EQ(dialog.caption, kDialogFrame.caption);
    EXPECT_EQ(dialog.fontName, kDialogFrame.fontName);
    EXPECT_EQ(dialog.fontPoints, kDialogFrame.fontPoints);
    EXPECT_EQ(dialog.fontWeight, 0);
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.charset, 1) << "the default character set";
}

TEST_F(ResourceTemplate, ControlsMatchThePortableTableOneByOne) {
    const ResourceDialog& dialog = *dialog_;
    // Fatal, because the loop indexes both lists by the same count.
    ASSERT_EQ(dialog.controls.size(), kDialogControlCount);
    for (std::size_t i = 0; i < kDialogControlCount; ++i) {
        const ControlTemplate& expected = kDialogControls[i];
        const ResourceControl& control = dialog.controls[i];
        SCOPED_TRACE("template position " + std::to_string(i) + ", id " +
                     std::to_string(expected.id) + " \"" + expected.text + "\"");
        KindInResource kind = expectedFor(expected.kind);
        EXPECT_EQ(control.id, expected.id);
        // Window class names ignore case, so the spelling in the resource may differ.
        EXPECT_EQ(lower(control.className), lower(kind.className));
        // The whole word is compared, so a surplus bit fails as well as a missing one. A vertical
        // slider must have exactly 0x5001000B.
        EXPECT_EQ(control.style, kind.style);
        EXPECT_EQ(control.exStyle, expected.transparent ? kExTransparent : 0u);
        EXPECT_EQ(control.x, expected.x);
        EXPECT_EQ(control.y, expected.y);
        EXPECT_EQ(control.width, expected.width);
        EXPECT_EQ(control.height, expected.height);
        EXPECT_EQ(control.text, expected.text);
        // What the table says of visibility and state agrees with the bits.
        EXPECT_EQ((control.style & kWsVisible) != 0, expected.visible);
        // The bit means disabled, so the test is inverted. A caption's style, 0x58020002, contains
        // it and must go with enabled == false.
        EXPECT_EQ((control.style & kWsDisabled) == 0, expected.enabled);
    }
}

}  // namespace
}  // namespace aurelune::ui
