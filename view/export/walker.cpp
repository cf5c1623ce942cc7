// The export scene walker: pages, fragments, shaped text, chips, formulas and link areas as
// primitives.
#include "view/export/walker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include "view/layout/style.hpp"
#include "view/math/font.hpp"

namespace morv {
namespace {

// Turns one laid-out page into primitives sent to a sink. paint_export_page sets the painter's
// origin, scale and clip for a fragment, then paint_fragment sends decorations, image, text,
// labels, formulas and links in that order. Text goes through walk_export_layout, which passes
// glyph runs to emit_run and inline boxes to emit_chip; chips call it again for their own labels.
// The helpers take unit coordinates and convert them through the shared WalkContext, so its
// painter and clip must be set before they are called.
constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();
constexpr std::uint8_t CODE_ALPHA = 0xa4;
constexpr std::uint8_t PILL_ALPHA = 0xe0;

Color alpha_of(Color c, std::uint8_t a) {
    c.a = a;
    return c;
}

Color tone_color(const Palette& palette, std::uint8_t tone) {
    switch (tone) {
    case TONE_INK: return palette.ink;
    case TONE_PLACEHOLDER: return palette.muted;
    case TONE_FOURTH: return palette.accent;
    default: return palette.spell_error;
    }
}

// Sixteenths of a pixel, halves away from zero: where line overlap is decided.
std::int64_t sixteenths(double v) { return std::llround(v * 16.0); }

// The first index in [0, n) at which `before(i)` turns false.
template <class Before>
std::size_t first_not(std::size_t n, Before before) {
    // Everything below lo is known to satisfy the test and everything from hi on to fail it, which
    // requires a predicate that turns false once and stays false. An empty range returns 0.
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};

// A page-pixel box cut to the context's clip; nothing unless both sides stay positive.
std::optional<Box> clipped(const WalkContext& c, Box b) {
    // Non-finite input is refused first, because min and max would otherwise hide it behind the
    // clip's edges.
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w) || !std::isfinite(b.h))
        return std::nullopt;
    // A box from x 90 with width 30 in a clip ending at 100 comes out as 90 with width 10.
    const float x0 = std::max(b.x, c.clip_x), y0 = std::max(b.y, c.clip_y);
    const float x1 = std::min(b.x + b.w, c.clip_x + c.clip_w), y1 = std::min(b.y + b.h, c.clip_y + c.clip_h);
    if (!(x1 - x0 > 0) || !(y1 - y0 > 0))
        return std::nullopt;
    return Box{x0, y0, x1 - x0, y1 - y0};
}

Box to_page(const WalkContext& c, float x, float y, float w, float h) {
    return {c.page_x(x), c.page_y(y), c.painter.scale * w, c.painter.scale * h};
}

void send_rect(WalkContext& c, Box b, Color color) {
    ShapePrimitive p;
    p.shape = PrimitiveShape::Rect;
    p.values[0] = b.x, p.values[1] = b.y, p.values[2] = b.w, p.values[3] = b.h;
    p.color = color;
    c.send(p);
}

// The radius goes into the first value and the box into the next four, unlike send_rect, which
// starts with the box.
void send_rounded(WalkContext& c, Box b, float radius, Color color) {
    if (!(b.w > 0) || !(b.h > 0) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    ShapePrimitive p;
    p.shape = PrimitiveShape::RoundedRect;
    // No more than half the shorter side: radius 5 on a 10 by 4 box becomes 2. The size test above
    // keeps the clamp's upper limit from falling below 0.
    p.values[0] = std::clamp(radius, 0.f, std::min(b.w, b.h) / 2);
    p.values[1] = b.x, p.values[2] = b.y, p.values[3] = b.w, p.values[4] = b.h;
    p.color = color;
    c.send(p);
}

void send_line(WalkContext& c, float width, float x0, float y0, float x1, float y1, Color color) {
    if (!std::isfinite(width) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    ShapePrimitive p;
    p.shape = PrimitiveShape::Line;
    p.values[0] = width, p.values[1] = x0, p.values[2] = y0, p.values[3] = x1, p.values[4] = y1;
    p.color = color;
    c.send(p);
}

// Answers false at the end of the text, so a range ending there counts as ending on a character
// boundary.
bool utf8_continuation(std::string_view text, std::size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80;
}

// The bytes a cluster shows: a start inside a UTF-8 sequence moves back to its character; an
// empty range, or one that does not end on a character boundary, shows nothing.
std::pair<std::size_t, std::size_t> cluster_text(std::string_view text, std::size_t start, std::size_t end) {
    if (end > text.size() || start >= end)
        return {0, 0};
    // In a text starting with a two-byte character, a start of 1 moves back to 0 and the whole
    // character is shown.
    while (start > 0 && utf8_continuation(text, start))
        --start;
    if (utf8_continuation(text, end))
        return {0, 0};
    return {start, end};
}

// Underline or strikethrough under or through a run, in unit coordinates.
void line_decoration(WalkContext& c, const text::LineDecoration& line, float font_offset, float font_thickness,
                     float x, float baseline, float advance) {
    if (!line.enabled)
        return;
    // The run's style overrides the font's metrics for offset and thickness independently.
    const float offset = line.offset.value_or(font_offset);
    const float thickness = line.thickness.value_or(font_thickness);
    if (!(thickness > 0) || !std::isfinite(offset))
        return;
    // Offsets count upward from the baseline while y grows downward, so an offset of -2 puts the
    // line's top 2 units below the baseline.
    const Box b = to_page(c, x, baseline - offset, advance, thickness);
    if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.w))
        return;
    send_rect(c, b, c.painter.palette.role(Ink::from_brush(line.brush).color));
}

// Remembers the values of the last face and coordinates, since recovering them takes many
// normalisation calls and neighbouring runs often share them. The result refers into the context
// and is overwritten by the next call with a different face or coordinates.
const std::vector<AxisValue>& run_values(WalkContext& c, const text::GlyphRun& run) {
    const bool same = c.last_face == run.face &&
                      std::ranges::equal(c.last_coords, run.coords);
    if (!same) {
        c.last_face = run.face;
        c.last_coords.assign(run.coords.begin(), run.coords.end());
        c.last_values = variation_user_values(run.face, run.coords);
    }
    return c.last_values;
}

void emit_run(WalkContext& c, const text::GlyphRun& run, std::string_view text, float ox, float oy) {
    const Ink ink = Ink::from_brush(run.brush);
    const Palette& palette = c.painter.palette;
    const float x = ox + run.x, baseline = oy + run.baseline;
    const auto& m = run.metrics;
    // The code background extends 2 units past each end, so an advance of 30 gives a box 34 wide.
    // It is sent before the glyphs and so lies beneath them.
    if (ink.code && run.advance > 0) {
        const Box b = to_page(c, x - 2, baseline - m.ascent, run.advance + 4, m.ascent + m.descent);
        if (b.h > 0)
            send_rounded(c, b, 3 * c.painter.scale, alpha_of(palette.role(color_role::SHADE), CODE_ALPHA));
    }
    line_decoration(c, run.underline, m.underline_offset, m.underline_thickness, x, baseline, run.advance);
    line_decoration(c, run.strikethrough, m.strikeout_offset, m.strikeout_thickness, x, baseline, run.advance);
    // Tested after the background and the decorations, which are drawn even for a run without
    // glyphs.
    if (run.glyphs.empty() || !run.face)
        return;

    GlyphRun out;
    const float k = c.painter.scale;
    // lround has no useful result for a value that is not finite, so such a skew is ignored.
    if (run.synthesis.skew != 0 && std::isfinite(run.synthesis.skew))
        out.skew = int(std::lround(run.synthesis.skew));
    out.bold = run.synthesis.embolden;
    out.face = run.face;
    if (!run.coords.empty())
        out.variations = run_values(c, run);
    out.text = text;
    out.size = k * run.size;
    out.color = palette.role(ink.color);
    out.origin_x = c.page_x(x);
    out.origin_y = c.page_y(baseline);
    out.glyphs.reserve(run.glyphs.size());
    // The pen stays in unit coordinates and moves by advances alone; a glyph's own x and y
    // displace that glyph but not the ones after it.
    float pen = 0;
    for (const text::Cluster& cl : run.clusters) {
        const auto [start, end] = cluster_text(text, cl.start, cl.end);
        // All glyphs of a cluster carry the same byte range. The second bound stops a cluster that
        // claims more glyphs than the run holds.
        for (std::uint32_t g = cl.glyph_start; g < cl.glyph_start + cl.glyph_count && g < run.glyphs.size(); ++g) {
            const text::Glyph& glyph = run.glyphs[g];
            RunGlyph rg;
            rg.start = start, rg.end = end;
            rg.id = glyph.id;
            // The position already includes the glyph's offset, which is also sent separately in
            // x_offset and y_offset. With pen 10 and glyph.x 1, the glyph sits 11 units from the
            // run's start.
            rg.x = c.page_x(x + pen + glyph.x);
            rg.y = c.page_y(baseline + glyph.y);
            rg.advance = k * glyph.advance;
            rg.x_offset = k * glyph.x;
            rg.y_offset = k * glyph.y;
            out.glyphs.push_back(rg);
            pen += glyph.advance;
        }
    }
    c.send(out);
}

void emit_image_icon(WalkContext& c, const ImageChip& chip, float x, float y, float width, float height) {
    const Palette& palette = c.painter.palette;
    const float k = c.painter.scale;
    send_rounded(c, to_page(c, x, y, width, height), k * 0.3f * height, alpha_of(palette.shade, CODE_ALPHA));
    const float q = chip.icon;
    const float ix = x + chip.pad, iy = y + (height - q) / 2;
    send_rounded(c, to_page(c, ix, iy, q, q), k * 2, palette.muted);
    // The shade square lies 1 unit inside the muted one, leaving a thin frame. For an icon of 2
    // units or less the inner size is 0 and send_rounded drops it.
    const float inner = std::max(q - 2, 0.f);
    send_rounded(c, to_page(c, ix + 1, iy + 1, inner, inner), k * 1, palette.shade);
    auto px = [&](float f) { return c.page_x(ix + f * q); };
    auto py = [&](float f) { return c.page_y(iy + f * q); };
    // Two strokes rise to a peak and fall again, in fractions of the icon's side: (0.23, 0.73) to
    // (0.51, 0.38) to (0.79, 0.73).
    send_line(c, k, px(0.23f), py(0.73f), px(0.51f), py(0.38f), palette.muted);
    send_line(c, k, px(0.51f), py(0.38f), px(0.79f), py(0.73f), palette.muted);
    // The caption is passed without chips, so this nested walk cannot descend any further. Its
    // range is unbounded because the chip has already been found visible.
    const Label& caption = chip.caption;
    walk_export_layout(c, {caption.layout}, ix + q + chip.pad, y + (height - caption.height()) / 2,
                       {-UNBOUNDED, UNBOUNDED});
}

void emit_chip(WalkContext& c, const WalkText& t, const InlineChip& chip, const text::PlacedBox& box, float ox,
               float oy) {
    const float bx = ox + box.x, by = oy + box.y;
    // A chip of no area or outside the clip sends nothing.
    if (!clipped(c, to_page(c, bx, by, box.width, box.height)))
        return;
    if (auto* math = std::get_if<MathChip>(&chip.content)) {
        if (box.width > 0 && math->layout)
            emit_math(c, *math->layout, bx + math->pad, by, math->fit);
        return;
    }
    if (auto* image = std::get_if<ImageChip>(&chip.content)) {
        const InlineImageAt* found = nullptr;
        if (t.source) {
            const auto& images = t.source->images();
            // Matches the box to its image by byte offset. The search needs images sorted by
            // offset, the order in which TextSource::rich adds them.
            const auto it = std::ranges::lower_bound(images, box.position, {}, &InlineImageAt::offset);
            if (it != images.end() && it->offset == box.position)
                found = &*it;
        }
        if (found) {
            const float q = image->icon;
            if (!(q > 0))
                return;
            // With a known source, the picture itself is sent as a square centred in the box. The
            // clip only decides whether to send it; the box goes out uncut and the pushed clips
            // trim it.
            const Box b = to_page(c, bx + (box.width - q) / 2, by + (box.height - q) / 2, q, q);
            if (clipped(c, b))
                c.send(ImageBySource{found->source, b.x, b.y, b.w, b.h});
            return;
        }
        // Without a source, a drawn icon and the caption stand in, inset 0.6 units on either side.
        const float width = box.width - 1.2f;
        if (width > 0 && box.height > 0)
            emit_image_icon(c, *image, bx + 0.6f, by, width, box.height);
        return;
    }
    const auto& note = std::get<FootnoteChip>(chip.content);
    const float width = box.width - 1.2f, height = box.height;
    if (!(width > 0) || !(height > 0))
        return;
    const float x = bx + 0.6f;
    const Palette& palette = c.painter.palette;
    send_rounded(c, to_page(c, x, by, width, height), c.painter.scale * 0.3f * height,
                 alpha_of(note.resolved ? palette.accent_wash : palette.shade, PILL_ALPHA));
    // The link covers the whole box, slightly wider than the pill, and is cut to the clip. A call
    // without a winning definition keeps its pill but gets no link.
    if (auto winner = c.layout.document().notes().winner(note.key))
        if (auto area = clipped(c, to_page(c, bx, by, box.width, box.height)))
            c.send(Link{*winner, area->x, area->y, area->w, area->h});
    const Label& label = note.label;
    // Centres the label in the pill: a label 8 wide in a pill 12 wide starts 2 units in.
    walk_export_layout(c, {label.layout}, x + (width - label.width()) / 2, by + (height - label.height()) / 2,
                       {-UNBOUNDED, UNBOUNDED});
}

// The indices [first, last) of a layout's lines at y whose bottoms lie below `top` up to the
// first whose bottom lies below `bottom`, that one included.
std::pair<std::size_t, std::size_t> candidate_lines(std::span<const text::Line> lines, float y, UnitRange range) {
    const std::size_t a = first_not(lines.size(), [&](std::size_t i) { return !(y + lines[i].bottom > range.top); });
    const std::size_t b = first_not(lines.size(), [&](std::size_t i) { return !(y + lines[i].bottom > range.bottom); });
    // With y 0, bottoms at 20, 40 and 60 and a range of 20 to 40, a is 1 and b is 2, giving [1,
    // 3). The last line may merely touch the range, so callers still have to test or clip it.
    return {a, std::min(lines.size(), b + 1)};
}

const text::FontFace& math_face() {
    // Built once, on first use. A failed registration is kept as an empty face, which emit_math
    // tests for.
    static const text::FontFace face = [] {
        text::FontCollection collection(false);
        if (!collection.register_font(MathFont::shared().data()))
            return text::FontFace{};
        auto faces = collection.registered_faces();
        return faces.empty() ? text::FontFace{} : faces.front();
    }();
    return face;
}

// A character as UTF-8, for the text of a math glyph.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x110000) {
        out.push_back(char(0xf0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
    return out;
}

// The text of every math glyph, kept for the life of the program: a glyph run borrows its text.
std::string_view math_glyph_text(char32_t c) {
    static std::mutex mutex;
    static std::unordered_map<char32_t, std::string> texts;
    // The lock guards the table while threads look up or insert. The returned view stays valid
    // after the lock is released, because an unordered_map does not move its elements on growth
    // and entries are neither changed nor erased once filled.
    std::lock_guard lock(mutex);
    auto [it, inserted] = texts.try_emplace(c);
    if (inserted)
        it->second = utf8_of(c);
    return it->second;
}

void paint_fragment(WalkContext& c, const Unit& unit, const pagination::Fragment& f) {
    const UnitRange range{f.from, f.to};
    const CachedBlockLayout& block = unit.layout;
    // A null index means the unit has no decorations of its own; the block's are still passed
    // along.
    const DecorationIndex* index = unit.decorations ? &*unit.decorations : nullptr;
    paint_decorations(c.painter, block.decorations, index, f.from, f.to, false);
    if (unit.image_source && block.image_rect) {
        const Rect& r = *block.image_rect;
        // The inset is a tenth of the shorter side, at most 1 unit: 1 for a 100 by 50 image, 0.5
        // for a 5 by 8 one. The corner radius shrinks by the same amount.
        const float i = std::min(0.1f * std::min(r.width, r.height), 1.f);
        const Box b = to_page(c, r.x + i, r.y + i, r.width - 2 * i, r.height - 2 * i);
        if (clipped(c, b))
            c.send(Image{*unit.image_source, b.x, b.y, b.w, b.h, c.painter.scale * (6 - i)});
    }
    // The second decoration pass comes after the image and before the text, so what it draws lies
    // over the picture but under the glyphs.
    paint_decorations(c.painter, block.decorations, index, f.from, f.to, true);

    const VisibleFields visible = unit.visible_fields(f.from, f.to);
    // The spans start at field `visible.first`: index them from 0.
    for (std::size_t i = 0; i < visible.fields.size(); ++i) {
        const Field& field = visible.fields[i];
        // A null source makes image chips fall back to the drawn icon and skips the links below.
        const TextSource* source = i < visible.texts.size() ? &visible.texts[i] : nullptr;
        walk_export_layout(c, {field.layout, source, field.chips}, field.origin_x, field.origin_y, range);
        if (!source || source->links().empty())
            continue;
        const auto lines = field.layout.lines();
        const auto [a, b] = candidate_lines(lines, field.origin_y, range);
        if (a >= b)
            continue;
        const std::size_t start = lines[a].start, end = lines[b - 1].end;
        const auto& links = source->links();
        // Finds the first link ending after the visible text begins; this needs spans sorted and
        // disjoint. With links 0-5 and 8-12 and visible bytes 5-10, the first is passed over and
        // the second is emitted because 8 < 10.
        auto it = std::ranges::upper_bound(links, start, {}, &LinkSpan::end);
        for (; it != links.end() && it->start < end; ++it)
            emit_link_spans(c, field, it->start, it->end, range, LinkTarget{it->target});
    }
    for (const Label& label : block.labels)
        walk_export_layout(c, {label.layout}, label.x, label.y, range);
    if (block.math && block.math->layout)
        emit_math(c, *block.math->layout, block.math->origin_x, block.math->origin_y, block.math->fit);
    // A note can hold many formulas, so each is tested against the band before its glyphs are
    // sent.
    for (const MathPlacement& m : block.note_math)
        if (m.layout && m.box.y < f.to && m.box.y + m.box.height > f.from)
            emit_math(c, *m.layout, m.origin_x, m.origin_y, m.fit);
    // The link back exists when the layout reserved a place for it and collection placed a
    // reference to this note.
    if (const FootnoteTarget* note = unit.origin.note(); note && block.back_link)
        if (auto reference = backlink_for(c.layout.backlinks(), *note)) {
            const Rect& r = *block.back_link;
            if (auto area = clipped(c, to_page(c, r.x, r.y, r.width, r.height)))
                c.send(Link{*reference, area->x, area->y, area->w, area->h});
        }
}

}  // namespace

// Recovers user-facing axis values from normalised coordinates by asking the face to normalise
// candidates until one matches. Axes at coordinate 0 are left out, as they sit at their default.
// If the axis and coordinate counts differ, the shorter one decides.
std::vector<AxisValue> variation_user_values(const text::FontFace& face, std::span<const std::int16_t> coords) {
    std::vector<AxisValue> out;
    const auto axes = face.axes();
    const std::size_t n = std::min(axes.size(), coords.size());
    auto normalised = [&](std::size_t axis, float value) -> int {
        const text::FontSetting setting{axes[axis].tag, value};
        const auto all = text::normalize_variations(face, {&setting, 1});
        return axis < all.size() ? all[axis] : 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const int c = coords[i];
        if (c == 0)
            continue;
        const text::AxisRange& axis = axes[i];
        float value;
        // The ends and the default are tried first so that they come back exactly and not as a
        // nearby search result.
        if (c == normalised(i, axis.min))
            value = axis.min;
        else if (c == normalised(i, axis.def))
            value = axis.def;
        else if (c == normalised(i, axis.max))
            value = axis.max;
        else {
            // The interval keeps the default on one end and closes in on c; midpoints are taken in
            // 16.16 fixed point, as the face's mapping reads them.
            double lo = axis.def, hi = c < 0 ? axis.min : axis.max;
            auto fixed = [](double v) { return std::trunc(v * 65536 + 0.5) / 65536; };
            auto at = [&](double v) { return normalised(i, float(fixed(v))); };
            // For an axis of 100 to 900 with default 400 and a positive c, the first midpoint is
            // 650; if that maps below c, lo becomes 650 and the next is 775. After 24 halvings the
            // 500-wide interval is about 0.00003 wide.
            for (int step = 0; step < 24; ++step) {
                const double mid = (lo + hi) / 2;
                const int m = at(mid);
                // A negative c searches from the default down to the minimum, where normalised
                // values fall, so the comparison is reversed.
                if (c > 0 ? m < c : m > c)
                    lo = mid;
                else
                    hi = mid;
            }
            const double mid = (lo + hi) / 2;
            // hi is the fallback because it is the end that has reached c. The value returned is
            // rounded just as the tested ones were, so what was checked is what goes out.
            value = float(fixed(at(mid) == c ? mid : hi));
        }
        out.push_back({axis.tag, value});
    }
    return out;
}

void walk_export_layout(WalkContext& c, const WalkText& t, float x, float y, UnitRange range) {
    const text::Layout& layout = t.layout;
    const auto lines = layout.lines();
    if (lines.empty() || !std::isfinite(x) || !std::isfinite(y) || std::isnan(range.top) || std::isnan(range.bottom))
        return;
    // Rejects a layout wholly outside the range before its lines are searched.
    if (!(y + layout.height() > range.top && y < range.bottom))
        return;
    const auto [a, b] = candidate_lines(lines, y, range);
    const auto runs = layout.runs();
    const auto boxes = layout.boxes();
    // llround cannot represent an infinity, so unbounded ends become the extreme integers.
    const std::int64_t top16 = std::isinf(range.top) ? std::numeric_limits<std::int64_t>::min() : sixteenths(range.top);
    const std::int64_t bottom16 =
        std::isinf(range.bottom) ? std::numeric_limits<std::int64_t>::max() : sixteenths(range.bottom);
    for (std::size_t l = a; l < b; ++l) {
        const text::Line& line = lines[l];
        // Rounding keeps a line that merely grazes a page break from being drawn on both sides.
        // With the range's top at 40, a line bottom of 40.01 rounds to 640 sixteenths, which is
        // not above 640, so the line is skipped.
        if (!(sixteenths(double(y) + line.top) < bottom16 && sixteenths(double(y) + line.bottom) > top16))
            continue;
        for (const text::LineItem& item : line.items) {
            if (item.kind == text::LineItem::Kind::Run) {
                if (item.index < runs.size())
                    emit_run(c, runs[item.index], layout.text(), x, y);
            } else if (item.index < boxes.size()) {
                const text::PlacedBox& box = boxes[item.index];
                // A box's id is its index into the chips; one without a matching chip draws
                // nothing.
                if (box.id < t.chips.size())
                    emit_chip(c, t, t.chips[box.id], box, x, y);
            }
        }
    }
}

void emit_math(WalkContext& c, const MathLayout& math, float x, float y, float fit) {
    // The formula's own coordinates are first scaled by fit, then by the painter's scale on the
    // way to the page.
    const float k = c.painter.scale, s = fit;
    if (!std::isfinite(s) || !std::isfinite(x) || !std::isfinite(y))
        return;
    const Palette& palette = c.painter.palette;
    for (const BoxRule& rule : math.rules) {
        const Color color = tone_color(palette, rule.tone);
        if (rule.kind == BoxRule::Kind::Bar) {
            const Box b = to_page(c, x + s * rule.x, y + s * rule.y, s * rule.width, s * rule.thickness);
            if (b.w > 0 && b.h > 0 && std::isfinite(b.x) && std::isfinite(b.y))
                send_rect(c, b, color);
            continue;
        }
        // Other rules are strokes with a minimum width of 0.5 page pixels, so a thin one does not
        // vanish at small scales.
        send_line(c, std::max(k * s * rule.thickness, 0.5f), c.page_x(x + s * rule.x), c.page_y(y + s * rule.y),
                  c.page_x(x + s * rule.x1), c.page_y(y + s * rule.y1), color);
    }
    const text::FontFace& face = math_face();
    // Checked after the rules, so fraction bars and strokes still appear when the math face failed
    // to load.
    if (!face)
        return;
    for (const BoxGlyph& g : math.glyphs) {
        // Glyph 0 is the font's missing-glyph entry and is not drawn.
        if (g.glyph_id == 0)
            continue;
        // A formula's glyphs differ in size, position and tone, so each goes out as a run of its
        // own.
        GlyphRun run;
        run.face = face;
        run.text = math_glyph_text(g.ch);
        run.size = std::max(k * s * g.size, 1.f);
        run.color = tone_color(palette, g.tone);
        run.origin_x = c.page_x(x + s * g.x);
        run.origin_y = c.page_y(y + s * g.y);
        RunGlyph rg;
        rg.start = 0, rg.end = run.text.size();
        rg.id = g.glyph_id;
        rg.x = run.origin_x, rg.y = run.origin_y;
        // The metric is a fraction of the font size: 0.5 at size 20 advances 10 page pixels.
        rg.advance = run.size * MathFont::shared().glyph_metrics(g.glyph_id).advance;
        run.glyphs.push_back(rg);
        if (!std::isfinite(rg.x) || !std::isfinite(rg.y))
            continue;
        c.send(run);
    }
}

// Sends at most one area per line, reaching from the leftmost to the rightmost piece of the link
// on it. A link wrapped over three lines therefore yields up to three areas with the same target.
void emit_link_spans(WalkContext& c, const Field& field, std::size_t start, std::size_t end, UnitRange range,
                     const LinkTarget& target) {
    const auto lines = field.layout.lines();
    if (start >= end || lines.empty())
        return;
    const auto [a, b] = candidate_lines(lines, field.origin_y, range);
    const auto runs = field.layout.runs();
    const auto boxes = field.layout.boxes();
    for (std::size_t l = a; l < b; ++l) {
        const text::Line& line = lines[l];
        if (line.end <= start || line.start >= end)
            continue;
        // Starts inverted, so a line where nothing is taken fails the x1 > x0 test below.
        float x0 = UNBOUNDED, x1 = -UNBOUNDED;
        auto take = [&](std::size_t s, std::size_t e, float from, float to) {
            if (s < end && e > start && s < e) {
                x0 = std::min(x0, from);
                x1 = std::max(x1, to);
            }
        };
        for (const text::LineItem& item : line.items) {
            if (item.kind == text::LineItem::Kind::Run) {
                if (item.index >= runs.size())
                    continue;
                const text::GlyphRun& run = runs[item.index];
                float pen = run.x;
                for (const text::Cluster& cl : run.clusters) {
                    // A ligature's later graphemes share the first one's glyphs: count them a
                    // fixed width so that the area still covers them.
                    const float advance = cl.kind == text::ClusterKind::LigatureContinuation ? 5.f : cl.advance;
                    take(cl.start, cl.end, pen, pen + advance);
                    // The pen moves by the cluster's real advance, not by the assumed width, so
                    // later clusters keep their true positions.
                    pen += cl.advance;
                }
            } else if (item.index < boxes.size()) {
                const text::PlacedBox& box = boxes[item.index];
                // A box counts as at least one byte, since an empty range would overlap nothing:
                // position 7 with end 7 is treated as 7-8 and meets a link over 7-9.
                take(box.position, std::max(box.end, box.position + 1), box.x, box.x + box.width);
            }
        }
        if (!(x1 > x0))
            continue;
        const Box page =
            to_page(c, field.origin_x + x0, field.origin_y + line.top, x1 - x0, line.bottom - line.top);
        // Candidate lines may reach past the band; the clip cuts or drops their areas.
        if (auto area = clipped(c, page))
            c.send(Link{target, area->x, area->y, area->w, area->h});
    }
}

bool paint_export_page(const ExportLayout& layout, std::size_t page_index, bool page_numbers, ExportSinkRef sink,
                       const ExportCancel& cancel) {
    // False stands for both a page that does not exist and a cancelled export. At this point
    // nothing has been sent.
    if (page_index >= layout.pages().size() || export_cancelled(cancel))
        return false;
    const pagination::PageSetup& setup = layout.page();
    const auto paper = pagination::paper_dimensions(setup.paper);
    WalkContext c(sink, layout);
    c.clip_x = 0, c.clip_y = 0, c.clip_w = paper.width, c.clip_h = paper.height;
    // The paper is painted before the content clip is pushed, so it also covers the margins.
    send_rect(c, {0, 0, paper.width, paper.height}, layout.palette().paper);
    const float left = setup.margin_left, top = setup.margin_top;
    const float content_w = paper.width - setup.margin_left - setup.margin_right;
    const float content_h = paper.height - setup.margin_top - setup.margin_bottom;
    c.send(PushClip{left, top, content_w, content_h});
    for (const pagination::Fragment& f : layout.pages()[page_index].fragments) {
        if (export_cancelled(cancel)) {
            // Leaving early still pops the content clip, so pushes and pops stay paired in the
            // sink.
            c.send(PopClip{});
            return false;
        }
        const float height = f.scale * (f.to - f.from);
        // A band without height, or one naming a unit that does not exist, is skipped before any
        // clip is pushed for it.
        if (!(height > 0) || f.unit >= layout.units().size())
            continue;
        c.painter.x = left;
        // Moves the unit up by the part shown on earlier pages. With top 72, f.y 100, f.from 300
        // and scale 1 this is -128, so unit y 300 is drawn at 172.
        c.painter.y = top + f.y - f.scale * f.from;
        c.painter.scale = f.scale;
        // The fragment's band within the content box.
        c.clip_x = left, c.clip_w = content_w;
        c.clip_y = std::max(top + f.y, top);
        // This clip trims link areas and culls chips, while the pushed clips trim the drawing. The
        // height stops at 0 when the band begins below the content box.
        c.clip_h = std::max(std::min(top + f.y + height, top + content_h) - c.clip_y, 0.f);
        c.send(PushClip{left, top + f.y, content_w, height});
        paint_fragment(c, layout.units()[f.unit], f);
        c.send(PopClip{});
    }
    c.send(PopClip{});
    // Page numbers sit in the bottom margin, so they are drawn after the content clip is popped.
    if (page_numbers && page_index < layout.page_labels().size()) {
        const PageLabel& label = layout.page_labels()[page_index];
        c.painter.x = (paper.width - label.width) / 2;
        // Centres the label in the bottom margin: on paper 1000 high with a margin of 80 and a
        // label of 20, it starts at 950 and its middle is at 960.
        c.painter.y = paper.height - setup.margin_bottom / 2 - label.height / 2;
        c.painter.scale = 1;
        // The context still holds the last fragment's band, so the clip is widened to the whole
        // sheet again.
        c.clip_x = 0, c.clip_y = 0, c.clip_w = paper.width, c.clip_h = paper.height;
        walk_export_layout(c, {label.layout}, 0, 0, {-UNBOUNDED, UNBOUNDED});
    }
    return true;
}

}  // namespace morv
