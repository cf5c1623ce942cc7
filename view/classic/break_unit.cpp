// Break units of laid-out blocks.
#include "view/classic/break_unit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morv::classic {

namespace {

// Turns one laid-out block into the unit the page breaker works on. Text lines become spans sorted
// by top, the spans become boundaries where a page may end, and the outermost ink gives the blank
// margins at both ends. break_unit picks the kind of unit and hands tables to table_unit, which
// applies the same boundary rule inside each row. The functions keep no state between calls, and
// line_boundaries relies on its caller having sorted the spans.
constexpr float OVERLAP = 0.05f;  // lines overlapping by less than this still start a new line
constexpr float BELOW_ROW = 1;    // table breaks sit this far below a row's top
constexpr float FLOAT_MAX = std::numeric_limits<float>::max();

bool by_top(const LineSpan& a, const LineSpan& b) {
    // Total order of floats: NaN tops sort last and stay in list order among themselves.
    const bool an = std::isnan(a.top), bn = std::isnan(b.top);
    // A plain < is false both ways against NaN, which would make NaN equivalent to every number
    // and break the strict weak order std::stable_sort requires.
    if (an || bn)
        return !an && bn;
    return a.top < b.top;
}

void push_field_lines(const Field& field, std::vector<LineSpan>& out) {
    for (const text::Line& line : field.layout.lines())
        out.push_back(LineSpan{field.origin_y + line.top, field.origin_y + line.bottom});
}

float finite_height(float height) { return std::isfinite(height) && height > 0 ? height : 0.f; }

struct Extent {
    // Starts inverted, so an extent that never received a number still has top > bottom, which is
    // how ink_margins recognises a block without ink.
    float top = FLOAT_MAX, bottom = -FLOAT_MAX;
    void add(float y, float h) {
        // Minimum and maximum that skip NaN.
        if (!std::isnan(y))
            top = std::min(top, y);
        if (!std::isnan(y + h))
            bottom = std::max(bottom, y + h);
    }
};

}  // namespace

std::vector<LineSpan> line_spans(const CachedBlockLayout& layout, bool use_labels) {
    std::vector<LineSpan> out;
    for (const Field& field : layout.fields)
        push_field_lines(field, out);
    if (layout.fields.empty() && use_labels)
        for (const Label& label : layout.labels)
            for (const text::Line& line : label.layout.lines())
                out.push_back(LineSpan{label.y + line.top, label.y + line.bottom});
    std::stable_sort(out.begin(), out.end(), by_top);
    return out;
}

std::vector<float> line_boundaries(const std::vector<LineSpan>& spans) {
    std::vector<float> out;
    if (spans.empty())
        return out;
    const float first = spans[0].top;
    float reach = std::max(spans[0].bottom, -FLOAT_MAX);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const LineSpan& s = spans[i];
        // The first test stops cells that share the first line's top from opening a boundary.
        // reach is the lowest bottom so far, not just the previous line's, so a tall line blocks
        // boundaries until the text has passed it.
        if (s.top > first + OVERLAP && reach <= s.top + OVERLAP)
            out.push_back(s.top);
        reach = std::max(reach, s.bottom);
    }
    return out;
}

InkMargins ink_margins(const CachedBlockLayout& layout) {
    Extent e;
    for (const Field& f : layout.fields)
        e.add(f.box.y, f.box.h);
    for (const Decoration& d : layout.decorations)
        e.add(d.y, d.h);
    for (const Label& l : layout.labels)
        e.add(l.y, l.height());
    if (layout.image_rect)
        e.add(layout.image_rect->y, layout.image_rect->height);
    if (layout.math)
        e.add(layout.math->box.y, layout.math->box.height);
    for (const MathPlacement& m : layout.note_math)
        e.add(m.box.y, m.box.height);
    for (const NoteImage& i : layout.note_images)
        e.add(i.rect.y, i.rect.height);
    if (!(e.top <= e.bottom))
        return {};
    // A broken metric could leave a negative or NaN height: it counts as an empty block.
    const float height = finite_height(layout.height);
    // With height 30 and ink from 4 to 14 this gives lead 4 and tail 16. finite_height never
    // returns less than 0, so the clamp range is valid.
    return InkMargins{std::clamp(e.top, 0.f, height), std::max(height - e.bottom, 0.f)};
}

pagination::BreakUnit table_unit(const CachedBlockLayout& layout) {
    struct Row {
        std::size_t first = 0, end = 0;
        float top = 0;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const Field& f = layout.fields[i];
        const auto* cell = std::get_if<SubTarget::TableCell>(&f.sub.value);
        // A row opens at the first cell whose row number equals the count of rows so far, so
        // fields must come in row order. Later fields extend the half-open range first to end, and
        // fields before row 0 belong to no row.
        if (cell && cell->row == rows.size())
            rows.push_back(Row{i, i + 1, f.box.y});
        else if (!rows.empty())
            rows.back().end = i + 1;
    }
    const float height = finite_height(layout.height);
    const InkMargins ink = ink_margins(layout);
    if (rows.empty())
        return pagination::BreakUnit(pagination::UnitKind::Atomic, {}, 0, height, 0, ink.tail);
    std::vector<float> inner;
    for (const Row& row : rows) {
        std::vector<LineSpan> spans;
        for (std::size_t i = row.first; i < row.end; ++i)
            push_field_lines(layout.fields[i], spans);
        // The cells of a row follow one another in the list, so the tops jump back up at each new
        // cell until they are sorted.
        std::stable_sort(spans.begin(), spans.end(), by_top);
        // Boundaries within a point of the row's top are dropped, so none competes with the break
        // between rows at top + BELOW_ROW.
        for (float b : line_boundaries(spans))
            if (b > row.top + BELOW_ROW)
                inner.push_back(b);
    }
    if (rows.size() == 1)
        return pagination::BreakUnit::flow(inner, height, rows[0].top, ink.tail);
    std::vector<float> preferred;
    for (std::size_t r = 2; r < rows.size(); ++r)
        preferred.push_back(rows[r].top + BELOW_ROW);
    // Appended after the breaks inside the rows, so inner may not be in ascending order when it is
    // handed over.
    inner.push_back(rows[1].top + BELOW_ROW);
    return pagination::BreakUnit::table(preferred, inner, height, ink.tail, rows[1].top + BELOW_ROW);
}

pagination::BreakUnit break_unit(const BlockKind* kind, const CachedBlockLayout& layout) {
    using pagination::BreakUnit;
    using pagination::UnitKind;
    const float height = finite_height(layout.height);
    const InkMargins ink = ink_margins(layout);
    if (kind) {
        const bool chart = kind->is<BlockKind::FencedEmbed>() && layout.is_chart;
        if (kind->is<BlockKind::ThematicBreak>() || kind->is<BlockKind::Image>() || kind->is<BlockKind::MathBlock>() ||
            chart)
            return BreakUnit(UnitKind::Atomic, {}, 0, height, ink.lead, ink.tail);
        if (kind->is<BlockKind::Heading>()) {
            std::vector<pagination::Breakpoint> points;
            for (float b : line_boundaries(line_spans(layout, true)))
                points.push_back(pagination::Breakpoint{b, false});
            return BreakUnit(UnitKind::Heading, std::move(points), 0, height, ink.lead, ink.tail);
        }
        if (kind->is<BlockKind::Table>())
            return table_unit(layout);
    }
    return BreakUnit::flow(line_boundaries(line_spans(layout, true)), height, ink.lead, ink.tail);
}

}  // namespace morv::classic
