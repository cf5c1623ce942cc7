// The PDF painter: the PDF sink of the export scene walker. It draws each primitive on the current
// page of a pdf::Document (drawing units are view pixels, 0.75 pt each), embeds each image source
// once per export and each (face, coordinates) instance once, links only URLs of the allowed
// schemes and the footnote destinations it was given, and keeps the first glyph-run error for
// the export to end with after the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/pdf_export/control.hpp"
#include "app/threads/work_ahead.hpp"
#include "platform/pdf/pdf.hpp"
#include "view/export/targets.hpp"
#include "view/scene/sinks.hpp"

namespace morv {

// Where an export's image links lead (image resolution of the export, each part optional).
struct ExportImageContext {
    std::optional<std::filesystem::path> document;
    std::optional<std::filesystem::path> staging;
    std::optional<std::filesystem::path> custom_folder;
    std::optional<std::filesystem::path> remote_cache;
};

// An image embedded in the document, with its pixel size.
struct PdfImage {
    pdf::ImageId id;
    std::uint32_t width = 0, height = 0;
    bool jpeg = false;  // re-encoded as JPEG rather than stored as raw RGB
};

// RGBA data from a JPEG of at least this many bytes is embedded as JPEG at PDF_JPEG_QUALITY.
inline constexpr std::uint64_t PDF_JPEG_MIN_BYTES = 524'288;
inline constexpr int PDF_JPEG_QUALITY = 93;

// An image source resolved, decoded and encoded for a PDF, on any thread: the reason it failed
// (resolver's or decoder's text) or its pixel size and whether it is a JPEG, and the encoder's
// result.
struct PreparedPdfImage {
    std::optional<std::string> failure;  // none when decoded
    std::uint32_t width = 0, height = 0;
    bool jpeg = false;
    Result<pdf::EncodedImage> encoded;
};
PreparedPdfImage prepare_pdf_image(const ExportImageContext& context, std::string_view source, std::uint32_t max_pixels);

// Each image source of one export resolved, decoded and embedded once; failures are remembered
// and warned about once, as "{source}: {reason}".
class PdfImageCache {
public:
    PdfImageCache(pdf::Document& document, ExportImageContext context, ExportControl& control)
        : document_(document), context_(std::move(context)), control_(control) {}
    PdfImageCache(const PdfImageCache&) = delete;
    PdfImageCache& operator=(const PdfImageCache&) = delete;

    // The entry of `source`: looked up, or loaded with no side above `max_pixels` (and within the
    // export's pixel budget). Nothing for a failure.
    std::optional<PdfImage> load(std::string_view source, std::uint32_t max_pixels);
    // The entry of a source already loaded; nothing when it was not or failed.
    std::optional<PdfImage> find(std::string_view source) const;
    // Helper threads decode and encode `sources` (in the order given, at `max_pixels`) ahead of
    // the loads that ask for them; what is embedded, and in which order, is unchanged.
    void work_ahead(std::vector<std::string> sources, std::uint32_t max_pixels);

    const std::vector<std::string>& warnings() const { return warnings_; }
    std::vector<std::string> take_warnings() { return std::move(warnings_); }

private:
    std::optional<PdfImage> fail(std::string_view source, std::string_view reason);

    pdf::Document& document_;
    ExportImageContext context_;
    ExportControl& control_;
    std::map<std::string, std::optional<PdfImage>, std::less<>> entries_;
    std::vector<std::string> warnings_;
    std::map<std::string, std::size_t, std::less<>> ahead_items_;
    std::uint32_t ahead_pixels_ = 0;
    std::unique_ptr<WorkAhead<PreparedPdfImage>> ahead_;  // last: its helpers stop first
};

// The same lookup under the name the layout and the painter share.
inline std::optional<PdfImage> load_pdf_image(PdfImageCache& cache, std::string_view source, std::uint32_t max_pixels) {
    return cache.load(source, max_pixels);
}

// A closed path around the rectangle with corners of `radius` (same units), clamped to half the
// shorter side; each corner one cubic whose control points lie 0.44771522 × r from the corner.
// A radius of 0 or less gives the plain rectangle; an unusable rectangle gives an empty path.
pdf::Path rounded_rect_path(pdf::Rect rect, float radius);

// A URL a link may open: a scheme of http, https, mailto, tel or ftp (any ASCII case) before
// the first colon, and no control character (below U+0020, U+007F to U+009F) anywhere.
bool pdf_link_allowed(std::string_view url);

// The names the file gives the destinations of notes and references: "note-{n}" and "ref-{n}",
// numbered in key order.
using PdfDestinationNames = std::map<TargetKey, std::string>;
PdfDestinationNames pdf_destination_names(const NamedDestinations& destinations);

class PdfPainter {
public:
    // `destinations`: the names of the notes and references the document has destinations for.
    // `backdrop`: the colour under images drawn by source.
    PdfPainter(pdf::Document& document, PdfImageCache& images, const PdfDestinationNames& destinations,
               Color backdrop, ExportControl& control)
        : document_(document), images_(images), destinations_(destinations), backdrop_(backdrop), control_(control) {}
    PdfPainter(const PdfPainter&) = delete;
    PdfPainter& operator=(const PdfPainter&) = delete;

    // The page later primitives are drawn on; its links start empty.
    void set_page(pdf::Page& page) {
        page_ = &page;
        links_.clear();
    }

    void paint(const ExportPrimitive& primitive);
    void operator()(const ExportPrimitive& primitive) { paint(primitive); }

    // An accepted link: a URL or the name of a destination, over a rectangle in view pixels.
    struct PageLink {
        std::optional<std::string> uri;
        std::string destination;
        pdf::Rect rect;
    };
    const std::vector<PageLink>& links() const { return links_; }
    // The text of the first glyph-run error; later runs are not drawn.
    const std::optional<std::string>& font_error() const { return font_error_; }
    std::size_t font_instances() const;

private:
    void paint_shape(const ShapePrimitive& shape);
    void paint_run(const GlyphRun& run);
    void paint_image(const PdfImage& image, pdf::Rect rect, float radius);
    void paint_by_source(const ImageBySource& image);
    void add_link(const Link& link);
    std::optional<pdf::FontId> font_for(const GlyphRun& run);

    struct Instance {
        std::vector<AxisValue> variations;
        pdf::FontId id;
    };
    struct FaceKey {
        std::uint64_t font = 0;
        std::uint32_t index = 0;
        friend auto operator<=>(const FaceKey&, const FaceKey&) = default;
    };

    pdf::Document& document_;
    PdfImageCache& images_;
    const PdfDestinationNames& destinations_;
    Color backdrop_;
    ExportControl& control_;
    pdf::Page* page_ = nullptr;
    std::map<FaceKey, std::vector<Instance>> fonts_;
    std::vector<pdf::TextGlyph> glyphs_;
    std::vector<PageLink> links_;
    std::optional<std::string> font_error_;
};

}  // namespace morv
