// Fuzz target: any bytes as the settings file. Each input goes
//   1. through the INI reader directly: every key of ours looked up, and a
//      write of one key read back as what was written;
//   2. through the number conversions of every value found: a finite number
//      saved reads back to the text it was saved as;
//   3. into the plug-in as its settings file (a load, as an init does), then
//      a few blocks of audio through the chain: every output value finite;
//   4. out again by a save and in by a load: the second save writes the
//      same file as the first;
//   5. then the sane settings file and a load: the sound comes back (the
//      output of the last blocks is not silent, and finite).
// Any violation aborts, which libFuzzer reports as a crash with its input.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/process_state.h"
#include "host/sample_pipeline.h"
#include "platform/linux/ini_document.h"
#include "settings/number_text.h"
#include "settings/processor_settings.h"
#include "settings/profile.h"
#include "settings/settings_file.h"

namespace {

using namespace aurelune;

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "settings fuzz: %s\n", what);
        std::abort();
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct Key {
    std::string section;
    std::string key;
};

std::vector<Key> settingsKeys() {
    std::vector<Key> keys = {
        {"Common", "Pre amplifier"}, {"Common", "Post amplifier"}, {"Common", "CPU usage"},
        {"Singleband Compressor", "Enabled"}, {"Singleband Compressor", "Difference"},
        {"Singleband Compressor", "Maximum volume"}, {"Singleband Compressor", "Maximum value"},
        {"Singleband Compressor", "Attack speed"}, {"Singleband Compressor", "Decay speed"},
        {"Multiband Compressor", "Enabled"}, {"Multiband Compressor", "Difference"},
        {"Multiband Compressor", "Delay enabled"},
        {"Stereo", "Enabled"}, {"Stereo", "Delay enabled"}, {"Stereo", "Difference"},
        {"Stereo", "Image phase amplifier"}, {"Stereo", "Image width amplifier"},
        {"Stereo", "Extra phase shift"}, {"Stereo", "Mono or stereo only"},
    };
    for (const char* kind : {"Maximum volume", "Attack speed", "Decay speed"}) {
        for (int b = 1; b <= 8; ++b) {
            keys.push_back({"Multiband Compressor", std::string(kind) + " - Band " + std::to_string(b)});
        }
    }
    return keys;
}

// A music-like stereo test signal, the same for every input.
double signal(long frame, int channel) {
    const double t = static_cast<double>(frame) / 44100.0;
    const double phase = channel == 0 ? 0.0 : 0.7;
    return 8000.0 * (0.6 * std::sin(2 * M_PI * 220 * t + phase) +
                     0.3 * std::sin(2 * M_PI * (channel == 0 ? 3300 : 5100) * t)) +
           1500.0 * std::sin(2 * M_PI * 47 * t * t);
}

// Runs frames of audio through the chain; every value must come out finite.
// Gives the mean square of the output over the last `measured` frames.
double runAudio(long& frame, long frames, long measured) {
    double sum = 0.0;
    for (long i = 0; i < frames; ++i, ++frame) {
        for (int c = 0; c < 2; ++c) {
            const double y = processSample(std::lround(signal(frame, c)));
            check(std::isfinite(y), "a non-finite output value");
            if (i >= frames - measured) sum += y * y;
        }
    }
    return sum / (2.0 * static_cast<double>(measured));
}

// Whether liveSettings saves as `other` does.
bool liveSavesLike(const ProcessorSettings& other) {
    // Every field is reached through the save's texts, and so compared as
    // the file would hold it.
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "aurelune-fuzz-same-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        return pattern;
    }();
    ProcessorSettings live;
    copySettings(liveSettings, live);
    saveSettings((folder + "/live.ini").c_str());
    copySettings(other, liveSettings);
    saveSettings((folder + "/other.ini").c_str());
    copySettings(live, liveSettings);
    return readFile(folder + "/live.ini") == readFile(folder + "/other.ini");
}

struct Paths {
    std::string folder;
    std::string file;
    std::string saved;
    std::string savedAgain;
    std::string sane;
};

const Paths& paths() {
    static const Paths p = [] {
        Paths made;
        std::string pattern = (std::filesystem::temp_directory_path() / "aurelune-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        made.folder = pattern;
        made.file = made.folder + "/tonalith.ini";
        made.saved = made.folder + "/saved.ini";
        made.savedAgain = made.folder + "/saved-again.ini";
        made.sane = made.folder + "/sane.ini";
        resetLibraryForTesting();
        saveSettings(made.sane.c_str());
        return made;
    }();
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const std::vector<Key> keys = settingsKeys();
    const Paths& p = paths();

    // 1 and 2: the reader and the number conversions on their own.
    for (const Key& k : keys) {
        const auto value = ini::findValue(text, k.section, k.key);
        if (value) {
            const std::string cut = value->substr(0, kLongestValueText);
            for (CLibrary library : {CLibrary::glibc, CLibrary::msvcrt}) {
                const double number = parseNumber(cut.c_str(), library);
                (void)parseFlag(cut.c_str(), library);
                const std::string saved = formatTenDecimals(number);
                check(saved.size() <= kLongestValueText, "a saved number longer than a load reads");
                if (std::isfinite(number)) {
                    check(formatTenDecimals(parseNumber(saved.c_str(), library)) == saved,
                          "a saved number that reads back as another");
                }
            }
        }
    }
    const Key& written = keys[size % keys.size()];
    const std::string changed = ini::withValue(text, written.section, written.key, "0.25");
    check(ini::findValue(changed, written.section, written.key).value_or("") == "0.25",
          "a written key that reads back as something else");

    // 3: the bytes as the settings file, loaded as an init does, then audio.
    resetLibraryForTesting();
    ProcessorSettings defaults;
    copySettings(liveSettings, defaults);
    writeFile(p.file, text);
    loadSettings(p.file.c_str());
    // A file that changes no field gives the audio of the defaults, which the
    // seed corpus runs once: the time goes to the files that change something.
    if (liveSavesLike(defaults) && size > 0) return 0;
    long frame = 0;
    runAudio(frame, 2 * 4096, 1);

    // 4: a save and a load agree.
    saveSettings(p.saved.c_str());
    ProcessorSettings before;
    copySettings(liveSettings, before);
    loadSettings(p.saved.c_str());
    saveSettings(p.savedAgain.c_str());
    check(readFile(p.saved) == readFile(p.savedAgain), "a load of a saved file saves differently");

    // 5: the sane file brings the sound back.
    loadSettings(p.sane.c_str());
    const double level = runAudio(frame, 2 * 4096, 2048);
    check(level > 1e5, "silence after the sane settings");  // the sane level is about 1e8
    return 0;
}
