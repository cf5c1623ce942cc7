// The painter's image cache: each source resolved, decoded and embedded once per export.
#include <algorithm>
#include <fmt/format.h>

#include "app/images.hpp"
#include "app/pdf_export/painter.hpp"
#include "app/remote_images/export_image.hpp"

namespace morv {
namespace {

// Loads export images by source and remembers each outcome, good or bad, so that a source is
// embedded once and warned about once. The costly part, prepare_pdf_image, works only from its
// arguments, so helper threads started by work_ahead can run it early. load then takes the
// prepared result or makes its own, and it alone adds the image to the PDF document. The painter
// can later ask find for an image that is already loaded.
bool from_jpeg(std::string_view format) { return format == "jpg" || format == "jpeg"; }

}  // namespace

// Gives nothing both for a source never loaded and for one that failed; it does not start a load.
std::optional<PdfImage> PdfImageCache::find(std::string_view source) const {
    const auto found = entries_.find(source);
    return found == entries_.end() ? std::nullopt : found->second;
}

// The empty entry makes later loads of this source return at once, without a second warning.
std::optional<PdfImage> PdfImageCache::fail(std::string_view source, std::string_view reason) {
    warnings_.push_back(fmt::format("{}: {}", source, reason));
    entries_.emplace(std::string(source), std::nullopt);
    return std::nullopt;
}

PreparedPdfImage prepare_pdf_image(const ExportImageContext& context, std::string_view source, std::uint32_t max_pixels) {
    PreparedPdfImage out;
    auto resolved =
        resolve_export_image(source, context.document, context.staging, context.custom_folder, context.remote_cache);
    if (!resolved) {
        out.failure = resolved.error().text;
        return out;
    }
    // The file is moved out on the next line, but the format is read again when the encoding is
    // chosen.
    const std::string_view format = resolved->format;
    auto decoded = decode_image_file(std::move(resolved->file), format, EXPORT_PIXEL_BUDGET, std::max(max_pixels, 1u), {});
    if (!decoded) {
        out.failure = decoded.error().text;
        return out;
    }

    const std::uint64_t rgba_bytes = decoded->bytes();
    // Widening the first factor makes the product a size_t calculation.
    const std::size_t count = std::size_t(decoded->width) * decoded->height;
    std::vector<std::uint8_t>& pixels = decoded->pixels;
    std::vector<std::uint8_t> alpha;
    // `alpha` stays empty for an opaque image. The first pixel that is not opaque fills the whole
    // plane and ends the search. This has to come before the packing below, which overwrites alpha
    // bytes.
    for (std::size_t i = 0; i < count; ++i)
        if (pixels[i * 4 + 3] != 255) {
            alpha.resize(count);
            for (std::size_t j = 0; j < count; ++j)
                alpha[j] = pixels[j * 4 + 3];
            break;
        }
    // RGBA to RGB in place: each write lands at or before the byte it was read from.
    for (std::size_t i = 0; i < count; ++i) {
        // Pixel 1 is read from bytes 4 to 6 and written to bytes 3 to 5, over pixel 0's alpha.
        pixels[i * 3] = pixels[i * 4];
        pixels[i * 3 + 1] = pixels[i * 4 + 1];
        pixels[i * 3 + 2] = pixels[i * 4 + 2];
    }
    pixels.resize(count * 3);

    out.width = decoded->width;
    out.height = decoded->height;
    // JPEG is kept for large, fully opaque images that came from a JPEG; it cannot hold alpha, and
    // other images use lossless Flate.
    out.jpeg = alpha.empty() && from_jpeg(format) && rgba_bytes >= PDF_JPEG_MIN_BYTES;
    const pdf::RgbImage image{decoded->width, decoded->height, pixels, alpha};
    out.encoded = pdf::encode_image(image, out.jpeg ? pdf::ImageEncoding::Jpeg : pdf::ImageEncoding::Flate,
                                    PDF_JPEG_QUALITY);
    return out;
}

void PdfImageCache::work_ahead(std::vector<std::string> sources, std::uint32_t max_pixels) {
    ahead_.reset();
    ahead_items_.clear();
    for (std::size_t i = 0; i < sources.size(); ++i)
        ahead_items_.emplace(sources[i], i);
    ahead_pixels_ = max_pixels;
    // The job owns copies of the context and the source list, so helpers do not read the cache's
    // own fields.
    auto work = [context = context_, sources = std::move(sources), max_pixels](std::size_t item) {
        return prepare_pdf_image(context, sources[item], max_pixels);
    };
    ahead_ = std::make_unique<WorkAhead<PreparedPdfImage>>("morv-pdf-images", ahead_items_.size(),
                                                           work_ahead_helpers(ahead_items_.size()), std::move(work),
                                                           control_.flag(), control_.clock(), control_.yield_hooks());
}

std::optional<PdfImage> PdfImageCache::load(std::string_view source, std::uint32_t max_pixels) {
    // The first load decides the size: a later call with another max_pixels gets the same entry
    // back.
    if (const auto found = entries_.find(source); found != entries_.end())
        return found->second;

    std::optional<PreparedPdfImage> prepared;
    // A result prepared for another side would have the wrong resolution, so it is not taken and
    // the image is prepared here instead.
    if (const auto item = ahead_items_.find(source); ahead_ && item != ahead_items_.end() && max_pixels == ahead_pixels_)
        prepared = ahead_->take(item->second);
    if (!prepared)
        prepared = prepare_pdf_image(context_, source, max_pixels);
    if (prepared->failure)
        return fail(source, *prepared->failure);

    if (control_.cancelled())
        return fail(source, "PDF export cancelled");
    control_.yield();

    // Encoding can fail after a successful decode, so an empty `failure` alone does not mean there
    // are bytes to embed.
    if (!prepared->encoded)
        return fail(source, prepared->encoded.error().text);
    const PdfImage entry{document_.add_image(std::move(*prepared->encoded)), prepared->width, prepared->height,
                         prepared->jpeg};
    entries_.emplace(std::string(source), entry);
    return entry;
}

}  // namespace morv
