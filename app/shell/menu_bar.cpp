// The menu bar from the command table, its identifiers and the state that follows the focused
// window.
#include "app/shell/menu_bar.hpp"

#include "app/commands/keys.hpp"
#include "app/recent.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {

namespace {

constexpr std::uint32_t KEYSYM_EQUAL = 0x3d;

// Relies on Heading1 to Heading6 standing next to each other, in order, in the enumeration.
bool is_heading(CommandKind kind) { return kind >= CommandKind::Heading1 && kind <= CommandKind::Heading6; }

// The rows of one menu in table order, with their separators; `after_open` follows Open.
void append_rows(std::vector<menu::Entry>& out, std::vector<Command>& commands, Menu which,
                 const menu::Entry* after_open) {
    // Stays true until a row is really added, so a separator never opens the rows of this call.
    // The Window menu depends on that: its caller has already put a separator before them.
    bool first = true;
    for (const CommandSpec& spec : COMMAND_TABLE) {
        const CommandKind kind = spec.command.kind();
        // These kinds get their places elsewhere: Settings and Quit in the application menu, the
        // recent ones in the Open Recent submenu. A separator asked for by a skipped row is
        // dropped with it.
        if (spec.menu != which || kind == CommandKind::OpenRecent || kind == CommandKind::ClearRecentFiles ||
            kind == CommandKind::Quit || kind == CommandKind::Settings)
            continue;
        if (spec.separator_before && !first)
            out.push_back(menu::Entry::separator());
        first = false;
        out.push_back(build_menu_item(spec.command, spec.title));
        // The list gathered here is what update_menu_state later walks; a command left out of it
        // would not have its enabled state followed.
        commands.push_back(spec.command);
        if (kind == CommandKind::Open && after_open)
            out.push_back(*after_open);
    }
}

}  // namespace

// Built once, on the first call, and shared afterwards. ClearRecentFiles is held back from the
// table's pass so that it comes after the numbered recent entries and is listed once.
const std::vector<std::pair<std::string, Command>>& menu_identifiers() {
    static const std::vector<std::pair<std::string, Command>> list = [] {
        std::vector<std::pair<std::string, Command>> out;
        for (const CommandSpec& spec : COMMAND_TABLE)
            if (spec.command.kind() != CommandKind::ClearRecentFiles)
                out.emplace_back(command_identifier(spec.command), spec.command);
        for (std::uint64_t i = 0; i < MAX_RECENT_MENU_ITEMS; ++i)
            out.emplace_back(command_identifier(Command::open_recent(i)), Command::open_recent(i));
        out.emplace_back(command_identifier(CommandKind::ClearRecentFiles), CommandKind::ClearRecentFiles);
        return out;
    }();
    return list;
}

// The reverse of command_identifier for the listed commands: a linear search for an exact match,
// empty when nothing matches.
std::optional<Command> command_for_identifier(std::string_view id) {
    for (const auto& [text, command] : menu_identifiers())
        if (text == id)
            return command;
    return std::nullopt;
}

// A command without a Linux chord gets no accelerator. Only the key is swapped for Plus; the
// modifiers are those of the chord.
std::optional<menu::Accelerator> menu_accelerator(const CommandSpec& spec) {
    auto chord = linux_chord(spec);
    if (!chord)
        return std::nullopt;
    // The menu names the key, not the character: Plus is the Equal key.
    const std::uint32_t keysym = spec.key == named_key::PLUS ? KEYSYM_EQUAL : chord->keysym;
    return menu::Accelerator{keysym, chord->ctrl, chord->alt, chord->shift, chord->super};
}

// The title comes from the caller, the accelerator from the command's table row; a command without
// a row still gets an item, with no accelerator.
menu::Entry build_menu_item(const Command& command, std::string_view title) {
    const CommandSpec* spec = find_command_spec(command);
    return menu::Entry::item(command_identifier(command), std::string(title),
                             spec ? menu_accelerator(*spec) : std::nullopt);
}

// Builds the menus and, beside them, the commands whose state is to be followed. Clear Menu is
// left out of that list, since rebuild_open_recent_menu switches it by the number of documents.
MenuModel menu_bar_model() {
    MenuModel model;
    // 1. Open Recent, until the recent list fills it.
    const menu::Entry open_recent = menu::Entry::submenu(
        std::string(OPEN_RECENT_SUBMENU), "Open Recent",
        {menu::Entry::item("", std::string(NO_RECENT_DOCUMENTS), std::nullopt, false), menu::Entry::separator(),
         menu::Entry::item(command_identifier(CommandKind::ClearRecentFiles), "Clear Menu", std::nullopt, false)});
    // 2. The application menu; the system services and Hide items have no counterpart here.
    {
        std::vector<menu::Entry> items;
        items.push_back(menu::Entry::standard(menu::Role::About, "About Morv"));
        items.push_back(menu::Entry::separator());
        items.push_back(build_menu_item(CommandKind::Settings, command_spec(CommandKind::Settings).title));
        model.commands.push_back(CommandKind::Settings);
        items.push_back(menu::Entry::separator());
        items.push_back(build_menu_item(CommandKind::Quit, command_spec(CommandKind::Quit).title));
        model.commands.push_back(CommandKind::Quit);
        model.menus.push_back(menu::Entry::submenu("Morv", "Morv", std::move(items)));
    }
    // 3. File to View.
    for (Menu which : {Menu::File, Menu::Edit, Menu::Format, Menu::Insert, Menu::Table, Menu::View}) {
        std::vector<menu::Entry> items;
        // The submenu is offered to each of these menus, but append_rows places it only behind an
        // Open row.
        append_rows(items, model.commands, which, &open_recent);
        model.menus.push_back(menu::Entry::submenu(std::string(menu_name(which)), std::string(menu_name(which)),
                                                   std::move(items)));
    }
    // 4. Window.
    {
        std::vector<menu::Entry> items;
        items.push_back(menu::Entry::standard(menu::Role::Minimize, "Minimize"));
        items.push_back(menu::Entry::standard(menu::Role::FullScreen, "Full Screen"));
        items.push_back(menu::Entry::separator());
        append_rows(items, model.commands, Menu::Window, nullptr);
        model.menus.push_back(menu::Entry::submenu("Window", "Window", std::move(items)));
    }
    return model;
}

// The callback owns its proxy and only posts an event; the command itself is left to whoever
// handles MenuCommand in the event loop.
menu::MenuBar::Activate install_menu_event_forwarder(AppProxy proxy) {
    return [proxy = std::move(proxy)](std::string_view id) {
        auto command = command_for_identifier(id);
        if (!command)
            return;  // a standard item or a stray identifier
        (void)proxy.post(AppEvent{AppEvent::MenuCommand{*command}});  // dropped once the loop ended
    };
}

// Compares the new context with the one last applied and touches only what differs. On the first
// call nothing has been applied, so each listed command is set.
void update_menu_state(menu::MenuBar& bar, MenuState& state, const CommandContext& context) {
    if (state.applied && *state.applied == context)
        return;
    const bool few = context.tab_count < 2;
    // Must be worked out before the exchange below overwrites the old context. Going from one tab
    // to two counts as a change, from two to three does not.
    const bool changed = !state.applied || (state.applied->tab_count < 2) != few;
    const std::optional<CommandContext> before = std::exchange(state.applied, context);
    // Only the items whose state changed: each one is a walk of the toolkit's menus, and most
    // keys change one field of the context, if any.
    for (const Command& command : state.commands) {
        const bool enabled = command_enabled(context, command);
        if (!before || command_enabled(*before, command) != enabled)
            bar.set_enabled(command_identifier(command), enabled);
    }
    if (!changed)
        return;
    // The headings keep their accelerators only while there are fewer than two tabs; from the
    // second tab on they are taken away, and they return when the count falls below two.
    for (const Command& command : state.commands)
        if (is_heading(command.kind()))
            bar.set_accelerator(command_identifier(command),
                                few ? menu_accelerator(command_spec(command)) : std::nullopt);
}

// Swaps the document rows at the head of the submenu and leaves the separator and Clear Menu
// behind them in place. With three labels, three rows replace the former ones; with none, a single
// disabled placeholder does. Labels past MAX_RECENT_MENU_ITEMS are ignored.
void rebuild_open_recent_menu(menu::MenuBar& bar, MenuState& state, std::span<const std::string> labels) {
    std::vector<menu::Entry> items;
    for (std::size_t i = 0; i < labels.size() && i < MAX_RECENT_MENU_ITEMS; ++i)
        items.push_back(menu::Entry::item(command_identifier(Command::open_recent(i)), labels[i]));
    // Taken before the placeholder goes in, because that row must not enable Clear Menu.
    const bool any = !items.empty();
    if (!any)
        items.push_back(menu::Entry::item("", std::string(NO_RECENT_DOCUMENTS), std::nullopt, false));
    // Counted before the move empties the list, placeholder included. It is stored only when the
    // replacement succeeds, so recent_count keeps matching the rows the next call has to remove.
    const std::size_t count = items.size();
    if (bar.replace_leading(OPEN_RECENT_SUBMENU, state.recent_count, std::move(items)))
        state.recent_count = count;
    bar.set_enabled(command_identifier(CommandKind::ClearRecentFiles), any);
}

// Uses the active window's context if that window is still in the map, and otherwise falls through
// to one without a document.
CommandContext command_context(const EditorApp& app) {
    if (app.active_window())
        if (auto it = app.windows.find(*app.active_window()); it != app.windows.end())
            return window_command_context(app, it->second);
    CommandContext c;  // no document: only the commands that make or open one
    c.window_count = app.windows.size();
    c.merge_allowed = app.preferences && app.preferences->window_behavior == WindowBehavior::TabsInOneWindow;
    return c;
}

// Does nothing for an app that is not the full application or already has its menus, so a repeated
// call is harmless. The state is reset and given its commands before the first refresh, which then
// sets each of them.
void build_menu_bar(EditorApp& app, window::EventLoop& loop) {
    if (!app.full_application() || app.menus)
        return;
    MenuModel model = menu_bar_model();
    app.menus = menu::MenuBar::open(loop, std::move(model.menus), install_menu_event_forwarder(app.proxy));
    app.menu_state = MenuState{};
    app.menu_state.commands = std::move(model.commands);
    // Identifiers that no longer lead to a window are passed over.
    for (auto id : app.window_order)
        if (auto* window = app.find(id))
            app.menus->attach(window->window);
    rebuild_recent_menu(app);
    refresh_menu_state(app);
}

void refresh_menu_state(EditorApp& app) {
    if (app.menus)
        update_menu_state(*app.menus, app.menu_state, command_context(app));
}

// Runs without a menu bar too, since the palettes need the labels as well. Without a recent list
// the labels are empty and the menu shows its placeholder.
void rebuild_recent_menu(EditorApp& app) {
    std::vector<std::string> labels;
    if (app.recent)
        labels = recent_menu_labels(*app.recent);
    // The menu has to read the labels here, before they are moved into the shared list.
    if (app.menus)
        rebuild_open_recent_menu(*app.menus, app.menu_state, labels);
    // Every window's palette offers the same documents.
    auto shared = std::make_shared<const std::vector<std::string>>(std::move(labels));
    // The windows share one read-only list instead of each holding a copy, and each is redrawn, so
    // an open palette shows the new names.
    for (auto& [_, window] : app.windows) {
        if (window.chrome)
            ui::set_recent_labels(*window.chrome, shared);
        request_window_redraw(window);
    }
}

}  // namespace morv
