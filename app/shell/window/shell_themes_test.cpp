// Themes and view settings on the headless back end with a scratch HOME: the desktop's
// appearance for System-themed tabs, the custom theme named by the preferences at start-up, its
// font against the preference's, a removed or unreadable theme file found when a window gains
// focus, and new, opened, moved and reloaded tabs taking the window's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/shell/actions/app_commands.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;

// Only two colours are set, and the rest are inherited from the built-in dark theme. The font is
// read as `FontChoice::Georgia`, unlike the one in the preferences below, so a test can tell which
// of the two won. A later test searches for the paper colour by its exact spelling.
constexpr std::string_view FOREST =
    "schema = 1\nname = \"Forest\"\nappearance = \"dark\"\ninherits = \"quiet_dark\"\n"
    "[palette]\npaper = \"#1E2A1E\"\nink = \"#E8F0E0\"\n"
    "[list_markers]\nbullets = \"diamond\"\n"
    "[typography]\nfont = \"classic_serif\"\n";

// A file that cannot be opened gives an empty string, not an error.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts matches that do not overlap, since the search resumes after the whole match: "aa" is
// found once in "aaa". `part` must not be empty, or the position would never advance.
std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class ShellThemes : public testing::HomeShellTest {
protected:
    // Replaces any earlier file of the same id. The temporary stream is closed at the end of its
    // statement, so the whole text is on disk before the caller sends an event that makes the
    // application look at it.
    void write_theme(const std::string& id, std::string_view text) {
        stdfs::create_directories(themes());
        std::ofstream(themes() / (id + ".toml"), std::ios::binary) << text;
    }
    // The preferences the run starts with, naming the custom theme "forest".
    void start_with_forest(bool font_over_theme) {
        // This has to run before the first window is opened, because the theme file and the
        // preferences are picked up at start-up.
        write_theme("forest", FOREST);
        Preferences preferences;
        preferences.custom_theme = "forest";
        // Deliberately not the theme's font: views show Georgia when the theme decides and
        // JetBrains Mono when the preference does.
        preferences.font = FontChoice::JetBrainsMono;
        preferences.theme_font_override = font_over_theme;
        env.headless_preferences = preferences;
    }
    // Returns the id and not a reference, so that callers look the window up again after calls
    // that may change the set of windows.
    WindowId second_window(EditorApp& app, window::EventLoop& loop) {
        auto id = open_new_window(app, loop, parse_markdown("Second window.\n"), std::nullopt);
        EXPECT_TRUE(id);
        return *id;
    }
};

// ---- the desktop's appearance ----

TEST_F(ShellThemes, SystemFollowsADarkDesktopAndAnAppearanceChangeRepaintsOnlyWhatChanged) {
    // The desktop's appearance and the preferences are both inputs to start-up, so they are set
    // before the run begins.
    env.headless_options.dark_appearance = true;
    env.headless_preferences = Preferences{};  // theme System
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EXPECT_EQ(w.active().view().theme(), Theme::QuietDark) << "the first window";
        handle_app_command(app, loop, w.window.id(), CommandKind::NewTab);
        ASSERT_EQ(w.tabs.size(), 2u);
        EXPECT_EQ(w.active().view().theme(), Theme::QuietDark) << "a new tab";
        EXPECT_EQ(w.active().view().palette().sheet, (Color{0x1c, 0x1c, 0x1a, 0xff}));
        const WindowId other = second_window(app, loop);
        EXPECT_EQ(app.find(other)->active().view().theme(), Theme::QuietDark) << "a new window";

        // Dark again: nothing changes and no view repaints.
        std::vector<std::uint64_t> before;
        // Collects one revision for each tab, three in all: two in the first window and one in the
        // second. The check after the light change walks the tabs in the same order and pairs them
        // by position.
        every_tab(app, [&](EditorTab& tab) { before.push_back(tab.view().paint_revision()); });
        // The event names one window, but its effect is checked on the tabs of both, as the
        // appearance belongs to the desktop and not to a window.
        app_window_event(app, loop, w.window.id(), window::ThemeChanged{true});
        std::vector<std::uint64_t> after;
        every_tab(app, [&](EditorTab& tab) { after.push_back(tab.view().paint_revision()); });
        EXPECT_EQ(after, before);

        // Light: every System tab of every window switches, each view's palette revision once.
        app_window_event(app, loop, w.window.id(), window::ThemeChanged{false});
        std::size_t i = 0;
        every_tab(app, [&](EditorTab& tab) {
            EXPECT_EQ(tab.view().theme(), Theme::PaperLight);
            // Exactly one step per view: a theme change that raised the revision twice would fail
            // here just as one that did not raise it at all.
            EXPECT_EQ(tab.view().paint_revision(), before[i++] + 1);
        });
        // The window's own interface keeps its dark flag apart from the tabs' themes, so it is
        // checked separately in each window.
        EXPECT_FALSE(w.chrome->system_dark());
        EXPECT_FALSE(app.find(other)->chrome->system_dark());
        EXPECT_TRUE(w.redraw_requested());
        handle_app_command(app, loop, w.window.id(), CommandKind::NewTab);
        EXPECT_EQ(w.active().view().theme(), Theme::PaperLight) << "a new tab follows the light desktop";
    });
}

TEST_F(ShellThemes, AnAppearanceChangeLeavesAChosenAndACustomThemeAlone) {
    Preferences preferences;
    preferences.theme = ThemeChoice::WarmSepia;
    env.headless_preferences = preferences;
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The revision is compared as well as the theme, since a view that set the same theme
        // again could still repaint for nothing.
        const std::uint64_t revision = w.active().view().paint_revision();
        app_window_event(app, loop, w.window.id(), window::ThemeChanged{true});
        EXPECT_EQ(w.active().view().theme(), Theme::WarmSepia);
        EXPECT_EQ(w.active().view().paint_revision(), revision);
        EXPECT_TRUE(w.chrome->system_dark()) << "the interface still knows the desktop's appearance";
    });
}

TEST_F(ShellThemes, ACustomThemeIgnoresTheDesktopsAppearance) {
    start_with_forest(false);
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        ASSERT_TRUE(w.active().view().custom_palette());
        // A copy, so the comparison below is against the colours shown before the events, whatever
        // the view does to its own palette.
        const Palette shown = w.active().view().palette();
        const std::uint64_t revision = w.active().view().paint_revision();
        // Both appearances are sent, so at least one of them differs from the desktop's current
        // state, whichever that is.
        app_window_event(app, loop, w.window.id(), window::ThemeChanged{true});
        app_window_event(app, loop, w.window.id(), window::ThemeChanged{false});
        EXPECT_TRUE(w.active().view().palette().eq(shown));
        EXPECT_EQ(w.active().view().paint_revision(), revision);
    });
}

// ---- the custom theme of the preferences ----

TEST_F(ShellThemes, TheCustomThemeOfThePreferencesIsLoadedAtStartUpWithItsFontAndMarkers) {
    start_with_forest(false);
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        ASSERT_TRUE(app.custom_theme);
        // Refers into `app.custom_theme`, so it is good only while that theme stays loaded.
        // Nothing in this test reloads or drops it.
        const ThemeFile& theme = app.custom_theme->theme;
        ASSERT_EQ(theme.font, FontChoice::Georgia);
        ASSERT_TRUE(theme.bullets);
        EXPECT_TRUE(w.custom_theme_shown());
        const EditorView& view = w.active().view();
        EXPECT_EQ(view.custom_palette(), theme.palette);
        // A custom theme is a palette laid over a built-in theme. The view reports that base here
        // and the custom colours through `custom_palette()`.
        EXPECT_EQ(view.theme(), theme.base);
        EXPECT_EQ(view.font(), FontChoice::Georgia) << "the theme's font, not chosen over";
        EXPECT_EQ(view.list_markers().bullets, *theme.bullets);
        ASSERT_TRUE(w.chrome->custom_colors());
        handle_app_command(app, loop, w.window.id(), CommandKind::NewTab);
        EXPECT_EQ(w.active().view().custom_palette(), theme.palette) << "a new tab";
        EXPECT_EQ(w.active().view().font(), FontChoice::Georgia);
    });
}

TEST_F(ShellThemes, ThePreferenceFontWinsWhenChosenOverTheTheme) {
    // The flag decides the font alone. The palette still comes from the theme file, as the last
    // check shows.
    start_with_forest(true);
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EXPECT_EQ(w.active().view().font(), FontChoice::JetBrainsMono);
        handle_app_command(app, loop, w.window.id(), CommandKind::NewTab);
        EXPECT_EQ(w.active().view().font(), FontChoice::JetBrainsMono);
        EXPECT_TRUE(w.active().view().custom_palette()) << "the palette is still the theme's";
    });
}

TEST_F(ShellThemes, ACustomThemeThatCannotBeReadAtStartUpIsLeftOutQuietly) {
    start_with_forest(false);
    // The file has to go first, since a folder cannot be created under a name that is taken. The
    // path then exists but cannot be read as a theme, and in that case the preference is kept.
    stdfs::remove(themes() / "forest.toml");
    stdfs::create_directories(themes() / "forest.toml");  // a folder where the file should be
    with_first_window([&](EditorApp& app, window::EventLoop&, EditorWindow& w) {
        EXPECT_FALSE(app.custom_theme);
        EXPECT_EQ(app.preferences->custom_theme, "forest") << "kept for a run that can read it";
        EXPECT_FALSE(w.active().view().custom_palette());
        // With no custom theme loaded, the tab falls back to the preferences: theme System on a
        // light desktop, and the preference's own font.
        EXPECT_EQ(w.active().view().theme(), Theme::PaperLight);
        EXPECT_EQ(w.active().view().font(), FontChoice::JetBrainsMono);
    });
    // Checked after the run has ended, so that a message written at any point of it would be
    // caught.
    EXPECT_EQ(err.text().find("theme"), std::string::npos) << err.text();
}

// ---- the theme file checked when a window gains focus ----

TEST_F(ShellThemes, ARemovedThemeFallsBackInEveryWindowWithOneMessageInTheFocusedOne) {
    start_with_forest(false);
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const WindowId first = w.window.id();
        const WindowId other = second_window(app, loop);
        every_tab(app, [&](EditorTab& tab) { ASSERT_TRUE(tab.view().custom_palette()); });
        // Deleting the file changes nothing by itself. The application notices when the next
        // window gains focus.
        stdfs::remove(themes() / "forest.toml");

        // The focus goes to the second window, which is therefore the one to show the message,
        // while the fallback reaches the tabs of both.
        app_window_event(app, loop, other, window::Focused{true});
        EXPECT_FALSE(app.custom_theme);
        EXPECT_FALSE(app.preferences->custom_theme);
        // The font override is cleared together with the theme's name, as it has a meaning only
        // while a custom theme is named.
        EXPECT_FALSE(app.preferences->theme_font_override);
        every_tab(app, [&](EditorTab& tab) {
            EXPECT_FALSE(tab.view().custom_palette());
            EXPECT_EQ(tab.view().theme(), Theme::PaperLight) << "System on a light desktop";
            EXPECT_EQ(tab.view().font(), FontChoice::JetBrainsMono) << "the preference's font again";
        });
        for (WindowId id : {first, other}) {
            EXPECT_FALSE(app.find(id)->custom_theme_shown());
            EXPECT_FALSE(app.find(id)->chrome->custom_colors());
        }
        ASSERT_TRUE(app.find(other)->active().status());
        EXPECT_EQ(app.find(other)->active().status()->text, CUSTOM_THEME_REMOVED);
        EXPECT_EQ(app.find(other)->chrome->status_message(), std::string(CUSTOM_THEME_REMOVED));
        EXPECT_FALSE(app.find(first)->active().status()) << "only in the focused window";
        // The preferences are already written when the event returns. If the old name stayed in
        // the file, the next start would go looking for the removed theme again.
        const std::string saved = read_text(preferences_file());
        EXPECT_EQ(saved.find("forest"), std::string::npos) << saved;

        // Focusing the other window later says nothing more.
        app_window_event(app, loop, first, window::Focused{true});
        EXPECT_FALSE(app.find(first)->active().status());
        // The count covers standard error for the whole run so far. By the second focus the
        // theme's name has been cleared, so there is no file left to miss and the line stays at
        // one.
        EXPECT_EQ(count_of(err.text(), fmt::format("morv: {}\n", CUSTOM_THEME_REMOVED)), 1u) << err.text();
    });
}

TEST_F(ShellThemes, AChangedThemeFileIsAppliedAndAnUnreadableOneKept) {
    start_with_forest(false);
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const WindowId other = second_window(app, loop);
        const Palette before = w.active().view().palette();

        // Another palette (a new size, so the stamp differs whatever the clock's grain).
        std::string changed(FOREST);
        // Seven characters replace seven, so this edit leaves the file's length as it was. The
        // line appended next is what makes the size differ.
        changed.replace(changed.find("#1E2A1E"), 7, "#102010");
        changed += "# a longer file\n";
        write_theme("forest", changed);
        app_window_event(app, loop, w.window.id(), window::Focused{true});
        ASSERT_TRUE(app.custom_theme);
        every_tab(app, [&](EditorTab& tab) {
            // Focusing one window applies the new palette to the tabs of both. Each view has to
            // match the reloaded theme and also differ from the colours it showed before.
            EXPECT_EQ(tab.view().custom_palette(), app.custom_theme->theme.palette);
            EXPECT_FALSE(tab.view().palette().eq(before));
        });

        // Too large to read: the theme in use stays, with a line on standard error.
        const Palette kept = w.active().view().palette();
        // The added characters form one long TOML comment, so the text would still parse and its
        // size alone keeps it from being read.
        write_theme("forest", std::string(FOREST) + std::string(70000, '#'));
        // The other window is focused this time, so the check of the theme file is seen to work
        // from either one.
        app_window_event(app, loop, other, window::Focused{true});
        ASSERT_TRUE(app.custom_theme);
        // Unlike a removed file, an unreadable one leaves the preference in place, and the failure
        // is reported on standard error without a status message in the window.
        EXPECT_EQ(app.preferences->custom_theme, "forest");
        every_tab(app, [&](EditorTab& tab) { EXPECT_TRUE(tab.view().palette().eq(kept)); });
        EXPECT_NE(err.text().find("morv: could not reload custom theme: "), std::string::npos) << err.text();
        EXPECT_FALSE(app.find(other)->active().status());
    });
}

// ---- tabs that join a window ----

TEST_F(ShellThemes, NewOpenedMovedAndReloadedTabsTakeThePreferences) {
    Preferences preferences;
    preferences.theme = ThemeChoice::QuietDark;
    preferences.font = FontChoice::IbmPlexSans;
    // A percentage: 120 is expected as a zoom of 1.2 in the views.
    preferences.font_scale = 120;
    preferences.layout = LayoutMode::Classic;
    preferences.paper_size = PaperSize::Letter;
    preferences.page_numbers = false;
    preferences.bullet_style = BulletStyle::preset(BulletStyle::Kind::Triangle);
    preferences.ordered_style = OrderedStyle::Outline;
    preferences.window_behavior = WindowBehavior::TabsInOneWindow;
    env.headless_preferences = preferences;
    // One set of checks for every way a tab can join the window. `which` names the case in a
    // failure message, since the line reported is the same for all of them.
    auto expect_settings = [&](const EditorView& view, const std::string& which) {
        EXPECT_EQ(view.theme(), Theme::QuietDark) << which;
        EXPECT_FALSE(view.custom_palette()) << which;
        EXPECT_EQ(view.font(), FontChoice::IbmPlexSans) << which;
        EXPECT_FLOAT_EQ(view.zoom(), 1.2f) << which;
        EXPECT_EQ(view.layout_mode(), LayoutMode::Classic) << which;
        EXPECT_EQ(view.classic().page.paper, PaperSize::Letter) << which;
        EXPECT_FALSE(view.classic().page_numbers) << which;
        EXPECT_EQ(view.list_markers().bullets, BulletStyle::preset(BulletStyle::Kind::Triangle)) << which;
        EXPECT_EQ(view.list_markers().ordered, OrderedStyle::Outline) << which;
    };
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const WindowId first = w.window.id();
        expect_settings(w.active().view(), "the first window's tab");
        // (Commands first: a presented frame ends the fixture's loop, and commands then stop.)
        handle_app_command(app, loop, first, CommandKind::NewTab);
        ASSERT_EQ(w.tabs.size(), 2u);
        expect_settings(w.active().view(), "a new tab");
        ASSERT_TRUE(open_path(app, loop, file("b.md", "# B\n\n- b\n"), false, first));
        ASSERT_EQ(w.tabs.size(), 2u) << "the untouched new tab takes the document";
        expect_settings(w.active().view(), "a document opened into the new tab");
        // The active tab now holds b.md and is no longer blank, so this document gets a tab of its
        // own and the count goes from 2 to 3.
        ASSERT_TRUE(open_path(app, loop, file("c.md", "# C\n"), false, first));
        ASSERT_EQ(w.tabs.size(), 3u);
        expect_settings(w.active().view(), "an opened tab");

        // A window built with tabs, as a restored one is, and its tab moved over here.
        const WindowId other = second_window(app, loop);
        expect_settings(app.find(other)->active().view(), "a new window's tab");
        // The other window's only tab goes to the front of this one: 3 tabs become 4, and the
        // emptied window leaves both the window list and the order.
        merge_tab(app, loop, other, 0, first, 0);
        EXPECT_FALSE(app.find(other)) << "the window went with its last tab";
        EXPECT_EQ(std::ranges::count(app.window_order, other), 0);
        ASSERT_EQ(app.find(first)->tabs.size(), 4u);
        expect_settings(app.find(first)->active().view(), "a moved tab");

        // A clean tab reloaded from its changed file keeps how the window shows it.
        EditorWindow& shown = *app.find(first);
        // b.md is already open, so this brings its tab to the front instead of adding another. The
        // reload is then checked on the active tab.
        ASSERT_TRUE(open_path(app, loop, path("b.md"), false, first));
        std::ofstream(path("b.md"), std::ios::binary) << "# B changed on disk\n\n- b\n- c\n";
        // Writing the file does not update the tab. The change is picked up on focus, and the tab
        // has no unsaved edits that a reload would lose.
        app_window_event(app, loop, first, window::Focused{true});
        EXPECT_EQ(shown.active().engine().document().blocks().size(), 2u);
        expect_settings(shown.active().view(), "a reloaded tab");
    });
}

TEST_F(ShellThemes, TakingAWindowApartHandsOverEveryTabAndDropsTheWindow) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        handle_app_command(app, loop, w.window.id(), CommandKind::NewTab);
        const WindowId id = w.window.id();
        // A copy of the handle outlives the `EditorWindow` that held it, so `closed()` can still
        // be asked once the application has dropped the window.
        window::Window os_window = w.window;
        std::vector<TabId> ids;
        for (const EditorTab& tab : w.tabs)
            ids.push_back(tab.id());
        // The new tab at index 1 is active, so the animation is set there and looked for in
        // `tabs[1]` afterwards.
        w.active().scroll_animation = EditorTab::ScrollAnimation{0, 100, loop.now()};
        // Hands the tabs over in strip order and drops the window. From here on `w` no longer
        // refers to a live window, which is why the ids and the handle were taken beforehand.
        std::vector<EditorTab> tabs = take_window_tabs(app, id, loop.now());
        ASSERT_EQ(tabs.size(), 2u);
        EXPECT_EQ(tabs[0].id(), ids[0]);
        EXPECT_EQ(tabs[1].id(), ids[1]);
        EXPECT_FALSE(tabs[1].scroll_animation) << "the active tab stops scrolling";
        EXPECT_FALSE(app.find(id));
        EXPECT_TRUE(app.window_order.empty());
        EXPECT_TRUE(os_window.closed());
        EXPECT_TRUE(take_window_tabs(app, id, loop.now()).empty()) << "an unknown window";
        // The run ends with the window gone.
        loop.exit();
    });
}

}  // namespace
}  // namespace morv
