// Inside the menu layer: the model shared by both back ends and what a back end does.
#pragma once

#include <map>

#include "platform/menu/menu.hpp"

namespace morv::menu {

class Backend {
public:
    virtual ~Backend() = default;
    virtual void attach(window::Window window, const std::vector<Entry>& menus) = 0;
    virtual void detach(window::WindowId window) = 0;
    virtual void set_enabled(std::string_view id, bool enabled) = 0;
    virtual void set_accelerator(std::string_view id, const std::optional<Accelerator>& accelerator) = 0;
    virtual void replace_leading(std::string_view submenu, std::size_t count, const std::vector<Entry>& entries) = 0;
    virtual std::vector<Shown> shown(window::WindowId window) const = 0;
    virtual bool choose(window::WindowId window, std::string_view id) = 0;
};

struct MenuBarState {
    std::vector<Entry> menus;
    MenuBar::Activate on_activate;
    std::unique_ptr<Backend> backend;
    std::size_t about_shown = 0;

    // What a chosen item does; `window` is the item's window.
    void act(window::Window window, Role role, std::string_view id);
};

// Model edits, shared by the model and the recording back end's copies. Each answers whether
// anything matched.
bool model_set_enabled(std::vector<Entry>& entries, std::string_view id, bool enabled);
bool model_set_accelerator(std::vector<Entry>& entries, std::string_view id, const std::optional<Accelerator>& accelerator);
// The submenu of that name, depth first; null when none.
std::vector<Entry>* model_submenu(std::vector<Entry>& entries, std::string_view submenu);
// The entry with labels as shown (display_label), recursively.
Entry model_displayed(const Entry& entry);

std::unique_ptr<Backend> make_recording_backend(MenuBarState& state);
std::unique_ptr<Backend> make_gtk_backend(MenuBarState& state);

}  // namespace morv::menu
