// Byte ranges of laid-out text as rectangles: the selection's bounding box, underline bands of
// sorted ranges, and the range under a point.
#include <algorithm>
#include <cmath>

#include "view/editor/editor_view.hpp"
#include "view/editor/line_walk.hpp"

namespace morv {

namespace {

// Turns byte ranges of laid-out fields into rectangles, and points back into ranges.
// selection_viewport_rect walks the visible placements, collects block-local rectangles and unites
// their clipped viewport forms into one box. range_rects and range_at_point share line_bands,
// which cuts a line into one band per stretch of clusters owned by the same range, so the bands
// that are drawn and the bands that are hit have the same x extents. Both take ranges sorted by
// start and by end, and skip finished ones as the lines advance.
constexpr float HARD_BREAK_WIDTH = 5;
constexpr float END_MARKER_WIDTH = 5;
constexpr float END_MARKER_MIN_HEIGHT = 18;
constexpr float ATOMIC_STRIP = 12;
constexpr float BAND_HEIGHT = 4;
constexpr float RANGE_TOLERANCE = 2;

struct VisibleRange {
    float top, bottom;
};

// Clips a block-local rectangle to the visible range, converts it and unites it into `box`.
void add_clipped_rect(std::optional<Rect>& box, Rect r, const VisibleRange& visible, const Placement& p,
                      const Rect& viewport) {
    const float top = std::max(r.y, visible.top), bottom = std::min(r.y + r.height, visible.bottom);
    // A rectangle without width or visible height adds nothing, so it cannot stretch the box. The
    // negated comparisons also reject NaN.
    if (!(bottom > top) || !(r.width > 0))
        return;
    Rect v{p.x + p.scale * r.x, static_cast<float>(viewport.y + p.top + p.scale * top), p.scale * r.width,
           p.scale * (bottom - top)};
    const float left = std::max(v.x, viewport.x), right = std::min(v.x + v.width, viewport.x + viewport.width);
    const float vtop = std::max(v.y, viewport.y), vbottom = std::min(v.y + v.height, viewport.y + viewport.height);
    if (!(right > left) || !(vbottom > vtop))
        return;
    v = Rect{left, vtop, right - left, vbottom - vtop};
    if (!box) {
        box = v;
        return;
    }
    const float x0 = std::min(box->x, v.x), y0 = std::min(box->y, v.y);
    const float x1 = std::max(box->x + box->width, v.x + v.width), y1 = std::max(box->y + box->height, v.y + v.height);
    box = Rect{x0, y0, x1 - x0, y1 - y0};
}

// The rectangles of the selected bytes [s, e) on the visible lines of one field.
template <class Add>
void field_selection_rects(const Field& field, std::size_t s, std::size_t e, const VisibleRange& visible, Add&& add) {
    const auto lines = field.layout.lines();
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const text::Line& line = lines[li];
        const float top = field.origin_y + line.top, bottom = field.origin_y + line.bottom;
        if (bottom < visible.top || top > visible.bottom)
            continue;
        if (!(line.start < e && s < line.end))
            continue;
        // A line selected whole needs no cluster walk: its start and advance give the extent, plus
        // a fixed width that makes a selected hard break visible.
        if (s <= line.start && line.end <= e) {
            const float width = line.advance + (ends_with_hard_break(line) ? HARD_BREAK_WIDTH : 0);
            add(Rect{field.origin_x + line.x, top, width, bottom - top});
            continue;
        }
        std::optional<float> run_start;
        float x = 0;
        for (const LineCluster& c : line_clusters(field.layout, li)) {
            const bool inside = c.start < e && s < c.end;
            // A selected hard break counts as 5 wide whatever its own advance, in keeping with the
            // whole-line case above.
            const float advance = c.kind == text::ClusterKind::HardBreak && inside ? HARD_BREAK_WIDTH : c.x1 - c.x0;
            if (inside && !run_start)
                run_start = c.x0;
            if (!inside && run_start) {
                // Ends at the start of the first cluster outside, which is where the run stopped;
                // later selected clusters on the line open another run.
                add(Rect{field.origin_x + *run_start, top, c.x0 - *run_start, bottom - top});
                run_start.reset();
            }
            x = c.x0 + advance;
        }
        if (run_start)
            add(Rect{field.origin_x + *run_start, top, x - *run_start, bottom - top});
    }
}

std::size_t field_length(const Document& document, BlockId block, const SubTarget& sub) {
    const auto field = document.field(block, sub);
    return field ? field->length() : 0;
}

}  // namespace

std::optional<Rect> EditorView::selection_viewport_rect(const Document& document, const Selection& selection) const {
    if (TextPoint::same_place(selection.anchor, selection.focus))
        return std::nullopt;
    const auto [S, E] = selection.ordered(document);
    // A selection with one end in a note and the other outside has no common box.
    if (S.sub.in_note() != E.sub.in_note())
        return std::nullopt;
    const auto s_at = document.index_of(S.block), e_at = document.index_of(E.block);
    if (!s_at || !e_at)
        return std::nullopt;
    std::optional<Rect> box;
    for (const Placement& p : visible_blocks()) {
        const CachedBlockLayout* layout = layout_of(display_id_at(p.index));
        // Positions are compared through the source block, since a nested note's display id is
        // synthetic and stands for no block of the document.
        const BlockId block = source_block_at(p.index);
        const auto at = document.index_of(block);
        if (!layout || !at || *at < *s_at || *at > *e_at)
            continue;
        // The viewport's extent in block units: with top -200, scale 2 and a viewport 600 high,
        // 100 to 400 is visible.
        VisibleRange visible{static_cast<float>(-p.top / p.scale), static_cast<float>((viewport_.height - p.top) / p.scale)};
        if (p.clipped) {
            visible.top = std::max(visible.top, p.y_from);
            // Lines that only touch the visible range are kept, so without the 0.01 a line
            // starting exactly at y_to would count for this piece as well as for the next.
            visible.bottom = std::min(visible.bottom, p.y_to - 0.01f);
        }
        auto add = [&](Rect r) { add_clipped_rect(box, r, visible, p, viewport_); };

        if (layout->fields.empty()) {
            // A block without fields shows a strip at its left, but only when the selection
            // reaches beyond that block.
            if (!(S.block == block && E.block == block))
                add(Rect{0, 0, ATOMIC_STRIP, layout->height});
            continue;
        }
        const auto* sc = std::get_if<SubTarget::TableCell>(&S.sub.value);
        const auto* ec = std::get_if<SubTarget::TableCell>(&E.sub.value);
        // Two different cells of one table select the cell rectangle between them, whichever comes
        // first: ends at row 2, column 1 and row 0, column 3 cover rows 0–2 and columns 1–3, each
        // cell with its whole box.
        if (sc && ec && S.block == block && E.block == block && S.sub != E.sub) {
            const auto [r0, r1] = std::minmax(sc->row, ec->row);
            const auto [c0, c1] = std::minmax(sc->col, ec->col);
            for (const Field& f : layout->fields)
                if (const auto* cell = std::get_if<SubTarget::TableCell>(&f.sub.value))
                    if (cell->row >= r0 && cell->row <= r1 && cell->col >= c0 && cell->col <= c1)
                        add(Rect{f.box.x, f.box.y, f.box.w, f.box.h});
            continue;
        }
        // Fields meeting the visible range, by their box tops and bottoms.
        const auto begin = std::partition_point(layout->fields.begin(), layout->fields.end(),
                                                [&](const Field& f) { return f.box.y + f.box.h < visible.top; });
        // The binary search needs box bottoms in ascending order and this stop needs box tops in
        // order; a field out of order could be missed.
        for (auto it = begin; it != layout->fields.end() && it->box.y <= visible.bottom; ++it) {
            const Field& f = *it;
            if (f.sub.in_note() != S.sub.in_note())
                continue;
            if (block == S.block && f.sub < S.sub)
                continue;
            if (block == E.block && E.sub < f.sub)
                continue;
            const bool is_s = block == S.block && f.sub == S.sub, is_e = block == E.block && f.sub == E.sub;
            const std::size_t from = is_s ? S.offset : 0;
            const std::size_t to = is_e ? E.offset : field_length(document, block, f.sub);
            field_selection_rects(f, from, to, visible, add);
            // Where the selection goes on past this field, a small marker at the text's end stands
            // for that, which also gives an empty field a visible extent.
            if (!is_e) {
                const std::size_t end = f.layout.text().size();
                const text::CaretGeometry g = f.layout.caret(text::Cursor{end, text::Affinity::Upstream});
                add(Rect{f.origin_x + g.x, f.origin_y + g.top, END_MARKER_WIDTH,
                         std::max(g.bottom - g.top, END_MARKER_MIN_HEIGHT)});
            }
        }
    }
    return box;
}

namespace {

// Walks the bands of the candidate ranges on one line, calling band(range index, x0, x1).
template <class Band>
void line_bands(const Field& field, std::size_t li, std::span<const std::pair<std::size_t, std::size_t>> ranges,
                std::size_t first_range, Band&& band) {
    std::optional<std::size_t> current;
    float from = 0, x = 0;
    auto close = [&] {
        // Closing does nothing without an open band, and a band of no width is not reported.
        if (current && x - from > 0)
            band(*current, field.origin_x + from, field.origin_x + x);
        current.reset();
    };
    for (const LineCluster& c : line_clusters(field.layout, li)) {
        std::optional<std::size_t> owner;
        if (c.kind != text::ClusterKind::HardBreak)
            for (std::size_t r = first_range; r < ranges.size() && ranges[r].first < c.end; ++r)
                if (c.start < ranges[r].second && ranges[r].first < c.end) {
                    owner = r;
                    break;
                }
        // A change of owner closes the band even when another range follows directly: with
        // clusters 10 wide and one byte each, [0, 3) and [3, 6) give bands 0–30 and 30–60.
        if (owner != current) {
            x = c.x0;
            close();
            if (owner) {
                current = owner;
                from = c.x0;
            }
        }
        x = c.x1;
    }
    close();
}

float band_y(const Field& field, const text::Line& line) {
    const float line_height = line.bottom - line.top;
    return field.origin_y + line.baseline + std::clamp(0.11f * line_height, 2.25f, 4.5f) - 2;
}

}  // namespace

std::size_t EditorView::range_rects(const Field& field, std::size_t first_line, std::size_t end_line,
                                    std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                    std::vector<std::vector<RangeBand>>& out) {
    // Only grows and keeps what is there, so several calls can add bands to one table; a caller
    // wanting fresh bands must clear it first.
    out.resize(std::max(out.size(), ranges.size()));
    const auto lines = field.layout.lines();
    end_line = std::min(end_line, lines.size());
    std::size_t first_range = 0, counted = 0;
    for (std::size_t li = first_line; li < end_line; ++li) {
        const text::Line& line = lines[li];
        // A range that continues from the line before stays a candidate: [5, 12) is kept for a
        // line starting at 10 and dropped for one starting at 12.
        while (first_range < ranges.size() && ranges[first_range].second <= line.start)
            ++first_range;
        if (first_range >= ranges.size() || ranges[first_range].first >= line.end)
            continue;
        // Counts the lines whose bytes meet a range, even if no band comes of it.
        ++counted;
        const float y = band_y(field, line);
        line_bands(field, li, ranges, first_range, [&](std::size_t r, float x0, float x1) {
            out[r].push_back(RangeBand{li, x0, y, x1 - x0, BAND_HEIGHT});
        });
    }
    return counted;
}

std::optional<RangeHit> EditorView::range_at_point(const Field& field, std::size_t first_line, std::size_t end_line,
                                                   std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                                   float line_top, float x, float y) {
    const auto lines = field.layout.lines();
    end_line = std::min(end_line, lines.size());
    std::optional<RangeHit> hit;
    std::size_t first_range = 0;
    for (std::size_t li = first_line; li < end_line && !hit; ++li) {
        const text::Line& line = lines[li];
        while (first_range < ranges.size() && ranges[first_range].second <= line.start)
            ++first_range;
        if (first_range >= ranges.size() || ranges[first_range].first >= line.end)
            continue;
        // The band can hang below the line's bottom, so the hit area reaches down to whichever is
        // lower.
        const float bottom = std::max(field.origin_y + line.bottom, band_y(field, line) + BAND_HEIGHT);
        line_bands(field, li, ranges, first_range, [&](std::size_t r, float x0, float x1) {
            // With the tolerance, two neighbouring bands can both contain the point; the first in
            // visual order wins.
            if (hit)
                return;
            if (x0 - RANGE_TOLERANCE <= x && x <= x1 + RANGE_TOLERANCE && line_top - RANGE_TOLERANCE <= y &&
                y <= bottom + RANGE_TOLERANCE)
                hit = RangeHit{r, x0, line_top, x1 - x0, bottom - line_top};
        });
    }
    return hit;
}

std::vector<std::pair<SubTarget, std::size_t>> EditorView::block_points(BlockId block, const Selection& selection) const {
    std::vector<std::pair<SubTarget, std::size_t>> out;
    if (selection.focus.block == block)
        out.emplace_back(selection.focus.sub, selection.focus.offset);
    // For a bare caret both ends are one place, which is listed once.
    if (selection.anchor.block == block && !TextPoint::same_place(selection.anchor, selection.focus))
        out.emplace_back(selection.anchor.sub, selection.anchor.offset);
    if (preedit_ && preedit_->block == block)
        out.emplace_back(preedit_->sub, preedit_->offset);
    return out;
}

bool points_in_range(const std::vector<std::pair<SubTarget, std::size_t>>& points, const SubTarget& sub, std::size_t start,
                     std::size_t end) {
    // Both ends are inclusive, so a caret at 5 touches a range 5–8 as well as a range 2–5.
    return std::any_of(points.begin(), points.end(),
                       [&](const auto& p) { return p.first == sub && start <= p.second && p.second <= end; });
}

}  // namespace morv
