// Fuzz targets: any bytes as the settings file. Each input goes
//   1. through the INI reader directly: every key of ours looked up, and a
//      write of one key read back as what was written; and through the
//      encodings (UTF-16 written back reads the same);
//   2. through the number conversions of every value found: a finite number
//      saved reads back to the text it was saved as;
//   3. into the plug-in as its settings file (a load, as an init does), then
//      (settings_file_fuzz only) a few blocks of audio through the chain:
//      every output value and every running state finite;
//   4. out again by a save and in by a load: the second save writes the
//      same file as the first;
//   5. (settings_file_fuzz only) then the sane settings file and a load: the
//      sound comes back.
// settings_reader_fuzz does 1, 2, 3 and 4 without audio, hundreds of times
// faster. Any violation aborts, which libFuzzer reports as a crash with its
// input.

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

#include "engine/chain.h"
#include "platform/linux/ini_document.h"
#include "platform/linux/text_encoding.h"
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

// A file step of the check itself: one that fails says so in its own words,
// never as a finding about the settings (a failed load leaves the record as
// it was, which would otherwise pass for what the fuzzed file did to it).
void checkFileStep(const FileStatus& status, const char* what) {
    if (status.outcome != FileStatus::Outcome::done) {
        std::fprintf(stderr, "settings fuzz: %s (%s)\n", what, describe(status).c_str());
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
    out.close();
    check(!out.fail(), "the fuzzed settings file could not be written");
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

#if AURELUNE_FUZZ_AUDIO
// A music-like stereo test signal, the same for every input.
double signal(long frame, int channel) {
    const double t = static_cast<double>(frame) / 44100.0;
    const double phase = channel == 0 ? 0.0 : 0.7;
    return 8000.0 * (0.6 * std::sin(2 * M_PI * 220 * t + phase) +
                     0.3 * std::sin(2 * M_PI * (channel == 0 ? 3300 : 5100) * t)) +
           1500.0 * std::sin(2 * M_PI * 47 * t * t);
}

// Runs frames of audio through the chain in blocks of a player's size; every
// value must come out finite. Gives the mean square of the output over the
// last `measured` frames.
double runAudio(Chain& chain, long& frame, long frames, long measured) {
    constexpr int kBlock = 576;
    double in[2 * kBlock];
    double out[2 * kBlock];
    double sum = 0.0;
    for (long done = 0; done < frames; done += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            for (int c = 0; c < 2; ++c) in[2 * i + c] = std::round(signal(frame + i, c));
        }
        chain.process(in, out, kBlock, 2);
        if (chain.meterRefreshDue()) chain.takeMeterRefresh();
        for (int i = 0; i < 2 * kBlock; ++i) {
            check(std::isfinite(out[i]), "a non-finite output value");
            if (done + i / 2 >= frames - measured) sum += out[i] * out[i];
        }
        frame += kBlock;
    }
    return sum / (2.0 * static_cast<double>(measured));
}

// Whether two records save as the same file (every field as the file holds it).
bool saveTheSame(const ProcessorSettings& a, const ProcessorSettings& b, const std::string& folder) {
    checkFileStep(saveSettings(a, (folder + "/a.ini").c_str()), "a comparison file could not be written");
    checkFileStep(saveSettings(b, (folder + "/b.ini").c_str()), "a comparison file could not be written");
    return readFile(folder + "/a.ini") == readFile(folder + "/b.ini");
}

// Every value the chain publishes (gains, peaks, statistics) and its meter
// pacing are finite numbers.
void checkRunningState(const Chain& chain) {
    const MeterValues m = chain.meters();
    bool finite = std::isfinite(m.singleGain) && std::isfinite(chain.meterRefreshAccumulator());
    for (int c = 0; c < 2; ++c) finite = finite && std::isfinite(m.inputPeak[c]) && std::isfinite(m.outputPeak[c]);
    for (int b = 1; b < kBandSlots; ++b) {
        finite = finite && std::isfinite(m.bandGain[b].left) && std::isfinite(m.bandGain[b].right);
    }
    finite = finite && std::isfinite(m.stereo.inputPhaseCancellation) &&
             std::isfinite(m.stereo.processedPhaseCancellation) &&
             std::isfinite(m.stereo.inputLevelDifference) && std::isfinite(m.stereo.processedLevelDifference);
    check(finite, "a running state that is not a finite number");
}

#endif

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
        checkFileStep(saveSettings(ProcessorSettings{}, made.sane.c_str()),
                      "the sane settings file could not be written");
        // Removed at exit; kept in a plain array, which no destructor frees
        // before the exit handlers run.
        static char folderAtExit[4096];
        std::snprintf(folderAtExit, sizeof folderAtExit, "%s", made.folder.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folderAtExit, ignored);
        });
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
    // Several keys written at once read as the same keys written one by one.
    // (The texts may differ: a line with a CR end written in front of a
    // blank LF line reads as one CR LF line once read again, which changes
    // what follows for a second write, though not what any key reads.)
    const Key& alsoWritten = keys[(size / 7 + 3) % keys.size()];
    const std::string atOnce = ini::withValues(text, {{written.section, written.key, "0.25"},
                                                      {alsoWritten.section, alsoWritten.key, "7"}});
    const std::string oneByOne = ini::withValue(changed, alsoWritten.section, alsoWritten.key, "7");
    for (const Key& k : keys) {
        check(ini::findValue(atOnce, k.section, k.key) == ini::findValue(oneByOne, k.section, k.key),
              "several keys written at once read differently from one by one");
    }

    // The encodings: a decoded file encodes to one that decodes the same.
    const ini::DecodedText decoded = ini::decodeText(text);
    check(ini::decodeText(ini::encodeText(decoded)).text == decoded.text,
          "a file that reads differently once written in its own encoding");

    // 3 (with audio) and 4: the bytes as the settings file, loaded as an init
    // does; a save of what was loaded and a load of that save agree.
    writeFile(p.file, text);
#if AURELUNE_FUZZ_AUDIO
    Chain chain;
    ProcessorSettings& loaded = chain.settings();
#else
    ProcessorSettings loaded;
#endif
    checkFileStep(loadSettings(loaded, p.file.c_str()), "the fuzzed settings file did not load");
    checkFileStep(saveSettings(loaded, p.saved.c_str()), "the saved settings file could not be written");
    ProcessorSettings reloaded;
    checkFileStep(loadSettings(reloaded, p.saved.c_str()), "the saved settings file did not load");
    checkFileStep(saveSettings(reloaded, p.savedAgain.c_str()),
                  "the settings file saved again could not be written");
    check(readFile(p.saved) == readFile(p.savedAgain), "a load of a saved file saves differently");

#if AURELUNE_FUZZ_AUDIO
    // A file that changes no field gives the audio of the defaults, which the
    // seed corpus runs once: the time goes to the files that change something.
    static const ProcessorSettings defaults;
    if (size > 0 && saveTheSame(chain.settings(), defaults, p.folder)) return 0;
    long frame = 0;
    runAudio(chain, frame, 2 * 4096, 1);
    checkRunningState(chain);

    // 5: the sane file brings the sound back: nothing non-finite is left to
    // keep it away, and once the chain's delay has passed the level is on its
    // way back (a gain that the bad settings pulled down recovers at its
    // attack speed, which takes seconds to reach the sane level itself).
    checkFileStep(loadSettings(chain.settings(), p.sane.c_str()), "the sane settings file did not load");
    const double level = runAudio(chain, frame, 4 * 4096, 2048);
    checkRunningState(chain);
    static const double saneLevel = [&] {
        Chain sane;
        checkFileStep(loadSettings(sane.settings(), p.sane.c_str()), "the sane settings file did not load");
        long saneFrame = 0;
        runAudio(sane, saneFrame, 2 * 4096, 1);
        return runAudio(sane, saneFrame, 4 * 4096, 2048);
    }();
    check(level > 1e-4 * saneLevel, "silence after the sane settings");
#endif
    return 0;
}
