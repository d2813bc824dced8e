// A stand-in DSP plug-in for the command-line host's tests. It follows the
// same records as dsp_aurelune.so but does something trivially predictable,
// and reports how the host drives it:
//
//  - every value becomes clamp(offset - previous value of its channel), a
//    one-frame delay that shows lost, doubled or reordered frames and block
//    seams; `offset` is read at init from "Offset=" in
//    $XDG_CONFIG_HOME/tonalith.ini (0 without one);
//  - with AURELUNE_STANDIN_LOG set, every entry appends a line to that file:
//    what it was given and whether the host filled the record as required;
//  - AURELUNE_STANDIN_VERSION overrides the header's version,
//    AURELUNE_STANDIN_DELAY_MS makes every block take that long.

#include <dlfcn.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/plugin_api.h"

namespace {

int offset = 0;
int previous[2] = {0, 0};

void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    const char* path = std::getenv("AURELUNE_STANDIN_LOG");
    if (path == nullptr) return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

int indexOf(PluginModule* module);

// "self" when `instance` is this library's own dlopen handle.
const char* describeInstance(void* instance) {
    if (instance == nullptr) return "null";
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&indexOf), &info) == 0 || info.dli_fname == nullptr)
        return "unknown";
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (self == nullptr) return "unknown";
    const bool same = self == instance;
    dlclose(self);
    return same ? "self" : "other";
}

int readOffset() {
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home == nullptr) return 0;
    std::FILE* file = std::fopen((std::string(home) + "/tonalith.ini").c_str(), "r");
    if (file == nullptr) return 0;
    int value = 0;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr)
        if (std::strncmp(line, "Offset=", 7) == 0) value = std::atoi(line + 7);
    std::fclose(file);
    return value;
}

void configure(PluginModule* module) {
    logLine("configure %d parent=%s", indexOf(module), module->parentWindow ? "set" : "null");
    std::printf("Stand-in about box\n");
}

int32_t init(PluginModule* module) {
    offset = readOffset();
    const char* home = std::getenv("XDG_CONFIG_HOME");
    logLine("init %d parent=%s instance=%s offset=%d config=%s", indexOf(module),
            module->parentWindow ? "set" : "null", describeInstance(module->instance), offset,
            home ? home : "(unset)");
    return 0;
}

int32_t modifySamples(PluginModule* module, int16_t* samples, int32_t sampleCount,
                      int32_t bitsPerSample, int32_t channels, int32_t sampleRate) {
    logLine("modify %d frames=%d bits=%d channels=%d rate=%d", indexOf(module), sampleCount,
            bitsPerSample, channels, sampleRate);
    if (const char* delay = std::getenv("AURELUNE_STANDIN_DELAY_MS")) {
        const long milliseconds = std::atol(delay);
        timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    for (int32_t i = 0; i < sampleCount * channels; ++i) {
        const int channel = channels == 2 ? i % 2 : 0;
        int value = offset - previous[channel];
        previous[channel] = samples[i];
        if (value > 32767) value = 32767;
        if (value < -32768) value = -32768;
        samples[i] = static_cast<int16_t>(value);
    }
    return sampleCount;
}

void quit(PluginModule* module) { logLine("quit %d", indexOf(module)); }

PluginModule modules[2] = {
    {"STAND-IN ON", nullptr, nullptr, configure, init, modifySamples, quit, nullptr},
    {"STAND-IN OFF", nullptr, nullptr, configure, init, modifySamples, quit, nullptr},
};

int indexOf(PluginModule* module) {
    return module == &modules[0] ? 0 : module == &modules[1] ? 1 : -1;
}

PluginModule* getModule(int32_t index) {
    logLine("getModule %d", index);
    return index == 0 || index == 1 ? &modules[index] : nullptr;
}

PluginHeader header = {AURELUNE_PLUGIN_INTERFACE_VERSION, "Aurelune test stand-in", getModule};

}  // namespace

extern "C" __attribute__((visibility("default"))) PluginHeader* winampDSPGetHeader2() {
    logLine("header");
    if (const char* version = std::getenv("AURELUNE_STANDIN_VERSION"))
        header.version = static_cast<int32_t>(std::strtol(version, nullptr, 0));
    return &header;
}
