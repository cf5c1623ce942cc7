// Bullet, ordered and task lists: indents that make room for the widest number, the markers
// (shapes or one-character labels) on each item's first baseline, and task boxes.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/check.hpp"
#include "base/utf8.hpp"
#include "view/layout/block_builders.hpp"

namespace morv::block_layout {
namespace {

// One slot for each depth from 0 to MAX_LIST_DEPTH inclusive. Arrays of this size are indexed by
// item depth without further checks, relying on the check in items_of().
constexpr std::size_t DEPTHS = std::size_t(MAX_LIST_DEPTH) + 1;

// A common view of the three list kinds. `text` points into the block kind, which must outlive the
// item.
struct Item {
    std::uint8_t depth;
    const RichText* text;
    std::optional<bool> checked;  // task items
};

// Flattens whichever list kind is given, in order, so that list() can treat them alike. Any other
// block kind is a programming error and ends in fatal().
std::vector<Item> items_of(const BlockKind& kind) {
    std::vector<Item> out;
    if (auto* b = kind.as<BlockKind::BulletList>())
        for (auto& i : b->items)
            out.push_back({i.depth, &i.text, {}});
    else if (auto* o = kind.as<BlockKind::OrderedList>())
        for (auto& i : o->items)
            out.push_back({i.depth, &i.text, {}});
    else if (auto* t = kind.as<BlockKind::TaskList>())
        for (auto& i : t->items)
            out.push_back({i.depth, &i.text, i.checked});
    else
        fatal("a list kind is a list");
    for (const Item& i : out)
        check(i.depth <= MAX_LIST_DEPTH, "list depth is at most 5");
    return out;
}

// Zero counts as one digit; 9 gives 1 and 10 gives 2.
std::size_t digits(std::uint64_t n) {
    std::size_t d = 1;
    while (n >= 10)
        n /= 10, ++d;
    return d;
}

// The two mixed styles change with depth and keep their third form for anything deeper: Academic
// runs decimal, letters, then lower roman at depths 2 and beyond.
ListNumbering numbering(OrderedStyle style, std::size_t depth) {
    switch (style) {
    case OrderedStyle::Decimal: return ListNumbering::Decimal;
    case OrderedStyle::Academic:
        return depth == 0 ? ListNumbering::Decimal : depth == 1 ? ListNumbering::LowerAlpha : ListNumbering::LowerRoman;
    case OrderedStyle::Outline:
        return depth == 0 ? ListNumbering::UpperRoman : depth == 1 ? ListNumbering::UpperAlpha : ListNumbering::Decimal;
    }
    return ListNumbering::Decimal;
}

// The glyph a built-in style draws at a depth; 0 for classic dots.
char32_t preset_glyph(BulletStyle::Kind kind, std::size_t depth) {
    // Depths of 2 and more share the third glyph.
    const std::size_t slot = std::min<std::size_t>(depth, 2);
    using K = BulletStyle::Kind;
    // Rows are indexed by the numeric value of the style, so they must follow the order of the
    // enumerators. Custom has no row, hence the check before the lookup.
    static constexpr std::array<std::array<char32_t, 3>, 5> TABLE{{
        {0, 0, 0},
        {U'•', U'◦', U'▪'},
        {U'–', U'•', U'◦'},
        {U'▸', U'◦', U'▪'},
        {U'◆', U'◇', U'▪'},
    }};
    check(kind != K::Custom, "a preset bullet style");
    return TABLE[std::size_t(kind)][slot];
}

// Three of the preset glyphs take the monospaced family; the rest, and the numbers of ordered
// lists, which pass 0, keep the body family.
TextStyle marker_style(char32_t glyph) {
    TextStyle style = BODY_STYLE;
    style.color = color_role::MUTED;
    if (glyph == U'▸' || glyph == U'◆' || glyph == U'◇')
        style.family = FontRole::Mono;
    return style;
}

// Where a bullet label's origin goes relative to the marker centre: by the middle of its ink,
// else horizontally by its advance with the baseline on the marker line.
struct InkOffset {
    bool inked = false;
    float dx = 0, dy = 0;  // label origin minus centre (inked), or -advance/2 and -baseline
};

// Unites the ink boxes of the label's glyphs and returns the negated middle, so that centre plus
// offset puts the ink's middle on the centre. Ink from x 1 to 7 gives -4: with the centre at 20
// the label starts at 16 and its ink spans 17 to 23.
InkOffset measure(const Label& label) {
    const text::Layout& l = label.layout;
    bool any = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const text::GlyphRun& run : l.runs()) {
        float pen = run.x;
        for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
            const text::Glyph& glyph = run.glyphs[g];
            if (auto box = l.glyph_ink_box(run, g)) {
                const float gx = pen + glyph.x, gy = run.baseline + glyph.y;
                const float a = gx + box->x0, b = gy + box->y0, c = gx + box->x1, d = gy + box->y1;
                // The first box replaces the zeros; merging with them would stretch the bounds to
                // the origin.
                if (!any)
                    x0 = a, y0 = b, x1 = c, y1 = d, any = true;
                else
                    x0 = std::min(x0, a), y0 = std::min(y0, b), x1 = std::max(x1, c), y1 = std::max(y1, d);
            }
            // Glyphs without ink still move the pen.
            pen += glyph.advance;
        }
    }
    if (any)
        return {true, -(x0 + x1) / 2, -(y0 + y1) / 2};
    const float baseline = l.lines().empty() ? 0 : l.lines()[0].baseline;
    return {false, -label.width() / 2, -baseline};
}

// Takes the marker's centre and converts it to the top left corner that decorations use.
Decoration shape_marker(float cx, float cy, float w, float h, float radius, DecorationShape shape, float s) {
    Decoration d;
    d.shape = shape;
    d.stroke = 1.1f * s;
    d.x = cx - w / 2;
    d.y = cy - h / 2;
    d.w = w;
    d.h = h;
    d.radius = radius;
    d.above_text = true;
    d.color = color_role::MUTED;
    return d;
}

// The marker drawn as a shape, or none when the glyph is shaped as a label.
std::optional<Decoration> bullet_shape(char32_t glyph, std::size_t depth, bool classic, float cx, float cy, float s) {
    if (classic) {
        // Classic dots alternate by depth, 5 units wide at even depths and 4 at odd ones. Half the
        // size as radius makes them round.
        const float size = (depth % 2 == 0 ? 5.f : 4.f) * s;
        return shape_marker(cx, cy, size, size, size / 2, DecorationShape::RoundedRect, s);
    }
    switch (glyph) {
    case U'•': return shape_marker(cx, cy, 5 * s, 5 * s, 2.5f * s, DecorationShape::RoundedRect, s);
    case U'◦': return shape_marker(cx, cy, 5.5f * s, 5.5f * s, 0, DecorationShape::Ring, s);
    case U'▪': return shape_marker(cx, cy, 4.5f * s, 4.5f * s, 0.75f * s, DecorationShape::RoundedRect, s);
    case U'–': return shape_marker(cx, cy, 7 * s, 1.4f * s, 0.7f * s, DecorationShape::RoundedRect, s);
    // The glyphs left over, the triangle and the two diamonds, are shaped as text by list().
    default: return std::nullopt;
    }
}

// Places the box from the text's left edge and the first baseline `b`. At scale 1, with the text
// at 30 and the baseline at 20, it covers x 7 to 21 and y 8 to 22, leaving 9 points before the
// text.
void task_box(CachedBlockLayout& out, std::size_t item, bool checked, float indent, float b, float s) {
    const float k = std::round(14 * s);
    Decoration box;
    box.target = DecorationTarget{DecorationTarget::TASK_BOX, item};
    box.x = indent - 23 * s;
    box.y = b - 12 * s;
    box.w = k;
    box.h = k;
    box.radius = 3 * s;
    box.above_text = true;
    box.color = checked ? color_role::ACCENT : color_role::MUTED;
    out.decorations.push_back(box);
    if (!checked) {
        Decoration inner = box;
        // The inset copy hollows out the box, leaving a rim of one point at any scale. Its target
        // is cleared so that the outer box alone stands for the item.
        inner.target = {};
        inner.x += 1, inner.y += 1, inner.w -= 2, inner.h -= 2;
        inner.radius = 2 * s;
        inner.color = color_role::PAPER;
        out.decorations.push_back(inner);
        return;
    }
    // Takes two points as fractions of the box and stores their bounding rectangle plus the
    // direction of the stroke, as segments have no end points of their own.
    auto segment = [&](float ax, float ay, float bx, float by) {
        Decoration d;
        d.shape = DecorationShape::Segment;
        d.stroke = 1.5f * s;
        d.x = box.x + std::min(ax, bx) * k;
        d.y = box.y + std::min(ay, by) * k;
        d.w = std::abs(bx - ax) * k;
        d.h = std::abs(by - ay) * k;
        // With y growing downwards, a stroke rises when it moves right and up, or left and down.
        // The first stroke of the tick falls and the second rises.
        d.rising = (bx > ax) == (by < ay);
        d.above_text = true;
        d.color = color_role::PAPER;
        out.decorations.push_back(d);
    };
    segment(0.25f, 0.5f, 0.43f, 0.67f);
    segment(0.43f, 0.67f, 0.75f, 0.33f);
}

}  // namespace

// Works out the final indents first, since each item is shaped to the width right of its indent,
// then stacks the items and hangs each marker on the item's first baseline. Returns the height
// including the gap after the block.
float list(TextLayout& layout, const BlockKind& kind, CachedBlockLayout& out, const ShapeContext& context, float width) {
    const std::vector<Item> items = items_of(kind);
    const LayoutMetrics& m = layout.metrics;
    const float s = m.scale;
    const auto* ordered = kind.as<BlockKind::OrderedList>();
    const bool bullets = kind.is<BlockKind::BulletList>();
    out.list_kind = bullets ? list_kind::BULLETS : ordered ? list_kind::NUMBERS : 0;

    // 1. Indents.
    float base = m.list_indent;
    if (ordered) {
        // The highest number there could be if no item were nested, added in 64 bits to avoid
        // wrapping. Starting at 95 with 10 items it is 104: three digits, so at least 42 units of
        // indent.
        const std::uint64_t last =
            std::clamp<std::uint64_t>(std::uint64_t(ordered->start) + (items.empty() ? 0 : items.size() - 1), 1, MAX_LIST_START);
        base = std::max(m.list_indent, s * (10.f * float(digits(last)) + 12.f));
    }
    std::array<float, DEPTHS> indent{};
    for (std::size_t d = 0; d < DEPTHS; ++d)
        indent[d] = base + float(d) * m.list_step;

    // 2. Numbers, before any item is shaped; the overflow of wide numbers pushes their depth and
    // every deeper one.
    std::vector<Label> numbers;
    if (ordered) {
        std::array<std::uint32_t, DEPTHS> counter;
        counter.fill(1);
        // The list's start applies to depth 0; deeper levels begin at 1.
        counter[0] = ordered->start;
        std::array<float, DEPTHS> overflow{};
        const TextStyle style = marker_style(0);
        numbers.reserve(items.size());
        for (const Item& item : items) {
            const std::uint32_t n = counter[item.depth];
            // At the limit the number repeats instead of growing.
            counter[item.depth] = std::min<std::uint32_t>(n + 1, MAX_LIST_START);
            // An item restarts the counts of the depths below it. Depths 0, 1, 1, 0, 1 with a
            // start of 3 give 3, 1, 2, 4, 1.
            for (std::size_t d = item.depth + 1; d < DEPTHS; ++d)
                counter[d] = 1;
            std::array<char, 16> buffer;
            const std::string_view text = roman_numeral(numbering(layout.list_markers.ordered, item.depth), n, buffer);
            numbers.push_back(layout.shape_label(text, style, false, 0));
            // What the number and its 7-unit space need beyond the indent: 30 wide at an indent of
            // 22 overflows by 15 at scale 1. Numbers that fit leave it at 0. The indents must not
            // move until the whole list has been measured.
            overflow[item.depth] = std::max(overflow[item.depth], 7 * s + numbers.back().width() - indent[item.depth]);
        }
        float running = 0;
        for (std::size_t d = 0; d < DEPTHS; ++d) {
            // A running maximum, not a sum: overflows of 0, 15 and 5 push by 0, 15 and 15, so
            // nested items never lose their step to a wide parent.
            running = std::max(running, overflow[d]);
            indent[d] += running;
        }
    }

    const BulletStyle bullet_style = layout.list_markers.bullets;
    // Within one list the glyph depends on the slot alone, so each slot's ink is measured once and
    // reused.
    std::array<std::optional<InkOffset>, 3> ink_slots;
    TextStyle checked_style = BODY_STYLE;
    checked_style.color = color_role::MUTED;
    checked_style.strike = true;
    float y = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const float x = indent[item.depth];
        // 3. The item.
        const TextStyle& style = item.checked.value_or(false) ? checked_style : BODY_STYLE;
        out.fields.push_back(
            layout.shape_field(SubTarget::list_item(i), *item.text, style, field_context(context, width - x), x, y));
        // This reference lasts until the next push into `fields`, which comes with the next item.
        const Field& field = out.fields.back();
        // 4. The marker line.
        const auto lines = field.layout.lines();
        // The fallback stands in for a field without lines, at three quarters of a rounded 26-unit
        // line: 19.5 at scale 1.
        const float b = y + (lines.empty() ? 0.75f * std::round(26 * s) : lines[0].baseline);
        if (bullets) {
            // 5. Bullets.
            const auto runs = field.layout.runs();
            // The marker's centre sits half the first run's type size above the baseline, 8 points
            // for 16-point text. An item without runs uses 4 units.
            const float half = runs.empty() ? 4 * s : runs[0].size / 2;
            const float cx = x - 13 * s, cy = b - half;
            const std::size_t slot = std::min<std::size_t>(item.depth, 2);
            const bool custom = bullet_style.kind == BulletStyle::Kind::Custom;
            const bool classic = bullet_style.kind == BulletStyle::Kind::Classic;
            const char32_t glyph = custom ? bullet_style.markers[slot] : classic ? 0 : preset_glyph(bullet_style.kind, item.depth);
            std::optional<Decoration> shape;
            // Custom markers are shaped as text even where a drawn shape exists for the glyph.
            // Classic always yields a shape, so its glyph 0 never reaches the label path.
            if (!custom)
                shape = bullet_shape(glyph, item.depth, classic, cx, cy, s);
            if (shape) {
                out.decorations.push_back(*shape);
            } else {
                Label label = layout.shape_label(utf8::encode(glyph), marker_style(glyph), false, 0);
                if (!ink_slots[slot])
                    ink_slots[slot] = measure(label);
                const InkOffset& o = *ink_slots[slot];
                label.x = cx + o.dx;
                // Inked markers are centred on `cy`; one without ink has nothing to centre, so it
                // rests on the item's baseline.
                label.y = o.inked ? cy + o.dy : b + o.dy;
                out.labels.push_back(std::move(label));
            }
        } else if (ordered) {
            // 6. Numbers end 7 s left of the text, on the item's first baseline.
            Label label = std::move(numbers[i]);
            // The pushed indents leave room for the number, and the clamp keeps it from starting
            // left of the block.
            label.x = std::max(x - 7 * s - label.width(), 0.f);
            const auto nl = label.layout.lines();
            // Aligns baselines rather than tops, as the item's first line may be taller than the
            // number's.
            label.y = b - (nl.empty() ? 0 : nl[0].baseline);
            out.labels.push_back(std::move(label));
        } else {
            // 7. Task boxes.
            task_box(out, i, item.checked.value_or(false), x, b, s);
        }
        // The item gap follows the last item too, before the block gap; an empty list is just the
        // block gap high.
        y += field.box.h + m.item_gap;
    }
    return y + m.block_gap;
}

}  // namespace morv::block_layout
