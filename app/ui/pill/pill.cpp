// The pill's rows, its placement and its three layouts: compact toolbar, expanded toolbar and
// link editor.
#include "app/ui/pill/pill.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/ui/panels/panel_layout.hpp"
#include "app/ui/pill/block_styles.hpp"
#include "app/ui/widgets/tool_button.hpp"

namespace morv::ui {
namespace {

PillItem icon_item(Icon icon, HitTarget target, bool active) {
    PillItem item;
    item.kind = PillItem::Kind::Icon;
    item.icon = icon;
    item.target = target;
    item.active = active;
    return item;
}

// `kind` decides the width as well as the content: Label always pads its text, while LabelMin also
// keeps at least the square button size.
PillItem label_item(PillItem::Kind kind, std::shared_ptr<const UiLabel> label, HitTarget target, bool active) {
    PillItem item;
    item.kind = kind;
    item.label = std::move(label);
    item.target = target;
    item.active = active;
    return item;
}

// Bold, italic, inline code, strikethrough, a divider and the link toggle.
std::vector<PillItem> mark_items(Painter& p, const SelectionPillState& s) {
    // The first four buttons run ordinary commands; only the link button has a target that
    // press_pill handles.
    return {
        icon_item(Icon::Bold, HitTarget::run(CommandKind::Bold), s.marks.contains(MarkSet::BOLD)),
        icon_item(Icon::Italic, HitTarget::run(CommandKind::Italic), s.marks.contains(MarkSet::ITALIC)),
        label_item(PillItem::Kind::LabelMin, cached_label(p, "</>", PILL_CODE_STYLE),
                   HitTarget::run(CommandKind::InlineCode), s.marks.contains(MarkSet::CODE)),
        icon_item(Icon::Strike, HitTarget::run(CommandKind::Strikethrough), s.marks.contains(MarkSet::STRIKE)),
        PillItem::divider(),
        icon_item(Icon::Link, HitTarget::of(HitKind::LinkToggle), s.has_link),
    };
}

// Sums the bare widths. The 2-point gaps that draw_pill_row leaves between items are not included,
// so callers add them.
float items_width(std::span<const PillItem> items) {
    float w = 0;
    for (const PillItem& item : items)
        w += item.width();
    return w;
}

// The current row, read only with a style; a row past the table stops the program.
std::optional<std::uint8_t> current_row(const SelectionPillState& s) {
    if (!s.has_style)
        return std::nullopt;
    (void)block_style_row(s.style_row);
    return s.style_row;
}

HitTarget menu_button(PillMenu menu) {
    switch (menu) {
    case PillMenu::AllStyles: return HitTarget::of(HitKind::StyleMenuToggle);
    case PillMenu::HeadingLevels: return HitTarget::of(HitKind::HeadingMenuToggle);
    case PillMenu::Lists: return HitTarget::of(HitKind::ListMenuToggle);
    case PillMenu::None: break;
    }
    return HitTarget::of(HitKind::Bar);
}

// Gives draw_pill_row the button to look for. With no menu open it is empty, so the Bar fallback
// of menu_button is never searched for.
std::optional<HitTarget> open_target(const SelectionPillState& s) {
    if (s.open_menu == PillMenu::None)
        return std::nullopt;
    return menu_button(s.open_menu);
}

PillDrawn with_menu(Painter& p, PillDrawn out, const SelectionPillState& s, const PillRow& row,
                    float usable_width, float window_height) {
    // A menu hangs from its button, so it appears only if this layout drew that button. With the
    // heading menu open, for example, the compact toolbar has no heading button and draws no menu.
    if (row.open_found)
        out.menu = draw_style_menu(p, s.open_menu, row.open_rect, out.pill, current_row(s), usable_width,
                                   window_height);
    return out;
}

PillDrawn compact_toolbar(Painter& p, const Rect& anchor, const SelectionPillState& s, float usable_width,
                          float window_height) {
    const std::optional<std::uint8_t> row = current_row(s);
    // The button shows the current row's short label, such as "H2", or "Style" when there is no
    // single row to show.
    PillItem style = label_item(PillItem::Kind::Label,
                                cached_label(p, row ? block_style_row(*row).short_label : "Style", PILL_BUTTON_STYLE),
                                HitTarget::of(HitKind::StyleMenuToggle), s.open_menu != PillMenu::None);
    style.trailer = PillItem::Trailer::Chevron;
    const PillItem head[] = {style, PillItem::divider()};
    const std::vector<PillItem> marks = mark_items(p, s);
    // Six items have five gaps of 2 between them, hence 10. With the code label at its minimum
    // width the marks take 5 × 28 + 7 + 10 = 157.
    const float marks_width = items_width(marks) + 10;
    // Besides the style button, the divider and the marks: 2 after the button, 2 after the
    // divider, and 8 for the 4-point margins left and right.
    const float w = style.width() + PILL_DIVIDER_WIDTH + 2 + 8 + 2 + marks_width;
    const Rect pill = place_pill(anchor, w, 36, usable_width, window_height);
    push_panel(p, pill, 9);
    const PillRow first = draw_pill_row(p, head, 2, open_target(s), pill.x + 4, pill.y + 4);
    // The marks continue where the first row ended, so end_x must include the gap after the
    // divider. No open target is passed, as none of the marks opens a menu.
    draw_pill_row(p, marks, marks.size(), std::nullopt, first.end_x, pill.y + 4);
    return with_menu(p, PillDrawn{pill, std::nullopt, std::nullopt}, s, first, usable_width, window_height);
}

PillDrawn expanded_toolbar(Painter& p, const Rect& anchor, const SelectionPillState& s, float usable_width,
                           float window_height) {
    const std::optional<std::uint8_t> row = current_row(s);
    // Depends on the table's order: rows 1 to 6 are the headings, and the three list rows 9 to 11
    // are contiguous.
    const bool heading = row && *row >= 1 && *row <= 6;
    const bool list = row && *row >= STYLE_BULLET && *row <= STYLE_TASK;
    auto button = [](std::uint8_t r) { return HitTarget::indexed(HitKind::BlockStyleButton, r); };

    PillItem heading_item =
        label_item(PillItem::Kind::LabelMin,
                   cached_label(p, heading ? block_style_row(*row).short_label : "H", PILL_BUTTON_STYLE),
                   HitTarget::of(HitKind::HeadingMenuToggle), s.open_menu == PillMenu::HeadingLevels || heading);
    heading_item.trailer = PillItem::Trailer::Chevron;
    // An empty row compares unequal to every style, so the bullet icon also stands in when the
    // block is no list or has no row.
    const Icon list_icon = row == STYLE_ORDERED ? Icon::OrderedList : row == STYLE_TASK ? Icon::TaskList
                                                                                          : Icon::BulletList;
    PillItem lists_item =
        icon_item(list_icon, HitTarget::of(HitKind::ListMenuToggle), s.open_menu == PillMenu::Lists || list);
    lists_item.trailer = PillItem::Trailer::Chevron;
    const PillItem styles[] = {
        icon_item(Icon::Paragraph, button(STYLE_PARAGRAPH), row == STYLE_PARAGRAPH),
        heading_item,
        icon_item(Icon::Quote, button(STYLE_QUOTE), row == STYLE_QUOTE),
        icon_item(Icon::CodeBlock, button(STYLE_CODE), row == STYLE_CODE),
        lists_item,
        icon_item(Icon::Warning, button(STYLE_CALLOUT), row == STYLE_CALLOUT),
    };
    const std::vector<PillItem> marks = mark_items(p, s);
    const float marks_width = items_width(marks) + 10;
    // Five gaps of 2 between the six items, plus the tray's own 4-point padding on both sides.
    const float tray_width = items_width(styles) + 10 + 8;
    const float one_line = tray_width + marks_width + 12;
    // The limit is the width to which place_pill would cut the pill, so the toolbar wraps before
    // it is cut. With narrow labels the tray takes 210 and the marks 157, so one line needs 379
    // and a usable width below 409 gives two lines.
    const bool two_lines = one_line > usable_width - 30;
    const float w = two_lines ? std::max(tray_width, marks_width) + 8 : one_line;
    // Two lines are 4 + 28 + 4 + 36 + 4 = 76: marks, then tray, with margins. One line is the
    // 36-point tray with 4 above and below, the marks being centred by starting at 8.
    const float h = two_lines ? 76 : 44;
    const Rect pill = place_pill(anchor, w, h, usable_width, window_height);
    push_panel(p, pill, 9);
    draw_pill_row(p, marks, marks.size(), std::nullopt, pill.x + 4, pill.y + (two_lines ? 4 : 8));
    // On one line the tray is measured from the right edge, which leaves 4 points between it and
    // the marks.
    const Rect tray = two_lines ? Rect{pill.x + 4, pill.y + 36, tray_width, 36}
                                : Rect{pill.x + pill.width - tray_width - 4, pill.y + 4, tray_width, 36};
    push_bordered_rect(p, tray, mix(p.colors.raised, p.colors.hover_fill, 0.75f), p.colors.hairline, 7);
    // Only the tray is searched for the open target, because the heading and list menu buttons are
    // in it.
    const PillRow tray_row = draw_pill_row(p, styles, 6, open_target(s), tray.x + 4, tray.y + 4);
    return with_menu(p, PillDrawn{pill, std::nullopt, std::nullopt}, s, tray_row, usable_width, window_height);
}

PillDrawn link_editor(Painter& p, flex::Tree& tree, const Rect& anchor, const SelectionPillState& s,
                      float usable_width, float window_height) {
    std::vector<PillItem> buttons{label_item(PillItem::Kind::Label, cached_label(p, "Apply", PILL_BUTTON_STYLE),
                                             HitTarget::of(HitKind::LinkApply), false)};
    if (s.has_link) {
        buttons.push_back(label_item(PillItem::Kind::Label, cached_label(p, "Remove", PILL_BUTTON_STYLE),
                                     HitTarget::of(HitKind::LinkRemove), false));
        // Must follow the push: back() is then Remove, which gets the destructive look, and not
        // Apply.
        buttons.back().style = 2;
    }
    float b = 0;
    for (const PillItem& item : buttons)
        b += item.width() + 4;
    // The field takes what the buttons leave, between 96 and 236 points. The 38 is place_pill's 30
    // plus the pill's 8 of margins. With buttons taking 120, a usable width of 300 gives 142, 200
    // gives the minimum 96, and 760 gives the maximum 236.
    const float field_width = std::min(std::max(usable_width - 38 - b, 96.0f), 236.0f);

    // The field is leaf 0 and button i is leaf i + 1; the drawing below relies on this order.
    std::vector<flex::NodeId> leaves{panel_leaf_node(tree, field_width, PILL_BUTTON_HEIGHT)};
    for (const PillItem& item : buttons)
        leaves.push_back(panel_leaf_node(tree, item.width(), PILL_BUTTON_HEIGHT));
    const flex::NodeId root = panel_container_node(tree, {std::nullopt, 4, {4, 4, 4, 4}, 0, true}, leaves);
    // The layout must be computed before placing, since place_pill needs the final size to choose
    // a side of the selection.
    const flex::Size size = compute_panel_layout(tree, root, {});
    const Rect pill = place_pill(anchor, size.width, size.height, usable_width, window_height);
    push_panel(p, pill, 8);  // its region blocks presses on the pill's background

    // Node boxes are relative to the pill, so its window position is added here.
    auto leaf_rect = [&](flex::NodeId node) {
        const flex::Box box = panel_node_layout(tree, node);
        return Rect{pill.x + box.x, pill.y + box.y, box.width, box.height};
    };
    const Rect field_box = leaf_rect(leaves[0]);
    // link_mode is dereferenced unchecked: draw_selection_pill comes here only when it is set.
    push_bordered_rect(p, field_box, p.colors.chrome_bg, s.link_mode->refused ? p.colors.danger : p.colors.accent, 5);
    push_region(p, field_box, HitTarget::of(HitKind::LinkText));
    // The text is inset 6 points on each side, and the sizes are held at zero or above for a field
    // narrower than its insets.
    const Rect text{field_box.x + 6, field_box.y, std::max(field_box.width - 12, 0.0f), std::max(field_box.height, 0.0f)};
    if (s.link_field)
        paint_input_field(*s.link_field, p, text, PILL_FIELD_STYLE, true, s.caret_on);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const PillItem& item = buttons[i];
        draw_tool_button(ToolButton{item.label, item.target, item.style, false, true, false}, p, leaf_rect(leaves[i + 1]));
    }
    return PillDrawn{pill, text, std::nullopt};
}

}  // namespace

PillMenu pill_menu_of(std::optional<std::uint8_t> byte) {
    // Only bytes 0 to 2 name a menu. Any other value, including 255, reads as no menu.
    if (!byte || *byte > 2)
        return PillMenu::None;
    return PillMenu(*byte);
}

PillItem PillItem::divider() {
    PillItem item;
    item.trailer = Trailer::Divider;
    item.target = HitTarget::of(HitKind::Bar);
    return item;
}

float PillItem::width() const {
    // Tested first because a divider keeps the default Icon kind, whose size would otherwise be
    // returned.
    if (trailer == Trailer::Divider)
        return PILL_DIVIDER_WIDTH;
    const float text = label ? label->width() : 0;
    // A 20-point text gives 36 as Label and 32 as LabelMin; a 10-point text gives 26 and 28, the
    // latter held up by `size`. A chevron makes that last one 40.
    float w = size;
    if (kind == Kind::Label)
        w = text + 16;
    else if (kind == Kind::LabelMin)
        w = std::max(text + 12, size);
    return trailer == Trailer::Chevron ? w + 12 : w;
}

PillRow draw_pill_row(Painter& p, std::span<const PillItem> items, std::size_t count,
                      const std::optional<HitTarget>& open, float x, float y) {
    PillRow out;
    // A count beyond the span is cut to its size, so nothing past the last item is read.
    for (std::size_t i = 0; i < std::min(count, items.size()); ++i) {
        const PillItem& item = items[i];
        if (item.trailer == PillItem::Trailer::Divider) {
            push_divider(p, {x, y, PILL_DIVIDER_WIDTH, PILL_BUTTON_HEIGHT});
            // The divider's 7 points plus the usual gap of 2. Skipping the rest also means a
            // divider is never drawn as a button or matched as the open target.
            x += 9;
            continue;
        }
        const float w = item.width();
        const Rect r{x, y, w, PILL_BUTTON_HEIGHT};
        ToolButton button;
        if (item.kind == PillItem::Kind::Icon)
            button.content = item.icon;
        else
            button.content = item.label;
        button.target = item.target;
        button.style = item.style;
        button.active = item.active;
        button.enabled = item.enabled;
        button.chevron = item.trailer == PillItem::Trailer::Chevron;
        draw_tool_button(button, p, r);
        // Records the button's rectangle as drawn, chevron included, so that the menu can be
        // placed against it.
        if (open && same_hit_target(*open, item.target)) {
            out.open_found = true;
            out.open_rect = r;
        }
        x += w + 2;
    }
    // Includes the 2-point gap after the last item, so another row can start here directly.
    out.end_x = x;
    return out;
}

Rect place_pill(const Rect& anchor, float w, float h, float usable_width, float window_height) {
    const float width = std::min(w, std::max(usable_width - 30, 0.0f));
    // Half the selection's width, but at most 130, so a long line does not carry the pill far from
    // its start. A selection at x 100 and 400 wide centres at 230, and a 300-point pill starts at
    // 80.
    const float cx = anchor.x + std::min(anchor.width * 0.5f, 130.0f);
    // The left limit is applied last and wins. A pill cut to usable_width − 30 gets exactly x = 8,
    // as the 22 on the right and 8 on the left make up the 30.
    const float x = std::max(std::min(cx - width * 0.5f, usable_width - 22 - width), 8.0f);
    float y = anchor.y - h - 8;
    // For a 36-point pill, a selection at y 200 gives 156. One at y 60 and 20 high gives 16, too
    // near the top, so the pill goes below at 88.
    if (y < 45)
        y = anchor.y + anchor.height + 8;
    // The flipped position may run past the bottom, so it is pulled up again; in a very short
    // window 45 wins and the pill may overlap the selection.
    y = std::max(std::min(y, window_height - h - 8), 45.0f);
    return Rect{round_point(x), y, width, h};
}

PillDrawn draw_selection_pill(Painter& p, flex::Tree& tree, const Rect& anchor, const SelectionPillState& s,
                              float usable_width, float window_height) {
    // Link mode comes before the expanded flag, so an open link field replaces either toolbar.
    if (s.link_mode)
        return link_editor(p, tree, anchor, s, usable_width, window_height);
    if (s.expanded)
        return expanded_toolbar(p, anchor, s, usable_width, window_height);
    return compact_toolbar(p, anchor, s, usable_width, window_height);
}

}  // namespace morv::ui
