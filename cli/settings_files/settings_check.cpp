#include "cli/settings_files/settings_check.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "cli/base/cli_error.h"
#include "cli/settings_files/parameter_text.h"
#include "cli/settings_files/settings_file_errors.h"
#include "platform/linux/file_replace.h"
#include "platform/linux/ini_document.h"
#include "platform/linux/text_encoding.h"
#include "settings/delivery_settings.h"
#include "settings/number_text.h"
#include "settings/parameter_table.h"
#include "settings/profile.h"
#include "settings/settings_file.h"

namespace aurelune::cli {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to ASCII case, as the plug-in's reader has it.
std::string folded(const std::string& name) {
    std::string result = name;
    for (char& c : result) c = lowerAscii(c);
    return result;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign and decimal digits, nothing else: what a flag should be.
bool isWholeNumberText(const std::string& text) {
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

// A plain decimal number, optionally with an exponent, nothing around it.
bool isNumberText(const std::string& text) {
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        if (i == exponentStart) return false;
    }
    return i == text.size();
}

// The delivery stage's keys in the table's terms, for the same checks: the
// flag and three numbers whose range is what a load takes.
const std::vector<Parameter>& deliveryParameters() {
    static const std::vector<Parameter> rows = [] {
        std::vector<Parameter> r;
        for (const DeliveryParameter& d : kDeliveryParameters) {
            Parameter p{};
            p.section = kDeliverySection;
            p.key = d.key;
            p.member = "";
            p.kind = d.number == nullptr ? ParameterKind::Flag : ParameterKind::Number;
            p.minimum = d.minimum;
            p.maximum = d.maximum;
            p.defaultValue = d.defaultValue;
            p.unit = d.unit;
            p.meaning = d.meaning;
            r.push_back(p);
        }
        return r;
    }();
    return rows;
}

bool isDelivery(const Parameter& parameter) { return parameter.section == kDeliverySection; }

const Parameter* findParameter(const std::string& section, const std::string& key) {
    for (const Parameter& parameter : kParameters)
        if (folded(parameter.section) == section && folded(parameter.key) == key) return &parameter;
    for (const Parameter& parameter : deliveryParameters())
        if (folded(parameter.section) == section && folded(parameter.key) == key) return &parameter;
    return nullptr;
}

bool isKnownSection(const std::string& section) {
    for (const Parameter& parameter : kParameters)
        if (folded(parameter.section) == section) return true;
    return folded(kDeliverySection) == section;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// " is outside 0 ... 1, the values the plug-in reads", or for a range open
// at the top " is below 1, the least value the plug-in reads".
std::string outsideOf(const ReadableRange& range) {
    if (!std::isfinite(range.maximum))
        return " is below " + formatTenDecimals(range.minimum) + ", the least value the plug-in reads";
    return " is outside " + formatTenDecimals(range.minimum) + " ... " +
           formatTenDecimals(range.maximum) + ", the values the plug-in reads";
}

// What the plug-in makes of a value it reads, or an empty text when the
// value reads as written and lies in the window's range.
std::string valueWarning(const Parameter& parameter, const std::string& value) {
    if (parameter.kind == ParameterKind::Flag) {
        if (isWholeNumberText(value)) return std::string();
        const unsigned flag = parseFlag(value.c_str());
        return quoted(value) + " is not 0 or 1; the plug-in reads it as " + std::to_string(flag) +
               (flag != 0 ? " (on)" : " (off)");
    }
    const double number = parseNumber(value.c_str());
    if (!isNumberText(value)) {
        if (!std::isfinite(number))
            return quoted(value) + " is not a finite number; the plug-in keeps the value in force";
        return quoted(value) + " is not a number; the plug-in reads it as " + formatTenDecimals(number);
    }
    if (!std::isfinite(number))
        return quoted(value) + " is beyond the range of numbers; the plug-in keeps the value in force";
    // Values the signal path would not survive are not loaded at all.
    const ReadableRange readable = readableRange(parameter);
    if (number < readable.minimum || number > readable.maximum)
        return quoted(value) + outsideOf(readable) +
               "; it is not read: the value in force stays, the default " +
               fileValueText(parameter, parameter.defaultValue) + " when the plug-in starts";
    // A decay speed's file value is 101 - D, over the same 1 ... 100 as D.
    if (isDelivery(parameter) && (number < parameter.minimum || number > parameter.maximum)) {
        return quoted(value) + " is outside " + formatTenDecimals(parameter.minimum) + " ... " +
               formatTenDecimals(parameter.maximum) + "; the plug-in keeps the value in force";
    }
    if (number < parameter.minimum || number > parameter.maximum) {
        const std::string outside = quoted(value) + " is outside " +
                                    formatTenDecimals(parameter.minimum) + " ... " +
                                    formatTenDecimals(parameter.maximum) + ", the range the window gives";
        if (parameter.kind == ParameterKind::DecaySpeed)
            return outside + "; the plug-in limits it to that range";
        return outside + "; the plug-in takes it as it is";
    }
    return std::string();
}

}  // namespace

std::vector<std::string> settingsFileWarnings(const std::string& text) {
    std::vector<std::string> warnings;
    auto warn = [&warnings](int line, const std::string& what) {
        warnings.push_back("line " + std::to_string(line) + ": " + what);
    };

    std::set<std::string> sectionsSeen;
    std::set<std::pair<std::string, std::string>> keysSeen;
    std::string section;  // folded; empty before the first section line
    bool sectionRead = false;  // the plug-in reads the keys of this section
    std::string sectionName;   // as written

    // A UTF-16 file is read as its text, as the plug-in reads it.
    for (const ini::Entry& entry : ini::entries(ini::decodeText(text).text)) {
        const int line = entry.lineNumber;
        if (entry.kind == ini::Entry::Kind::section) {
            section = folded(entry.name);
            sectionName = entry.name;
            sectionRead = false;
            if (!isKnownSection(section)) {
                warn(line, "unknown section [" + entry.name + "]; its keys are not read");
            } else if (!sectionsSeen.insert(section).second) {
                warn(line, "[" + entry.name + "] again; only the first [" + entry.name +
                               "] is read, not the keys below this line");
            } else {
                sectionRead = true;
            }
            continue;
        }
        if (entry.kind != ini::Entry::Kind::key) continue;
        if (entry.name[0] == ';' || entry.name[0] == '#') continue;  // a comment
        if (section.empty()) {
            warn(line, quoted(entry.name) + " is outside any section; it is not read");
            continue;
        }
        if (!sectionRead) continue;  // said at the section line
        if (!entry.hasValue) {
            warn(line, quoted(entry.name) + " is no key=value line; it is not read");
            continue;
        }
        const Parameter* parameter = findParameter(section, folded(entry.name));
        if (parameter == nullptr) {
            warn(line, "unknown key " + quoted(entry.name) + " in [" + sectionName + "]; it is not read");
            continue;
        }
        if (!keysSeen.insert({section, folded(entry.name)}).second) {
            warn(line, quoted(entry.name) + " again in [" + sectionName + "]; only the first is read");
            continue;
        }
        if (entry.value.empty()) continue;  // leaves the value in force, as documented
        // The plug-in reads at most the first 31 characters of a value.
        constexpr std::size_t kReadable = profile::kValueCapacity - 1;
        std::string value = entry.value;
        if (value.size() > kReadable) {
            value.resize(kReadable);
            warn(line, quoted(entry.name) + " has a value longer than " + std::to_string(kReadable) +
                           " characters; the plug-in reads only " + quoted(value));
        }
        const std::string problem = valueWarning(*parameter, value);
        if (!problem.empty()) warn(line, entry.name + ": " + problem);
    }
    return warnings;
}

void requireSettingsText(const std::string& path, const std::string& text) {
    const std::string decoded = ini::decodeText(text).text;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(decoded[i]);
        // Tab, line ends, form feed and a DOS end-of-file mark are text.
        const bool isText = c >= 0x20 || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
                            c == '\r' || c == 0x1A;
        if (isText) continue;
        char where[64];
        std::snprintf(where, sizeof where, " (byte 0x%02X at offset %zu)", c, i);
        throw CliError(path + ": not a settings file: it holds binary data" + where +
                       ", not lines of key=value text");
    }
}

void warnAboutSettingsFile(const std::string& path, const std::string& text, std::size_t limit) {
    const std::vector<std::string> warnings = settingsFileWarnings(text);
    for (std::size_t i = 0; i < warnings.size() && i < limit; ++i)
        std::fprintf(stderr, "aurelune: warning: %s %s\n", path.c_str(), warnings[i].c_str());
    if (warnings.size() > limit)
        std::fprintf(stderr,
                     "aurelune: warning: %s: %zu more lines with warnings ('aurelune settings "
                     "--settings %s' lists every one)\n",
                     path.c_str(), warnings.size() - limit, path.c_str());
    std::fflush(stderr);
}

void checkSettingsFile(const std::string& path, bool warn) {
    std::string text;
    int error = 0;
    const files::ReadResult read = files::readWholeFile(path.c_str(), text, nullptr, &error);
    requireSettingsRead(path, path, files::statusOf(read, error));
    requireSettingsText("--settings " + path, text);
    if (warn) warnAboutSettingsFile(path, text, kWarningsOfARun);
}

void checkOwnSettingsFile() {
    const std::string path = profile::settingsPath();
    std::string text;
    int error = 0;
    const files::ReadResult read = files::readWholeFile(path.c_str(), text, nullptr, &error);
    // Missing: the defaults, as for the plug-in; unreadable: refused as the
    // run's own reading would refuse it.
    requireSettingsRead("", path, files::statusOf(read, error));
    if (read == files::ReadResult::read) requireSettingsText(path, text);
}

}  // namespace aurelune::cli
