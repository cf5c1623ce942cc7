// The settings window in the shell on the headless back end under a scratch HOME: Ctrl+, opens
// it, a click on one control of each kind goes press → setting change → the window-action step →
// the preferences, and the expected line lands in preferences.conf; the slider dragged past its
// ends; the four kinds that carry no view change of their own (markers, paper, pill style, image
// folder) included. Escape closes it; nothing is written into the document.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/shell/actions/app_commands.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/testing/key_presses.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/ui/settings/settings.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Item = ui::SettingsItem::Kind;
using Kind = ui::SettingChange::Kind;

// A missing file gives an empty string instead of an error, so a preference that was not written
// shows up as a failed search in expect_line.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drives the settings through window events, so hit testing, the change queue and the write to
// disk are all exercised. State carries over from one click to the next within a test.
class SettingsChain : public testing::HomeShellTest {
protected:
    // Every synthetic event goes through here, addressed by window id.
    static void event(EditorApp& app, window::EventLoop& loop, EditorWindow& w, window::WindowEvent e) {
        app_window_event(app, loop, w.window.id(), std::move(e));
    }
    // The modifiers are announced before the key and cleared after it, so that Ctrl does not stay
    // held for the clicks that follow.
    static void key(EditorApp& app, window::EventLoop& loop, EditorWindow& w, window::KeyboardInput k) {
        event(app, loop, w, window::ModifiersChanged{k.modifiers});
        event(app, loop, w, k);
        event(app, loop, w, window::ModifiersChanged{});
    }
    // Draws the window so that the interface's regions are the ones on screen.
    static void draw(EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        auto frame = render_window_frame(app, loop, w);
        ASSERT_TRUE(frame) << frame.error().text;
    }
    // Searches from the back, so the region added last wins if a target was recorded more than
    // once. The result is empty when the control was not part of the latest drawing, for instance
    // on another page.
    static std::optional<Rect> region(const EditorWindow& w, const ui::SettingsItem& item) {
        const ui::HitTarget t = ui::settings_target(item);
        for (auto it = w.chrome->hit_regions.rbegin(); it != w.chrome->hit_regions.rend(); ++it)
            if (ui::same_hit_target(it->target, t))
                return it->rect;
        return std::nullopt;
    }
    // A left click at a point of the window, in points.
    static void click_at(EditorApp& app, window::EventLoop& loop, EditorWindow& w, float x, float y) {
        // Regions are in points and cursor events in pixels: at a scale of 2, point 100 is sent as
        // 200.
        const double s = w.window.scale_factor();
        // The move must come first, since the press and release name no position.
        event(app, loop, w, window::CursorMoved{x * s, y * s});
        event(app, loop, w, window::MouseInput{window::MouseButton::Left, true, {}});
        event(app, loop, w, window::MouseInput{window::MouseButton::Left, false, {}});
    }
    // Shows `page` scrolled to `scroll`, then clicks the middle of the item's control.
    void click(EditorApp& app, window::EventLoop& loop, EditorWindow& w, ui::SettingsPage page, float scroll,
               const ui::SettingsItem& item) {
        // The ASSERTs in this helper end the helper and not the test that called it, so later
        // steps still run after a failed click.
        ASSERT_TRUE(w.chrome->settings);
        // Page and scroll are written straight into the state. The window must then be drawn
        // before region is asked, or the rectangles would belong to the page shown earlier.
        w.chrome->settings->page = page;
        w.chrome->settings->scroll = scroll;
        w.chrome->bump();
        draw(app, loop, w);
        const auto r = region(w, item);
        ASSERT_TRUE(r) << "control " << int(item.kind) << " on page " << int(page);
        click_at(app, loop, w, r->x + r->width / 2, r->y + r->height / 2);
    }
    // The line break is part of the search, so "font_scale = 80" does not match a longer value
    // that starts the same way.
    void expect_line(std::string_view line) {
        const std::string text = read_text(preferences_file());
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
    }
};

// Shorthand for a control that sets one preference to a given value, as opposed to a toggle or a
// slider.
ui::SettingsItem pref(Kind kind, std::uint32_t value) {
    return ui::SettingsItem::preference(ui::SettingChange::of(kind, value));
}

TEST_F(SettingsChain, EveryKindOfControlReachesPreferencesConf) {
    const stdfs::path pictures = dir_ / "pictures";
    stdfs::create_directories(pictures);
    // Queued before the window starts: the folder step in the table opens a panel, and this is the
    // answer it gets.
    env.dialog_script->push(dialogs::ScriptedAnswer::path(pictures));
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // Taken before the settings are opened, to compare with the document at the end.
        const std::string document = serialize_markdown(w.active().engine().document());
        key(app, loop, w, testing::letter(',', testing::CTRL));
        ASSERT_TRUE(w.chrome->settings) << "Ctrl+, opens the window";
        EXPECT_EQ(w.chrome->settings->page, ui::SettingsPage::Appearance);
        using P = ui::SettingsPage;

        // Each row gives the page, the scroll that brings the control into view, the control and
        // the line expected in the file. A toggle flips what holds, so its expected text depends
        // on the starting value: hot_exit starts on and ends false, spellcheck starts off and ends
        // true.
        struct Step {
            P page;
            float scroll;
            ui::SettingsItem item;
            const char* line;
        } const steps[] = {
            {P::General, 0, pref(Kind::WindowBehavior, 1), "window_behavior = tabs_in_one_window"},
            {P::General, 0, ui::SettingsItem::toggle(PreferenceFlag::HotExit), "hot_exit = false"},
            {P::Appearance, 0, pref(Kind::Theme, 3), "theme = quiet_dark"},
            {P::Appearance, 380, pref(Kind::BulletStyle, 0), "bullet_style = classic"},
            {P::Appearance, 380, pref(Kind::OrderedStyle, 0), "ordered_style = decimal"},
            {P::Appearance, 500, pref(Kind::Font, 6), "font = eb_garamond"},
            {P::Appearance, 900, ui::SettingsItem::toggle(PreferenceFlag::TopbarSearch), "topbar_search = false"},
            {P::EditorCanvas, 0, pref(Kind::Layout, 1), "layout = classic"},
            {P::EditorCanvas, 0, pref(Kind::PaperSize, 1), "paper_size = letter"},
            {P::EditorCanvas, 0, pref(Kind::SelectionPillStyle, 0), "selection_pill_style = compact"},
            {P::EditorCanvas, 99, ui::SettingsItem::toggle(PreferenceFlag::Spellcheck), "spellcheck = true"},
            {P::FilesAssets, 0, pref(Kind::AssetFolder, 1), "asset_folder = custom"},
            {P::FilesAssets, 0, ui::SettingsItem::toggle(PreferenceFlag::RemoteImages), "remote_images = true"},
        };
        for (const Step& step : steps) {
            // Names the row in a failure report, since all rows fail at the same source lines.
            SCOPED_TRACE(step.line);
            click(app, loop, w, step.page, step.scroll, step.item);
            expect_line(step.line);
        }
        // What the windows show follows: the active view's markers, paper and layout at once.
        EXPECT_EQ(w.active().view().list_markers().bullets, BulletStyle::preset(BulletStyle::Kind::Classic));
        EXPECT_EQ(w.active().view().list_markers().ordered, OrderedStyle::Decimal);
        EXPECT_EQ(w.active().view().classic().page.paper, PaperSize::Letter);
        // The folder comes from the scripted panel answer; the click itself carries just the
        // choice of a custom folder.
        EXPECT_EQ(app.preferences->custom_asset_folder, pictures);
        // The settings window holds its own copy of the preferences, which has to be renewed after
        // each change or its controls would show old values.
        EXPECT_EQ(w.chrome->settings->preferences, *app.preferences) << "the window's copy follows";
        // This folder is expected to be shown as its full path.
        EXPECT_EQ(ui::custom_folder_text(pictures, std::getenv("HOME")), pictures.native());

        // Diamond cycles back to the theme's markers.
        click(app, loop, w, P::Appearance, 380, pref(Kind::BulletStyle, 1));
        // The styles in between are clicked without a check; the file is read once the last of
        // them is chosen.
        click(app, loop, w, P::Appearance, 380, pref(Kind::BulletStyle, 2));
        click(app, loop, w, P::Appearance, 380, pref(Kind::BulletStyle, 3));
        click(app, loop, w, P::Appearance, 380, pref(Kind::BulletStyle, 4));
        expect_line("bullet_style = diamond");
        click(app, loop, w, P::Appearance, 380, pref(Kind::BulletStyle, ui::SettingChange::FROM_THEME));
        expect_line("bullet_style = theme");

        // The slider dragged past either end.
        click(app, loop, w, P::Appearance, 0, ui::SettingsItem::of(Item::TextScale));
        // Uses the regions from the drawing made inside the click just above.
        const auto slider = region(w, ui::SettingsItem::of(Item::TextScale));
        ASSERT_TRUE(slider);
        const double s = w.window.scale_factor();
        // Presses at the middle of the slider, a little below its top edge, so the drag starts on
        // the control.
        event(app, loop, w, window::CursorMoved{(slider->x + slider->width / 2) * s, (slider->y + 10) * s});
        event(app, loop, w, window::MouseInput{window::MouseButton::Left, true, {}});
        // Goes 80 points past the right edge with the button still down. The drag must keep hold
        // of the slider outside its rectangle, and the value stops at 150, the upper limit of the
        // scale.
        event(app, loop, w, window::CursorMoved{(slider->x + slider->width + 80) * s, (slider->y + 10) * s});
        event(app, loop, w, window::MouseInput{window::MouseButton::Left, false, {}});
        expect_line("font_scale = 150");
        // Starts 2 points inside the left edge so the press still hits the slider, then leaves on
        // that side; the value stops at 80.
        event(app, loop, w, window::CursorMoved{(slider->x + 2) * s, (slider->y + 10) * s});
        event(app, loop, w, window::MouseInput{window::MouseButton::Left, true, {}});
        event(app, loop, w, window::CursorMoved{(slider->x - 80) * s, (slider->y + 10) * s});
        event(app, loop, w, window::MouseInput{window::MouseButton::Left, false, {}});
        expect_line("font_scale = 80");

        // The settings must be gone before the last checks, which look at the document and its
        // dirty flag.
        key(app, loop, w, testing::named(0xff1b));  // Escape
        EXPECT_FALSE(w.chrome->settings);
        EXPECT_EQ(serialize_markdown(w.active().engine().document()), document) << "no setting in the document";
        EXPECT_FALSE(w.active().engine().is_dirty());
    });
}

TEST_F(SettingsChain, ACancelledFolderPanelLeavesTheCardAsItWasAndAppearanceRescansThemes) {
    // Answers are used in the order pushed: the first panel is cancelled, the second returns a
    // path ending in a space.
    env.dialog_script->push(dialogs::ScriptedAnswer::path(std::nullopt));
    env.dialog_script->push(dialogs::ScriptedAnswer::path(stdfs::path((dir_ / "pictures").native() + " ")));
    with_first_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        key(app, loop, w, testing::letter(',', testing::CTRL));
        click(app, loop, w, ui::SettingsPage::FilesAssets, 0, pref(Kind::AssetFolder, 1));
        // The click asked for a custom folder, but without a path the mode stays BesideDocument,
        // both in the app and in the window's copy.
        EXPECT_EQ(app.preferences->asset_folder, AssetFolderMode::BesideDocument);
        EXPECT_EQ(w.chrome->settings->preferences.asset_folder, AssetFolderMode::BesideDocument)
            << "the window shows what holds again";
        // A cancelled panel must not create the file either; nothing else in this test has changed
        // a preference up to here.
        EXPECT_FALSE(stdfs::exists(preferences_file()));

        // A folder the file could not give back: refused, and the footer says why.
        click(app, loop, w, ui::SettingsPage::FilesAssets, 0, ui::SettingsItem::of(Item::ChooseAssetFolder));
        // The refused path is not stored, and the reason goes to the status message.
        EXPECT_FALSE(app.preferences->custom_asset_folder);
        const std::string why = "the folder path begins or ends with white space";
        EXPECT_EQ(w.chrome->status_message(), why);
        // The message has to be drawn before its label can be found in the cache or in the
        // overlay.
        draw(app, loop, w);
        // Looks the label up by text and style. Having it cached is not enough, so the loop then
        // searches the overlay for a text primitive that uses this very label.
        const auto label = w.chrome->label_cache.find(why, LabelStyle{11, 450, 17});
        bool footer = false;
        for (const Prim& prim : w.chrome->frame_overlay.prims())
            if (auto* t = std::get_if<Prim::Text>(&prim.value); t && label && t->label == label)
                footer = true;
        EXPECT_TRUE(footer) << "in place of \"Saved instantly\"";
        // A menu command changes what the window shows as well.
        handle_app_command(app, loop, w.window.id(), CommandKind::ToggleRemoteImages);
        EXPECT_TRUE(w.chrome->settings->preferences.remote_images);
        handle_app_command(app, loop, w.window.id(), CommandKind::ToggleHotExit);
        EXPECT_EQ(w.chrome->settings->preferences.hot_exit, app.preferences->hot_exit);
        EXPECT_FALSE(w.chrome->settings->preferences.hot_exit);
        // Selecting Appearance lists the themes folder again, and a custom card applies its theme.
        stdfs::create_directories(themes());
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the click makes the shell read the folder.
        std::ofstream(themes() / "harbour.toml") << "schema = 1\nname = \"Harbour\"\n";
        // Starts from General so that choosing Appearance is a real change of page, which is what
        // triggers the new listing.
        click(app, loop, w, ui::SettingsPage::General, 0, ui::SettingsItem::show(ui::SettingsPage::Appearance));
        // Fatal checks, because the lines below dereference the list and read its first entry.
        ASSERT_TRUE(w.chrome->settings->custom_themes);
        ASSERT_EQ(w.chrome->settings->custom_themes->size(), 1u);
        EXPECT_EQ((*w.chrome->settings->custom_themes)[0].name, "Harbour");
        click(app, loop, w, ui::SettingsPage::Appearance, 0, ui::SettingsItem::indexed(Item::CustomTheme, 0));
        // The preference stores the file's stem, "harbour", while the card shows the name written
        // inside the file, "Harbour".
        EXPECT_EQ(app.preferences->custom_theme, "harbour");
        EXPECT_EQ(w.chrome->settings->preferences.custom_theme, "harbour");
        expect_line("custom_theme = harbour");
        // Ctrl+, again closes it.
        key(app, loop, w, testing::letter(',', testing::CTRL));
        EXPECT_FALSE(w.chrome->settings);
    });
}

}  // namespace
}  // namespace morv
