// The painter's image cache: each source resolved, decoded and embedded once per export.
#include <algorithm>
#include <fmt/format.h>

#include "app/images.hpp"
#include "app/pdf_export/painter.hpp"
#include "app/remote_images/export_image.hpp"

namespace morv {
namespace {

bool from_jpeg(std::string_view format) { return format == "jpg" || format == "jpeg"; }

}  // namespace

std::optional<PdfImage> PdfImageCache::find(std::string_view source) const {
    const auto found = entries_.find(source);
    return found == entries_.end() ? std::nullopt : found->second;
}

std::optional<PdfImage> PdfImageCache::fail(std::string_view source, std::string_view reason) {
    warnings_.push_back(fmt::format("{}: {}", source, reason));
    entries_.emplace(std::string(source), std::nullopt);
    return std::nullopt;
}

std::optional<PdfImage> PdfImageCache::load(std::string_view source, std::uint32_t max_pixels) {
    if (const auto found = entries_.find(source); found != entries_.end())
        return found->second;

    auto resolved = resolve_export_image(source, context_.document, context_.staging, context_.custom_folder,
                                         context_.remote_cache);
    if (!resolved)
        return fail(source, resolved.error().text);
    const std::string_view format = resolved->format;
    auto decoded = decode_image_file(std::move(resolved->file), format, EXPORT_PIXEL_BUDGET, std::max(max_pixels, 1u), {});
    if (!decoded)
        return fail(source, decoded.error().text);

    const std::uint64_t rgba_bytes = decoded->bytes();
    const std::size_t count = std::size_t(decoded->width) * decoded->height;
    std::vector<std::uint8_t>& pixels = decoded->pixels;
    std::vector<std::uint8_t> alpha;
    for (std::size_t i = 0; i < count; ++i)
        if (pixels[i * 4 + 3] != 255) {
            alpha.resize(count);
            for (std::size_t j = 0; j < count; ++j)
                alpha[j] = pixels[j * 4 + 3];
            break;
        }
    // RGBA to RGB in place: each write lands at or before the byte it was read from.
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i * 3] = pixels[i * 4];
        pixels[i * 3 + 1] = pixels[i * 4 + 1];
        pixels[i * 3 + 2] = pixels[i * 4 + 2];
    }
    pixels.resize(count * 3);

    if (control_.cancelled())
        return fail(source, "PDF export cancelled");
    control_.yield();

    const bool jpeg = alpha.empty() && from_jpeg(format) && rgba_bytes >= PDF_JPEG_MIN_BYTES;
    const pdf::RgbImage image{decoded->width, decoded->height, pixels, alpha};
    auto id = document_.add_image(image, jpeg ? pdf::ImageEncoding::Jpeg : pdf::ImageEncoding::Flate, PDF_JPEG_QUALITY);
    if (!id)
        return fail(source, id.error().text);
    const PdfImage entry{*id, decoded->width, decoded->height, jpeg};
    entries_.emplace(std::string(source), entry);
    return entry;
}

}  // namespace morv
