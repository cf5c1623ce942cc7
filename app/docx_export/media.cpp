/*
 * Turns images, charts and formulas into media parts and writes the XML that places them. A write
 * function first asks image_media, chart_media or formula_media for a picture, which comes from a
 * cache or is made and stored through register_media; it then computes an extent and calls
 * write_drawing. The shared DocxContext carries the caches, media list, warnings and drawing count
 * between calls, so one context must serve the whole package. `rels` must be the list of the part
 * that `body` belongs to, since embed ids are resolved there.
 */
#include "app/docx_export/media.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/docx_export/body.hpp"
#include "app/docx_export/raster/raster.hpp"
#include "base/ascii.hpp"
#include "base/xml_text.hpp"
#include "platform/fs/fs.hpp"
#include "platform/image/image.hpp"
#include "view/chart.hpp"
#include "view/images/image_state.hpp"

namespace morv::docx {
namespace {

constexpr std::string_view PICTURE_NS = "http://schemas.openxmlformats.org/drawingml/2006/picture";

int note_or(const DocxContext& c, int in_note, int elsewhere) { return c.in_footnote ? in_note : elsewhere; }

std::string escaped(std::string_view text) {
    std::string out;
    push_xml_text(out, text);
    return out;
}

// Records the failure in the cache as well as in the warnings: a second use of the same source
// then returns from the cache and adds no second warning.
std::optional<DocxPicture> image_failed(DocxContext& c, std::string_view source, std::string_view reason) {
    c.warnings.push_back(fmt::format("{}: {}", source, reason));
    c.image_cache.emplace(std::string(source), std::nullopt);
    return std::nullopt;
}

bool is_jpeg(std::string_view format) { return format == "jpg" || format == "jpeg"; }

bool has_transparency(const DecodedImage& image) {
    // Pixels are four bytes with alpha last, so the scan starts at byte 3 and steps by 4; it stops
    // at the first alpha other than 255.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255)
            return true;
    return false;
}

Extent extent_of(double w, double h, double factor) {
    return {round_half_away(w * factor * double(EMU_PER_PIXEL)), round_half_away(h * factor * double(EMU_PER_PIXEL))};
}

// A picture size that fitting can divide by: finite and at least 1.
double usable(double v) { return std::isfinite(v) ? std::max(v, 1.0) : 1.0; }

// `keep` goes first because WordprocessingML fixes the order of paragraph properties: keepNext or
// keepLines, then spacing, then jc.
std::string centred(std::string_view keep, int before, int after) {
    std::string p(keep);
    if (before > 0)
        p += fmt::format(R"(<w:spacing w:before="{}" w:after="{}"/>)", before, after);
    else
        p += fmt::format(R"(<w:spacing w:after="{}"/>)", after);
    return p + R"(<w:jc w:val="center"/>)";
}

void write_placeholder(DocxContext& c, std::string& body, const BlockKind::Image& image) {
    std::string border = docx_color(c.palette.border);
    std::string properties = "<w:keepLines/><w:pBdr>";
    for (std::string_view side : {"top", "left", "bottom", "right"})
        properties += fmt::format(R"(<w:{} w:val="single" w:sz="6" w:space="8" w:color="{}"/>)", side, border);
    properties += fmt::format(
        R"(</w:pBdr><w:shd w:val="clear" w:color="auto" w:fill="{}"/><w:spacing w:before="120" w:after="{}"/><w:ind w:left="240" w:right="240"/><w:jc w:val="center"/>)",
        docx_color(c.palette.surface), note_or(c, 120, 270));
    open_paragraph(c, body, properties);
    std::string_view alt = trim_ascii_space(image.alt).empty() ? std::string_view() : std::string_view(image.alt);
    std::string_view name = image.src;
    if (std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    std::string text = std::string(images::is_remote_image(image.src) ? "Remote image not embedded" : "Image not available") +
                       "\n" + std::string(alt.empty() ? name : alt);
    RunStyle style;
    style.italic = true;
    style.color = c.palette.muted;
    write_text_run(body, text, run_properties(c, style));
    body += "</w:p>";
}

}  // namespace

FitBox picture_box(PaperSize paper) {
    return paper == PaperSize::Letter ? FitBox{672.0, 839.04004} : FitBox{649.7008, 900.2382};
}

// The digest maps to an index in c.media, so parts must not be removed or reordered later. The
// index is stored before the push, while size() is still the new part's position; names count from
// 1, so index 0 holds "media/image1.png". On a match the earlier name is returned and `extension`
// is ignored.
std::string register_media(DocxContext& c, std::string bytes, std::string_view extension) {
    const std::array<std::uint8_t, 32> digest = fs::sha256_digest(bytes);
    if (auto known = c.media_digests.find(digest); known != c.media_digests.end())
        return c.media[known->second].name;
    std::string name = fmt::format("media/image{}.{}", c.media.size() + 1, extension);
    c.media_digests.emplace(digest, c.media.size());
    c.media.push_back({name, std::move(bytes)});
    return name;
}

Result<DocxEncodedMedia> encode_image_media(const DocxSourceImage& source) {
    const DecodedImage& image = source.image;
    const bool transparent = has_transparency(image);
    // Transparency outranks the format, since JPEG has no alpha. An opaque 300 × 400 image from a
    // PNG has 120000 pixels and stays PNG; at 400 × 400 it has 160000 and becomes JPEG. The width
    // is widened first so that the product cannot wrap at 32 bits.
    const bool png = transparent || (!is_jpeg(source.format) && std::uint64_t(image.width) * image.height < DOCX_PNG_PIXELS);
    const image::PixelView pixels(image.width, image.height, image.pixels);
    DocxEncodedMedia out;
    out.png = png;
    if (png) {
        auto encoded = image::encode_png(pixels, {transparent ? image::PngChannels::Rgba : image::PngChannels::Rgb, 0});
        if (!encoded)
            return fail("Could not encode PNG");
        out.bytes.assign(encoded->begin(), encoded->end());
    } else {
        auto encoded = image::encode_jpeg(pixels, DOCX_JPEG_QUALITY);
        if (!encoded)
            return std::unexpected(encoded.error());
        out.bytes.assign(encoded->begin(), encoded->end());
    }
    return out;
}

std::optional<DocxPicture> image_media(DocxContext& c, std::string_view source) {
    // A cached entry may hold no picture, which marks an earlier failure; it is returned as it is,
    // without another load or warning.
    if (auto cached = c.image_cache.find(source); cached != c.image_cache.end())
        return cached->second;
    if (export_cancelled(c.cancel))
        return image_failed(c, source, "cancelled");
    if (!c.load_image)
        return image_failed(c, source, "Image not available");
    auto loaded = c.load_image(source, c.paper == PaperSize::Letter ? DOCX_IMAGE_SIDE_LETTER : DOCX_IMAGE_SIDE_A4);
    if (!loaded)
        return image_failed(c, source, loaded.error().text);
    if (export_cancelled(c.cancel))
        return image_failed(c, source, "Word export cancelled");
    // A loader may have encoded the image already; its result, success or error, is moved out, and
    // encoding runs here only when there is none.
    Result<DocxEncodedMedia> media = loaded->encoded ? std::move(*loaded->encoded) : encode_image_media(*loaded);
    if (!media)
        return image_failed(c, source, media.error().text);
    // The picture takes the width and height that `loaded` reports, not those of its pixel buffer;
    // a 0 is raised to 1 because the extents divide by them.
    DocxPicture picture{register_media(c, std::move(media->bytes), media->png ? "png" : "jpg"),
                        double(std::max(loaded->width, 1u)), double(std::max(loaded->height, 1u))};
    c.image_cache.emplace(std::string(source), picture);
    return picture;
}

std::optional<DocxPicture> chart_media(DocxContext& c, std::string_view info, std::string_view source) {
    std::pair<std::string, std::string> key{std::string(info), std::string(source)};
    if (auto cached = c.chart_cache.find(key); cached != c.chart_cache.end())
        return cached->second;
    // Returns before the cache is written, so a cancel is not remembered as a chart that cannot be
    // drawn.
    if (export_cancelled(c.cancel))
        return std::nullopt;
    std::optional<DocxPicture> picture;
    if (c.fonts != nullptr) {
        ChartRasterOptions options{c.paper == PaperSize::Letter, c.font, float(c.scale)};
        if (std::optional<RasterPicture> drawn = render_chart_png(info, source, *c.fonts, options, c.cancel)) {
            ++c.charts;
            picture = DocxPicture{register_media(c, std::string(drawn->png.begin(), drawn->png.end()), "png"),
                                  usable(drawn->width), usable(drawn->height)};
        }
    }
    // An absent picture is cached too, so a chart that could not be drawn is not tried again.
    c.chart_cache.emplace(std::move(key), picture);
    return picture;
}

std::optional<DocxPicture> formula_media(DocxContext& c, std::string_view tex, bool display) {
    // The kind is part of the key because the two renderings differ in size: at scale 1 a display
    // formula is drawn at 18.88 px and an inline one at 16.96 px.
    std::pair<std::string, std::string> key{display ? "math-display" : "math-inline", std::string(tex)};
    if (auto cached = c.formula_cache.find(key); cached != c.formula_cache.end())
        return cached->second;
    std::optional<DocxPicture> picture;
    const float size = float((display ? 1.18 : 1.06) * c.scale * 16);
    if (std::optional<RasterPicture> drawn = docx_raster_image(tex, display, size))
        picture = DocxPicture{register_media(c, std::string(drawn->png.begin(), drawn->png.end()), "png"),
                              usable(drawn->width), usable(drawn->height)};
    c.formula_cache.emplace(std::move(key), picture);
    return picture;
}

// Takes the tightest of three factors, with 1.0 ruling out enlargement. On Letter, 1344 × 1000 px
// gives 0.5 by width and about 0.839 by height, so 0.5 wins and the extent is 6400800 × 4762500
// EMU.
Extent block_extent(const DocxContext& c, double w, double h) {
    w = usable(w), h = usable(h);
    const FitBox box = picture_box(c.paper);
    return extent_of(w, h, std::min({box.width / w, box.height / h, 1.0}));
}

Extent inline_extent(const DocxContext& c, double w, double h) {
    w = usable(w), h = usable(h);
    const double line = c.scale * 16 * 1.25 * double(EMU_PER_PIXEL);
    // `in_table_cell` is already in EMU while `text_width` is in twips, hence the single
    // conversion.
    const double room = c.in_table_cell ? double(*c.in_table_cell) : double(c.text_width) * double(EMU_PER_TWIP);
    // At scale 1 the line is 20 px high, so a 100 × 40 px image with room to spare gets 0.5 and
    // becomes 50 × 20 px, or 476250 × 190500 EMU.
    const double factor = std::min({line / (h * double(EMU_PER_PIXEL)), room / (w * double(EMU_PER_PIXEL)), 1.0});
    // A negative cell width would turn the factor negative; it becomes 0 here, and write_drawing
    // raises the empty extent to 1.
    return extent_of(w, h, std::max(factor, 0.0));
}

void write_drawing(DocxContext& c, std::string& body, RelationshipList& rels, std::string_view media, Extent extent,
                   std::string_view description) {
    const std::string id = rels.add("image", media);
    // Grows with every call, even for media used before, so each docPr id stays unique across the
    // body and the notes while the relationship id may repeat.
    const std::size_t drawing = ++c.drawing_count;
    const std::int64_t cx = extent.cx < 2 ? 1 : extent.cx, cy = extent.cy < 2 ? 1 : extent.cy;
    std::string_view name = media;
    if (std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name.empty())
        name = "image";
    body += fmt::format(
        R"(<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="{0}" cy="{1}"/><wp:effectExtent l="0" t="0" r="0" b="0"/><wp:docPr id="{2}" name="Picture {2}" descr="{3}"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr><a:graphic><a:graphicData uri="{4}"><pic:pic><pic:nvPicPr><pic:cNvPr id="{2}" name="{5}" descr="{3}"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="{6}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{0}" cy="{1}"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)",
        cx, cy, drawing, escaped(description), PICTURE_NS, escaped(name), id);
}

void write_image_block(DocxContext& c, std::string& body, RelationshipList& rels, const BlockKind::Image& image) {
    std::optional<DocxPicture> picture = image_media(c, image.src);
    if (!picture) {
        write_placeholder(c, body, image);
        return;
    }
    const bool captioned = !trim_ascii_space(image.alt).empty();
    // keepNext holds the picture on the same page as its caption, which follows as a paragraph of
    // its own.
    open_paragraph(c, body, centred(captioned ? "<w:keepNext/>" : "", 0, captioned ? 120 : note_or(c, 60, 210)));
    write_drawing(c, body, rels, picture->name, block_extent(c, picture->width, picture->height), image.alt);
    body += "</w:p>";
    if (captioned) {
        open_paragraph(c, body, R"(<w:pStyle w:val="Caption"/>)");
        RunStyle muted;
        muted.color = c.palette.muted;
        write_text_run(body, image.alt, run_properties(c, muted));
        body += "</w:p>";
    }
}

bool write_chart_block(DocxContext& c, std::string& body, RelationshipList& rels, std::string_view info,
                       std::string_view source) {
    std::optional<DocxPicture> picture = chart_media(c, info, source);
    // Neither `body` nor `rels` has been touched at this point, so the caller can still write the
    // block another way.
    if (!picture)
        return false;
    std::optional<Chart> chart = chart::parse(info, source);
    const std::string title = chart && chart->title ? *chart->title : "Chart";
    open_paragraph(c, body, centred("<w:keepLines/>", 0, note_or(c, 60, 210)));
    write_drawing(c, body, rels, picture->name, block_extent(c, picture->width, picture->height), title);
    body += "</w:p>";
    return true;
}

bool write_formula_block(DocxContext& c, std::string& body, RelationshipList& rels, std::string_view tex) {
    std::optional<DocxPicture> picture = formula_media(c, tex, true);
    if (!picture)
        return false;
    open_paragraph(c, body, centred("<w:keepLines/>", 120, note_or(c, 60, 210)));
    // The TeX source becomes the description, so the formula's text stays in the document beside
    // its picture.
    write_drawing(c, body, rels, picture->name, block_extent(c, picture->width, picture->height),
                  fmt::format("$${}$$", tex));
    body += "</w:p>";
    return true;
}

bool write_inline_image(DocxContext& c, std::string& body, RelationshipList& rels, std::string_view source,
                        std::string_view alt) {
    std::optional<DocxPicture> picture = image_media(c, source);
    if (!picture)
        return false;
    write_drawing(c, body, rels, picture->name, inline_extent(c, picture->width, picture->height), alt);
    return true;
}

bool write_inline_formula(DocxContext& c, std::string& body, RelationshipList& rels, std::string_view tex,
                          bool display) {
    std::optional<DocxPicture> picture = formula_media(c, tex, display);
    if (!picture)
        return false;
    // Placed at its own size with factor 1.0: formula_media already scaled it to the text, and
    // fitting it to the line height as inline_extent does would shrink tall formulas such as
    // fractions.
    write_drawing(c, body, rels, picture->name, extent_of(picture->width, picture->height, 1.0),
                  display ? fmt::format("$${}$$", tex) : fmt::format("${}$", tex));
    return true;
}

}  // namespace morv::docx
