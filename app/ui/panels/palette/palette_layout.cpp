// The palette's panel: header with the query, the visible rows, the footer.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/commands/labels.hpp"
#include "app/ui/icons/icons.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/panel_button.hpp"
#include "app/ui/panels/panel_layout.hpp"

namespace morv::ui {
namespace {

constexpr LabelStyle QUERY_STYLE{14, 400, 20};
constexpr LabelStyle BODY_STYLE{13, 450, 19};
// The panel is 47 + 30 + 2 * 5 = 87 high plus 34 for each shown row, so four rows make 223. The
// header's 47 is the flex row's 12 + 23 + 12.
constexpr float HEADER_HEIGHT = 47, ROW_HEIGHT = 34, EMPTY_ROW_HEIGHT = 42, FOOTER_HEIGHT = 30, LIST_PAD = 5;

// The title of a row and its menu name; none for a recent entry that no longer exists.
struct RowText {
    // For a recent entry the title points into the palette's label list, so a RowText must not
    // outlive that list.
    std::string_view title;
    std::string_view menu;
    std::string shortcut;
};

std::optional<RowText> row_text(const CommandPalette& palette, const Command& c) {
    if (c.kind() == CommandKind::OpenRecent) {
        // The rows can be older than the labels, so the index is checked against the current list;
        // a null list counts as empty.
        if (!palette.recent_labels || c.recent_index() >= palette.recent_labels->size())
            return std::nullopt;
        return RowText{(*palette.recent_labels)[c.recent_index()], "File", {}};
    }
    const CommandSpec* spec = find_command_spec(c);
    if (!spec)
        return std::nullopt;
    return RowText{spec->title, menu_name(spec->menu), shortcut_label(*spec)};
}

}  // namespace

std::pair<Rect, Rect> layout_command_palette(CommandPalette& palette, Painter& p, float width, float height,
                                             bool caret_phase) {
    const PaletteGeometry g = palette_geometry(width, height);
    // Must run before the row range is worked out: it sets visible_rows and may move first_visible
    // to keep the selection in view.
    apply_palette_visible_rows(palette, g.visible);
    const std::size_t last = std::min(palette.first_visible + palette.visible_rows, palette.rows.size());
    // The sizes are unsigned, so the comparison keeps the subtraction from wrapping when
    // first_visible lies past the end of the rows.
    const std::size_t shown = last > palette.first_visible ? last - palette.first_visible : 0;
    const float list_height = 2 * LIST_PAD + (palette.rows.empty() ? EMPTY_ROW_HEIGHT : ROW_HEIGHT * float(shown));
    const Rect box{g.x, g.top, g.width, HEADER_HEIGHT + list_height + FOOTER_HEIGHT};
    // The window dims behind the palette, which holds the keyboard until it closes.
    push_fill(p, {0, 0, width, height}, p.colors.shadow_deep, 0);
    push_panel(p, box, 10);

    // Header: icon, query field, "Esc" chip, laid out as one flex row.
    auto esc = cached_label(p, "Esc", PANEL_SMALL_STYLE);
    const float chip_w = esc->width() + 10;
    const flex::Padding pad{14, 12, 12, 12};
    const float gap = 10;
    // The field takes what the icon, the chip, two gaps and the side padding leave: in a 480 wide
    // panel, 480 - 14 - 12 - 16 - 20 = 418 less the chip. The clamp stops a narrow panel from
    // giving a negative width.
    const float field_w = std::max(g.width - pad.left - pad.right - 16 - chip_w - 2 * gap, 0.0f);
    flex::Tree tree(4);
    const std::array<flex::NodeId, 3> leaves{panel_leaf_node(tree, 16, 16), panel_leaf_node(tree, field_w, 23),
                                             panel_leaf_node(tree, chip_w, 19)};
    const flex::NodeId row = panel_container_node(tree, {g.width, gap, pad, 0, true}, leaves);
    compute_panel_layout(tree, row, {});
    // The leaves are direct children of the row, so no ancestors are passed; adding the box's
    // origin turns row coordinates into window coordinates.
    auto at = [&](flex::NodeId n) {
        Rect r = panel_node_rect(tree, row, n, {});
        r.x += box.x;
        r.y += box.y;
        return r;
    };
    const Rect icon = at(leaves[0]), text = at(leaves[1]), chip = at(leaves[2]);
    draw_icon(p, Icon::CommandPrompt, icon, p.colors.muted, 16);
    push_region(p, text, HitTarget::of(HitKind::PaletteText));
    paint_input_field(palette.query, p, text, QUERY_STYLE, true, caret_phase);
    push_bordered_rect(p, chip, p.colors.subtle_fill, p.colors.hairline, 5);
    push_label_centered(p, esc, chip, p.colors.muted);
    push_fill(p, {box.x, box.y + HEADER_HEIGHT - 1, box.width, 1}, p.colors.hairline, 0);

    // Rows.
    const float inner = g.width - 10;
    float y = box.y + HEADER_HEIGHT + LIST_PAD;
    if (palette.rows.empty()) {
        const Rect r{box.x + 5, y, inner, EMPTY_ROW_HEIGHT};
        push_label_in_row(p, cached_label(p, "No matching commands.", BODY_STYLE), r, p.colors.muted, r.x + 10);
    }
    // y advances in the loop header, so a row skipped by continue leaves its slot blank, which the
    // box height has already counted, and the rows below stay in place.
    for (std::size_t i = palette.first_visible; i < last; ++i, y += ROW_HEIGHT) {
        const Rect r{box.x + 5, y, inner, ROW_HEIGHT};
        const std::optional<RowText> t = row_text(palette, palette.rows[i]);
        if (!t)
            continue;
        const bool selected = i == palette.selected;
        // The index counts from the start of all rows, not from the first visible one, so it
        // compares directly with palette.selected.
        const HitTarget target = HitTarget::indexed(HitKind::PaletteRow, i);
        if (selected)
            push_fill(p, r, p.colors.accent_tint, 4);
        else if (same_hit_target(p.hovered, target))
            push_fill(p, r, p.colors.hover_fill, 4);
        // Placed from the right edge inwards, so the title gets the remainder. With a 470 wide
        // row, a 40 wide shortcut and a 30 wide menu name, right goes 460, 420, 408, 378 from the
        // row's left, and the title may be 378 - 12 - 10 = 356 wide.
        float right = r.x + r.width - 10;
        if (!t->shortcut.empty()) {
            auto keys = cached_label(p, t->shortcut, PANEL_SMALL_STYLE);
            right -= keys->width();
            push_label_in_row(p, keys, r, selected ? p.colors.accent : p.colors.muted, right);
            right -= 12;
        }
        auto menu = cached_label(p, t->menu, PANEL_SMALL_STYLE);
        right -= menu->width();
        push_label_in_row(p, menu, r, p.colors.faint, right);
        auto title = draw_truncated_label(p, t->title, BODY_STYLE, std::max(right - 12 - (r.x + 10), 0.0f));
        push_label_in_row(p, title, r, selected ? p.colors.accent : p.colors.ink, r.x + 10);
        push_region(p, r, target);
    }

    // Footer.
    const Rect foot{box.x, box.y + box.height - FOOTER_HEIGHT, box.width, FOOTER_HEIGHT};
    push_fill(p, {foot.x, foot.y, foot.width, 1}, p.colors.hairline, 0);
    push_label_in_row(p, cached_label(p, "↑↓  navigate     Return  run", PANEL_SMALL_STYLE), foot, p.colors.muted,
                      foot.x + 12);
    auto name = cached_label(p, "Command Palette", PANEL_SMALL_STYLE);
    push_label_in_row(p, name, foot, p.colors.muted, foot.x + foot.width - 12 - name->width());
    return {box, text};
}

}  // namespace morv::ui
