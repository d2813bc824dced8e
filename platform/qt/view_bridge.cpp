// Puts a ConfigurationView on screen for every model window that is shown,
// and takes it away when the window is destroyed - but only in a process
// that runs a Qt Widgets application. Without one (a QCoreApplication, or no
// application yet) nothing here does anything and the window lives in the
// model alone. A process with no Qt at all never gets this far: the plug-in
// loads the view module only where Qt Widgets is already loaded.
//
// The view belongs to the GUI thread. A show or destroy that arrives there
// is handled at once, so the window is on screen when the host's call to
// init returns; one from any other thread is queued to the GUI thread and
// never waited for.

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <map>
#include <utility>

#include "platform/model/control_model.h"
#include "platform/qt/configuration_view.h"
#include "platform/qt/view_bridge.h"

namespace aurelune::qtview {

namespace {

// The views on screen, by model window (GUI thread only). Handles are never
// reused; an entry whose view has gone reads as null.
std::map<ws::Window, QPointer<ConfigurationView>>& views() {
    static std::map<ws::Window, QPointer<ConfigurationView>> instance;
    return instance;
}

QApplication* widgetsApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

template <typename Work>
void onGuiThread(Work work) {
    QApplication* application = widgetsApplication();
    if (application == nullptr) return;
    if (QThread::currentThread() == application->thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

void showView(ws::Window window) {
    QPointer<ConfigurationView>& view = views()[window];
    if (view.isNull()) {
        // Queued from another thread, the window may be gone by now.
        if (!model::windowSnapshot(window)) {
            views().erase(window);
            return;
        }
        view = new ConfigurationView(window);
    }
    view->show();
    view->activateWindow();
}

void dropView(ws::Window window) {
    auto found = views().find(window);
    if (found == views().end()) return;
    // The model has let the window go: the view sees that, hides and goes.
    if (!found->second.isNull()) found->second->refresh();
    views().erase(found);
}

void windowShown(ws::Window window) {
    onGuiThread([window] { showView(window); });
}

void windowDestroyed(ws::Window window) {
    onGuiThread([window] { dropView(window); });
}

const model::WindowObserver kObserver{windowShown, windowDestroyed};

}  // namespace

const model::WindowObserver& viewObserver() { return kObserver; }

ConfigurationView* viewOf(ws::Window window) {
    auto found = views().find(window);
    return found == views().end() ? nullptr : found->second.data();
}

}  // namespace aurelune::qtview
