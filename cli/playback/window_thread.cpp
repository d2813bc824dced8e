#include "cli/playback/window_thread.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/base/cli_error.h"

namespace aurelune::cli {
namespace {

// Qt keeps references to these for the life of the application.
int applicationArgc = 1;
char applicationName[] = "aurelune";
char* applicationArgv[] = {applicationName, nullptr};

// While the application starts, Qt ends the process on its own when the
// display cannot be reached; the warnings before that say why.
QtMessageHandler previousHandler = nullptr;
std::string firstStartWarning;

void onStartMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        // The first warning names the cause ("could not connect to display
        // :1"); the rest follow from it. A start that succeeds has nothing
        // to say.
        if (firstStartWarning.empty() && (type == QtWarningMsg || type == QtCriticalMsg))
            firstStartWarning = message.toStdString();
        return;
    }
    // Nothing is running yet: no module started, no file begun.
    const std::string reason =
        firstStartWarning.empty() ? message.toStdString() : firstStartWarning;
    std::fprintf(stderr, "aurelune: cannot open the plug-in's window: %s\n",
                 oneLine(reason).c_str());
    std::fflush(stderr);
    std::_Exit(kExitFailure);
}

bool hasDisplay() {
    // QT_QPA_PLATFORM names the platform outright (offscreen, xcb, wayland ...).
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

}  // namespace

WindowThread::WindowThread() {
    if (!hasDisplay())
        throw CliError(
            "'play' shows the plug-in's window and needs a display, but neither DISPLAY nor "
            "WAYLAND_DISPLAY is set (use --module 1 to play without the window)");
    firstStartWarning.clear();
    previousHandler = qInstallMessageHandler(onStartMessage);
    application_ = std::make_unique<QApplication>(applicationArgc, applicationArgv);
    qInstallMessageHandler(previousHandler);
    // The plug-in's window cannot be closed; the loop ends when playback does.
    QApplication::setQuitOnLastWindowClosed(false);
}

WindowThread::~WindowThread() {
    deleteClosedWindows();
    application_.reset();
}

void WindowThread::runUntilReadable(int descriptor) {
    QSocketNotifier notifier(descriptor, QSocketNotifier::Read);
    // exit, not quit: quit would first ask every window to close, and the
    // plug-in's window refuses, as its user cannot close it either.
    QObject::connect(&notifier, &QSocketNotifier::activated, application_.get(),
                     [] { QCoreApplication::exit(0); });
    QApplication::exec();
}

void WindowThread::deleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace aurelune::cli
