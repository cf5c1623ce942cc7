// The writer state of one Word export, which the body, table and media writers share, and the
// units and colours they all write in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "core/model/document.hpp"
#include "core/model/footnote_index.hpp"
#include "view/export/cancel.hpp"
#include "view/images.hpp"
#include "view/layout/settings.hpp"
#include "view/pagination/page_setup.hpp"
#include "view/theme.hpp"

namespace morv {
class SharedFonts;
}

namespace morv::docx {

using pagination::PaperSize;

// Page geometry in twips: margins of 0.75 inch all round, header and footer at 540.
inline constexpr int MARGIN_TWIPS = 1080;
inline constexpr int HEADER_FOOTER_TWIPS = 540;
struct PageTwips {
    int width, height;
};
PageTwips page_twips(PaperSize paper);
// The page width less both margins: 9746 (A4) or 10080 (Letter).
int text_width_twips(PaperSize paper);

// The scale every size uses: clamped to 0.5 ... 3.0; a scale that is not a number counts as 1.
double clamp_scale(double scale);
// Rounding to the nearest integer, halves away from zero.
long round_half_away(double v);
// A size in view pixels as half-points: max(round(s × px × 1.5), 2), s already clamped.
long half_points(double scale, double px);
// A length in view pixels as twips, scaled: round(s × px × 15).
long scaled_twips(double scale, double px);

// RRGGBB in uppercase hexadecimal.
std::string docx_color(Color color);
// The left bar of the Quote style: per channel (3 × border + 2 × muted + 2) / 5.
Color quote_rule_color(const Palette& palette);

// "Helvetica Neue", "Inter", ... in the declared order of the choices.
std::string_view body_font_name(FontChoice font);
// "Consolas", or the body font itself for the monospace choices.
std::string_view code_font_name(FontChoice font);
// `<w:rFonts .../>` naming the font four times.
std::string font_element(std::string_view font);

// One picture or other binary part under "word/": its name ("media/image1.png") and bytes.
struct DocxMedia {
    std::string name;
    std::string bytes;
};

// A media part as a picture: its name and the picture's size in view pixels.
struct DocxPicture {
    std::string name;
    double width = 1, height = 1;
};

// The bytes of an image's media part and whether they are a PNG (else a JPEG).
struct DocxEncodedMedia {
    std::string bytes;
    bool png = false;
};

// An image source decoded for the package: the pixels fitted to the export's budget and side,
// the image's own size (upright, before fitting) and the format its link names ("png", "jpg" ...).
// A loader that works ahead encodes the media too (`encode_image_media`) and drops the pixels.
struct DocxSourceImage {
    DecodedImage image;
    std::uint32_t width = 0, height = 0;
    std::string format;
    std::optional<Result<DocxEncodedMedia>> encoded;
};
// Resolves and decodes an image source, no side longer than `largest_side`; the error's text is
// the reason the image is left out.
using DocxImageLoader = std::function<Result<DocxSourceImage>(std::string_view source, std::uint32_t largest_side)>;

struct DocxContext {
    PaperSize paper = PaperSize::A4;
    double scale = 1.0;  // clamped
    std::string body_font, code_font;
    Palette palette;     // PaperLight's base palette, whatever the window shows
    int text_width = 0;  // twips
    // The document being written, for its footnote index and definitions; none writes every
    // footnote reference as its text.
    const Document* document = nullptr;

    bool in_footnote = false;
    std::optional<std::int64_t> in_table_cell;  // the cell's usable width in EMU
    std::optional<std::string> pending_prefix;  // the run the next paragraph opens with
    std::size_t drawing_count = 0;
    std::vector<std::uint32_t> ordered_starts;  // one per ordered list met, in order
    std::vector<FootnoteTarget> native_footnotes;
    std::unordered_map<std::string, std::size_t> footnote_ids;  // normalised key → 1-based id
    std::size_t notes_written = 0;  // native footnotes with a definition, as written

    std::vector<DocxMedia> media;  // in the order registered
    std::map<std::array<std::uint8_t, 32>, std::size_t> media_digests;  // SHA-256 → index in `media`
    std::vector<std::string> warnings;
    std::size_t charts = 0;

    // Where pictures come from: none writes every image as its placeholder; charts are drawn
    // only with `fonts`.
    DocxImageLoader load_image;
    const SharedFonts* fonts = nullptr;
    FontChoice font = FontChoice::Inter;
    // Asked before each picture is made; a picture made after a yes is left out.
    ExportCancel cancel;
    // Set when a check of the footnote writers said yes: the build is to stop.
    bool cancelled = false;
    // A failure is cached too: each source is tried once per export.
    std::map<std::string, std::optional<DocxPicture>, std::less<>> image_cache;
    std::map<std::pair<std::string, std::string>, std::optional<DocxPicture>> chart_cache;
    std::map<std::pair<std::string, std::string>, std::optional<DocxPicture>> formula_cache;

    // A context for one export of `font` on `paper` at `scale` (clamped here).
    static DocxContext make(PaperSize paper, FontChoice font, double scale);
};

}  // namespace morv::docx
