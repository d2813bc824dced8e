// The bundle's one exported symbol, lv2_descriptor, and the descriptor
// callbacks, which hand everything to PluginInstance.

#include <lv2/core/lv2.h>

#include "lv2/plugin_instance.h"

namespace aurelune::lv2 {
namespace {

template <Variant V>
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    // The chain's arithmetic is the same per sample at every rate: any rate
    // is accepted; it paces only the meters and the bypass cross-fade.
    try {
        return new PluginInstance(V, rate);
    } catch (...) {  // out of memory: no instance, as the host expects
        return nullptr;
    }
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    static_cast<PluginInstance*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle) {
    try {
        static_cast<PluginInstance*>(handle)->activate();
    } catch (...) {  // out of memory: the instance keeps the chain it had
    }
}

void run(LV2_Handle handle, uint32_t frames) { static_cast<PluginInstance*>(handle)->run(frames); }

void cleanup(LV2_Handle handle) { delete static_cast<PluginInstance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

template <Variant V>
const LV2_Descriptor descriptor = {pluginUri(V), instantiate<V>, connectPort, activate, run, nullptr,
                                   cleanup, extensionData};

}  // namespace
}  // namespace aurelune::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    using namespace aurelune::lv2;
    switch (index) {
        case 0: return &descriptor<Variant::stereo>;
        case 1: return &descriptor<Variant::mono>;
        default: return nullptr;
    }
}
