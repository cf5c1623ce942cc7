// libFuzzer target for the readers of pasted text, over any bytes (repaired to UTF-8 first, as
// the clipboard layer does): parse_tsv reads back what matrix_to_tsv writes of its result and
// never makes text; html_table_matrix stays within the table caps; parse_markdown_paste keeps
// its tables within their cap and lets no refused link target or image source through, neither
// in the blocks nor in the raw Markdown the writer puts back as it is.
// fuzz-seeds: markdown
// fuzz-options: -max_len=16384
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "core/clipboard/html/html.hpp"
#include "core/clipboard/paste_read.hpp"
#include "core/markdown/plain_text.hpp"
#include "platform/markdown/markdown.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

using morv::BlockKind;
using morv::fuzz::broken;

void check_tsv(const std::string& text) {
    std::optional<morv::clipboard::TextMatrix> rows = morv::clipboard::parse_tsv(text);
    if (!rows) {
        // Text may be turned down as a table only when it has no TAB.
        if (text.find('\t') != std::string::npos)
            broken("parse_tsv gives a matrix for text with a TAB", text);
        return;
    }
    // Reading may only drop separators and quoting, so the sum of the cell sizes cannot exceed the
    // size of the input.
    std::size_t bytes = 0;
    for (const auto& row : *rows) {
        if (row.empty())
            broken("every row has a cell", text);
        for (const std::string& cell : row)
            bytes += cell.size();
    }
    if (bytes > text.size())
        broken("the cells hold no more than the text", text);
    // A last row of one empty cell is written as a final line end, which reading drops.
    if (rows->back().size() == 1 && rows->back()[0].empty())
        return;
    // Matrices are compared, not texts: the writer quotes only where needed, so the text may
    // differ from the input while the cells are the same. A second reading that gives nothing
    // counts as a mismatch too.
    std::string written = morv::clipboard::matrix_to_tsv(*rows);
    if (morv::clipboard::parse_tsv(written) != rows)
        broken("parse_tsv reads back matrix_to_tsv", text, "written: " + morv::fuzz::cpp_literal(written));
}

void check_html_table(const std::string& text) {
    std::optional<morv::clipboard::TextMatrix> rows = morv::clipboard::html_table_matrix(text);
    if (!rows)
        return;
    std::size_t width = rows->front().size();
    // The width is tested before the product, so the multiplication is done only for widths within
    // the column cap. The first row stands for all of them here, which the loop below makes good.
    if (width == 0 || width > morv::clipboard::MAX_TABLE_COLUMNS ||
        width * rows->size() > morv::clipboard::MAX_TABLE_CELLS)
        broken("the HTML table stays within its caps", text);
    for (const auto& row : *rows)
        if (row.size() != width)
            broken("the HTML table's rows are all as wide", text);
}

// Link targets and image sources are judged by the same rule, safe_href.
bool refused(std::string_view target) { return !morv::clipboard::safe_href(target); }

// Parses the raw source again with all options on, so links that only an extension recognizes are
// looked at as well. Destinations are read from the Start events.
void check_raw(std::string_view source, const std::string& input) {
    morv::markdown::Parsed parsed = morv::markdown::parse(source, morv::markdown::Options::all());
    for (const morv::markdown::Event& e : parsed.events)
        if (e.kind == morv::markdown::EventKind::Start &&
            (e.tag == morv::markdown::Tag::Link || e.tag == morv::markdown::Tag::Image) && refused(e.destination()))
            broken("raw Markdown holds no refused link", input, "source: " + morv::fuzz::cpp_literal(source));
    // A definition that no link uses produces no link event, so definitions need their own pass.
    for (const morv::markdown::LinkDefinition& d : parsed.link_definitions)
        if (refused(d.destination))
            broken("raw Markdown holds no refused definition", input, "source: " + morv::fuzz::cpp_literal(source));
}

void check_text(const morv::RichText& text, const std::string& input) {
    for (const morv::InlineRun& run : text.runs) {
        // The link and the atom are tested separately, because a run may carry both, such as an
        // image inside a link.
        if (run.link && refused(*run.link))
            broken("no refused link target", input);
        if (run.atom)
            if (const auto* image = std::get_if<morv::InlineImage>(&*run.atom)) {
                if (refused(image->src))
                    broken("no refused image source", input);
                // An image may also keep its Markdown source; a good src says nothing about that
                // text.
                if (image->source)
                    check_raw(*image->source, input);
            }
    }
}

// Declared ahead because check_block and check_blocks call each other for the children of notes.
void check_blocks(const std::vector<BlockKind>& blocks, const std::string& input);

void check_block(const BlockKind& block, const std::string& input) {
    // Fields without rich text give null here and are skipped.
    for (const auto& [sub, field] : block.fields())
        if (const morv::RichText* rt = field.rich())
            check_text(*rt, input);
    if (const auto* image = block.as<BlockKind::Image>()) {
        if (refused(image->src))
            broken("no refused block image source", input);
    } else if (const auto* table = block.as<BlockKind::Table>()) {
        // The header is not among the rows, hence the one added: 3 columns and 4 rows make 15
        // cells. The columns are also tested alone, so a product that wrapped around could not
        // hide a huge width.
        std::size_t cells = table->data.columns() * (table->data.rows.size() + 1);
        if (table->data.columns() > morv::clipboard::MAX_PASTED_MARKDOWN_CELLS ||
            cells > morv::clipboard::MAX_PASTED_MARKDOWN_CELLS)
            broken("a pasted Markdown table stays within its cap", input);
    } else if (const auto* embed = block.as<BlockKind::FencedEmbed>()) {
        // Only this kind of embed holds Markdown; the source of other kinds is not parsed as such.
        if (embed->kind == "raw-markdown")
            check_raw(embed->source, input);
    } else if (const auto* container = block.as<BlockKind::FootnoteContainer>()) {
        // The container holds its notes twice, as source text and as blocks, and both forms are
        // checked.
        check_raw(container->source, input);
        for (const morv::FootnoteDef& note : container->notes)
            check_blocks(note.children, input);
    } else if (const auto* def = block.as<BlockKind::FootnoteDefinition>()) {
        check_blocks(def->def.children, input);
    }
}

void check_blocks(const std::vector<BlockKind>& blocks, const std::string& input) {
    for (const BlockKind& block : blocks)
        check_block(block, input);
}

}  // namespace

// Each reader gets the same repaired text, independently of what the others made of it. An empty
// input is valid and goes through all three. libFuzzer expects 0 for an input that was run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = morv::utf8::repair(std::string_view(reinterpret_cast<const char*>(data), size));
    check_tsv(text);
    check_html_table(text);
    check_blocks(morv::clipboard::parse_markdown_paste(text), text);
    return 0;
}
