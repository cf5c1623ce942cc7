// Building a layout: styles, itemisation, font selection and shaping. Line breaking and
// alignment are in line_breaker.cpp.
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/text/detail/layout_internal.hpp"
#include "platform/text/detail/line_breaker.hpp"
#include "platform/text/detail/segments.hpp"
#include "base/check.hpp"
#include "base/utf8.hpp"

namespace morv::text {

using namespace detail;

namespace detail {

// Returns a font the caller owns and must destroy; font_for() hands that ownership to its cache.
// The scale is 64 units per unit of size, so size 16 gives 1024, and shape() divides positions by
// 64 to get back.
hb_font_t* make_font(const FontFace& face, float size, std::span<const std::int16_t> coords) {
    hb_font_t* font = hb_font_create(face.impl()->hb);
    // NaN fails size == size and becomes 0. The upper clamp keeps the product at 6,400,000 or
    // less, well inside an int.
    int scale = int(std::lround(std::clamp(size == size ? size : 0.f, 0.f, 100000.f) * 64));
    hb_font_set_scale(font, scale, scale);
    if (!coords.empty()) {
        // HarfBuzz takes normalised coordinates as ints, so the 16-bit values are widened into a
        // temporary.
        std::vector<int> c(coords.begin(), coords.end());
        hb_font_set_var_coords_normalized(font, c.data(), unsigned(c.size()));
    }
    return font;
}

}  // namespace detail

// The iterators and the bidi object are opened once without text; segment() attaches the text of
// the current build to them, so they are reused from build to build.
LayoutBuilder::Scratch::Scratch(FontCollection f) : fonts(std::move(f)) {
    UErrorCode err = U_ZERO_ERROR;
    line_iter = ubrk_open(UBRK_LINE, "en", nullptr, 0, &err);
    err = U_ZERO_ERROR;
    char_iter = ubrk_open(UBRK_CHARACTER, "en", nullptr, 0, &err);
    bidi = ubidi_open();
    buffer = hb_buffer_create();
}

// The fonts belong to font_cache as raw pointers, so they have to be released by hand before the
// map goes away.
LayoutBuilder::Scratch::~Scratch() {
    clear_fonts();
    if (line_iter)
        ubrk_close(line_iter);
    if (char_iter)
        ubrk_close(char_iter);
    if (bidi)
        ubidi_close(bidi);
    hb_buffer_destroy(buffer);
}

// Destroys the fonts font_for() has handed out. It returns them without an extra reference, so
// this must not run while a build still uses one; begin() calls it before any shaping starts.
void LayoutBuilder::Scratch::clear_fonts() {
    for (auto& [k, f] : font_cache)
        hb_font_destroy(f);
    font_cache.clear();
}

// Finds or makes the font for one face, size and list of axis values. The returned pointer stays
// owned by the cache: callers must not destroy it.
hb_font_t* LayoutBuilder::Scratch::font_for(const FontFace& face, float size, const std::vector<FontSetting>& vars) {
    std::string key;
    auto put = [&](const void* p, std::size_t n) { key.append(static_cast<const char*>(p), n); };
    auto k = face.key();
    put(&k, sizeof k);
    put(&size, sizeof size);
    // The settings enter the key in list order, so the same settings in another order would make a
    // second font. shape() lists them in the order of the face's axes, which keeps the key stable.
    for (auto& v : vars)
        put(&v, sizeof v);
    if (auto it = font_cache.find(key); it != font_cache.end())
        return it->second;
    hb_font_t* font = make_font(face, size, {});
    // Axis values here are in the design units of the face, such as a weight of 700, unlike the
    // normalised coordinates make_font() accepts; hence the empty span above.
    if (!vars.empty()) {
        std::vector<hb_variation_t> hv;
        for (auto& v : vars)
            hv.push_back({v.tag, v.value});
        hb_font_set_variations(font, hv.data(), unsigned(hv.size()));
    }
    font_cache.emplace(std::move(key), font);
    return font;
}

LayoutBuilder::LayoutBuilder(FontCollection fonts) : s_(std::make_unique<Scratch>(std::move(fonts))) {}
LayoutBuilder::~LayoutBuilder() = default;
// Moving hands over the scratch, and a moved-from builder has none: it can be assigned to or
// destroyed, but its other methods dereference the missing scratch.
LayoutBuilder::LayoutBuilder(LayoutBuilder&&) noexcept = default;
LayoutBuilder& LayoutBuilder::operator=(LayoutBuilder&&) noexcept = default;

const FontCollection& LayoutBuilder::fonts() const { return s_->fonts; }

// Starts a new build and forgets the properties, boxes and emergency setting of the last one. The
// pieces setting and its segments are kept, as is the font cache while it is small.
void LayoutBuilder::begin(std::string_view text) {
    s_->text.assign(text);
    s_->defaults.clear();
    s_->ranged.clear();
    s_->boxes.clear();
    s_->emergency = false;
    s_->started = true;
    if (s_->font_cache.size() >= 64)  // fonts live through a build; bound them between builds
        s_->clear_fonts();
}

// Defaults apply to the whole text, in push order, before any ranged property; a range therefore
// overrides a default even if the default was pushed later.
void LayoutBuilder::push_default(Property p) {
    check(s_->started, "property pushed inside a build");
    s_->defaults.push_back(std::move(p));
}

// Offsets are bytes of the text given to begin(). They are clamped to its length, and an empty or
// reversed range is dropped without an error.
void LayoutBuilder::push(Property p, std::size_t start, std::size_t end) {
    check(s_->started, "property pushed inside a build");
    auto n = s_->text.size();
    start = std::min(start, n);
    end = std::min(end, n);
    if (start >= end)
        return;
    // Both ends move outwards to whole characters. With a two-byte character at bytes 0 and 1, the
    // range 1 to 2 becomes 0 to 2, so a run never starts in the middle of a sequence.
    while (start > 0 && !utf8::is_boundary(s_->text, start))
        --start;
    while (end < n && !utf8::is_boundary(s_->text, end))
        ++end;
    s_->ranged.push_back({std::move(p), start, end});
}

// The box is stored as given; its position and sizes are clamped later, in itemize().
void LayoutBuilder::add_inline_box(const InlineBox& box) {
    check(s_->started, "property pushed inside a build");
    s_->boxes.push_back(box);
}

// Call this after begin(), which switches the setting off again.
void LayoutBuilder::set_emergency_breaks(bool on) { s_->emergency = on; }

// Stays in force over later calls of begin(). Switching it off also drops the segments kept for
// piecewise building.
void LayoutBuilder::set_pieces(bool on) {
    s_->pieces = on;
    if (!on)
        s_->segments.reset();
}

LayoutBuilder::PieceCount LayoutBuilder::last_pieces() const { return s_->last_pieces; }

// Bytes reported by the shape memo for the last build, summed over its text items; build() sets
// the sum back to 0 when it starts.
std::size_t LayoutBuilder::last_shaped_bytes() const { return s_->shaped_bytes; }

namespace {

// Writes one property over whatever the style held, so the last one applied wins. Unusable numbers
// never reach the style as they are: a size that is not finite becomes 0, a weight 400, and a bad
// or negative line height NaN.
void apply_property(Style& s, const Property& p) {
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, prop::Families>)
                s.families = v.stack;
            else if constexpr (std::is_same_v<T, prop::Size>)
                s.size = std::isfinite(v.value) ? std::clamp(v.value, 0.f, 10000.f) : 0.f;
            else if constexpr (std::is_same_v<T, prop::Weight>)
                s.weight = std::isfinite(v.value) ? std::clamp(v.value, 1.f, 1000.f) : 400.f;
            else if constexpr (std::is_same_v<T, prop::Italic>)
                s.italic = v.value;
            else if constexpr (std::is_same_v<T, prop::Variation>) {
                // A value that is not finite is ignored, and an earlier setting of the same axis
                // stands.
                if (!std::isfinite(v.value))
                    return;
                // A tag is kept once, at the place it first took; a later value replaces the
                // earlier one there. same_style() compares these lists with ==, so their order
                // counts.
                for (auto& x : s.variations)
                    if (x.tag == v.tag) {
                        x.value = v.value;
                        return;
                    }
                s.variations.push_back({v.tag, v.value});
            } else if constexpr (std::is_same_v<T, prop::Feature>) {
                // As for variations, one entry per tag, with the last value.
                for (auto& x : s.features)
                    if (x.first == v.tag) {
                        x.second = v.value;
                        return;
                    }
                s.features.emplace_back(v.tag, v.value);
            } else if constexpr (std::is_same_v<T, prop::LineHeight>)
                s.line_height = std::isfinite(v.value) && v.value >= 0 ? v.value : NAN;
            else if constexpr (std::is_same_v<T, prop::Brush>)
                s.brush = v.value;
            else if constexpr (std::is_same_v<T, prop::Underline>)
                s.underline = v.value;
            else if constexpr (std::is_same_v<T, prop::Strikethrough>)
                s.strikethrough = v.value;
        },
        p);
}

bool same_style(const Style& a, const Style& b) {
    // Line height can be NaN, which is not equal to itself. Without this, two equal styles with a
    // NaN line height would count as different and resolve_styles() would add a new style for each
    // interval.
    auto eq = [](float x, float y) { return x == y || (x != x && y != y); };
    return a.families == b.families && a.size == b.size && a.weight == b.weight && a.italic == b.italic &&
           a.variations == b.variations && a.features == b.features && eq(a.line_height, b.line_height) &&
           a.brush == b.brush && a.underline == b.underline && a.strikethrough == b.strikethrough;
}

// Decides whether select_fonts() tries the emoji families first. A plain digit 1 is no emoji, but
// 1 followed by U+FE0F and U+20E3 is, through the second loop.
bool is_emoji_grapheme(std::span<const CodePoint> cps) {
    if (cps.empty())
        return false;
    if (u_hasBinaryProperty(UChar32(cps[0].cp), UCHAR_EMOJI_PRESENTATION))
        return true;
    // Regional indicators, the letters that form flags in pairs.
    if (cps[0].cp >= 0x1F1E6 && cps[0].cp <= 0x1F1FF)
        return true;
    for (auto& c : cps.subspan(1))
        if (c.cp == 0xFE0F || c.cp == 0x20E3)
            return true;
    return false;
}

// ICU's answers, ASCII answered without asking: these are asked for every character.
bool is_control(char32_t cp) { return cp < 0x80 ? cp < 0x20 || cp == 0x7F : u_charType(UChar32(cp)) == U_CONTROL_CHAR; }
bool is_white_space(char32_t cp) { return cp < 0x80 ? cp == ' ' || (cp >= 0x09 && cp <= 0x0D) : u_isUWhiteSpace(UChar32(cp)); }

// Characters that do not choose a font themselves: select_fonts() gives a grapheme starting with
// one the font of a neighbour, and does not demand that a face cover one later in a grapheme.
// U+FFFC is here because it stands for an inline box.
bool ignorable(char32_t cp) {
    if (cp < 0x80)
        return is_control(cp);
    return u_hasBinaryProperty(UChar32(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || is_control(cp) || cp == 0xFFFC ||
           is_hard_break(cp);
}

}  // namespace

// Steps of build(), each filling the scratch for the next.
void LayoutBuilder::Scratch::resolve_styles() {
    styles.clear();
    style_runs.clear();
    // The ends of the ranges cut the text into intervals that a range covers either wholly or not
    // at all. For 10 bytes with ranges 2 to 6 and 4 to 8 the cuts are 0, 2, 4, 6, 8, 10, and 4 to
    // 6 takes both ranges.
    std::vector<std::size_t> cuts{0, text.size()};
    for (auto& r : ranged) {
        cuts.push_back(r.start);
        cuts.push_back(r.end);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    Style base;
    for (auto& p : defaults)
        apply_property(base, p);
    // The base style is always index 0, which is also what style_at() falls back to.
    styles.push_back(base);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        Style s = base;
        // Ranges are applied in push order, so where two overlap the one pushed later wins.
        for (auto& r : ranged)
            if (r.start <= cuts[i] && r.end >= cuts[i + 1])
                apply_property(s, r.p);
        // Equal styles share one index. Later steps compare styles by index alone, so a duplicate
        // here would split runs and items for nothing.
        std::size_t idx = 0;
        while (idx < styles.size() && !same_style(styles[idx], s))
            ++idx;
        if (idx == styles.size())
            styles.push_back(std::move(s));
        // A run holds only its start and reaches to the start of the next, so an interval with the
        // same style simply extends the last run.
        if (!style_runs.empty() && style_runs.back().style == idx)
            continue;
        style_runs.push_back({cuts[i], idx});
    }
    // Empty text leaves the single cut 0 and no interval; one run of the base style keeps the list
    // from being empty.
    if (style_runs.empty())
        style_runs.push_back({0, 0});
}

void LayoutBuilder::Scratch::decode() {
    // Decodes the UTF-8 text into code points and UTF-16 units, with the tables that lead from a
    // unit or a byte back: ICU answers in UTF-16 offsets, while the rest of the layout counts
    // bytes.
    cps.clear();
    u16.clear();
    u16_to_byte.clear();
    cps.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto d = utf8::decode(text, at);
        cps.push_back({d.cp, std::uint32_t(at), std::uint32_t(u16.size())});
        if (d.cp >= 0x10000) {
            // Surrogate pair: 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction.
            // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 | 0x200 = 0xDE00.
            u16.push_back(char16_t(0xD7C0 + (d.cp >> 10)));
            u16.push_back(char16_t(0xDC00 | (d.cp & 0x3FF)));
            // Both halves lead to the first byte of the character, so the table has one entry per
            // unit.
            u16_to_byte.push_back(at);
            u16_to_byte.push_back(at);
        } else {
            u16.push_back(char16_t(d.cp));
            u16_to_byte.push_back(at);
        }
        at += d.size;
    }
    // ICU also reports the offset just past the last unit; this entry maps it to the end of the
    // text.
    u16_to_byte.push_back(text.size());
    // Every byte of a character maps to its index, and the end of the text to the number of
    // characters. For a one-byte and then a two-byte character the table is 0, 1, 1, 2, so a byte
    // range converts to a half-open range of code points by looking up both ends.
    cp_of_byte.assign(text.size() + 1, 0);
    for (std::uint32_t i = 0; i < cps.size(); ++i) {
        std::size_t end = i + 1 < cps.size() ? cps[i + 1].byte : text.size();
        for (std::size_t b = cps[i].byte; b < end; ++b)
            cp_of_byte[b] = i;
    }
    cp_of_byte[text.size()] = std::uint32_t(cps.size());
}

void LayoutBuilder::Scratch::segment() {
    // Finds grapheme boundaries, line break opportunities, bidi levels and scripts. It needs the
    // tables of decode().
    graphemes.clear();
    breaks.clear();
    UErrorCode err = U_ZERO_ERROR;
    auto* units = reinterpret_cast<const UChar*>(u16.data());
    if (cps.size() == text.size()) {
        // ASCII: every character is a grapheme of its own but LF after CR.
        graphemes.reserve(text.size() + 1);
        // For the bytes a, CR, LF, b the boundaries are 0, 1, 3, 4. Empty text gives the single
        // boundary 0.
        for (std::size_t at = 0; at <= text.size(); ++at)
            if (at == 0 || at == text.size() || !(text[at - 1] == '\r' && text[at] == '\n'))
                graphemes.push_back(at);
    } else {
        ubrk_setText(char_iter, units, int32_t(u16.size()), &err);
        if (U_SUCCESS(err))
            for (int32_t b = ubrk_first(char_iter); b != UBRK_DONE; b = ubrk_next(char_iter))
                graphemes.push_back(u16_to_byte[std::size_t(b)]);
    }
    // Whatever ICU answered, the boundaries begin with 0 and end with the text's length. If it
    // failed, the whole text is one grapheme. Later steps take size() - 1 as the number of
    // graphemes and rely on there being at least one boundary.
    if (graphemes.empty() || graphemes.front() != 0)
        graphemes.insert(graphemes.begin(), 0);
    if (graphemes.back() != text.size())
        graphemes.push_back(text.size());
    // A box's U+FFFC is a cluster of its own: a mark or modifier after it would otherwise join it
    // and, the box taking only its three bytes, fall out of every item and line.
    for (const InlineBox& box : boxes) {
        std::size_t at = box.position;
        if (at + 3 > text.size() || text.compare(at, 3, "\xEF\xBF\xBC") != 0)
            continue;
        // A cut is inserted at its sorted place and only if missing, so the boundaries stay
        // strictly increasing for the binary searches done on them later.
        for (std::size_t cut : {at, at + 3})
            if (auto it = std::lower_bound(graphemes.begin(), graphemes.end(), cut); it == graphemes.end() || *it != cut)
                graphemes.insert(it, cut);
    }
    // ICU calls do nothing when handed an error that is already set, so a failure of the grapheme
    // iterator must not carry over.
    err = U_ZERO_ERROR;
    ubrk_setText(line_iter, units, int32_t(u16.size()), &err);
    if (U_SUCCESS(err))
        for (int32_t b = ubrk_first(line_iter); b != UBRK_DONE; b = ubrk_next(line_iter)) {
            std::size_t at = u16_to_byte[std::size_t(b)];
            // The start of the text is a boundary to ICU but no place to break a line.
            if (at == 0)
                continue;
            int32_t status = ubrk_getRuleStatus(line_iter);
            // The second field marks a mandatory break. The end of the text counts as one whatever
            // its rule status says.
            breaks.push_back({at, at == text.size() || (status >= UBRK_LINE_HARD && status < UBRK_LINE_HARD_LIMIT)});
        }

    // Bidi levels per code point; each paragraph takes its level from its first strong character.
    // A piece of a longer text takes the levels resolved over the whole of it.
    levels.assign(cps.size(), 0);
    // When given_ltr is set, or the text is empty, the bidi algorithm is skipped and these zeros
    // stand: everything runs left to right.
    para_levels.assign(cps.size(), 0);
    if (!given_levels.empty()) {
        for (std::size_t i = 0; i < cps.size(); ++i) {
            // The given levels are indexed by byte of this text, while levels holds one entry per
            // code point.
            levels[i] = given_levels[cps[i].byte];
            para_levels[i] = given_paragraphs[cps[i].byte];
        }
    } else if (!given_ltr && !u16.empty()) {
        err = U_ZERO_ERROR;
        ubidi_setPara(bidi, units, int32_t(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &err);
        if (U_SUCCESS(err)) {
            const UBiDiLevel* lv = ubidi_getLevels(bidi, &err);
            if (U_SUCCESS(err) && lv) {
                // ICU gives a level per UTF-16 unit; the first unit of a character speaks for it.
                for (std::size_t i = 0; i < cps.size(); ++i)
                    levels[i] = lv[cps[i].u16];
            }
            each_bidi_paragraph(bidi, [&](std::size_t ps, std::size_t pe, UBiDiLevel pl) {
                // Paragraph limits arrive as UTF-16 offsets and go through bytes to code points. A
                // limit at the end of the text finds the closing entries of both tables.
                std::size_t a = cp_of_byte[u16_to_byte[ps]], b = cp_of_byte[u16_to_byte[pe]];
                for (std::size_t i = a; i < b && i < cps.size(); ++i)
                    para_levels[i] = pl;
            });
        }
    }

    // The scan changes its state, so it works on a copy and script_entry keeps its value.
    ScriptState state = script_entry;
    scan_scripts(cps, state, scripts);
}

// Scripts: Common and Inherited characters take the script around them; a closing bracket takes
// the script of its opening one. `state` carries the scan from the text before `cps`.
void detail::scan_scripts(std::span<const CodePoint> cps, ScriptState& state, std::vector<int>& scripts) {
    scripts.assign(cps.size(), USCRIPT_COMMON);
    auto& stack = state.stack;
    // Negative until a character with a script of its own has been seen.
    int& current = state.current;
    // An open bracket is either in this text, known by its index, or carried over from earlier
    // text with its script stored. The index is looked up late on purpose: in "(a" the bracket is
    // Common at first and becomes Latin only when the a is reached.
    auto opened = [&](const ScriptState::Open& o) { return o.at == SIZE_MAX ? o.script : scripts[o.at]; };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        char32_t cp = cps[i].cp;
        UErrorCode e = U_ZERO_ERROR;
        int sc = uscript_getScript(UChar32(cp), &e);
        if (sc != USCRIPT_COMMON && sc != USCRIPT_INHERITED && sc != USCRIPT_UNKNOWN) {
            if (current < 0)  // leading Common characters join the first real script
                for (std::size_t k = 0; k < i; ++k)
                    scripts[k] = sc;
            current = sc;
            scripts[i] = sc;
            continue;
        }
        int type = u_getIntPropertyValue(UChar32(cp), UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_OPEN) {
            // At most 64 open brackets are remembered; one beyond that just takes the current
            // script. The 0 is a placeholder, not read while the entry has an index.
            if (stack.size() < 64)
                stack.push_back({char32_t(u_getBidiPairedBracket(UChar32(cp))), i, 0});
        } else if (type == U_BPT_CLOSE) {
            // Searches from the innermost bracket outwards. A match also drops the brackets opened
            // after it, which were never closed; with no match the character takes the current
            // script.
            for (std::size_t k = stack.size(); k-- > 0;)
                if (stack[k].close == cp) {
                    // After a Latin letter, an opening bracket and a Cyrillic letter, the closing
                    // bracket sets the script back to Latin, and the Common characters after it
                    // follow.
                    if (opened(stack[k]) != USCRIPT_COMMON)
                        current = opened(stack[k]);
                    stack.resize(k);
                    break;
                }
        }
        scripts[i] = current < 0 ? USCRIPT_COMMON : current;
    }
    // The brackets still open keep the script they ended with, for the text that follows.
    for (auto& o : stack)
        if (o.at != SIZE_MAX) {
            // Indices mean nothing once the scan moves on to other text, so the script is stored
            // in their place.
            o.script = scripts[o.at];
            o.at = SIZE_MAX;
        }
}

// Finds the last run starting at or before the byte. Works for offsets in any order, which the
// backward pass of select_fonts() needs.
std::size_t LayoutBuilder::Scratch::style_at(std::size_t byte) const {
    auto it = std::upper_bound(style_runs.begin(), style_runs.end(), byte,
                               [](std::size_t b, const StyleRun& r) { return b < r.start; });
    return it == style_runs.begin() ? 0 : std::prev(it)->style;
}

namespace {
// Lowest requested weight at which choice() may ask for emboldening; 550 itself counts.
constexpr float SYNTHETIC_BOLD_FROM = 550;

// style_at() for offsets asked in increasing order, walking the runs instead of searching them.
class StyleCursor {
public:
    explicit StyleCursor(std::span<const StyleRun> runs) : runs_(runs) {}
    // Never steps back, so a smaller offset than the last would get the style of a later run. With
    // runs starting at 0 and 5, offset 3 gives the first and 5 the second.
    std::size_t operator()(std::size_t byte) {
        while (next_ < runs_.size() && runs_[next_].start <= byte)
            ++next_;
        return next_ == 0 ? 0 : runs_[next_ - 1].style;
    }

private:
    std::span<const StyleRun> runs_;
    std::size_t next_ = 0;
};
}  // namespace

// Returns the index of a face together with the slant and emboldening it needs for this style,
// adding the pair if it is new. Reusing the index matters because itemize() joins graphemes whose
// font index is equal. An empty face gets no synthesis.
std::uint32_t LayoutBuilder::Scratch::choice(const FontFace& face, const Style& style) {
    Synthesis syn;
    if (face) {
        if (style.italic && !face.italic())
            syn.skew = 14;
        // Semibold (590) and heavier from a face of regular or medium weight: the family has no
        // heavier face the matching could take, so the rasteriser emboldens it.
        if (style.weight >= SYNTHETIC_BOLD_FROM && !face.axis(tag("wght")) && face.weight() <= 500)
            syn.embolden = true;
    }
    for (std::uint32_t i = 0; i < choices.size(); ++i)
        if (choices[i].face == face && choices[i].synthesis == syn)
            return i;
    choices.push_back({face, syn});
    return std::uint32_t(choices.size() - 1);
}

void LayoutBuilder::Scratch::select_fonts() {
    // Three passes give each grapheme an index into choices: first those with a visible character
    // choose a face, then the rest take one from the left, then from the right. None is left at
    // UINT32_MAX.
    choices.clear();
    unresolved.clear();
    candidates.assign(styles.size(), {});
    resolved.assign(styles.size(), false);
    auto candidates_of = [&](std::size_t s) -> std::vector<Candidate>& {
        // Families are resolved only for styles that need them. The separate flag is there because
        // an empty list is also a valid answer and should not be looked up again.
        if (!resolved[s]) {
            resolved[s] = true;
            auto& st = styles[s];
            FontQuery q{st.weight, st.italic};
            for (auto& fam : st.families)
                for (auto& f : fonts.resolve(fam, q)) {
                    // A face reached through two families stays at its first, preferred place and
                    // keeps the emoji mark of that family.
                    bool dup = false;
                    for (auto& c : candidates[s])
                        dup |= c.face == f;
                    if (!dup)
                        candidates[s].push_back({f, fam.kind == FamilyName::Kind::Emoji});
                }
        }
        return candidates[s];
    };
    // Without any face of the stack, the collection's first face draws .notdef (looked up only
    // then: most texts never need it).
    std::optional<FontFace> last_resort_face;
    auto last_resort = [&]() -> const FontFace& {
        if (!last_resort_face) {
            last_resort_face.emplace();
            // If nothing is registered, the face stays default-constructed; shape() tests a face
            // before using it.
            if (auto faces = fonts.registered_faces(); !faces.empty())
                *last_resort_face = faces.front();
        }
        return *last_resort_face;
    };

    std::size_t ng = graphemes.size() - 1;
    grapheme_font.assign(ng, UINT32_MAX);
    // An ASCII character alone in its grapheme takes the same face of its stack wherever its
    // style is: chosen once per style.
    std::vector<std::array<std::uint32_t, 128>> ascii(styles.size());
    for (auto& a : ascii)
        a.fill(UINT32_MAX);
    StyleCursor style_of(style_runs);
    for (std::size_t g = 0; g < ng; ++g) {
        // The grapheme as a half-open range of code points.
        std::size_t a = cp_of_byte[graphemes[g]], b = cp_of_byte[graphemes[g + 1]];
        std::span<const CodePoint> gc(cps.data() + a, b - a);
        if (gc.empty() || ignorable(gc[0].cp))
            continue;  // takes the font of a neighbour
        std::size_t s = style_of(graphemes[g]);
        const bool lone_ascii = gc.size() == 1 && gc[0].cp < 0x80;
        if (lone_ascii && ascii[s][gc[0].cp] != UINT32_MAX) {
            grapheme_font[g] = ascii[s][gc[0].cp];
            continue;
        }
        auto& cands = candidates_of(s);
        // The first character must be covered. Later ones that are ignorable, such as joiners and
        // variation selectors, may be missing from the face.
        auto covers_all = [&](const FontFace& f) {
            for (auto& c : gc)
                if (!f.covers(c.cp) && (&c == &gc[0] || !ignorable(c.cp)))
                    return false;
            return true;
        };
        const FontFace* pick = nullptr;
        bool emoji = is_emoji_grapheme(gc);
        // Pass 0 wants a face for the whole grapheme, pass 1 settles for its first character. So
        // for e with a combining accent, a second family that has both beats a first family that
        // has only the e. Within a pass, an emoji tries the emoji families before the whole stack.
        for (int pass = 0; pass < 2 && !pick; ++pass)
            for (int order = emoji ? 0 : 1; order < 2 && !pick; ++order)
                for (auto& c : cands) {
                    if (emoji && order == 0 && !c.emoji)
                        continue;
                    if (pass == 0 ? covers_all(c.face) : c.face.covers(gc[0].cp)) {
                        pick = &c.face;
                        break;
                    }
                }
        const bool from_stack = pick != nullptr;
        std::optional<FontFace> fallback;
        if (!pick) {
            // The fallback is asked for the first character only. The local optional holds the
            // face that pick points to, so pick must not be used beyond this round of the loop.
            fallback = fonts.system_fallback(gc[0].cp, {styles[s].weight, styles[s].italic},
                                             std::int32_t(scripts[cp_of_byte[graphemes[g]]]));
            if (fallback)
                pick = &*fallback;
        }
        if (!pick) {
            // Recorded although a face is still assigned below, so the layout can report which
            // text no font covered.
            unresolved.push_back({graphemes[g], graphemes[g + 1], gc[0].cp});
            pick = !cands.empty() ? &cands.front().face : &last_resort();
        }
        grapheme_font[g] = choice(*pick, styles[s]);
        // Only faces of the stack are remembered. A system fallback also depends on the script,
        // and an unresolved character has to be recorded at each place it occurs, which the
        // shortcut above would skip.
        if (lone_ascii && from_stack)
            ascii[s][gc[0].cp] = grapheme_font[g];
    }
    // Controls, ignorables and boxes take the font before them, else the one after, else the
    // first of their stack.
    std::uint32_t prev = UINT32_MAX;
    for (std::size_t g = 0; g < ng; ++g) {
        // Once prev is set g is at least 1, so looking at g - 1 below stays in range.
        if (grapheme_font[g] != UINT32_MAX)
            prev = grapheme_font[g];
        else if (prev != UINT32_MAX && style_at(graphemes[g]) == style_at(graphemes[g - 1]))
            grapheme_font[g] = prev;
    }
    std::uint32_t next = UINT32_MAX;
    for (std::size_t g = ng; g-- > 0;) {
        if (grapheme_font[g] != UINT32_MAX)
            next = grapheme_font[g];
        else if (next != UINT32_MAX && g + 1 < ng && style_at(graphemes[g]) == style_at(graphemes[g + 1]))
            grapheme_font[g] = next;
        else {
            // No neighbour can lend a font, for instance in a text of control characters alone.
            // The choice becomes next, so earlier graphemes of the same style can share it.
            std::size_t s = style_at(graphemes[g]);
            auto& cands = candidates_of(s);
            grapheme_font[g] = choice(!cands.empty() ? cands.front().face : last_resort(), styles[s]);
            next = grapheme_font[g];
        }
    }
}

void LayoutBuilder::Scratch::itemize() {
    // Cuts the text into items, the units handed to shaping: runs of graphemes with the same
    // level, script, style and font, with the inline boxes between them.
    items.clear();
    // Boxes, sorted by position, each on a grapheme boundary.
    placed.clear();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto b = boxes[i];
        b.position = std::min(b.position, text.size());
        // Boundary 0 always exists, so this ends there at the latest.
        while (b.position > 0 && !std::binary_search(graphemes.begin(), graphemes.end(), b.position))
            --b.position;
        if (!(b.width >= 0))  // NaN and negative sizes count as 0
            b.width = 0;
        if (!(b.height >= 0))
            b.height = 0;
        b.width = std::min(b.width, 1e7f);
        b.height = std::min(b.height, 1e7f);
        // Written so that NaN fails the test too; a baseline outside the range is treated as not
        // given.
        if (b.baseline && !(*b.baseline >= 0 && *b.baseline < 1e7f))
            b.baseline.reset();
        std::size_t end = b.position;
        // A box standing on a U+FFFC takes its three bytes; any other box takes no text and has
        // end equal to position.
        if (b.position + 3 <= text.size() && text.compare(b.position, 3, "\xEF\xBF\xBC") == 0)
            end = b.position + 3;
        placed.push_back({b, end});
    }
    // Stable, so boxes at the same position keep the order they were added in. If two stand on the
    // U+FFFC at 4, the first takes 4 to 7 and the loop below turns the second into an empty one at
    // 7.
    std::stable_sort(placed.begin(), placed.end(), [](auto& x, auto& y) { return x.box.position < y.box.position; });
    // Two boxes cannot take one U+FFFC: the later ones take no text.
    for (std::size_t i = 1; i < placed.size(); ++i)
        if (placed[i].box.position < placed[i - 1].end)
            placed[i].end = placed[i].box.position = placed[i - 1].end;

    std::size_t ng = graphemes.size() - 1;
    std::size_t next_box = 0;
    // Positions are matched by equality and next_box only moves forward, so this has to be called
    // with rising offsets: the grapheme starts, then the end of the text.
    auto emit_boxes_at = [&](std::size_t at) {
        while (next_box < placed.size() && placed[next_box].box.position == at) {
            auto& pb = placed[next_box];
            std::size_t cp = cp_of_byte[std::min(at, text.size())];
            // A box takes the direction of the character at its place. At the end of the text
            // there is none, and the level of the last paragraph is used, or 0 for empty text.
            std::uint8_t lv = cp < cps.size() ? levels[cp] : (cps.empty() ? 0 : para_levels.back());
            Item it;
            it.start = at;
            it.end = pb.end;
            it.level = lv;
            it.box = int(next_box);
            it.style = style_at(at);
            items.push_back(it);
            ++next_box;
        }
    };
    StyleCursor style_of(style_runs);
    for (std::size_t g = 0; g < ng; ++g) {
        std::size_t start = graphemes[g];
        emit_boxes_at(start);
        // The box just emitted covers this grapheme, which must not become a text item as well.
        if (!items.empty() && items.back().box >= 0 && items.back().end > start)
            continue;  // the U+FFFC of a box
        std::size_t cp = cp_of_byte[start];
        std::uint8_t lv = levels[cp];
        int sc = scripts[cp];
        std::size_t st = style_of(start);
        std::uint32_t fc = grapheme_font[g];
        // A style change inside a grapheme does not split it: the grapheme keeps the style of
        // its first byte.
        if (!items.empty()) {
            // Box items are never extended, so text on either side of a box is shaped as separate
            // items even when the rest matches.
            auto& last = items.back();
            if (last.box < 0 && last.end == start && last.level == lv && last.script == sc && last.style == st &&
                last.font == fc) {
                last.end = graphemes[g + 1];
                continue;
            }
        }
        Item it;
        it.start = start;
        it.end = graphemes[g + 1];
        it.level = lv;
        it.script = sc;
        it.style = st;
        it.font = fc;
        items.push_back(it);
    }
    // The loop stops before the end of the text, so boxes placed there, and those of an empty
    // text, are emitted here.
    emit_boxes_at(text.size());
}

void LayoutBuilder::Scratch::shape() {
    static const hb_language_t en = hb_language_from_string("en", -1);  // interned by HarfBuzz for good
    for (auto& it : items) {
        // Fills each item with glyphs in visual order and clusters in logical order. A box becomes
        // a single cluster as wide as the box, without glyphs.
        it.glyphs.clear();
        it.clusters.clear();
        if (it.box >= 0) {
            auto& b = placed[std::size_t(it.box)].box;
            it.clusters.push_back({it.start, it.end, b.width, ClusterKind::InlineBox, 0, 0});
            continue;
        }
        auto& style = styles[it.style];
        auto& ch = choices[it.font];
        it.size = style.size;
        it.variations.clear();
        if (ch.face) {
            // wght is always set (some faces default to another weight), opsz and other axes
            // only when asked; every value clamped into its axis.
            for (auto& ax : ch.face.axes()) {
                std::optional<float> v;
                if (ax.tag == tag("wght"))
                    v = style.weight;
                // A wght among the variations is passed over: the style's weight decides that
                // axis. Settings for axes the face lacks drop out, since only its own axes are
                // walked.
                for (auto& s : style.variations)
                    if (s.tag == ax.tag && ax.tag != tag("wght"))
                        v = s.value;
                if (v)
                    it.variations.push_back({ax.tag, std::clamp(*v, ax.min, ax.max)});
            }
        }
        // Item edges are grapheme boundaries, so both searches land exactly on them, and g0 to g1
        // are the item's graphemes.
        std::size_t g0 = std::size_t(std::lower_bound(graphemes.begin(), graphemes.end(), it.start) - graphemes.begin());
        std::size_t g1 = std::size_t(std::lower_bound(graphemes.begin(), graphemes.end(), it.end) - graphemes.begin());
        std::size_t ng = g1 - g0;
        std::vector<Glyph> glyphs;
        // Per glyph and per grapheme of the item, in room kept from build to build.
        std::vector<std::uint32_t>& glyph_grapheme = shape_scratch.glyph_grapheme;
        std::vector<std::uint8_t>& glyph_unsafe = shape_scratch.glyph_unsafe;
        glyph_grapheme.clear();
        glyph_unsafe.clear();
        // Odd bidi levels run right to left.
        bool rtl = it.level & 1;
        if (ch.face) {
            hb_font_t* font = font_for(ch.face, it.size, it.variations);
            it.font_ptr = font;
            std::vector<hb_feature_t> feats;
            // Features hold for the whole item; a change of features is a change of style and has
            // already started another item.
            for (auto& [t, v] : style.features)
                feats.push_back({t, v, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
            const hb_script_t script = hb_script_from_string(uscript_getShortName(UScriptCode(it.script)), -1);
            const hb_direction_t direction = rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
            // The key describes how the item is shaped, apart from its text. The language is not
            // in it because it is the same for every item; a setting that comes to vary and
            // affects the glyphs would have to be added.
            std::string key;
            auto put = [&](const void* p, std::size_t bytes) { key.append(static_cast<const char*>(p), bytes); };
            const auto face_key = ch.face.key();
            put(&face_key, sizeof face_key);
            put(&it.size, sizeof it.size);
            put(&script, sizeof script);
            put(&direction, sizeof direction);
            for (auto& v : it.variations)
                put(&v, sizeof v);
            for (auto& f : feats)
                put(&f, sizeof f);
            // With shape_context set, this text is part of a longer one starting at shape_base.
            // The item is passed by its offsets in the longer text, and the clusters that come
            // back are offsets in it too.
            const std::string_view context = shape_context.empty() ? std::string_view(text) : shape_context;
            const std::size_t base = shape_context.empty() ? 0 : shape_base;
            shape_memo.shape(buffer, {font, context, base + it.start, base + it.end, direction, script, en, feats, std::move(key)},
                             shaped);
            shaped_bytes += shape_memo.last().shaped_bytes;
            const std::size_t n = shaped.size();
            hb_codepoint_t space = 0;
            hb_font_get_nominal_glyph(font, ' ', &space);
            hb_position_t space_adv = hb_font_get_glyph_h_advance(font, space);
            glyphs.reserve(n);
            // Glyphs come in cluster order, forwards or backwards: the grapheme of each is
            // next to the last one's, else searched for.
            std::size_t hint = g0;
            auto grapheme_of = [&](std::size_t cl) {
                if (cl >= graphemes[hint] && cl < graphemes[hint + 1])
                    return hint;
                // The test against g1 keeps the step inside the item; the one below does the same
                // for g0, going backwards through right-to-left text.
                if (hint + 2 <= g1 && cl >= graphemes[hint + 1] && cl < graphemes[hint + 2])
                    return ++hint;
                if (hint > g0 && cl >= graphemes[hint - 1] && cl < graphemes[hint])
                    return --hint;
                const std::size_t gi = std::size_t(std::upper_bound(graphemes.begin() + std::ptrdiff_t(g0),
                                                                    graphemes.begin() + std::ptrdiff_t(g1), cl) -
                                                   graphemes.begin()) - 1;
                // An offset outside the item's graphemes is assigned to the nearest end.
                hint = std::clamp(gi, g0, g1 - 1);
                return hint;
            };
            for (std::size_t i = 0; i < n; ++i) {
                const ShapedGlyph& sg = shaped[i];
                // Back from an offset in the context to one in this text.
                std::size_t cl = sg.cluster - base;
                const std::size_t gi = grapheme_of(cl);
                char32_t c = cps[cp_of_byte[graphemes[gi]]].cp;
                if (is_hard_break(c))
                    continue;  // drawn as nothing
                // HarfBuzz counts y upwards and the layout downwards, hence the minus sign. An
                // advance of 640 becomes 10.
                Glyph gl{sg.id, sg.x_offset / 64.f, -sg.y_offset / 64.f, sg.x_advance / 64.f};
                if (is_control(c)) {
                    // A tab stands four spaces wide; other controls draw nothing.
                    gl.id = space;
                    gl.x = gl.y = 0;
                    gl.advance = c == '\t' ? 4 * space_adv / 64.f : 0;
                }
                glyphs.push_back(gl);
                glyph_grapheme.push_back(std::uint32_t(gi - g0));
                // Besides HarfBuzz's own flag, a glyph whose cluster starts inside the grapheme
                // rather than at its first byte marks it unsafe to break.
                glyph_unsafe.push_back((sg.flags & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) ||
                                       cl != graphemes[gi]);
            }
        }
        // One cluster per grapheme, in logical order; glyph ranges index `glyphs` (visual order).
        std::vector<std::uint32_t>& first = shape_scratch.first;
        std::vector<std::uint32_t>& count = shape_scratch.count;
        std::vector<std::uint8_t>& unsafe = shape_scratch.unsafe;
        first.assign(ng, UINT32_MAX);
        count.assign(ng, 0);
        unsafe.assign(ng, 0);
        for (std::uint32_t i = 0; i < glyphs.size(); ++i) {
            auto g = glyph_grapheme[i];
            if (first[g] == UINT32_MAX)
                first[g] = i;
            // The range runs from the grapheme's first glyph to its last. Glyphs of graphemes 0,
            // 0, 1 give first 0 and count 2, then first 2 and count 1; in right-to-left text the
            // later grapheme simply has the smaller first.
            count[g] = i + 1 - first[g];
            if (glyph_unsafe[i])
                unsafe[g] = 1;
        }
        it.glyphs = std::move(glyphs);
        for (std::size_t k = 0; k < ng; ++k) {
            std::size_t a = graphemes[g0 + k], b = graphemes[g0 + k + 1];
            char32_t c = cps[cp_of_byte[a]].cp;
            // The hard break test comes first because is_white_space() accepts 0x09 to 0x0D as
            // well, and a break in that range would otherwise be classed as white space.
            ClusterKind kind = is_hard_break(c)  ? ClusterKind::HardBreak
                               : is_white_space(c) ? ClusterKind::WhiteSpace
                                                   : ClusterKind::Normal;
            float adv = 0;
            // A grapheme without glyphs gets an empty range and no advance of its own.
            std::uint32_t gs = first[k] == UINT32_MAX ? 0 : first[k], gc = first[k] == UINT32_MAX ? 0 : count[k];
            for (std::uint32_t i = gs; i < gs + gc; ++i)
                adv += it.glyphs[i].advance;
            if (gc == 0 && kind == ClusterKind::Normal && !it.clusters.empty()) {
                // Drawn by the glyphs before: share their advance evenly.
                std::size_t head = it.clusters.size() - 1;
                // Walks back to the cluster that owns the ligature's glyph, past the continuations
                // already added.
                while (head > 0 && it.clusters[head].kind == ClusterKind::LigatureContinuation)
                    --head;
                float total = 0;
                for (std::size_t h = head; h < it.clusters.size(); ++h)
                    total += it.clusters[h].advance;
                // For three letters drawn by one glyph 18 wide, the first starts with 18. The
                // second makes the share 18 / 2 = 9 for both, and the third (9 + 9) / 3 = 6 for
                // all three, so the total never changes.
                float share = total / float(it.clusters.size() - head + 1);
                for (std::size_t h = head; h < it.clusters.size(); ++h)
                    it.clusters[h].advance = share;
                kind = ClusterKind::LigatureContinuation;
                adv = share;
                // An empty range just past the head's glyphs: the glyph stays with the head and is
                // not counted twice.
                gs = it.clusters[head].glyph_start + it.clusters[head].glyph_count;
            }
            it.clusters.push_back({a, b, adv, kind, gs, gc, unsafe[k] != 0});
        }
        (void)rtl;
    }
}

// The order is fixed, as each step reads what those before it left in the scratch: segment() needs
// the tables of decode(), select_fonts() the graphemes, scripts and style runs, itemize() the
// chosen fonts, and shape() the items.
std::shared_ptr<Layout::Data> LayoutBuilder::Scratch::build_whole(std::optional<float> width, Alignment alignment) {
    resolve_styles();
    decode();
    segment();
    select_fonts();
    itemize();
    shape();
    auto data = std::make_shared<Layout::Data>();
    // Copied, not moved, as the scratch's own versions are still there for the line breaker, which
    // is handed the scratch.
    data->text = text;
    data->graphemes = graphemes;
    data->unresolved = unresolved;
    LineBreaker(*this, width, alignment).break_into(*data);
    return data;
}

// Uses up the state set by begin(): a second build needs a new begin() first. No width means no
// limit.
Layout LayoutBuilder::build(std::optional<float> width, Alignment alignment) {
    check(s_->started, "build started");
    auto& s = *s_;
    s.started = false;
    std::optional<float> w;
    // A width of NaN or below 1 becomes 1, so the line breaker never sees a zero or negative
    // width. Infinity stays as it is and is built whole.
    if (width)
        w = std::isnan(*width) ? 1.f : std::max(*width, 1.f);
    s.last_pieces = {};
    s.shaped_bytes = 0;
    // Building in pieces needs the setting, a finite width and a long enough text; otherwise the
    // text is laid out in one go.
    if (s.pieces && w && std::isfinite(*w) && s.text.size() >= PIECEWISE_FROM)
        return Layout(s.build_in_pieces(*w, alignment));
    // A whole build must not see values meant for a piece: segment() would read left-over levels
    // by the byte offsets of this text, and start its script scan from another text's state.
    s.stop.reset();
    s.given_levels = {};
    s.given_paragraphs = {};
    s.given_ltr = false;
    s.script_entry = {};
    return Layout(s.build_whole(w, alignment));
}

}  // namespace morv::text
