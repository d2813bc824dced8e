/*
 * Compile-time ids that tie each slider, value label, band meter and check box to its item in the
 * dialog, for use with calls such as ws::sendItemMessage. A slider array and its label array share
 * an index, so one band number finds both. The numbers have to agree with the dialog template,
 * because a request finds its control by id alone.
 */
#pragma once
// Control ids of the configuration window, grouped by what they drive.
// Band arrays are indexed by band - 1 (band 1 is the lowest).

namespace aurelune::controls {

// The ids do not rise with the band, so look them up instead of adding to the first: band 1 is
// 1001, band 4 is 1000.
constexpr int kBandMaximumVolumeSlider[8] = {1001, 1003, 1006, 1000, 1004, 1005, 1002, 1007};
constexpr int kBandMaximumVolumeLabel[8] = {1022, 1030, 1031, 1050, 1051, 1052, 1053, 1059};
constexpr int kBandAttackSlider[8] = {1075, 1078, 1079, 1080, 1081, 1082, 1083, 1084};
constexpr int kBandAttackLabel[8] = {1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092};
constexpr int kBandDecaySlider[8] = {1093, 1095, 1096, 1097, 1098, 1099, 1100, 1101};
constexpr int kBandDecayLabel[8] = {1094, 1102, 1103, 1104, 1105, 1106, 1107, 1108};
// refreshMeters sends left, then right, for each band.
constexpr int kBandLeftMeter[8] = {1008, 1012, 1013, 1014, 1015, 1016, 1017, 1018};
constexpr int kBandRightMeter[8] = {1045, 1047, 1049, 1054, 1055, 1056, 1057, 1058};

constexpr int kSingleMaximumVolumeSlider = 1033, kSingleMaximumVolumeLabel = 1060;
constexpr int kSingleMaximumValueSlider = 1040, kSingleMaximumValueLabel = 1063;
constexpr int kSingleAttackSlider = 1041, kSingleAttackLabel = 1065;
constexpr int kSingleDecaySlider = 1042, kSingleDecayLabel = 1066;
constexpr int kPreAmplifierSlider = 1010, kPreAmplifierLabel = 1061;
constexpr int kPostAmplifierSlider = 1011, kPostAmplifierLabel = 1062;
constexpr int kImagePhaseSlider = 1032, kImagePhaseLabel = 1109;
constexpr int kImageWidthSlider = 1111, kImageWidthLabel = 1112;
constexpr int kExtraPhaseShiftSlider = 1037, kExtraPhaseShiftLabel = 1113;
constexpr int kMonoOrStereoSlider = 1071, kMonoOrStereoLabel = 1119;
// This slider has no label id beside it.
constexpr int kCpuUsageSlider = 1110;

// kSwitchBoxes pairs these eight ids with their settings flags.
constexpr int kStereoEnabledBox = 1036;
constexpr int kStereoDifferenceBox = 1070;
constexpr int kStereoDelayBox = 1044;
constexpr int kSingleEnabledBox = 1035;
constexpr int kSingleDifferenceBox = 1073;
constexpr int kMultiEnabledBox = 1034;
constexpr int kMultiDifferenceBox = 1072;
constexpr int kMultiDelayBox = 1046;

}  // namespace aurelune::controls
