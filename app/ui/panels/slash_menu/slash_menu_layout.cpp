// The slash menu's panel: placed under (or above) the caret line, header with the filter
// field, the visible rows with their badges, and the footer.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/ui/icons/icons.hpp"
#include "app/ui/panels/panel_button.hpp"
#include "app/ui/panels/panel_layout.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"

namespace morv::ui {
namespace {

constexpr LabelStyle BODY_STYLE{13, 450, 19};
constexpr LabelStyle BADGE_STYLE{10.5f, 650, 16};
// CHROME_HEIGHT is the panel without its rows: header 9 + 23 + 9, list padding 5 + 5 and footer 28
// make 79. Change it together with those sizes, or the count of rows that fit will be off.
constexpr float ROW = 30, EMPTY_ROW = 36, CHROME_HEIGHT = 79;

// Too little space answers 0 before the cast, since a negative float must not be converted to an
// unsigned number. For 203 points, (203 - 79) / 30 is 4.1, so 4 rows fit.
std::size_t rows_in(float space) {
    const float n = std::floor((space - CHROME_HEIGHT) / ROW);
    return n >= 1 ? std::size_t(n) : 0;
}

// The icon is read without a check because it is the only alternative left.
void draw_badge(Painter& p, const BlockBadge& badge, const Rect& box, Color color, Color background) {
    if (auto* text = std::get_if<std::string_view>(&badge))
        push_label_centered(p, cached_label(p, *text, BADGE_STYLE), box, color);
    else if (auto* glyph = std::get_if<std::uint8_t>(&badge))
        draw_glyph(p, *glyph, box, color, background);
    else
        draw_icon(p, std::get<Icon>(badge), box, color, 16);
}

}  // namespace

// The row count is settled first, as the panel's height depends on it; then the parts are
// measured, the box is placed and everything is painted. The count stored in the filter is the one
// that Up and Down scroll by afterwards.
std::pair<Rect, Rect> layout_slash_menu(BlockFilter& filter, Painter& p, const Rect& caret, float W, float H,
                                        bool caret_phase) {
    const float ax = caret.x, ay = caret.y, ah = caret.height;
    // The panel keeps 9 points below the caret line or 8 above it, 8 from the window's bottom and
    // 45 from its top. A caret at y 180, 20 high, in a window of 300 leaves 83 below and 127
    // above.
    const float below = (H - 8) - (ay + ah + 9), above = ay - 8 - 45;
    // An empty list counts as one row, for the message.
    const std::size_t n = filter.rows.empty() ? 1 : std::min<std::size_t>(filter.row_count, BLOCK_ITEM_COUNT);
    // The panel goes above only when the rows do not all fit below and there is more space above.
    const bool up = below < above && rows_in(below) < n;
    // One row is shown even where none fits.
    const std::size_t visible = std::clamp<std::size_t>(rows_in(up ? above : below), 1, BLOCK_ITEM_COUNT);
    if (visible != filter.visible_rows) {
        filter.visible_rows = visible;
        // When fewer rows fit, the window is moved to keep the selection in it: with row 15
        // selected, going from 10 rows to 4 moves the first one from 6 to 12.
        list_keep_visible({filter.selected, filter.first_visible, filter.row_count, visible});
    }
    const std::size_t last = std::min(filter.first_visible + filter.visible_rows, filter.rows.size());
    // The test keeps the unsigned difference from wrapping below zero.
    const std::size_t shown = last > filter.first_visible ? last - filter.first_visible : 0;

    const float pw = std::min(W - 16, 248.0f);
    auto slash = cached_label(p, "/", BODY_STYLE);
    auto esc = cached_label(p, "Esc", PANEL_SMALL_STYLE);
    const float esc_w = esc->width() + 10;
    const flex::Padding header_pad{11, 11, 9, 9};
    // The query gets what the header has left after its side padding (22), the glyph (16), the
    // slash, "Esc" and three gaps of 6, but never less than 0.
    const float query_w = std::max(pw - 22 - 16 - slash->width() - esc_w - 3 * 6, 0.0f);

    flex::Tree tree(32);
    const std::array<flex::NodeId, 4> head{panel_leaf_node(tree, 16, 16), panel_leaf_node(tree, slash->width(), 23),
                                           panel_leaf_node(tree, query_w, 23), panel_leaf_node(tree, esc_w, 18)};
    const flex::NodeId header = panel_container_node(tree, {pw, 6, header_pad, 0, false}, head);
    std::vector<flex::NodeId> row_nodes;
    if (filter.rows.empty())
        row_nodes.push_back(panel_leaf_node(tree, pw - 10, EMPTY_ROW));
    for (std::size_t i = 0; i < shown; ++i)
        row_nodes.push_back(panel_leaf_node(tree, pw - 10, ROW));
    const flex::NodeId list = panel_container_node(tree, {std::nullopt, 0, {5, 5, 5, 5}, 1, true}, row_nodes);
    const flex::NodeId footer = panel_leaf_node(tree, pw, 28);
    const std::array<flex::NodeId, 3> parts{header, list, footer};
    const flex::NodeId root = panel_container_node(tree, {pw, 0, {}, 1, true}, parts);
    const flex::Size size = compute_panel_layout(tree, root, {});

    float y = up ? ay - 8 - size.height : ay + ah + 9;
    // The panel is pushed up to stay inside the bottom margin; the top limit is applied last and
    // wins in a window too short for both.
    y = std::max(std::min(y, H - 8 - size.height), 45.0f);
    const float x = std::max(std::min(ax - 4, W - 22 - pw), 8.0f);
    const Rect box{x, y, size.width, size.height};
    push_panel(p, box, 9);
    // Turns a node's place in the tree into window coordinates. The ancestors are the containers
    // between the root and the node.
    auto at = [&](flex::NodeId node, std::span<const flex::NodeId> ancestors) {
        Rect r = panel_node_rect(tree, root, node, ancestors);
        r.x += x;
        r.y += y;
        return r;
    };
    const std::array<flex::NodeId, 1> in_header{header}, in_list{list};

    // Header.
    draw_glyph(p, 0, at(head[0], in_header), p.colors.muted, p.colors.raised);
    const Rect slash_rect = at(head[1], in_header);
    push_label_in_row(p, slash, slash_rect, p.colors.muted, slash_rect.x);
    const Rect text = at(head[2], in_header);
    push_region(p, text, HitTarget::of(HitKind::BlockFilterText));
    paint_input_field(filter.query, p, text, BODY_STYLE, true, caret_phase);
    const Rect esc_rect = at(head[3], in_header);
    push_bordered_rect(p, esc_rect, p.colors.subtle_fill, p.colors.hairline, 5);
    push_label_centered(p, esc, esc_rect, p.colors.muted);

    // Rows.
    if (filter.rows.empty()) {
        // This node exists only for the empty list. It gets no hit region, so the message cannot
        // be chosen.
        const Rect r = at(row_nodes[0], in_list);
        push_label_in_row(p, cached_label(p, "No matching blocks — Enter types it as text", BODY_STYLE), r,
                          p.colors.muted, r.x + 10);
    }
    for (std::size_t i = 0; i < shown; ++i) {
        // i counts rows on screen and picks the node; row counts in the whole filtered list and is
        // what the selection and the hit target use.
        const std::size_t row = filter.first_visible + i;
        const BlockItem& item = block_items()[filter.rows[row]];
        const Rect r = at(row_nodes[i], in_list);
        const HitTarget target = HitTarget::indexed(HitKind::SlashRow, row);
        // The selected row and the hovered one are both lit, so two rows can be lit at once.
        const bool lit = row == filter.selected || same_hit_target(p.hovered, target);
        const Color back = lit ? p.colors.accent_tint : p.colors.raised;
        if (lit)
            push_fill(p, r, back, 5);
        const Color badge_color = lit ? p.colors.accent : p.colors.muted;
        draw_badge(p, item.badge, {r.x + 6, r.y, 24, r.height}, badge_color, back);
        push_label_in_row(p, cached_label(p, item.label, BODY_STYLE), r, lit ? p.colors.accent : p.colors.ink,
                          r.x + 36);
        if (filter.rows[row] == FOOTNOTE_ITEM) {
            auto hint = cached_label(p, "Insert a GFM footnote", PANEL_SMALL_STYLE);
            push_label_in_row(p, hint, r, p.colors.faint, r.x + r.width - 8 - hint->width());
        }
        push_region(p, r, target);
    }

    // Footer.
    const Rect foot = at(footer, {});
    // The line is drawn inside the footer's 28 points and adds no height.
    push_fill(p, {foot.x, foot.y, foot.width, 1}, p.colors.hairline, 0);
    push_label_in_row(p, cached_label(p, "↑↓  navigate     Return  insert", PANEL_SMALL_STYLE), foot, p.colors.muted,
                      foot.x + 11);
    return {box, text};
}

}  // namespace morv::ui
