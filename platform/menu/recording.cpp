// The recording back end: per attached window, a copy of what it would show.
#include <map>

#include "platform/menu/detail/menu_state.hpp"

namespace morv::menu {

namespace {

// Children are cleared from the copied entry because they are rebuilt as Shown values in
// s.children; otherwise each subtree would be held twice. The accelerator text is left empty,
// since no toolkit formats it here.
Shown shown_of(const Entry& entry) {
    Shown s;
    s.entry = entry;
    s.entry.children.clear();
    for (const Entry& child : entry.children)
        s.children.push_back(shown_of(child));
    return s;
}

// The first enabled item with this identifier, or with this standard role's name.
const Entry* find_item(const std::vector<Entry>& entries, std::string_view id) {
    // Depth-first in display order. A disabled item does not end the search, so a later enabled
    // one sharing the identifier can still match, while a disabled submenu hides everything
    // beneath it.
    for (const Entry& e : entries) {
        if (e.kind == Entry::Kind::Item && e.enabled && !e.id.empty() && e.id == id)
            return &e;
        if (e.kind == Entry::Kind::Submenu && e.enabled)
            if (const Entry* inner = find_item(e.children, id))
                return inner;
    }
    return nullptr;
}

class RecordingBackend final : public Backend {
public:
    explicit RecordingBackend(MenuBarState& state) : state_(state) {}

    void attach(window::Window window, const std::vector<Entry>& menus) override {
        // The id is read before the window is moved into the record. Attaching the same window
        // again keeps the existing record and its menus.
        auto id = window.id();
        if (!windows_.contains(id))
            windows_.emplace(id, Record{std::move(window), menus});
    }
    void detach(window::WindowId window) override { windows_.erase(window); }

    void set_enabled(std::string_view id, bool enabled) override {
        for (auto& [_, r] : windows_)
            model_set_enabled(r.menus, id, enabled);
    }
    void set_accelerator(std::string_view id, const std::optional<Accelerator>& accelerator) override {
        for (auto& [_, r] : windows_)
            model_set_accelerator(r.menus, id, accelerator);
    }
    // Each window checks the count against its own copy, so the erase cannot run past the end.
    // With children a, b, c, a count of 2 and one new entry x, the result is x, c. Entries are
    // copied in, as every window needs its own.
    void replace_leading(std::string_view submenu, std::size_t count, const std::vector<Entry>& entries) override {
        for (auto& [_, r] : windows_)
            if (auto* children = model_submenu(r.menus, submenu); children && children->size() >= count) {
                children->erase(children->begin(), children->begin() + static_cast<std::ptrdiff_t>(count));
                children->insert(children->begin(), entries.begin(), entries.end());
            }
    }

    std::vector<Shown> shown(window::WindowId window) const override {
        std::vector<Shown> out;
        // A closed window keeps its record until detach, so it has to be tested separately from a
        // missing one.
        auto it = windows_.find(window);
        if (it == windows_.end() || it->second.window.closed())
            return out;
        for (const Entry& m : it->second.menus)
            out.push_back(shown_of(m));
        return out;
    }

    bool choose(window::WindowId window, std::string_view id) override {
        auto it = windows_.find(window);
        if (it == windows_.end() || it->second.window.closed())
            return false;
        const Entry* item = find_item(it->second.menus, id);
        if (!item)
            return false;
        // Copies: the callback may change the menus.
        const Role role = item->role;
        const std::string chosen = item->id;
        state_.act(it->second.window, role, chosen);
        return true;
    }

private:
    // Holds the window itself as well as the menus, so that closed() can be asked later and choose
    // can pass the window on.
    struct Record {
        window::Window window;
        std::vector<Entry> menus;
    };
    MenuBarState& state_;
    std::map<window::WindowId, Record> windows_;
};

}  // namespace

// The backend keeps only a reference, so the state must outlive it.
std::unique_ptr<Backend> make_recording_backend(MenuBarState& state) {
    return std::make_unique<RecordingBackend>(state);
}

}  // namespace morv::menu
