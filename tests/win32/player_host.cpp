#include "player_host.h"

namespace aurelune::win32test {

namespace {

constexpr UINT kRunJob = WM_APP + 1;
constexpr const char* kHostClass = "AureluneTestPlayer";

struct Job {
    std::function<void()> work;
    HANDLE done;
};

}  // namespace

PlayerHost::~PlayerHost() {
    stopInterfaceThread();
    unload();
}

bool PlayerHost::load(const std::string& dllPath, std::string& error) {
    library_ = LoadLibraryA(dllPath.c_str());
    if (library_ == nullptr) {
        error = "LoadLibraryA(" + dllPath + ") failed, error " + std::to_string(GetLastError());
        return false;
    }
    auto entry = reinterpret_cast<PluginGetHeaderFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, AURELUNE_PLUGIN_EXPORT_NAME)));
    if (entry == nullptr) {
        error = "no export named " AURELUNE_PLUGIN_EXPORT_NAME;
        return false;
    }
    getHeader_ = entry;
    header_ = entry();
    return true;
}

bool PlayerHost::startInterfaceThread() {
    windowReady_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    interfaceThread_ = CreateThread(nullptr, 0, interfaceThreadMain, this, 0, &interfaceThreadId_);
    if (interfaceThread_ == nullptr) return false;
    WaitForSingleObject(windowReady_, 20000);
    return hostWindow_ != nullptr;
}

DWORD WINAPI PlayerHost::interfaceThreadMain(void* self) {
    auto* host = static_cast<PlayerHost*>(self);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kHostClass;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&windowClass);
    // Like a player's main window, but kept hidden: it only owns the
    // plug-in's windows.
    host->hostWindow_ = CreateWindowExA(0, kHostClass, "Aurelune test player", WS_OVERLAPPEDWINDOW,
                                        0, 0, 320, 200, nullptr, nullptr, windowClass.hInstance,
                                        nullptr);
    SetEvent(host->windowReady_);
    if (host->hostWindow_ == nullptr) return 1;

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

LRESULT CALLBACK PlayerHost::hostWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
    if (message == kRunJob) {
        auto* job = reinterpret_cast<Job*>(second);
        job->work();
        SetEvent(job->done);
        CloseHandle(job->done);
        delete job;
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, first, second);
}

HANDLE PlayerHost::start(std::function<void()> job) {
    // One handle to the event for the job, which sets and closes it, and one
    // for the caller.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE forCaller = nullptr;
    DuplicateHandle(GetCurrentProcess(), done, GetCurrentProcess(), &forCaller, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    auto* posted = new Job{std::move(job), done};
    if (!PostMessageA(hostWindow_, kRunJob, 0, reinterpret_cast<LPARAM>(posted))) {
        delete posted;
        CloseHandle(done);
        SetEvent(forCaller);
    }
    return forCaller;
}

bool PlayerHost::run(std::function<void()> job, DWORD milliseconds) {
    HANDLE done = start(std::move(job));
    const bool finished = WaitForSingleObject(done, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(done);
    return finished;
}

void PlayerHost::stopInterfaceThread() {
    if (interfaceThread_ == nullptr) return;
    if (hostWindow_ != nullptr) PostMessageA(hostWindow_, WM_CLOSE, 0, 0);
    WaitForSingleObject(interfaceThread_, 20000);
    CloseHandle(interfaceThread_);
    interfaceThread_ = nullptr;
    hostWindow_ = nullptr;
    if (windowReady_ != nullptr) CloseHandle(windowReady_);
    windowReady_ = nullptr;
}

void PlayerHost::unload() {
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
    getHeader_ = nullptr;
    header_ = nullptr;
}

std::string toWindowsPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string windows = "Z:" + path;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

}  // namespace aurelune::win32test
