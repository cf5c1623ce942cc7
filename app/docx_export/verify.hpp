// The Word package verifier: reads a finished package back from its bytes and checks what Word
// expects of this exporter. The required parts are present, "[Content_Types].xml" first; every
// XML part is well-formed (a small strict scanner: one root, balanced elements, names, quoted
// unique attributes, only the five entities and numeric references, XML 1.0 characters); every
// part has a content type; every internal relationship points at a part and every referenced
// relationship exists; and the native footnotes agree with the references in the main document.
// The self-tests run it on every package they export.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace morv::docx {

struct DocxPackageSummary {
    std::vector<std::string> part_names;  // in package order
    std::string document;                  // the text of "word/document.xml"
    std::vector<std::vector<long>> table_grids;  // per <w:tblGrid>, its <w:gridCol> widths
    struct Media {
        std::string name;  // "word/media/..."
        std::string bytes;
    };
    std::vector<Media> media;
    std::vector<long> footnote_ids;       // the notes of "word/footnotes.xml", in order
    std::optional<std::string> footnotes;  // that part's text when it exists
};

// The summary, or the first problem found as one text: the reader's own error, "missing {part}",
// "[Content_Types].xml must be the first part", "{part}: {XML problem}", "{part} is not UTF-8",
// "no content type for {part}", "missing relationships for {part}", "{part}: {id} points at
// missing word/{target}", "{part}: undefined relationship {id}", "footnotes.xml lacks Word's
// separator (-1) or continuation (0)", "a footnote references another footnote" or "footnote
// references [..] do not match footnotes [..]".
Result<DocxPackageSummary> verify_docx_package(std::string_view bytes);

// The problem of one XML part's text, or none: "text outside the root element", "unterminated
// tag", "mismatched </{name}>", "bad element name {name}", "attribute without value", "bad or
// duplicate attribute {attr} on {element}", "unquoted attribute", "unterminated attribute",
// "unbalanced document (open: {names}, roots: {n})" and those of `xml_text_error`.
std::optional<std::string> xml_part_error(std::string_view text);

// Whether a text is an acceptable element or attribute name: not empty; ASCII letters and
// digits, Unicode letters and numbers, "-", ".", ":" and "_"; not starting with a digit, "-" or ".".
bool xml_name_ok(std::string_view name);

// The problem of character data or an attribute value, or none: "illegal character U+{hex}",
// "unterminated reference", "bad reference &{text};", "markup character in text".
std::optional<std::string> xml_text_error(std::string_view text);

// The values of `attribute` on every start tag of `element`, in order: the text after
// `{attribute}="` up to the next double quote, inside each `<{element} ` tag up to its ">".
std::vector<std::string> attribute_values(std::string_view xml, std::string_view element, std::string_view attribute);

}  // namespace morv::docx
