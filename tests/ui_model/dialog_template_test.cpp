// The dialog template as the portable code sees it: frame, every control's
// kind, place and text, the band columns, and the template order.

#include "ui/dialog_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace aurelune::ui {
namespace {

using Kind = ControlKind;

// The control with this id, or the control without an id that has this
// text (those are unique among the controls without an id).
const ControlTemplate* lookUp(int id, const char* text) {
    // An id settles the search alone, and the text is ignored here. expectControl compares the
    // text afterwards, so a wrong label on a known id fails as a text mismatch, not as a missing
    // control.
    if (id != kNoControlId) return findControl(id);
    const ControlTemplate* found = nullptr;
    // The scan goes on after a hit so that a second match can turn the result into nullptr.
    // Controls with an id are passed over: "%" is the text of 1064 and also of a control without
    // an id, and a search by text finds just the latter.
    for (const ControlTemplate& control : kDialogControls) {
        if (control.id == kNoControlId && std::strcmp(control.text, text) == 0) {
            if (found != nullptr) return nullptr;  // ambiguous
            found = &control;
        }
    }
    return found;
}

// Names a control in failure messages. The quoted text is used where there is no id, because
// kNoControlId would read the same for all of those controls.
std::string describe(const ControlTemplate& control) {
    return control.id == kNoControlId ? "\"" + std::string(control.text) + "\""
                                      : std::to_string(control.id);
}

// These literals indirectly pin the compiled resource too: FrameHasTheToolWindowStylesAndFont
// takes the place, size, caption and font it expects from kDialogFrame.
TEST(DialogTemplate, FrameIsTheToolWindowOfTemplate101) {
    EXPECT_EQ(kDialogFrame.id, 101);
    EXPECT_EQ(kDialogFrame.x, 0);
    EXPECT_EQ(kDialogFrame.y, 0);
    EXPECT_EQ(kDialogFrame.width, 320);
    EXPECT_EQ(kDialogFrame.height, 409);
    // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(kDialogFrame.caption, "TONALITH - Orvandel");
    EXPECT_STREQ(kDialogFrame.fontName, "MS Sans Serif");
    EXPECT_EQ(kDialogFrame.fontPoints, 8);
    EXPECT_TRUE(kDialogFrame.hasCaption);
    EXPECT_TRUE(kDialogFrame.hasMinimizeBox);
    EXPECT_FALSE(kDialogFrame.hasSystemMenu) << "no system menu means no close button";
    EXPECT_TRUE(kDialogFrame.toolWindow);
    EXPECT_FALSE(kDialogFrame.visibleWhenCreated);
}

// Every control outside the band columns, as the layout tables give it.
struct FixedControl {
    int id;
    Kind kind;
    // In dialog units, not pixels; controlRectInPixels does the conversion.
    int x, y, width, height;
    const char* text;
};

constexpr int kNo = kNoControlId;

// Grouped by place on the dialog, not by template order, which expectedTemplateOrder holds. The 68
// rows here and the 8 x 8 band controls make up the 132 entries of the template. A row without an
// id is found by its text, so that text must stay unique among such controls.
const FixedControl kFixedControls[] = {
    // Top strip.
    {kNo, Kind::GroupBox, 3, 0, 91, 36, "Pre Amp"},
    {1010, Kind::SliderHorizontal, 7, 8, 66, 27, ""},
    {1061, Kind::ValueLabel, 70, 17, 21, 8, "1.00"},
    {kNo, Kind::GroupBox, 101, 0, 96, 36, "Post Amp"},
    {1011, Kind::SliderHorizontal, 104, 8, 69, 27, ""},
    {1062, Kind::ValueLabel, 171, 16, 21, 8, "1.00"},
    {1038, Kind::MeterHorizontal, 204, 3, 111, 8, ""},
    {1076, Kind::MeterHorizontal, 204, 11, 111, 8, ""},
    {1039, Kind::MeterHorizontal, 204, 23, 111, 8, ""},
    {1077, Kind::MeterHorizontal, 204, 31, 111, 8, ""},
    // Stereo image group.
    {kNo, Kind::GroupBox, 3, 39, 312, 76, "Stereo Image / Tessaphon"},
    {1036, Kind::CheckBox, 9, 49, 27, 10, "ON"},
    {1044, Kind::CheckBox, 47, 49, 71, 10, "ALWAYS DELAY"},
    {1070, Kind::CheckBox, 283, 49, 28, 10, "DIFF"},
    {1074, Kind::HiddenStatic, 257, 44, 20, 8, "NULL"},
    {1032, Kind::SliderHorizontal, 5, 60, 100, 27, ""},
    {1109, Kind::ValueLabel, 103, 66, 21, 8, "1.00"},
    {kNo, Kind::CaptionText, 106, 73, 20, 8, "phase"},
    {1111, Kind::SliderHorizontal, 5, 86, 100, 27, ""},
    {1112, Kind::ValueLabel, 103, 92, 21, 8, "1.00"},
    {kNo, Kind::CaptionText, 105, 99, 18, 8, "width"},
    {1037, Kind::SliderHorizontal, 130, 60, 98, 27, ""},
    {1113, Kind::ValueLabel, 230, 66, 17, 8, "-180"},
    {kNo, Kind::StaticCentre, 245, 60, 8, 8, "o"},
    {kNo, Kind::CaptionText, 230, 73, 18, 8, "angle"},
    {1071, Kind::SliderHorizontal, 186, 86, 98, 27, ""},
    {1119, Kind::ValueLabel, 286, 93, 17, 8, "50"},
    {kNo, Kind::StaticCentre, 302, 93, 8, 8, "%"},
    {kNo, Kind::CaptionText, 283, 100, 20, 8, "stereo"},
    {kNo, Kind::CaptionText, 298, 106, 14, 8, "only"},
    {1048, Kind::MeterHorizontal, 258, 62, 49, 10, ""},
    {1067, Kind::MeterHorizontal, 258, 73, 49, 10, ""},
    {1068, Kind::MeterHorizontal, 131, 88, 49, 10, ""},
    {1069, Kind::MeterHorizontal, 131, 99, 49, 10, ""},
    // Multiband group, outside the band columns.
    {kNo, Kind::GroupBox, 3, 118, 232, 288, "Multiband Compressor"},
    {1034, Kind::CheckBox, 9, 128, 27, 10, "ON"},
    {1046, Kind::CheckBox, 47, 128, 70, 10, "ALWAYS DELAY"},
    {1072, Kind::CheckBox, 202, 128, 28, 10, "DIFF"},
    {1043, Kind::StaticLeft, 121, 124, 77, 13, ""},
    {kNo, Kind::CaptionText, 12, 221, 26, 8, "soft limit"},
    {kNo, Kind::CaptionText, 12, 292, 56, 8, "up speed (attack)"},
    {kNo, Kind::CaptionText, 12, 350, 65, 8, "down speed (decay)"},
    // Singleband group.
    {kNo, Kind::GroupBox, 242, 118, 74, 288, "Singleband Compr."},
    {1035, Kind::CheckBox, 247, 128, 27, 10, "ON"},
    {1073, Kind::CheckBox, 283, 128, 28, 10, "DIFF"},
    {1040, Kind::SliderVertical, 245, 138, 28, 75, ""},
    {1063, Kind::ValueLabel, 244, 212, 26, 8, "100.00"},
    {1064, Kind::StaticCentre, 269, 212, 8, 8, "%"},
    {1033, Kind::SliderVertical, 280, 138, 28, 64, ""},
    {1060, Kind::ValueLabel, 284, 203, 21, 8, "1.00"},
    {kNo, Kind::CaptionText, 280, 211, 29, 8, "max amp"},
    {1041, Kind::SliderVertical, 245, 232, 29, 53, ""},
    {1065, Kind::ValueLabel, 244, 284, 29, 8, "1.00"},
    {1042, Kind::SliderVertical, 245, 304, 29, 39, ""},
    {1066, Kind::ValueLabel, 244, 342, 29, 8, "1.00"},
    {1019, Kind::MeterVertical, 253, 367, 12, 32, ""},
    {kNo, Kind::GroupBox, 276, 224, 40, 182, ""},
    {kNo, Kind::GroupBox, 284, 233, 32, 132, "CPU"},
    {kNo, Kind::StaticLeft, 290, 245, 20, 8, "HIGH"},
    {1110, Kind::SliderVertical, 286, 253, 29, 96, ""},
    {kNo, Kind::StaticLeft, 291, 350, 18, 8, "LOW"},
    {1020, Kind::PushButton, 284, 373, 32, 14, "LOAD..."},
    {1021, Kind::PushButton, 284, 392, 32, 14, "SAVE..."},
    {1114, Kind::StaticLeft, 307, 229, 9, 8, "    "},
    {1117, Kind::StaticLeft, 308, 229, 9, 8, "    "},
    {1115, Kind::StaticLeft, 277, 398, 8, 8, " "},
    {1116, Kind::StaticLeft, 308, 365, 9, 8, "    "},
    {1118, Kind::StaticLeft, 308, 386, 9, 8, "    "},
};

// Band b's ids: max-volume slider and label, attack slider and label, decay
// slider and label, left and right gain meter.
struct BandIds {
    // All eight members are ints and the rows of kBands fill them by position, so two swapped
    // columns still compile and show up only as failed comparisons.
    int maxVolume, maxVolumeLabel, attack, attackLabel, decay, decayLabel, leftMeter, rightMeter;
};

// One row per band, from left to right; the row's index gives the column's x. The ids follow no
// formula (the first sliders are 1001, 1003, 1006, 1000), which is why they are listed. The
// transparency test also relies on this row order.
const BandIds kBands[8] = {
    {1001, 1022, 1075, 1085, 1093, 1094, 1008, 1045},
    {1003, 1030, 1078, 1086, 1095, 1102, 1012, 1047},
    {1006, 1031, 1079, 1087, 1096, 1103, 1013, 1049},
    {1000, 1050, 1080, 1088, 1097, 1104, 1014, 1054},
    {1004, 1051, 1081, 1089, 1098, 1105, 1015, 1055},
    {1005, 1052, 1082, 1090, 1099, 1106, 1016, 1056},
    {1002, 1053, 1083, 1091, 1100, 1107, 1017, 1057},
    {1007, 1059, 1084, 1092, 1101, 1108, 1018, 1058},
};

// A missing control ends this function but not the caller's loop, since ASSERT only returns from
// the function it stands in. One run therefore reports every wrong row, and the lines below never
// use a null pointer.
void expectControl(const FixedControl& expected) {
    const ControlTemplate* control = lookUp(expected.id, expected.text);
    ASSERT_NE(control, nullptr) << "missing: id " << expected.id << " \"" << expected.text << "\"";
    EXPECT_EQ(control->kind, expected.kind) << describe(*control);
    EXPECT_EQ(control->x, expected.x) << describe(*control);
    EXPECT_EQ(control->y, expected.y) << describe(*control);
    EXPECT_EQ(control->width, expected.width) << describe(*control);
    EXPECT_EQ(control->height, expected.height) << describe(*control);
    EXPECT_STREQ(control->text, expected.text) << describe(*control);
}

TEST(DialogTemplate, FixedControlsHaveTheirKindPlaceAndText) {
    for (const FixedControl& expected : kFixedControls) expectControl(expected);
}

TEST(DialogTemplate, BandColumnsStartEvery28UnitsFrom7) {
    for (int b = 1; b <= 8; ++b) {
        SCOPED_TRACE("band " + std::to_string(b));
        const BandIds& ids = kBands[b - 1];
        // Band 1 starts at 7, band 2 at 35 and band 8 at 7 + 28 * 7 = 203.
        int x = 7 + 28 * (b - 1);
        // Each entry is looked up by id, so the order inside the column is free. The sliders are
        // 29 wide on a step of 28 and so reach one unit into the next column: band 1 ends at 36,
        // band 2 starts at 35. The meters cover x + 4 to x + 14 and x + 14 to x + 24, touching
        // without overlap.
        const FixedControl column[] = {
            {ids.maxVolume, Kind::SliderVertical, x, 138, 29, 75, ""},
            {ids.maxVolumeLabel, Kind::ValueLabel, x, 212, 28, 8, "1.00"},
            {ids.attack, Kind::SliderVertical, x, 232, 29, 53, ""},
            {ids.attackLabel, Kind::ValueLabel, x, 284, 28, 8, "1.00"},
            {ids.decay, Kind::SliderVertical, x, 304, 29, 39, ""},
            {ids.decayLabel, Kind::ValueLabel, x, 342, 28, 8, "1.00"},
            {ids.leftMeter, Kind::MeterVertical, x + 4, 367, 10, 32, ""},
            {ids.rightMeter, Kind::MeterVertical, x + 14, 367, 10, 32, ""},
        };
        for (const FixedControl& expected : column) expectControl(expected);
    }
}

TEST(DialogTemplate, TablesAccountForEveryControlOnce) {
    // A set of addresses, so two rows that name the same control count once and leave the total
    // short.
    std::set<const ControlTemplate*> found;
    for (const FixedControl& expected : kFixedControls)
        found.insert(lookUp(expected.id, expected.text));
    for (const BandIds& band : kBands) {
        for (int id : {band.maxVolume, band.maxVolumeLabel, band.attack, band.attackLabel,
                       band.decay, band.decayLabel, band.leftMeter, band.rightMeter}) {
            found.insert(findControl(id));
        }
    }
    // Failed lookups, missing or ambiguous, all land on the one null entry. Left in, it would
    // count as a control and could hide a missing one.
    found.erase(nullptr);
    // With duplicates merged and null removed, equality means that no template entry is left
    // without a row: 68 + 64 = 132. A control added to the template fails here until a row is
    // added above.
    EXPECT_EQ(found.size(), kDialogControlCount);
    // Other tests use the constant as the bound for indexing kDialogControls, so it must match the
    // real length of the array.
    EXPECT_EQ(std::size(kDialogControls), kDialogControlCount);
}

TEST(DialogTemplate, OnlyTheHiddenStaticIsInvisibleAndOnlyItAndCaptionsDisabled) {
    for (const ControlTemplate& control : kDialogControls) {
        // The flags are compared for equality with the rule, so the test fails both when 1074 is
        // visible and when some other control is not. The same holds for the disabled state below.
        bool hidden = control.id == 1074;
        EXPECT_EQ(control.visible, !hidden) << describe(control);
        bool grey = hidden || control.kind == Kind::CaptionText;
        EXPECT_EQ(control.enabled, !grey) << describe(control);
    }
    // Must be fatal, because the next line dereferences the result.
    ASSERT_NE(findControl(1074), nullptr);
    EXPECT_EQ(textAlignment(findControl(1074)->kind), TextAlignment::Left);
}

TEST(DialogTemplate, OnlyTheBandMaximumVolumeSlidersAreTransparent) {
    // Collected in template order and compared as a sequence, so the eight sliders must also stand
    // in band order. A transparent control without an id would add kNoControlId and fail the
    // comparison.
    std::vector<int> transparent;
    for (const ControlTemplate& control : kDialogControls) {
        if (control.transparent) transparent.push_back(control.id);
    }
    std::vector<int> expected;
    for (const BandIds& band : kBands) expected.push_back(band.maxVolume);
    EXPECT_EQ(transparent, expected);
}

TEST(DialogTemplate, KindsGiveClassOrientationTabStopAndAlignment) {
    struct Case {
        Kind kind;
        ControlClass controlClass;
        bool vertical;
        bool tabStop;
        TextAlignment alignment;
    };
    // StaticLeft and HiddenStatic agree in all four answers. What separates them is the visible
    // and enabled state, which the test of 1074 and expectedFor cover.
    const Case cases[] = {
        {Kind::SliderHorizontal, ControlClass::Trackbar, false, true, TextAlignment::Left},
        {Kind::SliderVertical, ControlClass::Trackbar, true, true, TextAlignment::Left},
        {Kind::MeterHorizontal, ControlClass::ProgressBar, false, false, TextAlignment::Left},
        {Kind::MeterVertical, ControlClass::ProgressBar, true, false, TextAlignment::Left},
        {Kind::CheckBox, ControlClass::Button, false, true, TextAlignment::Left},
        {Kind::PushButton, ControlClass::Button, false, true, TextAlignment::Left},
        {Kind::GroupBox, ControlClass::Button, false, false, TextAlignment::Left},
        {Kind::ValueLabel, ControlClass::Static, false, false, TextAlignment::Centre},
        {Kind::CaptionText, ControlClass::Static, false, false, TextAlignment::Right},
        {Kind::StaticLeft, ControlClass::Static, false, false, TextAlignment::Left},
        {Kind::StaticCentre, ControlClass::Static, false, false, TextAlignment::Centre},
        {Kind::HiddenStatic, ControlClass::Static, false, false, TextAlignment::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(controlClass(c.kind), c.controlClass);
        EXPECT_EQ(isVertical(c.kind), c.vertical);
        EXPECT_EQ(hasTabStop(c.kind), c.tabStop);
        EXPECT_EQ(textAlignment(c.kind), c.alignment);
    }
}

// The template order, written out entry by entry: ids, or the text of the
// controls without an id.
struct OrderEntry {
    int id;
    const char* text;
};

// Builds the list by appending, so the sequence of calls below is itself the expected data; moving
// a line changes what the test demands.
std::vector<OrderEntry> expectedTemplateOrder() {
    std::vector<OrderEntry> order;
    auto ids = [&order](std::initializer_list<int> list) {
        // The empty text is a filler: the order test compares text only for entries without an id.
        for (int id : list) order.push_back({id, ""});
    };
    auto text = [&order](const char* t) { order.push_back({kNoControlId, t}); };

    // The maximum volume sliders of bands 1 to 8 take positions 0 to 7, which is why
    // controlIndex(1001) is 0.
    ids({1001, 1003, 1006, 1000, 1004, 1005, 1002, 1007});
    ids({1010, 1011});
    // Left gain meters of all eight bands; the right ones follow in the next call.
    ids({1008, 1012, 1013, 1014, 1015, 1016, 1017, 1018});
    ids({1045, 1047, 1049, 1054, 1055, 1056, 1057, 1058});
    ids({1033, 1060});
    text("Multiband Compressor");
    ids({1034});
    text("Singleband Compr.");
    ids({1035});
    text("Pre Amp");
    text("Stereo Image / Tessaphon");
    ids({1036, 1061});
    text("Post Amp");
    ids({1062, 1038, 1076, 1039, 1077, 1019, 1040, 1041, 1042, 1043, 1044, 1046, 1074});
    ids({1075, 1078, 1079, 1080, 1081, 1082, 1083, 1084});
    ids({1093, 1095, 1096, 1097, 1098, 1099, 1100, 1101});
    ids({1032, 1110});
    text("LOW");
    text("HIGH");
    ids({1111});
    text("phase");
    text("width");
    ids({1048, 1067, 1068, 1069, 1070, 1037, 1071});
    text("angle");
    text("only");
    text("");  // the empty group box
    ids({1114, 1117, 1115, 1116, 1118, 1020, 1021});
    text("CPU");
    text("stereo");
    text("max amp");
    // The attack labels are split: bands 4 to 8 stand here, after the singleband label 1065, while
    // bands 1 to 3 (1085 to 1087) come near the end.
    ids({1065, 1088, 1089, 1090, 1091, 1092});
    ids({1066, 1094, 1102, 1103, 1104, 1105, 1106, 1107, 1108});
    // Maximum volume labels of bands 2 to 8; band 1's label, 1022, comes later on its own.
    ids({1030, 1031, 1050, 1051, 1052, 1053, 1059});
    ids({1063, 1064, 1109, 1112, 1113});
    text("o");
    text("soft limit");
    ids({1022});
    text("up speed (attack)");
    ids({1085, 1086, 1087});
    text("down speed (decay)");
    ids({1119});
    text("%");
    ids({1072, 1073});
    return order;
}

TEST(DialogTemplate, ControlsAreInTemplateOrder) {
    std::vector<OrderEntry> order = expectedTemplateOrder();
    // Fatal, since the loop indexes kDialogControls by the length of the expected list.
    ASSERT_EQ(order.size(), kDialogControlCount);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ControlTemplate& control = kDialogControls[i];
        SCOPED_TRACE("template position " + std::to_string(i) + ", found " + describe(control));
        EXPECT_EQ(control.id, order[i].id);
        // Controls without an id all pass the comparison above with the same value, so only the
        // text tells which one stands here.
        if (order[i].id == kNoControlId) {
            EXPECT_STREQ(control.text, order[i].text);
        }
    }
}

TEST(DialogTemplate, LookupByIdFindsTheControlAndNothingElse) {
    ASSERT_NE(findControl(1010), nullptr);
    EXPECT_EQ(findControl(1010)->kind, Kind::SliderHorizontal);
    // First and last position: 1001 opens the template and 1073 closes it, at 132 - 1 = 131.
    EXPECT_EQ(controlIndex(1001), 0);
    EXPECT_EQ(controlIndex(1073), 131);
    EXPECT_EQ(&kDialogControls[controlIndex(1044)], findControl(1044));
    // Group boxes and captions share kNoControlId; nothing addresses them.
    EXPECT_EQ(findControl(kNoControlId), nullptr);
    // The ids in use run from 1000 to 1119, so 999 and 1120 are the nearest misses on either side.
    EXPECT_EQ(findControl(0), nullptr);
    EXPECT_EQ(findControl(999), nullptr);
    EXPECT_EQ(findControl(1120), nullptr);
}

TEST(DialogUnits, ConvertAsTheDialogManagerDoes) {
    struct Case {
        // The expected value is units * base / divisor, rounded to the nearest pixel: 409 * 13 / 8
        // = 5317 / 8 = 664.625, which gives 665.
        int units, base, divisor, pixels;
    };
    // MS Sans Serif 8 at 96 dpi has base units 6 x 13.
    const Case cases[] = {
        {320, 6, 4, 480},
        {409, 13, 8, 665},  // 664.625 rounds up
        {1, 13, 8, 2},
        {3, 6, 4, 5},  // 4.5: halves away from zero
        {-3, 6, 4, -5},
        {0, 6, 4, 0},
        {4, 7, 4, 7},
        {5, 13, 8, 8},  // 8.125 rounds down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " * " + std::to_string(c.base) + " / " +
                     std::to_string(c.divisor));
        // The divisor also picks the function: a horizontal dialog unit is a quarter of the base
        // width, a vertical one an eighth of the base height.
        int pixels = c.divisor == 4 ? dialogUnitsToPixelsX(c.units, c.base)
                                    : dialogUnitsToPixelsY(c.units, c.base);
        EXPECT_EQ(pixels, c.pixels);
    }
    // A zero divisor yields -1 instead of a division, as the Win32 MulDiv does.
    EXPECT_EQ(mulDiv(7, 3, 0), -1);
}

// The expected values are those of (width / 26 + 1) / 2 in whole numbers: 286 gives 11 and then 12
// / 2 = 6, while 260 gives 10 and then 11 / 2 = 5.
TEST(DialogUnits, BaseUnitXIsHalfTheAlphabetWidthOver26Rounded) {
    EXPECT_EQ(dialogBaseUnitX(286), 6);  // 11 per pair of letters
    EXPECT_EQ(dialogBaseUnitX(260), 5);  // 10: rounds up
    EXPECT_EQ(dialogBaseUnitX(259), 5);  // 9.96: 9 by division, then (9 + 1) / 2
}

// Width and height are converted by themselves, not as the distance between converted edges. Here
// the right side lands on 11 + 44 = 55, whereas converting the edge 7 + 29 = 36 would give 54.
TEST(DialogUnits, ControlRectangleConvertsEachNumberOnItsOwn) {
    const ControlTemplate* slider = findControl(1001);  // 7, 138, 29, 75
    ASSERT_NE(slider, nullptr);
    PixelRect rect = controlRectInPixels(*slider, DialogBaseUnits{6, 13});
    EXPECT_EQ(rect.x, 11);        // 10.5
    EXPECT_EQ(rect.y, 224);       // 224.25
    EXPECT_EQ(rect.width, 44);    // 43.5
    EXPECT_EQ(rect.height, 122);  // 121.875
}

}  // namespace
}  // namespace aurelune::ui
