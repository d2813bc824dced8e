#pragma once
// The settings file: every field of ProcessorSettings as one key of an INI
// file, 43 keys in four sections ("Common", "Singleband Compressor",
// "Multiband Compressor", "Stereo"), as settings/parameter_table.h lists them.
// Numbers are plain decimal, rounded to ten places; flags are "0" or "1"; the
// decay speeds appear as 101 - D, the percentage the window shows. Band slot 0
// has no key.
//
// The delivery stage's four keys (section "Delivery", settings/
// delivery_settings.h) are read by a load like the others; a save never
// writes them (the file keeps what it has there), so only a hand-edited file
// or a preset turns the stage on.
//
// A load goes file -> staging record -> the record given, and a save goes the
// record given -> staging record -> file. A load reads the file once and takes
// every key from that one text, so it is all or nothing: a missing section or
// key, or a key with an empty value, leaves its field as it was, and a file
// that is missing or cannot be read leaves the whole record as it was. A save
// is one change of the file, which on Linux is made whole or not at all. Both
// tell what became of the file; the plug-in's own entries have no one to tell
// (a missing or unreadable file is the defaults at init, as the player knows
// it), the command-line host refuses to run on a file it could not read.

#include <optional>

#include "settings/file_status.h"
#include "settings/parameter_table.h"
#include "settings/processor_settings.h"

namespace aurelune {

namespace profile {
class Snapshot;
}

// Copies `settings` into a staging record, reads the file into that, and
// copies it back: a key the file lacks leaves its field as it was. When the
// file is missing or could not be read (the status says which), `settings`
// is not touched at all.
FileStatus loadSettings(ProcessorSettings& settings, const char* path);

// Copies `settings` into a staging record and writes that. Done when the file
// holds every key.
FileStatus saveSettings(const ProcessorSettings& settings, const char* path);

// The values of a key a load takes. A number outside (a hand-edited file;
// the window never writes one) is not read, like a non-finite one: the field
// keeps its value. Most keys take every finite number.
struct ReadableRange {
    double minimum;
    double maximum;
};
ReadableRange readableRange(const Parameter& parameter);

// What a load sets `parameter` to from the value text `text`, in the
// record's terms (a decay speed as D), or nothing when it leaves the field
// as it is (an empty text, a number that is not finite or not readable).
std::optional<double> valueRead(const Parameter& parameter, const char* text);

// Reads every key of one reading of the file into `stored`, in the load's
// order; a reading that is not done leaves `stored` as it is.
void readSettingsFile(ProcessorSettings& stored, const profile::Snapshot& file);

// Reads the file once and every key from that: readSettingsFile above.
FileStatus readSettingsFile(ProcessorSettings& stored, const char* path);

// Writes every key from `stored`, in the file's fixed order, as one change of
// the file (profile::writeTexts), starting from the file as it is on disk.
FileStatus writeSettingsFile(const ProcessorSettings& stored, const char* path);

// Writes one value under section/key, rounded to ten decimals half away from
// zero, without an exponent and without trailing zeros ("0.000015", "-0.5",
// "8190"). A non-finite value is not written; the key keeps what it had.
FileStatus writeNumber(const char* section, const char* key, double value, const char* path);

}  // namespace aurelune
