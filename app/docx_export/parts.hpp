// The parts of a Word package other than the body text, one writer per part, each returning
// the part's whole text: UTF-8 XML without indentation, the declaration and one line feed first.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/docx_export/context.hpp"
#include "app/docx_export/relationships.hpp"
#include "view/layout/settings.hpp"
#include "view/pagination/page_setup.hpp"
#include "view/theme.hpp"

namespace morv::docx {

inline constexpr std::string_view XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// The namespace attributes of the main document, the footnotes and the footer: w, r, wp, a,
// pic and m, in that order.
extern const std::string_view NAMESPACE_SET;

// The title the core properties carry: without one trailing ".md", ".markdown" or ".txt"
// (exactly so cased).
std::string_view docx_title(std::string_view title);

// "[Content_Types].xml": the png and jpg defaults only when some media name ends so, the
// footnotes and footer overrides only when those parts exist.
std::string content_types_xml(std::span<const std::string> media_names, bool footnotes, bool footer);
// "_rels/.rels".
std::string package_relationships_xml();
// "docProps/core.xml".
std::string core_properties_xml(std::string_view title);
// "word/document.xml" around a body text, with the section properties of the paper.
std::string document_xml(std::string_view body, const std::optional<std::string>& footer_id, PaperSize paper);
// "word/_rels/document.xml.rels" and "word/_rels/footnotes.xml.rels".
std::string relationships_xml(const RelationshipList& relationships);
// "word/styles.xml". `scale` is clamped here.
std::string styles_xml(std::string_view body_font, std::string_view code_font, const Palette& palette, double scale);
// "word/numbering.xml": bullets and ordered abstract numberings of nine levels, instances 1
// (bullets) and 2 (ordered), then one instance per ordered list from 3 with its start.
std::string numbering_xml(const ListMarkers& markers, std::span<const std::uint32_t> ordered_starts);
// "word/settings.xml".
std::string settings_xml(bool footnotes);
// "word/footnotes.xml": the separator notes -1 and 0, then `notes` as the body writers wrote them.
std::string footnotes_xml(std::string_view notes);
// "word/footer1.xml": the page number and the page count, centred. `scale` is clamped here.
std::string footer_xml(const Palette& palette, double scale);

}  // namespace morv::docx
