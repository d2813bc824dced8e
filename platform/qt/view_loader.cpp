// The plug-in's stand-in for its Qt view. It watches the control model from
// the moment the plug-in is loaded, and the first time a window is shown in a
// process that has Qt Widgets loaded - as every process running a
// QApplication has - it loads the view module (dsp_aurelune_qt.so, in the
// plug-in's own folder) and from then on passes every show and destroy to
// the view. A process without Qt, such as `aurelune process`, never maps Qt;
// where the module is missing or refuses, the window stays in the model
// alone, as on a machine with no display.
//
// Nothing here includes a Qt header or links Qt: that is the point of it.

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/model/control_model.h"
#include "platform/qt/view_module.h"

namespace aurelune::qtview {
namespace {

// Qt Widgets' own soname: what a QApplication in this process has loaded.
constexpr const char* kQtWidgetsLibrary = "libQt6Widgets.so.6";

const ModelAccess kModelAccess{
    model::windowSnapshot, model::controlSnapshots, model::moveSlider,
    model::scrollSlider,   model::clickCheckBox,    model::clickPushButton,
    model::pressKey,
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the object this code is linked into: the plug-in, or a
// program that links the platform layer in. Taken as an absolute path while
// the object is being loaded, since a host may have named it relative to a
// working folder it later leaves. Never a search path: nothing the user's
// environment says can point this at another module.
std::string ownFolder() {
    Dl_info info{};
    link_map* object = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&folderOf), &info, reinterpret_cast<void**>(&object),
                RTLD_DL_LINKMAP) == 0 ||
        object == nullptr) {
        return std::string();
    }
    std::string path;
    if (object->l_name != nullptr && object->l_name[0] != '\0') {
        path = object->l_name;
    } else {
        // The main program has no name in the link map; dladdr would give
        // argv[0], which says nothing reliable.
        char buffer[PATH_MAX + 1];
        const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
        if (length <= 0) return std::string();
        path.assign(buffer, static_cast<std::size_t>(length));
    }
    char resolved[PATH_MAX + 1];
    if (realpath(path.c_str(), resolved) == nullptr) return std::string();
    return folderOf(resolved);
}

const std::string& viewModulePath() {
    static const std::string path = [] {
        const std::string folder = ownFolder();
        return folder.empty() ? folder : folder + "/" + kViewModuleFileName;
    }();
    return path;
}

bool qtWidgetsLoaded() {
    void* widgets = dlopen(kQtWidgetsLibrary, RTLD_NOLOAD | RTLD_LAZY);
    if (widgets == nullptr) return false;
    dlclose(widgets);
    return true;
}

std::string loaderError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown loader error";
}

// Loads the module and attaches the view; null and a reason when it cannot.
const model::WindowObserver* attachView(std::string* reason) {
    const std::string& path = viewModulePath();
    if (path.empty()) {
        *reason = "the plug-in's own folder cannot be found";
        return nullptr;
    }
    // RTLD_NODELETE: the view's widgets and Qt's hold on its code live as
    // long as the process.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        *reason = loaderError();
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(module, AURELUNE_QT_VIEW_ENTRY_NAME);
    if (symbol == nullptr) {
        *reason = path + " has no " AURELUNE_QT_VIEW_ENTRY_NAME " export";
        return nullptr;
    }
    ViewModuleEntry attach = nullptr;
    static_assert(sizeof attach == sizeof symbol, "function and object pointers differ");
    std::memcpy(&attach, &symbol, sizeof attach);
    const model::WindowObserver* view = attach(&kModelAccess, kViewModuleVersion);
    if (view == nullptr) *reason = path + " is from another build of the plug-in";
    return view;
}

std::mutex attachLock;
bool attachTried = false;  // under attachLock
std::atomic<const model::WindowObserver*> attachedView{nullptr};

// The view, loading it if this is the first show in a process with Qt
// Widgets; null while there is none.
const model::WindowObserver* viewForShow() {
    if (const model::WindowObserver* view = attachedView.load(std::memory_order_acquire))
        return view;
    std::lock_guard<std::mutex> guard(attachLock);
    if (attachTried) return attachedView.load(std::memory_order_relaxed);
    // Not marked as tried: a host may start its Qt application later.
    if (!qtWidgetsLoaded()) return nullptr;
    attachTried = true;
    std::string reason;
    const model::WindowObserver* view = attachView(&reason);
    if (view == nullptr) {
        std::fprintf(stderr, "dsp_aurelune: the configuration window stays off screen: %s\n",
                     reason.c_str());
        std::fflush(stderr);
        return nullptr;
    }
    attachedView.store(view, std::memory_order_release);
    return view;
}

void windowShown(ws::Window window) {
    if (const model::WindowObserver* view = viewForShow()) view->shown(window);
}

void windowDestroyed(ws::Window window) {
    // A window no view has shown has nothing on screen to take away.
    if (const model::WindowObserver* view = attachedView.load(std::memory_order_acquire))
        view->destroyed(window);
}

const model::WindowObserver kLoader{windowShown, windowDestroyed};

// Installed when the plug-in is loaded, before any module can be started;
// the module's path is fixed then too.
[[maybe_unused]] const bool loaderInstalled =
    (viewModulePath(), model::setDefaultWindowObserver(&kLoader), true);

}  // namespace
}  // namespace aurelune::qtview
