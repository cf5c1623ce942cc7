// The spelling menu's box and rows.
#include <algorithm>

#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "app/ui/widgets/tool_button.hpp"

namespace morv::ui {

// Both the box and the drawing get their labels here, so the width is measured on the same texts
// and styles that are painted. Labels that do not apply stay null, and callers test for that.
SpellingMenuLabels spelling_menu_labels(Painter& p, const SpellMenu& menu) {
    SpellingMenuLabels out;
    for (const std::string& s : menu.suggestions)
        out.suggestions.push_back(cached_label(p, s, SPELLING_STYLE));
    out.ignore = cached_label(p, "Ignore Word", SPELLING_STYLE);
    if (menu.suggestions.empty()) {
        // A copy, so the shared style stays upright for the other rows.
        LabelStyle italic = SPELLING_STYLE;
        italic.italic = true;
        out.none = cached_label(p, "No suggestions", italic);
    }
    if (menu.can_learn)
        out.learn = cached_label(p, "Add to Dictionary", SPELLING_STYLE);
    return out;
}

Rect spell_menu_box(Painter& p, const SpellMenu& menu, float width, float content_width, float height) {
    const SpellingMenuLabels labels = spelling_menu_labels(p, menu);
    float widest = labels.ignore->width();
    for (const auto& l : labels.suggestions)
        widest = std::max(widest, l->width());
    if (labels.none)
        widest = std::max(widest, labels.none->width());
    if (labels.learn)
        widest = std::max(widest, labels.learn->width());
    // The 32 leaves 16 points on either side of the text. A widest label of 120 gives 152, raised
    // to 180; one of 220 gives 252, cut to 230.
    const float mw = std::clamp(widest + 32, 180.0f, 230.0f);
    // Without suggestions, one row is still counted for the "No suggestions" line.
    const std::size_t rows = std::max<std::size_t>(menu.suggestions.size(), 1) + 1 + (menu.can_learn ? 1 : 0);
    // The 17 covers the 4 points above the first row, the 9 around the separator and 4 at the
    // bottom. Two suggestions with both commands make 4 rows and 129 points.
    const float mh = 28 * float(rows) + 17;
    const Rect& a = menu.anchor;
    // Starting 16 points left of the word lines the row text up with it. The inner max keeps the
    // right-hand limit from falling under 8 in a narrow window, so the left margin wins there.
    const float x =
        round_point(std::min(std::max(a.x - 16, 8.0f), std::max(std::min(width, content_width) - 22 - mw, 8.0f)));
    const float below = a.y + a.height + 4, above = a.y - 4 - mh;
    // With height 600, a word at y 560 that is 20 high and a menu of 129, below would end at 713,
    // past 592, so the menu goes above at 427. If above would start under 45, below is kept and
    // the next line pulls it up.
    const float y0 = (below + mh <= height - 8 || above < 45) ? below : above;
    // The 45 is applied last, so in a very short window the top limit wins over the bottom margin.
    const float y = round_point(std::max(std::min(y0, height - 8 - mh), 45.0f));
    return {x, y, mw, mh};
}

void draw_spelling_menu(Painter& p, const SpellMenu& menu, const Rect& r) {
    push_floating_panel(p, r, 8, p.colors.hairline);
    push_region(p, r, HitTarget::of(HitKind::Bar));
    const SpellingMenuLabels labels = spelling_menu_labels(p, menu);
    const std::vector<SpellingRowId> rows = spelling_menu_rows(menu.suggestions.size(), menu.can_learn);
    // Stays at its default when nothing is highlighted or the index is past the last row. The
    // highlight is a position counted by spell_menu_handle_key, so the row list must keep that
    // order: suggestions, Ignore, Add to Dictionary.
    SpellingRowId selected;
    if (menu.highlighted && *menu.highlighted < rows.size())
        selected = rows[*menu.highlighted];
    float bottom = r.y + 4;
    if (menu.suggestions.empty()) {
        const float ly = round_point(bottom + (SPELLING_ROW_HEIGHT - labels.none->height()) * 0.5f);
        push_label_at(p, labels.none, p.colors.muted, round_point(r.x + 16), ly);
        bottom += SPELLING_ROW_HEIGHT;
    }
    // The 255 limit keeps the index within the std::uint8_t it is cast to.
    for (std::size_t i = 0; i < labels.suggestions.size() && i < 255; ++i) {
        draw_spelling_row(p, {SPELLING_SUGGESTION, std::uint8_t(i)}, selected, labels.suggestions[i], r.x, bottom,
                          r.width);
        bottom += SPELLING_ROW_HEIGHT;
    }
    push_fill(p, {r.x + 1, bottom + 4, std::max(r.width - 2, 0.0f), 1}, p.colors.hairline, 0);
    draw_spelling_row(p, {SPELLING_IGNORE, 0}, selected, labels.ignore, r.x, bottom + 9, r.width);
    // 37 is Ignore's offset of 9 plus one row of 28.
    if (labels.learn)
        draw_spelling_row(p, {SPELLING_LEARN, 0}, selected, labels.learn, r.x, bottom + 37, r.width);
}

}  // namespace morv::ui
