// The editing overlays of a frame, in their paint order.
#include "view/scene/overlays.hpp"

#include <algorithm>
#include <cmath>

#include "view/editor/line_walk.hpp"
#include "view/editor/search_walk.hpp"
#include "view/scene/page_sheets.hpp"
#include "view/scene/spell_waves.hpp"

namespace morv {

namespace {

// Width in points shown for a selected hard break and for a field without text, which would
// otherwise have nothing to highlight.
constexpr float LINE_BREAK_WIDTH = 5;
// Width in points of the bar that stands for a selected block without any fields.
constexpr float ATOMIC_BAR = 12;

// The kinds scene_block_extent measures as a whole. For any other kind it returns nothing, and
// focus_mark then draws nothing.
bool is_atomic(const BlockKind& kind) {
    return kind.is<BlockKind::ThematicBreak>() || kind.is<BlockKind::Image>() || kind.is<BlockKind::FencedEmbed>() ||
           kind.is<BlockKind::MathBlock>();
}

std::uint16_t px_radius(double r, double s) { return scaled_radius(r, s); }

// A window-point rectangle as an instance relative to the viewport's pixel origin.
gpu::Instance window_rect(const Rect& viewport, float s, Rect r, std::uint16_t radius, Color c,
                          gpu::InstanceKind kind = gpu::InstanceKind::Rect) {
    gpu::Instance i = rect_instance(r.x, r.y, r.width, r.height, s, radius, c, kind);
    // Snapping is done on window coordinates and the origin comes off afterwards, so the shift
    // cannot change the size the rounding gave. At s = 1.5 a rectangle with x = 1 and width 1
    // covers pixels 2 to 3 and stays one pixel wide.
    const PixelOrigin o = pixel_origin(viewport, s);
    i.pos[0] -= static_cast<float>(o.x);
    i.pos[1] -= static_cast<float>(o.y);
    return i;
}

// Appends a block-local rectangle of one fragment, cut to its visible range.
void push_local(const FragmentPlacement& fragment, const LocalRange& range, std::vector<gpu::Instance>& out, float s,
                Rect r, double radius, Color c) {
    // The cut is made in block-local points, before scaling: a rectangle from 90 to 130 in a
    // visible range of 100 to 200 keeps 100 to 130. The radius is applied to what is left, so a
    // cut edge gets rounded corners too.
    const float top = std::max(r.y, range.top), bottom = std::min(r.y + r.height, range.bottom);
    // The comparisons are negated so that NaN fails them as well. Without this exit an empty
    // rectangle would still show, because snapped_rect makes each side at least one pixel.
    if (!(bottom > top) || !(r.width > 0) || !finite_box(r.x, top, r.width, bottom - top))
        return;
    // Local points pass through the fragment's own scale and then the display scale; the radius
    // has to use the same product.
    const float k = fragment.placement.scale * s;
    push_clipped_instance(fragment, out, rect_instance(r.x, top, r.width, bottom - top, k, px_radius(radius, k), c));
}

// The rectangles of the selected bytes [from, to) on the lines [l0, l1) of a field: one per
// stretch of consecutive selected clusters, a selected line break counting 5 points.
template <class Add>
void stretch_rects(const Field& field, std::size_t from, std::size_t to, std::size_t l0, std::size_t l1, Add&& add) {
    const auto lines = field.layout.lines();
    for (std::size_t li = l0; li < l1; ++li) {
        const text::Line& line = lines[li];
        // Both ranges are half open: a selection of [5, 9) leaves out a line that starts at 9.
        if (!(line.start < to && from < line.end))
            continue;
        const float top = field.origin_y + line.top, bottom = field.origin_y + line.bottom;
        std::optional<float> start;
        float end = 0;
        // `start` holds the left edge of the open stretch and `end` moves with each selected
        // cluster. An unselected cluster closes the stretch, so selected, selected, unselected,
        // selected gives two rectangles on one line.
        for_each_line_cluster(field.layout, li, [&](const LineCluster& c) {
            const bool selected = c.start < to && from < c.end;
            if (selected) {
                if (!start)
                    start = c.x0;
                // A hard break is measured from its own left edge with the fixed width, whatever
                // extent the layout gave it.
                end = c.x0 + (c.kind == text::ClusterKind::HardBreak ? LINE_BREAK_WIDTH : c.x1 - c.x0);
            } else if (start) {
                add(Rect{field.origin_x + *start, top, end - *start, bottom - top});
                start.reset();
            }
        });
        // A stretch that reaches the end of the line has met no unselected cluster to close it.
        if (start)
            add(Rect{field.origin_x + *start, top, end - *start, bottom - top});
    }
}

// The same on the lines of the field that touch the visible range; a field without text shows
// a line break's width at its origin.
template <class Add>
void stretch_rects(const Field& field, std::size_t from, std::size_t to, const LocalRange& range, Add&& add) {
    const auto lines = field.layout.lines();
    // `from` and `to` are ignored here, so the caller decides whether an empty field is selected
    // at all. A layout without lines gives height 0, which push_local drops.
    if (field.layout.text().empty()) {
        const float h = lines.empty() ? 0 : lines[0].bottom - lines[0].top;
        add(Rect{field.origin_x, field.origin_y + (lines.empty() ? 0 : lines[0].top), LINE_BREAK_WIDTH, h});
        return;
    }
    const auto [l0, l1] = lines_touching(field, range.top, range.bottom);
    stretch_rects(field, from, to, l0, l1, add);
}

// A field the document does not have counts as length 0. The selection code then sees an empty
// interval and skips it, unless the laid-out field has no text either.
std::size_t field_length(const Document& document, BlockId block, const SubTarget& sub) {
    const auto field = document.field(block, sub);
    return field ? field->length() : 0;
}

const TextPoint* cell_of(const TextPoint& p) { return p.sub.is<SubTarget::TableCell>() ? &p : nullptr; }

// Two ends inside the same cell are not a cell range. They fall through to the text selection,
// which highlights characters instead of whole cells.
bool is_cell_range(const Selection& selection) {
    return cell_of(selection.anchor) && cell_of(selection.focus) && selection.anchor.block == selection.focus.block &&
           selection.anchor.sub != selection.focus.sub;
}

}  // namespace

// Measures the atomic block under a collapsed selection, in viewport coordinates, for focus_mark
// and over_glyphs. Both read the kind to tell a rule from a box, and both must accept nothing: the
// block may be of another kind, not displayed, not laid out, or without a matching decoration.
std::optional<BlockExtent> scene_block_extent(const EditorView& view, const Document& document, const Selection& selection) {
    if (!TextPoint::same_place(selection.anchor, selection.focus))
        return std::nullopt;
    const Block* block = document.block(selection.focus.block);
    if (!block || !is_atomic(block->kind))
        return std::nullopt;
    const auto index = view.display_index_of(selection.focus);
    const CachedBlockLayout* layout = index ? view.layout_of(view.display_id_at(*index)) : nullptr;
    if (!layout)
        return std::nullopt;
    BlockExtent extent;
    Rect local;
    if (layout->math) {
        local = layout->math->box;
        extent.radius = 8;
    } else {
        const bool rule = block->kind.is<BlockKind::ThematicBreak>();
        // A thematic break is measured by its first decoration above the text, the other kinds by
        // their first one under it. The order and layer in which the layout lists decorations
        // therefore decide what gets marked.
        const auto d = std::find_if(layout->decorations.begin(), layout->decorations.end(),
                                    [&](const Decoration& x) { return x.above_text == rule; });
        if (d == layout->decorations.end())
            return std::nullopt;
        local = Rect{d->x, d->y, d->w, d->h};
        extent.kind = rule ? BlockExtent::Kind::Rule : BlockExtent::Kind::Box;
        extent.radius = d->radius;
    }
    const auto rect = view.local_rect_to_viewport(*index, local);
    if (!rect)
        return std::nullopt;
    extent.rect = *rect;
    return extent;
}

void SceneOverlays::focus_mark(std::vector<gpu::Instance>& out) {
    if (!frame.show_focus)
        return;
    const auto extent = scene_block_extent(view, document, selection);
    if (!extent)
        return;
    const Rect& r = extent->rect;
    // A rule gets a pill 14 points high centred on its middle and reaching 6 points past each end.
    // With y = 100 and height 2 the pill runs from 94 to 108, and its radius of 7 is half its
    // height. over_glyphs draws the rule again in accent colour.
    if (extent->kind == BlockExtent::Kind::Rule) {
        out.push_back(window_rect(view.viewport(), s, Rect{r.x - 6, r.y + r.height / 2 - 7, r.width + 12, 14},
                                  px_radius(7, s), with_alpha(palette.accent, 0x30)));
        return;
    }
    // The box grows by 1.5 points on each side and its radius by the same amount, so the corners
    // stay concentric with the block's. Blocks listed in figure_indices use the BackdropRect kind
    // instead of Rect.
    const auto index = view.display_index_of(selection.focus);
    const bool figure = index && std::find(frame.figure_indices.begin(), frame.figure_indices.end(), *index) !=
                                     frame.figure_indices.end();
    out.push_back(window_rect(view.viewport(), s, Rect{r.x - 1.5f, r.y - 1.5f, r.width + 3, r.height + 3},
                              px_radius(extent->radius + 1.5, s), with_alpha(palette.accent, 0xb8),
                              figure ? gpu::InstanceKind::BackdropRect : gpu::InstanceKind::Rect));
}

// Appends, in this order, the note flash, the selection, search hits, spelling waves and the
// formula host. The loops pair fragments[i] with ranges[i], so the two lists must stay parallel.
void SceneOverlays::between_base_and_fill(std::vector<gpu::Instance>& out) {
    // The flash of a footnote card.
    if (const auto& flash = view.flash()) {
        // Capped before the cast, since converting a float above 255 to a byte is undefined. A
        // flash value of 1 gives alpha 32.
        const auto alpha = static_cast<std::uint8_t>(std::min(std::round(flash->second * 32), 255.f));
        // Notes take the last places of the height index. With 40 entries of which 3 are notes,
        // the first note is at 37 and index 38 is note entry 1.
        const std::size_t first_note = view.height_index().len() - view.notes().entries.size();
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            const std::size_t index = fragments[i].placement.index;
            // The comparison with first_note has to come first: these are unsigned, and the
            // subtraction would wrap for an ordinary block.
            if (index < first_note || !(view.notes().entries[index - first_note].target == flash->first))
                continue;
            const CachedBlockLayout* layout = view.layout_of(view.display_id_at(index));
            if (layout && layout->note_card)
                push_local(fragments[i], ranges[i], out, s, *layout->note_card, 7, with_alpha(palette.accent, alpha));
        }
    }

    // The selection: a range of cells, or text.
    if (is_cell_range(selection) && view.display_index_of(selection.focus)) {
        // is_cell_range has already established that both ends are table cells, so neither pointer
        // is null.
        const auto* a = selection.anchor.sub.as<SubTarget::TableCell>();
        const auto* b = selection.focus.sub.as<SubTarget::TableCell>();
        // Sorting the corners makes the direction of the drag irrelevant: anchor (3, 1) and focus
        // (1, 2) select rows 1 to 3 and columns 1 to 2. minmax returns references here, and they
        // point into the selection, which outlives this block.
        const auto [r0, r1] = std::minmax(a->row, b->row);
        const auto [c0, c1] = std::minmax(a->col, b->col);
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            if (view.source_block_at(fragments[i].placement.index) != selection.focus.block)
                continue;
            for (const Field& field : view.layout_of(view.display_id_at(fragments[i].placement.index))->fields)
                if (const auto* cell = field.sub.as<SubTarget::TableCell>())
                    if (cell->row >= r0 && cell->row <= r1 && cell->col >= c0 && cell->col <= c1)
                        push_local(fragments[i], ranges[i], out, s, Rect{field.box.x, field.box.y, field.box.w, field.box.h},
                                   0, with_alpha(palette.accent, 0x30));
        }
    } else if (!TextPoint::same_place(selection.anchor, selection.focus)) {
        // From here on S is the earlier end and E the later one, whichever was the anchor.
        const auto [S, E] = selection.ordered(document);
        const auto s_at = document.index_of(S.block), e_at = document.index_of(E.block);
        // A selection with one end in a note and the other in the body draws nothing, nor does one
        // whose end block is no longer in the document.
        if (S.sub.in_note() == E.sub.in_note() && s_at && e_at) {
            for (std::size_t i = 0; i < fragments.size(); ++i) {
                const BlockId block = view.source_block_at(fragments[i].placement.index);
                const auto at = document.index_of(block);
                const CachedBlockLayout* layout = view.layout_of(view.display_id_at(fragments[i].placement.index));
                // Compared by document position and inclusive at both ends, so the blocks of S and
                // E are handled here as well.
                if (!at || *at < *s_at || *at > *e_at || !layout)
                    continue;
                auto add = [&](Rect r) { push_local(fragments[i], ranges[i], out, s, r, 0, palette.selection); };
                if (layout->fields.empty()) {
                    // A block without fields shows a bar along its visible height when the
                    // selection passes through or ends in it. When both ends lie in this block
                    // there is no bar.
                    if (!(block == S.block && block == E.block))
                        add(Rect{0, std::max(ranges[i].top, 0.f), ATOMIC_BAR,
                                 std::min(ranges[i].bottom, layout->height) - std::max(ranges[i].top, 0.f)});
                    continue;
                }
                const auto [f0, f1] = fields_touching(layout->fields, ranges[i].top, ranges[i].bottom);
                for (std::size_t fi = f0; fi < f1; ++fi) {
                    const Field& field = layout->fields[fi];
                    // In the first block the fields before S are left out, in the last block the
                    // fields after E. When both ends share a block, both tests apply. This relies
                    // on the order of sub-targets matching the order of the fields.
                    if (field.sub.in_note() != S.sub.in_note() || (block == S.block && field.sub < S.sub) ||
                        (block == E.block && E.sub < field.sub))
                        continue;
                    // Just the fields that hold an end are cut. With S at offset 4 of a field of
                    // length 10 and E in a later block, that field gets [4, 10) and the fields
                    // between get their full length.
                    const bool is_s = block == S.block && field.sub == S.sub, is_e = block == E.block && field.sub == E.sub;
                    const std::size_t from = is_s ? S.offset : 0;
                    const std::size_t to = is_e ? E.offset : field_length(document, block, field.sub);
                    // An empty interval is skipped, except in a field without text: that one goes
                    // on so stretch_rects can show its fixed-width mark.
                    if (from >= to && !field.layout.text().empty())
                        continue;
                    stretch_rects(field, from, to, ranges[i], add);
                }
            }
        }
    }

    // Search hits.
    const SearchHighlights& search = view.search();
    // search.ranges maps a block to a half-open interval of positions in search.matches, so each
    // fragment looks up its own hits without scanning the whole list.
    if (!search.matches.empty()) {
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            const BlockId block = view.source_block_at(fragments[i].placement.index);
            const auto it = search.ranges.find(block);
            const CachedBlockLayout* layout = view.layout_of(view.display_id_at(fragments[i].placement.index));
            if (it == search.ranges.end() || !layout)
                continue;
            const auto [first, end] = it->second;
            auto colour = [&](bool active) { return active ? palette.find_active : palette.find; };
            // Hits in a formula are not placed one by one: the whole box is tinted once. It takes
            // the active colour if the active match is among the block's own, as 6 is in [4, 7).
            if (layout->math) {
                const bool active = search.active && *search.active >= first && *search.active < end;
                push_local(fragments[i], ranges[i], out, s, layout->math->box, 2, colour(active));
                continue;
            }
            const Block* source = document.block(block);
            // The interval is checked against the match list before the walk is given positions in
            // it.
            if (!source || end > search.matches.size() || first > end)
                continue;
            for_each_visible_match(search, source->kind, *layout, first, end, ranges[i].top, ranges[i].bottom,
                                   [&](const Field& field, std::size_t l0, std::size_t l1, std::size_t m0, std::size_t m1) {
                                       match_rects(search, field, l0, l1, m0, m1, LINE_BREAK_WIDTH, [&](Rect r, std::size_t m) {
                                           // An empty `active` compares unequal to any position,
                                           // so without an active match all hits take the ordinary
                                           // colour.
                                           push_local(fragments[i], ranges[i], out, s, r, 2, colour(search.active == m));
                                       });
                                   });
        }
    }

    // Spelling waves.
    if (view.spelling().enabled && !view.spelling().results.empty()) {
        const auto focus_index = view.display_index_of(selection.focus);
        // Without a displayed focus block nothing is faded, even in Focus Mode. This test also
        // guards the dereference of focus_index in the loop.
        const bool dimming = view.focus_mode() && focus_index.has_value();
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            const float k = fragments[i].placement.scale * s;
            const bool faded = dimming && fragments[i].placement.index != *focus_index;
            // The style is made per fragment because both the scale and the fading can differ from
            // one to the next.
            const WaveStyle style = wave_style(k, palette.spell_error, palette.paper, faded);
            spell_waves(view, document, selection, fragments[i], ranges[i].top, ranges[i].bottom, style, out);
        }
    }

    // The formula being edited.
    if (const auto& host = view.math_host()) {
        if (const auto rect = view.active_math_host_rect(document, *host)) {
            // A whole-block formula keeps its rectangle; any other host grows by 3 points at the
            // sides and 1.5 at top and bottom. A 40 by 20 rectangle at (100, 50) becomes 46 by 23
            // at (97, 48.5).
            const bool block = std::holds_alternative<BlockId>(host->value);
            const float r = block ? 8.f : 5.f, q = block ? 0.f : 3.f;
            const Rect outer{rect->x - q, rect->y - q / 2, rect->width + 2 * q, rect->height + q};
            const Rect inner{outer.x + 1, outer.y + 1, std::max(outer.width - 2, 0.f), std::max(outer.height - 2, 0.f)};
            // The three pushes depend on their order: an accent rectangle, then paper inset by one
            // point, then a light accent tint. The paper hides the middle of the first, leaving a
            // one-point border.
            out.push_back(window_rect(view.viewport(), s, outer, px_radius(r, s), with_alpha(palette.accent, 0x94)));
            out.push_back(window_rect(view.viewport(), s, inner, px_radius(std::max(r - 1, 0.f), s), palette.paper));
            out.push_back(window_rect(view.viewport(), s, inner, px_radius(std::max(r - 1, 0.f), s),
                                      with_alpha(palette.accent, 0x1c)));
        }
    }
}

// Appends the lines that belong above the block's fills but below its text: the cell range
// outline, the column-resize guide and the boxes of selected preedit marks.
void SceneOverlays::between_fill_and_glyphs(std::vector<gpu::Instance>& out) {
    // The outline of a range of cells and of the focus cell.
    if (is_cell_range(selection) && view.display_index_of(selection.focus)) {
        const auto* a = selection.anchor.sub.as<SubTarget::TableCell>();
        const auto* b = selection.focus.sub.as<SubTarget::TableCell>();
        const auto [r0, r1] = std::minmax(a->row, b->row);
        const auto [c0, c1] = std::minmax(a->col, b->col);
        for (std::size_t i = 0; i < fragments.size(); ++i) {
            if (view.source_block_at(fragments[i].placement.index) != selection.focus.block)
                continue;
            const CachedBlockLayout* layout = view.layout_of(view.display_id_at(fragments[i].placement.index));
            std::optional<Rect> box;
            bool first_row = false, last_row = false;
            const Field* focus_cell = nullptr;
            for (const Field& field : layout->fields) {
                const auto* cell = field.sub.as<SubTarget::TableCell>();
                if (!cell || cell->row < r0 || cell->row > r1 || cell->col < c0 || cell->col > c1)
                    continue;
                // Cells outside this fragment's range are left out, so a table spread over several
                // fragments gets a separate box in each. A cell that merely touches the range
                // still counts.
                if (field.box.y + field.box.h < ranges[i].top || field.box.y > ranges[i].bottom)
                    continue;
                const Rect r{field.box.x, field.box.y, field.box.w, field.box.h};
                if (!box) {
                    box = r;
                } else {
                    // All four bounds are taken before `box` is overwritten. Boxes of 50 by 20 at
                    // (0, 0) and (51, 21) join into 101 by 41 at (0, 0).
                    const float x0 = std::min(box->x, r.x), y0 = std::min(box->y, r.y);
                    const float x1 = std::max(box->x + box->width, r.x + r.width), y1 = std::max(box->y + box->height, r.y + r.height);
                    box = Rect{x0, y0, x1 - x0, y1 - y0};
                }
                // The top and bottom edges are drawn only where the range's first or last row was
                // seen, so the outline stays open where the table continues in another fragment.
                first_row |= cell->row == r0;
                last_row |= cell->row == r1;
                if (field.sub == selection.focus.sub)
                    focus_cell = &field;
            }
            if (!box)
                continue;
            // push_local multiplies by the fragment scale and s, so dividing by them here gives
            // two physical pixels at any display scale from 1 up. At s = 2 and fragment scale 1, d
            // is 1 point.
            const float d = 2 / (std::max(s, 1.f) * fragments[i].placement.scale);
            const Rect& x = *box;
            push_local(fragments[i], ranges[i], out, s, Rect{x.x, x.y, d, x.height + 1}, 0, palette.accent);
            // The outline reaches one point past the cell boxes on the right and at the bottom.
            // With x = 10, width 50 and d = 1 the left edge covers 10 to 11 and the right edge 60
            // to 61.
            push_local(fragments[i], ranges[i], out, s, Rect{x.x + x.width + 1 - d, x.y, d, x.height + 1}, 0, palette.accent);
            if (first_row)
                push_local(fragments[i], ranges[i], out, s, Rect{x.x, x.y, x.width + 1, d}, 0, palette.accent);
            if (last_row)
                push_local(fragments[i], ranges[i], out, s, Rect{x.x, x.y + x.height + 1 - d, x.width + 1, d}, 0, palette.accent);
            if (focus_cell) {
                const FieldBox& c = focus_cell->box;
                // The focus cell gets a second frame, inset by 2d from the same outer bounds and a
                // quarter as thick as that inset. A cell at 10 of width 50 with d = 1 gives a
                // frame from 12 to 59.
                const Rect in{c.x + 2 * d, c.y + 2 * d, c.w + 1 - 4 * d, c.h + 1 - 4 * d};
                const float t = d / 2;
                const Color edge = with_alpha(palette.accent, 0x90);
                push_local(fragments[i], ranges[i], out, s, Rect{in.x, in.y, in.width, t}, 0, edge);
                push_local(fragments[i], ranges[i], out, s, Rect{in.x, in.y + in.height - t, in.width, t}, 0, edge);
                push_local(fragments[i], ranges[i], out, s, Rect{in.x, in.y, t, in.height}, 0, edge);
                push_local(fragments[i], ranges[i], out, s, Rect{in.x + in.width - t, in.y, t, in.height}, 0, edge);
            }
        }
    }

    // The column-resize guide.
    if (const auto& border = view.tables().active_border) {
        const auto position = view.height_index().index_of(border->first.value);
        // `position` is part of the loop condition, so a table that is not in the height index
        // draws no guide.
        for (std::size_t i = 0; position && i < fragments.size(); ++i) {
            if (fragments[i].placement.index != *position)
                continue;
            const CachedBlockLayout* layout = view.layout_of(border->first);
            // The guide sits on the right edge of the column, which is edge number second + 1. A
            // border left over from a wider table fails this test and does not read past the
            // edges.
            if (!layout || !layout->table || border->second + 1 >= layout->table->edges.size())
                continue;
            const float f = fragments[i].placement.scale;
            const float top = std::max(ranges[i].top, 0.f), bottom = std::min(ranges[i].bottom, layout->table->grid_height);
            if (!(bottom > top))
                continue;
            // The guide is 2 / f wide and centred half a point past the edge. At f = 2 an edge at
            // 100 gives a guide from 100 to 101, which is 2 points wide once the fragment scale is
            // applied.
            const float x = layout->table->edges[border->second + 1] + 0.5f - 1 / f;
            push_local(fragments[i], ranges[i], out, s, Rect{x, top, 2 / f, bottom - top}, 0, palette.accent);
        }
    }

    // The boxes of the composition's selected clause.
    for (const PreeditMark& mark : view.preedit_marks(document))
        if (mark.selected && mark.box)
            out.push_back(window_rect(view.viewport(), s, *mark.box, px_radius(2, s), with_alpha(palette.accent, 0x30)));
}

// Appends what must stay visible on top of the text: preedit underlines, then the focused rule or
// the caret, then the scrollbar.
void SceneOverlays::over_glyphs(std::vector<gpu::Instance>& out) {
    for (const PreeditMark& mark : view.preedit_marks(document))
        out.push_back(window_rect(view.viewport(), s, mark.underline, 0, mark.selected ? palette.accent : palette.ink));

    const auto extent = frame.show_focus ? scene_block_extent(view, document, selection) : std::nullopt;
    // Repaints the rule as a two-point line at its middle, level with the centre of the pill from
    // focus_mark. A focused rule takes this branch and so never gets a caret.
    if (extent && extent->kind == BlockExtent::Kind::Rule) {
        const Rect& r = extent->rect;
        out.push_back(window_rect(view.viewport(), s, Rect{r.x, r.y + r.height / 2 - 1, r.width, 2}, px_radius(1, s),
                                  palette.accent));
    } else if (frame.show_focus && !view.focus_is_atomic(document, selection) &&
               TextPoint::same_place(selection.anchor, selection.focus)) {
        if (const auto caret = view.position_viewport_rect(document, selection)) {
            const Rect& v = view.viewport();
            // The caret is cut to the viewport before it becomes an instance. One that lies fully
            // outside ends with x1 <= x0 or y1 <= y0 and must be dropped here, since snapping
            // would otherwise turn it into a one-pixel sliver at the edge.
            const float x0 = std::max(caret->x, v.x), x1 = std::min(caret->x + caret->width, v.x + v.width);
            const float y0 = std::max(caret->y, v.y), y1 = std::min(caret->y + caret->height, v.y + v.height);
            if (x1 > x0 && y1 > y0)
                out.push_back(window_rect(v, s, Rect{x0, y0, x1 - x0, y1 - y0}, 0, palette.ink));
        }
    }

    if (const auto bar = view.scrollbar()) {
        const bool hover = view.scrollbar_hover();
        // The second rectangle is pushed after the first so that it lies on top, and hovering
        // raises the alpha of both.
        out.push_back(window_rect(view.viewport(), s, bar->first, px_radius(4, s),
                                  with_alpha(palette.border, hover ? 0x96 : 0x3c)));
        out.push_back(window_rect(view.viewport(), s, bar->second, px_radius(4, s),
                                  with_alpha(palette.muted, hover ? 0xd2 : 0x64)));
    }
}

}  // namespace morv
