#pragma once
// The main thread of `play` as a media player's window thread: a Qt Widgets
// application whose event loop dispatches the plug-in's window (the plug-in
// runs no loop of its own and draws its window with the same Qt in this
// process). The host knows nothing of that window; it only keeps the loop
// running until playback stops.

#include <memory>

class QApplication;

namespace aurelune::cli {

class WindowThread {
public:
    // Connects to the display. Throws CliError when there is none to
    // connect to, instead of letting Qt end the process.
    WindowThread();
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    // Dispatches window events until `descriptor` becomes readable.
    void runUntilReadable(int descriptor);

    // Deletes the windows closed since the loop last ran (a window the
    // plug-in destroys at quit goes at the next turn of the loop).
    void deleteClosedWindows();

private:
    std::unique_ptr<QApplication> application_;
};

}  // namespace aurelune::cli
