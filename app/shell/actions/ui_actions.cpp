// Carrying out what the drawn interface asks for: edits and tab switches at once, the active
// view's settings with their preference changes queued, and the requests with a wider reach
// left in the window for the window-action step.
#include <fmt/format.h>

#include <cmath>

#include "base/overloaded.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/actions/clipboard.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/actions/math_editor.hpp"
#include "app/shell/actions/settings.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

using SettingKind = ui::SettingChange::Kind;
using Which = ui::SettingChange::Which;

// percent / 100 in 0.8 … 1.5, to hundredths; 1.0 for what is no number.
float font_scale_of(double percent) {
    // Tested before the clamp, since NaN compares false with both bounds and would pass through
    // it.
    if (!std::isfinite(percent))
        return 1.0f;
    // For example 200 gives 1.5, 50 gives 0.8 and 87.4 gives 0.87. Rounding to hundredths keeps
    // the zoom equal to a whole percent, so the preference queued from it names the same scale and
    // a repeated request compares equal.
    return float(std::round(std::clamp(percent / 100.0, 0.8, 1.5) * 100) / 100.0);
}

// Looks the active tab up at the time of the call, so after a tab switch it settles the view that
// is now in front, against that tab's own document.
void settle_active(EditorWindow& window) {
    EditorTab& tab = window.active();
    tab.view().settle(tab.engine().document());
}

// The markers the active view shows at once; the window-action step brings the other tabs.
void apply_list_markers(const EditorApp& app, EditorWindow& window, const ui::SettingChange& change) {
    // Works on a copy, with defaults when the app has no preferences. The app is const here: the
    // change is tried out to learn which markers would result, while the stored preferences wait
    // for the queued change.
    Preferences next = app.preferences ? *app.preferences : Preferences{};
    if (auto c = preference_change(change))
        (void)apply_preference_change(next, *c);
    // The custom theme counts only if one is loaded and this window is showing it; otherwise the
    // markers are worked out with a null theme.
    const ThemeFile* custom = app.custom_theme && window.custom_theme_shown() ? &app.custom_theme->theme : nullptr;
    const ListMarkers markers = effective_list_markers(next, custom);
    // Equal markers are left alone, so the view is not set again for a change that makes no
    // difference to it.
    if (!(markers == window.active().view().list_markers()))
        window.active().view().set_list_markers(markers);
}

// Changes the active tab's view and this window's chrome at once, then queues the change whatever
// its kind. Kinds and switches with no visible part here, such as AssetFolder, fall through to the
// queueing.
void apply_setting(const EditorApp& app, EditorWindow& window, const ui::SettingChange& change) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    ui::Chrome& chrome = *window.chrome;
    switch (change.kind) {
    case SettingKind::Theme:
        // Values 0, 1 and 2 select system, light and sepia; any other value selects dark.
        execute_view_command(change.value == 0   ? Command(CommandKind::ThemeSystem)
                             : change.value == 1 ? Command(CommandKind::ThemeLight)
                             : change.value == 2 ? Command(CommandKind::ThemeSepia)
                                                 : Command(CommandKind::ThemeDark),
                             tab.view(), chrome, tab.engine(), {});
        break;
    case SettingKind::Font:
        // The bound is checked before the cast, so the view is not given a FontChoice beyond the
        // known ones.
        if (change.value < FONT_CHOICE_COUNT)
            tab.view().set_font(document, FontChoice(change.value));
        break;
    case SettingKind::Layout:
        tab.view().set_layout_mode(document, change.value ? LayoutMode::Classic : LayoutMode::Responsive);
        break;
    // The value is a percentage and passes through the same clamp as SetFontScale: 150 becomes a
    // zoom of 1.5.
    case SettingKind::FontScale: tab.view().set_zoom(document, font_scale_of(change.value)); break;
    case SettingKind::SelectionPillStyle:
        chrome.close_pill_menu();
        chrome.set_pill_expanded(change.value != 0);
        break;
    case SettingKind::Switch:
        switch (change.which) {
        case Which::SelectionPill:
            chrome.set_pill_flag(change.value != 0);
            break;
        case Which::Spellcheck: set_tab_spellcheck(window, change.value != 0); break;
        case Which::PageNumbers:
            // Compares first, so a switch that already matches the view does not touch it.
            if (tab.view().classic().page_numbers != (change.value != 0))
                tab.view().set_page_numbers(change.value != 0);
            break;
        default: break;
        }
        break;
    case SettingKind::WindowBehavior: {
        window.set_always_show_tabs(change.value != 0);
        // Two or more tabs show the strip even with the setting off, so turning it off hides the
        // strip just for a lone tab.
        const bool shown = window.always_show_tabs() || window.tabs.size() >= 2;
        std::vector<ui::TabItem> items;
        if (shown)
            for (const auto& item : tab_items(window.tabs.all(), window.tabs.active_index()))
                items.push_back(ui::TabItem{item.name, item.dirty, item.active});
        // When the strip is hidden the list passed on is empty, so the chrome keeps no stale
        // items.
        chrome.set_tabs(shown, std::move(items));
        break;
    }
    case SettingKind::PaperSize:
        tab.view().set_paper_size(document, change.value ? PaperSize::Letter : PaperSize::A4);
        break;
    case SettingKind::BulletStyle:
    case SettingKind::OrderedStyle: apply_list_markers(app, window, change); break;
    // The folder panel and the images that resolve elsewhere come with the window-action step.
    case SettingKind::AssetFolder: break;
    }
    // Runs after the switch for every kind, and before the hover update, which should see the view
    // in its settled state.
    settle_active(window);
    update_scrollbar_hover(window);
    // The view is already changed by now; this entry is what carries the change on to the
    // preferences.
    window.actions.post({ShellAction::ChangeSetting{change}});
}

using Themes = ShellAction::Themes;

// The id matters for Use, which names a theme; the other kinds posted from this file leave it
// empty.
void post_themes(EditorWindow& window, Themes::Kind kind, std::string id = {}) {
    window.actions.post({Themes{kind, std::move(id)}});
}

}  // namespace

// Returns true when the text was rebuilt, so a caller can tell whether anything changed. Empty
// text counts as not yet formatted, which makes a new status get its text even if its stored
// counts already match.
bool format_cache_status(CacheStatusText& status, std::uint64_t files, std::uint64_t bytes) {
    if (status.files == files && status.bytes == bytes && !status.text.empty())
        return false;
    status.files = files;
    status.bytes = bytes;
    const char* noun = files == 1 ? "file" : "files";
    // Units are decimal: 999 stays in bytes, 1500 reads "1.5 kB" and 1'000'000 reads "1.0 MB".
    if (bytes < 1000)
        status.text = fmt::format("{} {} · {} B", files, noun, bytes);
    else if (bytes <= 999'999)
        status.text = fmt::format("{} {} · {:.1f} kB", files, noun, double(bytes) / 1000);
    else
        status.text = fmt::format("{} {} · {:.1f} MB", files, noun, double(bytes) / 1'000'000);
    return true;
}

// Takes the response by value so that edits and texts can be moved out of its actions. They run in
// order, each seeing the effects of those before it; posted requests wait in the window's queue
// until its own step.
void execute_ui_action(EditorApp& app, EditorWindow& window, ui::UiResponse response, Instant now) {
    for (ui::UiAction& action : response.actions) {
        // Looked up again for each action, because an earlier SwitchTab in the same response may
        // have changed which tab is active.
        EditorTab& tab = window.active();
        std::visit(
            Overloaded{
                // Carried out by the window-action step after the event, so that a command and
                // the interface answer it raises never call each other.
                [&](ui::UiAction::RunCommand& a) { window.actions.post({ShellAction::RunCommand{a.command}}); },
                [&](ui::UiAction::EditThenOpenMath& a) {
                    // The copy is needed because the edit is moved into apply_edit_command, while
                    // open_math_after still has to know which edit it was.
                    EditCommand edit = a.edit;
                    apply_edit_command(window, std::move(a.edit), true, true, now, DispatchMode::Plain);
                    open_math_after(window, edit);
                },
                [&](ui::UiAction::Edit& a) {
                    apply_edit_command(window, std::move(a.edit), true, true, now, DispatchMode::Plain);
                },
                [&](ui::UiAction::CopyText& a) { write_clipboard_text(app, window, std::move(a.text)); },
                [&](ui::UiAction::SetFontScale& a) {
                    const float scale = font_scale_of(a.percent);
                    // Returns from this handler alone. Later actions still run, and the settling
                    // and redraw at the end still happen.
                    if (scale == tab.view().zoom())
                        return;
                    tab.view().set_zoom(tab.engine().document(), scale);
                    settle_active(window);
                    update_scrollbar_hover(window);
                    // Queues the clamped scale instead of the raw request: asking for 200 posts
                    // 150. lround undoes the small error of the float, so 0.87 becomes 87 and not
                    // 86. The 65535 cap bounds the value handed to the setting.
                    window.actions.post({ShellAction::ChangeSetting{ui::SettingChange::of(
                        SettingKind::FontScale, std::min<std::uint32_t>(65535, std::uint32_t(std::lround(scale * 100))))}});
                },
                [&](ui::UiAction::SetPaperSize& a) {
                    const PaperSize paper = a.us_letter ? PaperSize::Letter : PaperSize::A4;
                    // A paper size already in use stops here. ApplySetting has no such test, so
                    // the same choice sent that way is queued again.
                    if (paper == tab.view().classic().page.paper)
                        return;
                    apply_setting(app, window, ui::SettingChange::of(SettingKind::PaperSize, a.us_letter ? 1 : 0));
                },
                [&](ui::UiAction::ApplySetting& a) { apply_setting(app, window, a.change); },
                [&](ui::UiAction::ChooseAssetsFolder&) { window.actions.post({ShellAction::ChooseAssetsFolder{}}); },
                [&](ui::UiAction::ClearRemoteImageCache&) {
                    window.actions.post({ShellAction::ClearRemoteImageCache{}});
                },
                [&](ui::UiAction::ReloadCustomTheme&) { post_themes(window, Themes::Kind::Reload); },
                [&](ui::UiAction::RefreshThemeList&) { post_themes(window, Themes::Kind::RefreshList); },
                [&](ui::UiAction::UseCustomTheme& a) { post_themes(window, Themes::Kind::Use, a.id); },
                [&](ui::UiAction::OpenThemesFolder&) { post_themes(window, Themes::Kind::OpenFolder); },
                [&](ui::UiAction::ExportThemeTemplate&) { post_themes(window, Themes::Kind::ExportTemplate); },
                [&](ui::UiAction::ExportPdf& a) { request_export(window, ui::ExportKind::Pdf, a.options); },
                [&](ui::UiAction::ExportDocx& a) { request_export(window, ui::ExportKind::Word, a.options); },
                [&](ui::UiAction::CancelExport&) { cancel_export(window, now); },
                [&](ui::UiAction::KeepMine&) { keep_mine(window); },
                [&](ui::UiAction::ReloadFromDisk&) { reload_from_disk(window, now); },
                [&](ui::UiAction::SwitchTab& a) { switch_tab(window, a.index, now); },
                [&](ui::UiAction::CloseTabAt& a) {
                    // Stores the index and leaves the tab list unchanged, so the tab references in
                    // this loop are not cut short by a close.
                    window.actions.post({ShellAction::Tabs{WindowAction{WindowAction::Close{a.index}}}});
                },
                [&](ui::UiAction::CorrectSpelling& a) { correct_spelling(window, a.correction, now); },
                [&](ui::UiAction::IgnoreWord& a) {
                    // The flag separates the two requests: false ignores the word, true learns it.
                    window.actions.post({ShellAction::Spelling{false, a.word}});
                },
                [&](ui::UiAction::LearnWord& a) {
                    window.actions.post({ShellAction::Spelling{true, a.word}});
                },
                [&](ui::UiAction::ShowStatus& a) {
                    // Messages go to the environment's error stream, or to stderr when the app has
                    // no environment.
                    show_status_message(app.env ? app.env->err : stderr, window, std::move(a.text), now);
                },
            },
            action.value);
    }
    // Done once after all actions, also for an empty response, on whichever tab is active by then.
    settle_active(window);
    request_window_redraw(window);
}

}  // namespace morv
