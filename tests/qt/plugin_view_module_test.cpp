// The configuration window as a player gets it from the built plug-in: the
// plug-in carries no Qt of its own and, the first time its window is shown
// in this Qt Widgets application, loads dsp_aurelune_qt.so from its own
// folder - before init returns, so the window is on screen at once. A copy of
// the plug-in whose view module is missing or broken still starts, plays and
// quits, says once why there is no window, and shows none.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"

namespace aurelune {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCaption = "TONALITH - Orvandel";

std::vector<QWidget*> visibleWindowsTitled(const char* title) {
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QString::fromLatin1(title))
            out.push_back(widget);
    return out;
}

bool isMapped(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What this process writes to standard error while the object lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~CapturedStandardError() { restore(); }

    std::string text() {
        restore();
        return readText(file_);
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    fs::path file_;
    int saved_ = -1;
};

class PluginViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("aurelune-qt-module-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "config");
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fs::remove_all(folder_);
    }

    // Loads a plug-in as a player does and returns its "DISPLAY ON" module.
    PluginModule* windowModule(const std::string& path) {
        // The plug-in never frees its processors: it stays mapped for good.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        EXPECT_NE(library, nullptr) << dlerror();
        if (library == nullptr) return nullptr;
        void* symbol = dlsym(library, AURELUNE_PLUGIN_EXPORT_NAME);
        EXPECT_NE(symbol, nullptr);
        if (symbol == nullptr) return nullptr;
        const auto getHeader = reinterpret_cast<PluginGetHeaderFunction>(symbol);
        PluginModule* module = getHeader()->getModule(0);
        EXPECT_NE(module, nullptr);
        if (module != nullptr) {
            module->parentWindow = nullptr;
            module->instance = library;
        }
        return module;
    }

    // One block of quiet stereo: the module still processes.
    static void expectItProcesses(PluginModule& module) {
        std::vector<std::int16_t> block(2 * 576, 100);
        EXPECT_EQ(module.modifySamples(&module, block.data(), 576, 16, 2, 44100), 576);
    }

    fs::path folder_;
};

TEST_F(PluginViewTest, TheWindowIsOnScreenWhenInitReturns) {
    ASSERT_FALSE(isMapped(QT_VIEW_MODULE_PATH)) << "the view module is loaded before any window";
    PluginModule* module = windowModule(REAL_PLUGIN_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_FALSE(isMapped(QT_VIEW_MODULE_PATH)) << "loading the plug-in loads its view";

    ASSERT_EQ(module->init(module), 0);
    // No event has run since init: the window came up inside it.
    EXPECT_TRUE(isMapped(QT_VIEW_MODULE_PATH));
    const std::vector<QWidget*> windows = visibleWindowsTitled(kCaption);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_GT(windows[0]->width(), 0);
    EXPECT_GT(windows[0]->height(), 0);
    expectItProcesses(*module);

    module->quit(module);
    EXPECT_TRUE(visibleWindowsTitled(kCaption).empty()) << "the window goes with quit";

    // The module, loaded once, shows the next window too.
    ASSERT_EQ(module->init(module), 0);
    EXPECT_EQ(visibleWindowsTitled(kCaption).size(), 1u);
    module->quit(module);
    EXPECT_TRUE(visibleWindowsTitled(kCaption).empty());
}

// A host that starts the module on a thread of its own: the view module is
// loaded there, and the window is built on the GUI thread, which that thread
// never waits for.
TEST_F(PluginViewTest, AModuleStartedOnAnotherThreadIsDrawnByTheGuiThread) {
    PluginModule* module = windowModule(REAL_PLUGIN_PATH);
    ASSERT_NE(module, nullptr);
    int status = -1;
    std::thread([&] { status = module->init(module); }).join();
    ASSERT_EQ(status, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (visibleWindowsTitled(kCaption).empty() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::vector<QWidget*> windows = visibleWindowsTitled(kCaption);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->thread(), QApplication::instance()->thread());

    std::thread([&] { module->quit(module); }).join();
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!visibleWindowsTitled(kCaption).empty() && std::chrono::steady_clock::now() < gone)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(visibleWindowsTitled(kCaption).empty());
}

// What lies beside a copy of the plug-in under the view module's name.
enum class ViewFile { none, garbage, libraryWithoutEntry };

struct BrokenView {
    const char* name;
    ViewFile file;
    const char* reason;  // after the view module's path
};

void PrintTo(const BrokenView& broken, std::ostream* out) { *out << broken.name; }

const BrokenView kBrokenViews[] = {
    {"Missing", ViewFile::none, ": cannot open shared object file"},
    {"NotALibrary", ViewFile::garbage, ": "},
    {"WithoutTheEntry", ViewFile::libraryWithoutEntry, " has no aureluneAttachQtView export"},
};

class BrokenViewTest : public PluginViewTest, public ::testing::WithParamInterface<BrokenView> {};

TEST_P(BrokenViewTest, TheWindowStaysInTheModelAndThePluginStillWorks) {
    const fs::path plugin = folder_ / "dsp_aurelune.so";
    const fs::path view = folder_ / "dsp_aurelune_qt.so";
    fs::copy_file(REAL_PLUGIN_PATH, plugin);
    switch (GetParam().file) {
        case ViewFile::none: break;
        case ViewFile::garbage: std::ofstream(view) << "not a shared object\n"; break;
        // Any library without the view's export: the plug-in itself will do.
        case ViewFile::libraryWithoutEntry: fs::copy_file(REAL_PLUGIN_PATH, view); break;
    }
    PluginModule* module = windowModule(plugin);
    ASSERT_NE(module, nullptr);

    std::string said;
    {
        CapturedStandardError captured(folder_ / "stderr.txt");
        ASSERT_EQ(module->init(module), 0);
        said = captured.text();
    }
    EXPECT_TRUE(visibleWindowsTitled(kCaption).empty());
    const std::string expected = "dsp_aurelune: the configuration window stays off screen: " +
                                 view.string() + GetParam().reason;
    EXPECT_NE(said.find(expected), std::string::npos) << "expected \"" << expected << "\" in:\n"
                                                      << said;
    expectItProcesses(*module);
    module->quit(module);

    // Tried once: the next window of this plug-in says nothing more.
    {
        CapturedStandardError captured(folder_ / "stderr-again.txt");
        ASSERT_EQ(module->init(module), 0);
        module->quit(module);
        said = captured.text();
    }
    EXPECT_EQ(said.find("dsp_aurelune:"), std::string::npos) << said;
    EXPECT_TRUE(visibleWindowsTitled(kCaption).empty());
}

INSTANTIATE_TEST_SUITE_P(Broken, BrokenViewTest, ::testing::ValuesIn(kBrokenViews),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace aurelune
