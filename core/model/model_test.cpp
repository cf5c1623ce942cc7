// Document: construction, block insertion and removal, lookups, image path rewriting, the
// outline, and the invariant checks (including seeded random edit sequences).
#include "core/model/document.hpp"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "core/model/testing/document_internals.hpp"

#include "core/model/sanitize.hpp"
#include "core/model/testing/print.hpp"
#include "core/model/testing/random_kinds.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

using K = BlockKind;
using S = SubTarget;

// An empty string gives a text with no runs, because RichText::plain adds a run only for text that
// is not empty.
RichText t(std::string s) { return RichText::plain(std::move(s)); }

// Gives one string for each block, in document order. A block that is not a paragraph shows up as
// its kind name in angle brackets, so it makes a list comparison fail with a readable value
// instead of dropping out of the list.
std::vector<std::string> paragraph_texts(const Document& doc) {
    std::vector<std::string> out;
    for (const Block& b : doc.blocks())
        out.push_back(b.kind.as<K::Paragraph>() ? b.kind.as<K::Paragraph>()->text.text() : "<" + std::string(b.kind.name()) + ">");
    return out;
}

// Reads the raw numbers so that a test can compare the order and the numbering of the blocks in
// one assertion.
std::vector<std::uint64_t> ids(const Document& doc) {
    std::vector<std::uint64_t> out;
    for (const Block& b : doc.blocks())
        out.push_back(b.id.value);
    return out;
}

// Builds a block that stands outside the document, with a sanitised kind, no source text and a
// detached origin. The id is taken from the document here, so its counter moves on even before the
// block is inserted, and ids follow the order of these calls.
Block new_block(Document& doc, BlockKind kind) {
    return Block{K::sanitized(std::move(kind)), std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()};
}

// A document needs at least one block, so an empty list of kinds still yields a paragraph. It
// takes id 1, which leaves 2 as the next id, and building the document does not count as a
// revision.
TEST(Document, EmptyKindListGivesOneEmptyParagraph) {
    for (bool plain : {false, true}) {
        Document doc = Document::from_kinds(plain, {});
        ASSERT_EQ(doc.blocks().size(), 1u);
        EXPECT_EQ(doc.blocks()[0].kind, K(K::Paragraph{}));
        EXPECT_EQ(doc.blocks()[0].id, BlockId{1});
        EXPECT_EQ(doc.next_id(), 2u);
        EXPECT_EQ(doc.revision(), 0u);
        EXPECT_TRUE(doc.tail().is<SourceOrigin::Detached>());
        doc.assert_invariants();
    }
}

// All three kinds change on the way in: heading level 9 is brought down to 6, the list without
// items gets one field, and the code block marked "chart" becomes an embed. Ids run from 1 in list
// order.
TEST(Document, FromKindsSanitisesAndNumbers) {
    Document doc = Document::from_kinds(false, {K::Heading{9, t("a")}, K::BulletList{}, K::CodeBlock{"chart", "x"}});
    EXPECT_EQ(ids(doc), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(doc.next_id(), 4u);
    EXPECT_EQ(doc.blocks()[0].kind.as<K::Heading>()->level, 6);
    EXPECT_EQ(doc.blocks()[1].kind.field_count(), 1u);
    EXPECT_TRUE(doc.blocks()[2].kind.is<K::FencedEmbed>());
    for (const Block& b : doc.blocks()) {
        EXPECT_FALSE(b.source);
        EXPECT_TRUE(b.origin.is<SourceOrigin::Detached>());
    }
    doc.assert_invariants();
}

// In a plain document the fields are cut at their line breaks, in field order, and a kind without
// a text field still gives one empty line. "x\n" gives "x" and "", as the break at its end opens a
// second line. The image and the math block also give an empty line, so alt text and formula are
// not carried over.
TEST(Document, PlainDocumentsSplitFieldsIntoLines) {
    struct Case {
        const char* name;
        std::vector<BlockKind> kinds;
        std::vector<std::string> lines;
    } cases[] = {
        {"heading with a break", {K::Heading{1, t("A\nB")}}, {"A", "B"}},
        {"code with a trailing break", {K::CodeBlock{"", "x\n"}}, {"x", ""}},
        {"image", {K::Image{"a.png", "alt", ""}}, {""}},
        {"break", {K::ThematicBreak{}}, {""}},
        {"math", {K::MathBlock{"x"}}, {""}},
        {"list items", {K::BulletList{{ListItem{0, t("a")}, ListItem{1, t("b\nc")}}}}, {"a", "b", "c"}},
        {"styles and atoms spelled out",
         {K::Paragraph{RichText::from_runs({InlineRun{"x", MarkSet(MarkSet::BOLD), "u", {}},
                                            InlineRun::of_atom(FootnoteRef{"1", "1"})})}},
         {"x[^1]"}},
        {"table cells in order", {K::Table{TableData{{ColumnAlign::None, ColumnAlign::None}, {t("h1"), t("h2")}, {{t("c1"), t("c2")}}}}},
         {"h1", "h2", "c1", "c2"}},
        {"column-less table has no fields", {K::Table{}}, {""}},
        {"container body, then its notes", {K::FootnoteContainer{"s", {FootnoteDef::make("n", {K::Paragraph{t("p")}})}}}, {"", "p"}},
    };
    for (const Case& c : cases) {
        Document doc = Document::from_kinds(true, c.kinds);
        EXPECT_EQ(paragraph_texts(doc), c.lines) << c.name;
        // No run may keep a mark, a link or an atom: the bold, linked "x" and the footnote
        // reference after it come out as the bare text "x[^1]".
        for (const Block& b : doc.blocks())
            for (const InlineRun& r : b.kind.as<K::Paragraph>()->text.runs)
                EXPECT_TRUE(r.marks.empty() && !r.link && !r.atom) << c.name;
        doc.assert_invariants();
        EXPECT_TRUE(doc.notes().empty()) << "plain documents have no footnotes: " << c.name;
    }
}

// Each pair holds a block's source text and the gap in front of it, and the last argument is the
// gap after the final block. Together they cover the whole parsed text.
TEST(Document, FromParsedBlocks) {
    std::vector<std::pair<KeptText, BlockKind>> parsed;
    parsed.emplace_back(KeptText{"# A", "\n"}, K::Heading{1, t("A")});
    parsed.emplace_back(KeptText{"b", "\n\n"}, K::Paragraph{t("b")});
    Document doc = Document::from_parsed_blocks(std::move(parsed), "\n");
    ASSERT_EQ(doc.blocks().size(), 2u);
    EXPECT_EQ(doc.blocks()[0].source, "# A");
    // The first gap goes into Start because no block precedes it. The second is tied to block 1 by
    // id, and the tail is tied to block 2 in the same way.
    EXPECT_EQ(doc.blocks()[0].origin, SourceOrigin(SourceOrigin::Start{"\n"}));
    EXPECT_EQ(doc.blocks()[1].origin, SourceOrigin(SourceOrigin::After{BlockId{1}, "\n\n"}));
    EXPECT_EQ(doc.tail(), SourceOrigin(SourceOrigin::After{BlockId{2}, "\n"}));
    EXPECT_FALSE(doc.plain());
    doc.assert_invariants();

    // No blocks: the only empty paragraph keeps the whole text, so it is written back unchanged.
    Document empty = Document::from_parsed_blocks({}, "\n\n");
    ASSERT_EQ(empty.blocks().size(), 1u);
    EXPECT_EQ(empty.blocks()[0].source, "\n\n");
    EXPECT_TRUE(empty.blocks()[0].origin.is<SourceOrigin::Detached>());
    EXPECT_TRUE(empty.tail().is<SourceOrigin::Detached>());
}

// Ids 1 to 3 belong to a, b and c, and the new blocks x and y take 4 and 5. Positions shift with
// the edits while ids stay with their blocks, and the index has to follow.
TEST(Document, InsertAndRemoveKeepTheIndex) {
    Document doc = Document::from_kinds(false, {K::Paragraph{t("a")}, K::Paragraph{t("b")}, K::Paragraph{t("c")}});
    std::vector<Block> fresh;
    fresh.push_back(new_block(doc, K::Paragraph{t("x")}));
    fresh.push_back(new_block(doc, K::Paragraph{t("y")}));
    doc.insert_blocks(0, std::move(fresh));
    EXPECT_EQ(paragraph_texts(doc), (std::vector<std::string>{"x", "y", "a", "b", "c"}));
    // Two blocks went in at the front, so a moves from position 0 to 2 and c from 2 to 4.
    EXPECT_EQ(doc.index_of(BlockId{1}), 2u);
    EXPECT_EQ(doc.index_of(BlockId{3}), 4u);
    doc.assert_invariants();

    EXPECT_TRUE(doc.remove_blocks(2, 2).empty());
    // The end is exclusive: positions 1 and 2 hold y and a, which are ids 5 and 1. They come back
    // in document order, and b closes up from position 3 to 1.
    std::vector<Block> removed = doc.remove_blocks(1, 3);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].id, BlockId{5});
    EXPECT_EQ(removed[1].id, BlockId{1});
    // Looking up a removed id gives an empty result, not a failure.
    EXPECT_FALSE(doc.index_of(BlockId{1}));
    EXPECT_EQ(doc.block(BlockId{1}), nullptr);
    EXPECT_EQ(doc.index_of(BlockId{2}), 1u);
    doc.assert_invariants();

    // Ids are never reused.
    doc.remove_blocks(doc.blocks().size() - 1, doc.blocks().size());
    // The counter stands at 6 because x and y took 4 and 5. Block c, id 3, was removed just
    // before, and its number is not handed out again.
    doc.insert_blocks(doc.blocks().size(), {new_block(doc, K::Paragraph{})});
    EXPECT_EQ(doc.blocks().back().id, BlockId{6});
    doc.assert_invariants();
}

TEST(Document, Lookups) {
    Document doc = Document::from_kinds(false, {K::Paragraph{t("a")}, K::CodeBlock{"", "c"},
                                                K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{t("p")}, K::FootnoteDefinition{FootnoteDef::make("m", {})}})}});
    EXPECT_EQ(doc.field(BlockId{1}, S::body())->rich()->text(), "a");
    EXPECT_EQ(*doc.field(BlockId{2}, S::body())->plain(), "c");
    // A field that the block's kind does not have and a block id that does not exist both give an
    // empty result.
    EXPECT_FALSE(doc.field(BlockId{2}, S::list_item(0)));
    EXPECT_FALSE(doc.field(BlockId{9}, S::body()));
    // Definition addresses the block itself, while Note addresses a definition inside it by index.
    // Index 0 is m although a paragraph stands before it, so notes are counted apart from the
    // other children.
    EXPECT_EQ(doc.footnote_definition(FootnoteTarget::Definition{BlockId{3}})->label, "n");
    EXPECT_EQ(doc.footnote_definition(FootnoteTarget::Note{BlockId{3}, 0})->label, "m");
    // Three ways to miss: an index past the last nested note, a block that is not a definition,
    // and an id that no block has.
    EXPECT_EQ(doc.footnote_definition(FootnoteTarget::Note{BlockId{3}, 1}), nullptr);
    EXPECT_EQ(doc.footnote_definition(FootnoteTarget::Definition{BlockId{1}}), nullptr);
    EXPECT_EQ(doc.footnote_definition(FootnoteTarget::Definition{BlockId{42}}), nullptr);
}

// The path a.png stands in an image block, in paragraph text, in a code block and in a quote
// inside a footnote, so the test can tell which places are rewritten and which blocks count as
// changed.
TEST(Document, RewriteImagePaths) {
    // The image is run 1, after "see ", and it carries kept source text of its own, which a
    // rewrite has to drop.
    auto inline_image = [](std::string src) {
        return RichText::from_runs({InlineRun{"see ", {}, {}, {}},
                                    InlineRun::of_atom(InlineImage{std::move(src), "", "", std::string("![](kept)")})});
    };
    std::vector<std::pair<KeptText, BlockKind>> parsed;
    parsed.emplace_back(KeptText{"![](a.png)", ""}, K::Image{"a.png", "", ""});
    parsed.emplace_back(KeptText{"p", "\n\n"}, K::Paragraph{inline_image("a.png")});
    parsed.emplace_back(KeptText{"q", "\n\n"}, K::Paragraph{inline_image("b.png")});
    parsed.emplace_back(KeptText{"```\na.png\n```", "\n\n"}, K::CodeBlock{"", "a.png"});
    parsed.emplace_back(KeptText{"[^n]: x", "\n\n"},
                        K::FootnoteDefinition{FootnoteDef::make("n", {K::BlockQuote{{inline_image("a.png")}}})});
    Document doc = Document::from_parsed_blocks(std::move(parsed), "\n");

    // A pair that maps a path to itself changes nothing, so no id is returned and the revision
    // stays at 0.
    std::vector<ImagePathPair> same = {{"a.png", "a.png"}};
    EXPECT_TRUE(rewrite_image_paths(doc, same).empty());
    EXPECT_EQ(doc.revision(), 0u);

    // The first pair wins for a repeated old path, so "ignored" is not used. The b.png pair
    // changes nothing, and block 3 is therefore not reported.
    std::vector<ImagePathPair> pairs = {{"a.png", "assets/a.png"}, {"a.png", "ignored"}, {"b.png", "b.png"}};
    std::vector<BlockId> changed = rewrite_image_paths(doc, pairs);
    EXPECT_EQ(changed, (std::vector<BlockId>{BlockId{1}, BlockId{2}, BlockId{5}}));
    // One call counts as one revision, although three blocks changed.
    EXPECT_EQ(doc.revision(), 1u);
    EXPECT_EQ(doc.blocks()[0].kind.as<K::Image>()->src, "assets/a.png");
    const auto& atom = std::get<InlineImage>(*doc.blocks()[1].kind.as<K::Paragraph>()->text.runs[1].atom);
    EXPECT_EQ(atom.src, "assets/a.png");
    EXPECT_FALSE(atom.source);
    EXPECT_EQ(std::get<InlineImage>(*doc.blocks()[4].kind.rich(S::footnote_child(0))->runs[1].atom).src, "assets/a.png");
    // A changed block loses its kept source, which would still name the old path. Blocks without a
    // change keep theirs.
    EXPECT_FALSE(doc.blocks()[0].source);
    EXPECT_FALSE(doc.blocks()[1].source);
    EXPECT_EQ(doc.blocks()[2].source, "q");
    EXPECT_EQ(doc.blocks()[3].source, "```\na.png\n```");
    // The code equals the old path letter for letter but is not an image, so it stays as it is.
    EXPECT_EQ(doc.blocks()[3].kind.as<K::CodeBlock>()->code, "a.png");
}

// Outline text spells atoms out, so the bold "H" and the formula read "H$x$". The paragraph is
// skipped, and level 0 is reported as 1 because from_kinds has already sanitised it.
TEST(Document, OutlineHeadings) {
    Document doc = Document::from_kinds(false, {K::Heading{2, RichText::from_runs({InlineRun{"H", MarkSet(MarkSet::BOLD), {}, {}},
                                                                                     InlineRun::of_atom(InlineMath{"x", false})})},
                                                K::Paragraph{t("p")}, K::Heading{0, t("z")}});
    std::vector<OutlineHeading> outline = outline_headings(doc.blocks());
    EXPECT_EQ(outline, (std::vector<OutlineHeading>{{"H$x$", BlockId{1}, 2}, {"z", BlockId{3}, 1}}));
}

// EXPECT_DEATH runs its statement in a child process, so the document here still has its two
// blocks for each of the four calls.
TEST(DocumentDeathTest, BrokenPositions) {
    Document doc = Document::from_kinds(false, {K::Paragraph{}, K::Paragraph{}});
    // A reversed range and a range that ends past the two blocks fail with the same message.
    EXPECT_DEATH(doc.remove_blocks(3, 2), "removed range out of bounds");
    EXPECT_DEATH(doc.remove_blocks(1, 3), "removed range out of bounds");
    EXPECT_DEATH(doc.insert_blocks(3, {}), "insert position past the end");
    EXPECT_DEATH(DocumentInternals::refresh_block_notes(doc, BlockId{9}), "live edited block");
}

// Each case damages a sound document of two paragraphs, "p" and "q", through DocumentInternals.
// The message must match the check that fails first. For example, an entry for id 77 makes the
// index hold 3 entries for 2 blocks, so the size check reports it.
TEST(DocumentDeathTest, AssertInvariantsNamesTheFirstBrokenOne) {
    struct Case {
        const char* message;  // a regular expression
        std::function<void(Document&)> breakage;
        bool plain = false;
    } cases[] = {
        {"morv: document has no blocks", [](Document& d) { DocumentInternals::blocks(d).clear(); DocumentInternals::clear_index(d); }},
        {"index size mismatch\n  left: 3\n right: 2", [](Document& d) { DocumentInternals::set_index_entry(d, BlockId{77}, 1); }},
        {"stale index for BlockId\\(1\\)", [](Document& d) { std::swap(DocumentInternals::index_key(d, BlockId{1}), DocumentInternals::index_key(d, BlockId{2})); }},
        {"id from the future", [](Document& d) { DocumentInternals::next_id(d) = 2; }},
        {"Table\\(TableData \\{ alignments: \\[\\].* has no fields",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::Table{}; }},
        {"BulletList\\(\\[\\]\\) has no fields", [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::BulletList{}; }},
        {"list depths\n  left: \\[0, 2\\]\n right: \\[0, 1\\]",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::BulletList{{ListItem{0, {}}, ListItem{2, {}}}}; }},
        {"heading level 7", [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::Heading{7, {}}; }},
        {"heading level 0", [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::Heading{0, {}}; }},
        {"assertion failed: \\*start <= MAX_LIST_START",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::OrderedList{MAX_LIST_START + 1, {ListItem{}}}; }},
        {"header width\n  left: 1\n right: 2",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::Table{TableData{{ColumnAlign::None, ColumnAlign::None}, {RichText{}}, {}}}; }},
        {"ragged table",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::Table{TableData{{ColumnAlign::None}, {RichText{}}, {{}}}}; }},
        {"empty run or malformed atom: \\[InlineRun \\{ text: \"q\".*InlineRun \\{ text: \"\"",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind.rich_mut(S::body())->runs.push_back(InlineRun{}); }},
        {"empty run or malformed atom",
         [](Document& d) {
             // A run with an atom must hold the object replacement text, so "x" beside an atom is
             // malformed.
             DocumentInternals::blocks(d)[1].kind.rich_mut(S::body())->runs.push_back(InlineRun{"x", {}, {}, InlineAtom(InlineMath{})});
         }},
        {"adjacent runs not coalesced: \\[InlineRun \\{ text: \"a\".*InlineRun \\{ text: \"b\"",
         [](Document& d) {
             // Two neighbours with the same style should have been one run "ab". Each is fine
             // alone, so only the comparison between them can fail.
             DocumentInternals::blocks(d)[1].kind.rich_mut(S::body())->runs = {InlineRun{"a", {}, {}, {}}, InlineRun{"b", {}, {}, {}}};
         }},
        {"hard break in single-line field", [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::Heading{1, t("a\nb")}; }},
        {"hard break in single-line field",
         [](Document& d) {
             // The table sits inside a footnote definition, so this case shows that the check for
             // single-line fields also reaches nested blocks.
             DocumentInternals::blocks(d)[1].kind = K::FootnoteDefinition{FootnoteDef::make("n", {K::Table{TableData{{ColumnAlign::None}, {t("a\nb")}, {}}}})};
         }},
        {"non-paragraph in plain text", [](Document& d) { DocumentInternals::blocks(d)[1].kind = K::ThematicBreak{}; }, true},
        {"styled or multi-line plain text",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind.rich_mut(S::body())->runs[0].marks = MarkSet(MarkSet::ITALIC); }, true},
        {"styled or multi-line plain text",
         [](Document& d) { DocumentInternals::blocks(d)[1].kind.rich_mut(S::body())->runs[0].text = "a\nb"; }, true},
    };
    for (const Case& c : cases) {
        Document doc = Document::from_kinds(c.plain, {K::Paragraph{t("p")}, K::Paragraph{t("q")}});
        // Passing here first ties the later death to the breakage and not to the starting
        // document.
        doc.assert_invariants();
        c.breakage(doc);
        // Only this check runs in the child process. The damage is done in the parent, to a
        // document that lives for one case.
        EXPECT_DEATH(doc.assert_invariants(), c.message) << c.message;
    }
}

// The removed range covers only block 2, yet the call dies: block 1 still has its footnote record
// while its index entry is gone, and the message shows the failed lookup.
TEST(DocumentDeathTest, StaleFootnoteRecord) {
    Document doc = Document::from_kinds(false, {K::FootnoteDefinition{FootnoteDef::make("n", {})}, K::Paragraph{}});
    DocumentInternals::erase_index_entry(doc, BlockId{1});
    EXPECT_DEATH(doc.remove_blocks(1, 2), "no entry found for key");
}

// ---- seeded random edit sequences -----------------------------------------------------------

// The footnote records must equal what a fresh scan of every block gives, at its position.
void expect_notes_in_step(const Document& doc, std::uint64_t seed, int step) {
    // Stays empty for a plain document, so the size check below then demands that the document
    // holds no footnote records either.
    FootnoteIndex fresh;
    if (!doc.plain())
        for (std::size_t i = 0; i < doc.blocks().size(); ++i)
            fresh.rescan_block(doc.blocks()[i].id, doc.blocks()[i].kind, i);
    ASSERT_EQ(doc.notes().size(), fresh.size()) << "seed " << seed << " step " << step;
    // Gathers call ids over the whole document. They are checked only for being distinct and are
    // not compared with those of the fresh scan.
    std::set<std::uint64_t> call_ids;
    for (const Block& b : doc.blocks()) {
        const BlockNotes* have = doc.notes().record(b.id);
        const BlockNotes* want = fresh.record(b.id);
        // Both sides must agree on whether the block has a record. After that, testing one pointer
        // is enough before either is read.
        ASSERT_EQ(have == nullptr, want == nullptr) << "seed " << seed << " step " << step;
        if (!have)
            continue;
        ASSERT_EQ(have->position, want->position);
        ASSERT_EQ(have->definitions, want->definitions);
        // The sizes must match before the loop indexes both lists. A failed ASSERT returns from
        // this helper only, so the caller has to look for a fatal failure itself.
        ASSERT_EQ(have->calls.size(), want->calls.size());
        for (std::size_t i = 0; i < have->calls.size(); ++i) {
            ASSERT_EQ(have->calls[i].sub, want->calls[i].sub);
            ASSERT_EQ(have->calls[i].offset, want->calls[i].offset);
            ASSERT_EQ(have->calls[i].key, want->calls[i].key);
            ASSERT_TRUE(call_ids.insert(have->calls[i].id).second) << "call ids are unique";
        }
    }
}

// Random code point boundaries of a rich text, as an ordered pair.
std::pair<std::size_t, std::size_t> random_range(testing::RandomKinds& random, const RichText& rt) {
    std::string text = rt.text();
    std::vector<std::size_t> bounds;
    // Running up to and including the size lets a range reach the end of the text. For "aé", where
    // the second letter takes two bytes, the bounds are 0, 1 and 3.
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (utf8::is_boundary(text, i))
            bounds.push_back(i);
    std::size_t a = bounds[random.below(bounds.size())];
    std::size_t b = bounds[random.below(bounds.size())];
    return {std::min(a, b), std::max(a, b)};
}

// Keeps a replacement within what its field allows: plain documents get unstyled text, and
// single-line fields get rich text with its line breaks turned into spaces. Without this the edit
// itself would break an invariant.
RichText random_replacement(testing::RandomKinds& random, bool plain, bool single_line) {
    if (plain) {
        std::string s = random.text(false);
        return RichText::plain(std::move(s));
    }
    RichText r = random.rich();
    return single_line ? RichText::flatten_breaks(std::move(r)) : r;
}

// Starts from 1 to 5 random blocks, applies 60 random edits and checks the document after each
// one. Seed and step go into the failure messages so that a failing sequence can be run again.
void run_random_edits(std::uint64_t seed, bool plain) {
    testing::RandomKinds random(seed);
    std::vector<BlockKind> kinds(1 + random.below(5));
    for (BlockKind& k : kinds)
        k = random.kind();
    Document doc = Document::from_kinds(plain, std::move(kinds));
    doc.assert_invariants();
    for (int step = 0; step < 60; ++step) {
        // 0 replaces part of a field, 1 cuts a field down to a slice, 2 copies a slice into a new
        // block, 3 inserts blocks and 4 removes them. Operations 0 to 2 fall through to removal
        // when the block has no rich field.
        std::size_t op = random.below(5);
        std::size_t at = random.below(doc.blocks().size());
        // This reference and the field pointers taken from it may dangle once blocks are inserted
        // or removed, so the branches below finish with them before they do either.
        Block& block = DocumentInternals::blocks(doc)[at];
        std::vector<std::pair<SubTarget, FieldRef>> fields = block.kind.fields();
        std::vector<SubTarget> rich_subs;
        for (const auto& [sub, f] : fields)
            if (f.rich() && (!plain || rich_subs.empty()))
                rich_subs.push_back(sub);
        if ((op == 0 || op == 1) && !rich_subs.empty()) {
            SubTarget sub = rich_subs[random.below(rich_subs.size())];
            // Asks for the kind that directly owns the field, which matters for nested blocks: a
            // table inside a footnote still needs single-line cells.
            const BlockKind& owner = block.kind.field_kind(sub);
            bool single = owner.is<K::Heading>() || owner.is<K::Table>();
            RichText* rt = block.kind.rich_mut(sub);
            auto [from, to] = random_range(random, *rt);
            if (op == 0)
                rt->replace_range(from, to, random_replacement(random, plain, single));
            else
                *rt = rt->slice(from, to);
            ASSERT_TRUE(rt->is_normal()) << "seed " << seed << " step " << step;
            // The edit went straight into the field, past the document's own methods. The kept
            // source no longer fits the text, and the footnote record has to be rebuilt by hand or
            // the comparison at the end of the step would fail.
            block.source.reset();
            DocumentInternals::refresh_block_notes(doc, block.id);
        } else if (op == 2 && !rich_subs.empty()) {
            // A slice of a field becomes a paragraph of its own.
            const RichText* rt = block.kind.rich(rich_subs[0]);
            auto [from, to] = random_range(random, *rt);
            RichText piece = rt->slice(from, to);
            if (plain)
                piece = RichText::plain(piece.text());
            std::vector<Block> fresh;
            fresh.push_back(new_block(doc, K::Paragraph{std::move(piece)}));
            // Adding 0 or 1 puts the new paragraph just before or just after the block it was
            // copied from.
            doc.insert_blocks(at + random.below(2), std::move(fresh));
        } else if (op == 3) {
            std::vector<Block> fresh(1 + random.below(3));
            for (Block& b : fresh)
                b = new_block(doc, plain ? K(K::Paragraph{RichText::plain(random.text(false))}) : random.kind());
            // The extra 1 makes the end of the document a possible position too.
            doc.insert_blocks(random.below(doc.blocks().size() + 1), std::move(fresh));
        } else {
            std::size_t start = random.below(doc.blocks().size());
            // The end can be anything from the start up to the block count. With 4 blocks and
            // start 1 it is 1 to 4, so empty ranges and removal of the whole document both occur.
            std::size_t end = start + random.below(doc.blocks().size() - start + 1);
            std::vector<Block> removed = doc.remove_blocks(start, end);
            ASSERT_EQ(removed.size(), end - start);
            if (doc.blocks().empty())
                doc.insert_blocks(0, {new_block(doc, K::Paragraph{})});
        }
        doc.assert_invariants();
        expect_notes_in_step(doc, seed, step);
        // Stops at the first bad step, as later steps would only report the same damage again.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// 500 seeds with 60 steps each, so up to 30000 checked edits.
TEST(Document, InvariantsHoldAfterRandomEdits) {
    for (std::uint64_t seed = 1; seed <= 500; ++seed) {
        run_random_edits(seed, false);
        if (HasFatalFailure())
            return;
    }
}

TEST(Document, InvariantsHoldAfterRandomPlainEdits) {
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        run_random_edits(seed, true);
        if (HasFatalFailure())
            return;
    }
}

// Here the list may be empty, which covers the paragraph that is added by default. The kinds are
// not moved, so the styled and the plain document are built from the same list.
TEST(Document, RandomKindsMakeSoundDocuments) {
    for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
        testing::RandomKinds random(seed);
        std::vector<BlockKind> kinds(random.below(6));
        for (BlockKind& k : kinds)
            k = random.kind();
        Document::from_kinds(false, kinds).assert_invariants();
        Document::from_kinds(true, kinds).assert_invariants();
    }
}

}  // namespace
}  // namespace morv
