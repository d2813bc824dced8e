// A shared library that loads fine but is no DSP plug-in: it lacks the
// winampDSPGetHeader2 export.

extern "C" __attribute__((visibility("default"))) int aureluneTestNotAPlugin() { return 42; }
