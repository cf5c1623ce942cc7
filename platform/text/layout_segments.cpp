// Building a long wrapped text in pieces, each reused by later builds while its text and context
// stay the same (see detail/segments.hpp).
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/text/detail/same_bytes.hpp"
#include "platform/text/detail/segments.hpp"
#include "base/utf8.hpp"

namespace morv::text {

using namespace detail;

namespace {

constexpr std::size_t PIECE_BYTES = 448;  // a piece runs at least this far, then to an anchor
constexpr std::size_t TAIL_BYTES = 160;   // and its text this much further, to finish the line there
constexpr std::size_t END_MARGIN = 32;    // no piece begins nearer than this to the end of the text before
constexpr std::size_t CACHED_UP_TO = 1 << 20;  // bytes of text kept in pieces; longer texts are not kept
constexpr std::uint64_t KEPT_BUILDS = 8;       // pieces last taken this many builds ago are let go
constexpr std::size_t CUT_MARGIN = 8;  // what decides a break: the character after it and the one after that
constexpr std::size_t CUT_TAIL = 64;    // the text of a piece that may end at a cut runs this far past it

bool ideograph(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

char32_t cp_before(std::string_view t, std::size_t at) {
    return at == 0 ? 0 : utf8::decode(t, utf8::previous_start(t, at)).cp;
}

char32_t cp_at(std::string_view t, std::size_t at) { return at < t.size() ? utf8::decode(t, at).cp : 0; }

// Where a piece's text may end, chosen by the bytes just before it so that an edit moves no
// anchor after it: after a line feed, or after a space (or between ideographs) whose preceding
// bytes hash to a multiple of 8. Text that repeats itself may have no such place: then the first
// space or ideograph boundary a few pieces further on.
std::size_t anchor_from(std::string_view t, std::size_t from) {
    from = std::max<std::size_t>(from, 1);
    const std::size_t any_from = from + 4 * PIECE_BYTES;
    for (std::size_t p = from; p < t.size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(t[p - 1]);
        if (c == '\n')
            return p;
        if ((static_cast<unsigned char>(t[p]) & 0xC0) == 0x80)
            continue;
        if (!(c == ' ' && t[p] != ' ') && !(c >= 0x80 && ideograph(cp_before(t, p)) && ideograph(cp_at(t, p))))
            continue;
        std::uint32_t h = 2166136261u;
        for (std::size_t k = p >= 9 ? p - 9 : 0; k + 1 < p; ++k)
            h = (h ^ static_cast<unsigned char>(t[k])) * 16777619u;
        if ((h & 7) == 0 || p >= any_from)
            return p;
    }
    return t.size();
}

// The first place at or after `from` after a space, a line feed or between ideographs, where the
// text before a piece's end is shaped and segmented as in the whole text; the end when none.
std::size_t boundary_from(std::string_view t, std::size_t from) {
    for (std::size_t p = std::max<std::size_t>(from, 1); p < t.size(); ++p) {
        const unsigned char c = static_cast<unsigned char>(t[p - 1]);
        if ((static_cast<unsigned char>(t[p]) & 0xC0) == 0x80)
            continue;
        if (c == '\n' || (c == ' ' && t[p] != ' ') || (c >= 0x80 && ideograph(cp_before(t, p)) && ideograph(cp_at(t, p))))
            return p;
    }
    return t.size();
}

// Whether any character can make a level other than 0: right-to-left letters and numbers, and
// the explicit controls.
bool needs_bidi(std::string_view t) {
    for (std::size_t at = 0; at < t.size();) {
        // ASCII is left-to-right or neutral: skipped a word at a time.
        if (std::uint64_t w; at + 8 <= t.size() && (std::memcpy(&w, t.data() + at, 8), (w & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        if (static_cast<unsigned char>(t[at]) < 0x80) {
            ++at;
            continue;
        }
        const auto d = utf8::decode(t, at);
        at += d.size;
        if (d.cp < 0x590)
            continue;
        switch (u_charDirection(UChar32(d.cp))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_ARABIC_NUMBER:
        case U_LEFT_TO_RIGHT_EMBEDDING:
        case U_LEFT_TO_RIGHT_OVERRIDE:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_POP_DIRECTIONAL_FORMAT:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_FIRST_STRONG_ISOLATE:
        case U_POP_DIRECTIONAL_ISOLATE:
            return true;
        default:
            break;
        }
    }
    return false;
}

// Bidi levels and paragraph levels per byte, resolved over the whole text.
void whole_levels(UBiDi* bidi, std::string_view t, std::vector<std::uint8_t>& levels,
                  std::vector<std::uint8_t>& paragraphs) {
    levels.assign(t.size(), 0);
    paragraphs.assign(t.size(), 0);
    std::u16string u16;
    std::vector<std::uint32_t> unit_byte;
    u16.reserve(t.size());
    unit_byte.reserve(t.size() + 1);
    for (std::size_t at = 0; at < t.size();) {
        const auto d = utf8::decode(t, at);
        if (d.cp >= 0x10000) {
            u16.push_back(char16_t(0xD7C0 + (d.cp >> 10)));
            u16.push_back(char16_t(0xDC00 | (d.cp & 0x3FF)));
            unit_byte.push_back(std::uint32_t(at));
            unit_byte.push_back(std::uint32_t(at));
        } else {
            u16.push_back(char16_t(d.cp));
            unit_byte.push_back(std::uint32_t(at));
        }
        at += d.size;
    }
    unit_byte.push_back(std::uint32_t(t.size()));
    UErrorCode err = U_ZERO_ERROR;
    ubidi_setPara(bidi, reinterpret_cast<const UChar*>(u16.data()), int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr,
                  &err);
    if (U_FAILURE(err))
        return;
    const UBiDiLevel* lv = ubidi_getLevels(bidi, &err);
    if (U_FAILURE(err) || !lv)
        return;
    for (std::size_t u = 0; u < u16.size(); ++u) {
        const std::size_t end = unit_byte[u + 1];
        for (std::size_t b = unit_byte[u]; b < end; ++b)
            levels[b] = lv[u];
    }
    each_bidi_paragraph(bidi, [&](std::size_t ps, std::size_t pe, UBiDiLevel pl) {
        std::fill(paragraphs.begin() + unit_byte[ps], paragraphs.begin() + unit_byte[pe], pl);
    });
}

using Ranged = LayoutBuilder::Scratch::Ranged;

// What changed since the last build of a text: the first `front` bytes and the last `back`
// bytes of the text it had (`was` bytes) and of this one (`now`) are the same, with the same
// bidi levels.
struct Edit {
    std::size_t front = 0, back = 0, was = 0, now = 0;

    // Narrows the edit to where two per-byte arrays of the texts also agree.
    void narrow(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after) {
        const auto* a = reinterpret_cast<const char*>(before.data());
        const auto* b = reinterpret_cast<const char*>(after.data());
        front = same_front(a, b, front);
        back = same_back(a + was, b + now, back);
    }
    // Whether an offset of the old text and one of the new stand at the same place of the text
    // around the edit, or both inside it: a property or box whose ends do so covers the same
    // bytes of every piece outside the edit.
    bool maps(std::size_t old_at, std::size_t new_at) const {
        if (old_at <= front && new_at == old_at)
            return true;
        if (old_at >= was - back && new_at == old_at - was + now)
            return true;
        return old_at > front && old_at < was - back && new_at > front && new_at < now - back;
    }
    bool maps(std::span<const Ranged> before, std::span<const Ranged> after) const {
        if (before.size() != after.size())
            return false;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!(before[i].p == after[i].p) || !maps(before[i].start, after[i].start) ||
                !maps(before[i].end, after[i].end))
                return false;
        return true;
    }
    bool maps(std::span<const InlineBox> before, std::span<const InlineBox> after) const {
        if (before.size() != after.size())
            return false;
        for (std::size_t i = 0; i < before.size(); ++i) {
            InlineBox moved = before[i];
            moved.position = after[i].position;
            if (!(moved == after[i]) || !maps(before[i].position, after[i].position))
                return false;
        }
        return true;
    }
};


// The cache key of a piece's text: its length and the bytes at both of its ends. Pieces whose
// keys meet are compared whole, so the key only has to spread them, and costs the same for every
// piece however long the text.
std::uint64_t piece_key(std::string_view piece) {
    constexpr std::size_t EDGE = 64;
    const std::size_t n = piece.size();
    const std::uint64_t head = std::hash<std::string_view>{}(piece.substr(0, EDGE));
    const std::uint64_t tail = n > EDGE ? std::hash<std::string_view>{}(piece.substr(n - EDGE)) : 0;
    return head ^ (tail * 0x9e3779b97f4a7c15u) ^ (std::uint64_t(n) << 40);
}

std::vector<Ranged> clip(std::span<const Ranged> all, std::size_t a, std::size_t b) {
    std::vector<Ranged> out;
    for (const Ranged& r : all) {
        const std::size_t s = std::max(r.start, a), e = std::min(r.end, b);
        if (s < e)
            out.push_back({r.p, s - a, e - a});
    }
    return out;
}

// Boxes of the piece [a, b); the last piece also takes those at or past the end.
std::vector<InlineBox> boxes_in(std::span<const InlineBox> all, std::size_t a, std::size_t b, bool last) {
    std::vector<InlineBox> out;
    for (InlineBox box : all)
        if (box.position >= a && (box.position < b || last)) {
            box.position -= a;
            out.push_back(box);
        }
    return out;
}

// Gives the arrays back the room they no longer use (a kept piece lives as long as a layout
// that shares it), the spans into them moved along.
void shrink(Layout::Data& d) {
    struct Offsets {
        std::size_t glyph, cluster, coord, variation;
    };
    std::vector<Offsets> runs;
    runs.reserve(d.runs.size());
    for (const GlyphRun& r : d.runs)
        runs.push_back({std::size_t(r.glyphs.data() - d.glyphs.data()),
                        std::size_t(r.clusters.stored().data() - d.clusters.data()),
                        std::size_t(r.coords.data() - d.coords.data()),
                        std::size_t(r.variations.data() - d.variations.data())});
    std::vector<std::size_t> lines;
    lines.reserve(d.lines.size());
    for (const Line& l : d.lines)
        lines.push_back(std::size_t(l.items.data() - d.items.data()));
    d.glyphs.shrink_to_fit();
    d.clusters.shrink_to_fit();
    d.coords.shrink_to_fit();
    d.variations.shrink_to_fit();
    d.items.shrink_to_fit();
    d.runs.shrink_to_fit();
    d.lines.shrink_to_fit();
    d.boxes.shrink_to_fit();
    d.graphemes.shrink_to_fit();
    for (std::size_t i = 0; i < d.runs.size(); ++i) {
        GlyphRun& r = d.runs[i];
        r.glyphs = {d.glyphs.data() + runs[i].glyph, r.glyphs.size()};
        r.clusters = ClusterSpan({d.clusters.data() + runs[i].cluster, r.clusters.size()}, r.clusters.shift());
        r.coords = {d.coords.data() + runs[i].coord, r.coords.size()};
        r.variations = {d.variations.data() + runs[i].variation, r.variations.size()};
    }
    for (std::size_t i = 0; i < d.lines.size(); ++i)
        d.lines[i].items = {d.items.data() + lines[i], d.lines[i].items.size()};
}

// Drops the lines from `line` on; what remains keeps its spans (vectors only shrink).
void keep_lines(Layout::Data& d, std::size_t line, std::size_t cut) {
    std::size_t run = d.runs.size(), box = d.boxes.size();
    for (std::size_t l = line; l < d.lines.size(); ++l)
        for (const LineItem& item : d.lines[l].items) {
            if (item.kind == LineItem::Kind::Run)
                run = std::min<std::size_t>(run, item.index);
            else
                box = std::min<std::size_t>(box, item.index);
        }
    const std::size_t items = std::size_t(d.lines[line].items.data() - d.items.data());
    if (run < d.runs.size()) {
        const GlyphRun& r = d.runs[run];
        d.glyphs.resize(std::size_t(r.glyphs.data() - d.glyphs.data()));
        d.clusters.resize(std::size_t(r.clusters.stored().data() - d.clusters.data()));
        d.coords.resize(std::size_t(r.coords.data() - d.coords.data()));
        d.variations.resize(std::size_t(r.variations.data() - d.variations.data()));
    }
    d.runs.resize(run);
    d.boxes.resize(box);
    d.items.resize(items);
    d.height = d.lines[line].top;
    d.lines.resize(line);
    d.width = 0;
    for (const Line& l : d.lines)
        d.width = std::max(d.width, l.advance);
    d.graphemes.erase(std::upper_bound(d.graphemes.begin(), d.graphemes.end(), cut), d.graphemes.end());
    std::erase_if(d.unresolved, [&](const Unresolved& u) { return u.start >= cut; });
    d.text.clear();
    d.text.shrink_to_fit();
}

// Moves a piece's layout, built from offset 0, to the byte where it was built in its text.
void place_at(Layout::Data& d, std::size_t at) {
    for (Line& l : d.lines) {
        l.start += at;
        l.end += at;
    }
    for (GlyphRun& r : d.runs) {
        r.start += at;
        r.end += at;
    }
    for (Cluster& c : d.clusters) {
        c.start += at;
        c.end += at;
    }
    for (PlacedBox& b : d.boxes) {
        b.position += at;
        b.end += at;
    }
    for (Unresolved& u : d.unresolved) {
        u.start += at;
        u.end += at;
    }
    for (std::size_t& g : d.graphemes)
        g += at;
}

// The lines of a piece's layout from `line` on (starting at `cut`), moved up to the top, in
// arrays of their own.
std::shared_ptr<Layout::Data> lines_from(const Layout::Data& f, std::size_t line, std::size_t cut) {
    auto d = std::make_shared<Layout::Data>();
    std::size_t run = f.runs.size(), box = f.boxes.size();
    for (std::size_t l = line; l < f.lines.size(); ++l)
        for (const LineItem& item : f.lines[l].items) {
            if (item.kind == LineItem::Kind::Run)
                run = std::min<std::size_t>(run, item.index);
            else
                box = std::min<std::size_t>(box, item.index);
        }
    // Spans into the arrays, empty ones included, point where their elements would stand.
    auto at = [](auto part, const auto& all) { return std::size_t(part.data() - all.data()); };
    std::size_t glyph = f.glyphs.size(), cluster = f.clusters.size(), coord = f.coords.size(),
                variation = f.variations.size();
    if (run < f.runs.size()) {
        const GlyphRun& r = f.runs[run];
        glyph = at(r.glyphs, f.glyphs);
        cluster = at(r.clusters.stored(), f.clusters);
        coord = at(r.coords, f.coords);
        variation = at(r.variations, f.variations);
    }
    d->glyphs.assign(f.glyphs.begin() + std::ptrdiff_t(glyph), f.glyphs.end());
    d->clusters.assign(f.clusters.begin() + std::ptrdiff_t(cluster), f.clusters.end());
    d->coords.assign(f.coords.begin() + std::ptrdiff_t(coord), f.coords.end());
    d->variations.assign(f.variations.begin() + std::ptrdiff_t(variation), f.variations.end());
    const std::size_t item = at(f.lines[line].items, f.items);
    const float top = f.lines[line].top;
    d->runs.assign(f.runs.begin() + std::ptrdiff_t(run), f.runs.end());
    for (std::size_t k = 0; k < d->runs.size(); ++k) {
        GlyphRun& r = d->runs[k];
        const GlyphRun& s = f.runs[run + k];
        r.glyphs = {d->glyphs.data() + (at(s.glyphs, f.glyphs) - glyph), s.glyphs.size()};
        r.clusters = ClusterSpan({d->clusters.data() + (at(s.clusters.stored(), f.clusters) - cluster), s.clusters.size()},
                                 s.clusters.shift());
        r.coords = {d->coords.data() + (at(s.coords, f.coords) - coord), s.coords.size()};
        r.variations = {d->variations.data() + (at(s.variations, f.variations) - variation), s.variations.size()};
        r.baseline -= top;
    }
    d->items.assign(f.items.begin() + std::ptrdiff_t(item), f.items.end());
    for (LineItem& i : d->items)
        i.index -= std::uint32_t(i.kind == LineItem::Kind::Run ? run : box);
    d->boxes.assign(f.boxes.begin() + std::ptrdiff_t(box), f.boxes.end());
    for (PlacedBox& b : d->boxes) {
        b.y -= top;
        b.line -= line;
    }
    d->lines.assign(f.lines.begin() + std::ptrdiff_t(line), f.lines.end());
    for (std::size_t k = 0; k < d->lines.size(); ++k) {
        Line& l = d->lines[k];
        l.items = {d->items.data() + (at(f.lines[line + k].items, f.items) - item), l.items.size()};
        l.top -= top;
        l.bottom -= top;
        l.baseline -= top;
        d->width = std::max(d->width, l.advance);
    }
    d->height = f.height - top;
    std::copy_if(f.graphemes.begin(), f.graphemes.end(), std::back_inserter(d->graphemes),
                 [&](std::size_t g) { return g >= cut; });
    std::copy_if(f.unresolved.begin(), f.unresolved.end(), std::back_inserter(d->unresolved),
                 [&](const Unresolved& u) { return u.start >= cut; });
    return d;
}

// A line of a piece of the last build from which its lines may be taken again (a restart), by
// where it stood in the old text.
struct CutPoint {
    std::size_t old_at;  // in the old text
    std::size_t chain;   // the piece of the old chain
    std::size_t restart; // its restart
};

// The piece `seg` that stood at `start` cut at its restart `r`: the lines before it, or those
// from it on, as a piece of its own (not cached: it lives in the chain of builds that follow).
std::shared_ptr<Segment> piece_before(const Segment& seg, std::size_t r, std::size_t text_end) {
    const Segment::Restart& cut = seg.restarts[r];
    auto out = std::make_shared<Segment>();
    out->data = lines_from(*seg.data, 0, seg.base);
    keep_lines(*out->data, cut.line, seg.base + cut.offset);
    out->base = seg.base;
    out->kept = cut.offset;
    out->exit = cut.state;
    out->entry = seg.entry;
    // What its lines were laid out from: up to a little past the break after their end.
    out->text = seg.text.substr(0, text_end);
    out->ranged = clip(seg.ranged, 0, text_end);
    out->boxes = boxes_in(seg.boxes, 0, text_end, false);
    out->levels.assign(seg.levels.begin(), seg.levels.begin() + std::ptrdiff_t(std::min(text_end, seg.levels.size())));
    out->paragraphs.assign(seg.paragraphs.begin(),
                           seg.paragraphs.begin() + std::ptrdiff_t(std::min(text_end, seg.paragraphs.size())));
    out->restarts.assign(seg.restarts.begin(), seg.restarts.begin() + std::ptrdiff_t(r));
    return out;
}

std::shared_ptr<Segment> piece_from(const Segment& seg, std::size_t r) {
    const Segment::Restart& cut = seg.restarts[r];
    auto out = std::make_shared<Segment>();
    out->data = lines_from(*seg.data, cut.line, seg.base + cut.offset);
    out->base = seg.base + cut.offset;
    out->kept = seg.kept - cut.offset;
    out->exit = seg.exit;
    out->entry = cut.state;
    out->to_end = seg.to_end;
    out->text = seg.text.substr(cut.offset);
    out->ranged = clip(seg.ranged, cut.offset, seg.text.size());
    out->boxes = boxes_in(seg.boxes, cut.offset, seg.text.size(), seg.to_end);
    if (!seg.levels.empty())
        out->levels.assign(seg.levels.begin() + std::ptrdiff_t(cut.offset), seg.levels.end());
    if (!seg.paragraphs.empty())
        out->paragraphs.assign(seg.paragraphs.begin() + std::ptrdiff_t(cut.offset), seg.paragraphs.end());
    for (std::size_t k = r + 1; k < seg.restarts.size(); ++k) {
        Segment::Restart moved = seg.restarts[k];
        moved.offset -= cut.offset;
        moved.line -= cut.line;
        out->restarts.push_back(std::move(moved));
    }
    return out;
}

}  // namespace

std::shared_ptr<Layout::Data> LayoutBuilder::Scratch::build_in_pieces(float width, Alignment alignment) {
    std::string whole = std::move(text);
    std::vector<Ranged> all_ranged = std::move(ranged);
    std::vector<InlineBox> all_boxes = std::move(boxes);
    if (!segments)
        segments = std::make_unique<SegmentCache>();
    SegmentCache& cache = *segments;
    if (cache.defaults != defaults || cache.width != width || cache.alignment != alignment ||
        cache.emergency != emergency) {
        cache.pieces.clear();
        cache.bytes = 0;
        cache.forget_last();
        cache.defaults = defaults;
        cache.width = width;
        cache.alignment = alignment;
        cache.emergency = emergency;
    }
    const std::uint64_t build = ++cache.build;
    // A build to a stop keeps its pieces whatever the length: the next one goes on from them.
    std::optional<LayoutStop> stop_at = std::exchange(stop, std::nullopt);
    if (whole.size() < STOPPED_FROM)
        stop_at.reset();
    const bool keep = whole.size() <= CACHED_UP_TO || stop_at;
    if (!keep) {
        cache.pieces.clear();
        cache.bytes = 0;
        cache.forget_last();
    }

    // The edit since the last build, when its pieces can be followed.
    std::optional<Edit> edit;
    if (keep && cache.last && !cache.chain.empty()) {
        const std::string_view was = cache.last->text;
        Edit e{0, 0, was.size(), whole.size()};
        const std::size_t both = std::min(e.was, e.now);
        e.front = same_front(was.data(), whole.data(), both);
        e.back = same_back(was.data() + e.was, whole.data() + e.now, both - e.front);
        edit = e;
    }
    std::vector<std::uint8_t> all_levels, all_paragraphs;
    // A text that needed no bidi needs it now only if the edit brought it.
    bool bidi_text = true;
    if (edit && cache.last_levels.empty()) {
        std::size_t a = edit->front, b = edit->now - edit->back;
        while (a > 0 && !utf8::is_boundary(whole, a))
            --a;
        while (b < whole.size() && !utf8::is_boundary(whole, b))
            ++b;
        bidi_text = needs_bidi(std::string_view(whole).substr(a, b - a));
    } else {
        bidi_text = needs_bidi(whole);
    }
    if (bidi_text)
        whole_levels(bidi, whole, all_levels, all_paragraphs);
    if (edit) {
        if (all_levels.empty() != cache.last_levels.empty())
            edit.reset();
        else if (!all_levels.empty()) {
            edit->narrow(cache.last_levels, all_levels);
            edit->narrow(cache.last_paragraphs, all_paragraphs);
        }
    }
    if (edit && (!edit->maps(cache.last_ranged, all_ranged) || !edit->maps(cache.last_boxes, all_boxes)))
        edit.reset();
    auto levels_of = [&](std::size_t a, std::size_t b) {
        return all_levels.empty() ? std::span<const std::uint8_t>{}
                                  : std::span<const std::uint8_t>(all_levels).subspan(a, b - a);
    };
    auto paragraphs_of = [&](std::size_t a, std::size_t b) {
        return all_paragraphs.empty() ? std::span<const std::uint8_t>{}
                                      : std::span<const std::uint8_t>(all_paragraphs).subspan(a, b - a);
    };

    // Where a piece from `from` may end. A paragraph of ordinary length is one piece: the lines
    // an edit lays out again are then shaped against the runs of one earlier shaping.
    auto anchor_of = [&](std::size_t from) {
        return whole.size() < STOPPED_FROM ? whole.size() : anchor_from(whole, from);
    };

    // The cached piece that starts at `at` with this text and context, if any.
    auto cached = [&](std::size_t at, std::size_t end, const ScriptState& state) -> std::shared_ptr<Segment> {
        const std::string_view rest = std::string_view(whole).substr(at);
        auto [lo, hi] = cache.pieces.equal_range(piece_key(rest.substr(0, end - at)));
        for (auto it = lo; it != hi; ++it) {
            const Segment& seg = *it->second;
            const std::size_t n = seg.text.size();
            if (n > rest.size() || (seg.to_end && n != rest.size()) || rest.compare(0, n, seg.text) != 0 ||
                !(seg.entry == state))
                continue;
            const auto lv = levels_of(at, at + n), pl = paragraphs_of(at, at + n);
            if (!std::ranges::equal(lv, seg.levels) || !std::ranges::equal(pl, seg.paragraphs))
                continue;
            if (seg.ranged != clip(all_ranged, at, at + n) ||
                seg.boxes != boxes_in(all_boxes, at, at + n, at + n == whole.size()))
                continue;
            return it->second;
        }
        return nullptr;
    };

    // Whether a line of the piece just built, starting at n after the line `before`, may begin
    // a piece: after a space, a line feed or between ideographs, not at a character that takes
    // its font from the one before, and where the glyphs are safe to shape apart.
    auto may_begin_piece = [&](const Line& before, std::size_t n) {
        const char32_t prev = cp_before(text, n), next = cp_at(text, n);
        const bool spaced = before.break_kind == BreakKind::Soft && prev == ' ';
        const bool broken = before.break_kind == BreakKind::Hard && prev == '\n';
        const bool ideographs = before.break_kind == BreakKind::Soft && ideograph(prev) && ideograph(next);
        if (!(spaced || broken || ideographs) || next == ' ' || is_hard_break(next) ||
            u_charType(UChar32(next)) == U_CONTROL_CHAR || u_charType(UChar32(next)) == U_NON_SPACING_MARK ||
            u_hasBinaryProperty(UChar32(next), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || next == 0xFFFC)
            return false;
        auto item = std::upper_bound(items.begin(), items.end(), n, [](std::size_t v, const Item& i) { return v < i.start; });
        if (item == items.begin())
            return false;
        --item;
        if (item->start == n)
            return true;
        auto c = std::lower_bound(item->clusters.begin(), item->clusters.end(), n,
                                  [](const ItemCluster& k, std::size_t v) { return k.start < v; });
        return c != item->clusters.end() && c->start == n && !c->unsafe_before && c->glyph_count > 0;
    };

    // After an edit a piece may also end where a piece of the last build began past the edit: the
    // pieces from there on are then taken as they were. Otherwise an edit whose lines settle only
    // past a piece's anchor would move the start of every piece after it, as anchors found from
    // other starts need not meet those of the last build again.
    // A line of a piece of the last build past the edit where another piece might begin may
    // end one too: that piece's lines from there on are then taken again.
    auto old_of = [&](std::size_t new_at) -> std::optional<std::size_t> {
        if (!edit || new_at < edit->now - edit->back)
            return std::nullopt;
        return new_at - edit->now + edit->was;
    };
    // The piece of the last build holding `old_at`, if it is still there.
    auto old_piece = [&](std::size_t old_at) -> std::size_t {
        auto it = std::upper_bound(cache.chain.begin(), cache.chain.end(), old_at,
                                   [](std::size_t v, const auto& p) { return v < p.first; });
        if (it == cache.chain.begin() || !(--it)->second || it->first + it->second->kept <= old_at)
            return SIZE_MAX;
        return std::size_t(it - cache.chain.begin());
    };
    auto cut_point = [&](std::size_t new_at) -> std::optional<CutPoint> {
        const auto old_at = old_of(new_at);
        const std::size_t c = old_at ? old_piece(*old_at) : SIZE_MAX;
        if (c == SIZE_MAX)
            return std::nullopt;
        const auto& [start, seg] = cache.chain[c];
        auto r = std::lower_bound(seg->restarts.begin(), seg->restarts.end(), *old_at - start,
                                  [](const Segment::Restart& k, std::size_t v) { return k.offset < v; });
        if (r == seg->restarts.end() || start + r->offset != *old_at)
            return std::nullopt;
        return CutPoint{*old_at, c, std::size_t(r - seg->restarts.begin())};
    };
    // Where, after `new_at`, the `nth` line of the last build past the edit starts at which a
    // piece might end (a cut or a piece's start); SIZE_MAX when none is near.
    auto rejoin_after = [&](std::size_t new_at, std::size_t nth) -> std::size_t {
        const auto old_at = old_of(new_at);
        if (!old_at)
            return SIZE_MAX;
        std::size_t found = 0;
        for (std::size_t c = old_piece(*old_at); c != SIZE_MAX && c < cache.chain.size() && cache.chain[c].second; ++c) {
            const auto& [start, seg] = cache.chain[c];
            if (start > *old_at && ++found == nth)
                return start - edit->was + edit->now;
            for (const Segment::Restart& r : seg->restarts)
                if (start + r.offset > *old_at && ++found == nth)
                    return start + r.offset - edit->was + edit->now;
        }
        return SIZE_MAX;
    };
    auto rejoins = [&](std::size_t new_at) {
        if (!edit || new_at < edit->now - edit->back)
            return false;
        const std::size_t old_at = new_at - edit->now + edit->was;
        auto it = std::lower_bound(cache.chain.begin(), cache.chain.end(), old_at,
                                   [](const auto& p, std::size_t v) { return p.first < v; });
        return (it != cache.chain.end() && it->first == old_at) || cut_point(new_at).has_value();
    };

    // The lines of a piece just built (before the line `lines`) where another piece may begin,
    // with the script scan there. The scan goes on from line to line once it has met a script:
    // before, a later script still changes what came before it.
    auto restarts_in = [&](const Layout::Data& data, std::size_t lines, const ScriptState& entry) {
        std::vector<Segment::Restart> out;
        ScriptState scan = entry;
        std::size_t scanned = 0;
        std::vector<int> scratch_scripts;
        for (std::size_t l = 1; l < lines; ++l) {
            const std::size_t n = data.lines[l].start;
            if (!may_begin_piece(data.lines[l - 1], n))
                continue;
            if (scan.current < 0) {
                scan = entry;
                scanned = 0;
            }
            scan_scripts(std::span<const CodePoint>(cps).subspan(scanned, cp_of_byte[n] - scanned), scan, scratch_scripts);
            scanned = cp_of_byte[n];
            auto next = std::upper_bound(breaks.begin(), breaks.end(), n,
                                         [](std::size_t v, const BreakOpportunity& b) { return v < b.offset; });
            if (scan.current >= 0)
                out.push_back({n, l, next == breaks.end() ? text.size() : next->offset, scan});
        }
        return out;
    };

    // Builds the piece at `at`: its lines up to the first that starts at or after the anchor (or
    // where the last build's pieces rejoin) and may begin the next piece, its text running past
    // that line (further while no such line is found, to the end at most).
    // `retry`: where the text ends next when its lines do not rejoin before `end`.
    auto build_piece = [&](std::size_t at, std::size_t anchor, std::size_t end, const ScriptState& state,
                           std::size_t retry) {
        auto seg = std::make_shared<Segment>();
        for (;;) {
            const bool last = end == whole.size();
            text.assign(whole, at, end - at);
            ranged = clip(all_ranged, at, end);
            boxes = boxes_in(all_boxes, at, end, last);
            given_levels = levels_of(at, end);
            given_paragraphs = paragraphs_of(at, end);
            given_ltr = all_levels.empty();
            script_entry = state;
            shape_context = whole;
            shape_base = at;
            std::shared_ptr<Layout::Data> data = build_whole(width, alignment);
            shape_context = {};
            last_pieces.bytes += text.size();
            std::optional<std::size_t> cut_line;
            if (!last)
                for (std::size_t l = 1; l < data->lines.size(); ++l) {
                    const std::size_t n = data->lines[l].start;
                    if (n + at < anchor && !rejoins(n + at))
                        continue;
                    if (n + END_MARGIN > text.size())
                        break;
                    if (!may_begin_piece(data->lines[l - 1], n))
                        continue;
                    // The script scan must have met a real script by then, or the text before
                    // would take the script of what follows.
                    ScriptState exit = state;
                    std::vector<int> scratch_scripts;
                    scan_scripts(std::span<const CodePoint>(cps.data(), cp_of_byte[n]), exit, scratch_scripts);
                    if (exit.current < 0)
                        continue;
                    seg->exit = std::move(exit);
                    cut_line = l;
                    break;
                }
            if (!last && !cut_line) {
                // A text laid out only to the cuts past an edit goes on as a whole piece's.
                end = retry > end && retry < anchor ? std::exchange(retry, SIZE_MAX)
                      : end < anchor ? boundary_from(whole, anchor + TAIL_BYTES)
                                   : boundary_from(whole, end + (end - anchor) + TAIL_BYTES);
                continue;
            }
            seg->restarts = restarts_in(*data, cut_line ? *cut_line : data->lines.size(), state);
            seg->to_end = last;
            seg->kept = last ? end - at : data->lines[*cut_line].start;
            if (cut_line)
                keep_lines(*data, *cut_line, seg->kept);
            else {
                data->text.clear();
                data->text.shrink_to_fit();
            }
            place_at(*data, at);
            shrink(*data);
            seg->base = at;
            seg->data = std::move(data);
            seg->text = std::move(text);
            seg->ranged = std::move(ranged);
            seg->boxes = std::move(boxes);
            seg->entry = state;
            seg->levels.assign(given_levels.begin(), given_levels.end());
            seg->paragraphs.assign(given_paragraphs.begin(), given_paragraphs.end());
            return seg;
        }
    };

    // Pieces are put together once all are known. A text too long to keep holds only the
    // layouts of its pieces meanwhile, each piece's text and context let go once it is built.
    std::vector<std::pair<std::size_t, std::shared_ptr<Segment>>> pieces;
    std::vector<std::shared_ptr<Segment>> held;  // the pieces of a text too long to keep, while it is built
    std::vector<PiecePlacement> placed;
    pieces.reserve(cache.chain.size() + 4);
    placed.reserve(cache.chain.size() + 4);
    ScriptState state;
    std::size_t at = 0;
    std::size_t reached = 0;
    float y = 0;
    // Pieces of the last build are moved from its chain, which the new one replaces.
    auto take = [&](std::size_t start, std::shared_ptr<Segment> seg) {
        reached = start + seg->kept;
        y += seg->data->height;
        ++last_pieces.pieces;
        placed.push_back({&seg->data, seg->base, start});
        if (keep) {
            pieces.emplace_back(start, std::move(seg));
        } else {
            // Only the layout is needed from here on.
            seg->text = {};
            seg->ranged = {};
            seg->boxes = {};
            seg->levels = {};
            seg->paragraphs = {};
            held.push_back(std::move(seg));
        }
    };
    // After an edit the last build's pieces that lie wholly before it are taken as they were,
    // and once a piece starts where one of them stood after the edit, with the same script
    // scan, that one and all after it.
    if (edit)
        for (auto& [start, seg] : cache.chain) {
            if (start != at || start + seg->text.size() > edit->front ||
                (seg->to_end && start + seg->text.size() != whole.size()))
                break;
            state = seg->exit;
            at += seg->kept;
            take(start, std::move(seg));
        }
    // The piece the edit begins in keeps its lines up to one a line before the edit's, unless
    // the text has a piece as it is. The piece laid out after them ends where that piece would
    // have: where lines after an edit do not settle back, the pieces after it then start where
    // those of earlier builds of such texts did, and are found again.
    std::optional<std::size_t> split_from;
    if (edit && at < whole.size()) {
        auto it = std::lower_bound(cache.chain.begin(), cache.chain.end(), at,
                                   [](const auto& p, std::size_t v) { return p.first < v; });
        if (it != cache.chain.end() && it->first == at && it->second && it->second->entry == state) {
            const Segment& old = *it->second;
            const std::size_t anchor = anchor_of(at + PIECE_BYTES);
            // The lines before a restart depend on the text up to the break after it, and on
            // those of its word (a dictionary finds the breaks of a run of Thai letters from all
            // of it): up to the next space or line feed.
            auto depends = [&](const Segment::Restart& k) {
                const std::size_t word_end = old.text.find_first_of(" \n", k.next - 1);
                return word_end == std::string::npos ? SIZE_MAX : word_end + 1 + CUT_MARGIN;
            };
            std::size_t r = old.restarts.size();
            for (std::size_t k = 0; k < old.restarts.size() && depends(old.restarts[k]) <= std::min(edit->front - at, old.text.size()); ++k)
                r = k;
            if (r < old.restarts.size() && !cached(at, boundary_from(whole, anchor + TAIL_BYTES), state)) {
                std::shared_ptr<Segment> seg = piece_before(old, r, depends(old.restarts[r]));
                state = seg->exit;
                split_from = at;
                const std::size_t start = std::exchange(at, at + seg->kept);
                take(start, std::move(seg));
            }
        }
    }
    while (at < whole.size()) {
        if (stop_at && at > stop_at->offset && y >= stop_at->bottom)
            break;
        // A cut of a piece of the last build past the edit: its lines from there on.
        if (const auto cut = cut_point(at)) {
            const auto& old = cache.chain[cut->chain].second;
            if (old && old->restarts[cut->restart].state == state) {
                std::shared_ptr<Segment> seg = piece_from(*old, cut->restart);
                state = seg->exit;
                take(at, std::move(seg));
                at = reached;
                continue;
            }
        }
        if (edit && at >= edit->now - edit->back) {
            const std::size_t old_at = at + edit->was - edit->now;
            auto it = std::lower_bound(cache.chain.begin(), cache.chain.end(), old_at,
                                       [](const auto& p, std::size_t v) { return p.first < v; });
            if (it != cache.chain.end() && it->first == old_at && it->second && it->second->entry == state) {
                for (; it != cache.chain.end(); ++it) {
                    state = it->second->exit;
                    take(it->first + edit->now - edit->was, std::move(it->second));
                }
                // The last build may have stopped short of the end: go on from there.
                at = reached;
                continue;
            }
        }
        std::size_t anchor = anchor_of(std::exchange(split_from, std::nullopt).value_or(at) + PIECE_BYTES);
        if (anchor < at + END_MARGIN)
            anchor = anchor_of(at + PIECE_BYTES);
        std::size_t end = boundary_from(whole, anchor + TAIL_BYTES);
        std::shared_ptr<Segment> seg = cached(at, end, state);
        // Where the lines may rejoin those of the last build before the anchor, the text is
        // laid out only to a little past the first such line first (most keystrokes leave the
        // line breaks after the edited line as they were), then past the second.
        std::size_t retry = SIZE_MAX;
        if (!seg && edit) {
            const std::size_t from = std::max(at, edit->now - edit->back);
            const std::size_t first = rejoin_after(from, 1), second = rejoin_after(from, 2);
            if (first < anchor) {
                end = std::min(end, boundary_from(whole, first + CUT_TAIL));
                if (second < anchor)
                    retry = std::max(end, boundary_from(whole, second + CUT_TAIL));
                seg = cached(at, end, state);
            }
        }
        if (!seg) {
            seg = build_piece(at, anchor, end, state, retry);
            ++last_pieces.shaped;
            if (keep) {
                cache.pieces.emplace(piece_key(std::string_view(whole).substr(at, end - at)), seg);
                cache.bytes += seg->text.size();
            }
        }
        seg->used = build;
        state = seg->exit;
        const std::size_t next = at + seg->kept;
        take(at, std::move(seg));
        at = next;
    }
    given_levels = {};
    given_paragraphs = {};
    given_ltr = false;
    script_entry = {};
    // Pieces of the last few long texts are kept, as a view lays several out between two edits
    // of one; beyond a bound only this build's. Looked over every few builds, not on each.
    auto evict = [&](auto&& drop) {
        std::erase_if(cache.pieces, [&](const auto& e) {
            if (!drop(*e.second))
                return false;
            cache.bytes -= e.second->text.size();
            return true;
        });
    };
    // The pieces of this build count as used by it; marked only when it looks, as most are
    // those of the last build, moved along without being touched.
    if (build % KEPT_BUILDS == 0 || cache.bytes > CACHED_UP_TO) {
        for (auto& [start, seg] : pieces)
            seg->used = build;
        evict([&](const Segment& seg) { return seg.used + KEPT_BUILDS < build; });
    }
    if (cache.bytes > CACHED_UP_TO)
        evict([&](const Segment& seg) { return seg.used != build; });

    auto out = keep ? recycled_data(cache.recycler) : std::make_shared<Layout::Data>();
    assemble(*out, placed);
    out->laid_out = stop_at && reached < whole.size() ? reached : SIZE_MAX;
    if (keep) {
        // The builder keeps the room of the text the spare layout had, for the next one.
        std::swap(out->text, whole);
        text = std::move(whole);
        text.clear();
        cache.last = out;
        cache.chain = std::move(pieces);
        cache.last_ranged = std::move(all_ranged);
        cache.last_boxes = std::move(all_boxes);
        cache.last_levels = std::move(all_levels);
        cache.last_paragraphs = std::move(all_paragraphs);
    } else {
        out->text = std::move(whole);
    }
    return out;
}

}  // namespace morv::text
