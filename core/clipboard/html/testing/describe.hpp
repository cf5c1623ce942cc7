// A compact spelling of pasted blocks for tables of test cases, one block a line:
//   P[text]  H2[text]  Q[para | para]  UL[0:a; 1:b]  OL3[0:a]  TL[0x:done; 0 :open]
//   Code(lang)[text]  Embed(kind)[text]  HR  T(LC-R)[h | h / c | c]
// Inside texts a run with marks or a link is written {BICS:text} ({>target:text} for a link,
// marks first), a footnote reference {^label}, and a line feed "\n" as "\\n".
#pragma once

#include <string>
#include <vector>

#include "core/model/block_kind.hpp"

namespace morv::clipboard::testing {

// Runs are written one after another without a separator. A bold run "x" linked to "/a" becomes
// "{B>/a:x}".
inline std::string describe(const RichText& text) {
    std::string out;
    for (const InlineRun& run : text.runs) {
        std::string body;
        // The line feed is the only character that is escaped, which keeps a block on one line;
        // braces and bars in the text appear as they are.
        for (char c : run.text) {
            if (c == '\n')
                body += "\\n";
            else
                body.push_back(c);
        }
        // An atom is shown by its label or the word "atom", and whatever text the run carries is
        // dropped.
        if (run.atom) {
            if (const auto* ref = std::get_if<FootnoteRef>(&*run.atom))
                body = "^" + ref->label;
            else
                body = "atom";
        }
        // The order B, I, C, S and then the link is fixed, so expected strings in tests must
        // follow it.
        std::string marks;
        if (run.marks.contains(MarkSet::BOLD))
            marks += 'B';
        if (run.marks.contains(MarkSet::ITALIC))
            marks += 'I';
        if (run.marks.contains(MarkSet::CODE))
            marks += 'C';
        if (run.marks.contains(MarkSet::STRIKE))
            marks += 'S';
        if (run.link)
            marks.append(">").append(*run.link);
        // Plain text gets no braces, so neighbouring plain runs "a" and "b" read as "ab" and a
        // test cannot see the split. An atom keeps its braces even without marks.
        if (marks.empty() && !run.atom)
            out += body;
        else if (marks.empty())
            out += "{" + body + "}";
        else
            out += "{" + marks + ":" + body + "}";
    }
    return out;
}

// None leaves the switch and shares the final "-" with any value outside the enumerators.
inline std::string describe(ColumnAlign align) {
    switch (align) {
    case ColumnAlign::Left: return "L";
    case ColumnAlign::Center: return "C";
    case ColumnAlign::Right: return "R";
    case ColumnAlign::None: break;
    }
    return "-";
}

// Tries each kind in turn and returns at the first match. The overloads for RichText and
// ColumnAlign must be declared above, as this one calls them.
inline std::string describe(const BlockKind& block) {
    std::string out;
    if (const auto* p = block.as<BlockKind::Paragraph>())
        return "P[" + describe(p->text) + "]";
    if (const auto* h = block.as<BlockKind::Heading>())
        return "H" + std::to_string(h->level) + "[" + describe(h->text) + "]";
    if (const auto* q = block.as<BlockKind::BlockQuote>()) {
        out = "Q[";
        for (std::size_t i = 0; i < q->paragraphs.size(); ++i)
            out += (i ? " | " : "") + describe(q->paragraphs[i]);
        return out + "]";
    }
    // A generic lambda, since the three list kinds have different item types.
    auto items = [](const auto& list) {
        std::string s;
        for (std::size_t i = 0; i < list.size(); ++i) {
            s += (i ? "; " : "") + std::to_string(list[i].depth);
            // Only items with a checked member get the mark, so a task reads "0x:done" and a
            // bullet "0:a". The test works because the item type depends on the lambda's
            // parameter.
            if constexpr (requires { list[i].checked; })
                s += list[i].checked ? "x" : " ";
            s += ":" + describe(list[i].text);
        }
        return s;
    };
    if (const auto* b = block.as<BlockKind::BulletList>())
        return "UL[" + items(b->items) + "]";
    if (const auto* o = block.as<BlockKind::OrderedList>())
        return "OL" + std::to_string(o->start) + "[" + items(o->items) + "]";
    if (const auto* t = block.as<BlockKind::TaskList>())
        return "TL[" + items(t->items) + "]";
    // Wrapping the code as plain rich text sends it through the same line feed escape.
    if (const auto* c = block.as<BlockKind::CodeBlock>())
        return "Code(" + c->lang + ")[" + describe(RichText::plain(c->code)) + "]";
    if (const auto* e = block.as<BlockKind::FencedEmbed>())
        return "Embed(" + e->kind + ")[" + describe(RichText::plain(e->source)) + "]";
    if (block.is<BlockKind::ThematicBreak>())
        return "HR";
    if (const auto* t = block.as<BlockKind::Table>()) {
        out = "T(";
        // One letter for each alignment entry, whatever the number of cells, so a mismatch between
        // the two is visible in the output.
        for (ColumnAlign a : t->data.alignments)
            out += describe(a);
        out += ")[";
        auto row = [](const std::vector<RichText>& cells) {
            std::string s;
            for (std::size_t i = 0; i < cells.size(); ++i)
                s += (i ? " | " : "") + describe(cells[i]);
            return s;
        };
        out += row(t->data.header);
        for (const auto& r : t->data.rows)
            out += " / " + row(r);
        return out + "]";
    }
    // A kind without a spelling above shows up under its own name.
    return std::string(block.name());
}

// Blocks are joined by real line feeds with none at the end; no blocks give an empty string, while
// one empty paragraph gives "P[]".
inline std::string describe(const std::vector<BlockKind>& blocks) {
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i)
        out += (i ? "\n" : "") + describe(blocks[i]);
    return out;
}

}  // namespace morv::clipboard::testing
