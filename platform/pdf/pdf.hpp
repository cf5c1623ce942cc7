// The PDF writer: a small, deterministic PDF 1.7 writer that builds the whole file in memory.
//
// A Document collects pages, fonts, images, the outline, named destinations and the document
// information, and finish() turns them into the file's bytes; nothing is written anywhere else,
// so a failed export leaves no half-written file behind. The same input always gives the same
// bytes: no time stamps, no random identifiers.
//
// Pages are drawn through a Page surface in drawing units with y growing downwards from the
// page's top; `scale` points per unit (0.75 by default, so one unit is one view pixel).
//
// Fonts are embedded as subsets of exactly the variation instance a run uses: embed_font() pins
// every axis at the given values (clamped to the axes, missing axes at their defaults) and
// returns one FontId per (face, instance); the file carries only the glyphs drawn, a width for
// each and the text each was first drawn for, so the text stays searchable and copyable.
//
// Typical use:
//   Document doc;
//   doc.set_metadata("Field notes", "Morv");
//   auto font = doc.embed_font(data, 0, variations);   // Result<FontId>
//   Page& page = doc.begin_page(A4);
//   page.fill_rect({72, 72, 100, 20}, Color{200, 40, 40});
//   page.draw_text({.font = *font, .size = 16, .color = {}, .text = text, .glyphs = glyphs});
//   doc.finish_page();
//   Result<std::string> bytes = doc.finish();
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "platform/text/fonts.hpp"
#include "platform/text/layout.hpp"

namespace morv::pdf {

// A page's size in points.
struct PageSize {
    float width, height;
};
inline constexpr PageSize A4{595.2756f, 841.8898f};
inline constexpr PageSize LETTER{612.f, 792.f};

// Points per view pixel (96 per inch).
inline constexpr float VIEW_PIXEL = 0.75f;

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    // One 32-bit RGBA value with red in the lowest byte.
    static Color from_rgba(std::uint32_t packed) {
        return {std::uint8_t(packed), std::uint8_t(packed >> 8), std::uint8_t(packed >> 16), std::uint8_t(packed >> 24)};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

struct Point {
    float x, y;
};

struct Rect {
    float x, y, width, height;
    // Finite and not inverted: the only rectangles that are drawn, clipped to or linked.
    bool usable() const;
};

// A path of straight and cubic segments in drawing units.
class Path {
public:
    // Empty for a rectangle that is not usable.
    static Path rectangle(Rect r);
    Path& move_to(Point p);
    Path& line_to(Point p);
    Path& cubic_to(Point c1, Point c2, Point end);
    Path& close();

    bool empty() const { return verbs_.empty(); }
    // Every coordinate is finite. A path that is not, or that does not begin with a move or a
    // rectangle, is skipped wherever it is used.
    bool finite() const;

    enum class Verb : std::uint8_t { Move, Line, Cubic, Close, Rectangle };
    std::span<const Verb> verbs() const { return verbs_; }
    std::span<const Point> points() const { return points_; }

private:
    std::vector<Verb> verbs_;
    std::vector<Point> points_;
};

struct FontId {
    std::uint32_t value = 0;
    friend bool operator==(const FontId&, const FontId&) = default;
};

struct ImageId {
    std::uint32_t value = 0;
    friend bool operator==(const ImageId&, const ImageId&) = default;
};

// One glyph of a text run: its id, the absolute position of its origin on the baseline in
// drawing units, and the bytes of the run's text it was shaped from.
struct TextGlyph {
    std::uint32_t id;
    float x, y;
    std::size_t text_start, text_end;
};

// Glyphs in drawing order; glyphs that share one text range form one cluster. A cluster that
// is not one glyph drawn for exactly the text its glyph maps to carries its text as an
// /ActualText span.
struct TextRun {
    FontId font;
    float size = 0;  // drawing units
    Color color;
    std::string_view text;  // UTF-8; ill-formed bytes read as U+FFFD
    std::span<const TextGlyph> glyphs;
    bool embolden = false;    // synthetic bold: filled and stroked with size / 32
    float skew_degrees = 0;   // synthetic oblique: slanted to the right about the baseline
};

// 8-bit RGB pixels, rows top to bottom, with an optional 8-bit alpha plane of one byte per pixel
// that becomes the image's soft mask.
struct RgbImage {
    std::uint32_t width = 0, height = 0;
    std::span<const std::uint8_t> rgb;
    std::span<const std::uint8_t> alpha;  // empty: opaque
};

enum class ImageEncoding : std::uint8_t {
    Flate,  // lossless
    Jpeg,   // baseline JPEG at the given quality (the soft mask stays lossless)
};

// An image's stream made ready for a document: encoded on any thread, added on the document's.
class EncodedImage {
public:
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    friend Result<EncodedImage> encode_image(const RgbImage&, ImageEncoding, int);
    friend class Document;
    std::uint32_t width_ = 0, height_ = 0;
    std::string data_;  // as stored: Flate or DCT
    bool jpeg_ = false;
    std::string mask_;  // Flate-compressed alpha; empty without one
};

// Fails for dimensions that do not match the pixel data and for an encoder failure. Safe to call
// from several threads at once.
Result<EncodedImage> encode_image(const RgbImage& image, ImageEncoding encoding, int jpeg_quality = 93);

// A place on a page in that page's drawing units; shown with its left and top edges.
struct Destination {
    std::uint32_t page = 0;
    float x = 0, y = 0;
};

struct OutlineItem {
    std::string title;
    Destination target;
    std::vector<OutlineItem> children;
};

// How a variable face's instance is embedded. The subsetter's instancing is checked against the
// scaler's outlines at the same coordinates; a face for which they differ is embedded as a
// static TrueType instance built from the scaler's outlines instead. Tests pick either way.
enum class Instancing : std::uint8_t { Checked, Subsetter, Outlines };

struct DocumentOptions {
    Instancing instancing = Instancing::Checked;
};

class Page;

class Document {
public:
    explicit Document(DocumentOptions options = {});
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;

    // The document information: /Title and /Creator.
    void set_metadata(std::string_view title, std::string_view creator);
    // Top-level outline items in order; every item is shown open.
    void set_outline(std::vector<OutlineItem> items);
    // A named destination for links and for other documents; each name once.
    Result<void> add_destination(std::string_view name, Destination target);

    // The face of `data` at `index`, pinned at `variations`. The same instance asked for again
    // returns the same id. Fails with "Could not embed a positioned font instance" for data the
    // subsetter or the scaler cannot read, an index beyond the file's faces, or a face without
    // outlines.
    Result<FontId> embed_font(const text::FontData& data, std::uint32_t index,
                              std::span<const text::FontSetting> variations);
    std::size_t font_count() const;

    // Fails for dimensions that do not match the pixel data and for an encoder failure.
    Result<ImageId> add_image(const RgbImage& image, ImageEncoding encoding, int jpeg_quality = 93);
    // The same for an image encoded already; ids are given in the order images are added.
    ImageId add_image(EncodedImage image);

    // Starts a page of `size` points with `scale` points per drawing unit. One page at a time.
    Page& begin_page(PageSize size, float scale = VIEW_PIXEL);
    void finish_page();
    std::size_t page_count() const;

    // The file's bytes. Fails when a destination names a page that does not exist, a link names
    // a destination that does not, or a font cannot be subset after all; the document is done
    // with either way.
    Result<std::string> finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The drawing surface of the page being built; valid until Document::finish_page().
class Page {
public:
    void fill(const Path& path, Color color);
    void fill_rect(Rect rect, Color color);
    // Stroked with `width` drawing units and the miter limit; no fill.
    void stroke(const Path& path, Color color, float width, float miter_limit = 10);

    // Later drawing is clipped to the path until the matching pop_clip(). A path that is empty
    // or not finite clips nothing, and its pop_clip() undoes nothing.
    void push_clip(const Path& path);
    void pop_clip();

    // Fails, drawing nothing, for a glyph id the font does not have or a text range outside the
    // run's text.
    Result<void> draw_text(const TextRun& run);
    // The image stretched to the rectangle.
    void draw_image(ImageId image, Rect rect);

    // Link annotations; an unusable rectangle gives no link. A URI is written 7-bit, every byte
    // outside '!'..'~' percent-encoded. A destination link names a destination of the document.
    void add_uri_link(Rect rect, std::string_view uri);
    void add_destination_link(Rect rect, std::string_view name);

    struct State;

private:
    friend class Document;
    explicit Page(Document::Impl& doc) : doc_(&doc) {}
    Document::Impl* doc_;  // not the Document, which may move while the page is open
};

// Whether a face may be embedded in a PDF: the file reads at `index` (a single font only at 0,
// a collection at one of its faces), it has an OS/2 table of at least 78 bytes whose fsType has
// none of 0x0002 (restricted), 0x0100 (no subsetting) and 0x0200 (bitmaps only), and the writer
// can embed it at its default instance.
bool font_permits_pdf_embedding(const text::FontData& data, std::uint32_t index);

}  // namespace morv::pdf
