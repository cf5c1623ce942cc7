// The find bar's panel: magnifier, query field, match counter and four buttons in one flex row.
#include <algorithm>
#include <array>

#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/icons/icons.hpp"
#include "app/ui/panels/panel_button.hpp"
#include "app/ui/panels/panel_layout.hpp"

namespace morv::ui {

std::pair<Rect, Rect> layout_find_bar(FindBar& bar, Painter& p, bool caret_phase, float right, float top) {
    const LabelStyle count_style{11, 525, 17}, field_style{13, 450, 19};
    LabelStyle arrow_style{11, 450, 17};
    arrow_style.mono = true;
    // The counter text comes first because its measured width is part of what the query field has
    // to give up.
    const std::string count_text = find_count_text(bar);
    auto count = cached_label(p, count_text, count_style);
    const bool any = !bar.matches.empty();

    std::array<PanelButton, 4> buttons;
    auto button = [&](std::string_view text, const LabelStyle& style, HitTarget target, bool selected, bool enabled) {
        PanelButton b;
        b.content = cached_label(p, text, style);
        b.target = target;
        b.min_width = 28;
        b.selected = selected;
        b.enabled = enabled;
        return b;
    };
    buttons[0] = button("Aa", {12, 525, 18}, HitTarget::of(HitKind::FindCaseToggle), bar.case_sensitive, true);
    // With no matches both step buttons are drawn disabled, while the case toggle and the close
    // button stay enabled in any state.
    buttons[1] = button("↑", arrow_style, HitTarget::run(CommandKind::FindPrevious), false, any);
    buttons[2] = button("↓", arrow_style, HitTarget::run(CommandKind::FindNext), false, any);
    buttons[3] = button("×", {13, 450, 19}, HitTarget::of(HitKind::FindClose), false, true);

    // The panel follows the window's right edge between two limits: `right` 300 gives 262, 100
    // still gives 180 and 2000 stops at 340.
    const float width = std::clamp(right - 38, 180.0f, 340.0f);
    const flex::Padding pad{9, 4, 4, 4};
    const float gap = 3;
    const float count_w = count->width() + 6;
    // Adds up the parts that don't stretch: the 16 wide magnifier, the counter and the buttons.
    // With the query field that makes seven children, hence the six gaps subtracted below.
    float fixed = 16 + count_w;
    for (const PanelButton& b : buttons)
        fixed += panel_button_width(b);
    // The query field takes what the others leave, at least 60.
    const float query_w = std::max(width - pad.left - pad.right - 6 * gap - fixed, 60.0f);

    flex::Tree tree(12);
    // The order here is the order in the row, and the indices below rely on it: 0 magnifier, 1
    // query field, 2 counter, 3 onwards the buttons. A new child must shift those indices too.
    std::vector<flex::NodeId> nodes{panel_leaf_node(tree, 16, 16), panel_leaf_node(tree, query_w, 28),
                                    panel_leaf_node(tree, count_w, 28)};
    for (flex::NodeId n : button_leaf_nodes(buttons, tree))
        nodes.push_back(n);
    const flex::NodeId row = panel_container_node(tree, {width, gap, pad, 0, false}, nodes);
    const flex::Size size = compute_panel_layout(tree, row, {});

    // Placed only after the layout, since the left edge is derived from the computed width.
    const Rect box{right - 26 - size.width, top + 6, size.width, size.height};
    push_panel(p, box, 9);
    // Node rectangles are relative to the row, so the box's origin is added to get window
    // coordinates.
    auto at = [&](flex::NodeId n) {
        Rect r = panel_node_rect(tree, row, n, {});
        r.x += box.x;
        r.y += box.y;
        return r;
    };
    // The magnifier is centred in the whole box: in a 36 high panel it starts 10 below the top.
    Rect glass = at(nodes[0]);
    glass.y = box.y + (box.height - 16) * 0.5f;
    draw_glyph(p, 10, glass, bar.focused ? p.colors.accent : p.colors.faint, p.colors.raised);
    const Rect text = at(nodes[1]);
    push_region(p, text, HitTarget::of(HitKind::FindText));
    paint_input_field(bar.query, p, text, field_style, bar.focused, caret_phase && bar.focused);
    const Rect count_rect = at(nodes[2]);
    // An empty query has no current match either, so the text is checked too; otherwise a freshly
    // opened bar would count as a failed search.
    const Color count_color = !bar.query.text().empty() && !bar.current ? p.colors.danger : p.colors.muted;
    push_label_at(p, count, count_color, round_point(count_rect.x + 3),
                  round_point(text.y + (text.height - count->height()) * 0.5f));
    for (std::size_t i = 0; i < buttons.size(); ++i)
        draw_panel_button(p, buttons[i], at(nodes[3 + i]));
    return {box, text};
}

}  // namespace morv::ui
