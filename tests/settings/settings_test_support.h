#pragma once
// Helpers shared by the settings tests: a fresh temporary folder per test,
// whole-file reads and writes, and the band defaults worked out on their own.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings/processor_settings.h"

namespace aurelune::test {

// A folder of its own under the system's temporary folder, removed with
// everything in it at the end of the test. Nothing here ever touches the
// user's real configuration folder.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "aurelune-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        // Tests may leave folders read-only; give them back their rights first.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool fileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The band defaults that the multiband compressor writes at load, evaluated
// the same way: (9 (b + 1)) 1.5e-05 / 9 with the double nearest 1/9, then the
// per-band multipliers.
inline void setDefaultBands(ProcessorSettings& s) {
    static const double kVolumeFactor[kBandSlots] = {0, 9.5, 6.5, 5.0, 4.25, 3.75, 3.75, 5.0, 1.25};
    static const double kAttackMultiplier[kBandSlots] = {
        1.0, 0.6666666666666666, 0.8, 0.8888888888888888, 1.0, 1.0, 0.5714285714285714, 0.4, 0.2};
    for (int b = 0; b < kBandSlots; ++b) {
        s.bandMaximumVolume[b] = 840 * kVolumeFactor[b];
        const double attack = (9 * (b + 1)) * 1.5e-05 * 0.1111111111111111;
        s.bandAttackSpeed[b] = attack * kAttackMultiplier[b];  // x 1.0 is exact
        s.bandDecaySpeed[b] = 25.0;
    }
}

// Every field of two records, named in the failure message; doubles within
// tolerance (0 for exact), flags and the whole number exactly.
void expectSameSettings(const ProcessorSettings& expected, const ProcessorSettings& actual,
                        double tolerance = 0.0);

}  // namespace aurelune::test
