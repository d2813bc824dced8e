#pragma once
// The settings file: every field of ProcessorSettings as one key of an INI
// file, 43 keys in four sections ("Common", "Singleband Compressor",
// "Multiband Compressor", "Stereo"), as settings/parameter_table.h lists them.
// Numbers are plain decimal, rounded to ten places; flags are "0" or "1"; the
// decay speeds appear as 101 - D, the percentage the window shows. Band slot 0
// has no key.
//
// A load goes file -> staging record -> the record given, and a save goes the
// record given -> staging record -> file. A missing file, section or key, or a
// key with an empty value, leaves its field as it was; a file that cannot be
// written makes the save do nothing. Nothing is reported either way.

#include "settings/processor_settings.h"

namespace aurelune {

// Copies `settings` into a staging record, reads the file into that, and
// copies it back: a key the file lacks leaves its field as it was.
void loadSettings(ProcessorSettings& settings, const char* path);

// Copies `settings` into a staging record and writes that.
void saveSettings(const ProcessorSettings& settings, const char* path);

// Reads every key into `stored`, in the load's order.
void readSettingsFile(ProcessorSettings& stored, const char* path);

// Writes every key from `stored`, in the file's fixed order, as one change of
// the file (profile::writeTexts), starting from the file as it is on disk.
void writeSettingsFile(const ProcessorSettings& stored, const char* path);

// Writes one value under section/key, rounded to ten decimals half away from
// zero, without an exponent and without trailing zeros ("0.000015", "-0.5",
// "8190"). A non-finite value is not written; the key keeps what it had.
void writeNumber(const char* section, const char* key, double value, const char* path);

}  // namespace aurelune
