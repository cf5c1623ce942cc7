// The window-action step on the headless back end with a scratch HOME: setting changes reaching
// every window and tab and saved once, theme requests, the assets-folder panel, remembered table
// widths, the cache-clearing request and a detach whose window cannot be made.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/shell/actions/commands.hpp"
#include "app/shell/actions/settings.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/tab/table_widths.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/workers/remote_images.hpp"
#include "app/table_widths/table_widths.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using testing::ShellTest;
namespace stdfs = std::filesystem;
using Kind = ui::SettingChange::Kind;
using Which = ui::SettingChange::Which;

// A file that cannot be opened reads as an empty string. A check that some text is absent
// therefore also passes when there is no file, while a check that it is present fails and prints
// what was read.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts the times a file of a folder is replaced or written, from the moment it is made.
class WriteCounter {
public:
    // The folder has to exist before it can be watched. Writes made before the constructor are not
    // seen, so make the counter just ahead of the step to be measured.
    WriteCounter(const stdfs::path& folder, std::string name) : fd_(inotify_init1(IN_NONBLOCK)), name_(std::move(name)) {
        stdfs::create_directories(folder);
        // A file replaced by a rename reports the move into place, and one written directly
        // reports its closing, so either way of saving is counted.
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    // Closing the descriptor also drops its watch.
    ~WriteCounter() { close(fd_); }
    // Reads whatever events have gathered and returns the total since construction, not the number
    // since the last call.
    int count() {
        // The buffer is read as event records, so it needs their alignment.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            // The descriptor does not block, so read() fails once the queue is empty, and that
            // ends the loop.
            if (n <= 0)
                return count_;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event about the folder itself has no name and a len of 0. Names are padded
                // with null bytes, so the string is built up to the first one; a temporary file
                // with another name is not counted.
                if (event->len && std::string(event->name) == name_)
                    ++count_;
                // Records vary in length. For "preferences.conf" the name with its null takes 17
                // bytes, padded to 32, so with the 16-byte header the next record starts 48 bytes
                // on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
    std::string name_;
    int count_ = 0;
};

class ShellActions : public testing::HomeShellTest {
protected:
    stdfs::path widths_file() const { return support() / "table-widths.conf"; }

    // Only queues the changes. They are handled together by the next step(), which is how the
    // tests put several changes into one gesture.
    static void post(EditorWindow& w, std::vector<ui::SettingChange> changes) {
        for (auto& c : changes)
            w.actions.post({ShellAction::ChangeSetting{c}});
    }
    // Handles the window's queued actions at once, so a test can look at the result on the next
    // line without another loop cycle.
    static void step(EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        process_window_actions(app, loop, w.window.id());
    }
    // Posts one theme request and handles it. The id may be left out for requests that name no
    // theme.
    static void theme_request(EditorApp& app, window::EventLoop& loop, EditorWindow& w, ShellAction::Themes::Kind kind,
                              std::string id = {}) {
        w.actions.post({ShellAction::Themes{kind, std::move(id)}});
        step(app, loop, w);
    }
    // Three windows: the first with three tabs, the others with one each.
    void three_windows(EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        append_tab(w, EditorTab::create(parse_markdown("- one\n- two\n\n1. first\n"), *app.settings), loop.now());
        append_tab(w, EditorTab::create(parse_markdown("Some words to lay out.\n"), *app.settings), loop.now());
        ASSERT_TRUE(open_path(app, loop, file("b.md", "# B\n\n- b\n"), false, std::nullopt));
        ASSERT_TRUE(open_path(app, loop, file("c.md", "# C\n\n1. c\n"), false, std::nullopt));
        ASSERT_EQ(app.windows.size(), 3u);
    }
};

// ---- setting changes ----

TEST_F(ShellActions, ThreeChangesOfOneGestureAreAppliedInOrderAndWrittenOnce) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        ASSERT_FALSE(stdfs::exists(preferences_file()));
        // Nothing that changes a value writes nothing.
        post(w, {ui::SettingChange::of(Kind::Layout, 0)});
        step(app, loop, w);
        EXPECT_FALSE(stdfs::exists(preferences_file()));

        // Made after the change that must write nothing, because the counter itself creates the
        // support folder.
        WriteCounter writes(support(), "preferences.conf");
        // The font scale is set twice in one gesture, so the result shows the order: 130 must win
        // over 120.
        post(w, {ui::SettingChange::of(Kind::FontScale, 120), ui::SettingChange::of(Kind::FontScale, 130),
                 ui::SettingChange::of(Kind::PaperSize, 1)});
        step(app, loop, w);
        EXPECT_EQ(writes.count(), 1);
        const std::string text = read_text(preferences_file());
        EXPECT_NE(text.find("font_scale = 130"), std::string::npos) << text;
        EXPECT_NE(text.find("paper_size = letter"), std::string::npos) << text;
        EXPECT_EQ(app.preferences->font_scale, 130);
        // The zoom is the percentage over a hundred, so 130 gives 1.3.
        EXPECT_EQ(w.active().view().zoom(), 1.3f);
        EXPECT_EQ(w.active().view().classic().page.paper, PaperSize::Letter);
        EXPECT_EQ(err.text().find("could not save"), std::string::npos) << err.text();
    });
}

// Covers active and background tabs alike: the zoom must reach all five, while the immediate new
// layout is asked of each window's active tab.
TEST_F(ShellActions, FontScaleReflowsEveryTabOfEveryWindowAndIsKeptWithinItsRange) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        three_windows(app, loop, w);
        std::size_t tabs = 0;
        // Every view is settled first, so that a settled view after the change means it was laid
        // out again and not that it never had been.
        every_tab(app, [&](EditorTab& tab) {
            tab.view().settle(tab.engine().document());
            ++tabs;
        });
        EXPECT_EQ(tabs, 5u);
        EditorWindow& first = *app.find(app.window_order.front());
        post(first, {ui::SettingChange::of(Kind::FontScale, 150)});
        step(app, loop, first);
        every_tab(app, [&](EditorTab& tab) { EXPECT_EQ(tab.view().zoom(), 1.5f); });
        for (auto& [_, window] : app.windows) {
            EXPECT_TRUE(window.redraw_requested());
            EXPECT_TRUE(window.active().view().settled()) << "the active view is laid out again at once";
        }

        post(first, {ui::SettingChange::of(Kind::FontScale, 200)});
        // 200 is above the range and ends at its top, 150. As 150 was already set, this step alone
        // could not tell a limited value from an ignored one.
        step(app, loop, first);
        EXPECT_EQ(app.preferences->font_scale, 150);
        EXPECT_NE(read_text(preferences_file()).find("font_scale = 150"), std::string::npos);
        post(first, {ui::SettingChange::of(Kind::FontScale, 10)});
        step(app, loop, first);
        // 10 ends at the bottom of the range, a zoom of 0.8. The value moved away from 150, so
        // values out of range are limited and not ignored.
        every_tab(app, [&](EditorTab& tab) { EXPECT_EQ(tab.view().zoom(), 0.8f); });
    });
}

// A setting change carries its value as a plain number, so the enum values are cast on the way in.
// The preferences, the file and each view's markers must then all agree on the style.
TEST_F(ShellActions, BulletAndOrderedStylesReachEveryTabsMarkers) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        three_windows(app, loop, w);
        post(w, {ui::SettingChange::of(Kind::BulletStyle, std::uint32_t(BulletStyle::Kind::Diamond)),
                 ui::SettingChange::of(Kind::OrderedStyle, std::uint32_t(OrderedStyle::Outline))});
        step(app, loop, w);
        every_tab(app, [&](EditorTab& tab) {
            EXPECT_EQ(tab.view().list_markers().bullets, BulletStyle::preset(BulletStyle::Kind::Diamond));
            EXPECT_EQ(tab.view().list_markers().ordered, OrderedStyle::Outline);
        });
        const std::string text = read_text(preferences_file());
        EXPECT_NE(text.find("bullet_style = diamond"), std::string::npos) << text;
        EXPECT_NE(text.find("ordered_style = outline"), std::string::npos) << text;

        // Back to the theme's markers; a value that names no style changes nothing.
        post(w, {ui::SettingChange::of(Kind::BulletStyle, ui::SettingChange::FROM_THEME),
                 ui::SettingChange::of(Kind::OrderedStyle, 77)});
        step(app, loop, w);
        // An empty preference means that the theme decides. The unknown value 77 in the same
        // gesture leaves Outline in place and does not hold back the change posted before it.
        EXPECT_FALSE(app.preferences->bullet_style);
        EXPECT_EQ(app.preferences->ordered_style, OrderedStyle::Outline);
        every_tab(app, [&](EditorTab& tab) { EXPECT_EQ(tab.view().list_markers(), (ListMarkers{{}, OrderedStyle::Outline})); });
    });
}

// Values map to enums by number: 0 for the pill style is Compact. The toggle goes to a flag that
// the window's chrome holds.
TEST_F(ShellActions, TheOtherConvertedKindsAndASixthTopBarItem) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        post(w, {ui::SettingChange::of(Kind::SelectionPillStyle, 0), ui::SettingChange::toggle(Which::SelectionPill, false),
                 ui::SettingChange::of(Kind::AssetFolder, 0)});
        step(app, loop, w);
        EXPECT_EQ(app.preferences->selection_pill_style, SelectionPillStyle::Compact);
        EXPECT_FALSE(w.chrome->pill_flag());
        const std::string before = read_text(preferences_file());

        // Five of the six are on by default: a sixth is refused and nothing is written.
        const TopbarButtons buttons = app.preferences->topbar;
        // Kept to show that a refused toggle leaves the chrome untouched, since its revision must
        // not move.
        const std::uint64_t revision = w.chrome->revision();
        // With the file gone, any save during the next step would show by bringing it back.
        stdfs::remove(preferences_file());
        post(w, {ui::SettingChange::toggle(Which::TopbarFocus, true)});
        step(app, loop, w);
        EXPECT_EQ(app.preferences->topbar, buttons);
        EXPECT_EQ(w.chrome->topbar_buttons, buttons);
        EXPECT_FALSE(stdfs::exists(preferences_file()));
        EXPECT_EQ(w.chrome->revision(), revision);
        (void)before;

        // One off, then the sixth fits.
        post(w, {ui::SettingChange::toggle(Which::TopbarSearch, false), ui::SettingChange::toggle(Which::TopbarFocus, true)});
        // The order within the gesture matters: search goes off first, which leaves four items on,
        // so focus fits as the fifth. The other way round, focus would still meet five and be
        // refused.
        step(app, loop, w);
        EXPECT_FALSE(w.chrome->topbar_buttons.search);
        EXPECT_TRUE(w.chrome->topbar_buttons.focus);
    });
}

// Theme number 2 is WarmSepia. The views take the theme itself, while each window's chrome keeps
// the number of the choice.
TEST_F(ShellActions, AThemeChoiceReachesEveryWindow) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        three_windows(app, loop, w);
        post(w, {ui::SettingChange::of(Kind::Theme, 2)});
        step(app, loop, w);
        every_tab(app, [&](EditorTab& tab) { EXPECT_EQ(tab.view().theme(), Theme::WarmSepia); });
        for (auto& [_, window] : app.windows)
            EXPECT_EQ(window.chrome->theme_choice(), 2);
        EXPECT_NE(read_text(preferences_file()).find("theme = warm_sepia"), std::string::npos);
    });
}

TEST_F(ShellActions, AnUnwritablePreferencesFileKeepsTheValuesAppliedAndSaysSo) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // A folder where the file should be: no write can replace it.
        stdfs::create_directories(preferences_file());
        post(w, {ui::SettingChange::of(Kind::FontScale, 140)});
        // The preferences' own writer reports on the process's standard error.
        ::testing::internal::CaptureStderr();
        // The step runs between the start and the end of the capture, so its message lands in the
        // captured text and not in err.
        step(app, loop, w);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // Values are applied whether or not they can be saved, so the window shows 140 even though
        // the file could not be written.
        EXPECT_EQ(app.preferences->font_scale, 140);
        EXPECT_EQ(w.active().view().zoom(), 1.4f);
        EXPECT_NE(printed.find("morv: preferences: could not save"), std::string::npos) << printed;
        // The failed save must not have removed or replaced what stood at the path.
        EXPECT_TRUE(stdfs::is_directory(preferences_file()));
    });
}

// ---- the assets folder ----

TEST_F(ShellActions, ACancelledOrRefusedFolderPanelKeepsThePreference) {
    // The script answers the panels in the order of its pushes: a cancel, a path with a space at
    // its end, then a good folder. Each of the three requests below uses up one answer.
    const stdfs::path chosen = dir_ / "pictures";
    stdfs::create_directories(chosen);
    env.dialog_script->push(dialogs::ScriptedAnswer::path(std::nullopt));
    env.dialog_script->push(dialogs::ScriptedAnswer::path(stdfs::path(chosen.native() + " ")));
    env.dialog_script->push(dialogs::ScriptedAnswer::path(chosen));
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // A copy, not a reference, because the later comparisons need the values from before the
        // requests.
        const Preferences before = *app.preferences;
        post(w, {ui::SettingChange::of(Kind::AssetFolder, 1)});
        step(app, loop, w);  // cancelled
        EXPECT_EQ(*app.preferences, before);
        EXPECT_FALSE(stdfs::exists(preferences_file()));

        // This action opens the same folder panel as choosing the custom folder setting does, so a
        // refusal has to behave alike from both.
        w.actions.post({ShellAction::ChooseAssetsFolder{}});
        step(app, loop, w);  // a folder the file cannot give back
        EXPECT_EQ(*app.preferences, before);
        // A refusal tells the user why, unlike a cancel, after which the preferences simply stay
        // as they were.
        EXPECT_EQ(w.active().status()->text, "the folder path begins or ends with white space");

        post(w, {ui::SettingChange::of(Kind::AssetFolder, 1)});
        step(app, loop, w);
        // One accepted answer sets both the mode and the path, and the window gets its own copy of
        // the path.
        EXPECT_EQ(app.preferences->asset_folder, AssetFolderMode::Custom);
        EXPECT_EQ(app.preferences->custom_asset_folder, chosen);
        EXPECT_EQ(w.custom_asset_folder, chosen);
        ASSERT_EQ(env.dialog_script->shown().size(), 3u);
        // std::get throws if the dialog shown is of another kind, so this line also checks that it
        // was a folder panel.
        const auto& panel = std::get<dialogs::FolderPanel>(env.dialog_script->shown()[0].dialog);
        EXPECT_EQ(panel.title, "Choose an assets folder");
        EXPECT_EQ(panel.folder, dir_) << "it opens beside the document";
        EXPECT_NE(read_text(preferences_file()).find("asset_folder = custom"), std::string::npos);
    });
}

// ---- theme requests ----

TEST_F(ShellActions, ACustomThemeIsUsedEverywhereAndADeletedOneKeepsTheCurrentTheme) {
    // Follows one custom theme through its life: listed, used, its file deleted while in use, and
    // at last replaced by a built-in theme. The palette already loaded must outlive the file.
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        three_windows(app, loop, w);
        stdfs::create_directories(themes());
        // The file's stem, "forest", is the id that requests use; the name inside the file,
        // "Forest", is what the rows show.
        std::ofstream(themes() / "forest.toml") << "schema = 1\nname = \"Forest\"\n";
        using K = ShellAction::Themes::Kind;
        // The rows are read from the folder on request, so the new file is not listed until this
        // runs.
        theme_request(app, loop, w, K::RefreshList);
        ASSERT_TRUE(w.chrome->drawer.custom_themes);
        ASSERT_EQ(w.chrome->drawer.custom_themes->size(), 1u);
        EXPECT_EQ(w.chrome->drawer.custom_themes->front().name, "Forest");

        theme_request(app, loop, w, K::Use, "forest");
        ASSERT_TRUE(app.custom_theme);
        EXPECT_EQ(app.preferences->custom_theme, "forest");
        every_tab(app, [&](EditorTab& tab) { EXPECT_TRUE(tab.view().custom_palette()); });
        EXPECT_NE(read_text(preferences_file()).find("forest"), std::string::npos);

        stdfs::remove(themes() / "forest.toml");
        // Remembers how much was printed so far, so that the search below sees only what the
        // failed request adds.
        const std::size_t printed = err.text().size();
        theme_request(app, loop, w, K::Use, "forest");
        EXPECT_EQ(w.active().status()->text, "Could not load that custom theme.");
        EXPECT_NE(err.text().find("morv: Could not load that custom theme.\n", printed), std::string::npos);
        // A failed load changes neither the preference nor the palette.
        EXPECT_EQ(app.preferences->custom_theme, "forest");
        every_tab(app, [&](EditorTab& tab) { EXPECT_TRUE(tab.view().custom_palette()) << "the current theme stays"; });
        EXPECT_TRUE(w.chrome->drawer.custom_themes->empty()) << "the rows follow the folder";

        // Ids that would reach outside the folder are refused before any path is formed.
        std::ofstream(dir_ / "outside.toml") << "schema = 1\nname = \"Outside\"\n";
        // The ids are refused for climbing out, for holding a separator, for being a parent
        // folder's name, for being empty and for carrying an extension. An id is the bare stem, so
        // "x.toml" does not name a theme either.
        for (std::string id : {"../../../../outside", "a/b", "..", "", "x.toml"}) {
            theme_request(app, loop, w, K::Use, id);
            EXPECT_EQ(w.active().status()->text, "Could not load that custom theme.") << id;
            EXPECT_EQ(app.preferences->custom_theme, "forest") << id;
        }

        // A built-in choice replaces the custom theme everywhere.
        post(w, {ui::SettingChange::of(Kind::Theme, 3)});
        // Number 3 is QuietDark. The loaded custom theme, its preference and the palettes in the
        // views must all go, or a view would go on showing the old colours.
        step(app, loop, w);
        EXPECT_FALSE(app.custom_theme);
        EXPECT_FALSE(app.preferences->custom_theme);
        every_tab(app, [&](EditorTab& tab) {
            EXPECT_FALSE(tab.view().custom_palette());
            EXPECT_EQ(tab.view().theme(), Theme::QuietDark);
        });
    });
}

// The status text is the one place where the chosen file name shows, so the test cuts the name out
// of it and looks for that file in the themes folder.
TEST_F(ShellActions, ExportedThemeNamesTheNewFileAndJoinsTheRows) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        using K = ShellAction::Themes::Kind;
        theme_request(app, loop, w, K::ExportTemplate);
        ASSERT_TRUE(w.active().status());
        const std::string first = w.active().status()->text;
        EXPECT_TRUE(first.starts_with("Exported theme: ")) << first;
        // What follows the prefix is the bare file name, without its folder.
        const std::string name = first.substr(std::string("Exported theme: ").size());
        EXPECT_TRUE(stdfs::is_regular_file(themes() / name)) << name;
        theme_request(app, loop, w, K::ExportTemplate);
        const std::string second = w.active().status()->text.substr(std::string("Exported theme: ").size());
        // Each export picks a name not yet taken, so a template that the user has edited is not
        // overwritten.
        EXPECT_NE(second, name) << "never over an earlier file";
        EXPECT_TRUE(stdfs::is_regular_file(themes() / second));
        ASSERT_TRUE(w.chrome->drawer.custom_themes);
        // The export refreshes the rows by itself; no request for the list was posted.
        EXPECT_EQ(w.chrome->drawer.custom_themes->size(), 2u);

        // A themes folder that cannot be made.
        stdfs::remove_all(themes());
        // A plain file at the folder's path keeps the folder from being created, which makes both
        // the export and the opening fail.
        std::ofstream(themes()) << "a file in the way";
        theme_request(app, loop, w, K::ExportTemplate);
        EXPECT_EQ(w.active().status()->text, "Could not export the theme template.");
        theme_request(app, loop, w, K::OpenFolder);
        EXPECT_EQ(w.active().status()->text, "Could not open the themes folder.");
    });
}

TEST_F(ShellActions, WithoutAHomeTheThemeRequestsFailPlainly) {
    // Taken away before the window is made, so the whole run starts without a home folder.
    unsetenv("HOME");
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        using K = ShellAction::Themes::Kind;
        theme_request(app, loop, w, K::ExportTemplate);
        EXPECT_EQ(w.active().status()->text, "Could not export the theme template.");
        // The prefix marks a theme that is found without the themes folder, so it loads where the
        // export above could not.
        theme_request(app, loop, w, K::Use, "starter:matrix");
        EXPECT_TRUE(app.custom_theme) << "starter themes need no folder";
        EXPECT_TRUE(w.active().view().custom_palette());
    });
}

// ---- the cache and detaching ----

TEST_F(ShellActions, TheCacheIsClearedOnceARunAndARefusedClearSaysSo) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        ASSERT_TRUE(app.remote_images);
        // The worker stops at its shutdown job; jobs queued behind it wait for ever, so the
        // queue fills and refuses the clear.
        shutdown_remote_image_worker(*app.remote_images);
        // Ends at the first job the queue refuses, which relies on the queue having a limit.
        while (enqueue_remote_image(app.remote_images->queue(), RemoteJob{RemoteJob::ReportCacheStatus{}}, false)) {
        }
        w.actions.post({ShellAction::ClearRemoteImageCache{}});
        step(app, loop, w);
        EXPECT_EQ(w.cache_message(), std::string(CACHE_CLEAR_FAILED));
        // A refused clear does not use up the run's one clearing, so the flag stays unset.
        EXPECT_FALSE(app.remote_cache_cleared());
    });
}

TEST_F(ShellActions, ASecondCacheClearingRequestDoesNothing) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        ASSERT_TRUE(app.remote_images);
        w.actions.post({ShellAction::ClearRemoteImageCache{}});
        step(app, loop, w);
        EXPECT_TRUE(app.remote_cache_cleared());
        // No message means that the request was accepted; the message is kept for failures.
        EXPECT_FALSE(w.cache_message());
        // Even once the first is over, and with the worker gone.
        app.set_remote_cache_clearing(false);
        // With the worker gone, a second request that got through would fail and show the message,
        // as the next test does. Silence therefore proves that the request was stopped earlier, by
        // the mark that the cache was already cleared.
        app.remote_images.reset();
        w.actions.post({ShellAction::ClearRemoteImageCache{}});
        step(app, loop, w);
        EXPECT_FALSE(w.cache_message()) << "no second clear, so no failure to report";
    });
}

TEST_F(ShellActions, WithoutAWorkerTheCacheMessageShows) {
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // No worker at all has to give the same kind of message as a full queue, and not a crash
        // on the empty pointer.
        app.remote_images.reset();
        w.actions.post({ShellAction::ClearRemoteImageCache{}});
        step(app, loop, w);
        EXPECT_EQ(w.cache_message(), "Could not clear the remote image cache");
    });
}

TEST_F(ShellActions, ADetachWhoseWindowCannotBeMadeShowsTheAlertAndTheTabStays) {
    // Answers the alert that the failure raises, by its first button.
    env.dialog_script->push(dialogs::ScriptedAnswer::button(0));
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // A second tab gives the detach something to take while the window keeps another.
        append_tab(w, EditorTab::create(parse_markdown("second\n"), *app.settings), loop.now());
        // The last window id is taken: no further window can be made.
        ASSERT_TRUE(app.take_session_id(std::numeric_limits<std::uint64_t>::max() - 1));
        // Tabs count from 0, so 1 is the tab just added.
        w.actions.post({ShellAction::Tabs{WindowAction{WindowAction::Detach{1, std::nullopt}}}});
        step(app, loop, w);
        // The failed detach must not lose the tab: both are still in the window, and no half-made
        // window is left in the app.
        EXPECT_EQ(w.tabs.size(), 2u);
        EXPECT_EQ(app.windows.size(), 1u);
        ASSERT_EQ(env.dialog_script->shown().size(), 1u);
        // The same message goes to the alert and to the error output.
        const auto& alert = std::get<dialogs::Alert>(env.dialog_script->shown()[0].dialog);
        EXPECT_EQ(alert.message, "Hot Exit session ids exhausted");
        EXPECT_NE(err.text().find("morv: Hot Exit session ids exhausted\n"), std::string::npos);
    });
}

// ---- table widths ----

constexpr std::string_view TWO_TABLES = "| a | b |\n|---|---|\n| 1 | 2 |\n\ntext\n\n| c | d | e |\n|---|---|---|\n| 3 | 4 | 5 |\n";

// Returns the ids in document order, so an index here is also the table number that the widths
// file uses. Block ids belong to the loaded document; the number is what still fits after the file
// is opened again.
std::vector<BlockId> tables_of(const Document& document) {
    std::vector<BlockId> out;
    for (const Block& block : document.blocks())
        if (block.kind.is<BlockKind::Table>())
            out.push_back(block.id);
    return out;
}

TEST_F(ShellActions, WidthsOfASavedDocumentAreWrittenAtOnceAndComeBackWhenReopened) {
    const std::string doc = file("t.md", std::string(TWO_TABLES));
    ASSERT_EQ(run_until_first_frame({doc},
                                    [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
                                        ASSERT_TRUE(w.table_widths_file);
                                        const auto tables = tables_of(w.active().engine().document());
                                        ASSERT_EQ(tables.size(), 2u);
                                        // Widths are given as weights and stored as shares of
                                        // their sum: 1, 2, 1 add up to 4 and become 0.25, 0.5,
                                        // 0.25.
                                        EXPECT_TRUE(set_table_widths_active(w, tables[1], std::vector<float>{1, 2, 1}));
                                        EXPECT_FALSE(set_table_widths_active(w, tables[1], std::vector<float>{1, 2, 1}))
                                            << "the same again changes nothing";
                                        const std::string text = read_text(widths_file());
                                        // The fields are parted by tabs: table number 1, its 3
                                        // columns, then the shares with six decimals. The number
                                        // and the column count tell which table the entry fits.
                                        EXPECT_NE(text.find("\t1\t3\t0.250000,0.500000,0.250000"), std::string::npos)
                                            << text;
                                    }),
              0)
        << err.text();
    // Reopened in a new run, the second table takes its widths again.
    ASSERT_EQ(run_until_first_frame({doc},
                                    [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
                                        const EditorTab& tab = w.active();
                                        // The ids are looked up afresh, because this is another
                                        // run with its own document.
                                        const auto tables = tables_of(tab.engine().document());
                                        const auto widths = tab.view().export_table_widths();
                                        // The first table was given no widths, so it must not take
                                        // those of the second.
                                        EXPECT_FALSE(widths.contains(tables[0]));
                                        ASSERT_TRUE(widths.contains(tables[1]));
                                        EXPECT_EQ(widths.at(tables[1]), (std::vector<float>{0.25f, 0.5f, 0.25f}));
                                    }),
              0)
        << err.text();
}

// Drives a real drag through window events, then the two width commands, and reads the file after
// each to see when it is written.
TEST_F(ShellActions, TheEndOfABorderDragAndTheWidthCommandsWriteTheWidths) {
    const std::string doc = file("t.md", std::string(TWO_TABLES));
    ASSERT_EQ(run_until_first_frame({doc},
                                    [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                                        EditorTab& tab = w.active();
                                        const Document& document = tab.engine().document();
                                        const BlockId table = tables_of(document)[0];
                                        // Borders and block positions come from the layout, so the
                                        // view must be settled before they are asked for.
                                        tab.view().settle(document);
                                        std::optional<std::pair<float, float>> at;
                                        // The first block is the table: its border is found on its first row.
                                        const float y = float(tab.view().visible_blocks().front().top) + 12;
                                        // Looks along that row in half-unit steps until the view
                                        // reports a border, so the test does not depend on the
                                        // exact layout.
                                        for (float x = 0; x < 1040 && !at; x += 0.5f)
                                            if (tab.view().table_border_at(document, x, y))
                                                at = std::pair{x, y};
                                        ASSERT_TRUE(at);
                                        const WindowId id = w.window.id();
                                        // The pointer is moved onto the border first, since the
                                        // press carries no position of its own.
                                        app_window_event(app, loop, id, window::CursorMoved{at->first, at->second});
                                        app_window_event(app, loop, id, window::MouseInput{window::MouseButton::Left, true, {}});
                                        app_window_event(app, loop, id, window::CursorMoved{at->first + 60, at->second});
                                        EXPECT_FALSE(stdfs::exists(widths_file())) << "not while the drag goes on";
                                        // The release ends the drag, and that is when the widths
                                        // are written.
                                        app_window_event(app, loop, id, window::MouseInput{window::MouseButton::Left, false, {}});
                                        ASSERT_TRUE(stdfs::exists(widths_file()));
                                        // Table 0 with 2 columns. The shares are not checked, as
                                        // they depend on the layout.
                                        EXPECT_NE(read_text(widths_file()).find("t.md\t0\t2\t"), std::string::npos);

                                        // Equal widths from the command, with the caret in the table.
                                        apply_edit_command(w, EditCommand::SetSelection{Selection::caret(
                                                               TextPoint{table, SubTarget::table_cell(0, 0), 0})},
                                                           true, true, loop.now(), DispatchMode::Plain);
                                        // The command acts on the table that holds the caret,
                                        // hence the selection above. Two equal columns get 0.5
                                        // each.
                                        execute_command(app, w, Command(CommandKind::EqualTableWidths), loop.now());
                                        EXPECT_NE(read_text(widths_file()).find("t.md\t0\t2\t0.500000,0.500000"),
                                                  std::string::npos);
                                        // Reset: the table's entry goes.
                                        execute_command(app, w, Command(CommandKind::ResetTableWidths), loop.now());
                                        EXPECT_EQ(read_text(widths_file()).find("t.md\t0\t"), std::string::npos);
                                    }),
              0)
        << err.text();
}

// An entry finds its table by number and column count, and unsaved edits can change both. Widths
// set on a dirty document are therefore held as pending until the text in the tab and the file on
// disk agree again.
TEST_F(ShellActions, WidthsOfADirtyDocumentWaitForTheSaveOrTheUndoBackToIt) {
    const std::string doc = file("t.md", std::string(TWO_TABLES));
    ASSERT_EQ(run_until_first_frame({doc},
                                    [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                                        const auto tables = tables_of(w.active().engine().document());
                                        apply_edit_command(w, EditCommand::InsertText{"x"}, true, true, loop.now(),
                                                           DispatchMode::Plain);
                                        ASSERT_TRUE(w.active().engine().is_dirty());
                                        // The view takes the widths at once and the call reports a
                                        // change; only the writing waits.
                                        EXPECT_TRUE(set_table_widths_active(w, tables[0], std::vector<float>{3, 1}));
                                        EXPECT_FALSE(stdfs::exists(widths_file()));
                                        EXPECT_TRUE(w.active().widths_pending());
                                        // Undone back to the saved text: written then.
                                        apply_edit_command(w, EditCommand::Undo{}, true, true, loop.now(),
                                                           DispatchMode::Plain);
                                        ASSERT_FALSE(w.active().engine().is_dirty());
                                        // Undo makes the document clean, and the pending widths go
                                        // out with that, without a save. Weights 3 and 1 become
                                        // 0.75 and 0.25.
                                        EXPECT_FALSE(w.active().widths_pending());
                                        EXPECT_NE(read_text(widths_file()).find("\t0\t2\t0.750000,0.250000"),
                                                  std::string::npos);

                                        // Dirty again, a save writes them.
                                        apply_edit_command(w, EditCommand::InsertText{"y"}, true, true, loop.now(),
                                                           DispatchMode::Plain);
                                        EXPECT_TRUE(set_table_widths_active(w, tables[0], std::vector<float>{1, 3}));
                                        // The file still holds the earlier shares while the
                                        // document is dirty.
                                        EXPECT_EQ(read_text(widths_file()).find("0.250000,0.750000"), std::string::npos);
                                        // Saving the document writes its text and then leaves
                                        // nothing for the widths to wait for, so 1 and 3 arrive as
                                        // 0.25 and 0.75.
                                        execute_command(app, w, Command(CommandKind::Save), loop.now());
                                        EXPECT_FALSE(w.active().engine().is_dirty());
                                        EXPECT_NE(read_text(widths_file()).find("\t0\t2\t0.250000,0.750000"),
                                                  std::string::npos);
                                    }),
              0)
        << err.text();
}

// Gives the view widths that fit and widths that do not, then reads which entries reached the
// file. The refusals at the end are a zero, a negative, a value that is not a number, and three
// widths for a table of two columns.
TEST_F(ShellActions, OnlyWidthsThatFitTheirTableAreStored) {
    std::string wide = "|";
    std::string rule = "|";
    // Builds a header row and its rule, each with 65 columns.
    for (int i = 0; i < 65; ++i) {
        wide += " c |";
        rule += "---|";
    }
    // The text of the two tables ends with a newline, so the added one makes a blank line. Without
    // it the wide rows would continue the second table instead of starting a third.
    const std::string doc = file("t.md", std::string(TWO_TABLES) + "\n" + wide + "\n" + rule + "\n");
    ASSERT_EQ(run_until_first_frame({doc},
                                    [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
                                        EditorTab& tab = w.active();
                                        const auto tables = tables_of(tab.engine().document());
                                        ASSERT_EQ(tables.size(), 3u);
                                        // The view takes 65 widths; the file never stores them.
                                        EXPECT_TRUE(set_table_widths_active(w, tables[2], std::vector<float>(65, 1.0f)));
                                        // Holds both when no file was written and when one was
                                        // written without an entry for this table.
                                        EXPECT_FALSE(stdfs::exists(widths_file()) &&
                                                     read_text(widths_file()).find("t.md\t2\t") != std::string::npos);
                                        EXPECT_TRUE(set_table_widths_active(w, tables[0], std::vector<float>{1, 1}));
                                        EXPECT_TRUE(set_table_widths_active(w, tables[1], std::vector<float>{1, 1, 2}));
                                        // The second table gains a column behind the view's back: its
                                        // widths no longer number its columns, and only the first is kept.
                                        tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(
                                            TextPoint{tables[1], SubTarget::table_cell(0, 0), 0})});
                                        // Sent to the engine and not through apply_edit_command,
                                        // so the view keeps three widths for a table that now has
                                        // four columns.
                                        tab.engine().dispatch(EditCommand::InsertColumn{false});
                                        // Marks the edited document as saved without writing it; a
                                        // dirty document would hold back all its widths, and the
                                        // test would not reach the check on their number.
                                        tab.engine().mark_saved(tab.engine().document().revision());
                                        save_table_widths_after_resize(w);
                                        const std::string text = read_text(widths_file());
                                        // The widths that still fit are kept: a mismatch in one
                                        // table does not stop the others from being written.
                                        EXPECT_NE(text.find("\t0\t2\t0.500000,0.500000"), std::string::npos) << text;
                                        EXPECT_EQ(text.find("t.md\t1\t"), std::string::npos) << text;
                                        EXPECT_EQ(text.find("t.md\t2\t"), std::string::npos) << text;
                                        // Bad widths never reach the view.
                                        for (std::vector<float> bad : {std::vector<float>{0, 1},
                                                                       std::vector<float>{-1, 1},
                                                                       std::vector<float>{std::nanf(""), 1},
                                                                       std::vector<float>{1, 1, 1}})
                                            EXPECT_FALSE(set_table_widths_active(w, tables[0], bad));
                                    }),
              0)
        << err.text();
}

TEST_F(ShellActions, WithoutASupportFolderWidthsLiveInTheViewOnly) {
    // Without HOME no support folder can be found, so the window has no widths file, which the
    // first check in the callback confirms.
    unsetenv("HOME");
    const std::string doc = file("t.md", std::string(TWO_TABLES));
    ASSERT_EQ(run_until_first_frame({doc},
                                    [&](EditorApp&, window::EventLoop&, EditorWindow& w) {
                                        EXPECT_FALSE(w.table_widths_file);
                                        const auto tables = tables_of(w.active().engine().document());
                                        EXPECT_TRUE(set_table_widths_active(w, tables[0], std::vector<float>{3, 1}));
                                        EXPECT_TRUE(w.active().view().export_table_widths().contains(tables[0]));
                                        // With no file to write to there is nothing to wait for,
                                        // so the widths are not held as pending.
                                        EXPECT_FALSE(w.active().widths_pending());
                                    }),
              0)
        << err.text();
    EXPECT_FALSE(stdfs::exists(widths_file()));
    // No folder may be made either, in the scratch home that the variable no longer points to.
    EXPECT_FALSE(stdfs::exists(home_ / ".local"));
}

}  // namespace
}  // namespace morv
