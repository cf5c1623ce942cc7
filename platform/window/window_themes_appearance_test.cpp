// The desktop's light or dark appearance: GTK's settings and the GTK_THEME variable read as GTK
// reads them, and the headless back end's appearance that tests start windows with and switch.
#include <gtest/gtest.h>

#include "platform/window/detail/appearance.hpp"
#include "platform/window/window.hpp"

namespace morv::window {
namespace {

TEST(DarkAppearance, GtkThemeVariableThenPreferenceThenThemeName) {
    struct Case {
        const char* variable;
        std::string_view theme_name;
        bool prefer_dark;
        bool dark;
    };
    const Case cases[] = {
        {nullptr, "Adwaita", false, false},
        {nullptr, "Adwaita", true, true},
        {nullptr, "Adwaita-dark", false, true},
        {nullptr, "Arc-Dark", false, true},
        {nullptr, "HighContrast", false, false},
        {nullptr, "Darkling", false, false},  // only a "-dark" ending names the variant
        {nullptr, "dark", false, false},
        {nullptr, "", false, false},
        {"", "Adwaita-dark", false, true},  // an empty variable counts as unset
        {"Adwaita:dark", "Adwaita", false, true},
        {"Adwaita:DARK", "Adwaita", false, true},
        {"Adwaita-dark", "Adwaita", false, true},
        // The variable overrides the settings, as GTK lets it.
        {"Adwaita", "Adwaita-dark", true, false},
        {"Adwaita:light", "Adwaita", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_dark_appearance(c.variable, c.theme_name, c.prefer_dark), c.dark)
            << (c.variable ? c.variable : "(unset)") << " / " << c.theme_name << " / " << c.prefer_dark;
}

TEST(DarkAppearance, HeadlessWindowsStartWithTheOptionAndFollowInjectedChanges) {
    HeadlessOptions options;
    options.dark_appearance = true;
    auto loop = EventLoop::open_headless(options);
    ASSERT_TRUE(loop) << loop.error().text;
    auto window = loop->create_window({});
    ASSERT_TRUE(window) << window.error().text;
    EXPECT_TRUE(window->dark_appearance());
    loop->inject(window->id(), ThemeChanged{false});
    EXPECT_FALSE(window->dark_appearance());
    EXPECT_FALSE(Window{}.dark_appearance()) << "a handle of no window";
}

}  // namespace
}  // namespace morv::window
