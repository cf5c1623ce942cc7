// Test support for the Word package: a package assembled from the part writers around a body
// text, in the order the export adds its parts.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/docx_export/context.hpp"
#include "app/docx_export/parts.hpp"
#include "app/docx_export/relationships.hpp"
#include "platform/zip/zip.hpp"

namespace morv::docx::testing {

struct Assembly {
    std::string title = "notes.md";
    std::string body = R"(<w:p><w:r><w:t xml:space="preserve">A paragraph of text.</w:t></w:r></w:p>)";
    PaperSize paper = PaperSize::A4;
    FontChoice font = FontChoice::Inter;
    double scale = 1.0;
    ListMarkers markers;
    std::vector<std::uint32_t> ordered_starts;
    std::optional<std::string> notes;  // the notes of the footnotes part, when it exists
    bool footer = false;
    std::vector<DocxMedia> media;      // names under "word/", e.g. "media/image1.png"
    std::vector<std::pair<std::string, std::string>> links;  // (type, target) of the document, in order
    std::vector<std::pair<std::string, std::string>> note_links;  // the same of the footnotes
};

// Every part as (name, text), in package order.
inline std::vector<zip::PackagePart> assemble_parts(const Assembly& a) {
    DocxContext context = DocxContext::make(a.paper, a.font, a.scale);
    RelationshipList rels, note_rels;
    for (const auto& [type, target] : a.note_links)
        note_rels.add(type, target, type == "hyperlink");
    rels.add("styles", "styles.xml");
    rels.add("numbering", "numbering.xml");
    rels.add("settings", "settings.xml");
    for (const auto& [type, target] : a.links)
        rels.add(type, target, type == "hyperlink");
    if (a.notes)
        rels.add("footnotes", "footnotes.xml");
    std::optional<std::string> footer_id;
    if (a.footer)
        footer_id = rels.add("footer", "footer1.xml");
    std::vector<std::string> media_names;
    for (const DocxMedia& m : a.media)
        media_names.push_back(m.name);
    std::vector<zip::PackagePart> parts{
        {"[Content_Types].xml", content_types_xml(media_names, a.notes.has_value(), a.footer)},
        {"_rels/.rels", package_relationships_xml()},
        {"docProps/core.xml", core_properties_xml(a.title)},
        {"word/document.xml", document_xml(a.body, footer_id, a.paper)},
        {"word/_rels/document.xml.rels", relationships_xml(rels)},
        {"word/styles.xml", styles_xml(context.body_font, context.code_font, context.palette, context.scale)},
        {"word/numbering.xml", numbering_xml(a.markers, a.ordered_starts)},
        {"word/settings.xml", settings_xml(a.notes.has_value())},
    };
    if (a.notes) {
        parts.push_back({"word/footnotes.xml", footnotes_xml(*a.notes)});
        parts.push_back({"word/_rels/footnotes.xml.rels", relationships_xml(note_rels)});
    }
    if (a.footer)
        parts.push_back({"word/footer1.xml", footer_xml(context.palette, context.scale)});
    for (const DocxMedia& m : a.media)
        parts.push_back({"word/" + m.name, m.bytes});
    return parts;
}

// The parts zipped, media stored.
inline std::string zip_parts(const std::vector<zip::PackagePart>& parts) {
    zip::ZipPackage package;
    for (const zip::PackagePart& p : parts)
        if (!zip::add_package_part(package, p.name, p.data, p.name.starts_with("word/media/")))
            std::abort();
    auto bytes = zip::finish_package(std::move(package));
    if (!bytes)
        std::abort();
    return *bytes;
}

inline std::string assemble(const Assembly& a) { return zip_parts(assemble_parts(a)); }

}  // namespace morv::docx::testing
