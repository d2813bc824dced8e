#pragma once
// The settings file: every field of ProcessorSettings as one key of an INI
// file, 43 keys in four sections ("Common", "Singleband Compressor",
// "Multiband Compressor", "Stereo"). Numbers are plain decimal, rounded to ten
// places; flags are "0" or "1"; the decay speeds appear as 101 - D, the
// percentage the window shows. Band slot 0 has no key.
//
// Loading goes file -> storedSettings -> liveSettings and saving goes
// liveSettings -> storedSettings -> file. A missing file, section or key, or a
// key with an empty value, leaves its field as it was; a file that cannot be
// written makes the save do nothing. Nothing is reported either way.

namespace aurelune {

// copyLiveToStored, readSettingsFile, copyStoredToLive.
void loadSettings(const char* path);

// copyLiveToStored, writeSettingsFile.
void saveSettings(const char* path);

// Reads every key into storedSettings.
void readSettingsFile(const char* path);

// Writes every key from storedSettings, in the file's fixed order, as one
// change of the file (profile::writeTexts), starting from the file as it is
// on disk.
void writeSettingsFile(const char* path);

// Writes one value under section/key, rounded to ten decimals half away from
// zero, without an exponent and without trailing zeros ("0.000015", "-0.5",
// "8190"). A non-finite value is not written; the key keeps what it had.
void writeNumber(const char* section, const char* key, double value, const char* path);

}  // namespace aurelune
