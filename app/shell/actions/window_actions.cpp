// The window-action step after every window event: the requests an event left in the window
// (a tab-strip action, an application command, preference changes) are carried out here, once
// the event's own handling is over.
#include "app/shell/actions/app_commands.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "base/overloaded.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/workers/remote_images.hpp"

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
    case SettingKind::PaperSize: return PreferenceChange::Paper{c.value ? PaperSize::Letter : PaperSize::A4};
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
    } else if (auto* over = std::get_if<WindowAction::DragOver>(&action.value)) {
        std::optional<TabDropIndicator> next;
        if (over->outside)
            if (auto drop = window_under_mouse(app, loop, id))
                next = TabDropIndicator{id, drop->window, drop->index};
        set_tab_drop_indicator(app, next);
    } else if (auto* drop = std::get_if<WindowAction::Drop>(&action.value)) {
        // Onto another window's strip the tab joins that window; elsewhere it becomes a window
        // of its own, unless it is the window's only tab.
        const auto target = window_under_mouse(app, loop, id);
        set_tab_drop_indicator(app, std::nullopt);
        if (target) {
            merge_tab(app, loop, id, drop->tab, target->window, target->index);
            if (EditorWindow* joined = app.find(target->window))
                joined->window.focus();
        } else if (EditorWindow* window = app.find(id); window && window->tabs.size() > 1) {
            if (auto ok = detach_tab_to_new_window(app, loop, id, drop->tab, drop->position); !ok)
                fmt::print(app.env->err, "morv: {}\n", ok.error().text);
        }
    }
}

// A marker whose drag has ended without a drop (its window gone, or no tab dragged any more).
void clear_stale_drop_indicator(EditorApp& app, WindowId id) {
    const auto& shown = app.tab_drop_indicator();
    if (!shown)
        return;
    const EditorWindow* source = app.find(shown->source);
    const bool dragging = source && source->pointer.drag &&
                          std::holds_alternative<PointerDrag::TabDrag>(source->pointer.drag->value);
    if (!source || (shown->source == id && !dragging))
        set_tab_drop_indicator(app, std::nullopt);
}

// One round: every action posted so far, preference changes first.
void process_posted_actions(EditorApp& app, window::EventLoop& loop, WindowId id) {
    EditorWindow* window = app.find(id);
    if (!window)
        return;
    std::vector<ShellAction> actions = window->actions.take();
    // Preference changes first: whatever else the event asked for sees them applied.
    bool preferences_changed = false;
    const bool remote_before = app.preferences && app.preferences->remote_images;
    for (const ShellAction& action : actions)
        if (const auto* setting = action.as<ShellAction::ChangeSetting>(); setting && app.preferences)
            if (auto pref = preference_change(setting->change))
                preferences_changed |= apply_preference_change(*app.preferences, *pref);
    if (app.preferences) {
        // Saved at once, so another window or the next start sees it; headless runs keep theirs
        // in memory.
        if (preferences_changed && !(app.env && app.env->headless))
            save_preferences(*app.preferences);
        app.settings->auto_close_pairs = app.preferences->auto_close_pairs;
        app.settings->input_rules = app.preferences->input_rules;
        app.settings->spellcheck = app.preferences->spellcheck;
        app.settings->copy_as_markdown_default = app.preferences->copy_as_markdown_default;
        // A change made in one window shows in every window and every tab.
        if (preferences_changed)
            for (auto& [_, shown] : app.windows)
                apply_presentation_preferences(shown, *app.preferences);
        // Automatic fetching stops at once; what was in flight goes back to not loaded.
        if (remote_before && !app.preferences->remote_images)
            reset_all_remote_images(app);
    }
    bool tab_action = false;
    for (ShellAction& action : actions) {
        // An action may close its window (the last tab merged away, Close Window).
        window = app.find(id);
        if (!window)
            return;
        std::visit(Overloaded{
                       [&](ShellAction::ChangeSetting&) {},  // applied above
                       [&](ShellAction::Spelling& a) { apply_spelling_request(app, *window, a.learn, a.word); },
                       [&](ShellAction::Tabs& a) {
                           tab_action = true;
                           run_tab_action(app, loop, id, a.action);
                       },
                       [&](ShellAction::RunCommand& a) {
                           if (is_app_command(a.command))
                               handle_app_command(app, loop, id, a.command);
                           else
                               execute_command(app, *window, a.command, loop.now());
                       },
                       // Waiting for the custom themes folder and the assets folder chooser to
                       // join the shell.
                       [&](ShellAction::Themes&) {},
                       [&](ShellAction::ChooseAssetsFolder&) {},
                       [&](ShellAction::ClearRemoteImageCache&) { clear_remote_image_cache(app, *window); },
                       [&](ShellAction::FetchImage& a) { fetch_pressed_remote_image(app, *window, a.tab, a.source); },
                   },
                   action.value);
    }
    if (!tab_action && app.find(id))
        clear_stale_drop_indicator(app, id);
}

}  // namespace

void process_window_actions(EditorApp& app, window::EventLoop& loop, WindowId id) {
    // A command may post more (an interface field's command answers with another); the rounds
    // are bounded so that actions that keep posting each other cannot hold the loop.
    constexpr int MAX_ROUNDS = 8;
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        const EditorWindow* window = app.find(id);
        if (!window || window->actions.empty())
            return;
        process_posted_actions(app, loop, id);
    }
    if (EditorWindow* window = app.find(id); window && !window->actions.empty()) {
        fmt::print(app.env->err, "morv: dropped {} window actions that kept posting each other\n",
                   window->actions.pending().size());
        (void)window->actions.take();
    }
}

}  // namespace morv
