// The builder's scratch state and the records passed between the build steps.
#pragma once

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>

#include <cmath>
#include <map>
#include <optional>

#include "platform/text/breaks.hpp"
#include "platform/text/detail/shape_memo.hpp"
#include "platform/text/detail/text_internal.hpp"

namespace morv::text::detail {

struct Style {
    std::vector<FamilyName> families;
    float size = 16;
    float weight = 400;
    bool italic = false;
    std::vector<FontSetting> variations;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> features;
    float line_height = NAN;  // NaN: the font's own
    std::uint32_t brush = 0;
    LineDecoration underline, strikethrough;
};

struct CodePoint {
    char32_t cp;
    std::uint32_t byte, u16;
};

struct StyleRun {
    std::size_t start;
    std::size_t style;
};

struct Candidate {
    FontFace face;
    bool emoji;
};

struct FontChoice {
    FontFace face;
    Synthesis synthesis;
};

// A cluster of an item in logical order; glyph ranges index the item's glyphs.
struct ItemCluster {
    std::size_t start, end;
    float advance;
    ClusterKind kind;
    std::uint32_t glyph_start, glyph_count;
    bool unsafe_before = false;  // shaping the text apart at its start may change the glyphs
};

struct Item {
    std::size_t start = 0, end = 0;
    std::uint8_t level = 0;
    int script = 0;
    std::size_t style = 0;
    std::uint32_t font = 0;  // index into choices
    int box = -1;            // index into placed boxes
    float size = 0;
    std::vector<FontSetting> variations;
    hb_font_t* font_ptr = nullptr;
    std::vector<Glyph> glyphs;           // visual order
    std::vector<ItemCluster> clusters;   // logical order
};

struct Box {
    InlineBox box;
    std::size_t end;
};

// Where the script scan stands after a stretch of text: the last real script (negative before
// any) and the brackets still open, each with the script its closing bracket takes.
struct ScriptState {
    struct Open {
        char32_t close;
        std::size_t at;  // the opening bracket's code point in the scan, SIZE_MAX once it is behind
        int script;      // its script when `at` is SIZE_MAX
        friend bool operator==(const Open&, const Open&) = default;
    };
    int current = -1;
    std::vector<Open> stack;
    friend bool operator==(const ScriptState&, const ScriptState&) = default;
};
void scan_scripts(std::span<const CodePoint> cps, ScriptState& state, std::vector<int>& scripts);

// f(start, end, level) for every paragraph of the text ICU last resolved, in UTF-16 units.
template <class F>
void each_bidi_paragraph(UBiDi* bidi, F&& f) {
    const int32_t n = ubidi_countParagraphs(bidi);
    for (int32_t p = 0; p < n; ++p) {
        int32_t start = 0, end = 0;
        UBiDiLevel level = 0;
        UErrorCode err = U_ZERO_ERROR;
        ubidi_getParagraphByIndex(bidi, p, &start, &end, &level, &err);
        if (U_SUCCESS(err))
            f(std::size_t(start), std::size_t(end), level);
    }
}

struct SegmentCache;

}  // namespace morv::text::detail

struct morv::text::LayoutBuilder::Scratch {
    FontCollection fonts;
    std::string text;
    std::vector<Property> defaults;
    struct Ranged {
        Property p;
        std::size_t start, end;
        friend bool operator==(const Ranged&, const Ranged&) = default;
    };
    std::vector<Ranged> ranged;
    std::vector<InlineBox> boxes;
    bool emergency = false;
    bool started = false;
    bool pieces = true;
    LayoutBuilder::PieceCount last_pieces;
    // Context of a piece of a longer text: the bidi levels resolved over the whole text (per
    // byte of the piece; empty: resolve the piece alone) and the script scan before it.
    std::span<const std::uint8_t> given_levels, given_paragraphs;
    bool given_ltr = false;  // no levels given as the whole text needs none: all are 0
    detail::ScriptState script_entry;
    // The whole text a piece stands in, from `shape_base` on: HarfBuzz sees the text around the
    // piece's runs as it would in a whole layout, and the shaping memo tells runs apart by it.
    // Empty: the build's own text.
    std::string_view shape_context;
    std::size_t shape_base = 0;
    std::unique_ptr<detail::SegmentCache> segments;
    std::optional<LayoutStop> stop;  // for the next build (layout_stop.cpp)

    UBreakIterator* line_iter = nullptr;
    UBreakIterator* char_iter = nullptr;
    UBiDi* bidi = nullptr;
    hb_buffer_t* buffer = nullptr;
    std::map<std::string, hb_font_t*> font_cache;

    std::vector<detail::Style> styles;
    std::vector<detail::StyleRun> style_runs;
    std::vector<detail::CodePoint> cps;
    std::u16string u16;
    std::vector<std::size_t> u16_to_byte;
    std::vector<std::uint32_t> cp_of_byte;
    std::vector<std::size_t> graphemes;
    std::vector<BreakOpportunity> breaks;
    std::vector<std::uint8_t> levels, para_levels;
    std::vector<int> scripts;
    std::vector<std::vector<detail::Candidate>> candidates;
    std::vector<bool> resolved;
    std::vector<detail::FontChoice> choices;
    std::vector<std::uint32_t> grapheme_font;
    std::vector<Unresolved> unresolved;
    std::vector<detail::Box> placed;
    std::vector<detail::Item> items;
    detail::ShapeMemo shape_memo;
    std::size_t shaped_bytes = 0;  // given to HarfBuzz since the build began
    std::vector<detail::ShapedGlyph> shaped;
    struct {
        std::vector<std::uint32_t> glyph_grapheme, first, count;
        std::vector<std::uint8_t> glyph_unsafe, unsafe;
    } shape_scratch;  // shape()'s per-item arrays

    explicit Scratch(FontCollection f);
    ~Scratch();
    void clear_fonts();
    hb_font_t* font_for(const FontFace& face, float size, const std::vector<FontSetting>& vars);
    std::size_t style_at(std::size_t byte) const;
    std::uint32_t choice(const FontFace& face, const detail::Style& style);

    void resolve_styles();
    void decode();
    void segment();
    void select_fonts();
    void itemize();
    void shape();
    // All steps over the current text, into a layout's data.
    std::shared_ptr<Layout::Data> build_whole(std::optional<float> width, Alignment alignment);
    // A long wrapped text laid out in pieces that later builds reuse (layout_segments.cpp).
    std::shared_ptr<Layout::Data> build_in_pieces(float width, Alignment alignment);
};
