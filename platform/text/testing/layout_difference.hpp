// The first difference between two layouts of one text, for tests and fuzzers that lay a text
// out two ways: lines, runs with their glyphs and clusters, boxes, unresolved characters, the
// caret at every grapheme boundary with both affinities and inside graphemes, and the offset a click gives on a grid
// of points. Empty when they agree. Also the first difference between a layout built to a stop
// and the start of a whole one.
#pragma once

#include <algorithm>
#include <string>

#include "platform/text/text.hpp"

namespace morv::text::testing {

// Compares two layouts field by field and returns a short description of the first mismatch, or an
// empty string. Both functions start with the text, because an offset means the same place in both
// layouts only when it is equal, then go down from lines to runs, glyphs and clusters. Counts are
// compared before the loops that index both sides, so an index bounded by one layout is in range
// for the other. Stored fields come first and the caret and click queries last, so a report names
// the structure that parted rather than its effect on a cursor. Numbers are compared exactly, with
// no tolerance.
inline std::string difference(const Layout& a, const Layout& b) {
    if (a.text() != b.text())
        return "text";
    if (a.width() != b.width() || a.height() != b.height())
        return "extent " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " vs " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    if (a.lines().size() != b.lines().size())
        return "line count " + std::to_string(a.lines().size()) + " vs " + std::to_string(b.lines().size());
    for (std::size_t i = 0; i < a.lines().size(); ++i) {
        const Line &x = a.lines()[i], &y = b.lines()[i];
        // The item counts belong to this test because the loop below takes its bound from x and
        // reads y with the same k. The message gives both starts: 120/118 means the starts
        // themselves differ, while equal numbers point to another field of the line.
        if (x.start != y.start || x.end != y.end || x.top != y.top || x.bottom != y.bottom ||
            x.baseline != y.baseline || x.advance != y.advance || x.x != y.x || x.break_kind != y.break_kind ||
            x.items.size() != y.items.size())
            return "line " + std::to_string(i) + " at " + std::to_string(x.start) + "/" + std::to_string(y.start);
        for (std::size_t k = 0; k < x.items.size(); ++k)
            if (x.items[k].kind != y.items[k].kind || x.items[k].index != y.items[k].index)
                return "items of line " + std::to_string(i);
    }
    if (a.runs().size() != b.runs().size())
        return "run count";
    for (std::size_t i = 0; i < a.runs().size(); ++i) {
        const GlyphRun &x = a.runs()[i], &y = b.runs()[i];
        const std::string where = "run " + std::to_string(i) + " at " + std::to_string(x.start);
        if (x.x != y.x || x.baseline != y.baseline || x.advance != y.advance || !(x.face == y.face) ||
            x.size != y.size || !(x.synthesis == y.synthesis) || x.brush != y.brush || x.bidi_level != y.bidi_level ||
            x.start != y.start || x.end != y.end || !(x.underline == y.underline))
            return where;
        // std::ranges::equal also fails on unequal lengths, so these two need no count check.
        if (!std::ranges::equal(x.coords, y.coords) || !std::ranges::equal(x.variations, y.variations))
            return where + " variations";
        if (x.glyphs.size() != y.glyphs.size() || x.clusters.size() != y.clusters.size())
            return where + " sizes";
        for (std::size_t g = 0; g < x.glyphs.size(); ++g)
            if (x.glyphs[g].id != y.glyphs[g].id || x.glyphs[g].x != y.glyphs[g].x || x.glyphs[g].y != y.glyphs[g].y ||
                x.glyphs[g].advance != y.glyphs[g].advance)
                return where + " glyph " + std::to_string(g);
        for (std::size_t c = 0; c < x.clusters.size(); ++c) {
            const Cluster &p = x.clusters[c], &q = y.clusters[c];
            // The glyph range is compared as well, so the same glyphs shared out differently among
            // clusters count as a difference.
            if (p.start != q.start || p.end != q.end || p.advance != q.advance || p.kind != q.kind ||
                p.glyph_start != q.glyph_start || p.glyph_count != q.glyph_count)
                return where + " cluster " + std::to_string(c);
        }
    }
    if (a.boxes().size() != b.boxes().size())
        return "box count";
    for (std::size_t i = 0; i < a.boxes().size(); ++i) {
        const PlacedBox &x = a.boxes()[i], &y = b.boxes()[i];
        if (x.id != y.id || x.position != y.position || x.end != y.end || x.x != y.x || x.y != y.y ||
            x.line != y.line || x.bidi_level != y.bidi_level)
            return "box " + std::to_string(i);
    }
    if (a.unresolved().size() != b.unresolved().size())
        return "unresolved";
    const std::vector<std::size_t> bounds = grapheme_boundaries(a.text());
    // The texts are equal by now, so the boundaries of a serve b too. At a soft wrap the upstream
    // caret ends the upper line and the downstream one starts the next, hence both affinities.
    for (std::size_t off : bounds)
        for (Affinity aff : {Affinity::Downstream, Affinity::Upstream}) {
            const CaretGeometry p = a.caret({off, aff}), q = b.caret({off, aff});
            if (p.x != q.x || p.top != q.top || p.line != q.line)
                return "caret at " + std::to_string(off);
        }
    // Offsets inside a grapheme go to its start in both.
    for (std::size_t g = 0; g + 1 < bounds.size(); ++g)
        for (std::size_t off = bounds[g] + 1; off < bounds[g + 1]; ++off) {
            // With boundaries 0, 3 and 4 the offsets asked here are 1 and 2, as nothing lies
            // between 3 and 4.
            const CaretGeometry p = a.caret({off, Affinity::Downstream}), q = b.caret({off, Affinity::Downstream});
            if (p.x != q.x || p.top != q.top || p.line != q.line)
                return "caret inside a grapheme at " + std::to_string(off);
        }
    for (std::size_t i = 0; i < a.lines().size(); i += 3) {
        const Line& line = a.lines()[i];
        // The points start left of the text and run past its right edge, so clicks beside a line
        // are compared too. For a width of 20 they are -5, 2.5, 10, 17.5 and 25.
        for (float x = -5; x < a.width() + 10; x += 7.5f) {
            const float y = (line.top + line.bottom) / 2;
            if (!(a.cursor_at_point(x, y) == b.cursor_at_point(x, y)))
                return "click at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

// The first difference between a layout built to a stop and the first lines of a whole one.
inline std::string prefix_difference(const Layout& part, const Layout& whole) {
    if (part.text() != whole.text())
        return "text";
    // At least one line is needed, since back() is called on the lines below. An equal number of
    // lines is accepted, which covers a stop that lets the whole text be laid out.
    if (part.lines().empty() || part.lines().size() > whole.lines().size())
        return "line count";
    // The stop must fall on a line end: laid_out() has to equal the end of the last line made.
    if (part.laid_out() != part.lines().back().end)
        return "laid out to " + std::to_string(part.laid_out());
    for (std::size_t i = 0; i < part.lines().size(); ++i) {
        const Line &x = part.lines()[i], &y = whole.lines()[i];
        if (x.start != y.start || x.end != y.end || x.top != y.top || x.bottom != y.bottom ||
            x.baseline != y.baseline || x.advance != y.advance || x.x != y.x || x.break_kind != y.break_kind ||
            x.items.size() != y.items.size())
            return "line " + std::to_string(i);
        for (std::size_t k = 0; k < x.items.size(); ++k) {
            // Indexes must match as well as kinds, so the part has to number its runs and boxes as
            // the whole layout does.
            if (x.items[k].kind != y.items[k].kind || x.items[k].index != y.items[k].index)
                return "items of line " + std::to_string(i);
            if (x.items[k].kind != LineItem::Kind::Run)
                continue;
            const GlyphRun &p = part.runs()[x.items[k].index], &q = whole.runs()[y.items[k].index];
            if (p.start != q.start || p.end != q.end || p.x != q.x || p.baseline != q.baseline ||
                !(p.face == q.face) || p.bidi_level != q.bidi_level || p.glyphs.size() != q.glyphs.size() ||
                p.clusters.size() != q.clusters.size())
                return "run of line " + std::to_string(i);
            for (std::size_t g = 0; g < p.glyphs.size(); ++g)
                if (p.glyphs[g].id != q.glyphs[g].id || p.glyphs[g].x != q.glyphs[g].x ||
                    p.glyphs[g].advance != q.glyphs[g].advance)
                    return "glyph of line " + std::to_string(i);
            for (std::size_t c = 0; c < p.clusters.size(); ++c)
                if (p.clusters[c].start != q.clusters[c].start || p.clusters[c].end != q.clusters[c].end ||
                    p.clusters[c].advance != q.clusters[c].advance)
                    return "cluster of line " + std::to_string(i);
        }
    }
    // Carets and clicks on every line but the last, whose end meets text not laid out yet.
    const std::size_t last_start = part.lines().back().start;
    for (std::size_t off : grapheme_boundaries(part.text())) {
        if (off >= last_start)
            break;
        for (Affinity aff : {Affinity::Downstream, Affinity::Upstream}) {
            const CaretGeometry p = part.caret({off, aff}), q = whole.caret({off, aff});
            if (p.x != q.x || p.top != q.top || p.line != q.line)
                return "caret at " + std::to_string(off);
        }
    }
    for (std::size_t i = 0; i + 1 < part.lines().size(); ++i) {
        const Line& line = part.lines()[i];
        // The right end of the grid comes from whole, and both layouts are asked about the same
        // points.
        for (float x = -5; x < whole.width() + 10; x += 6.5f) {
            const float y = (line.top + line.bottom) / 2;
            if (!(part.cursor_at_point(x, y) == whole.cursor_at_point(x, y)))
                return "click on line " + std::to_string(i);
        }
    }
    return {};
}

}  // namespace morv::text::testing
