#pragma once
// The player side of the test: loads the plug-in DLL the way a media player
// does and keeps a user-interface thread with a top-level window and a
// message loop, on which the plug-in's init, configure and quit entries run.

#include <windows.h>

#include <functional>
#include <string>

#include "host/plugin_api.h"

namespace aurelune::win32test {

class PlayerHost {
public:
    ~PlayerHost();

    // LoadLibraryA + GetProcAddress("winampDSPGetHeader2"); false with a
    // reason when either fails.
    bool load(const std::string& dllPath, std::string& error);
    PluginHeader* header() const { return header_; }
    // Calls the export once more.
    PluginHeader* headerAgain() const { return getHeader_ ? getHeader_() : nullptr; }
    HMODULE library() const { return library_; }

    // Starts the user-interface thread: a hidden top-level window and a
    // message loop. Returns false if the window could not be made.
    bool startInterfaceThread();
    HWND hostWindow() const { return hostWindow_; }
    DWORD interfaceThreadId() const { return interfaceThreadId_; }

    // Runs `job` on the user-interface thread, from its message loop. The
    // returned event is set when the job has returned (the caller closes it).
    HANDLE start(std::function<void()> job);
    // start, then wait up to `milliseconds`; false on a time-out.
    bool run(std::function<void()> job, DWORD milliseconds = 20000);

    // Ends the message loop and waits for the thread.
    void stopInterfaceThread();
    void unload();

private:
    static DWORD WINAPI interfaceThreadMain(void* self);
    static LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);

    HMODULE library_ = nullptr;
    PluginGetHeaderFunction getHeader_ = nullptr;
    PluginHeader* header_ = nullptr;
    HANDLE interfaceThread_ = nullptr;
    DWORD interfaceThreadId_ = 0;
    HWND hostWindow_ = nullptr;
    HANDLE windowReady_ = nullptr;
};

// A Unix path ("/tmp/x") as Wine's Z: drive sees it; other paths unchanged.
std::string toWindowsPath(const std::string& path);

}  // namespace aurelune::win32test
