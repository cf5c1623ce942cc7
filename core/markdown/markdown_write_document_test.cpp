// Whole documents: the byte-for-byte path, line endings and byte-order marks, the canonical
// form, reuse with read-back and its withdrawal, plain text, and the file wrappers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/markdown/testing/fake_reader.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/sanitize.hpp"
#include "platform/fs/testing/scratch_folder.hpp"

namespace morv {
namespace {

using testing::paragraph_reader;

BlockKind para(std::string text) { return BlockKind::Paragraph{RichText::plain(std::move(text))}; }
BlockKind heading(std::string text) { return BlockKind::Heading{1, RichText::plain(std::move(text))}; }

Document parsed(std::vector<std::pair<KeptText, BlockKind>> blocks, std::string trailing) {
    return Document::from_parsed_blocks(std::move(blocks), std::move(trailing));
}

// Takes a block's kept source away, as an edit does.
void edit(Document& doc, std::size_t index, BlockKind kind) {
    doc.edit_block(doc.blocks()[index].id, [&](Block& b) {
        b.kind = std::move(kind);
        b.source.reset();
    });
}

Block fresh_block(Document& doc, BlockKind kind) { return Block{std::move(kind), std::nullopt, {}, doc.allocate_id()}; }

TEST(LineEndings, Normalize) {
    EXPECT_EQ(normalize_line_endings("a\r\nb\rc\n\r\n\r"), "a\nb\nc\n\n\n");
    EXPECT_EQ(normalize_line_endings("plain\n"), "plain\n");
}

TEST(FinishOutput, LineEndingsAndByteOrderMark) {
    Document doc = Document::from_kinds(false, {});
    EXPECT_EQ(finish_output("a\nb\n", doc), "a\nb\n");
    EXPECT_EQ(finish_output("\xEF\xBB\xBFx\n", doc), "&#xFEFF;x\n");
    doc.set_line_endings(true, doc.bom());
    EXPECT_EQ(finish_output("a\nb\r\nc\rd\n", doc), "a\r\nb\r\nc\r\nd\r\n");
    doc.set_line_endings(doc.crlf(), true);
    EXPECT_EQ(finish_output("\xEF\xBB\xBFx\n", doc), "\xEF\xBB\xBF\xEF\xBB\xBFx\r\n");
    doc.set_line_endings(false, doc.bom());
    EXPECT_EQ(finish_output("x", doc), "\xEF\xBB\xBFx");
}

TEST(SerializeMarkdown, UnchangedDocumentsComeBackByteForByte) {
    // Three blank lines between blocks, trailing spaces, a hard-wrapped paragraph, no final line
    // feed; no reader is needed on this path.
    Document doc = parsed({{{"# Title  ", "\n"}, heading("Title")},
                           {{"one\ntwo", "\n\n\n\n"}, para("one two")},
                           {{"- x", "\n\n"}, BlockKind::BulletList{{ListItem{0, RichText::plain("x")}}}}},
                          "");
    MarkdownReader none;
    EXPECT_EQ(serialize_markdown(doc, none), "\n# Title  \n\n\n\none\ntwo\n\n- x");
    doc.set_line_endings(true, doc.bom());
    doc.set_line_endings(doc.crlf(), true);
    EXPECT_EQ(serialize_markdown(doc, none), "\xEF\xBB\xBF\r\n# Title  \r\n\r\n\r\n\r\none\r\ntwo\r\n\r\n- x");
    // An empty or blank file: one empty paragraph holding the whole text.
    Document blank = parsed({}, "\n \n");
    EXPECT_EQ(serialize_markdown(blank, none), "\n \n");
    EXPECT_EQ(serialize_markdown(parsed({}, ""), none), "");
}

TEST(SerializeMarkdown, DetachedTailIsWrittenCanonically) {
    Document doc = Document::from_kinds(false, {heading("T"), para("body")});
    doc.set_source(doc.blocks()[1].id, "kept body");
    EXPECT_EQ(serialize_markdown(doc, paragraph_reader()), "# T\n\nbody\n");
    EXPECT_EQ(serialize_markdown(doc, paragraph_reader()), serialize_markdown_canonical(doc, paragraph_reader()));
}

TEST(SerializeMarkdownCanonical, Forms) {
    EXPECT_EQ(serialize_markdown_canonical(Document::from_kinds(false, {para("one")}), {}), "one\n");
    EXPECT_EQ(serialize_markdown_canonical(Document::from_kinds(false, {para("a"), para("b")}), {}), "a\n\nb\n");
    // Blank blocks write nothing, and an empty text gets no line feed.
    Document blank = Document::from_kinds(false, {para(""), BlockKind::MathBlock{" \n"}});
    EXPECT_EQ(serialize_markdown_canonical(blank, {}), "");
    blank.set_line_endings(blank.crlf(), true);
    EXPECT_EQ(serialize_markdown_canonical(blank, {}), "\xEF\xBB\xBF");
    // Two new lists in a row stay two lists.
    BlockKind list = BlockKind::BulletList{{ListItem{0, RichText::plain("x")}}};
    EXPECT_EQ(serialize_markdown_canonical(Document::from_kinds(false, {list, list}), {}), "- x\n\n* x\n");
}

// An image kept as its source reads as written only where the text after it leaves it so: a
// backtick in its description pairs with one escaped after it. Such an image is written afresh
// from its parts, and nothing that shows is lost.
TEST(SerializeMarkdownCanonical, AnImageTheTextAfterItWouldChangeIsWrittenAfresh) {
    for (std::string_view text : {"\\\\![`]()``", "![`a](b) ``", "| ![`a](b) `` |\n|-|\n"}) {
        Document doc = Document::from_kinds(false, parse_block_kinds(text, {}));
        std::string copied = serialize_markdown_canonical(doc);
        std::vector<BlockKind> again = parse_block_kinds(copied, {});
        ASSERT_EQ(again.size(), 1u) << copied;
        EXPECT_EQ(comparable_content(again[0]), comparable_content(doc.blocks()[0].kind)) << text << " -> " << copied;
    }
}

// Raw HTML the writer must escape, a whole tag alone at a line start where it would open an
// HTML block, is written as text and the save says so; raw HTML it can keep, or that an edit
// broke, is not reported.
TEST(SerializeMarkdown, RawHtmlGivenUpIsReported) {
    struct Case {
        std::string_view text;
        bool reported;
    };
    // "\v" after a tag keeps its line a paragraph; written without it, the tag alone would not be.
    for (Case c : {Case{"a\n\n</del>\v\n", true}, Case{"a\n\nsay <b>hi</b>\n", false}}) {
        Document doc = parse_markdown(c.text);
        ASSERT_EQ(doc.blocks().size(), 2u) << c.text;
        const auto* read = doc.blocks()[1].kind.as<BlockKind::Paragraph>();
        ASSERT_TRUE(read && std::ranges::any_of(read->text.runs, [](const InlineRun& r) {
            return r.marks.contains(MarkSet::VERBATIM);
        })) << c.text;
        BlockId id = doc.blocks()[1].id;
        doc.set_source(id, std::nullopt);
        SerializedMarkdown saved = serialize_markdown_reported(doc);
        EXPECT_EQ(saved.approximate, c.reported ? std::vector<BlockId>{id} : std::vector<BlockId>{}) << saved.text;
        Document back = parse_markdown(saved.text);
        ASSERT_EQ(back.blocks().size(), 2u) << saved.text;
        EXPECT_EQ(comparable_content(back.blocks()[1].kind), comparable_content(doc.blocks()[1].kind)) << saved.text;
        if (!c.reported) {
            EXPECT_EQ(back.blocks()[1].kind, doc.blocks()[1].kind) << saved.text;
        }
    }
    // A piece an edit broke reads as text wherever it stands: it is not reported. "<style>" opens
    // an HTML block at a line start whatever follows, so the paragraph gives up its raw HTML.
    auto raw = [](std::string text) { return InlineRun{std::move(text), MarkSet(MarkSet::VERBATIM), std::nullopt, std::nullopt}; };
    auto prose = [](std::string text) { return InlineRun{std::move(text), {}, std::nullopt, std::nullopt}; };
    struct Built {
        std::vector<InlineRun> runs;
        std::string_view as_text;
        bool reported;
    };
    for (Built c : {Built{{raw("<a hr")}, "<a hr", false}, Built{{raw("<style>"), prose(" x"), raw("<b>")}, "<style> x<b>", true}}) {
        Document edited = Document::from_kinds(false, {BlockKind::Paragraph{RichText::from_runs(c.runs)}});
        SerializedMarkdown saved = serialize_markdown_reported(edited);
        EXPECT_EQ(saved.approximate.size(), c.reported ? 1u : 0u) << saved.text;
        EXPECT_EQ(parse_markdown(saved.text).blocks()[0].kind, para(std::string(c.as_text))) << saved.text;
    }
}

TEST(SerializeMarkdown, EditingOneBlockKeepsTheRest) {
    Document doc = parsed({{{"# Title", ""}, heading("Title")},
                           {{"first  para", "\n\n\n"}, para("first  para")},
                           {{"second", "\n\n"}, para("second")}},
                          "\n\n");
    edit(doc, 2, para("changed"));
    EXPECT_EQ(serialize_markdown(doc, paragraph_reader()), "# Title\n\n\nfirst  para\n\nchanged\n\n");
}

TEST(SerializeMarkdown, NewParagraphAfterAHeadingGetsABlankLine) {
    Document doc = parsed({{{"# H", ""}, heading("H")}, {{"text", "\n"}, para("text")}}, "\n");
    doc.insert_blocks(1, {fresh_block(doc, para("new"))});
    EXPECT_EQ(serialize_markdown(doc, paragraph_reader()), "# H\n\nnew\n\ntext\n");
}

TEST(SerializeMarkdown, ReadBackFailureAddsBlankLines) {
    // With a single line feed between them the two paragraphs read back as one; the writer
    // separates them with a blank line on the second attempt.
    Document doc = parsed({{{"# H", ""}, heading("H")}, {{"one", "\n\n"}, para("one")}, {{"two", "\n"}, para("two")}},
                          "\n");
    edit(doc, 2, para("zwei"));
    EXPECT_EQ(serialize_markdown(doc, paragraph_reader()), "# H\n\none\n\nzwei\n");
}

TEST(SerializeMarkdown, MovedIndentedSourceIsRewritten) {
    Document doc = parsed({{{"a", ""}, para("a")}, {{"    code", "\n\n"}, BlockKind::CodeBlock{"", "code"}},
                           {{"b", "\n\n"}, para("b")}},
                          "\n");
    std::vector<Block> moved = doc.remove_blocks(1, 2);
    doc.insert_blocks(2, std::move(moved));
    MarkdownReader reader = paragraph_reader();
    auto inner = reader.parse_blocks;
    reader.parse_blocks = [inner](std::string_view text, const LabelScope& s, bool settle, bool figures) {
        std::vector<Segment> out = inner(text, s, settle, figures);
        for (Segment& seg : out)
            if (auto* p = seg.kind.as<BlockKind::Paragraph>(); p && p->text.text() == "```")
                seg.kind = BlockKind::CodeBlock{"", "code"};
        return out;
    };
    std::string out = serialize_markdown(doc, reader);
    EXPECT_EQ(out.substr(0, 4), "a\n\nb");
    EXPECT_NE(out.find("```\ncode\n```"), std::string::npos) << out;
}

TEST(SerializeMarkdown, PersistentFailureGivesTheCanonicalForm) {
    // A reader that always finds a block before the first part never proves anything.
    Document doc = parsed({{{"one", "\n\n"}, para("one")}, {{"two", "\n\n"}, para("two")}}, "\n");
    edit(doc, 1, para("2"));
    MarkdownReader reader = paragraph_reader();
    reader.parse_blocks = [](std::string_view, const LabelScope&, bool, bool) {
        return std::vector<Segment>{Segment{para("x"), 0, 1}};
    };
    EXPECT_EQ(serialize_markdown(doc, reader), serialize_markdown_canonical(doc, reader));
    EXPECT_EQ(serialize_markdown(doc, reader), "one\n\n2\n");
}

TEST(SerializeMarkdown, WithoutAReaderChangedDocumentsAreCanonical) {
    Document doc = parsed({{{"one", ""}, para("one")}, {{"two", "\n\n\n"}, para("two")}}, "\n");
    edit(doc, 1, para("2"));
    EXPECT_EQ(serialize_markdown(doc, MarkdownReader{}), "one\n\n2\n");
}

TEST(IsBlankBlock, Kinds) {
    EXPECT_TRUE(is_blank_block(para("")));
    EXPECT_TRUE(is_blank_block(para(" \n\t")));
    EXPECT_FALSE(is_blank_block(para("x")));
    EXPECT_TRUE(is_blank_block(BlockKind::MathBlock{" \xE2\x80\x83"}));
    EXPECT_TRUE(is_blank_block(BlockKind::FencedEmbed{"raw-markdown", " \n\t"}));
    EXPECT_FALSE(is_blank_block(BlockKind::FencedEmbed{"chart", ""}));
    EXPECT_FALSE(is_blank_block(BlockKind::ThematicBreak{}));
}

// A paragraph is blank exactly when the writer's prepared runs are empty.
TEST(IsBlankBlock, ParagraphsAsTheWriterPreparesThem) {
    auto run = [](std::string text, std::uint8_t marks) { return InlineRun{std::move(text), MarkSet(marks), {}, {}}; };
    std::vector<std::vector<InlineRun>> cases = {
        {run(" \v\f\t\n ", 0)},
        {run(" ", MarkSet::BOLD), run("\n", 0)},
        {run(" ", MarkSet::CODE)},
        {run(" ", MarkSet::VERBATIM)},
        {run("\r", 0)},
        {run("\xC2\xA0", 0)},
        {run(" ", 0), run("x", MarkSet::ITALIC)},
        {InlineRun::of_atom(InlineMath{"", false})},
        {InlineRun{" ", {}, std::string("https://example.com"), {}}},
    };
    for (const std::vector<InlineRun>& runs : cases) {
        RichText text = RichText::from_runs(runs);
        EXPECT_EQ(is_blank_block(BlockKind::Paragraph{text}), prepare_runs(text, InlineContext::Body).empty())
            << debug_string(text.runs);
    }
}

// Raw inline HTML an edit changed: the tags still whole, and the text the edit made of the rest.
TEST(RawHtmlPieces, WholeTagsAndWhatAnEditBroke) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, bool>> pieces;
    };
    for (const Case& c : {
             Case{"<a name=\"usage\"></a>", {{"<a name=\"usage\">", true}, {"</a>", true}}},
             Case{"<a name=\"usage\"><e/a>", {{"<a name=\"usage\">", true}, {"<e/a>", false}}},
             Case{"<a n", {{"<a n", false}}},
             Case{"me=\"x\"></a>", {{"me=\"x\">", false}, {"</a>", true}}},
             Case{"<img alt=\"a > b\">", {{"<img alt=\"a > b\">", true}}},
             Case{"<!-- c -->x<?p q?><![CDATA[d]]>", {{"<!-- c -->", true}, {"x", false}, {"<?p q?>", true},
                                                      {"<![CDATA[d]]>", true}}},
             Case{"<<b>", {{"<", false}, {"<b>", true}}},
             Case{"", {}},
         }) {
        std::vector<std::pair<std::string, bool>> got;
        for (const RawPiece& p : raw_html_pieces(c.text))
            got.emplace_back(c.text.substr(p.start, p.end - p.start), p.whole);
        EXPECT_EQ(got, c.pieces) << c.text;
    }
    // Without a reader nothing is told apart.
    std::vector<RawPiece> blind = raw_html_pieces("<a n", MarkdownReader{});
    ASSERT_EQ(blind.size(), 1u);
    EXPECT_TRUE(blind[0].whole);
}

TEST(CollectLabelScope, FootnoteLabelsFirstWins) {
    FootnoteDef inner = FootnoteDef::make("Inner", {});
    FootnoteDef outer = FootnoteDef::make("Outer", {BlockKind::FootnoteDefinition{inner}});
    Document doc = Document::from_kinds(false, {BlockKind::FootnoteDefinition{outer},
                                                BlockKind::FootnoteDefinition{FootnoteDef::make("outer", {})},
                                                BlockKind::FootnoteContainer{"src", {FootnoteDef::make("c", {})}},
                                                BlockKind::FencedEmbed{"raw-markdown", "[^r]: x"}});
    std::vector<std::string> sources;
    MarkdownReader reader;
    reader.collect_definitions = [&](LabelScope&, std::string_view text) { sources.emplace_back(text); };
    LabelScope scope = collect_label_scope(doc, reader);
    EXPECT_EQ(scope.footnotes.at("outer"), "Outer");
    EXPECT_EQ(scope.footnotes.at("inner"), "Inner");
    EXPECT_TRUE(scope.footnotes.contains("c"));
    EXPECT_EQ(sources, (std::vector<std::string>{"src", "[^r]: x"}));
}

TEST(SerializePlainText, Documents) {
    BlockKind list = BlockKind::BulletList{{ListItem{0, RichText::plain("a")}, ListItem{1, RichText::plain("b")}}};
    Document doc = Document::from_kinds(false, {heading("Title"), list});
    EXPECT_EQ(serialize_plain_text(doc), "Title\na\nb");
    doc.set_line_endings(true, doc.bom());
    doc.set_line_endings(doc.crlf(), true);
    EXPECT_EQ(serialize_plain_text(doc), "\xEF\xBB\xBFTitle\r\na\r\nb");

    InlineRun ref = InlineRun::of_atom(FootnoteRef{"1", "1"});
    Document mixed = Document::from_kinds(false, {BlockKind::Paragraph{RichText::from_runs({{"x", {}, {}, {}}, ref})},
                                                  BlockKind::ThematicBreak{}, BlockKind::CodeBlock{"", "c\nd"},
                                                  BlockKind::MathBlock{"m"}});
    EXPECT_EQ(serialize_plain_text(mixed), "x[^1]\n\nc\nd\n");
    EXPECT_EQ(serialize(mixed, {}), serialize_markdown(mixed, {}));
}

TEST(SerializePlainText, PlainDocumentsKeepTheirBreaks) {
    Document doc = Document::from_kinds(true, {para("one"), para("two"), para("")});
    doc.set_origin(doc.blocks()[1].id, SourceOrigin::After{doc.blocks()[0].id, "\r\n"});
    doc.set_origin(doc.blocks()[2].id, SourceOrigin::After{doc.blocks()[1].id, "\n"});
    EXPECT_EQ(serialize_plain_text(doc), "one\r\ntwo\n");
    // A new line is separated by the document's own line ending.
    doc.set_line_endings(true, doc.bom());
    doc.insert_blocks(3, {fresh_block(doc, para("new"))});
    EXPECT_EQ(serialize_plain_text(doc), "one\r\ntwo\n\r\nnew");
    doc.set_line_endings(doc.crlf(), true);
    EXPECT_EQ(serialize(doc, {}), "\xEF\xBB\xBFone\r\ntwo\n\r\nnew");
}

// A line may end in a carriage return of its own (split after one); the break after it keeps it.
TEST(SerializePlainText, ALineEndingInACarriageReturnKeepsIt) {
    for (bool crlf : {false, true}) {
        Document doc = Document::from_kinds(true, {para("a\rb\r"), para("c\r"), para("d")});
        doc.set_line_endings(crlf, false);
        std::string text = serialize_plain_text(doc);
        Document back = parse_plain_text(text);
        ASSERT_EQ(back.blocks().size(), 3u) << debug_quote(text);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(back.blocks()[i].kind, doc.blocks()[i].kind) << debug_quote(text);
        EXPECT_EQ(serialize_plain_text(back), text);
    }
}

TEST(Files, SaveSerialisesAndOpenDispatchesByName) {
    fs::ScratchFolder dir;
    std::filesystem::path md = dir / "doc.md";
    Document doc = Document::from_kinds(false, {heading("T"), para("x")});
    ASSERT_TRUE(save_file_atomic(md, doc, {}));
    std::ifstream in(md, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "# T\n\nx\n");

    std::filesystem::path txt = dir / "notes.TxT";
    Document plain = Document::from_kinds(true, {para("a"), para("b")});
    ASSERT_TRUE(save_file_atomic(txt, plain, {}));

    std::vector<std::string> calls;
    MarkdownReader reader;
    reader.parse_markdown = [&](std::string_view t) {
        calls.push_back("md:" + std::string(t));
        return Document::from_kinds(false, {});
    };
    reader.parse_plain_text = [&](std::string_view t) {
        calls.push_back("txt:" + std::string(t));
        return Document::from_kinds(true, {});
    };
    ASSERT_TRUE(open_file(md, reader));
    ASSERT_TRUE(open_file(txt, reader));
    EXPECT_EQ(calls, (std::vector<std::string>{"md:# T\n\nx\n", "txt:a\nb"}));

    EXPECT_EQ(save_file_atomic("/", doc, {}).error().text, "not a file path");
    EXPECT_EQ(open_file(dir.path(), reader).error().text, "not a regular file");
    std::ofstream(dir / "bad.md", std::ios::binary) << "\xFF";
    EXPECT_EQ(open_file(dir / "bad.md", reader).error().text, "file is not valid UTF-8");
}

}  // namespace
}  // namespace morv
