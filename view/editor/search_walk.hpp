// The search matches of one block that can show in a block-local band, found by offset: the
// fields overlapping the band by binary search over their boxes, each field's visible lines by
// binary search over the line positions, and the matches reaching into those lines by binary
// search over the block's matches ordered by (field index, byte offset). The scene's search and
// selection passes walk a block this way, so a frame costs what it shows and not what matched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "core/model/block_kind.hpp"
#include "view/editor/line_walk.hpp"
#include "view/editor/view_state.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {

// The lines of a field whose vertical extent, moved by the field's text origin, touches the
// band [top, bottom] (edges included), as [first, end); empty when none does.
inline std::pair<std::size_t, std::size_t> lines_touching(const Field& field, float top, float bottom) {
    const auto lines = field.layout.lines();
    if (!lines.empty() && field.origin_y + lines.front().bottom >= top && field.origin_y + lines.back().top <= bottom)
        return {0, lines.size()};  // the whole field is in the band
    const auto first = std::partition_point(lines.begin(), lines.end(),
                                            [&](const text::Line& l) { return field.origin_y + l.bottom < top; });
    const auto end = std::partition_point(first, lines.end(),
                                          [&](const text::Line& l) { return field.origin_y + l.top <= bottom; });
    return {static_cast<std::size_t>(first - lines.begin()), static_cast<std::size_t>(end - lines.begin())};
}

// The fields of a layout whose box touches the band [top, bottom] (edges included), as
// [first, end). Fields are ordered by their boxes, the cells of a table row sharing one box
// height, so both ends are binary searches.
inline std::pair<std::size_t, std::size_t> fields_touching(std::span<const Field> fields, float top, float bottom) {
    const auto first = std::partition_point(fields.begin(), fields.end(),
                                            [&](const Field& f) { return f.box.y + f.box.h < top; });
    const auto end = std::partition_point(first, fields.end(), [&](const Field& f) { return f.box.y <= bottom; });
    return {static_cast<std::size_t>(first - fields.begin()), static_cast<std::size_t>(end - fields.begin())};
}

// The first element of [begin, end) for which `before` is false, `before` being true on a prefix:
// probed 1, 2, 4, … elements from `begin` and then halved, so a step over k elements costs about
// 2 log k tests however long the list is.
template <class It, class Before>
It gallop(It begin, It end, Before&& before) {
    std::ptrdiff_t step = 1;
    It low = begin;
    while (end - low > step && before(*(low + step - 1))) {
        low += step;
        step *= 2;
    }
    return std::partition_point(low, low + std::min(step, end - low), before);
}

// For each field of `layout` touching [top, bottom] whose touching lines [l0, l1) some matches of
// the block's range [first, end) reach into: visit(field, l0, l1, m0, m1), those matches being
// [m0, m1) of `search.matches`, in field order. Fields whose sub-target names no field of `kind`
// are passed over; the visitor skips matches with an empty range or one past the field's text.
template <class Visit>
void for_each_visible_match(const SearchHighlights& search, const BlockKind& kind, const CachedBlockLayout& layout,
                            std::size_t first, std::size_t end, float top, float bottom, Visit&& visit) {
    const auto matches_begin = search.matches.begin() + static_cast<std::ptrdiff_t>(first);
    const auto matches_end = search.matches.begin() + static_cast<std::ptrdiff_t>(end);
    auto field_of = [&](const search::SearchMatch& m) { return kind.sub_index(m.sub).value_or(SIZE_MAX); };
    const auto [f0, f1] = fields_touching(layout.fields, top, bottom);
    auto cursor = matches_begin;
    std::optional<std::size_t> previous;
    for (std::size_t fi = f0; fi < f1; ++fi) {
        const Field& field = layout.fields[fi];
        const auto index = kind.sub_index(field.sub);
        if (!index)
            continue;
        // Fields follow their index order; should one not, its matches lie behind the cursor.
        if (previous && *index < *previous)
            cursor = matches_begin;
        previous = index;
        const auto [l0, l1] = lines_touching(field, top, bottom);
        if (l0 >= l1)
            continue;
        const auto lines = field.layout.lines();
        const std::size_t text_start = lines[l0].start, text_end = lines[l1 - 1].end;
        // A match of this very field is told by its sub-target alone, without working out its
        // index.
        const auto m0 = gallop(cursor, matches_end, [&](const search::SearchMatch& x) {
            return x.sub == field.sub ? x.range.end <= text_start : field_of(x) < *index;
        });
        const auto m1 = gallop(m0, matches_end, [&](const search::SearchMatch& x) {
            return x.sub == field.sub && x.range.start < text_end;
        });
        // Later fields have higher indices: their matches lie after these.
        cursor = m1;
        if (m0 != m1)
            visit(field, l0, l1, static_cast<std::size_t>(m0 - search.matches.begin()),
                  static_cast<std::size_t>(m1 - search.matches.begin()));
    }
}

// The highlight rectangles of the matches [m0, m1) (disjoint, ordered by offset) on the lines
// [l0, l1) of a field, in block-local points: per line, one walk over its clusters, and one
// rectangle per stretch of consecutive clusters inside the same match; a line break inside a
// match counts `break_width`. add(rect, match index).
template <class Add>
void match_rects(const SearchHighlights& search, const Field& field, std::size_t l0, std::size_t l1, std::size_t m0,
                 std::size_t m1, float break_width, Add&& add) {
    const auto lines = field.layout.lines();
    const std::size_t text_size = field.layout.text().size();
    const auto begin = search.matches.begin() + static_cast<std::ptrdiff_t>(m0);
    const auto end = search.matches.begin() + static_cast<std::ptrdiff_t>(m1);
    for (std::size_t li = l0; li < l1; ++li) {
        const text::Line& line = lines[li];
        const auto a = std::partition_point(begin, end, [&](const search::SearchMatch& m) { return m.range.end <= line.start; });
        const auto b = std::partition_point(a, end, [&](const search::SearchMatch& m) { return m.range.start < line.end; });
        if (a == b)
            continue;
        // The match holding the byte range [s, e), if any; most lines hold only one.
        auto holding = [&](std::size_t s, std::size_t e) -> std::optional<std::size_t> {
            const auto after = b - a == 1 ? (a->range.start < e ? b : a)
                                          : std::partition_point(a, b, [&](const search::SearchMatch& m) {
                                                return m.range.start < e;
                                            });
            if (after == a)
                return std::nullopt;
            const search::SearchMatch& m = *(after - 1);
            if (m.range.start >= m.range.end || m.range.end > text_size || !(s < m.range.end))
                return std::nullopt;
            return static_cast<std::size_t>((after - 1) - search.matches.begin());
        };
        const float top = field.origin_y + line.top, height = line.bottom - line.top;
        std::optional<std::size_t> current;
        float start = 0, stop = 0;
        for_each_line_cluster(field.layout, li, [&](const LineCluster& c) {
            const auto m = holding(c.start, c.end);
            if (m != current && current)
                add(Rect{field.origin_x + start, top, stop - start, height}, *current);
            if (m != current)
                start = c.x0;
            current = m;
            if (m)
                stop = c.x0 + (c.kind == text::ClusterKind::HardBreak ? break_width : c.x1 - c.x0);
        });
        if (current)
            add(Rect{field.origin_x + start, top, stop - start, height}, *current);
    }
}

}  // namespace morv
