/*
 * Assembles one frame of interface primitives, the matching hit regions and the widget rectangles,
 * reusing work from the previous build on two levels. The top bar is painted into two cached
 * layers; draw_base then stacks those layers, the drawer, the bars and the panels, and
 * draw_popovers puts popovers, the notice and the tooltip on top. A record of the base's lengths
 * and inputs lets a later build cut the frame back and redraw just the upper part. Header cache,
 * base and popovers must be handled in that order, since the base reads the cache and the popovers
 * append to the base.
 */
#include "app/ui/chrome/overlay.hpp"

#include "app/ui/panels/spell_menu/spell_menu.hpp"

#include <algorithm>
#include <cmath>

#include "app/ui/drawer/bodies.hpp"
#include "app/ui/panels/export_dialog/export_dialog.hpp"
#include "app/ui/panels/export_dialog/export_widgets.hpp"
#include "app/ui/panels/popovers/math_popover.hpp"
#include "app/ui/panels/popovers/source_popover.hpp"
#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/panels/table_picker/table_picker.hpp"
#include "app/ui/panels/table_toolbar/table_toolbar.hpp"
#include "app/ui/settings/settings.hpp"
#include "app/ui/pill/chrome_pill.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "app/ui/widgets/placeholder.hpp"
#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {
namespace {

// The header painter's model of the key the cache is built for.
HeaderState header_state(const Chrome& chrome, const HeaderKey& key, bool dark) {
    HeaderState s;
    s.dragged_tab = key.dragged_tab;
    s.drop_index = key.marked_tab;
    s.title = key.title;
    s.tabs.reserve(key.tabs.size());
    for (const TabItem& t : key.tabs)
        s.tabs.push_back({t.name, t.dirty, t.active});
    s.left_inset = key.header_metric;
    s.bar_width = key.content_width;
    s.tab_scroll = key.tab_scroll;
    s.buttons = key.buttons;
    s.edited = key.title_edited;
    s.drawer_open = key.drawer_open;
    s.focus_mode = key.dimmed;
    s.spellcheck = key.spelling;
    s.dark = dark;
    s.scrolled = key.scrolled;
    s.classic_layout = key.classic;
    s.tabs_shown = key.tab_strip_shown;
    (void)chrome;
    return s;
}

void rebuild_top_bar(Chrome& chrome, EditorView& view, const OverlayInputs& in, HeaderKey key) {
    const bool dark = chrome.custom_colors() ? chrome.custom_colors()->dark : view.theme() == Theme::QuietDark;
    HeaderState state = header_state(chrome, key, dark);
    if (state.tabs_shown && !state.tabs.empty()) {
        const HeaderGeometry g = header_layout(state.buttons, state.tabs.size(), in.width, state.bar_width,
                                               state.left_inset, state.tab_scroll);
        // The layout may answer another scroll than it was given, so chrome, key and painted state
        // all take its value; a key left with the old scroll would describe a bar that was not
        // painted.
        chrome.tab_scroll = g.scroll;
        key.tab_scroll = g.scroll;
        state.tab_scroll = g.scroll;
    }
    // The count survives a repaint but starts again at 0 when the cache was dropped, so the first
    // paint of a fresh cache records 1. The base record compares it to notice a repainted bar.
    const std::uint64_t rebuilds = chrome.header_cache ? chrome.header_cache->rebuilds : 0;
    if (!chrome.header_cache)
        chrome.header_cache.emplace();
    HeaderCache& cache = *chrome.header_cache;
    cache.layer1.clear();
    cache.layer2.clear();
    cache.regions1.clear();
    cache.regions2.clear();
    // Two layers, because the drawer goes between them: draw_base appends the first at the bottom
    // of the frame and the second after the drawer, which keeps the buttons above it for drawing
    // and for presses.
    Painter p1{key.hovered, key.pressed, cache.layer1, cache.regions1, view.text_layout(), chrome.label_cache,
               in.colors, std::nullopt};
    cache.split = draw_header(p1, state, in.width);
    Painter p2{key.hovered, key.pressed, cache.layer2, cache.regions2, view.text_layout(), chrome.label_cache,
               in.colors, std::nullopt};
    draw_topbar_buttons(p2, state, in.width);
    cache.key = std::move(key);
    cache.colors = in.colors;
    cache.theme = in.theme;
    cache.rebuilds = rebuilds + 1;
}

// Leaves 16 points of the window free, up to a width of 264: a 1000-point window gives 264, a
// 200-point one 184, and one of 16 or less gives 0.
float drawer_rect_width(float window_width) { return std::clamp(window_width - 16, 0.0f, 264.0f); }

}  // namespace

HeaderGeometry tab_strip_geometry(const Chrome& chrome, float width, float content_width, float left_inset) {
    return header_layout(chrome.topbar_buttons, chrome.tabs().size(), width,
                         content_width, left_inset, chrome.tab_scroll);
}

namespace {

// The last build's lower panels still stand in the frame and were drawn from the same inputs,
// all but the tooltip and the changes to a popover's text alone. The kept inputs hold the
// revision without those changes.
bool base_reusable(Chrome& chrome, const OverlayInputs& in, float opacity, std::uint8_t math_head) {
    std::optional<OverlayBase>& b = chrome.overlay_base;
    const std::uint64_t revision = chrome.base_revision(in.revision);
    // Both recorded lengths must still fit in the current lists, or there would be nothing to cut
    // back to; the frame revision and region count show whether something else changed the lists
    // since the last build. The header cache has to exist by now, as its rebuild count is read
    // here without a test.
    if (!(b && b->opacity == opacity && b->math_head == math_head && b->inputs.revision == revision &&
          b->header_rebuilds == chrome.header_cache->rebuilds &&
          b->frame_revision == chrome.frame_overlay.revision() && b->frame_regions == chrome.hit_regions.size() &&
          b->prims <= chrome.frame_overlay.prims().size() && b->regions <= chrome.hit_regions.size()))
        return false;
    // The fields left out are made equal for the comparison; the rest must be.
    b->inputs.tooltip = in.tooltip;
    b->inputs.revision = in.revision;
    const bool same = b->inputs.same_as(in);
    // The stored revision goes back to the one without text changes, since the next call compares
    // it with base_revision again. The tooltip can keep its new value because it is overwritten
    // before each comparison.
    b->inputs.revision = revision;
    return same;
}

// What the math popover's frame is drawn from besides the base's inputs: its kind.
std::uint8_t math_head_of(const Chrome& chrome) {
    const auto& math = chrome.panels().math_popover;
    if (!math)
        return 0;
    // Counting from 1 keeps 0 for no popover. With flags of 0 or 1 the four kinds get 1 to 4: a
    // block target without display style is 2, both together are 4.
    return std::uint8_t(1 + int(math_block_target(*math)) + 2 * int(math_display_style(*math)));
}

// The formula's rectangle now, else the one the popover opened at.
Rect math_anchor(const std::optional<Rect>& opened_at, const OverlayInputs& in) {
    // Without either rectangle the popover hangs from an empty one at the middle of the window's
    // width: 800 points wide gives x 400, y 45.
    return in.math_anchor.value_or(opened_at.value_or(Rect{in.width * 0.5f, 45, 0, 0}));
}

// 4-5. The header and the panels under the popovers, bottom to top.
void draw_base(Chrome& chrome, EditorView& view, const OverlayInputs& in, const HeaderKey& header,
               const ChromeMetrics& metrics, OverlayFrame& f) {
    const HeaderCache& cache = *chrome.header_cache;
    // The frame starts with the header, faded toward its own background while typing.
    const float fade = 1 - metrics.opacity;
    const Color tone = header.classic ? in.colors.matte : in.colors.chrome_bg;
    Overlay& frame = chrome.frame_overlay;
    frame.clear();
    frame.append_toned(cache.layer1.prims(), cache.split, tone, fade);
    // Assignment drops the last frame's regions; from here on regions are appended in drawing
    // order, so that the last match is the topmost element.
    chrome.hit_regions = cache.regions1;
    chrome.layout_tree.clear();
    chrome.widgets = {};
    WidgetRects& w = chrome.widgets;

    Painter p{in.hovered, in.pressed, frame, chrome.hit_regions, view.text_layout(), chrome.label_cache,
              in.colors, std::nullopt};
    const float W = in.width, H = in.height;

    if (in.table)
        table_toolbar(p, in.table->rect, ColumnAlign(in.table->align), W, H);
    if (in.placeholder)
        empty_paragraph_button(p, in.placeholder->rect, in.placeholder->start_writing);
    if (chrome.panels().block_filter && in.slash_anchor) {
        auto [box, text] = layout_slash_menu(*chrome.panels().block_filter, p, *in.slash_anchor, W, H, in.caret_phase);
        w.filter_box = box;
        w.filter_text = text;
    }
    if (in.drawer && metrics.drawer_view) {
        static const DrawerBodies bodies = standard_drawer_bodies();
        draw_drawer(chrome.drawer, p, *metrics.drawer_view, bodies);
        frame.append_toned(chrome.drawer.overlay.prims(), chrome.drawer.overlay.prims().size(), tone, 0);
        chrome.hit_regions.insert(chrome.hit_regions.end(), chrome.drawer.regions.begin(),
                                  chrome.drawer.regions.end());
        const float d = drawer_rect_width(W);
        f.drawer_width = d;
        w.drawer = Rect{W - d, 0, d, H};
    }
    const Color tone2 = chrome.drawer.open ? in.colors.well : tone;
    frame.append_toned(cache.layer2.prims(), 0, tone2, fade);
    chrome.hit_regions.insert(chrome.hit_regions.end(), cache.regions2.begin(), cache.regions2.end());
    if (chrome.panels().find_bar) {
        // With the drawer drawn, the bar's right limit lies 14 points past the drawer's left edge:
        // 1000 wide with a drawer of 264 gives 736 + 14 = 750.
        const float right = f.drawer_width ? W - *f.drawer_width + 14 : W;
        auto [box, text] = layout_find_bar(*chrome.panels().find_bar, p, chrome.panels().find_bar->focused && in.caret_phase, right,
                                           f.banner + TOPBAR_HEIGHT);
        w.find_box = box;
        w.find_text = text;
    }
    // The selection pill; the lengths before it are where the spelling menu may cut it off.
    f.pill_prims = frame.prims().size();
    f.pill_regions = chrome.hit_regions.size();
    if (in.pill)
        draw_chrome_pill(chrome, p, *in.pill, std::min(W, f.content_width), H, in.caret_phase);
    // The menu is placed right after the pill but drawn after the banner and the hover card.
    // Placing may cut the frame back to the lengths recorded above, and elements drawn in between
    // would be lost with the pill.
    std::optional<Rect> menu_rect;
    if (const auto& menu = chrome.panels().menu)
        menu_rect = place_spelling_menu(chrome, p, f, spell_menu_box(p, *menu, f.width, f.content_width, f.height),
                                        menu->anchor);
    if (chrome.conflict_banner())
        draw_changed_banner(p, f, chrome.title());
    if (chrome.panels().hover_status && in.hover_anchor)
        draw_hover_card(p, f, chrome.panels().hover_status->first, chrome.panels().hover_status->second, *in.hover_anchor);
    if (chrome.panels().menu && menu_rect)
        draw_spelling_menu(p, *chrome.panels().menu, *menu_rect);
    if (const auto& progress = chrome.export_progress()) {
        const float content = f.content_width > 0 ? f.content_width : W;
        draw_export_notice(p, Rect{0, 0, content, H}, progress->title, progress->detail, progress->running,
                           progress->kind);
    }
    if (chrome.window_panels().command_palette) {
        auto [box, text] = layout_command_palette(*chrome.window_panels().command_palette, p, W, H, in.caret_phase);
        w.palette_box = box;
        w.palette_text = text;
    }
    if (chrome.panels().table_popover)
        w.table_popover = draw_table_picker(p, *chrome.panels().table_popover, W, H);
    // While the settings window is open its footer shows the status.
    if (chrome.settings)
        w.settings = draw_settings_window(p, *chrome.settings, chrome.status_message(), W, H);
    else if (chrome.status_message())
        draw_status_toast(p, f, *chrome.status_message());
}

// 6. The popovers' insides (the math popover's frame drawn at `math`) and what lies above them.
void draw_popovers(Chrome& chrome, EditorView& view, const OverlayInputs& in, const OverlayFrame& f,
                   const std::optional<MathPopoverLayout>& math_layout) {
    // A painter of its own, as draw_base and its painter do not run when the base is reused; both
    // append to the same frame and region list.
    Painter p{in.hovered, in.pressed, chrome.frame_overlay, chrome.hit_regions, view.text_layout(),
              chrome.label_cache, in.colors, std::nullopt};
    WidgetRects& w = chrome.widgets;
    const float W = in.width, H = in.height;
    if (auto& math = chrome.panels().math_popover; math && math_layout) {
        const MathPopoverRects r = draw_math_popover_inside(p, *math_layout, *math, in.caret_phase);
        w.math_box = r.popover;
        w.math_text = r.editor;
    }
    if (auto& source = chrome.panels().source_popover)
        w.source_text = draw_source_popover(p, *source, in.caret_phase, W, H);
    if (chrome.export_dialog)
        export_dialog_build(*chrome.export_dialog, p, Rect{0, 0, W, H}, in.theme);
    if (chrome.notice())
        draw_notice_toast(p, f, *chrome.notice());
    if (in.tooltip)
        draw_tooltip(chrome, p, f, view, *in.tooltip);
}

}  // namespace

OverlayInputs build_chrome_overlay(Chrome& chrome, EditorView& view, const OverlayInputs& in,
                                   const HeaderKey& header, bool top_bar_valid) {
    // 1-3. The top bar, repainted only when its key or colours changed.
    if (!top_bar_valid && (!chrome.header_cache || !chrome.header_cache->key.matches(header) ||
                           !(chrome.header_cache->colors == in.colors)))
        rebuild_top_bar(chrome, view, in, header);

    std::optional<ChromeMetrics> metrics = chrome.take_metrics();
    check(metrics.has_value(), "snapshot set before rebuild");
    OverlayFrame f;
    f.width = in.width;
    f.height = in.height;
    f.content_width = float(in.content_width);
    f.banner = chrome.conflict_banner() ? BANNER_HEIGHT : 0;

    // After a change to a popover's text alone the panels under it stand as they were.
    const std::uint8_t math_head = math_head_of(chrome);
    const auto& math = chrome.panels().math_popover;
    std::optional<MathPopoverLayout> math_layout;
    if (base_reusable(chrome, in, metrics->opacity, math_head)) {
        OverlayBase& b = *chrome.overlay_base;
        ++b.reuses;
        // What the last build put above the base is cut off: with 120 base primitives out of 150,
        // the last 30 go. Regions are cut likewise, and the widget rectangles return to their
        // state before the popovers wrote theirs.
        chrome.frame_overlay.truncate(b.prims);
        chrome.hit_regions.erase(chrome.hit_regions.begin() + std::ptrdiff_t(b.regions), chrome.hit_regions.end());
        chrome.widgets = b.widgets;
        // draw_base is skipped on this path, so the frame values it would have set come from the
        // record.
        f.drawer_width = b.drawer_width;
        f.pill_prims = b.pill_prims;
        f.pill_regions = b.pill_regions;
        // The popover frame's primitives are still in the base, so just its layout is worked out
        // again for the insides.
        if (math)
            math_layout = math_popover_layout(math_block_target(*math), math_anchor(math->anchor, in), in.width, in.height);
    } else {
        draw_base(chrome, view, in, header, *metrics, f);
        if (math) {
            Painter p{in.hovered, in.pressed, chrome.frame_overlay, chrome.hit_regions, view.text_layout(),
                      chrome.label_cache, in.colors, std::nullopt};
            // Drawn before the lengths are recorded, the popover's frame counts as part of the
            // base, so a change to the formula's text can redraw the insides alone. The recorded
            // math_head tells when the popover's kind calls for a new frame.
            math_layout = draw_math_popover_frame(p, math_anchor(math->anchor, in), *math, in.width, in.height);
        }
        OverlayInputs base = in;
        // Stored without the popover's text changes, because base_reusable compares it with the
        // same function's result.
        base.revision = chrome.base_revision(in.revision);
        chrome.overlay_base = OverlayBase{std::move(base),
                                          metrics->opacity,
                                          chrome.header_cache->rebuilds,
                                          chrome.frame_overlay.prims().size(),
                                          chrome.hit_regions.size(),
                                          chrome.widgets,
                                          f.drawer_width,
                                          f.pill_prims,
                                          f.pill_regions,
                                          0,
                                          0,
                                          math_head,
                                          0};
    }
    draw_popovers(chrome, view, in, f, math_layout);
    // Taken after the popovers, so that both values describe the finished frame; the record made
    // above could not know them yet.
    chrome.overlay_base->frame_revision = chrome.frame_overlay.revision();
    chrome.overlay_base->frame_regions = chrome.hit_regions.size();
    return in;
}

}  // namespace morv::ui
