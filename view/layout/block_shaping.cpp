// The entry point of block layout and the builders of the simple text kinds.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/model/footnote_index.hpp"
#include "view/chart.hpp"
#include "view/layout/block_builders.hpp"

namespace morv {
namespace {

std::atomic<std::uint64_t> g_layout_revision{0};

// Lengths before scaling. The space before and after the text is multiplied by the scale in
// heading(), while size and line height go to shape_field as they are.
struct HeadingStyle {
    float size, line_height, weight, before, after;
};

// Level 0 and levels above 5 all take the last row. For example, level 2 at scale 2 gets 22 * 2 =
// 44 above its text and 10 * 2 = 20 below.
HeadingStyle heading_style(std::uint8_t level) {
    switch (level) {
    case 1: return {30, 38, 700, 28, 12};
    case 2: return {23, 31, 590, 22, 10};
    case 3: return {18, 26, 590, 16, 8};
    case 4: return {16.5f, 24, 700, 14, 8};
    case 5: return {15, 22, 590, 12, 8};
    default: return {13.5f, 20, 700, 10, 10};
    }
}

std::string_view callout_title(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::Note: return "NOTE";
    case CalloutKind::Tip: return "TIP";
    case CalloutKind::Important: return "IMPORTANT";
    case CalloutKind::Warning: return "WARNING";
    case CalloutKind::Caution: return "CAUTION";
    }
    // Reached only by a value that is none of the enumerators.
    return "NOTE";
}

}  // namespace

// fetch_add returns the old value, so the first revision is 1, and 0 remains the mark of a record
// that end_block has not stamped. Relaxed order is enough: the numbers must only differ between
// threads, and no other data is published through the counter.
std::uint64_t next_layout_revision() { return g_layout_revision.fetch_add(1, std::memory_order_relaxed) + 1; }

namespace block_layout {

// Holds the context's note and image pointers without owning them, so both must outlive the
// shaping. Alignment is Start here; a builder that wants another sets it on the result.
FieldContext field_context(const ShapeContext& context, float width) {
    return FieldContext{width, text::Alignment::Start, context.notes, context.images};
}

// The returned height includes the gap below the block, though the field's box does not.
float paragraph(TextLayout& layout, const BlockKind::Paragraph& kind, CachedBlockLayout& out,
                const ShapeContext& context, float width) {
    out.fields.push_back(layout.shape_field(SubTarget::body(), kind.text, BODY_STYLE, field_context(context, width), 0, 0));
    return out.fields.back().box.h + layout.metrics.block_gap;
}

// Adds no block_gap: the space on both sides comes from the heading's own style. The levels drawn
// in ink, 1 to 5, are those with a row of their own in heading_style; the rest are muted.
float heading(TextLayout& layout, const BlockKind::Heading& kind, CachedBlockLayout& out, const ShapeContext& context,
              float width) {
    const HeadingStyle h = heading_style(kind.level);
    const float s = layout.metrics.scale;
    TextStyle style{h.size, h.line_height, h.weight, kind.level >= 1 && kind.level <= 5 ? color_role::INK : color_role::MUTED};
    out.fields.push_back(layout.shape_field(SubTarget::body(), kind.text, style, field_context(context, width), 0, h.before * s));
    return h.before * s + out.fields.back().box.h + h.after * s;
}

// y is the top of the next paragraph. Each field is indexed by its paragraph, so it can be traced
// back to the text it shows.
float quote(TextLayout& layout, const BlockKind::BlockQuote& kind, CachedBlockLayout& out, const ShapeContext& context,
            float width) {
    const LayoutMetrics& m = layout.metrics;
    const float s = m.scale;
    TextStyle style = BODY_STYLE;
    style.color = color_role::MUTED;
    style.italic = true;
    float y = m.quote_pad;
    for (std::size_t i = 0; i < kind.paragraphs.size(); ++i) {
        // The gap comes before each paragraph but the first, so none trails the last. Paragraphs
        // 20 and 30 high give a content height of pad + 20 + gap + 30 + pad.
        if (i > 0)
            y += m.item_gap;
        out.fields.push_back(layout.shape_field(SubTarget::quote_paragraph(i), kind.paragraphs[i], style,
                                                field_context(context, width - m.quote_indent), m.quote_indent, y));
        y += out.fields.back().box.h;
    }
    const float content = kind.paragraphs.empty() ? 2 * m.quote_pad : y + m.quote_pad;
    // Added after the loop because its height is the sum of the paragraphs. It covers the content
    // and both pads but not the gap below the block.
    Decoration bar;
    // Whole points, and at least 1, so the bar stays visible at small scales: 1.75 gives 3.5,
    // rounded to 4, while 0.04 rounds to 0 and becomes 1.
    bar.w = std::max(std::round(2 * s), 1.f);
    bar.h = content;
    bar.radius = s;
    bar.above_text = true;
    bar.color = color_role::ACCENT;
    out.decorations.push_back(bar);
    return content + m.block_gap;
}

float callout(TextLayout& layout, const BlockKind::Callout& kind, CachedBlockLayout& out, const ShapeContext& context,
              float width) {
    const LayoutMetrics& m = layout.metrics;
    const float s = m.scale;
    const auto index = static_cast<std::uint8_t>(kind.kind);
    // The callout colours, here and for the fill below, are consecutive roles in the order of
    // CalloutKind. Reordering the enumerators without the roles would give callouts each other's
    // colours.
    const ColorRole tone = ColorRole(color_role::CALLOUT + index);
    const TextStyle title_style{11, 16, 700, tone, FontChoice::HelveticaNeue, FontRole::Interface};
    Label title = layout.shape_label(callout_title(kind.kind), title_style, false, 0);
    title.x = m.callout_pad_x;
    title.y = m.callout_pad_y;
    // Must be worked out before the title is moved into the record. The title counts for at least
    // one line of 16 points at the layout scale, so a shorter label does not pull the text up.
    float y = m.callout_pad_y + std::max(title.height(), std::round(16 * s)) + m.callout_title_gap;
    out.labels.push_back(std::move(title));
    // A column narrower than the two side pads would leave a negative width; the text then gets 1.
    const float field_width = std::max(width - 2 * m.callout_pad_x, 1.f);
    for (std::size_t i = 0; i < kind.paragraphs.size(); ++i) {
        if (i > 0)
            y += m.item_gap;
        out.fields.push_back(layout.shape_field(SubTarget::quote_paragraph(i), kind.paragraphs[i], BODY_STYLE,
                                                field_context(context, field_width), m.callout_pad_x, y));
        y += out.fields.back().box.h;
    }
    const float card_height = y + m.callout_pad_y;
    Decoration card;
    card.w = width;
    card.h = card_height;
    card.radius = 6 * s;
    card.color = ColorRole(color_role::CALLOUT_FILL + index);
    // The fill keeps above_text false, so it lies under the text, while the bar pushed next is
    // drawn above it. Both have the full card height, known only once the paragraphs are shaped.
    out.decorations.push_back(card);
    Decoration bar;
    bar.w = 3 * s;
    bar.h = card_height;
    bar.radius = 1.5f * s;
    bar.above_text = true;
    bar.color = tone;
    out.decorations.push_back(bar);
    return card_height + m.block_gap;
}

float thematic_break(TextLayout& layout, CachedBlockLayout& out, float width) {
    const float rule = layout.metrics.rule_height;
    Decoration d;
    // Centres the one-point line in the rule's height at a whole coordinate: a height of 25 puts
    // it at 12, with 12 on either side. The height returned is the whole block, with no gap added.
    d.y = std::round((rule - 1) / 2);
    d.w = width;
    d.h = 1;
    d.above_text = true;
    d.color = color_role::BORDER;
    out.decorations.push_back(d);
    return rule;
}

}  // namespace block_layout

// Calls the overload for kinds on each child, which calls back here for a definition inside a
// note, so nested notes are counted at any depth.
std::size_t block_layout::laid_out_field_count(const FootnoteDef& note) {
    std::size_t n = 0;
    for (const BlockKind& child : note.children)
        n += laid_out_field_count(child);
    return n;
}

std::size_t block_layout::laid_out_field_count(const BlockKind& kind) {
    return std::visit(
        [&](const auto& k) -> std::size_t {
            using K = std::decay_t<decltype(k)>;
            // These kinds count as 0. The count only sizes the reuse pool and reserves space in
            // the record, so it does not cap what a builder may push, as when an embed is laid out
            // as code.
            if constexpr (std::is_same_v<K, BlockKind::ThematicBreak> || std::is_same_v<K, BlockKind::Image> ||
                          std::is_same_v<K, BlockKind::FencedEmbed> || std::is_same_v<K, BlockKind::MathBlock>)
                return 0;
            else if constexpr (std::is_same_v<K, BlockKind::FootnoteDefinition>)
                return laid_out_field_count(k.def);
            else
                return kind.field_count();
        },
        kind.value);
}

float block_layout::build(TextLayout& layout, const BlockKind& kind, CachedBlockLayout& out,
                          const ShapeContext& context, float w) {
    namespace bl = block_layout;
    // The branch is picked at compile time for each kind. A kind added to the variant without a
    // branch here fails to compile at the static_assert, whose condition depends on K so that it
    // fires only for such a kind.
    return std::visit(
        [&](const auto& k) -> float {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, BlockKind::Paragraph>)
                return bl::paragraph(layout, k, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::Heading>)
                return bl::heading(layout, k, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::BlockQuote>)
                return bl::quote(layout, k, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::Callout>)
                return bl::callout(layout, k, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::ThematicBreak>)
                return bl::thematic_break(layout, out, w);
            else if constexpr (std::is_same_v<K, BlockKind::BulletList> || std::is_same_v<K, BlockKind::OrderedList> ||
                               std::is_same_v<K, BlockKind::TaskList>)
                return bl::list(layout, kind, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::CodeBlock>)
                return layout.layout_code(k.code, k.lang, false, out, w);
            else if constexpr (std::is_same_v<K, BlockKind::FootnoteContainer>)
                return layout.layout_code(k.source, "markdown", true, out, w);
            else if constexpr (std::is_same_v<K, BlockKind::FencedEmbed>) {
                // An embed becomes a chart only if its kind is a chart kind and its source parses.
                // Otherwise control falls through and the source is shown as code, so a malformed
                // chart still shows its text.
                if (chart::is_chart(k.kind))
                    if (std::optional<Chart> parsed = chart::parse(k.kind, k.source))
                        return layout.chart(*parsed, out, w);
                return layout.layout_code(k.source, k.kind, true, out, w);
            } else if constexpr (std::is_same_v<K, BlockKind::Table>)
                return bl::table(layout, k.data, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::Image>)
                return bl::image(layout, k, out, context, w);
            else if constexpr (std::is_same_v<K, BlockKind::MathBlock>)
                return bl::math_block(layout, k, out, w);
            else if constexpr (std::is_same_v<K, BlockKind::FootnoteDefinition>)
                return layout.build_note(k.def, std::nullopt, out, context, w);
            else
                static_assert(sizeof(K) == 0, "every kind has a builder");
        },
        kind.value);
}

// Must run before any builder, since they read their lengths from metrics. It overwrites
// field_reuse, so callers save the old value first and hand it to end_block.
float TextLayout::begin_block(float scale, FontChoice font, CachedBlockLayout* previous, std::size_t count,
                              bool reuse) {
    const float s = usable_scale(scale);
    metrics = LayoutMetrics::for_scale(s);
    document_font = font;
    recycle_block_layout(previous, count);
    // A policy turns reuse off whatever the caller asked for.
    field_reuse = reuse && !policy_;
    return s;
}

// Takes the fields and labels out of the previous layout, which the caller must not draw from
// afterwards. Without one the pools are emptied, so nothing is reused from an unrelated block.
void TextLayout::recycle_block_layout(CachedBlockLayout* previous, std::size_t field_count) {
    if (previous) {
        fields_.refill(std::move(previous->fields), field_count);
        labels_.refill(std::move(previous->labels));
    } else {
        fields_.refill({}, field_count);
        labels_.clear();
    }
}

// Stamps the finished record and returns the layout to its state between blocks. Pieces of the
// previous layout that found no use are dropped here.
void TextLayout::end_block(CachedBlockLayout& out, const ShapeContext& context, bool was_reusing) {
    out.revision = next_layout_revision();
    out.note_stamp = context.notes ? context.notes->generation() : 0;
    fields_.clear();
    labels_.clear();
    cell_repeats_.clear();
    recent_cells_ = {};
    recent_misses_ = 0;
    // These four settings hold for one block: a caller sets them before shape(), and must set them
    // again for the next block that needs them.
    column_widths.reset();
    table_rows.reset();
    field_stop.reset();
    known_column_widths.reset();
    field_reuse = was_reusing;
}

namespace {
// The column width builders work with: at least 1, and 1 for a width that is not a number.
float column_width(float width) { return std::isnan(width) ? 1.f : std::max(width, 1.f); }
}  // namespace

// The count is taken first because the pools are filled from it, and end_block comes last because
// the builders still need the pools and the per-block settings it clears.
CachedBlockLayout TextLayout::shape(const BlockKind& kind, FontChoice font, CachedBlockLayout* previous,
                                    const ShapeContext& context, float width, float scale) {
    // When table_rows is set, only the fields of the chosen rows are counted; for any other kind
    // the setting plays no part in the count.
    const auto* table = kind.as<BlockKind::Table>();
    const std::size_t count = table && table_rows ? block_layout::table_field_count(table->data, table_rows->rows)
                                                   : block_layout::laid_out_field_count(kind);
    const bool was_reusing = field_reuse;
    // Paragraphs and headings, whose builders make a single field, are shaped with reuse off; the
    // other kinds ask for it.
    begin_block(scale, font, previous, count, !kind.is<BlockKind::Paragraph>() && !kind.is<BlockKind::Heading>());
    CachedBlockLayout out;
    out.fields.reserve(count);
    // The width is made usable here, so builders can rely on at least 1: NaN and -5 both become 1,
    // and 120 stays.
    out.height = block_layout::build(*this, kind, out, context, column_width(width));
    end_block(out, context, was_reusing);
    return out;
}

// Follows the same steps as shape(), but goes straight to build_note with a projection, where a
// definition reached through build() passes none. Reuse is asked for whatever the note holds.
CachedBlockLayout TextLayout::shape_footnote(const FootnoteDef& note, const FootnoteTarget& projection,
                                             FontChoice font, CachedBlockLayout* previous,
                                             const ShapeContext& context, float width, float scale) {
    const std::size_t count = block_layout::laid_out_field_count(note);
    const bool was_reusing = field_reuse;
    begin_block(scale, font, previous, count, true);
    CachedBlockLayout out;
    out.fields.reserve(count);
    out.height = build_note(note, projection, out, context, column_width(width));
    end_block(out, context, was_reusing);
    return out;
}

}  // namespace morv
