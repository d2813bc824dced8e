#pragma once
// The records a Winamp-style DSP host reads. Plain C layout, field order fixed:
// the host finds the header through the one exported function and reaches the
// two module variants through getModule. All entries use the platform's
// default C calling convention.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PluginModule;

typedef void (*PluginConfigureFunction)(struct PluginModule* module);
typedef int32_t (*PluginInitFunction)(struct PluginModule* module);
typedef int32_t (*PluginModifySamplesFunction)(struct PluginModule* module, int16_t* samples,
                                               int32_t sampleCount, int32_t bitsPerSample,
                                               int32_t channels, int32_t sampleRate);
typedef void (*PluginQuitFunction)(struct PluginModule* module);

struct PluginModule {
    const char* description;   // the variant's name, set by the plug-in
    void* parentWindow;        // window handle, stored by the host before configure/init
    void* instance;            // the library's instance handle, stored by the host before init
    PluginConfigureFunction configure;
    PluginInitFunction init;
    PluginModifySamplesFunction modifySamples;
    PluginQuitFunction quit;
    void* userData;            // neither side uses it
};

typedef struct PluginModule* (*PluginGetModuleFunction)(int32_t index);

struct PluginHeader {
    int32_t version;           // 0x20: the interface version these records follow
    const char* description;
    PluginGetModuleFunction getModule;
};

typedef struct PluginHeader* (*PluginGetHeaderFunction)(void);

#define AURELUNE_PLUGIN_INTERFACE_VERSION 0x20
#define AURELUNE_PLUGIN_EXPORT_NAME "winampDSPGetHeader2"

#ifdef __cplusplus
}
#endif
