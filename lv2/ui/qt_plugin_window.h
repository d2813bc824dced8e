#pragma once
// The plug-in window on screen: the configuration window's Qt view
// (platform/qt/configuration_view.h) over a PortWindow's model windows (the
// player's window and the strip of the plug-in's own controls, as one
// PluginView), either
// embedded in a window the host gives (X11: the host's ui:parent) or as a
// top-level window of its own for hosts that show and hide it
// (ui:showInterface).
//
// Qt lives in the host's process here, on the host's UI thread. A host that
// runs no Qt Widgets application of its own gets one made for it (the first
// window makes it, the last one to close deletes it), and its events are
// handled at every idle call (ui:idleInterface); in a host with a Qt event
// loop already, or with a GLib main loop that Qt shares, they are handled
// there as well. Nothing here touches audio or the ports.

#include <QPointer>
#include <QSize>
#include <cstdint>

#include "ui/window_system.h"

class QWindow;

namespace aurelune::lv2 {
class PluginView;
}

namespace aurelune::lv2 {

class QtPluginWindow {
public:
    // Whether a window can be made in this process: Qt Widgets needs a
    // QApplication (a host's QGuiApplication will not do), and an application
    // made here needs a display - an X11 one to embed in - without which Qt
    // would end the host's process.
    static bool canOpen(bool embedded);

    // `parent`: the X11 window to embed in, or 0 for a window of its own
    // (hidden until showView()). Only where canOpen says so. `scaleFactor`: the
    // host's ui:scaleFactor (0: none given), which an application made here
    // takes as its QT_SCALE_FACTOR unless the environment sets one.
    QtPluginWindow(ws::Window configurationWindow, ws::Window stripWindow, std::uintptr_t parent,
                   double scaleFactor = 0.0);
    ~QtPluginWindow();
    QtPluginWindow(const QtPluginWindow&) = delete;
    QtPluginWindow& operator=(const QtPluginWindow&) = delete;

    // The view's own native window (an X11 window id on X11).
    std::uintptr_t nativeWindow() const;
    // The window's size in the host's pixels: the dialogs' fixed size, scaled
    // as Qt scales it.
    QSize viewSize() const;
    // How often the window reads its model (the host's ui:updateRate).
    void setRefreshRate(double perSecond);

    // The host's show and hide requests (the LV2 show interface).
    void showView();
    void hideView();
    // Handles Qt's pending events; false once the user has closed a window
    // of its own (an embedded window is closed by its host).
    bool idle();

private:
    bool ownsApplicationUse_;  // the application is ours, and so are its events
    QPointer<PluginView> view_;
    QWindow* parent_ = nullptr;  // the host's window, as Qt sees it; ours to delete
    bool closedByUser_ = false;
};

}  // namespace aurelune::lv2
