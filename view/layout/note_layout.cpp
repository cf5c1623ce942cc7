// Footnote definitions as notes: a marker pill in a gutter (the note's number, or "· " and its
// label), the child blocks laid out beside it with their fields re-addressed to the note's source
// block, and for notes shown in the flow of the document a return link, a card and, on the first
// note, a separator rule.
#include <algorithm>
#include <compare>

#include <fmt/format.h>

#include "base/check.hpp"
#include "view/layout/block_builders.hpp"

namespace morv {
namespace {

constexpr TextStyle NUMBER_STYLE{11, 16, 590, color_role::ACCENT, FontChoice::HelveticaNeue, FontRole::Interface};
constexpr TextStyle LABEL_STYLE{11, 16, 590, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};

Decoration pill(float x, float y, float w, float h, float radius, ColorRole color) {
    Decoration d;
    d.x = x;
    d.y = y;
    d.w = w;
    d.h = h;
    d.radius = radius;
    d.above_text = true;
    d.color = color;
    return d;
}

// How the fields of a note's children are addressed in the note's source block: its own children
// as FootnoteChild(i), or as NestedFootnote(note, i) for a note nested in the block (a note of a
// container, or a definition nested in another). Nested definitions among the children take the
// numbers that follow, depth first, as the model numbers them.
struct NoteAddress {
    std::optional<std::size_t> nested;
    std::size_t* next_nested;

    SubTarget field(std::size_t i) const {
        return nested ? SubTarget::nested_footnote(*nested, i) : SubTarget::footnote_child(i);
    }
};

Rect moved(Rect r, float dx, float dy) {
    r.x += dx;
    r.y += dy;
    return r;
}

MathPlacement moved(MathPlacement m, float dx, float dy) {
    m.box = moved(m.box, dx, dy);
    m.origin_x += dx;
    m.origin_y += dy;
    return m;
}

// `kind` is the child block, or none for a nested note, whose parts are already a note's.
void move_into(CachedBlockLayout& out, CachedBlockLayout&& child, const BlockKind* kind, float dx, float dy) {
    for (Decoration& d : child.decorations) {
        d.x += dx;
        d.y += dy;
        out.decorations.push_back(d);
    }
    append_labels_with_offset(out.labels, std::move(child.labels), dx, dy);
    out.list_kind |= child.list_kind;
    if (child.math)
        out.note_math.push_back(moved(std::move(*child.math), dx, dy));
    if (const auto* image = kind ? kind->as<BlockKind::Image>() : nullptr; image && child.image_rect)
        out.note_images.push_back(NoteImage{image->src, moved(*child.image_rect, dx, dy)});
    if (child.table)
        out.note_tables.push_back(NoteTable{std::move(*child.table), dx, dy});
    for (MathPlacement& m : child.note_math)
        out.note_math.push_back(moved(std::move(m), dx, dy));
    for (NoteImage& i : child.note_images)
        out.note_images.push_back(NoteImage{std::move(i.source), moved(i.rect, dx, dy)});
    for (NoteTable& t : child.note_tables)
        out.note_tables.push_back(NoteTable{std::move(t.grid), t.x + dx, t.y + dy});
}

float build_note_at(TextLayout& layout, const FootnoteDef& note, const std::optional<FootnoteTarget>& projection,
                    const NoteAddress& address, CachedBlockLayout& out, const ShapeContext& context, float W) {
    const LayoutMetrics& m = layout.metrics;
    const float s = m.scale;
    std::size_t own_fields = 0;
    for (const BlockKind& child : note.children)
        own_fields += child.note_child_field_count();
    out.fields.reserve(out.fields.size() + own_fields);

    // The marker: the number of the winning note of a numbered label, else "· " and the label.
    bool winner = false;
    std::optional<std::size_t> number;
    if (projection && context.notes && context.notes->winner(note.key) == *projection) {
        winner = true;
        number = context.notes->number(note.key);
    }
    const std::string marker_text = number ? fmt::format("{}.", *number) : fmt::format("· {}", note.label);
    Label marker = layout.shape_line_label(marker_text, number ? NUMBER_STYLE : LABEL_STYLE,
                                           std::max(std::min(W, 360.f) * 0.25f - 5, 8.f));
    const float gutter = std::max(marker.width() + 20 * s, 34 * s);

    float t = 0;
    if (projection && context.first_note) {
        Decoration separator = pill(0, 10 * s, std::min(W, 88.f), 1, 0, color_role::BORDER);
        out.decorations.push_back(separator);
        t = 34 * s;
    }
    out.decorations.push_back(pill(0, t + 3 * s, marker.width() + 10 * s, 19 * s, 5 * s,
                                   number ? color_role::ACCENT_WASH : color_role::SHADE));
    marker.x = 5 * s;
    marker.y = t + 3 * s + (19 * s - marker.height()) / 2;
    out.labels.push_back(std::move(marker));

    if (winner && (number || !context.notes->calls(note.key).empty())) {
        const Rect link{std::max(W - 30 * s + 2 * s, 0.f), t, 26 * s, 26 * s};
        out.decorations.push_back(pill(link.x, link.y, link.width, link.height, 6 * s, color_role::SHADE));
        Label arrow = layout.shape_label("↩", LABEL_STYLE, false, 0);
        arrow.x = link.x + (link.width - arrow.width()) / 2;
        arrow.y = link.y + (link.height - arrow.height()) / 2;
        out.labels.push_back(std::move(arrow));
        out.back_link = link;
    }

    // The children, beside the gutter; images inside notes use their unknown size.
    ShapeContext child_context = context;
    child_context.image = ImageStatus{};
    child_context.first_note = false;
    const float child_width = std::max(W - gutter - 30 * s, 1.f);
    float y = t;
    std::size_t before = 0;
    for (const BlockKind& child : note.children) {
        CachedBlockLayout laid;
        float height;
        const BlockKind* kind = &child;
        if (const auto* nested = child.as<BlockKind::FootnoteDefinition>()) {
            kind = nullptr;
            // Its fields are the nested note's own, addressed by its number in the source block.
            const NoteAddress inner{(*address.next_nested)++, address.next_nested};
            height = build_note_at(layout, nested->def, std::nullopt, inner, laid, child_context, child_width);
            for (Field& f : laid.fields) {
                f.box.x += gutter, f.box.y += y, f.origin_x += gutter, f.origin_y += y;
                out.fields.push_back(std::move(f));
            }
        } else {
            height = block_layout::build(layout, child, laid, child_context, child_width);
            for (Field& f : laid.fields) {
                const std::optional<std::size_t> index = child.sub_index(f.sub);
                check(index.has_value(), "a laid-out field is a field of its block");
                f.sub = address.field(before + *index);
                f.box.x += gutter, f.box.y += y, f.origin_x += gutter, f.origin_y += y;
                out.fields.push_back(std::move(f));
            }
        }
        move_into(out, std::move(laid), kind, gutter, y);
        before += child.note_child_field_count();
        y += height;
    }

    std::stable_sort(out.labels.begin(), out.labels.end(), [](const Label& a, const Label& b) {
        if (const auto c = std::strong_order(a.y, b.y); c != 0)
            return c < 0;
        return std::strong_order(a.x, b.x) < 0;
    });
    const float height = std::max(y, t + 30 * s);
    out.note_card = Rect{-6 * s, t - 4 * s, W + 12 * s, std::max(height - t - 0.4f * m.block_gap, 22 * s)};
    return height;
}

}  // namespace

float TextLayout::build_note(const FootnoteDef& note, const std::optional<FootnoteTarget>& projection,
                             CachedBlockLayout& out, const ShapeContext& context, float width) {
    // Nested notes of a container note follow it in the block's numbering; those of a definition
    // block start at 0.
    std::optional<std::size_t> nested;
    if (projection)
        nested = projection->nested();
    std::size_t next = nested ? *nested + 1 : 0;
    return build_note_at(*this, note, projection, NoteAddress{nested, &next}, out, context, width);
}

}  // namespace morv
