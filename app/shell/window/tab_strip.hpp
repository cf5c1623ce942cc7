// The tabs of one window and which of them is active. A window never holds no tab.
//
// The strip is the only writer of the active index. Every change of the active tab goes
// through `activate` (or `remove` of the active tab), which runs the whole switch in one
// place: the window's side of leaving the outgoing tab, the index, the window's side of
// entering the incoming one. The window supplies its side as a `TabSwitch`, so the strip holds
// no window state of its own and no switch can skip a step.
#pragma once

#include <cstddef>
#include <vector>

#include "app/shell/tab/editor_tab.hpp"

namespace morv {

// What a window does around a change of its active tab.
class TabSwitch {
public:
    // The outgoing tab, while it is still active: ends its composition and drags, seals its undo
    // step and parks its interface state with it.
    virtual void leave(EditorTab& tab) = 0;
    // The incoming tab, once it is active: hands the chrome its interface state, applies the
    // window's presentation to its view and shows it.
    virtual void enter(EditorTab& tab) = 0;

protected:
    ~TabSwitch() = default;
};

class TabStrip {
public:
    // `tabs` must not be empty; an active index past the end is the last tab.
    TabStrip(std::vector<EditorTab> tabs, std::size_t active);

    std::size_t size() const { return tabs_.size(); }
    std::size_t active_index() const { return active_; }
    EditorTab& active() { return tabs_[active_]; }
    const EditorTab& active() const { return tabs_[active_]; }
    EditorTab& operator[](std::size_t index);
    const EditorTab& operator[](std::size_t index) const;
    EditorTab& back() { return tabs_.back(); }
    const EditorTab& back() const { return tabs_.back(); }
    auto begin() { return tabs_.begin(); }
    auto end() { return tabs_.end(); }
    auto begin() const { return tabs_.begin(); }
    auto end() const { return tabs_.end(); }
    const std::vector<EditorTab>& all() const { return tabs_; }

    // Makes the tab at `index` active with the whole switch; false (nothing done) when the
    // index is out of range or already active.
    bool activate(std::size_t index, TabSwitch& with);
    // Adds a tab at min(at, size) without activating it; the active tab stays active.
    // Returns where it went.
    std::size_t insert(std::size_t at, EditorTab tab);
    // Moves a tab; the active tab stays active wherever it lands. False for a stale index or
    // from == to.
    bool reorder(std::size_t from, std::size_t to);
    // Takes out a tab of a strip with two or more. Removing the active tab leaves it with `with`
    // first; the tab now at its index (or the new last) is then entered. None when the strip has
    // one tab or the index is stale.
    std::optional<EditorTab> remove(std::size_t index, TabSwitch& with);
    // Leaves the active tab with `with` and hands out every tab, for a window that is going away.
    std::vector<EditorTab> release(TabSwitch& with);

private:
    std::vector<EditorTab> tabs_;
    std::size_t active_ = 0;
};

}  // namespace morv
