// The PDF export job: destination, layout, outline and destinations, pages, file.
#include "app/pdf_export/export.hpp"

#include <fmt/format.h>

#include "app/assets/sources.hpp"
#include "app/pdf_export/control.hpp"
#include "app/pdf_export/destination.hpp"
#include "app/pdf_export/painter.hpp"
#include "platform/pdf/pdf.hpp"
#include "view/export/font_preset.hpp"
#include "view/export/targets.hpp"
#include "view/export/walker.hpp"

namespace morv {
namespace {

// Turns one request into a PDF on disk. run_pdf_export checks the destination, lays the document
// out while images load through the cache, registers outline and named destinations, then paints
// the pages in order and writes the finished bytes last. One ExportControl carries cancellation
// and yielding through the cache, layout, walker and painter. The cache and the painter both add
// to the same in-memory pdf::Document, so a return before the write leaves the destination alone.
constexpr std::string_view CANCELLED = "PDF export cancelled";

// Outline places are in points; the writer's are in the page's drawing units.
pdf::Destination to_drawing_units(const ExportDestination& d) {
    return {std::uint32_t(d.page), d.x / pdf::VIEW_PIXEL, d.y / pdf::VIEW_PIXEL};
}

// Converts the tree depth first and moves each title out, so the given nodes are spent afterwards.
std::vector<pdf::OutlineItem> to_outline(std::vector<OutlineNode>& nodes) {
    std::vector<pdf::OutlineItem> items;
    items.reserve(nodes.size());
    for (OutlineNode& node : nodes)
        items.push_back({std::move(node.title), to_drawing_units(node.destination), to_outline(node.children)});
    return items;
}

}  // namespace

Result<PdfExportSummary> run_pdf_export(ExportRequest request, const std::atomic<bool>& cancel, const InputClock* clock,
                                        const YieldHooks& yield_hooks) {
    // The image cache, the hooks and the painter all refer to this object, so it is declared
    // before them and outlives them.
    ExportControl control(cancel, clock, yield_hooks);
    if (control.cancelled())
        return fail(std::string(CANCELLED));
    if (auto allowed = check_pdf_destination(request.destination, request.source); !allowed)
        return std::unexpected(allowed.error());
    // The layout dereferences the fonts, so a request without any gets a new set here.
    if (!request.fonts)
        request.fonts = std::make_shared<const SharedFonts>();

    pdf::Document file;
    PdfImageCache images(file, {request.source, request.staging, request.custom_folder, request.remote_cache}, control);

    pagination::PageSetup page;
    page.paper = request.letter ? pagination::PaperSize::Letter : pagination::PaperSize::A4;
    ExportStyle style;
    style.list_markers = request.list_markers;
    style.text_scale = request.text_scale;
    style.palette = request.match_theme ? request.palette : base_palette(Theme::PaperLight);
    style.font = request.font;
    ExportHooks hooks;
    // The layout needs only the size, but load also embeds the image and remembers it, which is
    // what lets the painter find it later without decoding. A failed image returns nothing and
    // leaves a warning in the cache.
    hooks.images = [&images](std::string_view source, std::uint32_t largest) -> std::optional<ImageSize> {
        const auto image = images.load(source, largest);
        if (!image)
            return std::nullopt;
        return ImageSize{image->width, image->height};
    };
    // work_ahead below must get this same side, because load takes a prepared image only when the
    // sides are equal.
    hooks.largest_image = request.letter ? PDF_IMAGE_SIDE_LETTER : PDF_IMAGE_SIDE_A4;
    hooks.cancel = control.hook();
    // Image blocks are loaded at the layout's side; inline images at their own, when painted.
    images.work_ahead(document_image_order(request.document, false), hooks.largest_image);

    // The document is moved away here, so the image order above has to be read first.
    auto layout = build_export_layout(std::make_shared<const Document>(std::move(request.document)), *request.fonts,
                                      page, style, request.table_widths, hooks);
    if (!layout) {
        // A missing layout can mean cancellation or a shaping failure, and the flag tells which.
        if (control.cancelled())
            return fail(std::string(CANCELLED));
        control.yield();
        return fail("Could not shape with a PDF-embeddable font");
    }
    if (layout->pages().empty())
        return fail("PDF export produced no pages");

    ExportOutline outline;
    NamedDestinations named;
    build_export_outline(*layout, outline, named);
    close_outline(outline);
    const PdfDestinationNames names = pdf_destination_names(named);
    // Each key in `names` came from `named`, so the lookup by key finds its place. The painter
    // gets the same names, so its links and these destinations agree.
    for (const auto& [key, name] : names)
        if (auto added = file.add_destination(name, to_drawing_units(named.at(key))); !added)
            return fail(fmt::format("Could not finish PDF: {}", added.error().text));
    file.set_metadata(request.title, "Morv");
    file.set_outline(to_outline(outline.roots));

    const pdf::PageSize size = request.letter ? pdf::LETTER : pdf::A4;
    PdfPainter painter(file, images, names, style.palette.surface, control);
    const ExportCancel walk_cancel = control.hook();
    for (std::size_t index = 0; index < layout->pages().size(); ++index) {
        if (control.check())
            return fail(std::string(CANCELLED));
        pdf::Page& surface = file.begin_page(size);
        // The painter checks that it has a page before it paints anything.
        painter.set_page(surface);
        if (!paint_export_page(*layout, index, request.page_numbers, painter, walk_cancel))
            return fail(std::string(CANCELLED));
        // Painting a run returns no error; the painter keeps the first font failure and skips
        // later runs, and the export ends here once the page has been walked.
        if (painter.font_error())
            return fail(*painter.font_error());
        // Links were gathered while the page was painted and are attached before it is finished.
        // Each holds either a URI or a destination name.
        for (const PdfPainter::PageLink& link : painter.links()) {
            if (link.uri)
                surface.add_uri_link(link.rect, *link.uri);
            else
                surface.add_destination_link(link.rect, link.destination);
        }
        file.finish_page();
    }

    PdfExportSummary summary;
    summary.pages = layout->pages().size();
    for (const FontSubstitution& substitution : layout->substitutions())
        summary.substitutions.push_back(font_substitution_notice(substitution));

    if (control.check())
        return fail(std::string(CANCELLED));
    auto bytes = file.finish();
    if (!bytes)
        return fail(fmt::format("Could not finish PDF: {}", bytes.error().text));
    // A flag set since the last check is caught inside the writer, whose text for it matches
    // CANCELLED.
    if (auto written = write_export_file(request.destination, *bytes, cancel); !written)
        return fail(written.error().text);
    // Warnings are collected last because images loaded during painting can still add some.
    summary.warnings = images.take_warnings();
    return summary;
}

}  // namespace morv
