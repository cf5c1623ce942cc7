// The window-action step after every window event: the requests an event left in the window
// (a tab-strip action, an application command, preference changes) are carried out here, once
// the event's own handling is over.
#include "app/shell/app_commands.hpp"
#include "app/shell/spelling.hpp"
#include "app/shell/editor_app.hpp"

namespace morv {

namespace {

using SettingKind = ui::SettingChange::Kind;

std::optional<PreferenceChange> preference_change(const ui::SettingChange& c) {
    switch (c.kind) {
    case SettingKind::Theme:
        if (c.value <= 3)
            return PreferenceChange::Theme{ThemeChoice(c.value)};
        return std::nullopt;
    case SettingKind::Font:
        if (c.value < FONT_CHOICE_COUNT)
            return PreferenceChange::Font{FontChoice(c.value)};
        return std::nullopt;
    case SettingKind::Layout: return PreferenceChange::Layout{c.value ? LayoutMode::Classic : LayoutMode::Responsive};
    case SettingKind::FontScale: return PreferenceChange::FontScale{std::uint16_t(std::min<std::uint32_t>(c.value, 65535))};
    case SettingKind::Switch:
        if (std::size_t(c.which) < PREFERENCE_FLAG_COUNT)
            return PreferenceChange::Toggle{PreferenceFlag(std::uint8_t(c.which)), c.value != 0};
        return std::nullopt;
    case SettingKind::WindowBehavior:
        return PreferenceChange::WindowBehavior{c.value ? WindowBehavior::TabsInOneWindow : WindowBehavior::SeparateWindows};
    // Kept with the settings window that sends them.
    case SettingKind::BulletStyle:
    case SettingKind::OrderedStyle:
    case SettingKind::PaperSize:
    case SettingKind::SelectionPillStyle:
    case SettingKind::AssetFolder: return std::nullopt;
    }
    return std::nullopt;
}

void run_tab_action(EditorApp& app, window::EventLoop& loop, WindowId id, const WindowAction& action) {
    if (auto* close = std::get_if<WindowAction::Close>(&action.value)) {
        close_tab(app, loop, id, close->tab);
    } else if (auto* detach = std::get_if<WindowAction::Detach>(&action.value)) {
        if (auto ok = detach_tab_to_new_window(app, loop, id, detach->tab, detach->position); !ok)
            fmt::print(app.env->err, "morv: {}\n", ok.error().text);
    } else if (auto* drop = std::get_if<WindowAction::Drop>(&action.value)) {
        // A tab dropped outside its window becomes a window of its own; dropping onto another
        // window's strip joins that window once windows know their stacking order.
        EditorWindow* window = app.find(id);
        if (window && window->tabs.size() > 1)
            if (auto ok = detach_tab_to_new_window(app, loop, id, drop->tab, drop->position); !ok)
                fmt::print(app.env->err, "morv: {}\n", ok.error().text);
    }
    // DragOver shows the drop indicator with the tab strip's drawing.
}

}  // namespace

void process_window_actions(EditorApp& app, window::EventLoop& loop, WindowId id) {
    EditorWindow* window = app.find(id);
    if (!window)
        return;
    // Preference changes reach the shared preferences and every window's shared settings.
    if (app.preferences) {
        bool changed = false;
        for (const ui::SettingChange& change : std::exchange(window->pending_settings, {}))
            if (auto pref = preference_change(change))
                changed |= apply_preference_change(*app.preferences, *pref);
        // Saved at once, so another window or the next start sees it; headless runs keep theirs
        // in memory.
        if (changed && !(app.env && app.env->headless))
            save_preferences(*app.preferences);
        app.settings->auto_close_pairs = app.preferences->auto_close_pairs;
        app.settings->input_rules = app.preferences->input_rules;
        app.settings->spellcheck = app.preferences->spellcheck;
        app.settings->copy_as_markdown_default = app.preferences->copy_as_markdown_default;
    } else {
        window->pending_settings.clear();
    }
    apply_spelling_request(app, *window);
    if (auto action = std::exchange(window->pointer.pending_window_action, std::nullopt)) {
        run_tab_action(app, loop, id, *action);
        window = app.find(id);
        if (!window)
            return;
    }
    if (auto command = std::exchange(window->pending_command, std::nullopt))
        handle_app_command(app, loop, id, *command);
}

}  // namespace morv
