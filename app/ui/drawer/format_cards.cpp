/*
 * Paints the card that describes the caret's block and offers its controls. paint_format_card
 * draws the background, sets up an Inner with the padded geometry and visits the context to reach
 * the painter for that kind of block. Those painters place everything at fixed offsets from
 * Inner's y, so the offsets have to fit the heights in format_card_height. Notes, control rows and
 * language chips test the visible band one by one, which lets a half-scrolled card paint just the
 * parts in view. Controls carry drawer actions and change nothing while painting.
 */
#include "app/ui/drawer/format_cards.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/ui/drawer/controls.hpp"
#include "app/ui/drawer/format_tab.hpp"
#include "base/overloaded.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;
using C = CaretContext;

constexpr LabelStyle NOTE_STYLE{11, 450, 17};

// The card's inner geometry: x and width inside its padding, y of its content.
struct Inner {
    // Borrowed for its painter and visible band. Positions inside the card come from the y below,
    // not from the cursor's own y.
    DrawerCursor& c;
    float x, width, y;
    CardColors colors;

    void title(Icon icon, std::string_view text, std::optional<std::string_view> detail = std::nullopt) {
        format_card_title(c, x, width, colors, y, icon, text, detail);
    }
    void note(std::string_view text) {
        const float top = y + 27;
        // Touching the band's edge does not count: with visible_top at 100, a note at 84 ends
        // exactly at 100 and is skipped. The negated form also skips a NaN position.
        if (!(top + 16 > c.visible_top && top < c.visible_bottom))
            return;
        Painter& p = c.painter;
        // Truncation to the inner width matters for notes of unbounded length, such as an image's
        // file name.
        push_label_at(p, draw_truncated_label(p, text, NOTE_STYLE, width), p.colors.muted, x, top);
    }
    // dy counts from the content's y, which lies 8 below the card's edge, so a button at 51 starts
    // 59 below the card's top.
    void button(float dy, const DrawerAction& action, Icon icon, std::string_view label, bool danger = false) {
        format_card_button(c, x, width, colors, y + dy, action, icon, label, danger);
    }
    // A labelled row 34 high at y + dy with its control `w` wide at the right.
    std::optional<Rect> control_row(float dy, std::string_view label, float w) {
        const float top = y + dy;
        // A row outside the band returns no rectangle, which makes segments skip the control along
        // with its label.
        if (!(top + DRAWER_ROW_HEIGHT > c.visible_top && top < c.visible_bottom))
            return std::nullopt;
        Painter& p = c.painter;
        push_label_in_row(p, cached_label(p, label, DRAWER_ROW_LABEL_STYLE), {x, top, width, DRAWER_ROW_HEIGHT},
                          p.colors.muted, x);
        // The control is 26 high with 4 above and 4 below, filling the 34 of the row. With an
        // inner width of 214 and w of 60 it starts at x + 154.
        return Rect{x + width - w, top + 4, w, 26};
    }
    void segments(float dy, std::string_view label, float w, std::span<const Segment> segs) {
        if (auto r = control_row(dy, label, w))
            draw_segmented_control(c.painter, *r, segs);
    }
};

std::string_view callout_name(CalloutKind kind) {
    static constexpr std::string_view NAMES[] = {"Note", "Tip", "Important", "Warning", "Caution"};
    // The names follow the order of CalloutKind's values, and a value past the last one reads as
    // "Caution" instead of indexing out of the array.
    return NAMES[std::min<std::size_t>(std::size_t(kind), 4)];
}

void text_card(Inner& in, const C::Text& t, FontChoice font) {
    // A text block without a known style is shown as a paragraph. Values 1 to 6 are heading
    // levels.
    const std::uint8_t style = t.style.value_or(0);
    if (style >= 1 && style <= 6) {
        in.title(Icon::Heading, fmt::format("Heading {}", style));
        in.note("A section title; it shows in the Outline.");
        return;
    }
    // These numbers are block style rows and must stay in step with the ones chip_facts passes on.
    // A row without a case here, such as 8, gets the paragraph card.
    switch (style) {
    case 7: in.title(Icon::Quote, "Quote"); in.note("A block quote, set apart from the prose."); return;
    case 9: in.title(Icon::BulletList, "Bullet list"); in.note("Tab nests an item, ⇧Tab lifts it."); return;
    case 10: in.title(Icon::OrderedList, "Ordered list"); in.note("Numbers follow the item order."); return;
    case 11: in.title(Icon::TaskList, "Task list"); in.note("Click a box to check an item off."); return;
    default:
        in.title(Icon::Paragraph, "Paragraph");
        in.note(fmt::format("Body text in {}.", font_display_name(font)));
        return;
    }
}

void callout_card(Inner& in, const C::Callout& k) {
    in.title(Icon::Callout, "Callout", callout_name(k.kind));
    // A cursor insets its content by 15 on each side, so widening by 30 and shifting left by 15
    // makes the grid's content match the card's inner box. Being a separate cursor, it also keeps
    // the grid from moving the tab's own.
    DrawerCursor chips{in.c.painter, in.x - 15, in.width + 30, in.y + 29, in.c.visible_top, in.c.visible_bottom};
    std::vector<std::optional<Chip>> list;
    // All five kinds stay enabled, and the current one is marked selected; callout_kind ignores a
    // press on it. In three columns they fill one row and two places of the next.
    for (std::uint8_t i = 0; i < 5; ++i)
        list.push_back(Chip{A::SetCalloutKind{CalloutKind(i)}, k.kind == CalloutKind(i), true,
                            std::string(callout_name(CalloutKind(i)))});
    draw_chip_grid(chips, 3, list, 24);
}

void code_card(Inner& in, const C::Code& k) {
    in.title(Icon::Code, "Code", k.language.empty() ? std::string_view("Plain text") : std::string_view(k.language));
    const std::vector<Chip> chips = code_language_chips(k.language);
    // Four columns with three gaps of 3 between them: an inner width of 214 gives chips 51.25
    // wide.
    const float w = (in.width - 9) / 4;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        // Rows are 25 apart, 22 for the chip and 3 for the gap. Chip 5 lands in column 1 of the
        // second row, at in.y + 52.
        const float y = in.y + 27 + float(i / 4) * 25;
        if (!(y + 22 > in.c.visible_top && y < in.c.visible_bottom))
            continue;
        const Chip& chip = chips[i];
        draw_chip(in.c.painter, {in.x + float(i % 4) * (w + 3), y, w, 22}, chip.action, chip.selected, chip.enabled,
                  chip.content);
    }
    // The fixed offset leaves room for three rows of chips, the last of which ends at 27 + 50 + 22
    // = 99. A longer language list needs this offset and the card's height raised together.
    in.button(107, A::CopyCode{}, Icon::Copy, "Copy Code");
}

void table_card(Inner& in, const C::Table& k) {
    in.title(Icon::Table, "Table", fmt::format("{} × {}", k.columns, k.rows));
    auto run = [](CommandKind command) { return DrawerAction{A::Run{command}}; };
    const Segment rows[] = {{run(CommandKind::DeleteRow), false, Icon::Minus}, {run(CommandKind::RowBelow), false, Icon::Plus}};
    // The four control rows sit 34 apart, the height of a row: 27, 61, 95 and 129. The last ends
    // at 163, above the first button at 169.
    in.segments(27, "Row", 60, rows);
    const Segment columns[] = {{run(CommandKind::DeleteColumn), false, Icon::Minus},
                               {run(CommandKind::ColumnRight), false, Icon::Plus}};
    in.segments(61, "Column", 60, columns);
    // A column without an alignment of its own counts as left, so the control still shows a
    // selected segment.
    const bool left = k.align == ColumnAlign::None || k.align == ColumnAlign::Left;
    const Segment align[] = {{run(CommandKind::AlignLeft), left, Icon::AlignLeft},
                             {run(CommandKind::AlignCenter), k.align == ColumnAlign::Center, Icon::AlignCenter},
                             {run(CommandKind::AlignRight), k.align == ColumnAlign::Right, Icon::AlignRight}};
    in.segments(95, "Align", 90, align);
    const Segment widths[] = {{run(CommandKind::ResetTableWidths), false, std::string("Auto-fit")},
                              {run(CommandKind::EqualTableWidths), false, std::string("Equal")}};
    in.segments(129, "Widths", 120, widths);
    in.button(169, A::Run{CommandKind::InsertParagraphAbove}, Icon::ChevronUp, "Paragraph Above");
    in.button(203, A::Run{CommandKind::DeleteTable}, Icon::Close, "Delete Table", true);
}

void chart_card(Inner& in, const C::Chart& k) {
    // An absent count is different from zero: it reads "raw source", while zero reads "0 data
    // points".
    const std::string detail = !k.points      ? std::string("raw source")
                               : *k.points == 1 ? std::string("1 data point")
                                                : fmt::format("{} data points", *k.points);
    in.title(Icon::Chart, "Chart", detail);
    // The 0 and 1 are the type codes chart_type checks, and the line flag selects exactly one of
    // the two segments.
    const Segment types[] = {{A::SetChartType{0}, !k.line, std::string("Bar")},
                             {A::SetChartType{1}, k.line, std::string("Line")}};
    in.segments(27, "Type", 110, types);
    in.button(67, A::Run{CommandKind::EditSource}, Icon::Pencil, "Edit Source…");
}

void image_card(Inner& in, const C::Image& k) {
    // The size is shown only when the pixel dimensions are known; the title stands alone
    // otherwise.
    if (k.pixels)
        in.title(Icon::Image, "Image", fmt::format("{} × {}", k.pixels->width, k.pixels->height));
    else
        in.title(Icon::Image, "Image");
    in.note(k.file_name);
    in.button(51, A::Run{CommandKind::EditImage}, Icon::Pencil, "Edit Alt / Source…");
    in.button(85, A::Run{CommandKind::DeleteImage}, Icon::Close, "Delete Image", true);
}

}  // namespace

void paint_format_card(DrawerCursor& c, const Rect& card, const CaretContext& ctx, FontChoice font) {
    Painter& p = c.painter;
    // Ordinary text shares the untinted look of a plain-text document, so the tint marks the
    // blocks that have controls or a source of their own.
    const bool plain = ctx.is<C::PlainText>() || ctx.is<C::Text>();
    if (card.y + card.height > c.visible_top && card.y < c.visible_bottom) {
        if (plain)
            push_bordered_rect(p, card, p.colors.chrome_bg, p.colors.hairline, 9);
        else
            push_bordered_rect(p, card, blend(p.colors.well, p.colors.accent_tint, 0.64f),
                               blend(p.colors.hairline, p.colors.accent, 0.23f), 9);
    }
    // Padding is 10 at the sides and 8 at the top: a card 234 wide leaves 214 for the content.
    Inner in{c, card.x + 10, card.width - 20, card.y + 8,
             CardColors{p.colors.accent, plain ? p.colors.ink : p.colors.accent}};
    // There is no catch-all, so a new kind of context does not compile until it has a painter
    // here. It needs a height in format_card_height as well.
    std::visit(Overloaded{
                   [&](const C::PlainText&) {
                       in.title(Icon::Document, "Plain text");
                       in.note("Saved exactly as typed; formatting is off.");
                   },
                   [&](const C::Text& t) { text_card(in, t, font); },
                   [&](const C::Callout& k) { callout_card(in, k); },
                   [&](const C::Table& k) { table_card(in, k); },
                   [&](const C::Code& k) { code_card(in, k); },
                   [&](const C::Chart& k) { chart_card(in, k); },
                   [&](const C::Embed& k) {
                       in.title(Icon::Code, fmt::format("{} block", k.info));
                       in.note("Kept verbatim when saved.");
                       in.button(51, A::Run{CommandKind::EditSource}, Icon::Pencil, "Edit Source…");
                   },
                   [&](const C::Image& k) { image_card(in, k); },
                   [&](const C::Math&) {
                       in.title(Icon::Math, "Display math", "$$…$$");
                       in.note("Click or press Enter to edit TeX.");
                       in.button(51, A::Run{CommandKind::EditMath}, Icon::Pencil, "Edit Formula…");
                   },
               },
               ctx.value);
}

}  // namespace morv::ui
