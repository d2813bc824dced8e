#include "lv2/ui/plugin_view.h"

#include <algorithm>

#include "platform/qt/configuration_view.h"

namespace aurelune::lv2 {

PluginView::PluginView(ws::Window configuration, ws::Window strip)
    : configuration_(new qtview::ConfigurationView(configuration)),
      strip_(new qtview::ConfigurationView(strip)) {
    setWindowTitle(configuration_->windowTitle());
    // Children here, not windows of their own.
    configuration_->setParent(this, Qt::Widget);
    strip_->setParent(this, Qt::Widget);
    configuration_->move(0, 0);
    strip_->move(0, configuration_->height());
    setFixedSize(std::max(configuration_->width(), strip_->width()),
                 configuration_->height() + strip_->height());
    configuration_->show();
    strip_->show();
}

void PluginView::setRefreshRate(double perSecond) {
    configuration_->setRefreshRate(perSecond);
    strip_->setRefreshRate(perSecond);
}

}  // namespace aurelune::lv2
