// Find over documents: folding, atoms, the order of hits and the fields that are searched.
#include "core/search/search.hpp"

#include <gtest/gtest.h>

#include "core/model/testing/builders.hpp"

#include <ostream>
#include <random>

#include "core/model/label.hpp"
#include "core/model/document.hpp"
#include "core/model/testing/print.hpp"
#include "core/model/testing/random_kinds.hpp"
#include "platform/unicode/search_fold.hpp"

namespace morv::search {

inline void PrintTo(const SearchMatch& m, std::ostream* os) {
    *os << "{" << m.block.value << ", " << debug_string(m.sub) << ", " << m.range.start << ".." << m.range.end << "}";
}

namespace {

using namespace morv::testing;

using K = BlockKind;
using S = SubTarget;

using morv::testing::para;
BlockKind para(std::string s) { return para({text(std::move(s))}); }
SearchMatch hit(std::uint64_t block, S sub, std::size_t start, std::size_t end) {
    return SearchMatch{BlockId{block}, sub, MatchRange{start, end}};
}
std::vector<SearchMatch> find(const Document& doc, std::string_view query, bool case_sensitive = false) {
    return search(doc, query, case_sensitive);
}

TEST(Search, SharpSAndDoubleS) {
    Document doc = Document::from_kinds(false, {para("Straße"), para("STRASSE"), para("strasse")});
    EXPECT_EQ(find(doc, "ss"), (std::vector<SearchMatch>{hit(1, S::body(), 4, 6), hit(2, S::body(), 4, 6),
                                                          hit(3, S::body(), 4, 6)}));
    EXPECT_EQ(find(doc, "ß"), find(doc, "ss"));
    EXPECT_EQ(find(doc, "STRASSE"), (std::vector<SearchMatch>{hit(1, S::body(), 0, 7), hit(2, S::body(), 0, 7),
                                                               hit(3, S::body(), 0, 7)}));
    // Half of the ß's expansion is no hit.
    Document one = Document::from_kinds(false, {para("aßa")});
    EXPECT_TRUE(find(one, "as").empty());
    EXPECT_EQ(find(one, "ssa"), (std::vector<SearchMatch>{hit(1, S::body(), 1, 4)}));
    // Case-sensitive search takes the bytes as they are.
    EXPECT_EQ(find(doc, "ss", true), (std::vector<SearchMatch>{hit(3, S::body(), 4, 6)}));
    EXPECT_EQ(find(doc, "SS", true), (std::vector<SearchMatch>{hit(2, S::body(), 4, 6)}));
}

TEST(Search, FinalSigmaAndOtherFolds) {
    Document doc = Document::from_kinds(false, {para("ΟΔΟΣ οδος")});
    std::vector<SearchMatch> hits = find(doc, "οδοσ");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].range, (MatchRange{0, 8}));
    EXPECT_EQ(hits[1].range, (MatchRange{9, 17}));
}

TEST(Search, HitsNeverSplitAGraphemeCluster) {
    Document doc = Document::from_kinds(false, {para("cafe\xCC\x81 cafe")});  // café with a combining accent
    EXPECT_EQ(find(doc, "cafe"), (std::vector<SearchMatch>{hit(1, S::body(), 7, 11)}));
    EXPECT_EQ(find(doc, "cafe\xCC\x81"), (std::vector<SearchMatch>{hit(1, S::body(), 0, 6)}));
    EXPECT_TRUE(find(doc, "\xCC\x81").empty());
    // CR LF is one cluster: a hit may not end between the two, nor begin there.
    Document code = Document::from_kinds(false, {BlockKind::fenced("", "a\r\nb\r\n")});
    EXPECT_TRUE(find(code, "a\r").empty());
    EXPECT_TRUE(find(code, "\nb").empty());
    EXPECT_EQ(find(code, "a\r\n"), (std::vector<SearchMatch>{hit(1, S::body(), 0, 3)}));
    // Several runs, each hit checked on both sides across the runs' seams.
    Document runs = Document::from_kinds(false, {para({text("xa"), InlineRun{"\xCC\x81y", MarkSet(MarkSet::BOLD), {}, {}}, text("za")})});
    EXPECT_EQ(find(runs, "a"), (std::vector<SearchMatch>{hit(1, S::body(), 6, 7)}));
}

TEST(Search, AtomsAreFoundAsTheyAreSpelled) {
    Document doc = Document::from_kinds(
        false, {para({text("x"), call("aa"), text("y")}),
                para({text("m "), InlineRun::of_atom(InlineMath{"x^2", false}), text(" end")}),
                para({InlineRun::of_atom(InlineImage{"p/cat.png", "", "", std::nullopt}), text("ß")}),
                K::MathBlock{"E = mc^2"}, def("aa", {})});
    // The label, or the brackets around it, cover the call's three bytes.
    EXPECT_EQ(find(doc, "[^aa]"), (std::vector<SearchMatch>{hit(1, S::body(), 1, 4)}));
    EXPECT_EQ(find(doc, "^a"), (std::vector<SearchMatch>{hit(1, S::body(), 1, 4)}));
    // Two occurrences inside one call count once.
    EXPECT_EQ(find(doc, "a"), (std::vector<SearchMatch>{hit(1, S::body(), 1, 4), hit(3, S::body(), 0, 3)}));
    // A hit from text into an atom ends after it; one from an atom into text starts at it.
    EXPECT_EQ(find(doc, "x[^"), (std::vector<SearchMatch>{hit(1, S::body(), 0, 4)}));
    EXPECT_EQ(find(doc, "]y"), (std::vector<SearchMatch>{hit(1, S::body(), 1, 5)}));
    // Text after an atom maps back across the spelling's length.
    EXPECT_EQ(find(doc, "end"), (std::vector<SearchMatch>{hit(2, S::body(), 6, 9)}));
    EXPECT_EQ(find(doc, "x^2"), (std::vector<SearchMatch>{hit(2, S::body(), 2, 5)}));
    // An image reads as its label; non-ASCII text after it still maps back.
    EXPECT_EQ(find(doc, "cat.png"), (std::vector<SearchMatch>{hit(3, S::body(), 0, 3)}));
    EXPECT_EQ(find(doc, "ss"), (std::vector<SearchMatch>{hit(3, S::body(), 3, 5)}));
    // A display-math block matches as a whole.
    EXPECT_EQ(find(doc, "mc^2"), (std::vector<SearchMatch>{hit(4, S::body(), 0, 0)}));
    EXPECT_EQ(find(doc, "$$e ="), (std::vector<SearchMatch>{hit(4, S::body(), 0, 0)}));
    EXPECT_EQ(find(doc, "mc^2", true).size(), 1u);
    EXPECT_TRUE(find(doc, "MC^2", true).empty());
}

TEST(Search, OccurrencesDoNotOverlap) {
    Document doc = Document::from_kinds(false, {para("aaaa"), para("aaaaa")});
    EXPECT_EQ(find(doc, "aa"), (std::vector<SearchMatch>{hit(1, S::body(), 0, 2), hit(1, S::body(), 2, 4),
                                                          hit(2, S::body(), 0, 2), hit(2, S::body(), 2, 4)}));
}

TEST(Search, FootnotesComeLastInNumberOrder) {
    Document doc = Document::from_kinds(
        false, {def("1", {para("z one")}),                                                   // 1
                para({text("z "), call("2"), call("1"), call("n")}),                          // 2
                def("3", {para("z never called")}),                                          // 3
                def("2", {K::BulletList{{ListItem{0, rich({text("a")})}, ListItem{0, rich({text("z")})}}}}),  // 4
                K::FootnoteContainer{"", {FootnoteDef::make("n", {para("z nested")})}},      // 5
                para("z after")});                                                           // 6
    EXPECT_EQ(find(doc, "z"), (std::vector<SearchMatch>{
                                  hit(2, S::body(), 0, 1), hit(6, S::body(), 0, 1),
                                  hit(4, S::footnote_child(1), 0, 1),     // [^2], number 1
                                  hit(1, S::footnote_child(0), 0, 1),     // [^1], number 2
                                  hit(5, S::nested_footnote(0, 0), 0, 1), // [^n], number 3
                                  hit(3, S::footnote_child(0), 0, 1),     // never called
                              }));
}

TEST(Search, FieldsInReadingOrderAndTextlessBlocks) {
    TableData table = TableData::empty(2, 2);
    table.header[1] = rich({text("q head")});
    table.rows[0][0] = rich({text("q cell")});
    Document doc = Document::from_kinds(
        false, {K::Table{table}, K::BlockQuote{{rich({text("q1")}), rich({text("q2")})}},
                K::CodeBlock{"q", "let q = 1;\nq"}, K::ThematicBreak{}, K::Image{"q.png", "q", "q"},
                K::FencedEmbed{"chart bar", "q q"}, K::Heading{1, rich({text("Q")})}});
    EXPECT_EQ(find(doc, "q"), (std::vector<SearchMatch>{
                                  hit(1, S::table_cell(0, 1), 0, 1), hit(1, S::table_cell(1, 0), 0, 1),
                                  hit(2, S::quote_paragraph(0), 0, 1), hit(2, S::quote_paragraph(1), 0, 1),
                                  hit(3, S::body(), 4, 5), hit(3, S::body(), 11, 12), hit(7, S::body(), 0, 1)}));
}

TEST(Search, EmptyQueryAndNoMatch) {
    Document doc = Document::from_kinds(false, {para("anything"), K::MathBlock{""}});
    EXPECT_TRUE(find(doc, "").empty());
    EXPECT_TRUE(find(doc, "", true).empty());
    EXPECT_TRUE(find(doc, "nothing here").empty());
    Document empty = Document::from_kinds(false, {});
    EXPECT_TRUE(find(empty, "a").empty());
    // Ill-formed bytes in a query or a text are searched as they are, without a crash.
    Document bad = Document::from_kinds(false, {para("a\xFF" "b\xC3")});
    EXPECT_EQ(find(bad, "a", true).size(), 1u);
    (void)find(bad, "\xFF");
    (void)find(bad, "\xC3");
}

// Over random documents: every hit lies in its field on grapheme boundaries, hits in one field
// go left to right without overlap, body hits come before footnote hits, and a case-sensitive
// hit outside atoms spells the query.
// Hits next to characters on both sides of U+0300, joiners, prepends, CR LF and ill-formed bytes,
// in one run and across runs: exactly the query's occurrences whose two ends the segmenter
// finds on cluster boundaries.
TEST(Search, HitsKeptExactlyWhereTheSegmenterFindsBoundaries) {
    const std::vector<std::string> pieces = {
        "a", "e", "E", " ", "\r", "\n", "\xC3\xA9", "\xCB\xBF", "\xCC\x80", "\xCD\xAF", "\xC2\xA9",
        "\xC2\xAD", "\xC2\x85", "\xD8\x80", "\xE2\x80\x8D", "\xF0\x9F\x98\x80", "\xE0\xA4\x95\xE0\xA5\x8D",
        "\xFF", "\xC3", "\xA9", "\xE1\x84\x80", "\xE1\x85\xA1", "\xC3\x9F"};
    const char* queries[] = {"e", "a", "ae", "\xC3\xA9", "ss", "\r"};
    std::mt19937 rng(300);
    for (int round = 0; round < 4000; ++round) {
        std::vector<InlineRun> runs;
        for (std::size_t r = 1 + (round % 3 == 0 ? rng() % 3 : 0); r > 0; --r) {
            std::string s;
            for (std::size_t i = rng() % 12; i > 0; --i)
                s += pieces[rng() % pieces.size()];
            runs.push_back(InlineRun{s, MarkSet(r % 2 ? MarkSet::BOLD : 0), {}, {}});
        }
        Document doc = Document::from_kinds(false, {para(std::vector<InlineRun>(runs))});
        const FieldRef f = *doc.blocks().front().kind.field(S::body());
        const std::string text = f.text();
        for (const char* query : queries)
            for (bool case_sensitive : {false, true}) {
                std::vector<SearchMatch> want;
                for (const unicode::ByteRange& r : unicode::SearchQuery(query, case_sensitive).find_all(text))
                    if (f.is_grapheme_boundary(r.start) && f.is_grapheme_boundary(r.end))
                        want.push_back(SearchMatch{doc.blocks().front().id, S::body(), MatchRange{r.start, r.end}});
                ASSERT_EQ(find(doc, query, case_sensitive), want) << "query \"" << query << "\" in \"" << text << "\"";
            }
    }
}

// One-letter queries over texts longer than a scan block, with the characters whose whole fold is
// one ASCII letter (Kelvin sign, long s, dotless i) and marks after the letter: exactly the
// occurrences the segmenter keeps, in one run and across runs, starting past earlier matches.
TEST(Search, OneByteQueriesOverLongTextsKeepExactlyTheBoundaryHits) {
    const std::vector<std::string> pieces = {
        "e", "E", "k", "K", "s", "i", "x", " ", "\r\n", "\xE2\x84\xAA", "\xC5\xBF", "\xC4\xB1", "\xCC\x81",
        "\xC3\xA9", "\xE2\x80\x8D", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xE1\x84\x80", "abcdefghijklmnop"};
    const char* queries[] = {"e", "k", "K", "s", "i", "1", " "};
    std::mt19937 rng(301);
    for (int round = 0; round < 3000; ++round) {
        std::vector<InlineRun> runs;
        for (std::size_t r = 1 + (round % 4 == 0 ? rng() % 3 : 0); r > 0; --r) {
            std::string s;
            for (std::size_t i = rng() % 40; i > 0; --i)
                s += pieces[rng() % pieces.size()];
            runs.push_back(InlineRun{s, MarkSet(r % 2 ? MarkSet::ITALIC : 0), {}, {}});
        }
        Document doc = Document::from_kinds(false, {para(std::vector<InlineRun>(runs)), K::CodeBlock{"", runs[0].text}});
        for (const char* query : queries)
            for (bool case_sensitive : {false, true}) {
                std::vector<SearchMatch> want;
                for (const Block& block : doc.blocks()) {
                    const FieldRef f = *block.kind.field(S::body());
                    const std::string text = f.text();
                    for (const unicode::ByteRange& r : unicode::SearchQuery(query, case_sensitive).find_all(text))
                        if (f.is_grapheme_boundary(r.start) && f.is_grapheme_boundary(r.end))
                            want.push_back(SearchMatch{block.id, S::body(), MatchRange{r.start, r.end}});
                }
                ASSERT_EQ(find(doc, query, case_sensitive), want)
                    << "query \"" << query << "\" in \"" << doc.blocks().front().kind.field(S::body())->text() << "\"";
            }
    }
}

TEST(Search, RandomDocumentsGiveWellFormedHits) {
    const char* queries[] = {"a", "b", "ab", "ss", "\xC3\xA9", "1", "[^", "$x", "Z", "a b", "\xF0\x9F\x98\x80", "\xC3\x9F"};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        morv::testing::RandomKinds rnd(seed);
        std::vector<BlockKind> kinds;
        for (std::size_t i = rnd.below(10) + 1; i > 0; --i)
            kinds.push_back(rnd.kind());
        Document doc = Document::from_kinds(false, std::move(kinds));
        for (const char* query : queries)
            for (bool case_sensitive : {false, true}) {
                std::vector<SearchMatch> hits = find(doc, query, case_sensitive);
                bool in_notes = false;
                for (std::size_t i = 0; i < hits.size(); ++i) {
                    const SearchMatch& m = hits[i];
                    const Block* block = doc.block(m.block);
                    ASSERT_NE(block, nullptr);
                    if (block->kind.is<K::MathBlock>()) {
                        EXPECT_EQ(m.range, (MatchRange{0, 0}));
                        continue;
                    }
                    bool note = m.sub.in_note();
                    EXPECT_TRUE(note || !in_notes) << "body hit after footnote hits";
                    in_notes = in_notes || note;
                    std::optional<FieldRef> f = block->kind.field(m.sub);
                    ASSERT_TRUE(f);
                    ASSERT_LT(m.range.start, m.range.end);
                    ASSERT_LE(m.range.end, f->length());
                    EXPECT_TRUE(f->is_grapheme_boundary(m.range.start));
                    EXPECT_TRUE(f->is_grapheme_boundary(m.range.end));
                    if (i > 0 && hits[i - 1].block == m.block && hits[i - 1].sub == m.sub) {
                        EXPECT_LE(hits[i - 1].range.end, m.range.start);
                    }
                    std::string found = f->text().substr(m.range.start, m.range.end - m.range.start);
                    if (case_sensitive && found.find("\xEF\xBF\xBC") == std::string::npos) {
                        EXPECT_EQ(found, query);
                    }
                }
            }
    }
}

}  // namespace
}  // namespace morv::search
