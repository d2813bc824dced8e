// The plug-in window's binary driven the way an LV2 host drives it: dlopen,
// lv2ui_descriptor, instantiate with the host's features, port events, the
// show and idle interfaces, cleanup - on Qt's offscreen platform, so no
// display is needed. What the window shows and writes is in
// port_window_test.cpp; here it is the life of the binary in a host: the
// Qt application it makes and gives back, two windows at once, and the cases
// where it must decline rather than take the host down with it.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef AURELUNE_LV2_UI_BINARY
#error "AURELUNE_LV2_UI_BINARY must name the window's binary"
#endif

namespace {

const char* const kStereo = "https://aurelune.example/lv2/stereo";
const char* const kMono = "https://aurelune.example/lv2/mono";

struct Host {
    Host() {
        library = dlopen(AURELUNE_LV2_UI_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
            dlsym(library, "lv2ui_descriptor"));
        if (entry != nullptr) descriptor = entry(0);
    }
    // Never dlclose: the binary asks to stay mapped, as Qt needs.

    LV2UI_Handle open(const char* plugin, std::vector<const LV2_Feature*> features = {}) {
        features.push_back(&resizeFeature);
        features.push_back(nullptr);
        widget = nullptr;
        return descriptor->instantiate(descriptor, plugin, "/nowhere/aurelune.lv2/", write, this,
                                       &widget, features.data());
    }
    template <typename Interface>
    const Interface* extension(const char* uri) const {
        return static_cast<const Interface*>(descriptor->extension_data(uri));
    }

    static void write(LV2UI_Controller controller, uint32_t, uint32_t, uint32_t, const void*) {
        ++static_cast<Host*>(controller)->writes;
    }
    static int resize(LV2UI_Feature_Handle handle, int width, int height) {
        static_cast<Host*>(handle)->sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
        return 0;
    }

    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Widget widget = nullptr;
    int writes = 0;
    std::vector<std::string> sizes;
    LV2UI_Resize resizeData{this, resize};
    LV2_Feature resizeFeature{LV2_UI__resize, &resizeData};
};

TEST(UiBinary, ExportsOneUiThatDeclinesOtherPlugins) {
    Host host;
    ASSERT_NE(host.library, nullptr) << dlerror();
    ASSERT_NE(host.descriptor, nullptr);
    EXPECT_STREQ(host.descriptor->URI, "https://aurelune.example/lv2/ui");
    auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
        dlsym(host.library, "lv2ui_descriptor"));
    EXPECT_EQ(entry(1), nullptr);
    EXPECT_EQ(host.open("https://aurelune.example/lv2/other"), nullptr);
    EXPECT_EQ(host.extension<void>("urn:nothing"), nullptr);
}

// A host's URID map: URIs numbered in the order asked.
struct UridMap {
    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri) {
        auto* uris = static_cast<std::vector<std::string>*>(handle);
        for (std::size_t i = 0; i < uris->size(); ++i)
            if ((*uris)[i] == uri) return static_cast<LV2_URID>(i + 1);
        uris->push_back(uri);
        return static_cast<LV2_URID>(uris->size());
    }
    std::vector<std::string> uris;
    LV2_URID_Map data{&uris, map};
    LV2_Feature feature{LV2_URID__map, &data};
};

TEST(UiBinary, TheHostsScaleFactorScalesTheWindowAndItsUpdateRateIsTaken) {
    // ui:scaleFactor 2 (HiDPI): the window of an application made for it is
    // twice the size in the host's pixels; ui:updateRate 60 is taken without
    // complaint. A later window with no factor is at its own size again.
    Host host;
    ASSERT_NE(host.descriptor, nullptr) << dlerror();
    UridMap urids;
    const float scale = 2.0f, rate = 60.0f;
    const LV2_URID floatType = UridMap::map(&urids.uris, LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids.uris, LV2_UI__scaleFactor), sizeof scale, floatType, &scale},
        {LV2_OPTIONS_INSTANCE, 0, UridMap::map(&urids.uris, LV2_UI__updateRate), sizeof rate, floatType, &rate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    LV2UI_Handle scaled = host.open(kStereo, {&urids.feature, &optionsFeature});
    ASSERT_NE(scaled, nullptr);
    host.descriptor->cleanup(scaled);
    LV2UI_Handle plain = host.open(kStereo);
    ASSERT_NE(plain, nullptr);
    host.descriptor->cleanup(plain);
    EXPECT_EQ(host.sizes, (std::vector<std::string>{"960x1512", "480x756"}));
}

TEST(UiBinary, WindowsOfTheirOwnLiveThroughShowIdleAndHide) {
    Host host;
    ASSERT_NE(host.descriptor, nullptr) << dlerror();
    const auto* show = host.extension<LV2UI_Show_Interface>(LV2_UI__showInterface);
    const auto* idle = host.extension<LV2UI_Idle_Interface>(LV2_UI__idleInterface);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(idle, nullptr);
    // Twice over: the application made for the first windows goes with the
    // last of them, and the next window makes another.
    for (int round = 0; round < 2; ++round) {
        host.sizes.clear();
        LV2UI_Handle stereo = host.open(kStereo);
        ASSERT_NE(stereo, nullptr);
        EXPECT_NE(host.widget, nullptr);
        LV2UI_Handle mono = host.open(kMono);
        ASSERT_NE(mono, nullptr);
        // The host learns the fixed size of each: the configuration window
        // (480 x 665) with the strip of the plug-in's own controls under it.
        EXPECT_EQ(host.sizes, (std::vector<std::string>{"480x756", "480x756"}));
        for (LV2UI_Handle ui : {stereo, mono}) {
            EXPECT_EQ(show->show(ui), 0);
            // Every port index and one past the last, with values the
            // controls must limit; a host's value is never written back.
            for (uint32_t port = 0; port < 80; ++port) {
                const float value = port % 3 == 0 ? 1e30f : -1.0f;
                host.descriptor->port_event(ui, port, sizeof value, 0, &value);
            }
            const double notAFloat = 1.0;
            host.descriptor->port_event(ui, 10, sizeof notAFloat, 0, &notAFloat);
            for (int i = 0; i < 5; ++i) EXPECT_EQ(idle->idle(ui), 0);
            EXPECT_EQ(show->hide(ui), 0);
            EXPECT_EQ(idle->idle(ui), 0);
        }
        EXPECT_EQ(host.writes, 0);
        host.descriptor->cleanup(stereo);
        EXPECT_EQ(idle->idle(mono), 0);
        host.descriptor->cleanup(mono);
    }
}

// Qt ends a process whose platform cannot start; a window that cannot be
// made must be refused instead.
TEST(UiBinary, NoDisplayGetsNoWindowAndTheHostGoesOn) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(variable);
    Host host;
    ASSERT_NE(host.descriptor, nullptr) << dlerror();
    EXPECT_EQ(host.open(kStereo), nullptr);
    // An X11 parent to embed in, but no X display.
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(0x400001)};
    EXPECT_EQ(host.open(kStereo, {&parent}), nullptr);
    EXPECT_TRUE(host.sizes.empty());
}

}  // namespace
