// The paste decision with real engines: each case reads the flavours as the shell would (the
// HTML only where the target takes rich content), dispatches the command it gives and checks
// the document; every paste is exactly one revision and one undo step.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/paste/flow.hpp"
#include "app/paste/paste.hpp"
#include "core/clipboard/html/testing/describe.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "core/engine/tables.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using K = BlockKind;
using morv::testing::at;
using morv::testing::rt;

// The command's variant, as the cases name it.
std::string command_name(const std::optional<EditCommand>& command) {
    // An absent command gets a name of its own, so a case that expects no paste is compared like
    // the others, as a string.
    if (!command)
        return "none";
    if (command->is<EditCommand::InsertPlainText>())
        return "InsertPlainText";
    if (command->is<EditCommand::Paste>())
        return "PasteBlocks";
    if (command->is<EditCommand::PasteCells>())
        return "PasteCells";
    // A variant that no case expects still gets a name, so the comparison fails with readable
    // text.
    return "other";
}

// One line per block, the separator going in front of a block once there is text before it, so
// there is no trailing newline: two paragraphs read "P[one]\nP[two]".
std::string described(const Document& document) {
    std::string out;
    for (const Block& block : document.blocks())
        out += (out.empty() ? "" : "\n") + clipboard::testing::describe(block.kind);
    return out;
}

// Copies the kinds out, so the list still holds the old content after the engine has changed the
// document. Equality of two such lists covers kind and content in block order, nothing else a
// block carries.
std::vector<BlockKind> kinds(const Document& document) {
    std::vector<BlockKind> out;
    for (const Block& block : document.blocks())
        out.push_back(block.kind);
    return out;
}

// The command the shell would dispatch for these flavours, through the same path it takes.
std::optional<EditCommand> command_for(const EditorEngine& engine, PasteKind kind, std::optional<std::string> html,
                                       std::optional<std::string> text) {
    // The ticket records the revision as it is now, and nothing touches the engine before
    // paste_answer below, so the answer counts as current. An answer for an older revision would
    // give no action.
    PasteTicket ticket{TabId{1}, engine.document().revision(), kind};
    clipboard::ReadRequest wanted = paste_read_request(engine, kind);
    clipboard::ReadAnswer answer;
    // HTML that the request did not ask for is dropped here, as a real read would not deliver it.
    // With the caret in a code block the answer therefore carries just the text, whatever HTML the
    // case lists.
    if (wanted.html)
        answer.html = std::move(html);
    answer.text = std::move(text);
    std::optional<PasteAction> action = paste_answer(ticket, &engine, std::move(answer), nullptr);
    // No action at all and an action without a command both come out as nullopt, so "none" in the
    // cases covers either outcome.
    if (!action)
        return std::nullopt;
    return action->command;
}

// Dispatches the command and checks that it is one revision and one undo step; the document
// after it, described.
std::string paste_once(EditorEngine& engine, EditCommand command) {
    // Taken before the dispatch, as this is the state that a single undo has to bring back.
    std::vector<BlockKind> before = kinds(engine.document());
    std::uint64_t revision = engine.document().revision();
    DispatchOutcome out = engine.dispatch(std::move(command));
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(engine.document().revision(), revision + 1) << "a paste is one revision";
    // Content and description are both recorded before the undo below; read any later, they would
    // show the document without the paste.
    std::vector<BlockKind> after = kinds(engine.document());
    std::string shown = described(engine.document());
    morv::testing::undo(engine);
    // Had the paste been split into two steps, one undo would leave part of it behind and the
    // lists would differ.
    EXPECT_EQ(kinds(engine.document()), before) << "one undo takes the whole paste back";
    // The redo also leaves the engine in its pasted state, which callers rely on when they
    // serialize the document or count its cells after this returns.
    morv::testing::redo(engine);
    EXPECT_EQ(kinds(engine.document()), after);
    return shown;
}

// Offset 16 is the end of "Intro paragraph.", so inline content joins the first paragraph. The
// second one shows that whatever follows the caret's block stays in place after the pasted
// content.
EditorEngine prose() {
    EditorEngine e = morv::testing::engine_of({K::Paragraph{rt("Intro paragraph.")}, K::Paragraph{rt("Outro paragraph.")}});
    morv::testing::put_caret(e, at(1, 16));
    return e;
}

// Offset 6 is the end of "let x;", so pasting "raw" reads "let x;raw".
EditorEngine code() {
    EditorEngine e = morv::testing::engine_of({K::CodeBlock{"js", "let x;"}});
    morv::testing::put_caret(e, at(1, 6));
    return e;
}

// Row 0 is the header, so cell (1, 0) is the one holding "a". The caret stands before that letter:
// inserted text gives "worda", while a pasted matrix replaces the cell's content.
EditorEngine table() {
    TableData data = TableData::empty(2, 2);
    data.header = {rt("h1"), rt("h2")};
    data.rows = {{rt("a"), rt("b")}};
    EditorEngine e = morv::testing::engine_of({K::Table{data}});
    morv::testing::put_caret(e, at(1, SubTarget::table_cell(1, 0), 0));
    return e;
}

// The flag passed to engine_of makes the document plain. Its block is an ordinary paragraph, so it
// is the flag and not the block that keeps rich content out.
EditorEngine plain_document() {
    EditorEngine e = morv::testing::engine_of({K::Paragraph{rt("line")}}, true);
    morv::testing::put_caret(e, at(1, 4));
    return e;
}

// The engine is given as a function so that each case starts from a fresh document and caret. When
// `command` is "none" nothing is dispatched and `document` is not looked at, which is why those
// cases leave it empty.
struct PasteCase {
    std::string name;
    EditorEngine (*engine)();
    PasteKind kind;
    std::optional<std::string> html;
    std::optional<std::string> text;
    std::string command;   // the variant, or "none"
    std::string document;  // after the paste, described
};

// The bold run is what makes this HTML worth pasting as blocks: the cases show unformatted
// paragraphs giving way to the plain text when there is one.
const std::string RICH_HTML = "<p>Some <b>bold</b> words</p>";
// The cell letters differ from the digits in the plain text beside it, so the resulting table
// shows which flavour was used.
const std::string TABLE_HTML = "<table><tr><td>x</td><td>y</td></tr><tr><td>z</td><td>w</td></tr></table>";

TEST(PasteCommands, EdgeCases) {
    // Matrix cases work from the caret's cell (1, 0). For the HTML table, x and y replace a and b
    // in row 1, then z and w need a row 2 that does not exist yet, so the table grows by one; the
    // header above the caret stays. A matrix of a single cell is inserted as text instead, giving
    // "onlya".
    const std::vector<PasteCase> cases = {
        {"Paste Plain takes the plain text", prose, PasteKind::PastePlain, RICH_HTML, "plain words", "InsertPlainText",
         "P[Intro paragraph.plain words]\nP[Outro paragraph.]"},
        {"Paste Plain in a table cell", table, PasteKind::PastePlain, TABLE_HTML, "p\tq", "InsertPlainText",
         "T(--)[h1 | h2 / p\tqa | b]"},
        {"Paste Plain in a code block", code, PasteKind::PastePlain, RICH_HTML, "y = 1", "InsertPlainText",
         "Code(js)[let x;y = 1]"},
        {"Paste in a code block ignores rich HTML", code, PasteKind::Paste, RICH_HTML, "raw", "InsertPlainText",
         "Code(js)[let x;raw]"},
        {"tab-separated text into a cell", table, PasteKind::Paste, std::nullopt, "1\t2\n3\t4", "PasteCells",
         "T(--)[h1 | h2 / 1 | 2 / 3 | 4]"},
        {"a single word into a cell", table, PasteKind::Paste, std::nullopt, "word", "InsertPlainText",
         "T(--)[h1 | h2 / worda | b]"},
        {"an HTML table wins over the text", table, PasteKind::Paste, TABLE_HTML, "1\t2\n3\t4", "PasteCells",
         "T(--)[h1 | h2 / x | y / z | w]"},
        {"a one-cell HTML table gives its text", table, PasteKind::Paste, "<table><tr><td>only</td></tr></table>",
         "ignored", "InsertPlainText", "T(--)[h1 | h2 / onlya | b]"},
        {"plain HTML paragraphs give the plain text", prose, PasteKind::Paste, "<p>one</p><p>two</p>", "one\ntwo",
         "InsertPlainText", "P[Intro paragraph.one]\nP[two]\nP[Outro paragraph.]"},
        {"one bold word gives blocks", prose, PasteKind::Paste, RICH_HTML, "Some bold words", "PasteBlocks",
         "P[Intro paragraph.Some {B:bold} words]\nP[Outro paragraph.]"},
        {"plain paragraphs without text give blocks", prose, PasteKind::Paste, "<p>one</p>", std::nullopt,
         "PasteBlocks", "P[Intro paragraph.one]\nP[Outro paragraph.]"},
        {"white-space HTML is absent", prose, PasteKind::Paste, " \n\t ", "text", "InsertPlainText",
         "P[Intro paragraph.text]\nP[Outro paragraph.]"},
        {"white-space HTML and no text", prose, PasteKind::Paste, " \n ", std::nullopt, "none", ""},
        {"an empty text is absent", prose, PasteKind::Paste, std::nullopt, "", "none", ""},
        {"neither flavour", prose, PasteKind::Paste, std::nullopt, std::nullopt, "none", ""},
        {"Paste Markdown in a plain document", plain_document, PasteKind::PasteMarkdown, std::nullopt, "# not",
         "InsertPlainText", "P[line# not]"},
        {"Paste Markdown in a code block", code, PasteKind::PasteMarkdown, std::nullopt, "# not", "InsertPlainText",
         "Code(js)[let x;# not]"},
        {"Paste Markdown in a table", table, PasteKind::PasteMarkdown, std::nullopt, "# not", "InsertPlainText",
         "T(--)[h1 | h2 / # nota | b]"},
        {"Paste Markdown with a heading", prose, PasteKind::PasteMarkdown, std::nullopt, "# Head\n\nbody",
         "PasteBlocks", "P[Intro paragraph.]\nH1[Head]\nP[body]\nP[Outro paragraph.]"},
        {"Paste Markdown without text", prose, PasteKind::PasteMarkdown, RICH_HTML, std::nullopt, "none", ""},
        {"Paste in a plain document takes the text", plain_document, PasteKind::Paste, RICH_HTML, "x", "InsertPlainText",
         "P[linex]"},
    };
    for (const PasteCase& c : cases) {
        // Adds the case's name to failures reported from inside paste_once too, whose own messages
        // do not tell which case was running.
        SCOPED_TRACE(c.name);
        EditorEngine engine = c.engine();
        std::optional<EditCommand> command = command_for(engine, c.kind, c.html, c.text);
        // A mismatch ends the whole test, so the cases after it do not run.
        ASSERT_EQ(command_name(command), c.command);
        if (command) {
            EXPECT_EQ(paste_once(engine, std::move(*command)), c.document);
        }
    }
}

// Checks the target decision by itself, without a clipboard answer. The first two expectations
// differ in the last argument alone: set to true, it refuses rich content even for a paragraph
// that would take it.
TEST(PasteCommands, RichTargetsAndTheAnchorsBlock) {
    EditorEngine e = prose();
    EXPECT_TRUE(paste_target_accepts_rich(e.document(), e.selection(), false));
    EXPECT_FALSE(paste_target_accepts_rich(e.document(), e.selection(), true));
    EditorEngine c = code();
    EXPECT_FALSE(paste_target_accepts_rich(c.document(), c.selection(), false));
    EditorEngine p = plain_document();
    EXPECT_FALSE(paste_target_accepts_rich(p.document(), p.selection(), false));

    // Across blocks, a code block does not decide: the selection takes rich content.
    EditorEngine mixed = morv::testing::engine_of({K::Paragraph{rt("para")}, K::CodeBlock{"", "code"}});
    // The anchor is at the start of the paragraph and the focus two characters into the code
    // block, so the two ends would give different answers if asked separately.
    morv::testing::select(mixed, at(1, 0), at(2, 2));
    EXPECT_TRUE(paste_target_accepts_rich(mixed.document(), mixed.selection(), false));
    // A caret in a block that is gone takes rich content too.
    Selection gone = Selection::caret(at(99, 0));
    // The document has two blocks, so id 99 matches neither. The lookup has to cope with that, and
    // the answer falls on the rich side.
    EXPECT_TRUE(paste_target_accepts_rich(mixed.document(), gone, false));
    // Paste Markdown looks at the focus alone: from a paragraph into the code block is plain.
    std::optional<EditCommand> md = plain_paste_command(mixed.document(), mixed.selection(), "# h");
    // "# h" would be a heading if read as Markdown, and this same selection was just found to take
    // rich content, so the plain result comes from the focus being in code.
    ASSERT_TRUE(md);
    EXPECT_TRUE(md->is<EditCommand::InsertPlainText>());
}

// The example of the HTML reader: the script leaves nothing, the refused link leaves its text,
// and the saved Markdown holds neither.
TEST(PasteCommands, HostileHtmlLeavesNoTrace) {
    // The pasted content starts with a heading, which does not join the caret's paragraph: "Intro
    // paragraph." stays as it was and the new blocks land between it and the outro. There is no
    // plain flavour, so the result can come from the HTML alone.
    EditorEngine e = prose();
    std::optional<EditCommand> command = command_for(
        e, PasteKind::Paste,
        "<script>x()</script><h2>Pasted</h2><p><b>bold</b> and <a href=\"javascript:y\">link</a></p><ul><li>a</li></ul>",
        std::nullopt);
    ASSERT_EQ(command_name(command), "PasteBlocks");
    EXPECT_EQ(paste_once(e, std::move(*command)),
              "P[Intro paragraph.]\nH2[Pasted]\nP[{B:bold} and link]\nUL[0:a]\nP[Outro paragraph.]");
    // The whole saved text is searched, so a remnant would be found in whichever block it ended
    // up.
    std::string file = serialize_markdown(e.document());
    EXPECT_EQ(file.find("x()"), std::string::npos) << file;
    EXPECT_EQ(file.find("javascript"), std::string::npos) << file;
}

// Three links and an image, of which one link has an accepted scheme. "run" and "pic" become bare
// text in the same paragraph, the image turns into a paragraph with its alternative text "logo",
// and "site" keeps its target.
TEST(PasteCommands, MarkdownLinksWithRefusedSchemesKeepTheirText) {
    EditorEngine e = prose();
    std::optional<EditCommand> command =
        command_for(e, PasteKind::PasteMarkdown, std::nullopt,
                    "## Links\n\n[run](javascript:alert(1)) [pic](data:text/html,<b>x</b>) "
                    "[site](https://example.com)\n\n![logo](data:image/png;base64,AAAA)\n");
    ASSERT_EQ(command_name(command), "PasteBlocks");
    EXPECT_EQ(paste_once(e, std::move(*command)),
              "P[Intro paragraph.]\nH2[Links]\nP[run pic {>https://example.com:site}]\nP[logo]\nP[Outro paragraph.]");
    std::string file = serialize_markdown(e.document());
    EXPECT_EQ(file.find("javascript"), std::string::npos) << file;
    EXPECT_EQ(file.find("data:"), std::string::npos) << file;
    // The counterpart to the two searches above: without it, a paste that stripped all links would
    // pass as well.
    EXPECT_NE(file.find("[site](https://example.com)"), std::string::npos) << file;
}

// The hostile table of the HTML reader, pasted at the end of "Intro paragraph." with no plain
// flavour: a command, and a table of at most 10,000 cells.
TEST(PasteCommands, HostileTableGivesABoundedTable) {
    // None of the cells or rows is closed. The first row has 3000 cells and 2999 rows of one cell
    // follow, so filling the rows up to equal width would take 3000 x 3000, or 9,000,000 cells,
    // from a short input.
    std::string html = "<table><tr>";
    for (int i = 0; i < 3000; ++i)
        html += "<td>";
    for (int i = 0; i < 2999; ++i)
        html += "<tr><td>";
    html += "</table>";
    EditorEngine e = prose();
    std::optional<EditCommand> command = command_for(e, PasteKind::Paste, html, std::nullopt);
    ASSERT_EQ(command_name(command), "PasteBlocks");
    paste_once(e, std::move(*command));
    std::size_t cells = 0;
    // Sums over all tables in the document, adding one row to each for the header, which is stored
    // apart from `rows`.
    for (const Block& block : e.document().blocks())
        if (const auto* t = block.kind.as<K::Table>())
            cells += t->data.columns() * (t->data.rows.size() + 1);
    // The lower bound matters too: a paste that lost the table altogether would satisfy the upper
    // one.
    EXPECT_GE(cells, 1u);
    EXPECT_LE(cells, 10000u);
}

TEST(PasteCommands, OversizedFlavoursAndMatrices) {
    // HTML over 8 MiB counts as absent: the plain text is pasted.
    EditorEngine e = prose();
    // The run of x alone fills the limit, and the tags add 14 bytes beyond it. The bold markup
    // would give blocks if this were read, so InsertPlainText shows that it was not.
    std::string huge = "<p><b>" + std::string(MAX_PASTE_HTML_BYTES, 'x') + "</b></p>";
    std::optional<EditCommand> command = command_for(e, PasteKind::Paste, huge, "fallback");
    ASSERT_EQ(command_name(command), "InsertPlainText");
    EXPECT_EQ(paste_once(e, std::move(*command)), "P[Intro paragraph.fallback]\nP[Outro paragraph.]");

    // A matrix beyond the table limits is cut by the engine.
    std::string tsv;
    // 10,500 lines of 300 fields exceed the limits in both directions. The tab goes before each
    // field but the first, so a line has exactly 300 fields and no empty one at its end.
    for (int r = 0; r < 10500; ++r) {
        for (int c = 0; c < 300; ++c)
            tsv += c ? "\tv" : "v";
        tsv += '\n';
    }
    EditorEngine t = table();
    command = command_for(t, PasteKind::Paste, std::nullopt, tsv);
    ASSERT_EQ(command_name(command), "PasteCells");
    // Dispatched directly and not through paste_once, so this case checks the revision but not
    // undo and redo.
    std::uint64_t revision = t.document().revision();
    t.dispatch(std::move(*command));
    EXPECT_EQ(t.document().revision(), revision + 1);
    const TableData& data = t.document().blocks()[0].kind.as<K::Table>()->data;
    // The table ends up exactly at both limits, so the surplus is cut and the rest is kept. The
    // header counts as a row here, hence the added one.
    EXPECT_EQ(data.columns(), MAX_TABLE_COLUMNS);
    EXPECT_EQ(data.rows.size() + 1, MAX_TABLE_ROWS);
}

// Typing around a paste: the paste is its own undo step, never merged with the typing.
TEST(PasteCommands, PasteIsItsOwnUndoStep) {
    // The steps are "ab", the paste, then "cd", with one undo for each of the last two. Were "cd"
    // merged into the paste, the first undo would remove both and the second would take "ab" as
    // well; were the paste merged into "ab", the second undo would leave an empty paragraph.
    // Either way the final "P[ab]" fails.
    for (PasteKind kind : {PasteKind::Paste, PasteKind::PastePlain, PasteKind::PasteMarkdown}) {
        EditorEngine e = morv::testing::engine_of({K::Paragraph{}});
        morv::testing::type_keys(e, "ab");
        // Both flavours are supplied so that each of the three kinds finds something it can paste.
        std::optional<EditCommand> command = command_for(e, kind, RICH_HTML, "**pasted**");
        ASSERT_TRUE(command);
        std::uint64_t revision = e.document().revision();
        e.dispatch(std::move(*command));
        EXPECT_EQ(e.document().revision(), revision + 1);
        morv::testing::type_keys(e, "cd");
        std::string pasted_and_typed = described(e.document());
        morv::testing::undo(e);
        std::string pasted = described(e.document());
        // Shows that the first undo did change something; the search below then shows that what
        // went was the typing.
        EXPECT_NE(pasted, pasted_and_typed);
        EXPECT_EQ(pasted.find("cd"), std::string::npos) << pasted;
        morv::testing::undo(e);
        EXPECT_EQ(described(e.document()), "P[ab]") << "undoing the paste leaves the typing before it";
    }
}

}  // namespace
}  // namespace morv
