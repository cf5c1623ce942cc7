// The menu bar of every window: one model of menus, items and separators, shown in each window
// that is attached to it. No GTK, GDK or X11 type appears here.
//
// Two back ends share this interface. The GTK one packs a GtkMenuBar into the window layer's
// slot above the drawing area. Its items never parse mnemonics, and accelerators are only
// shown: no accelerator group is installed, so every key still reaches the window's own key
// handling first (GTK's F10 menu key stays). The recording one shows nothing and keeps, per
// attached window, what that window would show; tests read it back and choose items in it.
//
// Choosing an item hands its identifier to the activation callback, on the main thread, from
// the toolkit's signal; the callback only forwards it. The standard items (About, Minimize,
// Full Screen) answer by themselves and never reach the callback.
//
// Labels are display text: bytes that are not UTF-8 and control characters show as U+FFFD.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/window/window.hpp"

namespace morv::menu {

// A shown shortcut: an X keysym with its modifiers.
struct Accelerator {
    std::uint32_t keysym = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// The items the layer answers itself.
enum class Role : std::uint8_t {
    Command,     // hands its identifier to the callback
    About,       // a small alert with the product name
    Minimize,    // iconifies the item's window
    FullScreen,  // toggles the item's window's full-screen state
};

struct Entry {
    enum class Kind : std::uint8_t { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    // Items: the identifier handed to the callback; submenus: the name replace_leading takes.
    // Several items may share one identifier; an empty one is never handed on.
    std::string id;
    std::string label;  // the item's text, or the submenu's title
    std::optional<Accelerator> accelerator;
    bool enabled = true;
    Role role = Role::Command;
    std::vector<Entry> children;  // submenus only

    static Entry item(std::string id, std::string label, std::optional<Accelerator> accelerator = std::nullopt,
                      bool enabled = true);
    // Identified as "about", "minimize" and "full-screen", names no command takes.
    static Entry standard(Role role, std::string label);
    static Entry separator();
    static Entry submenu(std::string id, std::string title, std::vector<Entry> children);

    friend bool operator==(const Entry&, const Entry&) = default;
};

// What one attached window shows of an entry, read back from the toolkit (the recording back
// end answers from its own record).
struct Shown {
    Entry entry;  // label as shown, enablement, accelerator as set
    // The accelerator as the toolkit writes it ("Shift+Ctrl+S"); empty without one or on the
    // recording back end.
    std::string accelerator_text;
    std::vector<Shown> children;
};

struct MenuBarState;

class MenuBar {
public:
    using Activate = std::function<void(std::string_view id)>;

    // The menus of the bar, left to right, each a submenu entry. On an X11 loop the GTK back
    // end, on a headless one the recording back end.
    static MenuBar open(window::EventLoop& loop, std::vector<Entry> menus, Activate on_activate);
    static MenuBar open_recording(std::vector<Entry> menus, Activate on_activate);

    MenuBar(MenuBar&&) noexcept;
    MenuBar& operator=(MenuBar&&) noexcept;
    ~MenuBar();

    // Shows the bar in the window (once per window; a closed window or one without a slot
    // shows nothing). A closed window's bar goes with it; detach forgets it earlier.
    void attach(window::Window window);
    void detach(window::WindowId window);

    // Every item with this identifier, in every window. False when no item has it.
    bool set_enabled(std::string_view id, bool enabled);
    bool set_accelerator(std::string_view id, std::optional<Accelerator> accelerator);
    // Replaces the first `count` entries of the submenu named `submenu` with `entries`, in every
    // window. False (nothing changed) when there is no such submenu or it holds fewer entries.
    bool replace_leading(std::string_view submenu, std::size_t count, std::vector<Entry> entries);

    // The model every window shows.
    const std::vector<Entry>& menus() const;
    // What an attached window shows; empty for a window that is not attached.
    std::vector<Shown> shown(window::WindowId window) const;
    // Chooses the first enabled item with this identifier in the window, as a click would: a
    // standard item acts, any other goes to the callback. False when no enabled item has it.
    bool choose(window::WindowId window, std::string_view id);
    // How often About was chosen (its alert shown).
    std::size_t about_shown() const;

private:
    explicit MenuBar(std::unique_ptr<MenuBarState> state);
    std::unique_ptr<MenuBarState> state_;
};

// The label as shown: repaired UTF-8, control characters as U+FFFD.
std::string display_label(std::string_view label);

}  // namespace morv::menu
