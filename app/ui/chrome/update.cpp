// The per-frame step: the panels follow the active tab, then every input of the overlay is
// gathered and compared with those of the last build; only a difference rebuilds.
#include <algorithm>
#include <cmath>

#include "app/custom_themes/theme_file.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/modal_stack.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "app/ui/pill/block_styles.hpp"
#include "core/engine/engine.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {
namespace {

// Zero, negative, infinite and NaN sizes all become 0, so later steps see only finite sizes that
// are not negative.
float size_or_zero(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

ChromeFrameInputs sanitised(ChromeFrameInputs in) {
    in.width = size_or_zero(in.width);
    in.height = size_or_zero(in.height);
    // Unlike the sizes, a negative value passes. NaN has to go because it never equals itself, and
    // a stored one would make an == with the last build fail.
    if (!std::isfinite(in.header_metric))
        in.header_metric = 0;
    return in;
}

// The block-style row of the pill for the caret's block; 255 when it has none.
std::uint8_t kind_row(const CaretKind& kind) { return block_style_row_of(kind).value_or(255); }

// Drops a rect without area; a NaN size fails the comparisons and is dropped too.
std::optional<Rect> usable(std::optional<Rect> r) {
    if (r && r->width > 0 && r->height > 0)
        return r;
    return std::nullopt;
}

// The pixel size of the image at the caret, once the view has decoded it.
std::optional<ImageSize> caret_image_size(const EditorView& view, const EditorSnapshot& snap) {
    if (auto* image = snap.caret_kind.as<CaretKind::Image>())
        return view.image_dimensions(image->src);
    return std::nullopt;
}

std::uint16_t zoom_percent(float scale) {
    // NaN is caught first because std::clamp would hand it on to std::lround, whose result is then
    // unspecified. Other scales end between 80 and 150: 1.234 gives 123, and 3 or infinity gives
    // 150.
    if (std::isnan(scale))
        return 100;
    return std::uint16_t(std::lround(std::clamp(scale, 0.8f, 1.5f) * 100));
}

}  // namespace

// Runs ahead of gather_inputs, so that the overlay is described from panels already closed or
// refreshed for this frame. Closing a drawn panel calls bump, which changes the revision in the
// inputs and so forces a rebuild.
void Chrome::update_panels(EditorView& view, const EditorEngine& engine, const EditorSnapshot& snap,
                           const ChromeFrameInputs& in) {
    const Document& document = engine.document();
    const Selection& selection = engine.selection();
    const std::uint64_t version = snap.revision;

    // 1. The pill stays hidden only for the selection it was dismissed for.
    if (panels_.pill_dismissed_for && !(*panels_.pill_dismissed_for == selection))
        panels_.pill_dismissed_for.reset();

    // 2. The block filter lives in the empty paragraph it was opened in.
    if (panels_.block_filter && !(snap.focus_block == panels_.block_filter->block && snap.in_empty_paragraph && !snap.plain)) {
        // One failed condition is enough: the caret went to another block, the paragraph is no
        // longer empty, or the snapshot is plain.
        panels_.block_filter.reset();
        bump();
    }

    // 3. The hover card gives way to dragging and to every open panel.
    if (panels_.hover_status) {
        if (in.selection_drag || !ModalStack::of(*this).empty()) {
            panels_.hover_status.reset();
            bump();
        }
    }

    // 4. Spelling suggestions are for the document as it was.
    const bool spelling_off = in.selection_drag || !view.spelling().enabled;
    // A request belongs to one revision: made at 7, it is dropped once the snapshot is at 8,
    // because its target refers to the earlier text. It goes without a bump, unlike the open menu
    // below.
    if (panels_.pending_spell_request && (spelling_off || panels_.pending_spell_request->target.doc_version != version))
        panels_.pending_spell_request.reset();
    if (panels_.menu && (spelling_off || panels_.menu->target.doc_version != version)) {
        panels_.menu.reset();
        bump();
    }

    // 5. The find bar searches again 250 ms after the document last changed.
    if (panels_.find_bar) {
        auto& bar = *panels_.find_bar;
        // The deadline is set only while none is pending, so further edits do not push it back
        // here: edits at 0 and 200 ms share the search due at 250 ms.
        if (bar.searched_version != version && !bar.refresh_deadline)
            bar.refresh_deadline = in.now + FIND_REFRESH_DELAY;
        if (bar.refresh_deadline && in.now >= *bar.refresh_deadline) {
            // Searching before the two flags are read lets new matches reach the view in this same
            // frame.
            refresh_find_matches(bar, document, selection, false);
            bump();
        }
        // New matches are sent together with the current one, so this branch clears both flags; a
        // move among unchanged matches takes the smaller call below.
        if (bar.matches_changed) {
            view.set_search_highlights(bar.matches, bar.current);
            bar.matches_changed = false;
            bar.current_changed = false;
        } else if (bar.current_changed) {
            view.set_search_current(bar.current);
            bar.current_changed = false;
        }
    } else if (!view.search().matches.empty()) {
        // The test for remaining matches keeps a closed find bar from clearing the view again on
        // each frame.
        view.clear_search_highlights();
    }

    // 6. A closed drawer waits for nothing; the open one's debounce runs in the window's tick
    //    (`drawer_refresh_due`), which sets the deadline the loop wakes for.
    if (!drawer.open)
        drawer.refresh_deadline.reset();
}

// Collects into one value what the overlay is compared by. A change that is neither in this value
// nor in the header key must call bump, or update keeps the old overlay. It also has side effects:
// it may close the link field and the pill's menu, move the math anchor and set the next tick.
OverlayInputs Chrome::gather_inputs(EditorView& view, const EditorEngine& engine, const EditorSnapshot& snap,
                                    const ChromeFrameInputs& in, float op) {
    const Document& document = engine.document();
    const Selection& selection = engine.selection();
    const bool find_focused = panels_.find_bar && panels_.find_bar->focused;

    OverlayInputs out;
    out.hovered = hovered_;
    out.pressed = pressed_;
    out.tooltip = tooltip_for_;
    out.width = in.width;
    out.height = in.height;
    out.header_metric = in.header_metric;
    out.caret_phase = in.caret_phase;
    out.hover_anchor = panels_.hover_anchor;
    out.theme = view.theme();
    const float content = view.viewport().width - view.side_inset();
    // Checked before the cast, since a negative width has no unsigned value. A width of 639.6 is
    // stored as 640.
    out.content_width = std::isfinite(content) && content > 0 ? std::uint32_t(std::lround(content)) : 0;

    // 7. The selection pill, which also carries the link field.
    const bool other_panel = panel_open(false);
    const bool considered = !snap.plain && !in.selection_drag && !other_panel && !find_focused;
    // An open link field keeps the pill wanted even without a selection or with the pill switched
    // off.
    const bool wanted = (snap.has_selection && pill_enabled_ && pill_flag_) || panels_.link_field.has_value();
    const bool dismissed = panels_.pill_dismissed_for && *panels_.pill_dismissed_for == selection;
    if (considered && wanted && !dismissed) {
        // The caret's rect is only the fallback, and it must have an area. With neither rect no
        // pill is placed, and the block below then closes the link field.
        std::optional<Rect> rect = view.selection_viewport_rect(document, selection);
        if (!rect)
            rect = usable(view.caret_viewport_rect(document, selection));
        if (rect)
            out.pill = PillPlacement{*rect, kind_row(snap.caret_kind), snap.marks, snap.link, panels_.link_field.has_value()};
    }
    // The field and the menu go when their pill does, except while another panel is what hides it.
    // Once both are reset the condition is false, so the bump is not repeated on later frames.
    if (!out.pill && !other_panel && (panels_.link_field || pill_menu_)) {
        panels_.link_field.reset();
        pill_menu_.reset();
        bump();
    }

    // 8. The table toolbar, the empty-paragraph button and the slash menu's anchor.
    // Any panel, the link field now counted (step 7 may just have closed it).
    const bool quiet = !other_panel && !panels_.link_field && !panels_.menu;
    if (!snap.plain && quiet) {
        if (auto* table = snap.caret_kind.as<CaretKind::Table>()) {
            if (auto rect = view.active_table_viewport_rect(document, selection))
                out.table = TableAnchor{*rect, std::uint8_t(table->align)};
        }
        // A focused find bar hides this button but not the table toolbar above.
        if (snap.in_empty_paragraph && !find_focused) {
            if (auto rect = view.caret_viewport_rect(document, selection))
                out.placeholder = PlaceholderAnchor{*rect, document.blocks().size() == 1};
        }
    }
    if (panels_.block_filter)
        out.slash_anchor = view.caret_viewport_rect(document, selection);

    // 9. The math popover follows its formula.
    if (panels_.math_popover) {
        // When the formula has no rect this frame, the popover keeps its last anchor instead of
        // losing its place.
        if (auto rect = view.active_math_host_rect(document, panels_.math_popover->target))
            panels_.math_popover->anchor = rect;
        out.math_anchor = panels_.math_popover->anchor;
    }

    // 10. The fade's next frame.
    out.opacity = quantise_opacity(op);
    if (built_opacity_differs(op))
        next_tick_at_ = in.now + FADE_FRAME;

    // 11. What the drawer draws.
    if (drawer.open) {
        // Filled only while the drawer is open, so with it closed a change of font or statistics
        // does not make the inputs differ through the model.
        DrawerModel model;
        model.tab = std::uint8_t(drawer.tab);
        model.font_dropdown = drawer.font_list_open;
        model.theme_dropdown = drawer.theme_list_open;
        model.scroll = drawer.shown_scroll();
        model.font_scroll = drawer.font_list_scroll;
        model.theme_scroll = drawer.theme_list_scroll;
        model.zoom_percent = zoom_percent(view.zoom());
        model.theme_label = custom_colors_ ? std::string("Custom") : std::string(builtin_theme_name(view.theme()));
        if (custom_colors_)
            model.custom_labels = custom_theme_labels_;
        model.layout = view.layout_mode();
        model.page_numbers = view.classic().page_numbers;
        model.focus_mode = view.focus_mode();
        model.font = view.font();
        if (drawer.stats) {
            model.summary_version = drawer.stats->first;
            model.stats = drawer.stats->second;
        }
        // The serial stands in for the outline itself, which is not compared here; a new outline
        // needs a new serial to show up in the model.
        model.outline_serial = drawer.outline_serial;
        model.custom_theme_count = drawer.custom_themes ? drawer.custom_themes->size() : 0;
        // Other tabs leave the caret context unset, so moving the caret does not change their
        // model.
        if (drawer.tab == DrawerTab::Format)
            model.caret = caret_context(snap, document, caret_image_size(view, snap), drawer.chart_summary);
        out.drawer = std::move(model);
    }

    // 12. The colours.
    out.colors = custom_colors_ ? custom_colors_->colors : builtin_chrome_colors(view.theme());
    return out;
}

HeaderKey Chrome::header_key(const EditorView& view, const OverlayInputs& in) const {
    HeaderKey key;
    key.width = in.width;
    key.height = in.height;
    key.theme = in.theme;
    // Hover and press count only on top bar targets; pointing at a panel's button leaves the key,
    // and with it the cached top bar, as it was.
    if (hovered_ && top_bar_target(*hovered_))
        key.hovered = hovered_;
    if (pressed_ && top_bar_target(*pressed_))
        key.pressed = pressed_;
    key.title = title_;
    key.drawer_open = drawer.open;
    key.dimmed = dimmed_;
    key.tab_strip_shown = tab_strip_shown_;
    key.title_edited = title_edited_;
    key.header_metric = in.header_metric;
    key.spelling = view.spelling().enabled;
    // Stored as a yes or no, so scrolling from 100 to 200 keeps the key the same and only crossing
    // 2 changes it.
    key.scrolled = view.scroll() > 2;
    key.classic = view.layout_mode() == LayoutMode::Classic;
    const float content = view.viewport().width - view.side_inset();
    // May be negative here, unlike the rounded width in gather_inputs; scroll_tab_strip raises it
    // to 0 before laying out.
    key.content_width = std::isfinite(content) ? content : 0;
    key.dragged_tab = dragged_tab_;
    key.marked_tab = marked_tab_;
    key.tabs = tabs_;
    key.buttons = topbar_buttons;
    key.tab_scroll = tab_scroll;
    return key;
}

// Returns true when the overlay was rebuilt and false when the last one still holds. The order is
// fixed: panels first, then the inputs, then the revision, because both earlier steps can bump it.
bool Chrome::update(EditorView& view, const EditorEngine& engine, const EditorSnapshot& snapshot,
                    const ChromeFrameInputs& raw) {
    const ChromeFrameInputs in = sanitised(raw);
    update_panels(view, engine, snapshot, in);
    const float op = opacity(in.now);
    OverlayInputs next = gather_inputs(view, engine, snapshot, in, op);
    next.revision = redraw_.count();  // after the steps above bumped it

    // 13. Nothing drawn changed: keep the last overlay.
    const HeaderKey header = header_key(view, next);
    // The colours are compared apart from the key, which holds the theme but not the custom
    // colours.
    const bool top_bar_valid =
        header_cache && header_cache->key.matches(header) && header_cache->colors == next.colors;
    // The first call finds no stored inputs and so builds. The top bar is tested as well because
    // its title and tabs are not gathered into the inputs.
    if (overlay_inputs_ && overlay_inputs_->same_as(next) && top_bar_valid)
        return false;

    // 14. Rebuild.
    metrics_ = ChromeMetrics{op, std::nullopt};
    if (drawer.open) {
        DrawerSettings settings;
        // A custom theme needs both its colours and its labels; otherwise the built-in choice is
        // used, capped at 3, so a stored 7 becomes 3.
        if (custom_colors_ && custom_theme_labels_)
            settings.theme = CustomThemeRef{custom_theme_labels_->id, custom_theme_labels_->name};
        else
            settings.theme = ThemeChoice(std::min<std::uint8_t>(theme_choice_, 3));
        settings.font_scale = zoom_percent(view.zoom());
        settings.font = view.font();
        settings.classic_page = view.layout_mode() == LayoutMode::Classic;
        settings.paper = view.classic().page.paper == pagination::PaperSize::A4 ? 0 : 1;
        settings.page_numbers = view.classic().page_numbers;
        settings.focus_mode = view.focus_mode();
        settings.spelling = view.spelling().enabled;
        metrics_->drawer_view = build_drawer_view(drawer, settings, next.colors, snapshot, engine.document(),
                                                  caret_image_size(view, snapshot), hovered_, pressed_, next.width,
                                                  next.height);
    }
    // Must come before the move below, which leaves next unusable for drawing. With top_bar_valid
    // set, the cached top bar still matches.
    build_chrome_overlay(*this, view, next, header, top_bar_valid);
    overlay_inputs_ = std::move(next);
    // Grows only on a rebuild, so an unchanged number means an unchanged overlay.
    ++overlay_generation_;
    return true;
}

}  // namespace morv::ui
