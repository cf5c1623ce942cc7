// Search highlights: what the view keeps of the find bar's matches, and their rectangles on
// screen, at a cost bounded by what is visible rather than by the number of matches.
#include <algorithm>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/editor/line_walk.hpp"

namespace morv {

namespace {

// Turns stored match ranges into rectangles by narrowing in steps: the placed blocks, the fields
// of each block inside its visible band, the lines of each field, then the matches reaching those
// lines. The setters only replace search_; geometry is worked out on every call from the current
// placements and layouts, so scrolling needs no new search state. Everything is measured in
// block-local units and converted to viewport coordinates last. The table rectangle at the end
// uses the same layouts but does not touch search_.
constexpr float HARD_BREAK_WIDTH = 5;

}  // namespace

void EditorView::set_search_highlights(std::vector<search::SearchMatch> matches, std::optional<std::size_t> current) {
    search_ = block_index_ranges(std::move(matches), current);
}

// Moves only the active mark and leaves matches and ranges as they are, so stepping through
// results regroups nothing. An index at or past the match count clears the mark: with 5 matches, 4
// is kept and 5 becomes nullopt.
void EditorView::set_search_current(std::optional<std::size_t> current) {
    search_.active = current && *current < search_.matches.size() ? current : std::nullopt;
}

std::vector<SearchRect> EditorView::visible_search_rects(const Document& document) const {
    std::vector<SearchRect> out;
    if (search_.ranges.empty())
        return out;
    for (const Placement& p : visible_blocks()) {
        const CachedBlockLayout* layout = layout_of(display_id_at(p.index));
        // Ranges are keyed by the document's block, while layouts are looked up by display id, so
        // both ids are needed here.
        const BlockId block = source_block_at(p.index);
        const Block* source = document.block(block);
        if (!layout || !source)
            continue;
        const auto range = search_.ranges.find(block);
        if (range == search_.ranges.end())
            continue;
        const auto [first, end] = range->second;
        if (end > search_.matches.size() || first > end)
            fatal("search range inside the matches");
        // The viewport's edges in the block's own units. With p.top -300, scale 0.5 and a viewport
        // 800 high, the band runs from 600 to 2200.
        float top = static_cast<float>(-p.top / p.scale);
        float bottom = static_cast<float>((viewport_.height - p.top) / p.scale);
        if (p.clipped) {
            top = std::max(top, p.y_from);
            bottom = std::min(bottom, p.y_to - 0.01f);
        }
        auto push = [&](float x1, float x2, float y, float height, std::size_t match) {
            if (!(x2 - x1 > 0))
                return;
            // p.top counts from the viewport's top edge, so viewport_.y is added here; p.x is used
            // without viewport_.x because visible_blocks has already added it to the placements it
            // builds.
            out.push_back(SearchRect{Rect{p.x + p.scale * x1, static_cast<float>(viewport_.y + (p.top + p.scale * y)),
                                          p.scale * (x2 - x1), p.scale * height},
                                     search_.active == match});
        };
        // A math block is marked as a whole: one rectangle however many matches it has, active
        // when the active match is any of them.
        if (layout->math) {
            const Rect& box = layout->math->box;
            if (box.y + box.height > top && box.y < bottom)
                out.push_back(SearchRect{
                    Rect{p.x + p.scale * box.x, static_cast<float>(viewport_.y + (p.top + p.scale * box.y)),
                         p.scale * box.width, p.scale * box.height},
                    search_.active && *search_.active >= first && *search_.active < end});
            continue;
        }
        // Matches ordered by (field index, offset), as the search returned them.
        auto key = [&](const search::SearchMatch& m) {
            // A match whose sub-target names no field gets SIZE_MAX, so it sorts behind the real
            // fields and never equals one's index.
            return std::pair{source->kind.sub_index(m.sub).value_or(SIZE_MAX), m.range.start};
        };
        const auto matches_begin = search_.matches.begin() + static_cast<std::ptrdiff_t>(first);
        const auto matches_end = search_.matches.begin() + static_cast<std::ptrdiff_t>(end);
        const auto fields_begin = std::partition_point(layout->fields.begin(), layout->fields.end(),
                                                       [&](const Field& f) { return f.box.y + f.box.h <= top; });
        // Stopping at the first box that starts at or below the band is right only while fields
        // are ordered from top to bottom, which the binary search above needs as well.
        for (auto f = fields_begin; f != layout->fields.end() && f->box.y < bottom; ++f) {
            const auto index = source->kind.sub_index(f->sub);
            const auto lines = f->layout.lines();
            if (!index || lines.empty())
                continue;
            const float ftop = top - f->origin_y, fbottom = bottom - f->origin_y;
            auto first_below = [&](float y) {
                const auto it = std::partition_point(lines.begin(), lines.end(), [&](const text::Line& l) { return l.bottom <= y; });
                // Clamped to the last line, so l0 and l1 are both valid indices and l1 is
                // inclusive. The subtraction relies on the empty check above.
                return std::min(static_cast<std::size_t>(it - lines.begin()), lines.size() - 1);
            };
            const std::size_t l0 = first_below(ftop), l1 = first_below(fbottom);
            const std::size_t text_start = lines[l0].start, text_end = lines[l1].end;
            // The first match of this field reaching past the visible start, then on while they
            // start before the visible end.
            auto m = std::partition_point(matches_begin, matches_end, [&](const search::SearchMatch& x) {
                const auto k = key(x);
                // Ends are exclusive: with text_start 40, a match 35–40 is passed over and one at
                // 38–43 is kept. The test is true on a prefix only if the ends within a field rise
                // along with the starts.
                return k.first < *index || (k.first == *index && x.range.end <= text_start);
            });
            for (; m != matches_end && key(*m).first == *index && m->range.start < text_end; ++m) {
                const std::size_t s = m->range.start, e = m->range.end;
                // Counted from the start of the whole list, not of the block's range, because
                // search_.active is an index into that list.
                const std::size_t match = static_cast<std::size_t>(m - search_.matches.begin());
                if (s >= e || e > f->layout.text().size())
                    continue;
                for (std::size_t li = l0; li <= l1; ++li) {
                    const text::Line& line = lines[li];
                    if (!(line.start < e && s < line.end))
                        continue;
                    const float y = f->origin_y + line.top, h = line.bottom - line.top;
                    if (s <= line.start && line.end <= e) {
                        const float x1 = f->origin_x + line.x;
                        push(x1, x1 + line.advance + (ends_with_hard_break(line) ? HARD_BREAK_WIDTH : 0), y, h, match);
                        continue;
                    }
                    // Left edge of the open stretch of covered clusters. A cluster outside the
                    // match closes it, so a match whose clusters are not neighbours in walk order
                    // gets several rectangles on one line.
                    std::optional<float> run;
                    float x = 0;
                    for (const LineCluster& c : line_clusters(f->layout, li)) {
                        const bool inside = c.start < e && s < c.end;
                        if (inside && !run)
                            run = c.x0;
                        if (!inside && run) {
                            push(f->origin_x + *run, f->origin_x + c.x0, y, h, match);
                            run.reset();
                        }
                        // Remembers the right edge for a stretch that lasts to the end of the
                        // line. A covered hard break counts as HARD_BREAK_WIDTH instead of its own
                        // extent.
                        x = c.x0 + (inside && c.kind == text::ClusterKind::HardBreak ? HARD_BREAK_WIDTH : c.x1 - c.x0);
                    }
                    if (run)
                        push(f->origin_x + *run, f->origin_x + x, y, h, match);
                }
            }
        }
    }
    return out;
}

std::optional<Rect> EditorView::active_table_viewport_rect(const Document& document, const Selection& selection) const {
    const Block* block = document.block(selection.focus.block);
    const auto* table = block ? block->kind.as<BlockKind::Table>() : nullptr;
    if (!table)
        return std::nullopt;
    const auto index = display_index_of(selection.focus);
    const CachedBlockLayout* layout = index ? layout_of(display_id_at(*index)) : nullptr;
    if (!layout)
        return std::nullopt;
    const std::size_t c = table->data.columns(), n = layout->fields.size();
    // The last test covers a layout with fewer fields than one full row, where fields[c - 1] would
    // be out of bounds.
    if (c == 0 || n == 0 || c - 1 >= n)
        return std::nullopt;
    const FieldBox& a = layout->fields.front().box;
    const FieldBox& right = layout->fields[c - 1].box;
    const FieldBox& last = layout->fields.back().box;
    // Fields run row by row, so three corner cells are enough. With 3 columns and 4 rows, field 0
    // gives the origin, field 2 the right edge and field 11 the bottom.
    const Rect local{a.x, a.y, right.x + right.w - a.x, last.y + last.h - a.y};
    const auto rect = local_rect_to_viewport(*index, local);
    if (!rect)
        return std::nullopt;
    // Strict comparisons: a table that merely touches a viewport edge yields nothing.
    const bool overlaps = rect->x < viewport_.x + viewport_.width && rect->x + rect->width > viewport_.x &&
                          rect->y < viewport_.y + viewport_.height && rect->y + rect->height > viewport_.y;
    return overlaps ? rect : std::nullopt;
}

}  // namespace morv
