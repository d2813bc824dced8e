// The plug-in window's one exported symbol, lv2ui_descriptor, and the UI
// callbacks. One UI serves both plug-ins (the plug-in's URI tells the port
// layout). It is an X11 UI: a host that embeds passes ui:parent and gets the
// window as a child of its own, resized through ui:resize; a host that does
// not (or cannot) embed shows and hides a window of its own through
// ui:showInterface, and drives it with ui:idleInterface.
//
// The meter outputs reach it through ui:portNotification (the float
// protocol), paced by the host; a host that passes ui:updateRate through the
// options feature sets how often the window redraws them, and ui:scaleFactor
// scales a window whose Qt application is made here (HiDPI).

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>

#include "lv2/port_layout.h"
#include "lv2/ui/port_window.h"
#include "lv2/ui/qt_plugin_window.h"

namespace aurelune::lv2 {
namespace {

constexpr const char* kUiUri = "https://aurelune.example/lv2/ui";

struct PluginUi {
    PluginUi(Variant variant, LV2UI_Write_Function write, LV2UI_Controller controller)
        : ports(variant, [write, controller](std::uint32_t port, float value) {
              write(controller, port, sizeof value, 0, &value);
          }) {}
    PortWindow ports;
    std::unique_ptr<QtPluginWindow> view;
};

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

struct HostOptions {
    double updateRate = 0.0;   // redraws a second; 0: none given
    double scaleFactor = 0.0;  // 0: none given
};

// ui:updateRate and ui:scaleFactor from the host's options, where it gives
// them as floats (or doubles) and can map their URIs.
HostOptions hostOptions(const LV2_Feature* const* features) {
    HostOptions found;
    const auto* map = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr) return found;
    const LV2_URID updateRate = map->map(map->handle, LV2_UI__updateRate);
    const LV2_URID scaleFactor = map->map(map->handle, LV2_UI__scaleFactor);
    const LV2_URID atomFloat = map->map(map->handle, LV2_ATOM__Float);
    const LV2_URID atomDouble = map->map(map->handle, LV2_ATOM__Double);
    for (const LV2_Options_Option* o = options; o->key != 0 || o->value != nullptr; ++o) {
        double value = 0.0;
        if (o->type == atomFloat && o->size == sizeof(float) && o->value != nullptr)
            value = *static_cast<const float*>(o->value);
        else if (o->type == atomDouble && o->size == sizeof(double) && o->value != nullptr)
            value = *static_cast<const double*>(o->value);
        else
            continue;
        if (!(value > 0.0 && value < 1000.0)) continue;  // nothing sensible
        if (o->key == updateRate) found.updateRate = value;
        if (o->key == scaleFactor) found.scaleFactor = value;
    }
    return found;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    Variant variant;
    if (std::strcmp(pluginUri, aurelune::lv2::pluginUri(Variant::stereo)) == 0) {
        variant = Variant::stereo;
    } else if (std::strcmp(pluginUri, aurelune::lv2::pluginUri(Variant::mono)) == 0) {
        variant = Variant::mono;
    } else {
        return nullptr;
    }
    const auto parent = reinterpret_cast<std::uintptr_t>(feature(features, LV2_UI__parent));
    if (!QtPluginWindow::canOpen(parent != 0)) return nullptr;
    try {
        auto ui = std::make_unique<PluginUi>(variant, write, controller);
        if (ui->ports.window() == nullptr) return nullptr;
        const HostOptions options = hostOptions(features);
        ui->view = std::make_unique<QtPluginWindow>(ui->ports.window(), ui->ports.strip(), parent,
                                                    options.scaleFactor);
        if (options.updateRate > 0.0) ui->view->setRefreshRate(options.updateRate);
        if (const auto* resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize)))
            resize->ui_resize(resize->handle, ui->view->viewSize().width(), ui->view->viewSize().height());
        if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>(ui->view->nativeWindow());
        return ui.release();
    } catch (...) {  // out of memory: no UI, as the host expects
        return nullptr;
    }
}

void cleanup(LV2UI_Handle handle) { delete static_cast<PluginUi*>(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format,
               const void* buffer) {
    // Format 0: a control port's float; the UI asks for nothing else.
    if (format != 0 || size != sizeof(float) || buffer == nullptr) return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    static_cast<PluginUi*>(handle)->ports.portEvent(port, value);
}

int idle(LV2UI_Handle handle) { return static_cast<PluginUi*>(handle)->view->idle() ? 0 : 1; }

int show(LV2UI_Handle handle) {
    static_cast<PluginUi*>(handle)->view->showView();
    return 0;
}

int hide(LV2UI_Handle handle) {
    static_cast<PluginUi*>(handle)->view->hideView();
    return 0;
}

const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Show_Interface kShow = {show, hide};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace
}  // namespace aurelune::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &aurelune::lv2::kDescriptor : nullptr;
}
