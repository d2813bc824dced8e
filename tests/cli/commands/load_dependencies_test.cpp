// What the loader maps before the first line of our code runs. The
// executable and the plug-in must start without Qt, X11, PortAudio or
// anything those pull in (a batch run over thousands of files pays for every
// library at every start); only the modules loaded on demand - `play`, the
// plug-in's Qt view and the Cairo pictures of `process --plot` - bring them. Read from ldd, which lists the
// whole tree the loader resolves, not only the direct DT_NEEDED entries.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/cli/support/cli_runner.h"

namespace aurelune::cli::test {
namespace {

// Every library ldd reports for `path`, by file name ("libc.so.6"), or with
// `paths` as the loader found it ("/lib/x86_64-linux-gnu/libc.so.6").
std::vector<std::string> loadedLibraries(const std::string& path, bool paths = false) {
    const std::string command = "ldd '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run ldd");
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    const int status = pclose(pipe);
    if (status != 0) throw std::runtime_error("ldd " + path + " failed:\n" + text);

    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        std::string name = line.substr(first, line.find_first_of(" \t", first) - first);
        const std::size_t arrow = line.find("=> ");
        if (paths) {
            if (arrow == std::string::npos) continue;
            name = line.substr(arrow + 3, line.find(' ', arrow + 3) - arrow - 3);
            names.push_back(name);
            continue;
        }
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        names.push_back(name);
    }
    return names;
}

bool listsLibrary(const std::vector<std::string>& names, const std::string& prefix) {
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

// Libraries of the desktop stack: Qt, the X11 and Wayland clients, the
// session bus, ICU (Qt Core's), fonts and OpenGL (Qt Gui's), audio devices.
const char* const kDesktopLibraries[] = {
    "libQt",    "libX11", "libxcb",  "libxkbcommon", "libwayland", "libdbus",  "libicu",
    "libglib",  "libGL",  "libEGL",  "libOpenGL",    "libfontconfig", "libfreetype",
    "libportaudio", "libasound", "libjack", "libpulse",
};

struct Binary {
    const char* name;
    const char* (*path)();
    bool desktop;  // loaded on demand only: Qt (and for `play` PortAudio) expected
    std::vector<const char*> expected;
};

const Binary kBinaries[] = {
    {"Executable", cliPath, false, {"libavformat", "libavcodec"}},
    {"Plugin", realPluginPath, false, {}},
#if PLAY_MODULE_PLAYS
    {"PlayModule", playModulePath, true, {"libQt6Widgets", "libportaudio"}},
#endif
    {"QtViewModule", qtViewModulePath, true, {"libQt6Widgets"}},
    {"PlotModule", plotModulePath, true, {"libcairo"}},
};

void PrintTo(const Binary& binary, std::ostream* out) { *out << binary.name; }

class LoadDependencies : public ::testing::TestWithParam<Binary> {};

TEST_P(LoadDependencies, OnlyTheOnDemandModulesBringTheDesktop) {
    const Binary& binary = GetParam();
    const std::string path = binary.path();
    if (path.empty()) GTEST_SKIP() << "this build has no " << binary.name;
    const std::vector<std::string> names = loadedLibraries(path);
    // A list that missed the C library would make every absence below hollow.
    ASSERT_TRUE(listsLibrary(names, "libc.so")) << "could not read ldd's list for " << path;
    for (const char* expected : binary.expected)
        EXPECT_TRUE(listsLibrary(names, expected)) << path << " does not load " << expected;
    if (binary.desktop) return;
    // FFmpeg's libraries, which every run decodes with, bring X11 and its
    // kin for their hardware decoders (VA-API, VDPAU): those are FFmpeg's, not
    // ours. Anything more (Qt, PortAudio, fonts beyond theirs) is not.
    std::vector<std::string> ffmpegBrings;
    for (const std::string& loaded : loadedLibraries(path, true))
        if (loaded.find("/libavcodec.so") != std::string::npos ||
            loaded.find("/libavformat.so") != std::string::npos)
            for (const std::string& name : loadedLibraries(loaded)) ffmpegBrings.push_back(name);
    for (const char* library : kDesktopLibraries)
        EXPECT_FALSE(listsLibrary(names, library) && !listsLibrary(ffmpegBrings, library))
            << path << " loads " << library << "*";
}

INSTANTIATE_TEST_SUITE_P(Built, LoadDependencies, ::testing::ValuesIn(kBinaries),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace aurelune::cli::test
