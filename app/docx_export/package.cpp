/*
 * Builds the whole Word package in memory from a request. The body is written first, because that
 * pass fills the context with the media, notes and warnings that later steps read. Relationships
 * are settled next, then the parts are added to the ZIP and finish_package turns it into bytes.
 * The document and the notes each have their own relationship list, since ids are resolved per
 * part. Cancel checks sit between the steps, and a stop or the first failed part ends the build
 * with an error.
 */
#include "app/docx_export/package.hpp"

#include <span>

#include "app/docx_export/body.hpp"
#include "app/docx_export/parts.hpp"
#include "app/docx_export/table.hpp"
#include "platform/zip/zip.hpp"

namespace morv::docx {
namespace {

// A document of 100 blocks is checked before blocks 0, 32, 64 and 96.
constexpr std::size_t BLOCKS_PER_CHECK = 32;

std::unexpected<Error> cancelled() { return fail(std::string(DOCX_CANCELLED)); }

struct Body {
    std::string text;
    std::optional<std::string> notes;  // when some footnote became native
};

// The body and the notes, or none when a check said stop.
std::optional<Body> write_body(DocxContext& c, const DocxExportRequest& request, RelationshipList& rels,
                               RelationshipList& note_rels, const ExportCancel& cancel) {
    Body out;
    std::size_t ordinal = 0;
    const BlockList& blocks = request.document.blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % BLOCKS_PER_CHECK == 0 && export_cancelled(cancel))
            return std::nullopt;
        const BlockKind& kind = blocks[i].kind;
        if (const auto* table = kind.as<BlockKind::Table>()) {
            // `ordinal` advances for every table met in this loop, even when its widths are
            // refused, so later entries still match their tables.
            const DocxTableWidths* widths = accepted_table_widths(request.table_widths, ordinal++, table->data.columns());
            write_table(c, out.text, rels, table->data,
                        widths ? std::optional<std::span<const double>>(widths->widths) : std::nullopt);
        } else {
            write_block(c, out.text, rels, kind);
        }
    }
    std::string notes = write_native_footnotes(c, note_rels);
    // write_native_footnotes returns plain text and cannot report a stop, so the flag on the
    // context tells whether that text is complete.
    if (c.cancelled)
        return std::nullopt;
    // Without native footnotes this stays absent, and build_docx_parts then leaves out the notes
    // part and its relationship together.
    if (!c.native_footnotes.empty())
        out.notes = std::move(notes);
    write_remaining_definitions(c, out.text, rels);
    if (c.cancelled)
        return std::nullopt;
    return out;
}

}  // namespace

// The first entry with the ordinal decides; a later duplicate is not read. An entry for 3 columns
// gives null when the table has 4, and the table is written without remembered widths. The pointer
// leads into `entries`, so it lasts only as long as that vector is unchanged.
const DocxTableWidths* accepted_table_widths(const std::vector<DocxTableWidths>& entries, std::size_t ordinal,
                                             std::size_t columns) {
    for (const DocxTableWidths& entry : entries) {
        if (entry.ordinal != ordinal)
            continue;
        if (entry.columns == columns && remembered_widths_fit(entry.widths, columns))
            return &entry;
        return nullptr;
    }
    return nullptr;
}

Result<DocxPackage> build_docx_parts(const DocxExportRequest& request, const ExportCancel& cancel,
                                     const DocxImageLoader& images) {
    DocxContext c = DocxContext::make(request.paper, request.font, request.scale);
    c.document = &request.document;
    c.load_image = images;
    c.fonts = request.fonts.get();
    c.cancel = cancel;
    RelationshipList rels, note_rels;
    rels.add("styles", "styles.xml");
    rels.add("numbering", "numbering.xml");
    rels.add("settings", "settings.xml");

    std::optional<Body> body = write_body(c, request, rels, note_rels, cancel);
    if (!body)
        return cancelled();
    if (body->notes)
        rels.add("footnotes", "footnotes.xml");
    // Settled before document_xml, which takes the footer's id, and before relationships_xml
    // writes `rels` out; a relationship added after that would not reach the package.
    std::optional<std::string> footer_id;
    if (request.page_numbers)
        footer_id = rels.add("footer", "footer1.xml");
    std::string document = document_xml(body->text, footer_id, request.paper);
    body->text.clear();
    if (export_cancelled(cancel))
        return cancelled();

    std::vector<std::string> media_names;
    for (const DocxMedia& m : c.media)
        media_names.push_back(m.name);
    zip::ZipPackage package;
    Result<> added;
    // `added` keeps the first failure, and later calls do nothing. The || chains below stop there
    // too, so the XML of the parts that follow is not built.
    auto add = [&](std::string_view name, std::string_view data, bool store_only = false) {
        if (added)
            added = zip::add_package_part(package, name, data, store_only);
        return bool(added);
    };
    if (!add("[Content_Types].xml", content_types_xml(media_names, body->notes.has_value(), request.page_numbers)) ||
        !add("_rels/.rels", package_relationships_xml()) || !add("docProps/core.xml", core_properties_xml(request.title)))
        return std::unexpected(added.error());
    if (export_cancelled(cancel))
        return cancelled();
    if (!add("word/document.xml", document) || !add("word/_rels/document.xml.rels", relationships_xml(rels)) ||
        !add("word/styles.xml", styles_xml(c.body_font, c.code_font, c.palette, c.scale)) ||
        !add("word/numbering.xml", numbering_xml(request.list_markers, c.ordered_starts)) ||
        !add("word/settings.xml", settings_xml(body->notes.has_value())))
        return std::unexpected(added.error());
    if (body->notes) {
        if (export_cancelled(cancel))
            return cancelled();
        if (!add("word/footnotes.xml", footnotes_xml(*body->notes)) ||
            !add("word/_rels/footnotes.xml.rels", relationships_xml(note_rels)))
            return std::unexpected(added.error());
    }
    if (request.page_numbers && !add("word/footer1.xml", footer_xml(c.palette, c.scale)))
        return std::unexpected(added.error());
    // PNG and JPEG data is compressed already, hence store_only. Only the bytes are released after
    // each part; the entries stay, because c.media.size() is still read for the report.
    for (DocxMedia& m : c.media) {
        if (export_cancelled(cancel))
            return cancelled();
        if (!add("word/" + m.name, m.bytes, true))
            return std::unexpected(added.error());
        std::string().swap(m.bytes);  // the package holds them now
    }
    auto bytes = zip::finish_package(std::move(package));
    if (!bytes)
        return std::unexpected(bytes.error());

    DocxPackage out;
    out.report.warnings = std::move(c.warnings);
    out.report.media_parts = c.media.size();
    out.report.charts = c.charts;
    out.report.footnotes = c.notes_written;
    // The size must be read before the next statement moves the bytes out.
    out.report.bytes = bytes->size();
    out.bytes = std::move(*bytes);
    return out;
}

}  // namespace morv::docx
