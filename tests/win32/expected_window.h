#pragma once
// What the configuration window must show, worked out independently of the
// plug-in's code: each slider position, range and label below was computed
// by hand (in a few lines of Python, double precision throughout) from the
// default parameters and the scale of each slider: position
// trunc(100 * (s - u) + 0.5) for inverted sliders, trunc(100 * u + 0.5)
// otherwise; labels truncate; the attack sliders use the cube law; the decay
// sliders the single-precision 0.01.

#include <cstddef>

namespace aurelune::win32test {

struct ExpectedSlider {
    int id;
    int rangeMax;
    int position;
    int tickFrequency;
};

struct ExpectedLabel {
    int id;
    const char* text;
};

// Right after the window opens with the built-in defaults.
inline constexpr ExpectedSlider kSlidersAtOpen[] = {
    // Band maximum volumes 7980, 5460, 4200, 3570, 3150, 3150, 4200, 1050.
    {1001, 1000, 202, 100}, {1003, 1000, 454, 100}, {1006, 1000, 580, 100},
    {1000, 1000, 643, 100}, {1004, 1000, 685, 100}, {1005, 1000, 685, 100},
    {1002, 1000, 580, 100}, {1007, 1000, 895, 100},
    {1033, 1000, 800, 100},    // singleMaximumVolume 2.0
    {1040, 10000, 2370, 1000}, // singleMaximumValue 25000
    {1041, 10000, 3969, 1000}, // singleAttackSpeed 1.5e-05
    // Band attack speeds.
    {1075, 10000, 3625, 1000}, {1078, 10000, 3001, 1000}, {1079, 10000, 2640, 1000},
    {1080, 10000, 2361, 1000}, {1081, 10000, 2223, 1000}, {1082, 10000, 2540, 1000},
    {1083, 10000, 2733, 1000}, {1084, 10000, 3293, 1000},
    // Decay speeds 25 everywhere: position D - 1.
    {1042, 100, 24, 100},
    {1093, 100, 24, 100}, {1095, 100, 24, 100}, {1096, 100, 24, 100}, {1097, 100, 24, 100},
    {1098, 100, 24, 100}, {1099, 100, 24, 100}, {1100, 100, 24, 100}, {1101, 100, 24, 100},
    {1010, 1000, 100, 100},  // preAmplifier 1.0
    {1011, 1000, 100, 100},  // postAmplifier 1.0
    {1032, 1000, 0, 100},    // imagePhaseAmplifier 0.0
    {1111, 1000, 100, 100},  // imageWidthAmplifier 1.0
    {1037, 200, 100, 100},   // extraPhaseShift 0.0
    {1071, 200, 100, 100},   // monoOrStereoOnly 0.0
    {1110, 100, 0, 100},     // cpuUsage 1.0, at the top ("HIGH")
};

inline constexpr ExpectedLabel kLabelsAtOpen[] = {
    {1022, "7.98"}, {1030, "5.46"}, {1031, "4.20"}, {1050, "3.57"},
    {1051, "3.15"}, {1052, "3.15"}, {1053, "4.20"}, {1059, "1.05"},
    {1060, "2.00"}, {1063, "76.29"}, {1065, ".000015"},
    {1085, ".00001"}, {1086, ".00003"}, {1087, ".00005"}, {1088, ".00007"},
    {1089, ".00009"}, {1090, ".00005"}, {1091, ".00004"}, {1092, ".00002"},
    {1066, " 76%"},
    {1094, " 76%"}, {1102, " 76%"}, {1103, " 76%"}, {1104, " 76%"},
    {1105, " 76%"}, {1106, " 76%"}, {1107, " 76%"}, {1108, " 76%"},
    {1061, "1.00"}, {1062, "1.00"}, {1109, "0.00"}, {1112, "1.00"},
    {1113, "0  "}, {1119, "0  "},
};

// The first scroll message re-reads every slider. Values that no position
// stands for move to their slider's value: singleMaximumValue 25000 becomes
// 25001 (position and label stay), the attack speeds move to the cube-law
// value of their position, and two attack labels change with them. Every
// slider keeps its position.
inline constexpr ExpectedLabel kLabelChangesAfterOneScroll[] = {
    {1065, ".000014"},  // 1.5e-05 -> 1.4993985696086843e-05
    {1090, ".00006"},   // band 6: 6.0e-05 -> 6.00237...e-05
};

// Check boxes and their state at the defaults.
struct ExpectedBox {
    int id;
    bool checked;
};
inline constexpr ExpectedBox kBoxesAtOpen[] = {
    {1036, true},  {1070, false}, {1044, true}, {1035, true},
    {1073, false}, {1034, true},  {1072, false}, {1046, true},
};

// Control ids by window class, from the control lists of the window.
inline constexpr int kTrackbarIds[] = {
    1001, 1003, 1006, 1000, 1004, 1005, 1002, 1007, 1010, 1011, 1033, 1040,
    1041, 1042, 1075, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1093, 1095,
    1096, 1097, 1098, 1099, 1100, 1101, 1032, 1111, 1037, 1071, 1110,
};
inline constexpr int kProgressIds[] = {
    1038, 1076, 1039, 1077, 1048, 1067, 1068, 1069, 1019, 1008, 1045, 1012, 1047,
    1013, 1049, 1014, 1054, 1015, 1055, 1016, 1056, 1017, 1057, 1018, 1058,
};
inline constexpr int kCheckBoxIds[] = {1036, 1044, 1070, 1034, 1046, 1072, 1035, 1073};
inline constexpr int kPushButtonIds[] = {1020, 1021};
// 35 trackbars, 25 progress bars, 17 buttons (8 check boxes, 2 push buttons,
// 7 group boxes) and 55 statics.
inline constexpr int kButtonCount = 17;
inline constexpr int kStaticCount = 55;

// The settings file as the window writes it when it opens with the
// defaults, through the system's profile functions into a new file: each
// section line followed by its keys, no blank lines, Windows line ends.
inline constexpr const char kSettingsFileAtOpen[] =
    "[Common]\r\n"
    "Pre amplifier=1\r\n"
    "Post amplifier=1\r\n"
    "CPU usage=1\r\n"
    "[Singleband Compressor]\r\n"
    "Enabled=1\r\n"
    "Difference=0\r\n"
    "Maximum volume=2\r\n"
    "Maximum value=25000\r\n"
    "Attack speed=0.000015\r\n"
    "Decay speed=76\r\n"
    "[Multiband Compressor]\r\n"
    "Enabled=1\r\n"
    "Difference=0\r\n"
    "Delay enabled=1\r\n"
    "Maximum volume - Band 1=7980\r\n"
    "Maximum volume - Band 2=5460\r\n"
    "Maximum volume - Band 3=4200\r\n"
    "Maximum volume - Band 4=3570\r\n"
    "Maximum volume - Band 5=3150\r\n"
    "Maximum volume - Band 6=3150\r\n"
    "Maximum volume - Band 7=4200\r\n"
    "Maximum volume - Band 8=1050\r\n"
    "Attack speed - Band 1=0.00002\r\n"
    "Attack speed - Band 2=0.000036\r\n"
    "Attack speed - Band 3=0.0000533333\r\n"
    "Attack speed - Band 4=0.000075\r\n"
    "Attack speed - Band 5=0.00009\r\n"
    "Attack speed - Band 6=0.00006\r\n"
    "Attack speed - Band 7=0.000048\r\n"
    "Attack speed - Band 8=0.000027\r\n"
    "Decay speed - Band 1=76\r\n"
    "Decay speed - Band 2=76\r\n"
    "Decay speed - Band 3=76\r\n"
    "Decay speed - Band 4=76\r\n"
    "Decay speed - Band 5=76\r\n"
    "Decay speed - Band 6=76\r\n"
    "Decay speed - Band 7=76\r\n"
    "Decay speed - Band 8=76\r\n"
    "[Stereo]\r\n"
    "Enabled=1\r\n"
    "Delay enabled=1\r\n"
    "Difference=0\r\n"
    "Image phase amplifier=0\r\n"
    "Image width amplifier=1\r\n"
    "Extra phase shift=0\r\n"
    "Mono or stereo only=0\r\n";

// Lines of the file that the first scroll message changes (everything else
// stays as at opening).
struct ExpectedKey {
    const char* before;
    const char* after;
};
inline constexpr ExpectedKey kSettingsChangesAfterOneScroll[] = {
    {"Maximum value=25000", "Maximum value=25001"},
    {"Attack speed=0.000015", "Attack speed=0.000014994"},
    {"Attack speed - Band 1=0.00002", "Attack speed - Band 1=0.0000199931"},
    {"Attack speed - Band 3=0.0000533333", "Attack speed - Band 3=0.0000533486"},
    {"Attack speed - Band 4=0.000075", "Attack speed - Band 4=0.0000749822"},
    {"Attack speed - Band 5=0.00009", "Attack speed - Band 5=0.0000900294"},
    {"Attack speed - Band 6=0.00006", "Attack speed - Band 6=0.0000600237"},
    {"Attack speed - Band 7=0.000048", "Attack speed - Band 7=0.000047987"},
    {"Attack speed - Band 8=0.000027", "Attack speed - Band 8=0.0000270043"},
};

// The about box, line by line; lines 1, 2 and 11 (the product line, the
// subtitle and the web address) only have to be there.
inline constexpr std::size_t kAboutLineCount = 11;
inline constexpr const char* kAboutFixedLines[] = {
    "--------------------------------",      // line 3
    "Advantages of Tessaphon:",
    "  - Much better stereo to mono",
    "    conversion: Much fuller sound",
    "    with almost no distortion",
    "  - Better sound quality in low",
    "    bitrate stereo MP3s",
    "--------------------------------",      // line 10
};

}  // namespace aurelune::win32test
