// The speed of the Linux plug-in as the command-line host loads it:
//
//   aurelune_speed PLUGIN.so [SECONDS]
//
// loads the plug-in with dlopen, starts "DISPLAY OFF" (the settings file of
// XDG_CONFIG_HOME, so point that at an empty folder for the defaults), times
// SECONDS (60) of programme inside modifySamples and prints the real-time
// factor. A figure for the record, never a pass or fail.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "programme_speed.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: aurelune_speed PLUGIN.so [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 60.0;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "aurelune_speed: %s\n", dlerror());
        return 1;
    }
    auto getHeader = reinterpret_cast<PluginGetHeaderFunction>(dlsym(library, AURELUNE_PLUGIN_EXPORT_NAME));
    PluginModule* module = getHeader ? getHeader()->getModule(1) : nullptr;
    if (module == nullptr) {
        std::fprintf(stderr, "aurelune_speed: %s has no module 1\n", argv[1]);
        return 1;
    }
    module->init(module);
    const aurelune::speed::SpeedResult r = aurelune::speed::timeModifySamples(module, seconds, 5);
    module->quit(module);
    const char* kernels = std::getenv("AURELUNE_KERNELS");
    std::printf("speed (kernels %s): %.1f s of stereo programme, %.3f s inside modifySamples: "
                "real-time factor %.1fx\n",
                kernels && *kernels ? kernels : "auto", r.audioSeconds, r.secondsInside, r.realTimeFactor());
    return 0;
}
