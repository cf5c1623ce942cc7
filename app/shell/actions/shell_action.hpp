// What an event leaves for the window-action step. Handlers of keys, the pointer, the interface
// and the menus do not carry out work that may open windows, change preferences or reach
// other windows while the event is still being handled: they post a `ShellAction` to their
// window, and the window-action step (process_window_actions) takes every posted action after
// the event, in one place. The step visits every alternative, so an action that nothing carries
// out does not compile, rather than waiting in a field nobody reads.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/commands/command.hpp"
#include "app/shell/input/pointer/pointer_state.hpp"
#include "app/tab_id.hpp"
#include "app/ui/ui_action.hpp"

namespace morv {

struct ShellAction {
    // A command from a shortcut, the menu, the palette or a button: an application command,
    // or one the drawn interface asked for (run after the event, never from inside it).
    struct RunCommand {
        Command command;
    };
    // A preference the interface or a command changed.
    struct ChangeSetting {
        ui::SettingChange change;
    };
    // A tab-strip request of the pointer or the interface: close, detach, drag over, drop.
    struct Tabs {
        WindowAction action;
    };
    // Learn or ignore a word from the spelling menu.
    struct Spelling {
        bool learn = false;  // else ignore
        std::string word;
    };
    // The drawer's and the settings window's theme requests.
    struct Themes {
        enum class Kind : std::uint8_t { Reload, RefreshList, Use, OpenFolder, ExportTemplate };
        Kind kind = Kind::Reload;
        std::string id;  // Use
    };
    struct ChooseAssetsFolder {};
    struct ClearRemoteImageCache {};
    // A remote image placeholder the user pressed in a tab.
    struct FetchImage {
        TabId tab;
        std::string source;
    };

    std::variant<RunCommand, ChangeSetting, Tabs, Spelling, Themes, ChooseAssetsFolder, ClearRemoteImageCache,
                 FetchImage>
        value;

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
};

// A window's posted actions, oldest first.
class ActionQueue {
public:
    void post(ShellAction action) { actions_.push_back(std::move(action)); }
    // Everything posted so far, handed to the window-action step.
    std::vector<ShellAction> take() { return std::exchange(actions_, {}); }
    const std::vector<ShellAction>& pending() const { return actions_; }
    bool empty() const { return actions_.empty(); }
    // Work that opens, closes or moves windows or tabs: a key that posted some is drawn with
    // the next redraw, after the step, rather than at once.
    bool holds_window_work() const {
        for (const ShellAction& a : actions_)
            if (a.as<ShellAction::RunCommand>() || a.as<ShellAction::Tabs>())
                return true;
        return false;
    }
    // The newest posted action of a kind, for the tests that look at what an event asked for.
    template <class T>
    const T* last() const {
        for (auto it = actions_.rbegin(); it != actions_.rend(); ++it)
            if (const T* a = it->as<T>())
                return a;
        return nullptr;
    }

private:
    std::vector<ShellAction> actions_;
};

}  // namespace morv
