// Copy as Markdown: the exact text of selections over the fixture, each read back by our reader
// (the same blocks) and by Debian's cmark-gfm with footnotes on (every copied reference resolves,
// every definition is there once).
#include "core/clipboard/copy.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/clipboard/testing/copy_fixture.hpp"
#include "core/clipboard/testing/oracle.hpp"
#include "core/clipboard/testing/describe_fragment.hpp"
#include "core/markdown/write.hpp"
#include "core/model/label.hpp"

namespace morv::clipboard {
namespace {

using namespace testing;

using K = BlockKind;
using S = SubTarget;

// One case of the table. The selection is a function, not a value, so it is built from the fixture
// only when the test runs, not while the parameters are registered. A markdown of nullopt says
// that the copy must give nothing at all, which is not the same as an empty text.
struct Row {
    const char* name;
    std::function<Selection(const Document&)> select;
    std::optional<std::string> markdown;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures; without it a Row would be shown as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

TextPoint at(const Document& d, std::size_t position, S sub, std::size_t offset) {
    return point_at(d, position, sub, offset);
}

// Passes the text through a file, since the command is run on a path. Gives whatever the command
// printed; the caller checks for an empty result.
std::string cmark_gfm_html(const std::string& markdown) {
    std::string path = oracle_file("clipboard_copy_markdown.md");
    {
        // The inner scope closes the stream, so the whole text is on disk before the command opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out << markdown;
    }
    // With footnotes off, each reference would stay literal text and the search for "[^" in
    // expect_reads_back would find it.
    std::string html = run_on_file(std::string(MORV_CMARK_GFM) +
                                       " --extension footnotes --extension table --extension strikethrough",
                                   path);
    std::remove(path.c_str());
    return html;
}

// Counts overlapping matches too, since the search resumes one character after the last start:
// "aa" is found twice in "aaa".
std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The labels of the footnote definitions a fragment writes, the nested ones and a container's
// notes included.
void collect_definition_labels(const BlockKind& kind, std::vector<std::string>& labels) {
    // Calls back into the outer function for each child, so a definition inside a note is reached
    // at any depth. Only definitions and containers are entered; other kinds of block add no
    // label.
    auto children = [&labels](const std::vector<BlockKind>& blocks) {
        for (const BlockKind& child : blocks)
            collect_definition_labels(child, labels);
    };
    if (const auto* d = kind.as<K::FootnoteDefinition>()) {
        labels.push_back(d->def.label);
        children(d->def.children);
    } else if (const auto* c = kind.as<K::FootnoteContainer>()) {
        for (const FootnoteDef& note : c->notes) {
            labels.push_back(note.label);
            children(note.children);
        }
    }
}

// Everything a copied text must satisfy once it is read back.
void expect_reads_back(const Document& d, const Selection& selection, const std::string& markdown) {
    EXPECT_FALSE(markdown.ends_with('\n'));
    // Our reader gives the blocks that were written, with their text, marks, links and atoms.
    std::optional<std::vector<BlockKind>> fragment = markdown_fragment(d, selection);
    // A fatal check, because the fragment is dereferenced on the next line.
    ASSERT_TRUE(fragment);
    Document written = Document::from_kinds(false, *fragment);
    Document read = parse_markdown(markdown);
    // The loop below indexes both documents with one i, so unequal counts have to stop here.
    ASSERT_EQ(read.blocks().size(), written.blocks().size()) << markdown;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < read.blocks().size(); ++i) {
        EXPECT_EQ(describe_block(comparable_content(read.blocks()[i].kind)),
                  describe_block(comparable_content(written.blocks()[i].kind)))
            << "block " << i << " of\n" << markdown;
        // Labels come from the blocks that were to be written, not from those read back, so the
        // counts below do not depend on our own reader.
        collect_definition_labels(written.blocks()[i].kind, labels);
    }
    // cmark-gfm resolves every reference and lists each definition once.
    std::string html = cmark_gfm_html(markdown);
    ASSERT_FALSE(html.empty()) << "cmark-gfm (Debian package cmark-gfm) gave nothing";
    // cmark-gfm leaves a reference without a definition as literal text, so a remaining "[^" means
    // that a copied reference lost its note.
    EXPECT_EQ(count_of(html, "[^"), 0u) << html;
    for (const std::string& label : labels)
        EXPECT_EQ(count_of(html, "<li id=\"fn-" + label + "\">"), 1u) << label << " in\n" << html;
    // The total catches a listed note that the fragment does not account for. In the other
    // direction, cmark-gfm drops definitions nobody refers to, so a definition copied without need
    // fails the check for its own label above.
    EXPECT_EQ(count_of(html, "<li id=\"fn-"), labels.size()) << html;
}

class Markdown : public ::testing::TestWithParam<Row> {};

// Compares the optionals themselves, so nullopt matches only nullopt. The check is not fatal: a
// text that differs from the expected one is still read back, which helps to tell a change of
// spelling from a broken copy.
TEST_P(Markdown, Gives) {
    const Document& d = copy_fixture();
    Selection selection = GetParam().select(d);
    std::optional<std::string> got = copy_selection_markdown(d, selection);
    EXPECT_EQ(got, GetParam().markdown);
    if (got)
        expect_reads_back(d, selection, *got);
}

// Note a comes first because the selection refers to it, then b, which only a's text may bring in.
// The indent of four spaces keeps the heading and the code block inside note b. There is no final
// line end, as this closes the copied text.
const char* const NOTES_A_AND_B =
    "[^a]: Note A refers to [^b].\n\n"
    "[^b]: Note B with *italics*.\n\n"
    "    ## Note heading\n\n"
    "    ```python\n"
    "    def f():\n"
    "        pass\n"
    "    ```";

// The function at the end of this list turns each name into part of a test name, so names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Fixture, Markdown, ::testing::Values(
    Row{"CollapsedGivesNothing", [](const Document& d) { return selection_of(at(d, 2, S::body(), 1), at(d, 2, S::body(), 1)); },
        std::nullopt},
    Row{"BodyIntoANoteGivesNothing", [](const Document& d) {
            // One end lies in a body paragraph and the other inside a note.
            return selection_of(at(d, 2, S::body(), 1), at(d, 15, S::footnote_child(0), 1));
        }, std::nullopt},
    Row{"SentenceBringsItsNoteAndTheNoteThatOneRefersTo", [](const Document& d) {
            // The sentence itself refers only to a; b is found by following the references in a's
            // own text.
            return selection_of(at(d, 2, S::body(), 0), at(d, 2, S::body(), field_end(d, 2, S::body())));
        }, std::string("Plain **bold *both*** and [a link](https://example.com/a?b=1&c=2) with `code`, ~~gone~~, "
                       "[***all***](https://e.example/x), $x^2$ and a note[^a]. Soft break.\\\n"
                       "Hard break <here> & \"there\".\n\n") + NOTES_A_AND_B},
    Row{"ReferenceInAListItem", [](const Document& d) {
            // Only b is referred to here and b refers to nothing further, so a must not appear.
            return selection_of(at(d, 5, S::list_item(0), 0), at(d, 5, S::list_item(2), 3));
        }, "- one\n  - nested [^b]\n- two\n\n"
           "[^b]: Note B with *italics*.\n\n    ## Note heading\n\n    ```python\n    def f():\n        pass\n    ```"},
    Row{"ReferenceInAQuoteParagraph", [](const Document& d) {
            // Both paragraphs are cut: offset 2 skips "A " in the first and keeps "in" of the
            // second, while the quote around them stays.
            return selection_of(at(d, 4, S::quote_paragraph(0), 2), at(d, 4, S::quote_paragraph(1), 2));
        }, "> quote[^b]\n>\n> in\n\n"
           "[^b]: Note B with *italics*.\n\n    ## Note heading\n\n    ```python\n    def f():\n        pass\n    ```"},
    Row{"BodyCellsMakeTheFirstSelectedRowTheHeader", [](const Document& d) {
            // The ends are given backwards and still span rows 2 to 3 and columns 0 to 1. Row 0 is
            // the header, so row 2 is the one with a2. Offsets inside the cells do not matter:
            // whole cells are copied, with the alignment of their columns.
            return selection_of(at(d, 11, S::table_cell(3, 1), 1), at(d, 11, S::table_cell(2, 0), 0));
        }, std::string("| a2 | b2 [^a] |\n| :--- | :---: |\n| a3 | b3 |\n\n") + NOTES_A_AND_B},
    Row{"DefinitionsInsideTheSelectionAreNotCopiedTwice", [](const Document& d) {
            // c and d are defined within the selected list item and stay there; a and b lie
            // outside and are appended once.
            return selection_of(at(d, 16, S::body(), 0), at(d, 17, S::body(), field_end(d, 17, S::body())));
        }, std::string("- item with a note[^c]\n\n  [^c]: Inside a list item, see [^d].\n\n  [^d]: Also inside.\n\n"
                       "[evil](<javascript:alert(1)>) and ![bad](data:image/png;base64,xx), twice [^a] and [^c].\n\n") +
               NOTES_A_AND_B},
    Row{"NoteTextBringsTheNoteItRefersTo", [](const Document& d) {
            // Offsets count a reference as 3: the 17 characters before it plus 3 make 20, so the
            // full stop after it is left out.
            return selection_of(at(d, 14, S::footnote_child(0), 0), at(d, 14, S::footnote_child(0), 20));
        }, "Note A refers to [^b]\n\n"
           "[^b]: Note B with *italics*.\n\n    ## Note heading\n\n    ```python\n    def f():\n        pass\n    ```"},
    Row{"ReferenceFromNoteTextInNotesMode", [](const Document& d) {
            // Note text is copied as ordinary blocks, not as definitions. Its reference therefore
            // still needs the definition of b, even though part of b's text is already in the
            // selection.
            return selection_of(at(d, 14, S::footnote_child(0), 0), at(d, 15, S::footnote_child(1), 4));
        }, "Note A refers to [^b].\n\nNote B with *italics*.\n\nNote\n\n"
           "[^b]: Note B with *italics*.\n\n    ## Note heading\n\n    ```python\n    def f():\n        pass\n    ```"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Markdown, SelectAllOverTheFixture) {
    const Document& d = copy_fixture();
    Selection all = select_all(d);
    std::optional<std::string> got = copy_selection_markdown(d, all);
    ASSERT_TRUE(got);
    // The canonical form of each block, the definitions moved to the end (the container's notes
    // stay in it).
    std::string expected =
        "# Copy *fixture*\n\n"
        "First paragraph.\n\n"
        "Plain **bold *both*** and [a link](https://example.com/a?b=1&c=2) with `code`, ~~gone~~, "
        "[***all***](https://e.example/x), $x^2$ and a note[^a]. Soft break.\\\n"
        "Hard break <here> & \"there\".\n\n"
        "> [!WARNING]\n> Mind the step.\n\n"
        "> A quote[^b]\n>\n> in two paragraphs\n\n"
        "- one\n  - nested [^b]\n- two\n\n"
        "5. five\n   1. inner\n6. six\n7. seven\n\n"
        "- [ ] open\n- [x] done\n\n"
        "```rust extra words\nfn main() {}\nlet x = 1;\n```\n\n"
        "---\n\n"
        "![Alt text](img/pic.png \"Title\")\n\n"
        "| Left | Center | Right |\n| :--- | :---: | ---: |\n| a1 | **b1** | c1 |\n| a2 | b2 [^a] | c2 |\n"
        "| a3 | b3 | c3 |\n\n"
        "$$\ne = mc^2\n$$\n\n"
        "```chart bar\na,1\n```\n\n"
        "- item with a note[^c]\n\n  [^c]: Inside a list item, see [^d].\n\n  [^d]: Also inside.\n\n"
        "[evil](<javascript:alert(1)>) and ![bad](data:image/png;base64,xx), twice [^a] and [^c].\n\n" +
        std::string(NOTES_A_AND_B);
    EXPECT_EQ(*got, expected);
    // The list item's c and d and the closing a and b have to be listed by cmark-gfm, each once.
    expect_reads_back(d, all, *got);
}

// Two references to one note bring one definition; a label without a definition brings none.
TEST(Markdown, OneDefinitionPerNoteAndNoneForUndefinedLabels) {
    // The label keeps its spelling while the key is normalized, which lets x and X name one note.
    // The key is computed first because the label is moved from afterwards.
    auto ref = [](std::string label) {
        std::string key = normalize_label(label);
        return InlineRun::of_atom(FootnoteRef{std::move(label), std::move(key)});
    };
    auto text = [](std::string s) { return InlineRun{std::move(s), {}, {}, {}}; };
    Document d = Document::from_kinds(
        false, {K::Paragraph{RichText{{text("one"), ref("x"), text(" two"), ref("X"), text(" none"), ref("zz")}}},
                K::FootnoteDefinition{FootnoteDef::make("x", {K::Paragraph{RichText::plain("Ex.")}})}});
    // Three references at 3 each and 12 characters of text give the end offset 21.
    Selection selection = selection_of(point_at(d, 0, S::body(), 0), point_at(d, 0, S::body(), 21));
    std::optional<std::vector<BlockKind>> fragment = markdown_fragment(d, selection);
    ASSERT_TRUE(fragment);
    EXPECT_EQ(describe_blocks(*fragment), "P[one{^x} two{^X} none{^zz}]\nDef(x)[P[Ex.]]");
    std::optional<std::string> got = copy_selection_markdown(d, selection);
    ASSERT_TRUE(got);
    // Each reference keeps its own spelling. This text is not given to expect_reads_back, since
    // "[^zz]" would stay literal in the HTML and fail the search there.
    EXPECT_EQ(got, "one[^x] two[^X] none[^zz]\n\n[^x]: Ex.");
}

// Link targets are written as the document holds them: the text is inert, pasting checks them.
TEST(Markdown, LinkTargetsAreWrittenAsHeld) {
    const Document& d = copy_fixture();
    std::optional<std::string> got = copy_selection_markdown(
        d, selection_of(at(d, 17, S::body(), 0), at(d, 17, S::body(), 4)));
    // Only the first four characters are selected, yet the link comes with its whole target.
    EXPECT_EQ(got, "[evil](<javascript:alert(1)>)");
}

}  // namespace
}  // namespace morv::clipboard
