// The drawer's cached statistics and outline, their debounced refresh, opening and switching,
// the theme list's scroll and the view of each update.
#include <algorithm>
#include <cmath>

#include "app/ui/drawer/drawer.hpp"
#include "core/model/document.hpp"

namespace morv::ui {
namespace {

// Keeps the drawer's statistics and outline in step with the document and turns the state into the
// view that painting compares and draws. Both caches carry the revision they were built from:
// opening the drawer or changing tab refreshes the shown tab's cache at once, while edits go
// through drawer_refresh_due, which waits for a pause. Only the shown tab's data is rebuilt or put
// in the view. The Format tab has no cache here, since its caret context is computed for each
// view.
std::int32_t rounded(float v) {
    if (!std::isfinite(v))
        return 0;
    // The upper bound is the largest float below 2^31; 2147483647 itself would round up to 2^31
    // and overflow the cast.
    return std::int32_t(std::clamp(std::round(v), -2147483648.0f, 2147483520.0f));
}

bool same_figures(const DocumentStats& a, const DocumentStats& b) {
    return a.words == b.words && a.chars == b.chars && a.blocks == b.blocks && a.minutes == b.minutes;
}

// Returns whether the figures changed, not whether they were counted again. An edit that leaves
// them equal still stamps the new revision, so the cache counts as current.
bool rebuild_stats(DrawerState& s, const Document& document, std::uint64_t revision) {
    if (s.stats && s.stats->first == revision)
        return false;
    const DocumentStats fresh = snapshot::stats(document);
    const bool changed = !s.stats || !same_figures(s.stats->second, fresh);
    s.stats = std::pair{revision, fresh};
    return changed;
}

bool rebuild_outline(DrawerState& s, const Document& document, std::uint64_t revision) {
    if (s.outline && s.outline->first == revision)
        return false;
    auto entries = std::make_shared<std::vector<OutlineEntry>>();
    for (OutlineHeading& h : outline_headings(document.blocks()))
        if (h.level >= 1 && h.level <= 6)
            entries->push_back({std::move(h.text), h.id, h.level});
    // Compared before the entries are moved into the cache. The serial rises only on a real
    // difference, so edits to body text don't repaint the outline.
    const bool changed = !s.outline || !s.outline->second || *s.outline->second != *entries;
    s.outline = std::pair{revision, OutlineList(std::move(entries))};
    if (changed)
        ++s.outline_serial;
    return changed;
}

// The shown tab's data: none at all, stale, or current.
enum class Data { None, Stale, Current };
// The Format tab would be treated as the outline here; drawer_refresh_due returns before calling
// this for it.
Data shown_data(const DrawerState& s, std::uint64_t revision) {
    if (s.tab == DrawerTab::Window)
        return !s.stats ? Data::None : s.stats->first == revision ? Data::Current : Data::Stale;
    return !s.outline ? Data::None : s.outline->first == revision ? Data::Current : Data::Stale;
}

void close_lists(DrawerState& s) { s.font_list_open = s.theme_list_open = false; }

// The number of entries at or before the caret block, by position; entries whose block is gone
// count as after it.
std::size_t partition_by_position(const std::vector<OutlineEntry>& entries, std::size_t caret, const Document& d) {
    auto at_or_before = [&](const OutlineEntry& e) {
        const auto pos = d.index_of(e.block);
        return pos && *pos <= caret;
    };
    // A binary search, so it relies on the entries being in document order.
    return std::size_t(std::partition_point(entries.begin(), entries.end(), at_or_before) - entries.begin());
}

}  // namespace

// A non-finite width gives 0, which paint_drawer takes as nothing to paint.
float drawer_width(float window_width) {
    if (!std::isfinite(window_width))
        return 0;
    return std::clamp(window_width - DRAWER_UNCOVERED, 0.0f, DRAWER_MAX_WIDTH);
}

bool same_themes(const ThemeList& a, const ThemeList& b) {
    if (a == b)
        return true;
    // A null list and an empty one count as the same.
    const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
    if (na != nb)
        return false;
    return na == 0 || *a == *b;
}

void DrawerState::reset_document_state() {
    stats.reset();
    outline.reset();
    // Raised rather than zeroed, so a view of the new document's outline can't match the serial of
    // the old one.
    ++outline_serial;
    chart_summary.reset();
    pending.reset();
    refresh_deadline.reset();
    close_lists(*this);
    scroll = {};
    font_list_scroll = 0;
    painted_view.reset();
}

// Refreshes the shown tab without waiting and drops any running deadline. The revision is noted as
// pending even if the drawer is closed or on the Format tab, where nothing is rebuilt.
bool rebuild_drawer_summary(DrawerState& s, const Document& document) {
    const std::uint64_t revision = document.revision();
    s.pending = revision;
    s.refresh_deadline.reset();
    if (!s.open || s.tab == DrawerTab::Format)
        return false;
    if (s.tab == DrawerTab::Window)
        return rebuild_stats(s, document, revision);
    return rebuild_outline(s, document, revision);
}

// Meant to be called repeatedly with the current time. If revision 5 is first seen at 0 and
// revision 6 half a delay later, the rebuild falls one and a half delays after the start. True
// means the rebuilt data differs, so a rebuild that finds no change returns false.
bool drawer_refresh_due(DrawerState& s, Instant now, const Document& document) {
    const std::uint64_t revision = document.revision();
    if (!s.open || s.tab == DrawerTab::Format) {
        s.refresh_deadline.reset();
        return false;
    }
    switch (shown_data(s, revision)) {
    case Data::Current:
        s.refresh_deadline.reset();
        return false;
    case Data::None:
        break;  // due at once
    case Data::Stale:
        if (s.pending == revision) {
            if (!s.refresh_deadline || now < *s.refresh_deadline)
                return false;
            break;
        }
        // Every newly seen revision restarts the wait.
        s.pending = revision;
        s.refresh_deadline = now + DRAWER_REFRESH_DELAY;
        return false;
    }
    s.refresh_deadline.reset();
    return rebuild_drawer_summary(s, document);
}

// Closing keeps the tab, its scroll offset and the caches, so reopening at the same revision
// recomputes nothing.
void toggle_drawer(DrawerState& s, const Document& document) {
    if (s.open) {
        s.open = false;
        close_lists(s);
        s.refresh_deadline.reset();
        return;
    }
    s.open = true;
    rebuild_drawer_summary(s, document);
}

void show_drawer_tab(DrawerState& s, DrawerTab tab, const Document& document) {
    s.open = true;
    if (tab != s.tab)
        close_lists(s);
    // Set before the rebuild, which picks its cache by s.tab.
    s.tab = tab;
    rebuild_drawer_summary(s, document);
}

void switch_drawer_document(DrawerState& s, bool open, DrawerTab tab, const Document& document) {
    // The caches are recognized by revision number alone. Without the reset, another document at
    // the same number would show the old one's data.
    s.reset_document_state();
    s.open = open;
    s.tab = tab;
    if (open)
        rebuild_drawer_summary(s, document);
}

float theme_list_scroll_limit(const DrawerState& s, float list_height) {
    const std::size_t count = s.custom_themes ? s.custom_themes->size() : 0;
    const float rows = count < 2 ? 10.0f : float(count) + 9;
    // Mirrors theme_list_wanted_height, where 74 is three headers of 22 plus two insets of 4. Five
    // themes in a list 334 high leave 14 * 26 + 74 - 334 = 104 to scroll.
    const float limit = rows * 26 + 74 - list_height;
    return std::isfinite(limit) ? std::max(limit, 0.0f) : 0.0f;
}

// Moves the theme list by delta, but only once a painted list has left its rectangle, as the limit
// depends on its height.
void clamp_drawer_scroll(DrawerState& s, float delta) {
    if (!s.theme_list_rect || !std::isfinite(delta))
        return;
    float v = std::max(s.theme_list_scroll + delta, 0.0f);
    v = std::min(v, theme_list_scroll_limit(s, s.theme_list_rect->height));
    s.theme_list_scroll = v;
}

// Fills in only what the shown tab draws, so a change that concerns another tab leaves the view
// equal and costs no repaint. A closed drawer has no view.
std::optional<DrawerView> build_drawer_view(DrawerState& s, const DrawerSettings& settings,
                                            const ChromeColors& colors, const EditorSnapshot& snapshot,
                                            const Document& document, std::optional<ImageSize> image_size,
                                            const std::optional<HitTarget>& hovered,
                                            const std::optional<HitTarget>& pressed, float window_width,
                                            float window_height) {
    if (!s.open)
        return std::nullopt;
    DrawerView v;
    v.settings = settings;
    v.colors = colors;
    v.window_width = std::isfinite(window_width) ? std::max(window_width, 0.0f) : 0.0f;
    v.window_height = std::isfinite(window_height) ? std::max(window_height, 0.0f) : 0.0f;
    // Targets outside the drawer are dropped, so moving the pointer over the document doesn't make
    // the view differ.
    if (hovered && hovered->kind == HitKind::Drawer)
        v.hovered = hovered;
    if (pressed && pressed->kind == HitKind::Drawer)
        v.pressed = pressed;
    v.scroll = rounded(s.shown_scroll());
    v.caret_in_rich_text = snapshot.single_rich_field;
    v.tab = s.tab;
    switch (s.tab) {
    case DrawerTab::Window:
        if (s.stats)
            v.stats = s.stats->second;
        if (s.theme_list_open) {
            // Setting this optional is what marks the list as open, even when there are no custom
            // themes.
            v.theme_list = s.custom_themes;
            v.theme_list_scroll = rounded(s.theme_list_scroll);
        }
        v.font_list_open = s.font_list_open;
        v.font_list_scroll = s.font_list_open ? rounded(s.font_list_scroll) : 0;
        break;
    case DrawerTab::Outline:
        v.outline_serial = s.outline_serial;
        if (s.outline && s.outline->second && !s.outline->second->empty()) {
            if (auto caret = document.index_of(snapshot.focus_block)) {
                // With headings at blocks 0, 4 and 9 and the caret in block 6, n is 2 and entry 1
                // is marked. A caret above the first heading gives 0 and marks none.
                const std::size_t n = partition_by_position(*s.outline->second, *caret, document);
                if (n > 0)
                    v.current_heading = n - 1;
            }
        }
        break;
    case DrawerTab::Format:
        v.caret = caret_context(snapshot, document, image_size, s.chart_summary);
        break;
    }
    return v;
}

}  // namespace morv::ui
