#pragma once
// The station's configuration file as sections of keys, read the way the
// settings file is read (platform/linux/ini_document.h: "[Section]" lines,
// "key = value" lines, ';' and '#' comments), with what a service's
// configuration needs besides: a section name may repeat its kind with a
// name of its own ("[Source studio]", "[Source music]"), sections keep the
// file's order (the sources' order is their priority), and every key is
// checked: a key nothing reads, a value of the wrong form or out of range
// is an error naming the file, the line and, for a slip of the fingers, the
// key that was meant.

#include <string>
#include <vector>

namespace aurelune::cli::station {

struct ConfigKey {
    std::string name;   // as written, compared without regard to ASCII case
    std::string value;  // trimmed, unquoted
    int lineNumber = 0;
    bool used = false;
};

class ConfigSection {
public:
    ConfigSection(std::string file, std::string kind, std::string name, int lineNumber);

    const std::string& kind() const { return kind_; }  // "Source"
    const std::string& name() const { return name_; }  // "studio"; empty for "[Station]"
    int lineNumber() const { return lineNumber_; }
    // "station.ini:12 [Source studio]", for messages.
    std::string where() const;

    void add(ConfigKey key);

    // The value of `key`, or `fallback` when the section lacks it. Each
    // throws CliError naming the line for a value of the wrong form.
    std::string text(const char* key, const std::string& fallback = "");
    bool has(const char* key) const;
    double number(const char* key, double fallback, double minimum, double maximum);
    int whole(const char* key, int fallback, int minimum, int maximum);
    bool flag(const char* key, bool fallback);
    // One of `choices` (any case), returned as listed there.
    std::string choice(const char* key, const std::string& fallback,
                       const std::vector<std::string>& choices);
    // A path; relative ones are taken from the configuration file's folder.
    std::string path(const char* key, const std::string& fallback = "");

    // Throws CliError for the first key no getter asked for.
    void requireAllUsed(const std::vector<std::string>& known) const;

    // The error for a bad value of `key` at its line.
    [[noreturn]] void fail(const char* key, const std::string& reason) const;

private:
    ConfigKey* find(const char* key);
    const ConfigKey* find(const char* key) const;

    std::string file_;
    std::string kind_;
    std::string name_;
    int lineNumber_;
    std::vector<ConfigKey> keys_;
};

struct ConfigFile {
    std::string path;
    std::string folder;  // where relative paths start
    std::vector<ConfigSection> sections;
};

// Reads `path`. Throws CliError for a file that cannot be read, a key
// outside any section, or a section kind other than `kinds`.
ConfigFile readConfigFile(const std::string& path, const std::vector<std::string>& kinds);

// `path` against `folder` unless it is absolute.
std::string resolvedPath(const std::string& folder, const std::string& path);

}  // namespace aurelune::cli::station
