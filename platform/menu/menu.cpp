// The menu bar's model and the operations every back end mirrors.
#include "platform/menu/menu.hpp"

#include "base/utf8.hpp"
#include "platform/menu/detail/menu_state.hpp"

namespace morv::menu {

// Builds menu entries, keeps the model of the menu bar and passes each change on to a back end.
// Labels are made displayable on their way into the model, so the model and the back end hold the
// same text. An edit is applied to the model first and reaches the back end only if it matched
// there. Windows attached later are built from the current model and so include earlier edits.
// Chosen items come back through MenuBarState::act.
Entry Entry::item(std::string id, std::string label, std::optional<Accelerator> accelerator, bool enabled) {
    Entry e;
    e.id = std::move(id);
    e.label = std::move(label);
    e.accelerator = accelerator;
    e.enabled = enabled;
    return e;
}

Entry Entry::standard(Role role, std::string label) {
    Entry e;
    // Any other role gets an empty id, which the edits by id below never match.
    e.id = role == Role::About ? "about" : role == Role::Minimize ? "minimize" : role == Role::FullScreen ? "full-screen" : "";
    e.label = std::move(label);
    e.role = role;
    return e;
}

Entry Entry::separator() {
    Entry e;
    e.kind = Kind::Separator;
    return e;
}

Entry Entry::submenu(std::string id, std::string title, std::vector<Entry> children) {
    Entry e;
    e.kind = Kind::Submenu;
    e.id = std::move(id);
    e.label = std::move(title);
    e.children = std::move(children);
    return e;
}

// Replaces characters that have no place in a one-line label: control characters, DEL, the range
// up to 0x9F and the line and paragraph separators. "Open\tFile" comes out with the replacement
// character where the tab was. The text is repaired first, so the loop steps through well-formed
// UTF-8.
std::string display_label(std::string_view label) {
    const std::string valid = utf8::repair(label);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size();) {
        auto [cp, size] = utf8::decode(valid, at);
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
        if (control)
            utf8::append(out, utf8::REPLACEMENT);
        else
            out.append(valid, at, size);
        at += size;
    }
    return out;
}

bool model_set_enabled(std::vector<Entry>& entries, std::string_view id, bool enabled) {
    bool found = false;
    for (Entry& e : entries) {
        if (e.kind == Entry::Kind::Item && e.role == Role::Command && !e.id.empty() && e.id == id) {
            e.enabled = enabled;
            found = true;
        } else if (e.kind == Entry::Kind::Submenu) {
            // The recursive call stands before found: the other way round, || would skip this
            // submenu once something had matched, and a second item with the same id would keep
            // its old state.
            found = model_set_enabled(e.children, id, enabled) || found;
        }
    }
    return found;
}

bool model_set_accelerator(std::vector<Entry>& entries, std::string_view id,
                           const std::optional<Accelerator>& accelerator) {
    bool found = false;
    for (Entry& e : entries) {
        if (e.kind == Entry::Kind::Item && e.role == Role::Command && !e.id.empty() && e.id == id) {
            e.accelerator = accelerator;
            found = true;
        } else if (e.kind == Entry::Kind::Submenu) {
            // As above, recursing first makes sure that later duplicates are changed too.
            found = model_set_accelerator(e.children, id, accelerator) || found;
        }
    }
    return found;
}

// The pointer leads into entries and is good only until a vector on the way to it changes.
std::vector<Entry>* model_submenu(std::vector<Entry>& entries, std::string_view submenu) {
    for (Entry& e : entries) {
        if (e.kind != Entry::Kind::Submenu)
            continue;
        // A submenu is tested before its children, so an outer one wins over an inner one of the
        // same name.
        if (e.id == submenu)
            return &e.children;
        if (auto* inner = model_submenu(e.children, submenu))
            return inner;
    }
    return nullptr;
}

Entry model_displayed(const Entry& entry) {
    Entry out = entry;
    out.label = display_label(entry.label);
    for (Entry& child : out.children)
        child = model_displayed(child);
    return out;
}

// A command without an id, or with no callback set, does nothing. Full screen is a toggle, while
// minimizing only ever goes one way.
void MenuBarState::act(window::Window window, Role role, std::string_view id) {
    switch (role) {
    case Role::Command:
        if (!id.empty() && on_activate)
            on_activate(id);
        return;
    case Role::About:
        ++about_shown;
        return;
    case Role::Minimize:
        window.set_minimized(true);
        return;
    case Role::FullScreen:
        window.set_fullscreen(!window.fullscreen());
        return;
    }
}

MenuBar::MenuBar(std::unique_ptr<MenuBarState> state) : state_(std::move(state)) {}
// Moving passes on the pointer, so the state keeps its address and the back end's reference to it
// stays good. A moved-from bar has no state and may only be assigned to or destroyed.
MenuBar::MenuBar(MenuBar&&) noexcept = default;
MenuBar& MenuBar::operator=(MenuBar&&) noexcept = default;
MenuBar::~MenuBar() = default;

namespace {

std::unique_ptr<MenuBarState> make_state(std::vector<Entry> menus, MenuBar::Activate on_activate) {
    auto state = std::make_unique<MenuBarState>();
    for (Entry& m : menus)
        state->menus.push_back(model_displayed(m));
    state->on_activate = std::move(on_activate);
    return state;
}

}  // namespace

MenuBar MenuBar::open(window::EventLoop& loop, std::vector<Entry> menus, Activate on_activate) {
    auto state = make_state(std::move(menus), std::move(on_activate));
    // The back end is made last because it keeps a reference to the state, which must already be
    // at its final address.
    state->backend = loop.headless() ? make_recording_backend(*state) : make_gtk_backend(*state);
    return MenuBar(std::move(state));
}

MenuBar MenuBar::open_recording(std::vector<Entry> menus, Activate on_activate) {
    auto state = make_state(std::move(menus), std::move(on_activate));
    state->backend = make_recording_backend(*state);
    return MenuBar(std::move(state));
}

void MenuBar::attach(window::Window window) {
    // An empty or closed window is ignored without an error.
    if (window && !window.closed())
        state_->backend->attach(std::move(window), state_->menus);
}

void MenuBar::detach(window::WindowId window) { state_->backend->detach(window); }

bool MenuBar::set_enabled(std::string_view id, bool enabled) {
    if (!model_set_enabled(state_->menus, id, enabled))
        return false;
    state_->backend->set_enabled(id, enabled);
    return true;
}

bool MenuBar::set_accelerator(std::string_view id, std::optional<Accelerator> accelerator) {
    if (!model_set_accelerator(state_->menus, id, accelerator))
        return false;
    state_->backend->set_accelerator(id, accelerator);
    return true;
}

bool MenuBar::replace_leading(std::string_view submenu, std::size_t count, std::vector<Entry> entries) {
    auto* children = model_submenu(state_->menus, submenu);
    // Refused before anything changes, so a count that is too large leaves both the model and the
    // back end as they were.
    if (!children || children->size() < count)
        return false;
    for (Entry& e : entries)
        e = model_displayed(e);
    children->erase(children->begin(), children->begin() + static_cast<std::ptrdiff_t>(count));
    // Inserts copies, because entries is still needed for the back end, which must get the same
    // displayable labels as the model.
    children->insert(children->begin(), entries.begin(), entries.end());
    state_->backend->replace_leading(submenu, count, entries);
    return true;
}

const std::vector<Entry>& MenuBar::menus() const { return state_->menus; }

std::vector<Shown> MenuBar::shown(window::WindowId window) const { return state_->backend->shown(window); }

bool MenuBar::choose(window::WindowId window, std::string_view id) { return state_->backend->choose(window, id); }

std::size_t MenuBar::about_shown() const { return state_->about_shown; }

}  // namespace morv::menu
