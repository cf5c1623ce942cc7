/*
 * Turns blocks and cell matrices into plain strings in two stages: a visitor appends text entries
 * for each block to a shared vector, then the entries are joined. Tables go through the same
 * matrix writer that callers can use directly, and footnote definitions re-enter the fragment
 * writer for their children, so nesting is handled by recursion. No state outlives a call.
 */
#include "core/markdown/plain_text.hpp"

#include <string_view>

#include "platform/unicode/unicode.hpp"

namespace morv::clipboard {
namespace {

using K = BlockKind;

// A double quote matters only at the front, where it would look like an opening quote: 5"x stays
// bare while "x gets quoted. The empty check must come before front(), which is undefined on an
// empty view.
bool needs_quotes(std::string_view cell) {
    return cell.find_first_of("\t\n\r") != std::string_view::npos || (!cell.empty() && cell.front() == '"');
}

// For example, the two characters "x come out as """x": opening quote, doubled quote, x, closing
// quote.
void push_cell(std::string& out, std::string_view cell) {
    if (!needs_quotes(cell)) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (char c : cell) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::vector<std::string> cell_texts(const std::vector<RichText>& cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const RichText& cell : cells)
        out.push_back(cell.accessible_text());
    return out;
}

// Entries are appended in block order and may themselves contain line feeds. A list without items
// adds no entry, but an empty paragraph adds an empty one and so keeps its line. A kind that
// matches no branch adds nothing.
void push_lines(std::vector<std::string>& lines, const BlockKind& kind) {
    std::visit(
        [&lines](const auto& k) {
            using T = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<T, K::Paragraph> || std::is_same_v<T, K::Heading>) {
                lines.push_back(k.text.accessible_text());
            } else if constexpr (std::is_same_v<T, K::BulletList> || std::is_same_v<T, K::OrderedList> ||
                                 std::is_same_v<T, K::TaskList>) {
                for (const auto& item : k.items)
                    lines.push_back(item.text.accessible_text());
            } else if constexpr (std::is_same_v<T, K::BlockQuote> || std::is_same_v<T, K::Callout>) {
                for (const RichText& p : k.paragraphs)
                    lines.push_back(p.accessible_text());
            } else if constexpr (std::is_same_v<T, K::CodeBlock>) {
                lines.push_back(k.code);
            } else if constexpr (std::is_same_v<T, K::ThematicBreak>) {
                lines.emplace_back("---");
            } else if constexpr (std::is_same_v<T, K::Image>) {
                lines.push_back(image_label(k.alt, k.src));
            } else if constexpr (std::is_same_v<T, K::Table>) {
                std::vector<std::vector<std::string>> rows;
                rows.push_back(cell_texts(k.data.header));
                for (const auto& row : k.data.rows)
                    rows.push_back(cell_texts(row));
                lines.push_back(matrix_to_tsv(rows));
            } else if constexpr (std::is_same_v<T, K::FootnoteDefinition>) {
                // A definition without children still adds one empty entry.
                lines.push_back(fragment_to_plain(k.def.children));
            } else if constexpr (std::is_same_v<T, K::FootnoteContainer> || std::is_same_v<T, K::FencedEmbed>) {
                // Only the end is trimmed, so leading indentation in the source survives.
                lines.emplace_back(unicode::trim_white_space_end(k.source));
            } else if constexpr (std::is_same_v<T, K::MathBlock>) {
                lines.push_back("$$" + k.tex + "$$");
            }
        },
        kind.value);
}

}  // namespace

// Rows may differ in length, as no padding is added; a row without cells becomes an empty line.
std::string matrix_to_tsv(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out.push_back('\n');
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                out.push_back('\t');
            push_cell(out, rows[r][c]);
        }
    }
    return out;
}

std::string fragment_to_plain(const std::vector<BlockKind>& fragment) {
    std::vector<std::string> lines;
    for (const BlockKind& kind : fragment)
        push_lines(lines, kind);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Testing the index rather than whether out is empty keeps a leading empty entry: "" then
        // "b" gives a line feed followed by b.
        if (i > 0)
            out.push_back('\n');
        out += lines[i];
    }
    return out;
}

}  // namespace morv::clipboard
