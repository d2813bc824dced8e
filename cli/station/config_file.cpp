#include "cli/station/config_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "cli/base/cli_error.h"
#include "cli/base/closest_match.h"
#include "platform/linux/ini_document.h"

namespace aurelune::cli::station {
namespace {

bool sameWord(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string formatted(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

ConfigSection::ConfigSection(std::string file, std::string kind, std::string name, int lineNumber)
    : file_(std::move(file)), kind_(std::move(kind)), name_(std::move(name)), lineNumber_(lineNumber) {}

std::string ConfigSection::where() const {
    return file_ + ":" + std::to_string(lineNumber_) + " [" + kind_ + (name_.empty() ? "" : " " + name_) +
           "]";
}

void ConfigSection::add(ConfigKey key) {
    if (find(key.name.c_str()) != nullptr)
        throw CliError(file_ + ":" + std::to_string(key.lineNumber) + ": '" + key.name +
                       "' is given twice in [" + kind_ + (name_.empty() ? "" : " " + name_) + "]");
    keys_.push_back(std::move(key));
}

ConfigKey* ConfigSection::find(const char* key) {
    for (ConfigKey& candidate : keys_)
        if (sameWord(candidate.name, key)) return &candidate;
    return nullptr;
}

const ConfigKey* ConfigSection::find(const char* key) const {
    for (const ConfigKey& candidate : keys_)
        if (sameWord(candidate.name, key)) return &candidate;
    return nullptr;
}

bool ConfigSection::has(const char* key) const { return find(key) != nullptr; }

void ConfigSection::fail(const char* key, const std::string& reason) const {
    const ConfigKey* found = find(key);
    const int line = found != nullptr ? found->lineNumber : lineNumber_;
    throw CliError(file_ + ":" + std::to_string(line) + ": " + key + ": " + reason);
}

std::string ConfigSection::text(const char* key, const std::string& fallback) {
    ConfigKey* found = find(key);
    if (found == nullptr) return fallback;
    found->used = true;
    return found->value;
}

double ConfigSection::number(const char* key, double fallback, double minimum, double maximum) {
    ConfigKey* found = find(key);
    if (found == nullptr) return fallback;
    found->used = true;
    const std::string& value = found->value;
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(value.c_str(), &end);
    if (value.empty() || errno != 0 || *end != '\0' || !std::isfinite(parsed) ||
        value.find_first_not_of("+-.0123456789eE") != std::string::npos)
        fail(key, "needs a number, not '" + value + "'");
    if (!(parsed >= minimum && parsed <= maximum))
        fail(key, "needs a number from " + formatted(minimum) + " to " + formatted(maximum) + ", not '" +
                      value + "'");
    return parsed;
}

int ConfigSection::whole(const char* key, int fallback, int minimum, int maximum) {
    ConfigKey* found = find(key);
    if (found == nullptr) return fallback;
    found->used = true;
    const std::string& value = found->value;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || errno != 0 || *end != '\0' ||
        value.find_first_not_of("+-0123456789") != std::string::npos)
        fail(key, "needs a whole number, not '" + value + "'");
    if (parsed < minimum || parsed > maximum)
        fail(key, "needs a whole number from " + std::to_string(minimum) + " to " +
                      std::to_string(maximum) + ", not '" + value + "'");
    return static_cast<int>(parsed);
}

bool ConfigSection::flag(const char* key, bool fallback) {
    ConfigKey* found = find(key);
    if (found == nullptr) return fallback;
    found->used = true;
    for (const char* yes : {"yes", "true", "on", "1"})
        if (sameWord(found->value, yes)) return true;
    for (const char* no : {"no", "false", "off", "0"})
        if (sameWord(found->value, no)) return false;
    fail(key, "needs yes or no, not '" + found->value + "'");
}

std::string ConfigSection::choice(const char* key, const std::string& fallback,
                                  const std::vector<std::string>& choices) {
    ConfigKey* found = find(key);
    if (found == nullptr) return fallback;
    found->used = true;
    for (const std::string& candidate : choices)
        if (sameWord(found->value, candidate)) return candidate;
    std::string list;
    for (const std::string& candidate : choices) list += (list.empty() ? "" : ", ") + candidate;
    fail(key, "needs one of " + list + ", not '" + found->value + "'");
}

std::string ConfigSection::path(const char* key, const std::string& fallback) {
    const std::string value = text(key, fallback);
    if (value.empty()) return value;
    const std::size_t slash = file_.rfind('/');
    return resolvedPath(slash == std::string::npos ? "." : file_.substr(0, slash), value);
}

void ConfigSection::requireAllUsed(const std::vector<std::string>& known) const {
    for (const ConfigKey& key : keys_) {
        if (key.used) continue;
        std::string reason = file_ + ":" + std::to_string(key.lineNumber) + ": [" + kind_ +
                             (name_.empty() ? "" : " " + name_) + "] has no key '" + key.name + "'";
        const std::string meant = closestMatch(key.name, known);
        if (!meant.empty()) reason += " (did you mean '" + meant + "'?)";
        throw CliError(reason);
    }
}

std::string resolvedPath(const std::string& folder, const std::string& path) {
    if (path.empty() || path.front() == '/' || folder.empty()) return path;
    return folder + "/" + path;
}

ConfigFile readConfigFile(const std::string& path, const std::vector<std::string>& kinds) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw CliError(systemErrorText(path, errno));
    std::ostringstream whole;
    whole << stream.rdbuf();
    if (stream.bad()) throw CliError(systemErrorText(path, errno));

    ConfigFile file;
    file.path = path;
    const std::size_t slash = path.rfind('/');
    file.folder = slash == std::string::npos ? "." : path.substr(0, slash);
    for (const ini::Entry& entry : ini::entries(whole.str())) {
        const std::string at = path + ":" + std::to_string(entry.lineNumber) + ": ";
        if (entry.kind == ini::Entry::Kind::section) {
            const std::size_t blank = entry.name.find(' ');
            const std::string kind = entry.name.substr(0, blank);
            std::string name = blank == std::string::npos ? "" : entry.name.substr(blank + 1);
            while (!name.empty() && name.front() == ' ') name.erase(0, 1);
            std::string known;
            for (const std::string& candidate : kinds) {
                if (sameWord(candidate, kind)) known = candidate;
            }
            if (known.empty()) {
                std::string reason = at + "no section [" + entry.name + "]";
                const std::string meant = closestMatch(kind, kinds);
                if (!meant.empty()) reason += " (did you mean [" + meant + "]?)";
                throw CliError(reason);
            }
            file.sections.emplace_back(path, known, name, entry.lineNumber);
        } else if (entry.kind == ini::Entry::Kind::key) {
            if (entry.name.empty() || entry.name.front() == ';' || entry.name.front() == '#') continue;
            if (!entry.hasValue) throw CliError(at + "'" + entry.name + "' needs '= value'");
            if (file.sections.empty()) throw CliError(at + "'" + entry.name + "' is outside any section");
            // A comment after the value: "block = 1024 ; frames".
            std::string value = entry.value;
            for (const char* mark : {" ;", "\t;", " #", "\t#"}) {
                const std::size_t at_mark = value.find(mark);
                if (at_mark != std::string::npos) value.erase(at_mark);
            }
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
            file.sections.back().add({entry.name, value, entry.lineNumber, false});
        }
    }
    return file;
}

}  // namespace aurelune::cli::station
