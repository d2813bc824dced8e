// The plug-in's one exported function. Everything else in the library is
// hidden; the host reaches the modules through the header it returns.

#include "host/entry_attributes.h"
#include "host/module_entries.h"

#if defined(_WIN32)
#define AURELUNE_EXPORT __declspec(dllexport)
#else
#define AURELUNE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" AURELUNE_EXPORT AURELUNE_ENTRY PluginHeader* winampDSPGetHeader2(void) {
    return &aurelune::pluginHeader;
}
