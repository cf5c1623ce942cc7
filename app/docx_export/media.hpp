// Pictures in a Word package: images, charts and formulas that Office Math cannot hold become
// PNG or JPEG media parts ("media/imageN.png|jpg", identical bytes stored once) placed by inline
// DrawingML drawings, sized in EMU (9,525 per view pixel) and never enlarged. Each source is made
// into media once per export; a failure is remembered too, and an image that fails leaves one
// warning "{source}: {reason}" and a placeholder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/docx_export/context.hpp"
#include "app/docx_export/relationships.hpp"
#include "core/model/block_kind.hpp"

namespace morv::docx {

inline constexpr std::int64_t EMU_PER_PIXEL = 9525;
inline constexpr std::int64_t EMU_PER_TWIP = 635;
// The longest side an image is decoded at: twice the text width, rounded up.
inline constexpr std::uint32_t DOCX_IMAGE_SIDE_A4 = 1300;
inline constexpr std::uint32_t DOCX_IMAGE_SIDE_LETTER = 1344;
// Opaque images that are not JPEGs stay PNG below this many pixels.
inline constexpr std::uint64_t DOCX_PNG_PIXELS = 131072;
inline constexpr int DOCX_JPEG_QUALITY = 90;

// The box a block picture is fitted into, in view pixels: the text width by 92 % of the text
// height (649.7008 × 900.2382 on A4, 672 × 839.04004 on Letter).
struct FitBox {
    double width, height;
};
FitBox picture_box(PaperSize paper);

// The name of the media holding `bytes`: an earlier part with the same SHA-256 digest, or a new
// "media/image{n}.{extension}".
std::string register_media(DocxContext& context, std::string bytes, std::string_view extension);

// The media of a decoded image: a PNG when a pixel is transparent or the image is not a JPEG and
// below DOCX_PNG_PIXELS, else a JPEG at DOCX_JPEG_QUALITY. The error's text is the reason the
// image is left out. Safe to call from several threads at once.
Result<DocxEncodedMedia> encode_image_media(const DocxSourceImage& image);

// The picture of an image source, or none after recording its warning.
std::optional<DocxPicture> image_media(DocxContext& context, std::string_view source);
// The picture of a chart block, or none; a cancelled check renders nothing and caches nothing.
std::optional<DocxPicture> chart_media(DocxContext& context, std::string_view info, std::string_view source);
// The picture of a formula at (1.18 display, 1.06 inline) × s × 16 px, or none.
std::optional<DocxPicture> formula_media(DocxContext& context, std::string_view tex, bool display);

struct Extent {
    std::int64_t cx = 1, cy = 1;
    friend bool operator==(const Extent&, const Extent&) = default;
};
// A block picture of w × h px: shrunk to fit `picture_box`, never enlarged.
Extent block_extent(const DocxContext& context, double w, double h);
// An inline image: at most s × 16 × 1.25 px high and as wide as the table cell or text width.
Extent inline_extent(const DocxContext& context, double w, double h);

// One inline picture run; the "image" relationship to the media goes into `rels` (once per
// media) and the drawing takes the next drawing id.
void write_drawing(DocxContext& context, std::string& body, RelationshipList& rels, std::string_view media,
                   Extent extent, std::string_view description);

// An image block: the centred picture with its caption, or the placeholder.
void write_image_block(DocxContext& context, std::string& body, RelationshipList& rels, const BlockKind::Image& image);
// A chart block as a centred picture; false (nothing written) when it cannot be drawn.
bool write_chart_block(DocxContext& context, std::string& body, RelationshipList& rels, std::string_view info,
                       std::string_view source);
// A display formula as a centred picture; false (nothing written) when it cannot be drawn.
bool write_formula_block(DocxContext& context, std::string& body, RelationshipList& rels, std::string_view tex);
// Inline pictures of an image atom and of a formula; false (nothing written) when not available.
bool write_inline_image(DocxContext& context, std::string& body, RelationshipList& rels, std::string_view source,
                        std::string_view alt);
bool write_inline_formula(DocxContext& context, std::string& body, RelationshipList& rels, std::string_view tex,
                          bool display);

}  // namespace morv::docx
