// Files to documents: byte-order marks, line endings, front matter, gaps and the tail, and
// plain-text documents.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

// The gap is the text kept between a block and what precedes it. Only an origin of Start or After
// carries one, so a detached block gives a marker that no expected gap here equals. Without the
// marker it would look like a block with an empty gap.
std::string gap_of(const Block& block) {
    if (const auto* s = block.origin.as<SourceOrigin::Start>())
        return s->gap;
    if (const auto* a = block.origin.as<SourceOrigin::After>())
        return a->gap;
    return "<detached>";
}

// Unlike gap_of, this takes only an After origin as a tail. An empty result therefore means a tail
// that exists and is empty, which the marker keeps apart from no tail.
std::string tail_of(const Document& d) {
    const auto* a = d.tail().as<SourceOrigin::After>();
    return a ? a->gap : "<detached>";
}

// The source is compared whole, so a raw block that gained or lost a line feed at either end
// fails.
bool is_raw(const BlockKind& kind, std::string_view source) {
    const auto* e = kind.as<BlockKind::FencedEmbed>();
    return e && e->kind == "raw-markdown" && e->source == source;
}

BlockKind paragraph(std::string text) { return BlockKind::Paragraph{RichText::plain(std::move(text))}; }

TEST(Document, CrLfFileIsRememberedAndKeepsNoCarriageReturns) {
    // The stored source and gaps hold plain line feeds, and only the crlf flag remembers the
    // file's style. The break between b and c stays a line feed in the source but reads as a space
    // in the paragraph's text.
    Document d = parse_markdown("# A\r\n\r\nb\r\nc\r\n");
    EXPECT_TRUE(d.crlf());
    ASSERT_EQ(d.blocks().size(), 2u);
    EXPECT_EQ(d.blocks()[0].source, "# A");
    EXPECT_EQ(gap_of(d.blocks()[1]), "\n\n");
    EXPECT_EQ(d.blocks()[1].source, "b\nc");
    EXPECT_EQ(d.blocks()[1].kind, paragraph("b c"));
    EXPECT_EQ(tail_of(d), "\n");
}

TEST(Document, MixedLineEndingsKeepTheFilesOwnBytes) {
    // Four of the breaks are CRLF and two are bare line feeds, yet the flag stays off. A majority
    // is not enough here, unlike in parse_plain_text, and with the flag off the sources and gaps
    // must carry the exact bytes.
    Document d = parse_markdown("a\r\nb\n\nc\rd\r\n\r\n# e\r\n");
    EXPECT_FALSE(d.crlf());
    ASSERT_EQ(d.blocks().size(), 3u);
    EXPECT_EQ(d.blocks()[0].source, "a\r\nb");
    EXPECT_EQ(d.blocks()[0].kind, paragraph("a b"));
    EXPECT_EQ(gap_of(d.blocks()[1]), "\n\n");
    // A lone carriage return does not end the block, so c and d share one source.
    EXPECT_EQ(d.blocks()[1].source, "c\rd");
    EXPECT_EQ(gap_of(d.blocks()[2]), "\r\n\r\n");
    EXPECT_EQ(d.blocks()[2].source, "# e");
    EXPECT_EQ(tail_of(d), "\r\n");
}

// Kept sources outlive the text they were read from and the document that read them, in its
// copies and in blocks taken out of it: each holds the file's text it needs.
TEST(Document, KeptSourcesOutliveTheTextAndTheDocument) {
    std::optional<Document> copy;
    std::vector<Block> taken;
    {
        std::string file = "# One\n\npara *two*\r\n\n- three\n";
        Document d = parse_markdown(file);
        // Overwriting the string with text of the same length spoils the characters the parser was
        // given, so a source that merely pointed into this string would read as x's below.
        file.assign(file.size(), 'x');
        copy = d;
        taken.assign(d.blocks().begin(), d.blocks().end());
    }
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].source, "# One");
    EXPECT_EQ(taken[1].source, "para *two*");
    EXPECT_EQ(taken[2].source, "- three");
    EXPECT_EQ(copy->blocks()[1].source, "para *two*");
    // The copy has to give back the mixed endings too: the gap before the list is a CRLF followed
    // by a bare line feed.
    EXPECT_EQ(serialize_markdown(*copy), "# One\n\npara *two*\r\n\n- three\n");
}

TEST(Document, ByteOrderMark) {
    Document d = parse_markdown("\xEF\xBB\xBFtext\n");
    EXPECT_TRUE(d.bom());
    // The mark lives only in the bom flag. It must appear in neither the first gap nor the first
    // source, or writing the document could repeat it.
    EXPECT_EQ(gap_of(d.blocks()[0]), "");
    EXPECT_EQ(d.blocks()[0].source, "text");
    // Fewer than three bytes never begin with a mark.
    EXPECT_FALSE(parse_markdown("\xEF\xBB").bom());
    EXPECT_FALSE(parse_markdown("a\n").bom());
}

TEST(Document, FrontMatterIsRawMarkdownAndTheBlankLineIsTheNextGap) {
    Document d = parse_markdown("---\ntitle: x\n---\n\n# H\n");
    ASSERT_EQ(d.blocks().size(), 2u);
    EXPECT_TRUE(is_raw(d.blocks()[0].kind, "---\ntitle: x\n---"));
    EXPECT_EQ(d.blocks()[0].source, "---\ntitle: x\n---");
    // The block's source stops before the closing line's line feed, so that line feed and the
    // blank line together form the next gap.
    EXPECT_EQ(gap_of(d.blocks()[1]), "\n\n");
    EXPECT_TRUE(d.blocks()[1].kind.is<BlockKind::Heading>());
}

TEST(Document, FrontMatterTest) {
    struct Case {
        std::string_view text;
        // The offset just past the closing line, including its line feed if it has one; nullopt
        // when the text does not open with front matter. In the first case 4 bytes of opener, 5 of
        // content and 4 of closer give 13. The third case has 4, 6 and 3, with no line feed to
        // count, and gives 13 as well.
        std::optional<std::size_t> end;
    };
    const Case cases[] = {
        {"---\na: b\n---\nrest", 13},
        {"---\n\na: b\n---\n", std::nullopt},     // a blank line first: a thematic break
        {"+++\na = 1\n+++", 13},                  // closed by a last line without a line feed
        {"---\na: b\n...\n", 13},                 // "..." closes "---"
        {"+++\na = 1\n...\n", std::nullopt},      // but not "+++"
        {"---\n---\nx\n", std::nullopt},          // the first line never closes
        {"---\na\n\n---\n", std::nullopt},        // a blank line inside ends the test
        {"---\na: b\n---  \nrest", 15},           // trailing blanks on the closer
        {"---\na: b\n", std::nullopt},            // never closed
        {"--- \na\n---\n", std::nullopt},         // the opener is exactly "---" and a line feed
        {"text\n---\na\n---\n", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(front_matter_end(c.text), c.end) << debug_quote(c.text);
}

TEST(Document, FrontMatterClosedAtTheEndWithoutLineFeed) {
    Document d = parse_markdown("+++\na = 1\n+++");
    ASSERT_EQ(d.blocks().size(), 1u);
    EXPECT_TRUE(is_raw(d.blocks()[0].kind, "+++\na = 1\n+++"));
    // The tail is attached and empty here, since nothing follows the closer.
    EXPECT_EQ(tail_of(d), "");
}

TEST(Document, TopLevelLinkDefinitionIsRawMarkdown) {
    Document d = parse_markdown("[a]: /url\n\nSee [a].\n");
    ASSERT_EQ(d.blocks().size(), 2u);
    EXPECT_TRUE(is_raw(d.blocks()[0].kind, "[a]: /url"));
    EXPECT_EQ(gap_of(d.blocks()[1]), "\n\n");
    const auto* p = d.blocks()[1].kind.as<BlockKind::Paragraph>();
    ASSERT_NE(p, nullptr);
    // Run 0 is the text before the link, so the link is run 1. Its destination shows that a
    // definition kept as a raw block still resolves references.
    EXPECT_EQ(p->text.runs[1].link, "/url");
}

TEST(Document, GapsTrailingBlanksAndTail) {
    Document d = parse_markdown("one   \n\n\n\ntwo\n");
    ASSERT_EQ(d.blocks().size(), 2u);
    EXPECT_EQ(d.blocks()[0].source, "one   ");
    // Trailing spaces belong to the block's source, not to the gap. The gap is the line feed that
    // ends the first line plus three blank lines.
    EXPECT_EQ(gap_of(d.blocks()[1]), "\n\n\n\n");
    EXPECT_EQ(tail_of(d), "\n");
}

TEST(Document, EmptyAndBlankTexts) {
    Document empty = parse_markdown("");
    // A document read from nothing still has one block, an empty paragraph, so code that looks at
    // the first block finds one.
    ASSERT_EQ(empty.blocks().size(), 1u);
    EXPECT_EQ(empty.blocks()[0].kind, BlockKind::Paragraph{});
    EXPECT_EQ(empty.blocks()[0].source, "");
    EXPECT_TRUE(empty.tail().is<SourceOrigin::Detached>());

    Document blank = parse_markdown("\n  \n\n");
    ASSERT_EQ(blank.blocks().size(), 1u);
    EXPECT_EQ(blank.blocks()[0].kind, BlockKind::Paragraph{});
    // With no content to separate, the whole blank text becomes the paragraph's source instead of
    // being split into gap and tail.
    EXPECT_EQ(blank.blocks()[0].source, "\n  \n\n");
}

TEST(Document, ParagraphWithoutRunsLeavesItsTextToTheGapRule) {
    // A lone character reference to a space reads as no text; its line is kept as raw Markdown.
    Document d = parse_markdown("a\n\n&#32;\n\nb\n");
    ASSERT_EQ(d.blocks().size(), 3u);
    EXPECT_TRUE(is_raw(d.blocks()[1].kind, "&#32;"));
}

TEST(Document, IllFormedUtf8IsRepaired) {
    Document d = parse_markdown("a\xFF b\n");
    // A stray byte becomes U+FFFD, and the invariants are checked on the repaired document.
    d.assert_invariants();
    EXPECT_EQ(d.blocks()[0].kind, paragraph("a\xEF\xBF\xBD b"));
    // Here the text ends on a lead byte whose continuation is missing, so the repair must also
    // work at the very end of the input.
    Document plain = parse_plain_text("x\xC3");
    EXPECT_EQ(plain.blocks()[0].kind, paragraph("x\xEF\xBF\xBD"));
}

TEST(PlainText, LinesBecomeParagraphsWithTheirBreaksAsGaps) {
    // Only CRLF and a bare line feed split lines in plain text; the lone carriage return stays
    // inside the third paragraph. The final line feed opens a fourth, empty paragraph, so the
    // text's last break is held as a gap, not as a tail.
    Document d = parse_plain_text("one\r\ntwo\nthree\rstill three\n");
    d.assert_invariants();
    EXPECT_TRUE(d.plain());
    ASSERT_EQ(d.blocks().size(), 4u);
    EXPECT_EQ(d.blocks()[0].kind, paragraph("one"));
    EXPECT_EQ(d.blocks()[2].kind, paragraph("three\rstill three"));
    EXPECT_EQ(d.blocks()[3].kind, BlockKind::Paragraph{});
    // No break comes before the first line, so its block has no origin to take a gap from.
    EXPECT_TRUE(d.blocks()[0].origin.is<SourceOrigin::Detached>());
    EXPECT_EQ(gap_of(d.blocks()[1]), "\r\n");
    EXPECT_EQ(gap_of(d.blocks()[2]), "\n");
    EXPECT_EQ(gap_of(d.blocks()[3]), "\n");
    // Plain-text blocks carry no Markdown source; their content is in the kind alone.
    for (const Block& b : d.blocks())
        EXPECT_FALSE(b.source.has_value());
}

TEST(PlainText, CrLfOnlyByMajority) {
    // One CRLF against one bare line feed is a tie, and a tie leaves the flag off.
    Document tie = parse_plain_text("a\r\nb\nc");
    ASSERT_EQ(tie.blocks().size(), 3u);
    EXPECT_FALSE(tie.crlf());
    // The break at the end counts as well: without it the single CRLF would be the only break,
    // with it the count is one to one. Two against one, as in the last check, turns the flag on.
    Document ends_in_break = parse_plain_text("a\r\nb\n");
    ASSERT_EQ(ends_in_break.blocks().size(), 3u);
    EXPECT_EQ(ends_in_break.blocks()[2].kind, BlockKind::Paragraph{});
    EXPECT_FALSE(ends_in_break.crlf());
    EXPECT_TRUE(parse_plain_text("a\r\nb\r\nc\n").crlf());
}

TEST(PlainText, EmptyTextAndByteOrderMark) {
    Document empty = parse_plain_text("");
    ASSERT_EQ(empty.blocks().size(), 1u);
    EXPECT_EQ(empty.blocks()[0].kind, BlockKind::Paragraph{});
    Document marked = parse_plain_text("\xEF\xBB\xBFx");
    EXPECT_TRUE(marked.bom());
    // The mark is removed before the text is split, so it does not become part of the first
    // paragraph.
    EXPECT_EQ(marked.blocks()[0].kind, paragraph("x"));
}

}  // namespace
}  // namespace morv
