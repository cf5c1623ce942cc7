// The body writer: the blocks of a document as WordprocessingML, written as text. Paragraphs
// carry direct formatting on their runs; styles, numbering and the other parts the body names
// are those of parts.hpp. Footnote references become native Word footnotes the first time a
// label is met in the body and NOTEREF cross-references to that note after; definitions that
// never became a note are written at the end of the body. The writer never fails: what Word
// cannot hold is written as text (links that are not web or mail addresses, formulas without an
// Office Math form, pictures that cannot be made: see media.hpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/docx_export/context.hpp"
#include "app/docx_export/relationships.hpp"
#include "core/model/block_kind.hpp"

namespace morv::docx {

// The direct formatting of a run.
struct RunStyle {
    std::optional<long> size;  // half-points
    bool bold = false, italic = false, strike = false, code = false;
    std::optional<Color> color;
};

// `<w:rPr>…</w:rPr>` for the style (`char_style` the character style id, "Hyperlink" inside
// links), or nothing when no property applies. No-proof runs are code blocks: they take their
// font and shading from the Code paragraph style instead.
std::string run_properties(const DocxContext& context, const RunStyle& style, std::string_view char_style = {},
                           bool no_proof = false);

// Text as runs with the properties `rpr`: a tab and a line feed (or U+2028) become runs of their
// own elements, carriage returns and U+FFFC are dropped, and nothing is written for no text.
void write_text_run(std::string& body, std::string_view text, std::string_view rpr);

// `<w:p>` with the properties (FootnoteText first inside a note, outside table cells, unless the
// properties name a style), then the pending footnote-mark prefix.
void open_paragraph(DocxContext& context, std::string& body, std::string_view properties);

// The runs of one rich text, web and mail links as hyperlinks.
void write_runs(DocxContext& context, std::string& body, RelationshipList& rels, const RichText& text,
                const RunStyle& base);

// One block; a table without remembered widths.
void write_block(DocxContext& context, std::string& body, RelationshipList& rels, const BlockKind& kind);

// A whole code block as one shaded paragraph, highlighted by `language` when `highlight` is set.
void write_code_paragraph(DocxContext& context, std::string& body, std::string_view language, std::string_view code,
                          bool highlight);

// The content of a footnote definition with `prefix` opening its first paragraph (an empty
// paragraph carries it when the first child is not a paragraph).
void write_footnote_content(DocxContext& context, std::string& body, RelationshipList& rels,
                            std::span<const BlockKind> children, std::string_view prefix);

// The run that opens a native footnote: its mark and a space.
extern const std::string_view NATIVE_FOOTNOTE_PREFIX;

// The notes of "word/footnotes.xml" for every footnote the body made native, in order; a note
// whose definition is gone is skipped. The context's cancel hook is asked before each note (and
// each remaining definition below); a yes stops the writer and sets `cancelled`.
std::string write_native_footnotes(DocxContext& context, RelationshipList& note_rels);

// After a separator paragraph, every definition of the document that did not become a native
// footnote, each introduced by its number (a numbered winner) or its label. Nothing when none
// remains.
void write_remaining_definitions(DocxContext& context, std::string& body, RelationshipList& rels);

}  // namespace morv::docx
