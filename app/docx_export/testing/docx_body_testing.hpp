// Test support for the body writers: a document written block by block as the export does,
// with its native footnotes and remaining definitions, and packaged with the part writers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/docx_export/body.hpp"
#include "app/docx_export/table.hpp"
#include "app/docx_export/testing/docx_testing.hpp"
#include "core/markdown/read.hpp"

namespace morv::docx::testing {

// Whether `text` holds `needle`, and how many times (overlaps counted).
inline bool holds(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }
inline std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The sum of the numbers in `values` (attribute values such as gridCol widths).
inline long sum_of(const std::vector<std::string>& values) {
    long sum = 0;
    for (const std::string& v : values)
        sum += std::stol(v);
    return sum;
}

struct WrittenBody {
    std::string body;
    std::optional<std::string> notes;  // when some footnote became native
    DocxContext context;
    RelationshipList rels, note_rels;
    std::shared_ptr<const Document> owned;  // the document the context points at, when read here
};

inline WrittenBody write_document(const Document& document, PaperSize paper = PaperSize::A4, double scale = 1.0) {
    WrittenBody w{{}, std::nullopt, DocxContext::make(paper, FontChoice::Inter, scale), {}, {}, nullptr};
    w.context.document = &document;
    w.rels.add("styles", "styles.xml");
    w.rels.add("numbering", "numbering.xml");
    w.rels.add("settings", "settings.xml");
    for (const Block& block : document.blocks())
        write_block(w.context, w.body, w.rels, block.kind);
    std::string notes = write_native_footnotes(w.context, w.note_rels);
    if (!w.context.native_footnotes.empty())
        w.notes = std::move(notes);
    write_remaining_definitions(w.context, w.body, w.rels);
    return w;
}

inline WrittenBody write_markdown(std::string_view markdown, PaperSize paper = PaperSize::A4) {
    auto document = std::make_shared<const Document>(parse_markdown(markdown));
    WrittenBody w = write_document(*document, paper);
    w.owned = std::move(document);
    return w;
}

// The written body as the parts of a package.
inline Assembly assembly_of(const WrittenBody& w, PaperSize paper = PaperSize::A4) {
    Assembly a;
    a.body = w.body;
    a.paper = paper;
    a.ordered_starts = w.context.ordered_starts;
    a.notes = w.notes;
    a.media = w.context.media;
    for (std::size_t i = 3; i < w.rels.records().size(); ++i)
        a.links.emplace_back(w.rels.records()[i].type, w.rels.records()[i].target);
    for (const Relationship& r : w.note_rels.records())
        a.note_links.emplace_back(r.type, r.target);
    return a;
}

}  // namespace morv::docx::testing
