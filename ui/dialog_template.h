#pragma once
// The configuration window's dialog template (id 101) as plain constexpr
// data: the frame and the 132 controls in template order, which is also the
// tab order among the tab stops and the drawing order. Expanded from
// ui/dialog_template.def, the same list the Windows resource script compiles,
// so a window system without dialog resources builds exactly the window the
// Windows build shows.
//
// Rectangles are in dialog units: a quarter of the font's average character
// width across, an eighth of its height down. dialogUnitsToPixelsX/Y turn
// them into pixels the way the Windows dialog manager does.

#include <cstddef>
#include <cstdint>

namespace aurelune::ui {

constexpr int kConfigurationDialogId = 101;
constexpr int kNoControlId = -1;  // controls that nothing addresses
constexpr std::size_t kDialogControlCount = 132;

// The kinds of control the template uses; each fixes a window class and a
// set of styles (see ui/dialog_template.def).
enum class ControlKind : std::uint8_t {
    SliderHorizontal,
    SliderVertical,
    MeterHorizontal,
    MeterVertical,
    CheckBox,
    PushButton,
    GroupBox,
    ValueLabel,
    CaptionText,
    StaticLeft,
    StaticCentre,
    HiddenStatic,
};

enum class ControlClass : std::uint8_t { Trackbar, ProgressBar, Button, Static };
enum class TextAlignment : std::uint8_t { Left, Centre, Right };

constexpr ControlClass controlClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::SliderHorizontal:
        case ControlKind::SliderVertical: return ControlClass::Trackbar;
        case ControlKind::MeterHorizontal:
        case ControlKind::MeterVertical: return ControlClass::ProgressBar;
        case ControlKind::CheckBox:
        case ControlKind::PushButton:
        case ControlKind::GroupBox: return ControlClass::Button;
        default: return ControlClass::Static;
    }
}

constexpr bool isVertical(ControlKind kind) {
    return kind == ControlKind::SliderVertical || kind == ControlKind::MeterVertical;
}

// Sliders, check boxes and push buttons take the keyboard focus in turn.
constexpr bool hasTabStop(ControlKind kind) {
    return controlClass(kind) == ControlClass::Trackbar || kind == ControlKind::CheckBox ||
           kind == ControlKind::PushButton;
}

// Where a static draws its text; buttons and the rest draw theirs left.
constexpr TextAlignment textAlignment(ControlKind kind) {
    switch (kind) {
        case ControlKind::ValueLabel:
        case ControlKind::StaticCentre: return TextAlignment::Centre;
        case ControlKind::CaptionText: return TextAlignment::Right;
        default: return TextAlignment::Left;
    }
}

// Caption texts are drawn grey; the hidden static is disabled as well.
constexpr bool isEnabledKind(ControlKind kind) {
    return kind != ControlKind::CaptionText && kind != ControlKind::HiddenStatic;
}

constexpr bool isVisibleKind(ControlKind kind) { return kind != ControlKind::HiddenStatic; }

// Extended-style flags of a control beyond its kind.
enum class ControlFlags : std::uint8_t {
    Plain,
    Transparent,  // WS_EX_TRANSPARENT: drawn after the siblings below it
};

struct ControlTemplate {
    ControlKind kind;
    int id;                   // kNoControlId for controls nothing addresses
    int x, y, width, height;  // dialog units, relative to the client area
    const char* text;
    bool visible;
    bool enabled;
    bool transparent;
};

// The frame's look, as one set: pop-up with caption, modal frame and minimize
// box, no system menu (so no close button), not visible until shown, tool
// window (small caption, no task-bar button).
enum class DialogFrameKind : std::uint8_t { ToolWindow };

struct DialogFrame {
    DialogFrameKind kind;
    int id;
    int x, y, width, height;  // dialog units, relative to the owner's client area
    const char* caption;
    int fontPoints;
    const char* fontName;
    bool hasCaption;
    bool hasMinimizeBox;
    bool hasSystemMenu;
    bool toolWindow;
    bool visibleWhenCreated;
};

constexpr DialogFrame makeDialogFrame(DialogFrameKind kind, int id, int x, int y, int width,
                                      int height, const char* caption, int fontPoints,
                                      const char* fontName) {
    // ToolWindow is the one look there is.
    return DialogFrame{kind,       id,       x,    y,    width, height, caption,
                       fontPoints, fontName, true, true, false, true,   false};
}

// The two tables, expanded from the one list: the frame first, then the
// controls (each expansion drops the other kind of entry).
// clang-format off
#define AURELUNE_DIALOG(frame, id, x, y, width, height, caption, fontPoints, fontName) \
    makeDialogFrame(DialogFrameKind::frame, id, x, y, width, height, caption, fontPoints, fontName);
#define AURELUNE_CONTROL(kind, id, x, y, width, height, text, flags)

inline constexpr DialogFrame kDialogFrame =
#include "ui/dialog_template.def"

#undef AURELUNE_DIALOG
#undef AURELUNE_CONTROL
#undef AURELUNE_NO_ID

#define AURELUNE_DIALOG(frame, id, x, y, width, height, caption, fontPoints, fontName)
#define AURELUNE_CONTROL(kind, id, x, y, width, height, text, flags)                  \
    ControlTemplate{ControlKind::kind, id, x, y, width, height, text,                 \
                    isVisibleKind(ControlKind::kind), isEnabledKind(ControlKind::kind), \
                    ControlFlags::flags == ControlFlags::Transparent},

inline constexpr ControlTemplate kDialogControls[] = {
#include "ui/dialog_template.def"
};

#undef AURELUNE_DIALOG
#undef AURELUNE_CONTROL
#undef AURELUNE_NO_ID

// clang-format on

static_assert(sizeof(kDialogControls) / sizeof(kDialogControls[0]) == kDialogControlCount,
              "the configuration window has 132 controls");

// A dialog template as a whole: its frame and its controls in template
// order. The configuration window is one; a host may lay out windows of its
// own from others (the LV2 plug-in window's strip of the plug-in's own
// controls, lv2/ui/plugin_strip.h) and register them with the window system
// it uses.
struct DialogTemplate {
    const DialogFrame* frame;
    const ControlTemplate* controls;
    std::size_t controlCount;
};
inline constexpr DialogTemplate kConfigurationDialog{&kDialogFrame, kDialogControls, kDialogControlCount};

// Template index of the control with this id, or -1 if there is none.
// kNoControlId never names a control: nothing addresses those.
constexpr int controlIndex(int id) {
    if (id == kNoControlId) return -1;
    for (std::size_t i = 0; i < kDialogControlCount; ++i) {
        if (kDialogControls[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

// The control with this id, or null.
const ControlTemplate* findControl(int id);

// Dialog base units of a font, in pixels: x is the average character width,
// y the character height. Windows measures x as the width of the 52 letters
// "A" ... "Z", "a" ... "z" divided by 26, halved and rounded:
// dialogBaseUnitX(alphabetWidth) gives that; y is the font's text height.
struct DialogBaseUnits {
    int x;
    int y;
};

constexpr int dialogBaseUnitX(int alphabetWidthPixels) {
    return (alphabetWidthPixels / 26 + 1) / 2;
}

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c
// is 0. The arithmetic Windows uses for dialog units.
constexpr int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t product = static_cast<std::int64_t>(a) * b;
    std::int64_t divisor = c;
    bool negative = (product < 0) != (divisor < 0);
    if (product < 0) product = -product;
    if (divisor < 0) divisor = -divisor;
    std::int64_t quotient = (product + divisor / 2) / divisor;
    return static_cast<int>(negative ? -quotient : quotient);
}

// Horizontal dialog units to pixels: units * baseX / 4, rounded.
constexpr int dialogUnitsToPixelsX(int units, int baseX) { return mulDiv(units, baseX, 4); }
// Vertical dialog units to pixels: units * baseY / 8, rounded.
constexpr int dialogUnitsToPixelsY(int units, int baseY) { return mulDiv(units, baseY, 8); }

struct PixelRect {
    int x, y, width, height;
};

// A rectangle in pixels, each of the four numbers converted on its own as the
// dialog manager does when it creates the controls of a template.
constexpr PixelRect dialogRectToPixels(int x, int y, int width, int height, DialogBaseUnits base) {
    return {dialogUnitsToPixelsX(x, base.x), dialogUnitsToPixelsY(y, base.y),
            dialogUnitsToPixelsX(width, base.x), dialogUnitsToPixelsY(height, base.y)};
}

constexpr PixelRect controlRectInPixels(const ControlTemplate& control, DialogBaseUnits base) {
    return dialogRectToPixels(control.x, control.y, control.width, control.height, base);
}

}  // namespace aurelune::ui
