// Paragraph layout: ranged styles over a UTF-8 text, inline boxes, shaping with font fallback,
// line breaking, alignment, and reading back lines, glyph runs, clusters and cursors.
//
// A LayoutBuilder holds the reusable scratch state (ICU iterators, HarfBuzz buffers and fonts)
// and belongs to one thread at a time. begin() starts a build over a text; push_default() and
// push() set properties (a later push overrides an earlier one on the bytes both cover); inline
// boxes stand in for the U+FFFC at their byte position; build() itemises, shapes, breaks lines at
// an optional width and aligns them, and returns an immutable Layout. Offsets are byte offsets
// into the text. Coordinates are in the units of the font size, y growing downwards from the
// layout's top; x from the left edge of the alignment box.
//
// Itemisation: bidi levels by ICU (each paragraph's level from its first strong character),
// script runs (Common and Inherited characters join their neighbours, paired brackets keep the
// script of their opening bracket), style runs, and font runs per grapheme: the first face of
// the family stack that covers the grapheme's base character and its marks (emoji-presentation
// graphemes try the stack's `emoji` entries first). When the whole stack fails and the
// collection has system fonts, the character falls back to an installed font; otherwise the
// stack's first face draws .notdef and the character is reported in unresolved().
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/fonts.hpp"

namespace morv::text {

// Underline or strikethrough of a range. Offsets and thicknesses not given come from the font.
// The offset is measured from the baseline, positive upwards (an underline's is negative).
struct LineDecoration {
    bool enabled = false;
    std::optional<float> offset;
    std::optional<float> thickness;
    std::uint32_t brush = 0;  // colour of the line, opaque to the layout
    friend bool operator==(const LineDecoration&, const LineDecoration&) = default;
};

struct FontSetting {
    std::uint32_t tag;
    float value;
    friend bool operator==(const FontSetting&, const FontSetting&) = default;
};

// One property pushed over the whole text or a byte range.
namespace prop {
struct Families { std::vector<FamilyName> stack; friend bool operator==(const Families&, const Families&) = default; };
struct Size { float value; friend bool operator==(const Size&, const Size&) = default; };
struct Weight { float value; friend bool operator==(const Weight&, const Weight&) = default; };
struct Italic { bool value = true; friend bool operator==(const Italic&, const Italic&) = default; };
struct Variation {  // one axis; other axes keep theirs
    std::uint32_t tag;
    float value;
    friend bool operator==(const Variation&, const Variation&) = default;
};
struct Feature { std::uint32_t tag; std::uint32_t value; friend bool operator==(const Feature&, const Feature&) = default; };
struct LineHeight { float value; friend bool operator==(const LineHeight&, const LineHeight&) = default; };  // absolute, in font-size units
struct Brush { std::uint32_t value; friend bool operator==(const Brush&, const Brush&) = default; };  // opaque ink value carried to the runs
struct Underline { LineDecoration value; friend bool operator==(const Underline&, const Underline&) = default; };
struct Strikethrough { LineDecoration value; friend bool operator==(const Strikethrough&, const Strikethrough&) = default; };
}  // namespace prop
using Property = std::variant<prop::Families, prop::Size, prop::Weight, prop::Italic, prop::Variation,
                              prop::Feature, prop::LineHeight, prop::Brush, prop::Underline, prop::Strikethrough>;

// The normalised coordinates (2.14, one per axis in the face's axis order) of user-space axis
// values, through the face's axis mapping (avar); axes not given sit at their default. Empty for
// a face without axes.
std::vector<std::int16_t> normalize_variations(const FontFace& face, std::span<const FontSetting> values);

enum class BoxPlacement : std::uint8_t {
    Centred,   // centred on the text band (ascent to descent) of its line
    Baseline,  // its baseline on the text baseline
};

// A box of known size standing in for the U+FFFC at `position` (the text's 3 bytes there; a
// cursor sits at `position` or `position + 3`). Without a U+FFFC there the box takes no text.
struct InlineBox {
    std::uint64_t id = 0;
    std::size_t position = 0;
    float width = 0;
    float height = 0;
    BoxPlacement placement = BoxPlacement::Centred;
    // For Baseline: the distance from the box's top down to its baseline; absent puts its
    // bottom on the baseline. NaN or negative sizes count as 0.
    std::optional<float> baseline;
    friend bool operator==(const InlineBox&, const InlineBox&) = default;
};

enum class Alignment : std::uint8_t { Start, End, Left, Centre, Right, Justify };

enum class ClusterKind : std::uint8_t {
    Normal,
    WhiteSpace,
    HardBreak,             // a line break character; zero advance, no glyphs
    LigatureContinuation,  // a grapheme drawn by the glyphs of the cluster before it
    InlineBox,
};

struct Glyph {
    std::uint32_t id;
    float x, y;     // offsets from the pen position (y downwards)
    float advance;  // pen advance after the glyph
};

// One grapheme (or inline box) of a run, in visual order within the run.
struct Cluster {
    std::size_t start, end;  // byte range
    float advance;
    ClusterKind kind;
    std::uint32_t glyph_start, glyph_count;  // into the run's glyphs
};

// The clusters of a run, read as values. A layout put together from pieces shares the clusters
// of a piece that the text before it moved; their offsets are moved as they are read, so that an
// edit costs no copy of the clusters after it.
class ClusterSpan {
public:
    class iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = Cluster;
        using difference_type = std::ptrdiff_t;
        using reference = const Cluster;
        using pointer = void;
        iterator() = default;
        iterator(const Cluster* at, std::ptrdiff_t shift) : at_(at), shift_(shift) {}
        const Cluster operator*() const { return moved(*at_, shift_); }
        const Cluster operator[](difference_type n) const { return moved(at_[n], shift_); }
        iterator& operator++() { ++at_; return *this; }
        iterator operator++(int) { iterator t = *this; ++at_; return t; }
        iterator& operator--() { --at_; return *this; }
        iterator operator--(int) { iterator t = *this; --at_; return t; }
        iterator& operator+=(difference_type n) { at_ += n; return *this; }
        iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

    private:
        const Cluster* at_ = nullptr;
        std::ptrdiff_t shift_ = 0;
    };

    ClusterSpan() = default;
    ClusterSpan(std::span<const Cluster> stored, std::ptrdiff_t shift = 0) : stored_(stored), shift_(shift) {}
    std::size_t size() const { return stored_.size(); }
    bool empty() const { return stored_.empty(); }
    const Cluster operator[](std::size_t i) const { return moved(stored_[i], shift_); }
    const Cluster front() const { return moved(stored_.front(), shift_); }
    const Cluster back() const { return moved(stored_.back(), shift_); }
    iterator begin() const { return {stored_.data(), shift_}; }
    iterator end() const { return {stored_.data() + stored_.size(), shift_}; }
    // The clusters as stored, and what reading adds to their offsets.
    std::span<const Cluster> stored() const { return stored_; }
    std::ptrdiff_t shift() const { return shift_; }

private:
    static Cluster moved(Cluster c, std::ptrdiff_t shift) {
        c.start = std::size_t(std::ptrdiff_t(c.start) + shift);
        c.end = std::size_t(std::ptrdiff_t(c.end) + shift);
        return c;
    }
    std::span<const Cluster> stored_;
    std::ptrdiff_t shift_ = 0;
};

struct FontMetrics {
    float ascent, descent, leading;  // ascent and descent positive
    float underline_offset, underline_thickness;  // offset positive upwards from the baseline
    float strikeout_offset, strikeout_thickness;
};

struct Synthesis {
    float skew = 0;  // synthetic italic, degrees
    bool embolden = false;
    friend bool operator==(const Synthesis&, const Synthesis&) = default;
};

struct GlyphRun {
    float x, baseline, advance;  // x and baseline in layout coordinates
    FontFace face;               // empty only when the collection had no face at all
    float size;
    Synthesis synthesis;
    std::span<const std::int16_t> coords;       // normalised variation coordinates (2.14)
    std::span<const FontSetting> variations;    // the axis values applied, clamped to the axes
    FontMetrics metrics;
    std::uint32_t brush;
    LineDecoration underline, strikethrough;
    std::span<const Glyph> glyphs;      // visual order
    ClusterSpan clusters;               // visual order
    std::uint8_t bidi_level;
    std::size_t start, end;  // byte range
    bool rtl() const { return bidi_level & 1; }
};

struct PlacedBox {
    std::uint64_t id;
    std::size_t position, end;  // byte range it covers (empty without a U+FFFC)
    float x, y, width, height;  // y: its top
    std::size_t line;
    std::uint8_t bidi_level;
};

enum class BreakKind : std::uint8_t {
    End,        // the text ends the line
    Soft,       // wrapped at a break opportunity
    Emergency,  // wrapped inside a word too long for the line
    Hard,       // a line break character ends the line
};

struct LineItem {
    enum class Kind : std::uint8_t { Run, Box } kind;
    std::uint32_t index;  // into runs() or boxes()
};

struct Line {
    std::size_t start, end;  // byte range, trailing white space and the break included
    float top, bottom, baseline;
    float ascent, descent;  // the largest of the line's text
    float advance;          // width of the content without hanging white space
    float x;                // where the line starts (alignment offset)
    BreakKind break_kind;
    std::span<const LineItem> items;  // visual order
};

enum class Affinity : std::uint8_t { Downstream, Upstream };

// Where a build may stop laying a long text out: once its lines reach past `offset` and down
// to `bottom`.
struct LayoutStop {
    std::size_t offset = 0;
    float bottom = 0;
};

struct Cursor {
    std::size_t offset = 0;
    Affinity affinity = Affinity::Downstream;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct CaretGeometry {
    float x, top, bottom;
    std::size_t line;
};

struct InkBox {
    float x0, y0, x1, y1;  // relative to the glyph's pen position on the baseline, y downwards
};

struct Unresolved {
    std::size_t start, end;  // the grapheme no face covers
    char32_t cp;
};

class Layout {
public:
    Layout();

    std::string_view text() const;
    float width() const;   // widest line without hanging white space
    float height() const;  // bottom of the last line
    std::span<const Line> lines() const;
    std::span<const GlyphRun> runs() const;
    std::span<const PlacedBox> boxes() const;
    std::span<const Unresolved> unresolved() const;
    std::string_view line_text(std::size_t line) const;

    // The caret position for a point: y is clamped into the lines, x picks the nearer grapheme
    // edge of the cluster under it (mirrored in right-to-left runs). Past the end of a soft-wrapped
    // line: its end, Upstream; on a hard-broken line: the offset before the break.
    Cursor cursor_at_point(float x, float y) const;
    // Where a caret at `cursor` is drawn. At a soft wrap, Upstream is the trailing edge of the
    // upper line and Downstream the start of the lower. Offsets inside a grapheme move to its start.
    CaretGeometry caret(Cursor cursor) const;
    // The line holding a cursor (as caret() places it).
    std::size_t line_of(Cursor cursor) const;
    // How far from the start of the text its lines reach: the whole text, but for a layout
    // built to a stop (LayoutBuilder::stop_next_build), whose lines end before the rest.
    std::size_t laid_out() const;

    // Ink box of one glyph of a run, from its unhinted outline at the run's size and variation;
    // none for a glyph without outline.
    std::optional<InkBox> glyph_ink_box(const GlyphRun& run, std::size_t glyph) const;

    struct Data;

private:
    friend class LayoutBuilder;
    explicit Layout(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

class LayoutBuilder {
public:
    explicit LayoutBuilder(FontCollection fonts);
    ~LayoutBuilder();
    LayoutBuilder(LayoutBuilder&&) noexcept;
    LayoutBuilder& operator=(LayoutBuilder&&) noexcept;

    const FontCollection& fonts() const;

    void begin(std::string_view text);
    void push_default(Property p);
    void push(Property p, std::size_t start, std::size_t end);
    void add_inline_box(const InlineBox& box);
    // Allow breaks between graphemes inside a word that alone is wider than the line.
    void set_emergency_breaks(bool on);
    // A text of 256 bytes and more wrapped at a width is laid out in pieces, each starting where
    // one of its lines starts, and the builder keeps the pieces of its last few such builds
    // (1 MiB of text at most): a later build of the text after an edit lays out only the lines
    // around the edit in the pieces it touched or whose lines it moved, and takes the rest as
    // they were. The layout
    // equals a whole one. On by default; off lays every text out whole and keeps nothing. Stays
    // set across builds.
    void set_pieces(bool on);
    // The next build, when it lays a long (4 KiB and more) wrapped text out in pieces, lays out
    // only the pieces from the start that reach `stop`; shorter texts are laid out whole. Those lines equal a
    // whole layout's, and a later build of the same text (to a further stop, or whole) goes on
    // from the pieces this one made, so a long text costs what has been shown of it.
    void stop_next_build(LayoutStop stop);

    // Shapes, breaks at max(width, 1) (NaN counts as 1; no width: only the text's own line
    // breaks) and aligns. Ends the build.
    Layout build(std::optional<float> width, Alignment alignment);

    // How the last build of a text in pieces went: its pieces, how many it had to shape (the
    // others were taken from earlier builds) and the bytes of text those were laid out from.
    // Zero for a text built whole.
    struct PieceCount {
        std::size_t pieces = 0, shaped = 0, bytes = 0;
    };
    PieceCount last_pieces() const;
    // The bytes the last build gave HarfBuzz: a run shaped again after an edit is reshaped only
    // around the edit, its glyphs elsewhere taken from the last few runs shaped.
    std::size_t last_shaped_bytes() const;

    struct Scratch;

private:
    std::unique_ptr<Scratch> s_;
};

}  // namespace morv::text
