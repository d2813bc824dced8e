#include "lv2/ui/qt_plugin_window.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWindow>
#include <cstdlib>

#include "lv2/ui/plugin_view.h"

namespace aurelune::lv2 {

namespace {

// The application this code made, and how many windows use it. Touched on
// the host's UI thread only.
QApplication* ownApplication = nullptr;
int windowsUsingOwnApplication = 0;

// QApplication keeps references to these for its whole life. A window to
// embed in an X11 parent needs Qt's X11 platform, whatever Qt would choose
// on its own (Wayland, where the session has both).
int applicationArgc = 1;
int embeddingApplicationArgc = 3;
char applicationName[] = "aurelune-lv2-ui";
char platformOption[] = "-platform";
char x11Platform[] = "xcb";
char* applicationArgv[] = {applicationName, nullptr};
char* embeddingApplicationArgv[] = {applicationName, platformOption, x11Platform, nullptr};

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

bool useApplication(bool embedded, double scaleFactor) {
    if (ownApplication == nullptr) {
        if (QCoreApplication::instance() != nullptr) return false;  // the host's own
        // The host's HiDPI scale, where the user has not set Qt's own: Qt
        // reads it as the application starts, and it is taken away again
        // after, so the next application made here takes its host's anew.
        const bool scaled = scaleFactor > 0.0 && !isSet("QT_SCALE_FACTOR");
        if (scaled) qputenv("QT_SCALE_FACTOR", QByteArray::number(scaleFactor));
        ownApplication = embedded ? new QApplication(embeddingApplicationArgc, embeddingApplicationArgv)
                                  : new QApplication(applicationArgc, applicationArgv);
        if (scaled) qunsetenv("QT_SCALE_FACTOR");
    }
    ++windowsUsingOwnApplication;
    return true;
}

void releaseApplication() {
    if (--windowsUsingOwnApplication > 0) return;
    delete ownApplication;
    ownApplication = nullptr;
}

// The view ignores close requests (the player's window lives until the
// player quits the module); a window of its own here is closed by the user
// like any other, which hides it and tells the host at the next idle call.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QObject* parent, bool* closed) : QObject(parent), closed_(closed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
        *closed_ = true;
        static_cast<QWidget*>(watched)->hide();
        return true;
    }

private:
    bool* closed_;
};

}  // namespace

bool QtPluginWindow::canOpen(bool embedded) {
    if (QCoreApplication::instance() != nullptr)
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (embedded) return isSet("DISPLAY");
    return isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
}

QtPluginWindow::QtPluginWindow(ws::Window configurationWindow, ws::Window stripWindow,
                               std::uintptr_t parent, double scaleFactor)
    : ownsApplicationUse_(useApplication(parent != 0, scaleFactor)) {
    view_ = new PluginView(configurationWindow, stripWindow);
    if (parent != 0) {
        // A child of the host's window: no frame, at the parent's top left.
        view_->setWindowFlags(Qt::FramelessWindowHint);
        view_->winId();
        parent_ = QWindow::fromWinId(static_cast<WId>(parent));
        view_->windowHandle()->setParent(parent_);
        view_->move(0, 0);
        view_->show();
    } else {
        // A window with the frame and close button of any other.
        view_->setWindowFlags(Qt::Window);
        view_->installEventFilter(new CloseWatcher(view_, &closedByUser_));
        view_->winId();
    }
}

QtPluginWindow::~QtPluginWindow() {
    delete view_.data();
    delete parent_;
    if (ownsApplicationUse_) releaseApplication();
}

std::uintptr_t QtPluginWindow::nativeWindow() const {
    return view_.isNull() ? 0 : static_cast<std::uintptr_t>(view_->winId());
}

QSize QtPluginWindow::viewSize() const {
    if (view_.isNull()) return QSize();
    return view_->size() * view_->devicePixelRatioF();
}

void QtPluginWindow::setRefreshRate(double perSecond) {
    if (!view_.isNull()) view_->setRefreshRate(perSecond);
}

void QtPluginWindow::showView() {
    if (view_.isNull()) return;
    closedByUser_ = false;
    view_->show();
    view_->raise();
    view_->activateWindow();
}

void QtPluginWindow::hideView() {
    if (!view_.isNull()) view_->hide();
}

bool QtPluginWindow::idle() {
    if (ownsApplicationUse_) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return !closedByUser_;
}

}  // namespace aurelune::lv2
