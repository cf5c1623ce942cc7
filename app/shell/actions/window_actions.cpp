// The window-action step after every window event: the requests an event left in the window
// (preference changes, theme requests, a tab-strip action, an application command ...) are
// carried out here, once the event's own handling is over.
#include "app/shell/actions/app_commands.hpp"
#include "app/shell/actions/settings.hpp"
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

// A detach whose window cannot be made: the tab stays, and the user is told why.
void detach_tab_with_alert(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t tab,
                           std::optional<window::PhysicalPosition> position) {
    auto detached = detach_tab_to_new_window(app, loop, id, tab, position);
    if (detached)
        return;
    if (EditorWindow* window = app.find(id); window && window->dialogs)
        window->dialogs->show_error(detached.error().text);
    else
        fmt::print(app.env ? app.env->err : stderr, "morv: {}\n", detached.error().text);
}

void run_tab_action(EditorApp& app, window::EventLoop& loop, WindowId id, const WindowAction& action) {
    if (auto* close = std::get_if<WindowAction::Close>(&action.value)) {
        close_tab(app, loop, id, close->tab);
    } else if (auto* detach = std::get_if<WindowAction::Detach>(&action.value)) {
        detach_tab_with_alert(app, loop, id, detach->tab, detach->position);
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
            detach_tab_with_alert(app, loop, id, drop->tab, drop->position);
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
    const Instant now = loop.now();
    // Preference changes first, then the theme requests: whatever else the event asked for sees
    // them applied.
    std::vector<ui::SettingChange> changes;
    bool assets_folder = false;
    for (const ShellAction& action : actions) {
        if (const auto* setting = action.as<ShellAction::ChangeSetting>())
            changes.push_back(setting->change);
        assets_folder |= action.as<ShellAction::ChooseAssetsFolder>() != nullptr;
    }
    if (!changes.empty() || assets_folder)
        apply_setting_changes(app, id, changes, assets_folder, now);
    for (const ShellAction& action : actions)
        if (const auto* themes = action.as<ShellAction::Themes>())
            apply_theme_request(app, id, *themes, now);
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
                       // Carried out above.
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
