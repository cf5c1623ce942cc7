// Reading a layout back: accessors, cursors from points and offsets, glyph ink boxes.
#include <algorithm>
#include <cmath>

#include "platform/text/detail/text_internal.hpp"

namespace morv::text {

namespace {

const Layout::Data& empty_data() {
    static const Layout::Data d;
    return d;
}

// One cluster of a line with its x extent, in visual order.
struct VisualCluster {
    std::size_t start, end;
    float x0, x1;
    bool rtl;
    ClusterKind kind;
};

// Calls `f` with each cluster of line `li` in visual order, until it returns true; true then.
// Walking needs no list: a caret is asked of lines thousands of clusters long.
template <class F>
bool walk_visual_clusters(const Layout::Data& d, std::size_t li, F&& f) {
    for (auto& item : d.lines[li].items) {
        if (item.kind == LineItem::Kind::Box) {
            auto& b = d.boxes[item.index];
            if (f(VisualCluster{b.position, b.end, b.x, b.x + b.width, bool(b.bidi_level & 1), ClusterKind::InlineBox}))
                return true;
            continue;
        }
        auto& r = d.runs[item.index];
        float x = r.x;
        for (auto& c : r.clusters) {
            if (f(VisualCluster{c.start, c.end, x, x + c.advance, r.rtl(), c.kind}))
                return true;
            x += c.advance;
        }
    }
    return false;
}

bool soft(BreakKind k) { return k == BreakKind::Soft || k == BreakKind::Emergency; }

}  // namespace

std::size_t Layout::Data::grapheme_floor(std::size_t offset) const {
    auto floor_in = [](const std::vector<std::size_t>& bounds, std::size_t off) -> std::size_t {
        auto g = std::upper_bound(bounds.begin(), bounds.end(), off);
        return g == bounds.begin() ? 0 : *std::prev(g);
    };
    if (pieces.empty())
        return floor_in(graphemes, offset);
    auto p = std::upper_bound(piece_starts.begin(), piece_starts.end(), offset);
    if (p == piece_starts.begin())
        return 0;
    const std::size_t i = std::size_t(p - piece_starts.begin()) - 1;
    const std::ptrdiff_t shift = piece_shifts[i];
    const auto& bounds = pieces[i]->graphemes;
    if (bounds.empty())
        return piece_starts[i];
    const std::size_t built = std::size_t(std::ptrdiff_t(offset) - shift);
    return std::max(piece_starts[i], std::size_t(std::ptrdiff_t(floor_in(bounds, built)) + shift));
}

Layout::Layout() : data_(std::shared_ptr<const Data>(&empty_data(), [](const Data*) {})) {}

std::string_view Layout::text() const { return data_->text; }
float Layout::width() const { return data_->width; }
float Layout::height() const { return data_->height; }
std::span<const Line> Layout::lines() const { return data_->lines; }
std::span<const GlyphRun> Layout::runs() const { return data_->runs; }
std::span<const PlacedBox> Layout::boxes() const { return data_->boxes; }
std::span<const Unresolved> Layout::unresolved() const { return data_->unresolved; }

std::string_view Layout::line_text(std::size_t line) const {
    if (line >= data_->lines.size())
        return {};
    auto& l = data_->lines[line];
    return std::string_view(data_->text).substr(l.start, l.end - l.start);
}

Cursor Layout::cursor_at_point(float x, float y) const {
    auto& d = *data_;
    if (d.lines.empty())
        return {};
    float yy = std::isnan(y) ? 0 : y;
    float xx = std::isnan(x) ? 0 : x;
    auto it = std::upper_bound(d.lines.begin(), d.lines.end(), yy, [](float v, const Line& l) { return v < l.bottom; });
    std::size_t li = it == d.lines.end() ? d.lines.size() - 1 : std::size_t(it - d.lines.begin());
    auto& line = d.lines[li];
    // One walk over the line's clusters but its hard break: the first and last, the first under
    // or left of x and those either side of it.
    std::optional<std::size_t> hard;
    std::optional<VisualCluster> first, last, hit, before, after;
    walk_visual_clusters(d, li, [&](const VisualCluster& c) {
        if (c.kind == ClusterKind::HardBreak) {
            hard = c.start;
            return false;
        }
        if (!first)
            first = c;
        if (!hit) {
            if (xx < c.x1)
                hit = c;
            else
                before = c;
        } else if (!after) {
            after = c;
        }
        last = c;
        return false;
    });
    // The offset at the nearer edge of the cluster under x; at a direction boundary the cluster
    // on the other side of that edge gives a second offset for the same place.
    std::size_t off = line.start;
    std::optional<std::size_t> other;
    float edge = line.x;
    if (first) {
        if (xx < first->x0) {
            off = first->rtl ? first->end : first->start;
            edge = first->x0;
        } else if (!hit) {
            off = last->rtl ? last->start : last->end;
            edge = last->x1;
        } else {
            bool left = xx < (hit->x0 + hit->x1) / 2;
            off = left != hit->rtl ? hit->start : hit->end;
            edge = left ? hit->x0 : hit->x1;
            if (left && before)
                other = before->rtl ? before->start : before->end;
            else if (!left && after)
                other = after->rtl ? after->end : after->start;
        }
    }
    auto cursor = [&](std::size_t at) {
        Cursor c{at, Affinity::Downstream};
        if (hard && at > *hard)
            c.offset = *hard;
        else if (at == line.end && li + 1 < d.lines.size() && soft(line.break_kind))
            c.affinity = Affinity::Upstream;
        return c;
    };
    Cursor c = cursor(off);
    // The click lands where the caret of its offset is drawn: when the first offset's caret is
    // drawn elsewhere (it belongs to a run of the other direction), the second one is taken.
    if (other && *other != off) {
        const CaretGeometry at = caret(c);
        if (at.line != li || at.x != edge) {
            const Cursor o = cursor(*other);
            const CaretGeometry there = caret(o);
            if (there.line == li && there.x == edge)
                c = o;
        }
    }
    return c;
}

std::size_t Layout::line_of(Cursor cursor) const {
    auto& d = *data_;
    if (d.lines.empty())
        return 0;
    std::size_t off = std::min(cursor.offset, d.text.size());
    auto it = std::upper_bound(d.lines.begin(), d.lines.end(), off, [](std::size_t v, const Line& l) { return v < l.start; });
    std::size_t li = it == d.lines.begin() ? 0 : std::size_t(it - d.lines.begin()) - 1;
    // Lines holding no text share their start with the line after; the first of them holds it.
    while (li > 0 && d.lines[li - 1].start == off && d.lines[li - 1].end == off)
        --li;
    if (cursor.affinity == Affinity::Upstream && li > 0 && d.lines[li].start == off && d.lines[li - 1].end == off &&
        soft(d.lines[li - 1].break_kind))
        --li;
    return li;
}

CaretGeometry Layout::caret(Cursor cursor) const {
    auto& d = *data_;
    if (d.lines.empty())
        return {0, 0, 0, 0};
    std::size_t off = std::min(cursor.offset, d.text.size());
    off = d.grapheme_floor(off);
    std::size_t li = line_of({off, cursor.affinity});
    auto& line = d.lines[li];
    // The first cluster of the line, in visual order, that `pick` takes: its x.
    auto first_x = [&](auto pick) -> std::optional<float> {
        std::optional<float> x;
        walk_visual_clusters(d, li, [&](const VisualCluster& c) { return (x = pick(c)).has_value(); });
        return x;
    };
    auto leading = [&]() -> std::optional<float> {
        if (auto x = first_x([&](const VisualCluster& c) -> std::optional<float> {
                if (c.start == off && c.kind != ClusterKind::LigatureContinuation)
                    return c.rtl ? c.x1 : c.x0;
                return std::nullopt;
            }))
            return x;
        return first_x([&](const VisualCluster& c) -> std::optional<float> {
            if (c.start == off)
                return c.rtl ? c.x1 : c.x0;
            return std::nullopt;
        });
    };
    auto trailing = [&]() -> std::optional<float> {
        return first_x([&](const VisualCluster& c) -> std::optional<float> {
            if (c.end == off && c.kind != ClusterKind::HardBreak)
                return c.rtl ? c.x0 : c.x1;
            return std::nullopt;
        });
    };
    std::optional<float> x = cursor.affinity == Affinity::Upstream ? trailing() : leading();
    if (!x)
        x = cursor.affinity == Affinity::Upstream ? leading() : trailing();
    if (!x)
        x = first_x([&](const VisualCluster& c) -> std::optional<float> {
            if (c.start < off && off < c.end) {
                float t = float(off - c.start) / float(c.end - c.start);
                return c.rtl ? c.x1 - t * (c.x1 - c.x0) : c.x0 + t * (c.x1 - c.x0);
            }
            return std::nullopt;
        });
    return {x.value_or(line.x), line.top, line.bottom, li};
}

std::optional<InkBox> Layout::glyph_ink_box(const GlyphRun& run, std::size_t glyph) const {
    if (!run.face || glyph >= run.glyphs.size())
        return std::nullopt;
    hb_font_t* font = detail::make_font(run.face, run.size, run.coords);
    hb_glyph_extents_t e{};
    bool ok = hb_font_get_glyph_extents(font, run.glyphs[glyph].id, &e);
    hb_font_destroy(font);
    if (!ok || (e.width == 0 && e.height == 0))
        return std::nullopt;
    auto& g = run.glyphs[glyph];
    return InkBox{g.x + e.x_bearing / 64.f, g.y - e.y_bearing / 64.f, g.x + (e.x_bearing + e.width) / 64.f,
                  g.y - (e.y_bearing + e.height) / 64.f};
}

}  // namespace morv::text
