// The Format tab's layout, its section chips and which of them the caret's block enables.
#include "app/ui/drawer/format_tab.hpp"

#include <algorithm>

#include "app/ui/drawer/format_cards.hpp"
#include "app/ui/pill/block_styles.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;
using C = CaretContext;

// What the section chips read of the context.
struct ChipFacts {
    // While this is empty no style chip is selected, since an empty optional equals no row.
    std::optional<std::uint8_t> style;
    MarkSet marks;
    bool in_link = false;
    // styles enables the block style chips and marks_on the inline mark chips; rich enables most
    // of the insert chips.
    bool styles = false, marks_on = false, rich = false;
};

// Contexts without a branch below, such as images, charts and display math, keep the defaults
// apart from rich. Their style and mark chips are disabled while inserting stays possible.
ChipFacts chip_facts(const CaretContext& ctx) {
    ChipFacts f;
    f.rich = !ctx.is<C::PlainText>();
    if (auto* t = ctx.as<C::Text>()) {
        f.style = t->style;
        f.marks = t->marks;
        f.in_link = t->in_link;
        f.styles = f.marks_on = true;
    } else if (auto* c = ctx.as<C::Callout>()) {
        f.style = STYLE_CALLOUT;
        f.marks = c->marks;
        f.in_link = c->in_link;
        f.styles = f.marks_on = true;
    } else if (ctx.is<C::Code>()) {
        // Code can be turned into another style but takes no inline marks, so marks_on stays off.
        f.style = STYLE_CODE;
        f.styles = true;
    } else if (auto* t = ctx.as<C::Table>()) {
        // The reverse of code: text in a table takes marks, but its block style cannot be changed.
        f.marks = t->marks;
        f.in_link = t->in_link;
        f.marks_on = true;
    }
    return f;
}

Chip style_chip(const ChipFacts& f, std::uint8_t row, ChipContent content) {
    // The selected chip stays enabled because pressing it has a meaning: block_style turns the
    // block back into a paragraph.
    return Chip{A::SetBlockStyle{row}, f.style == row, f.styles, std::move(content)};
}

Chip mark_chip(const ChipFacts& f, Command command, bool on, Icon icon) {
    return Chip{A::Run{command}, on, f.marks_on, icon};
}

Chip insert_chip(DrawerAction action, bool enabled, ChipContent content) {
    // Inserting is a one-time act with no state to show, so these chips are never selected.
    return Chip{std::move(action), false, enabled, std::move(content)};
}

// One row of chips `width` wide each, 3 apart, from the content's left; drawn only when visible.
void chip_row(DrawerCursor& c, std::span<const Chip> chips, float width) {
    if (c.row_visible(30))
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const Chip& chip = chips[i];
            draw_chip(c.painter, {c.content_left() + float(i) * (width + 3), c.y, width, 30}, chip.action,
                      chip.selected, chip.enabled, chip.content);
        }
    // Runs for a hidden row too, so the sections below keep their places at any scroll position.
    c.advance(30);
}

}  // namespace

float format_card_height(const CaretContext& ctx) {
    // Indexed by the variant's alternative, so the order must follow CaretContext::Value. The
    // assertion below checks only the count and would not notice two alternatives trading places.
    static constexpr float HEIGHTS[] = {62, 62, 99, 248, 152, 112, 96, 130, 96};
    static_assert(std::size(HEIGHTS) == std::variant_size_v<CaretContext::Value>);
    return HEIGHTS[ctx.value.index()];
}

// The order is a contract with paint_format_tab, which slices by position: 0 to 6 text and
// headings, 7 to 9 lists, 10 to 14 marks, 15 to 24 blocks and inserts. Adding or moving a chip
// means changing those ranges too.
std::vector<Chip> format_section_chips(const CaretContext& ctx, bool caret_in_rich_text) {
    const ChipFacts f = chip_facts(ctx);
    std::vector<Chip> out;
    out.push_back(style_chip(f, STYLE_PARAGRAPH, Icon::Paragraph));
    for (std::uint8_t level = 1; level <= 6; ++level)
        out.push_back(style_chip(f, level, HeadingBadge{level}));
    out.push_back(style_chip(f, STYLE_BULLET, Icon::BulletList));
    out.push_back(style_chip(f, STYLE_ORDERED, Icon::OrderedList));
    out.push_back(style_chip(f, STYLE_TASK, Icon::TaskList));
    out.push_back(mark_chip(f, CommandKind::Bold, f.marks.contains(MarkSet::BOLD), Icon::Bold));
    out.push_back(mark_chip(f, CommandKind::Italic, f.marks.contains(MarkSet::ITALIC), Icon::Italic));
    out.push_back(mark_chip(f, CommandKind::InlineCode, f.marks.contains(MarkSet::CODE), Icon::InlineCode));
    out.push_back(mark_chip(f, CommandKind::Strikethrough, f.marks.contains(MarkSet::STRIKE), Icon::Strike));
    out.push_back(mark_chip(f, CommandKind::Link, f.in_link, Icon::Link));
    out.push_back(style_chip(f, STYLE_QUOTE, Icon::Quote));
    out.push_back(style_chip(f, STYLE_CODE, Icon::Code));
    out.push_back(style_chip(f, STYLE_CALLOUT, Icon::Callout));
    out.push_back(insert_chip(A::Run{CommandKind::InsertDivider}, f.rich, Icon::Rule));
    out.push_back(insert_chip(A::OpenTablePicker{}, f.rich, Icon::Table));
    out.push_back(insert_chip(A::Run{CommandKind::InsertChart}, f.rich, Icon::Chart));
    out.push_back(insert_chip(A::Run{CommandKind::InsertImage}, f.rich, Icon::Image));
    // Footnotes and inline math go by the caller's flag instead of rich, so they can be disabled
    // while the inserts around them are enabled.
    out.push_back(insert_chip(A::Run{CommandKind::InsertFootnote}, caret_in_rich_text, Icon::Footnote));
    out.push_back(insert_chip(A::Run{CommandKind::InsertDisplayMath}, f.rich, Icon::Math));
    out.push_back(insert_chip(A::Run{CommandKind::InsertInlineMath}, caret_in_rich_text, std::string("$x$")));
    return out;
}

std::vector<Chip> code_language_chips(std::string_view language) {
    // Folds ASCII letters only, independent of the locale; other bytes have to match exactly.
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    auto same = [&](std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
    };
    // The detail text the card shows: an empty language reads "Plain text".
    const std::string_view detail = language.empty() ? CODE_LANGUAGES[0] : language;
    std::vector<Chip> out;
    bool matched = false;
    for (std::size_t i = 0; i < CODE_LANGUAGES.size(); ++i) {
        const bool selected = same(detail, CODE_LANGUAGES[i]);
        matched |= selected;
        // The chip's index is its place in CODE_LANGUAGES, which code_language uses to find the
        // name again. Only the label of entry 0 is shortened.
        out.push_back(Chip{A::SetCodeLanguage{i}, selected, true,
                           std::string(i == 0 ? std::string_view("text") : CODE_LANGUAGES[i])});
    }
    // An unlisted language still appears, as a selected chip at the end that cannot be pressed.
    if (!matched)
        out.push_back(Chip{A::SetCodeLanguage{CODE_LANGUAGES.size()}, true, false, std::string(language)});
    return out;
}

void paint_format_tab(DrawerCursor& c, const std::optional<CaretContext>& ctx, FontChoice font,
                      bool caret_in_rich_text) {
    // Without a context nothing is painted and the cursor stays where it is.
    if (!ctx)
        return;
    Painter& p = c.painter;
    drawer_section_heading(c, "AT THE CARET");
    const float card_height = format_card_height(*ctx);
    const Rect card{c.x + 15, c.y, c.width - 30, card_height};
    paint_format_card(c, card, *ctx, font);
    // Cards lower than 96 are treated as 96, so the sections below do not jump as the caret moves
    // between short cards. A card of 62 puts the line at card.y + 109, one of 152 at card.y + 165.
    const float d = card.y + std::max(card_height, 96.0f) + 13;
    if (d + 1 > c.visible_top && d < c.visible_bottom)
        push_fill(p, {c.x, d, c.width, 1}, p.colors.hairline, 0);
    // Set outright because painting the card does not move the cursor.
    c.y = d + 14;

    const std::vector<Chip> chips = format_section_chips(*ctx, caret_in_rich_text);
    const std::span<const Chip> all(chips);
    drawer_section_heading(c, "TEXT & HEADINGS");
    // Seven chips have six gaps of 3, hence the 18: a cursor 264 wide gives 216 / 7, about 30.9
    // each.
    chip_row(c, all.subspan(0, 7), (c.width - 30 - 18) / 7);
    c.advance(12);
    drawer_section_heading(c, "LISTS");
    chip_row(c, all.subspan(7, 3), (c.width - 30 - 6) / 3);
    c.advance(12);
    drawer_section_heading(c, "INLINE MARKS");
    // The grid takes optional chips, so the five marks are copied out of the span.
    std::vector<std::optional<Chip>> marks(all.begin() + 10, all.begin() + 15);
    draw_chip_grid(c, 5, marks, 30);
    c.advance(12);
    drawer_section_heading(c, "BLOCKS & INSERT");
    const float w = (c.width - 30 - 12) / 5;
    // Chip i goes to column i % 5 and row i / 5, with rows 33 apart: chip 7 is the third of the
    // second row. Each is tested on its own, so one row can show while the other is scrolled out.
    for (std::size_t i = 0; i < 10; ++i) {
        const float y = c.y + float(i / 5) * 33;
        if (!(y + 30 > c.visible_top && y < c.visible_bottom))
            continue;
        const Chip& chip = chips[15 + i];
        draw_chip(p, {c.content_left() + float(i % 5) * (w + 3), y, w, 30}, chip.action, chip.selected, chip.enabled,
                  chip.content);
    }
    // Two rows and the single gap between them, added whether or not they were drawn.
    c.advance(2 * 30 + 3);
}

}  // namespace morv::ui
