// Line breaking, visual order, line metrics and alignment: from shaped items to lines and runs.
#include "platform/text/detail/line_breaker.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace morv::text::detail {

namespace {

FontMetrics metrics_of(hb_font_t* font) {
    FontMetrics m{};
    if (!font)
        return m;
    hb_font_extents_t e{};
    hb_font_get_h_extents(font, &e);
    m.ascent = e.ascender / 64.f;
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

// Rule L1 for one cluster: whether every character of it resets to the paragraph level at a
// line end, and whether it is a segment or block separator.
struct L1Class {
    bool reset, separator;
};

// ICU's bidi class, ASCII from a table: asked twice for every character of every line.
UCharDirection direction(char32_t cp) {
    static const std::array<UCharDirection, 128> ascii = [] {
        std::array<UCharDirection, 128> t{};
        for (char32_t c = 0; c < 128; ++c)
            t[c] = u_charDirection(UChar32(c));
        return t;
    }();
    return cp < 128 ? ascii[cp] : u_charDirection(UChar32(cp));
}

inline L1Class l1_class(const LayoutBuilder::Scratch& s, const ItemCluster& c) {
    auto& cps = s.cps;
    bool reset = true, separator = false;
    for (std::size_t k = s.cp_of_byte[c.start]; k < cps.size() && cps[k].byte < c.end; ++k) {
        auto dir = direction(cps[k].cp);
        separator |= dir == U_SEGMENT_SEPARATOR || dir == U_BLOCK_SEPARATOR;
        reset &= dir == U_WHITE_SPACE_NEUTRAL || dir == U_SEGMENT_SEPARATOR || dir == U_BLOCK_SEPARATOR ||
                 dir == U_BOUNDARY_NEUTRAL || dir == U_LEFT_TO_RIGHT_ISOLATE || dir == U_RIGHT_TO_LEFT_ISOLATE ||
                 dir == U_FIRST_STRONG_ISOLATE || dir == U_POP_DIRECTIONAL_ISOLATE ||
                 dir == U_LEFT_TO_RIGHT_EMBEDDING || dir == U_RIGHT_TO_LEFT_EMBEDDING ||
                 dir == U_LEFT_TO_RIGHT_OVERRIDE || dir == U_RIGHT_TO_LEFT_OVERRIDE || dir == U_POP_DIRECTIONAL_FORMAT;
    }
    return {reset, separator};
}

// Whether rule X9 removes every character of the cluster (embedding and override controls).
inline bool removed_by_x9(const LayoutBuilder::Scratch& s, const ItemCluster& c) {
    auto& cps = s.cps;
    for (std::size_t k = s.cp_of_byte[c.start]; k < cps.size() && cps[k].byte < c.end; ++k) {
        auto dir = direction(cps[k].cp);
        if (dir != U_BOUNDARY_NEUTRAL && dir != U_LEFT_TO_RIGHT_EMBEDDING && dir != U_RIGHT_TO_LEFT_EMBEDDING &&
            dir != U_LEFT_TO_RIGHT_OVERRIDE && dir != U_RIGHT_TO_LEFT_OVERRIDE && dir != U_POP_DIRECTIONAL_FORMAT)
            return false;
    }
    return true;
}

}  // namespace

LineBreaker::LineBreaker(LayoutBuilder::Scratch& scratch, std::optional<float> width, Alignment alignment)
    : s_(scratch), width_(width), alignment_(alignment) {}

void LineBreaker::break_into(Layout::Data& out) {
    clusters();
    break_opportunities();
    greedy_wrap();
    show_soft_hyphens();
    bidi_reorder();
    measure();
    align();
    emit(out);
}

ItemCluster& LineBreaker::cluster(std::size_t i) const { return s_.items[flat_[i].item].clusters[flat_[i].index]; }

// Every cluster of every item, in logical order.
void LineBreaker::clusters() {
    flat_.clear();
    std::size_t total = 0;
    for (const auto& item : s_.items)
        total += item.clusters.size();
    flat_.reserve(total);
    for (std::uint32_t i = 0; i < s_.items.size(); ++i)
        for (std::uint32_t k = 0; k < s_.items[i].clusters.size(); ++k)
            flat_.push_back({i, k});
}

// Which clusters a line may start at.
void LineBreaker::break_opportunities() {
    std::size_t n = flat_.size();
    may_break_.assign(n + 1, 0);
    auto& breaks = s_.breaks;
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k < breaks.size() && breaks[k].offset < cluster(i).start)
            ++k;
        if (k < breaks.size() && breaks[k].offset == cluster(i).start)
            may_break_[i] = 1;
    }
}

// Greedy breaking; white space hangs past the width. Text ending in a line break gets an empty
// last line.
void LineBreaker::greedy_wrap() {
    std::size_t n = flat_.size();
    drafts_.clear();
    for (std::size_t a = 0; a < n;) {
        auto [end, kind] = wrap_from(a);
        drafts_.push_back({.a = std::uint32_t(a), .b = std::uint32_t(end), .kind = kind});
        a = end;
    }
    if (n == 0 || cluster(n - 1).kind == ClusterKind::HardBreak)
        drafts_.push_back({.a = std::uint32_t(n), .b = std::uint32_t(n), .kind = BreakKind::End});
}

// The advance of the hyphen a soft hyphen shows when a line wraps after it; 0 for any other
// cluster.
float LineBreaker::soft_hyphen_advance(std::size_t i) const {
    const ItemCluster& c = cluster(i);
    if (c.end - c.start != 2 || s_.text.compare(c.start, 2, "\xC2\xAD") != 0 || c.glyph_count != 1)
        return 0;
    hb_font_t* font = s_.items[flat_[i].item].font_ptr;
    hb_codepoint_t hyphen = 0;
    if (!font || (!hb_font_get_nominal_glyph(font, 0x2010, &hyphen) && !hb_font_get_nominal_glyph(font, '-', &hyphen)))
        return 0;
    return hb_font_get_glyph_h_advance(font, hyphen) / 64.f;
}

// A line wrapped after a soft hyphen ends in a visible hyphen: the soft hyphen's invisible glyph
// becomes the font's hyphen (U+2010, else the hyphen-minus), with its advance.
void LineBreaker::show_soft_hyphens() {
    for (const LineDraft& d : drafts_) {
        if (d.kind != BreakKind::Soft || d.b <= d.a)
            continue;
        ItemCluster& c = cluster(d.b - 1);
        if (c.end - c.start != 2 || s_.text.compare(c.start, 2, "\xC2\xAD") != 0 || c.glyph_count != 1)
            continue;
        Item& item = s_.items[flat_[d.b - 1].item];
        hb_font_t* font = item.font_ptr;
        hb_codepoint_t hyphen = 0;
        if (!font || (!hb_font_get_nominal_glyph(font, 0x2010, &hyphen) && !hb_font_get_nominal_glyph(font, '-', &hyphen)))
            continue;
        Glyph& g = item.glyphs[c.glyph_start];
        g.id = hyphen;
        g.x = g.y = 0;
        g.advance = hb_font_get_glyph_h_advance(font, hyphen) / 64.f;
        c.advance = g.advance;
    }
}

// The end of the line starting at cluster `a`, and what ends it.
std::pair<std::size_t, BreakKind> LineBreaker::wrap_from(std::size_t a) const {
    std::size_t n = flat_.size();
    float total = 0;
    std::size_t cand = SIZE_MAX, fitting = SIZE_MAX;  // the last break, and the last whose line fits
    for (std::size_t i = a; i < n; ++i) {
        auto& c = cluster(i);
        if (i > a && may_break_[i]) {
            cand = i;
            // After a soft hyphen the line also holds the hyphen it then shows.
            const float hyphen = soft_hyphen_advance(i - 1);
            if (hyphen == 0 || !width_ || total + hyphen <= *width_)
                fitting = i;
        }
        if (c.kind == ClusterKind::HardBreak)
            return {i + 1, BreakKind::Hard};
        if (c.kind == ClusterKind::WhiteSpace) {
            total += c.advance;
            continue;
        }
        if (width_ && i > a && total + c.advance > *width_) {
            if (fitting != SIZE_MAX)
                return {fitting, BreakKind::Soft};
            if (cand != SIZE_MAX)
                return {cand, BreakKind::Soft};
            if (s_.emergency)
                return {i, BreakKind::Emergency};
        }
        total += c.advance;
    }
    return {n, BreakKind::End};
}

// Each line's pieces in visual order, by rules L1 and L2 over the levels ICU resolved.
void LineBreaker::bidi_reorder() {
    all_ltr_ = std::ranges::all_of(s_.items, [](const Item& it) { return it.level == 0; });
    for (auto& d : drafts_) {
        d.para_level = paragraph_level(d);
        resolve_levels(d);
        split_pieces(d);
        reverse_pieces(d);
    }
}

std::uint8_t LineBreaker::paragraph_level(const LineDraft& d) const {
    auto& cps = s_.cps;
    std::size_t first_cp = d.a < flat_.size() ? s_.cp_of_byte[cluster(d.a).start] : cps.size();
    return first_cp < cps.size() ? s_.para_levels[first_cp] : (cps.empty() ? 0 : s_.para_levels.back());
}

// The level of every cluster of the line, into levels_.
void LineBreaker::resolve_levels(const LineDraft& d) {
    levels_.assign(d.b - d.a, 0);
    // Left-to-right text in a left-to-right paragraph: rules L1 and X9 leave every level at 0.
    if (all_ltr_ && d.para_level == 0)
        return;
    reset_l1_.assign(d.b - d.a, false);
    // Rule L1: separators, and white space and isolate controls before them or at the line's
    // end, take the paragraph level.
    bool trailing = true;
    for (std::uint32_t i = d.b; i-- > d.a;) {
        auto [reset, separator] = l1_class(s_, cluster(i));
        if (separator)
            trailing = true;
        reset_l1_[i - d.a] = trailing && reset;
        levels_[i - d.a] = trailing && reset ? d.para_level : s_.items[flat_[i].item].level;
        trailing = trailing && reset;
    }
    // Characters rule X9 removes take the higher level beside them, so they never split a
    // run that would be reversed whole.
    for (std::uint32_t i = d.a; i < d.b; ++i) {
        if (!removed_by_x9(s_, cluster(i)) || reset_l1_[i - d.a])
            continue;
        int before = -1, after = -1;
        for (std::uint32_t k = i; k-- > d.a;)
            if (!removed_by_x9(s_, cluster(k))) {
                before = levels_[k - d.a];
                break;
            }
        for (std::uint32_t k = i + 1; k < d.b; ++k)
            if (!removed_by_x9(s_, cluster(k))) {
                after = levels_[k - d.a];
                break;
            }
        if (before >= 0 || after >= 0)
            levels_[i - d.a] = std::uint8_t(std::max(before, after));
    }
}

void LineBreaker::split_pieces(LineDraft& d) const {
    for (std::uint32_t i = d.a; i < d.b; ++i) {
        std::uint8_t level = levels_[i - d.a];
        if (!d.pieces.empty() && d.pieces.back().item == flat_[i].item && d.pieces.back().level == level)
            d.pieces.back().to = i + 1;
        else
            d.pieces.push_back({flat_[i].item, i, i + 1, level});
    }
}

// Rule L2: reverse every run at or above each level down to the lowest odd one.
void LineBreaker::reverse_pieces(LineDraft& d) {
    std::uint8_t hi = 0, lo = 255;
    for (auto& p : d.pieces) {
        hi = std::max(hi, p.level);
        lo = std::min(lo, p.level);
    }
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
}

// Advances of every line, then heights and baselines from the top down.
void LineBreaker::measure() {
    widest_ = 0;
    for (auto& d : drafts_) {
        measure_advances(d);
        widest_ = std::max(widest_, d.trimmed);
    }
    item_metrics_.assign(s_.items.size(), FontMetrics{});
    for (std::size_t i = 0; i < s_.items.size(); ++i)
        if (s_.items[i].box < 0)
            item_metrics_[i] = metrics_of(s_.items[i].font_ptr);
    float y = 0;
    for (auto& d : drafts_) {
        d.top = y;
        measure_height(d);
        y += d.height;
    }
    height_ = y;
}

void LineBreaker::measure_advances(LineDraft& d) const {
    std::uint32_t t = d.b;
    while (t > d.a && (cluster(t - 1).kind == ClusterKind::WhiteSpace || cluster(t - 1).kind == ClusterKind::HardBreak))
        --t;
    d.hang_from = t;
    for (std::uint32_t i = d.a; i < d.b; ++i) {
        if (cluster(i).kind == ClusterKind::HardBreak)
            continue;
        d.full += cluster(i).advance;
        if (i < t)
            d.trimmed += cluster(i).advance;
    }
}

float LineBreaker::line_height_of(std::size_t style, const FontMetrics& m) const {
    auto& st = s_.styles[style];
    return std::isnan(st.line_height) ? m.ascent + m.descent + m.leading : st.line_height;
}

// The tallest text and boxes of the line; a line without text takes the metrics of its style.
void LineBreaker::measure_height(LineDraft& d) {
    float asc = 0, desc = 0, lh = 0;
    bool has_text = false;
    float box_h = 0;
    for (auto& p : d.pieces) {
        auto& it = s_.items[p.item];
        if (it.box >= 0) {
            box_h = std::max(box_h, s_.placed[std::size_t(it.box)].box.height);
            continue;
        }
        auto& m = item_metrics_[p.item];
        asc = has_text ? std::max(asc, m.ascent) : m.ascent;
        desc = has_text ? std::max(desc, m.descent) : m.descent;
        lh = has_text ? std::max(lh, line_height_of(it.style, m)) : line_height_of(it.style, m);
        has_text = true;
    }
    if (!has_text) {
        auto fallback = fallback_metrics(d.a < flat_.size() ? cluster(d.a).start : s_.text.size());
        lh = fallback.line_height;
        asc = fallback.font.ascent;
        desc = fallback.font.descent;
    }
    lh = std::max(lh, box_h);
    d.ascent = asc;
    d.descent = desc;
    d.height = lh;
    d.baseline = d.top + (lh - (asc + desc)) / 2 + asc;
}

// The metrics of the first face of the style at `at`, else of the collection's first face.
LineBreaker::VerticalMetrics LineBreaker::fallback_metrics(std::size_t at) {
    std::size_t s = s_.style_at(at);
    auto& st = s_.styles[s];
    FontMetrics m{};
    if (!s_.resolved[s]) {
        s_.resolved[s] = true;
        FontQuery q{st.weight, st.italic};
        for (auto& fam : st.families)
            for (auto& f : s_.fonts.resolve(fam, q))
                s_.candidates[s].push_back({f, false});
    }
    FontFace face = !s_.candidates[s].empty() ? s_.candidates[s].front().face : FontFace{};
    if (!face)
        if (auto faces = s_.fonts.registered_faces(); !faces.empty())
            face = faces.front();
    if (face) {
        std::vector<FontSetting> vars;
        if (auto ax = face.axis(tag("wght")))
            vars.push_back({ax->tag, std::clamp(st.weight, ax->min, ax->max)});
        m = metrics_of(s_.font_for(face, st.size, vars));
    }
    return {m, line_height_of(s, m)};
}

// Where each line starts in the alignment box, and the extra width of its justified spaces.
void LineBreaker::align() {
    for (auto& d : drafts_)
        align_line(d);
}

void LineBreaker::align_line(LineDraft& d) const {
    float box_width = width_ ? *width_ : widest_;
    bool rtl = d.para_level & 1;
    Alignment al = alignment_;
    bool justify = al == Alignment::Justify && width_ && (d.kind == BreakKind::Soft || d.kind == BreakKind::Emergency);
    if (al == Alignment::Start || al == Alignment::Justify)
        al = rtl ? Alignment::Right : Alignment::Left;
    else if (al == Alignment::End)
        al = rtl ? Alignment::Left : Alignment::Right;
    d.extra = 0;
    if (justify) {
        std::size_t spaces = 0;
        for (std::uint32_t i = d.a; i < d.hang_from; ++i)
            spaces += cluster(i).kind == ClusterKind::WhiteSpace;
        if (spaces > 0 && box_width > d.trimmed)
            d.extra = (box_width - d.trimmed) / float(spaces);
    }
    d.content = d.extra > 0 ? box_width : d.trimmed;
    float offset = al == Alignment::Right    ? box_width - d.content
                   : al == Alignment::Centre ? (box_width - d.content) / 2
                                             : 0;
    d.x = offset - (rtl ? d.full - d.trimmed : 0);
}

// The lines, runs and boxes into the layout.
void LineBreaker::emit(Layout::Data& out) {
    run_spans_.clear();
    line_spans_.clear();
    out.width = 0;
    // Every cluster and glyph goes out once (ligature continuations add no glyph), and each
    // line piece gives one run or box: room made once, not grown push by push.
    std::size_t glyphs = 0, pieces = 0;
    for (const auto& item : s_.items)
        glyphs += item.glyphs.size();
    for (const auto& d : drafts_)
        pieces += d.pieces.size();
    out.clusters.reserve(out.clusters.size() + flat_.size());
    out.glyphs.reserve(out.glyphs.size() + glyphs);
    out.items.reserve(out.items.size() + pieces);
    out.runs.reserve(out.runs.size() + pieces);
    out.lines.reserve(out.lines.size() + drafts_.size());
    for (std::size_t li = 0; li < drafts_.size(); ++li)
        emit_line(out, li);
    out.height = height_;
    link_spans(out);
}

void LineBreaker::emit_line(Layout::Data& out, std::size_t li) {
    auto& d = drafts_[li];
    std::size_t n = flat_.size();
    Line line{};
    line.start = d.a < d.b ? cluster(d.a).start : (d.a < n ? cluster(d.a).start : s_.text.size());
    line.end = d.a < d.b ? cluster(d.b - 1).end : line.start;
    line.top = d.top;
    line.bottom = d.top + d.height;
    line.baseline = d.baseline;
    line.ascent = d.ascent;
    line.descent = d.descent;
    line.advance = d.content;
    line.x = d.x;
    line.break_kind = d.kind;
    std::size_t items_off = out.items.size();
    float pen = d.x;
    for (auto& p : d.pieces) {
        if (s_.items[p.item].box >= 0)
            emit_box(out, d, p, li, pen);
        else
            emit_run(out, d, p, pen);
    }
    line_spans_.push_back({items_off, out.items.size() - items_off});
    out.lines.push_back(line);
    out.width = std::max(out.width, d.content);
}

void LineBreaker::emit_box(Layout::Data& out, const LineDraft& d, const Piece& p, std::size_t li, float& pen) const {
    auto& it = s_.items[p.item];
    auto& b = s_.placed[std::size_t(it.box)];
    float h = b.box.height;
    float by = b.box.placement == BoxPlacement::Centred ? d.baseline - d.ascent + ((d.ascent + d.descent) - h) / 2
                                                       : d.baseline - (b.box.baseline ? *b.box.baseline : h);
    out.items.push_back({LineItem::Kind::Box, std::uint32_t(out.boxes.size())});
    out.boxes.push_back({b.box.id, it.start, it.end, pen, by, b.box.width, h, li, p.level});
    pen += b.box.width;
}

// A glyph run of one piece, its clusters in visual order, justified spaces widened.
void LineBreaker::emit_run(Layout::Data& out, const LineDraft& d, const Piece& p, float& pen) {
    auto& it = s_.items[p.item];
    auto& st = s_.styles[it.style];
    auto& ch = s_.choices[it.font];
    GlyphRun run{};
    run.x = pen;
    run.baseline = d.baseline;
    run.face = ch.face;
    run.size = it.size;
    run.synthesis = ch.synthesis;
    run.metrics = item_metrics_[p.item];
    run.brush = st.brush;
    run.underline = st.underline;
    run.strikethrough = st.strikethrough;
    run.bidi_level = p.level;
    run.start = cluster(p.from).start;
    run.end = cluster(p.to - 1).end;
    RunSpans fx{};
    fx.glyph_off = out.glyphs.size();
    fx.cluster_off = out.clusters.size();
    float adv = 0;
    bool reversed = p.level & 1;
    for (std::uint32_t k = 0; k < p.to - p.from; ++k) {
        std::uint32_t i = reversed ? p.to - 1 - k : p.from + k;
        auto& c = cluster(i);
        Cluster oc{c.start, c.end, c.advance, c.kind, std::uint32_t(out.glyphs.size() - fx.glyph_off), 0};
        if (c.kind != ClusterKind::LigatureContinuation) {
            oc.glyph_count = c.glyph_count;
            for (std::uint32_t g = c.glyph_start; g < c.glyph_start + c.glyph_count; ++g)
                out.glyphs.push_back(it.glyphs[g]);
        }
        if (d.extra > 0 && c.kind == ClusterKind::WhiteSpace && i < d.hang_from) {
            oc.advance += d.extra;
            if (oc.glyph_count > 0)
                out.glyphs.back().advance += d.extra;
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
    run_spans_.push_back(fx);
}

void LineBreaker::link_spans(Layout::Data& out) const {
    for (std::size_t r = 0; r < out.runs.size(); ++r) {
        auto& f = run_spans_[r];
        auto& run = out.runs[r];
        run.glyphs = std::span<const Glyph>(out.glyphs.data() + f.glyph_off, f.glyph_n);
        run.clusters = ClusterSpan(std::span<const Cluster>(out.clusters.data() + f.cluster_off, f.cluster_n));
        run.coords = std::span<const std::int16_t>(out.coords.data() + f.coord_off, f.coord_n);
        run.variations = std::span<const FontSetting>(out.variations.data() + f.var_off, f.var_n);
    }
    for (std::size_t l = 0; l < out.lines.size(); ++l)
        out.lines[l].items = std::span<const LineItem>(out.items.data() + line_spans_[l].off, line_spans_[l].n);
}

}  // namespace morv::text::detail
