#pragma once
// The LV2 window's widget: the player's configuration window (its Qt view,
// unchanged) with the strip of the plug-in's own controls under it
// (lv2/ui/plugin_strip.h), both drawn over their model windows by the same
// view. A fixed size: the dialog units of the two templates in the dialog
// font, like the player's window (so no user resizing: the layout is the
// template's).

#include <QWidget>

#include "ui/window_system.h"

namespace aurelune::qtview {
class ConfigurationView;
}

namespace aurelune::lv2 {

class PluginView : public QWidget {
public:
    PluginView(ws::Window configuration, ws::Window strip);

    qtview::ConfigurationView* configuration() const { return configuration_; }
    qtview::ConfigurationView* strip() const { return strip_; }
    // How often both views read their model windows (the host's ui:updateRate).
    void setRefreshRate(double perSecond);

private:
    qtview::ConfigurationView* configuration_;
    qtview::ConfigurationView* strip_;
};

}  // namespace aurelune::lv2
