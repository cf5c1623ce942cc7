// Test support for the raster pictures: the same primitives written through the PDF path, for
// pdftoppm to draw.
#pragma once

#include <atomic>
#include <string>
#include <variant>

#include "app/docx_export/raster/raster.hpp"
#include "app/pdf_export/painter.hpp"
#include "base/error.hpp"

namespace morv::raster_testing {

// A PDF file of one page of `width` × `height` view pixels holding what `walk(sink)` sends the
// PDF painter, with page backgrounds left out as the raster sink leaves them out: the file's
// bytes, or the painter's first font error.
template <class Walk>
Result<std::string> pdf_of_walk(float width, float height, Walk&& walk) {
    std::atomic<bool> cancel{false};
    ExportControl control(cancel);
    pdf::Document document;
    PdfImageCache images(document, {}, control);
    const PdfDestinationNames names;
    PdfPainter painter(document, images, names, Color{255, 255, 255, 255}, control);
    painter.set_page(document.begin_page({width * pdf::VIEW_PIXEL, height * pdf::VIEW_PIXEL}));
    auto sink = [&](const ExportPrimitive& p) {
        if (const auto* s = std::get_if<ShapePrimitive>(&p); s && is_page_background(*s, width, height))
            return;
        painter(p);
    };
    walk(sink);
    if (painter.font_error())
        return std::unexpected(Error{*painter.font_error()});
    document.finish_page();
    return document.finish();
}

}  // namespace morv::raster_testing
