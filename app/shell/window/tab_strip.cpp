/*
 * Keeps a window's tabs in a vector beside the index of the active one, and corrects that index on
 * insert and reorder so it still names the same tab. Activating another tab or removing the active
 * one wraps the change in the caller's TabSwitch: leave gets the old tab before the index moves,
 * enter the new one after.
 */
#include "app/shell/window/tab_strip.hpp"

#include <algorithm>

#include "base/check.hpp"

namespace morv {

TabStrip::TabStrip(std::vector<EditorTab> tabs, std::size_t active) : tabs_(std::move(tabs)) {
    check(!tabs_.empty(), "a window holds at least one tab");
    active_ = std::min(active, tabs_.size() - 1);
}

EditorTab& TabStrip::operator[](std::size_t index) {
    check(index < tabs_.size(), "tab index in range");
    return tabs_[index];
}

const EditorTab& TabStrip::operator[](std::size_t index) const {
    check(index < tabs_.size(), "tab index in range");
    return tabs_[index];
}

bool TabStrip::activate(std::size_t index, TabSwitch& with) {
    if (index >= tabs_.size() || index == active_)
        return false;
    with.leave(tabs_[active_]);
    active_ = index;
    with.enter(tabs_[active_]);
    return true;
}

std::size_t TabStrip::insert(std::size_t at, EditorTab tab) {
    at = std::min(at, tabs_.size());
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    // Inserting at the active tab's own place pushes it right: with 2 active, an insert at 2 makes
    // it 3, an insert at 3 leaves it 2.
    if (active_ >= at)
        ++active_;
    return at;
}

bool TabStrip::reorder(std::size_t from, std::size_t to) {
    const std::size_t n = tabs_.size();
    if (from == to || from >= n || to >= n)
        return false;
    EditorTab moved = std::move(tabs_[from]);
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(from));
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    // `to` is the place after the erase: moving 0 to 2 turns A B C into B C A, so an active B goes
    // from 1 to 0.
    if (active_ == from)
        active_ = to;
    else if (from < active_ && active_ <= to)
        --active_;
    else if (to <= active_ && active_ < from)
        ++active_;
    return true;
}

std::optional<EditorTab> TabStrip::remove(std::size_t index, TabSwitch& with) {
    if (tabs_.size() < 2 || index >= tabs_.size())
        return std::nullopt;
    const bool was_active = index == active_;
    // Leaving comes before the move out, so what leave parks in the tab travels with it.
    if (was_active)
        with.leave(tabs_[index]);
    EditorTab removed = std::move(tabs_[index]);
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
    if (was_active) {
        active_ = std::min(tabs_.size() - 1, index);
        with.enter(tabs_[active_]);
    } else if (index < active_) {
        --active_;
    }
    return removed;
}

std::vector<EditorTab> TabStrip::release(TabSwitch& with) {
    with.leave(tabs_[active_]);
    active_ = 0;
    return std::exchange(tabs_, {});
}

}  // namespace morv
