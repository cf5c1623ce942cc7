/*
 * Turns model blocks into HTML by appending to one string passed down by reference, so the order
 * of the appends is the nesting of the elements. fragment_to_html hands each block to
 * push_block_html, which picks the markup by the block's type. Lists are first flattened to
 * ItemView and tables to row pointers, so one list writer and one table writer serve every caller.
 * Rich text ends in push_runs_html, which wraps a run in its anchor and marks and passes the
 * content to push_text_html or push_atom_html.
 */
#include "core/clipboard/html_out.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "base/utf8.hpp"
#include "core/clipboard/html/safe_href.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::clipboard {
namespace {

using K = BlockKind;

// open and close must stay a matching pair, since push_runs_html writes them in two separate
// passes over the table.
struct MarkTag {
    std::uint8_t mark;
    std::string_view open;
    std::string_view close;
};
// Opened in this order, closed in the reverse one.
constexpr std::array<MarkTag, 4> MARK_TAGS = {{
    {MarkSet::BOLD, "<strong>", "</strong>"},
    {MarkSet::ITALIC, "<em>", "</em>"},
    {MarkSet::STRIKE, "<del>", "</del>"},
    {MarkSet::CODE, "<code>", "</code>"},
}};

void push_number(std::string& out, std::uint64_t n) {
    // The largest 64-bit value has 20 digits, so to_chars always fits here and ec needs no check.
    std::array<char, 24> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n);
    out.append(buf.data(), end);
}

// Text with every line feed as <br>.
void push_text_html(std::string& out, std::string_view text) {
    // from is the first byte not yet written. For "a\nb" the loop writes a and a br element, and
    // the call after it writes b; a text ending in a line feed leaves an empty tail there.
    std::size_t from = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', from)) {
        push_html_escaped(out, text.substr(from, nl - from), false);
        out += "<br>";
        from = nl + 1;
    }
    push_html_escaped(out, text.substr(from), false);
}

// The footnote label is written twice with different escaping: as an attribute value and as
// visible text. Math keeps its dollar signs in the text, so the TeX stays recognisable where the
// attribute is ignored.
void push_atom_html(std::string& out, const InlineAtom& atom) {
    if (const auto* ref = std::get_if<FootnoteRef>(&atom)) {
        out += "<sup data-morv-footnote=\"";
        push_html_escaped(out, ref->label, true);
        out += "\">[^";
        push_html_escaped(out, ref->label, false);
        out += "]</sup>";
    } else if (const auto* math = std::get_if<InlineMath>(&atom)) {
        out += math->display ? "<span data-morv-math=\"display\">$$" : "<span data-morv-math=\"inline\">$";
        push_html_escaped(out, math->tex, false);
        out += math->display ? "$$</span>" : "$</span>";
    } else if (const auto* image = std::get_if<InlineImage>(&atom)) {
        push_image_html(out, image->src, image->alt, image->title);
    }
}

// One list item as the list writer walks it.
struct ItemView {
    std::uint8_t depth = 0;
    std::optional<bool> checked;  // none: not a task item
    // Borrowed from the block's item, which must outlive the view.
    const RichText* text = nullptr;
};

// Nested lists sit inside the li of the item above them, so an item's li stays open until the next
// item's depth is known. Each pass of the loop starts with the previous item's li open and ends
// with its own open.
void push_list_html(std::string& out, bool ordered, std::uint32_t start, std::vector<ItemView> items) {
    std::string_view nested_open = ordered ? "<ol>" : "<ul>";
    std::string_view close = ordered ? "</ol>" : "</ul>";
    // Going down opens one list per level; a level skipped gets an item without text.
    auto go_down = [&](std::uint8_t from, std::uint8_t to) {
        // From depth 0 to 2 this writes ul, li, ul: the li between them is the skipped level, and
        // the last list waits for the caller's own li.
        for (std::uint8_t level = from; level < to; ++level) {
            out += nested_open;
            if (level + 1 < to)
                out += "<li>";
        }
    };
    // Only the outermost list carries the start number; nested ordered lists open without one.
    if (ordered && start != 1) {
        out += "<ol start=\"";
        push_number(out, start);
        out += "\">";
    } else {
        out += nested_open;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::uint8_t d = items[i].depth;
        if (i == 0) {
            // The model starts every list at depth 0; a list that starts deeper still balances.
            if (d > 0) {
                out += "<li>";
                go_down(0, d);
            }
        } else if (std::uint8_t p = items[i - 1].depth; d > p) {
            go_down(p, d);
        } else {
            out += "</li>";
            // The previous item is closed already; each level left then closes its list and the li
            // that held it. From depth 2 to 0 that happens twice, which leaves the outermost list
            // open for the new item.
            for (std::uint8_t level = d; level < p; ++level) {
                out += close;
                out += "</li>";
            }
        }
        out += "<li>";
        if (items[i].checked)
            out += *items[i].checked ? "<input type=\"checkbox\" checked disabled> "
                                     : "<input type=\"checkbox\" disabled> ";
        push_runs_html(out, items[i].text->runs);
    }
    // Closes the last item and the levels still open below it, as a step back to depth 0 would. An
    // empty list skips this and is just its opening and closing tag.
    if (!items.empty()) {
        out += "</li>";
        for (std::uint8_t level = 0; level < items.back().depth; ++level) {
            out += close;
            out += "</li>";
        }
    }
    out += close;
}

template <class Item>
std::vector<ItemView> item_views(const std::vector<Item>& items) {
    std::vector<ItemView> out;
    out.reserve(items.size());
    for (const Item& item : items) {
        // Stays empty for plain list items; the test is made at compile time, so Item needs a
        // checked member only when it is TaskItem.
        std::optional<bool> checked;
        if constexpr (std::is_same_v<Item, TaskItem>)
            checked = item.checked;
        out.push_back(ItemView{item.depth, checked, &item.text});
    }
    return out;
}

void push_quote_paragraphs(std::string& out, const std::vector<RichText>& paragraphs) {
    for (const RichText& p : paragraphs) {
        out += "<p>";
        push_runs_html(out, p.runs);
        out += "</p>";
    }
}

std::string_view callout_name(CalloutKind kind) {
    switch (kind) {
    case CalloutKind::Note: return "note";
    case CalloutKind::Tip: return "tip";
    case CalloutKind::Important: return "important";
    case CalloutKind::Warning: return "warning";
    case CalloutKind::Caution: return "caution";
    }
    // Reached only by a value outside the enumerators.
    return "note";
}

// The info text's first word names the language; raw Markdown and an empty word name none.
void push_code_html(std::string& out, std::string_view info, std::string_view code) {
    std::size_t word_end = 0;
    while (word_end < info.size()) {
        // Decoded by code point, so that white space of more than one byte also ends the word.
        // "cpp title=x" gives the class language-cpp.
        utf8::Decoded d = utf8::decode(info, word_end);
        if (unicode::is_white_space(d.cp))
            break;
        word_end += d.size;
    }
    // The raw Markdown test compares the whole info text, not just its first word; leading white
    // space makes the first word empty.
    if (word_end == 0 || info == "raw-markdown") {
        out += "<pre><code>";
    } else {
        out += "<pre><code class=\"language-";
        push_html_escaped(out, info.substr(0, word_end), true);
        out += "\">";
    }
    push_html_escaped(out, code, false);
    out += "</code></pre>";
}

// Rows by pointer, so that a table block's cells are written where they are.
void push_table_html(std::string& out, const std::vector<const std::vector<RichText>*>& rows, bool header,
                     const std::vector<ColumnAlign>& alignments) {
    out += "<table>";
    // tbody opens at the first body row, so a table with just a header row gets none.
    bool body_open = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool head_row = header && r == 0;
        if (head_row) {
            out += "<thead>";
        } else if (!body_open) {
            out += "<tbody>";
            body_open = true;
        }
        out += "<tr>";
        const std::vector<RichText>& cells = *rows[r];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            out += head_row ? "<th" : "<td";
            // Rows may be longer than the alignment list; the cells past its end get no style.
            switch (c < alignments.size() ? alignments[c] : ColumnAlign::None) {
            case ColumnAlign::Left: out += " style=\"text-align:left\""; break;
            case ColumnAlign::Center: out += " style=\"text-align:center\""; break;
            case ColumnAlign::Right: out += " style=\"text-align:right\""; break;
            case ColumnAlign::None: break;
            }
            out += ">";
            push_runs_html(out, cells[c].runs);
            out += head_row ? "</th>" : "</td>";
        }
        out += "</tr>";
        if (head_row)
            out += "</thead>";
    }
    if (body_open)
        out += "</tbody>";
    out += "</table>";
}

// Chosen at compile time by the alternative's type. There is no final else, so a type without a
// branch compiles and writes nothing.
void push_block_html(std::string& out, const BlockKind& kind) {
    std::visit(
        [&out](const auto& k) {
            using T = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<T, K::Paragraph>) {
                out += "<p>";
                // An empty p element would collapse to no height; the br keeps the blank line.
                if (k.text.empty())
                    out += "<br>";
                push_runs_html(out, k.text.runs);
                out += "</p>";
            } else if constexpr (std::is_same_v<T, K::Heading>) {
                // HTML has h1 to h6 only: level 0 becomes 1, level 9 becomes 6.
                std::uint8_t level = std::clamp<std::uint8_t>(k.level, 1, 6);
                out += "<h";
                push_number(out, level);
                out += ">";
                push_runs_html(out, k.text.runs);
                out += "</h";
                push_number(out, level);
                out += ">";
            } else if constexpr (std::is_same_v<T, K::BulletList>) {
                push_list_html(out, false, 1, item_views(k.items));
            } else if constexpr (std::is_same_v<T, K::OrderedList>) {
                push_list_html(out, true, k.start, item_views(k.items));
            } else if constexpr (std::is_same_v<T, K::TaskList>) {
                push_list_html(out, false, 1, item_views(k.items));
            } else if constexpr (std::is_same_v<T, K::BlockQuote>) {
                out += "<blockquote>";
                push_quote_paragraphs(out, k.paragraphs);
                out += "</blockquote>";
            } else if constexpr (std::is_same_v<T, K::Callout>) {
                out += "<blockquote data-callout=\"";
                out += callout_name(k.kind);
                out += "\">";
                push_quote_paragraphs(out, k.paragraphs);
                out += "</blockquote>";
            } else if constexpr (std::is_same_v<T, K::CodeBlock>) {
                push_code_html(out, k.lang, k.code);
            } else if constexpr (std::is_same_v<T, K::ThematicBreak>) {
                out += "<hr>";
            } else if constexpr (std::is_same_v<T, K::Image>) {
                out += "<figure>";
                push_image_html(out, k.src, k.alt, k.title);
                out += "</figure>";
            } else if constexpr (std::is_same_v<T, K::Table>) {
                std::vector<const std::vector<RichText>*> rows;
                rows.reserve(k.data.rows.size() + 1);
                // The header has to come first, as push_table_html takes row 0 for it. The
                // pointers stay valid because k is not changed during the call.
                rows.push_back(&k.data.header);
                for (const auto& row : k.data.rows)
                    rows.push_back(&row);
                push_table_html(out, rows, true, k.data.alignments);
            } else if constexpr (std::is_same_v<T, K::FootnoteDefinition>) {
                // The children are written in place, without a wrapper, by calling this function
                // again.
                for (const BlockKind& child : k.def.children)
                    push_block_html(out, child);
            } else if constexpr (std::is_same_v<T, K::FootnoteContainer>) {
                out += "<pre><code>";
                push_html_escaped(out, k.source, false);
                out += "</code></pre>";
            } else if constexpr (std::is_same_v<T, K::FencedEmbed>) {
                push_code_html(out, k.kind, k.source);
            } else if constexpr (std::is_same_v<T, K::MathBlock>) {
                out += "<div data-morv-math=\"block\">$$";
                push_html_escaped(out, k.tex, false);
                out += "$$</div>";
            }
        },
        kind.value);
}

}  // namespace

// Text is read as bytes, which is sound for UTF-8 because the escaped characters are ASCII and
// never occur inside a longer sequence. It must not view into out, since appending may move that
// buffer.
void push_html_escaped(std::string& out, std::string_view text, bool attribute) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view with;
        switch (text[i]) {
        case '&': with = "&amp;"; break;
        case '<': with = "&lt;"; break;
        case '>': with = "&gt;"; break;
        // An empty replacement means the character stays as it is, so in element content the quote
        // is copied with the text around it.
        case '"': with = attribute ? "&quot;" : ""; break;
        default: break;
        }
        if (with.empty())
            continue;
        // Copies the untouched stretch before the character in one go. For "a<b" that is a, then
        // the entity, and b follows after the loop.
        out.append(text.substr(from, i - from));
        out += with;
        from = i + 1;
    }
    out.append(text.substr(from));
}

void push_runs_html(std::string& out, const std::vector<InlineRun>& runs) {
    for (const InlineRun& run : runs) {
        // The string safe_href returns is what gets written, not the run's own link. The same
        // optional decides about the closing tag, so the anchor stays balanced.
        std::optional<std::string> href = run.link ? safe_href(*run.link) : std::nullopt;
        if (href) {
            out += "<a href=\"";
            push_html_escaped(out, *href, true);
            out += "\">";
        }
        // Bold comes out outermost and code innermost; the reversed loop below closes them so that
        // they nest properly.
        for (const MarkTag& tag : MARK_TAGS)
            if (run.marks.contains(tag.mark))
                out += tag.open;
        // An atom takes the place of the text: run.text is not written beside it.
        if (run.atom)
            push_atom_html(out, *run.atom);
        else
            push_text_html(out, run.text);
        for (auto it = MARK_TAGS.rbegin(); it != MARK_TAGS.rend(); ++it)
            if (run.marks.contains(it->mark))
                out += it->close;
        if (href)
            out += "</a>";
    }
}

void push_image_html(std::string& out, std::string_view src, std::string_view alt, std::string_view title) {
    // Checked before anything is appended, so a refused source leaves no half-written tag.
    std::optional<std::string> cleaned = safe_href(src);
    if (!cleaned) {
        push_html_escaped(out, image_label(alt, src), false);
        return;
    }
    out += "<img src=\"";
    push_html_escaped(out, *cleaned, true);
    out += "\" alt=\"";
    push_html_escaped(out, alt, true);
    // The alt value is still open here. With a title, its first quote closes alt; the final append
    // closes whichever value came last.
    if (!title.empty()) {
        out += "\" title=\"";
        push_html_escaped(out, title, true);
    }
    out += "\">";
}

std::string table_html(const std::vector<std::vector<RichText>>& rows, bool header,
                       const std::vector<ColumnAlign>& alignments) {
    // The pointers refer to the caller's rows and are used only until this function returns.
    std::vector<const std::vector<RichText>*> row_refs;
    row_refs.reserve(rows.size());
    for (const auto& row : rows)
        row_refs.push_back(&row);
    std::string out;
    push_table_html(out, row_refs, header, alignments);
    return out;
}

// HTML_PREFIX is not added here; an empty fragment gives an empty string.
std::string fragment_to_html(const std::vector<BlockKind>& fragment) {
    std::string out;
    for (const BlockKind& kind : fragment)
        push_block_html(out, kind);
    return out;
}

}  // namespace morv::clipboard
