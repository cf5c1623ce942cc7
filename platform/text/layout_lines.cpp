// Line breaking, visual order, line metrics and alignment: from shaped items to lines and runs.
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "platform/text/detail/layout_internal.hpp"

namespace morv::text {

using namespace detail;

namespace {

// HarfBuzz positions are divided by 64, so the font's scale has to be 64 units to one layout unit:
// an ascender of 768 becomes 12. A null font yields all zeros.
FontMetrics metrics_of(hb_font_t* font) {
    FontMetrics m{};
    if (!font)
        return m;
    hb_font_extents_t e{};
    hb_font_get_h_extents(font, &e);
    m.ascent = e.ascender / 64.f;
    // HarfBuzz gives the descender as a negative distance below the baseline. The sign is flipped
    // so that ascent + descent is the height of the text: -256 becomes 4.
    m.descent = -e.descender / 64.f;
    m.leading = e.line_gap / 64.f;
    hb_position_t p = 0;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &p);
    m.underline_offset = p / 64.f;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &p);
    m.underline_thickness = p / 64.f;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &p);
    m.strikeout_offset = p / 64.f;
    hb_ot_metrics_get_position_with_fallback(font, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, &p);
    m.strikeout_thickness = p / 64.f;
    return m;
}

// A stretch of neighbouring clusters from one item at one level, with `to` exclusive. Reordering
// moves pieces whole; the clusters inside an odd-level piece are turned round later, when its run
// is written.
struct Piece {
    std::uint32_t item;
    std::uint32_t from, to;  // flattened cluster indices, logical order
    std::uint8_t level;
};

// Drafts are filled by position in `break_lines`, so the order of these fields matters. `trimmed`
// sums the advances before `hang_from` and `full` adds the trailing white space; neither counts a
// hard break.
struct LineDraft {
    std::uint32_t a, b;  // flattened cluster range
    BreakKind kind;
    std::vector<Piece> pieces;  // visual order
    float trimmed = 0, full = 0;
    std::uint8_t para_level = 0;
    std::uint32_t hang_from = 0;  // first trailing white-space cluster
};

}  // namespace

// Works in three passes: choose cluster ranges greedily, split and reorder each range into pieces,
// then write lines, runs, clusters and glyphs to `out`. Items, their clusters and `breaks` must be
// in logical order. `out.runs` and `out.lines` must start empty, because the span fix-up at the
// end pairs them by index with lists that start at zero.
void LayoutBuilder::Scratch::break_lines(Layout::Data& out, std::optional<float> width, Alignment alignment) {
    // All clusters in logical order.
    struct Flat {
        std::uint32_t item, index;
    };
    // One index across all items lets a line begin and end in the middle of an item and span
    // several.
    std::vector<Flat> flat;
    for (std::uint32_t i = 0; i < items.size(); ++i)
        for (std::uint32_t k = 0; k < items[i].clusters.size(); ++k)
            flat.push_back({i, k});
    auto cl = [&](std::size_t i) -> ItemCluster& { return items[flat[i].item].clusters[flat[i].index]; };
    // (every character resets to the paragraph level at a line end, it is a separator)
    auto l1_class = [&](const ItemCluster& c) {
        // A cluster resets only if every one of its characters does, so a space carrying a
        // combining mark keeps its own level. One separator among its characters is enough to make
        // the cluster a separator.
        bool reset = true, separator = false;
        for (std::size_t k = cp_of_byte[c.start]; k < cps.size() && cps[k].byte < c.end; ++k) {
            auto dir = u_charDirection(UChar32(cps[k].cp));
            separator |= dir == U_SEGMENT_SEPARATOR || dir == U_BLOCK_SEPARATOR;
            reset &= dir == U_WHITE_SPACE_NEUTRAL || dir == U_SEGMENT_SEPARATOR || dir == U_BLOCK_SEPARATOR ||
                     dir == U_BOUNDARY_NEUTRAL || dir == U_LEFT_TO_RIGHT_ISOLATE || dir == U_RIGHT_TO_LEFT_ISOLATE ||
                     dir == U_FIRST_STRONG_ISOLATE || dir == U_POP_DIRECTIONAL_ISOLATE ||
                     dir == U_LEFT_TO_RIGHT_EMBEDDING || dir == U_RIGHT_TO_LEFT_EMBEDDING ||
                     dir == U_LEFT_TO_RIGHT_OVERRIDE || dir == U_RIGHT_TO_LEFT_OVERRIDE ||
                     dir == U_POP_DIRECTIONAL_FORMAT;
        }
        return std::pair{reset, separator};
    };
    // Isolate controls are missing from this list on purpose of rule X9, which keeps them; one
    // such character in the cluster makes the answer false.
    auto removed_by_x9 = [&](const ItemCluster& c) {
        for (std::size_t k = cp_of_byte[c.start]; k < cps.size() && cps[k].byte < c.end; ++k) {
            auto dir = u_charDirection(UChar32(cps[k].cp));
            if (dir != U_BOUNDARY_NEUTRAL && dir != U_LEFT_TO_RIGHT_EMBEDDING && dir != U_RIGHT_TO_LEFT_EMBEDDING &&
                dir != U_LEFT_TO_RIGHT_OVERRIDE && dir != U_RIGHT_TO_LEFT_OVERRIDE && dir != U_POP_DIRECTIONAL_FORMAT)
                return false;
        }
        return true;
    };
    std::size_t n = flat.size();
    std::vector<std::uint8_t> may_break(n + 1, 0);
    {
        // Both lists ascend, so one shared pass is enough. A break offset inside a cluster matches
        // no start and is dropped: with clusters starting at 0, 3 and 4 and breaks at 2 and 4,
        // only the third cluster is marked.
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            while (k < breaks.size() && breaks[k].offset < cl(i).start)
                ++k;
            if (k < breaks.size() && breaks[k].offset == cl(i).start)
                may_break[i] = 1;
        }
    }

    // Greedy breaking; white space hangs past the width.
    std::vector<LineDraft> drafts;
    // Each round ends past `a`: a hard break ends at i + 1, and both other endings need i > a.
    // That is what makes the loop finish.
    for (std::size_t a = 0; a < n;) {
        float total = 0;
        std::size_t cand = SIZE_MAX, end = n;
        BreakKind kind = BreakKind::End;
        for (std::size_t i = a; i < n; ++i) {
            auto& c = cl(i);
            // Recorded before the width test, so a break directly before the overflowing cluster
            // can be used. With width 50, three letters of 10, a space of 5 and two more letters,
            // the last letter would reach 55, and the line ends after the space.
            if (i > a && may_break[i])
                cand = i;
            // The hard break belongs to the line it ends, and is taken before the width is looked
            // at.
            if (c.kind == ClusterKind::HardBreak) {
                end = i + 1;
                kind = BreakKind::Hard;
                break;
            }
            if (c.kind == ClusterKind::WhiteSpace) {
                total += c.advance;
                continue;
            }
            // The first cluster of a line is accepted however wide it is. Without a width, lines
            // end only at hard breaks or at the end of the text.
            if (width && i > a && total + c.advance > *width) {
                if (cand != SIZE_MAX) {
                    end = cand;
                    kind = BreakKind::Soft;
                    break;
                }
                // With no earlier opportunity, the line is cut before the overflowing cluster.
                // When `emergency` is off it runs on past the width until an opportunity turns up.
                if (emergency) {
                    end = i;
                    kind = BreakKind::Emergency;
                    break;
                }
            }
            total += c.advance;
        }
        drafts.push_back({std::uint32_t(a), std::uint32_t(end), kind, {}, 0, 0, 0, 0});
        a = end;
    }
    // Empty text, or text ending in a hard break, still needs a last line for the caret: one
    // letter and a line feed give the cluster ranges [0, 2) and [2, 2).
    if (n == 0 || cl(n - 1).kind == ClusterKind::HardBreak)
        drafts.push_back({std::uint32_t(n), std::uint32_t(n), BreakKind::End, {}, 0, 0, 0, std::uint32_t(n)});

    // Metrics per item, and for lines without text.
    std::vector<FontMetrics> item_metrics(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].box < 0)
            item_metrics[i] = metrics_of(items[i].font_ptr);
    // A NaN line height selects the font's own height, line gap included; other values are used as
    // they are.
    auto line_height_of = [&](const Style& st, const FontMetrics& m) {
        return std::isnan(st.line_height) ? m.ascent + m.descent + m.leading : st.line_height;
    };
    // Serves lines with no text piece. It takes the first candidate font of the style at `at`,
    // then the first registered face; with neither, the metrics stay zero.
    auto fallback_metrics = [&](std::size_t at, FontMetrics& m, float& lh) {
        std::size_t s = style_at(at);
        auto& st = styles[s];
        m = {};
        // `resolved` and `candidates` outlive this call. Setting the flag keeps the candidates
        // from being appended twice, and also remembers a lookup that found nothing.
        if (!resolved[s]) {
            resolved[s] = true;
            FontQuery q{st.weight, st.italic};
            for (auto& fam : st.families)
                for (auto& f : fonts.resolve(fam, q))
                    candidates[s].push_back({f, false});
        }
        FontFace face = !candidates[s].empty() ? candidates[s].front().face : FontFace{};
        if (!face)
            if (auto faces = fonts.registered_faces(); !faces.empty())
                face = faces.front();
        if (face) {
            std::vector<FontSetting> vars;
            // The weight is held within the face's axis: 950 on an axis ending at 900 gives 900.
            if (auto ax = face.axis(tag("wght")))
                vars.push_back({ax->tag, std::clamp(st.weight, ax->min, ax->max)});
            m = metrics_of(font_for(face, st.size, vars));
        }
        lh = line_height_of(st, m);
    };

    // Pieces, visual order and advances per line.
    float widest = 0;
    for (auto& d : drafts) {
        // The empty last line has no cluster to look at, so it takes the level of the last
        // character, or 0 for empty text.
        std::size_t first_cp = d.a < n ? cp_of_byte[cl(d.a).start] : cps.size();
        d.para_level = first_cp < cps.size() ? para_levels[first_cp] : (cps.empty() ? 0 : para_levels.back());
        std::uint32_t t = d.b;
        // A line of nothing but white space goes all the way back to `a`, leaving `trimmed` at 0.
        while (t > d.a && (cl(t - 1).kind == ClusterKind::WhiteSpace || cl(t - 1).kind == ClusterKind::HardBreak))
            --t;
        d.hang_from = t;
        // Rule L1: separators, and white space and isolate controls before them or at the line's
        // end, take the paragraph level.
        std::vector<std::uint8_t> lv(d.b - d.a);
        std::vector<bool> reset_l1(d.b - d.a);
        auto trailing_from = [&](std::uint32_t i) { return bool(reset_l1[i - d.a]); };
        bool trailing = true;
        // Scanned backwards because the reset depends on what follows. For a level 1 line "A,
        // space, tab, B" in a level 0 paragraph, B stops the trailing state, the tab starts it
        // again, and both tab and space get level 0 while A keeps 1.
        for (std::uint32_t i = d.b; i-- > d.a;) {
            auto [reset, separator] = l1_class(cl(i));
            if (separator)
                trailing = true;
            reset_l1[i - d.a] = trailing && reset;
            lv[i - d.a] = trailing && reset ? d.para_level : items[flat[i].item].level;
            trailing = trailing && reset;
        }
        // Characters rule X9 removes take the higher level beside them, so they never split a
        // run that would be reversed whole.
        for (std::uint32_t i = d.a; i < d.b; ++i) {
            if (!removed_by_x9(cl(i)) || (trailing_from(i)))
                continue;
            // -1 marks a side without a neighbour; with none on either side the cluster keeps its
            // level. Neighbours that are themselves removed are skipped, so this loop reads only
            // levels it does not change.
            int before = -1, after = -1;
            for (std::uint32_t k = i; k-- > d.a;)
                if (!removed_by_x9(cl(k))) {
                    before = lv[k - d.a];
                    break;
                }
            for (std::uint32_t k = i + 1; k < d.b; ++k)
                if (!removed_by_x9(cl(k))) {
                    after = lv[k - d.a];
                    break;
                }
            if (before >= 0 || after >= 0)
                lv[i - d.a] = std::uint8_t(std::max(before, after));
        }
        for (std::uint32_t i = d.a; i < d.b; ++i) {
            std::uint8_t level = lv[i - d.a];
            if (!d.pieces.empty() && d.pieces.back().item == flat[i].item && d.pieces.back().level == level)
                d.pieces.back().to = i + 1;
            else
                d.pieces.push_back({flat[i].item, i, i + 1, level});
            // The hard break stays in its piece, so the run covers its bytes, but it adds nothing
            // to the line's widths.
            if (cl(i).kind == ClusterKind::HardBreak)
                continue;
            d.full += cl(i).advance;
            if (i < t)
                d.trimmed += cl(i).advance;
        }
        // Rule L2: reverse every run at or above each level down to the lowest odd one.
        std::uint8_t hi = 0, lo = 255;
        for (auto& p : d.pieces) {
            hi = std::max(hi, p.level);
            lo = std::min(lo, p.level);
        }
        // A line wholly at level 0 gets lo = 1 above hi = 0, and nothing is reversed. For pieces
        // A0 B1 C2 D1, level 2 reverses C alone and level 1 reverses B C D, giving A D C B.
        if (lo % 2 == 0)
            ++lo;
        for (int lv = hi; lv >= lo; --lv)
            for (std::size_t i = 0; i < d.pieces.size();) {
                if (d.pieces[i].level < lv) {
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < d.pieces.size() && d.pieces[j].level >= lv)
                    ++j;
                std::reverse(d.pieces.begin() + std::ptrdiff_t(i), d.pieces.begin() + std::ptrdiff_t(j));
                i = j;
            }
        widest = std::max(widest, d.trimmed);
    }

    // Without a width, lines are aligned within the widest one, measured without its trailing
    // white space.
    float box_width = width ? *width : widest;
    // Offsets rather than pointers, because the arrays in `out` may reallocate while later runs
    // are added.
    struct RunFix {
        std::size_t glyph_off, glyph_n, cluster_off, cluster_n, coord_off, coord_n, var_off, var_n;
    };
    std::vector<RunFix> fixes;
    struct LineFix {
        std::size_t off, n;
    };
    std::vector<LineFix> line_fixes;
    float y = 0;
    out.width = 0;
    for (std::size_t li = 0; li < drafts.size(); ++li) {
        auto& d = drafts[li];
        bool rtl = d.para_level & 1;
        // Alignment.
        Alignment al = alignment;
        // Lines ended by a hard break or the end of the text are not stretched; they fall back to
        // start alignment below.
        bool justify = al == Alignment::Justify && width && (d.kind == BreakKind::Soft || d.kind == BreakKind::Emergency);
        if (al == Alignment::Start || al == Alignment::Justify)
            al = rtl ? Alignment::Right : Alignment::Left;
        else if (al == Alignment::End)
            al = rtl ? Alignment::Left : Alignment::Right;
        float extra = 0;
        if (justify) {
            std::size_t spaces = 0;
            for (std::uint32_t i = d.a; i < d.hang_from; ++i)
                spaces += cl(i).kind == ClusterKind::WhiteSpace;
            // Only spaces before the hanging ones share the gap: a box of 100, a line of 88 and 3
            // spaces give 4 to each.
            if (spaces > 0 && box_width > d.trimmed)
                extra = (box_width - d.trimmed) / float(spaces);
        }
        float content = extra > 0 ? box_width : d.trimmed;
        float offset = al == Alignment::Right ? box_width - content : al == Alignment::Centre ? (box_width - content) / 2 : 0;
        // In a right-to-left paragraph the trailing white space stands at the left, so the pen
        // starts further left by its width. With box 100, trimmed 80 and full 90, the line starts
        // at 10 and its text still begins at 20.
        float line_x = offset - (rtl ? d.full - d.trimmed : 0);

        // Metrics: the tallest text and boxes of the line.
        float asc = 0, desc = 0, lh = 0;
        bool has_text = false;
        float box_h = 0;
        for (auto& p : d.pieces) {
            auto& it = items[p.item];
            if (it.box >= 0) {
                box_h = std::max(box_h, placed[std::size_t(it.box)].box.height);
                continue;
            }
            auto& m = item_metrics[p.item];
            // The first text piece sets the values outright, so the initial zeros cannot win over
            // a negative metric.
            asc = has_text ? std::max(asc, m.ascent) : m.ascent;
            desc = has_text ? std::max(desc, m.descent) : m.descent;
            lh = has_text ? std::max(lh, line_height_of(styles[it.style], m)) : line_height_of(styles[it.style], m);
            has_text = true;
        }
        if (!has_text) {
            FontMetrics m;
            fallback_metrics(d.a < n ? cl(d.a).start : text.size(), m, lh);
            asc = m.ascent;
            desc = m.descent;
        }
        lh = std::max(lh, box_h);
        // Spare height is split evenly above and below the text: height 20, ascent 12 and descent
        // 4 put the baseline 14 below the top.
        float baseline = y + (lh - (asc + desc)) / 2 + asc;

        Line line{};
        line.start = d.a < d.b ? cl(d.a).start : (d.a < n ? cl(d.a).start : text.size());
        line.end = d.a < d.b ? cl(d.b - 1).end : line.start;
        line.top = y;
        line.bottom = y + lh;
        line.baseline = baseline;
        line.ascent = asc;
        line.descent = desc;
        line.advance = content;
        line.x = line_x;
        line.break_kind = d.kind;
        std::size_t items_off = out.items.size();

        float pen = line_x;
        for (auto& p : d.pieces) {
            auto& it = items[p.item];
            if (it.box >= 0) {
                auto& b = placed[std::size_t(it.box)];
                float h = b.box.height;
                // `by` is the top edge. A box that is not centred sits with its own baseline on
                // the line's, or with its bottom there when it has none.
                float by = b.box.placement == BoxPlacement::Centred ? baseline - asc + ((asc + desc) - h) / 2
                                                                   : baseline - (b.box.baseline ? *b.box.baseline : h);
                // The index is the size before the push, so the item has to be added before its
                // box; runs follow the same order.
                out.items.push_back({LineItem::Kind::Box, std::uint32_t(out.boxes.size())});
                out.boxes.push_back({b.box.id, it.start, it.end, pen, by, b.box.width, h, li, p.level});
                pen += b.box.width;
                continue;
            }
            auto& st = styles[it.style];
            auto& ch = choices[it.font];
            GlyphRun run{};
            run.x = pen;
            run.baseline = baseline;
            run.face = ch.face;
            run.size = it.size;
            run.synthesis = ch.synthesis;
            run.metrics = item_metrics[p.item];
            run.brush = st.brush;
            run.underline = st.underline;
            run.strikethrough = st.strikethrough;
            run.bidi_level = p.level;
            run.start = cl(p.from).start;
            run.end = cl(p.to - 1).end;
            RunFix fx{};
            fx.glyph_off = out.glyphs.size();
            fx.cluster_off = out.clusters.size();
            float adv = 0;
            bool reversed = p.level & 1;
            for (std::uint32_t k = 0; k < p.to - p.from; ++k) {
                // Clusters go out in visual order: an odd-level piece covering 4 to 6 is written
                // 6, 5, 4. Glyphs within one cluster keep the item's order.
                std::uint32_t i = reversed ? p.to - 1 - k : p.from + k;
                auto& c = cl(i);
                Cluster oc{c.start, c.end, c.advance, c.kind, std::uint32_t(out.glyphs.size() - fx.glyph_off), 0};
                // A ligature continuation keeps a glyph count of 0, so no glyph is written twice.
                if (c.kind != ClusterKind::LigatureContinuation) {
                    oc.glyph_count = c.glyph_count;
                    for (std::uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g)
                        out.glyphs.push_back(it.glyphs[g]);
                }
                // Must match the clusters counted for `extra`, or the line would not fill the box.
                // The last glyph grows along with its cluster so that both advances agree.
                if (extra > 0 && c.kind == ClusterKind::WhiteSpace && i < d.hang_from) {
                    oc.advance += extra;
                    if (oc.glyph_count > 0)
                        out.glyphs.back().advance += extra;
                }
                adv += oc.advance;
                out.clusters.push_back(oc);
            }
            fx.glyph_n = out.glyphs.size() - fx.glyph_off;
            fx.cluster_n = out.clusters.size() - fx.cluster_off;
            fx.coord_off = out.coords.size();
            if (it.font_ptr) {
                unsigned len = 0;
                const int* coords = hb_font_get_var_coords_normalized(it.font_ptr, &len);
                // Normalized coordinates are 2.14 fixed point, where 16384 is 1.0; the clamp also
                // makes them fit 16 bits.
                for (unsigned c = 0; c < len; ++c)
                    out.coords.push_back(std::int16_t(std::clamp(coords[c], -16384, 16384)));
            }
            fx.coord_n = out.coords.size() - fx.coord_off;
            fx.var_off = out.variations.size();
            out.variations.insert(out.variations.end(), it.variations.begin(), it.variations.end());
            fx.var_n = it.variations.size();
            run.advance = adv;
            pen += adv;
            out.items.push_back({LineItem::Kind::Run, std::uint32_t(out.runs.size())});
            out.runs.push_back(run);
            // Pushed once per run and not for boxes, which keeps `fixes[r]` in step with
            // `out.runs[r]`.
            fixes.push_back(fx);
        }
        line_fixes.push_back({items_off, out.items.size() - items_off});
        out.lines.push_back(line);
        out.width = std::max(out.width, content);
        y += lh;
    }
    out.height = y;
    // Spans are set once the arrays have stopped growing. Adding to `glyphs`, `clusters`,
    // `coords`, `variations` or `items` after this could leave them dangling.
    for (std::size_t r = 0; r < out.runs.size(); ++r) {
        auto& f = fixes[r];
        auto& run = out.runs[r];
        run.glyphs = std::span<const Glyph>(out.glyphs.data() + f.glyph_off, f.glyph_n);
        run.clusters = std::span<const Cluster>(out.clusters.data() + f.cluster_off, f.cluster_n);
        run.coords = std::span<const std::int16_t>(out.coords.data() + f.coord_off, f.coord_n);
        run.variations = std::span<const FontSetting>(out.variations.data() + f.var_off, f.var_n);
    }
    for (std::size_t l = 0; l < out.lines.size(); ++l)
        out.lines[l].items = std::span<const LineItem>(out.items.data() + line_fixes[l].off, line_fixes[l].n);
}

}  // namespace morv::text
