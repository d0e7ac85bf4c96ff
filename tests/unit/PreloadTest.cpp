#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Preload.h"
#include "tests/support/Fakes.h"

// The plugins loaded ahead of Qt are the ones Qt will load with that environment, in the order
// it needs them, and none where another folder or another platform might be taken.
TEST(StartPreload, LoadsWhatQtWillLoadForTheEnvironment) {
    TempDir plugins;
    for (const char* file :
         {"platforms/libqxcb.so", "platforms/libqoffscreen.so",
          "platforminputcontexts/libcomposeplatforminputcontextplugin.so",
          "imageformats/libqjpeg.so", "imageformats/libqgif.so", "imageformats/README"})
        plugins.Write(file, "x");
    const std::string p = plugins.path();
    const std::string xcb = p + "/platforms/libqxcb.so",
                      offscreen = p + "/platforms/libqoffscreen.so",
                      compose =
                          p + "/platforminputcontexts/libcomposeplatforminputcontextplugin.so",
                      gif = p + "/imageformats/libqgif.so", jpeg = p + "/imageformats/libqjpeg.so";
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"X11", {}, {xcb, compose, gif, jpeg}},
        {"platform named", {{"QT_QPA_PLATFORM", "offscreen"}}, {offscreen, gif, jpeg}},
        {"first of a list", {{"QT_QPA_PLATFORM", "xcb;wayland"}}, {xcb, compose, gif, jpeg}},
        {"platform with arguments",
         {{"QT_QPA_PLATFORM", "offscreen:size=1x1"}},
         {offscreen, gif, jpeg}},
        {"input method asked for", {{"QT_IM_MODULE", "ibus"}}, {xcb, gif, jpeg}},
        {"Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}},
        {"Wayland session", {{"XDG_SESSION_TYPE", "wayland"}}, {}},
        {"no display", {{"DISPLAY", ""}}, {}},
        {"platform without a plugin here", {{"QT_QPA_PLATFORM", "eglfs"}}, {}},
        {"other plugin folders", {{"QT_PLUGIN_PATH", "/opt/plugins"}}, {}},
        {"other platform folder", {{"QT_QPA_PLATFORM_PLUGIN_PATH", "/opt/platforms"}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const char* name :
             {"QT_QPA_PLATFORM", "QT_IM_MODULE", "QT_IM_MODULES", "WAYLAND_DISPLAY",
              "XDG_SESSION_TYPE", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
            env.push_back(std::make_unique<ScopedEnv>(name, ""));
        env.push_back(std::make_unique<ScopedEnv>("DISPLAY", ":5"));
        for (const auto& [name, value] : c.env)
            env.push_back(std::make_unique<ScopedEnv>(name, value));
        EXPECT_EQ(CStartPreloader::PluginsToLoad(p), c.files) << c.what;
    }
    EXPECT_TRUE(CStartPreloader::PluginsToLoad("").empty());
}
