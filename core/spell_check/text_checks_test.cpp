// Word checks, control stripping, the spelling digest of a field, and refreshing a field's
// cached spelling against a stand-in view.
#include "core/spell_check/text_checks.hpp"

#include <gtest/gtest.h>

#include "core/model/document.hpp"
#include "core/model/testing/print.hpp"
#include "core/spell_check/spell_digest.hpp"
#include "core/spell_check/spell_refresh.hpp"
#include "core/spell_check/testing/fake_spelling_view.hpp"
#include "base/siphash.hpp"

namespace morv {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into unnamed
// namespaces, so this stands outside the one below.
inline void PrintTo(const SpellRange& r, std::ostream* os) { *os << "{" << r.start << ", " << r.end << "}"; }

namespace {

using K = BlockKind;
using S = SubTarget;
using Ranges = std::vector<SpellRange>;

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// The repeated strings sit on both sides of the limit of 64. Since 64 three-byte characters make
// 192 bytes and still pass, they also show that characters are counted, not bytes.
TEST(TextChecks, WordCharInfo) {
    struct Case {
        std::string text;
        bool word;
    };
    // Some literals are cut in two after an escape because a hex escape takes every hex digit that
    // follows: written in one piece, A0 and the letter b would be read as a single number.
    std::vector<Case> cases = {
        {"", false},
        {repeat("a", 64), true},
        {repeat("a", 65), false},
        {repeat("\xC3\xA9", 64), true},   // é, two bytes each
        {repeat("\xC3\xA9", 65), false},
        {repeat("\xE3\x81\x82", 64), true},  // あ, three bytes each
        {repeat("\xE3\x81\x82", 65), false},
        {"1234", false},
        {"--", false},
        {"don't", true},
        {"x-ray", true},
        {"abc123", true},
        {"a b", false},
        {"a\tb", false},
        {"a\xC2\xA0" "b", false},      // no-break space
        {"a\xE3\x80\x80" "b", false},  // ideographic space
        {"a\xE2\x80\xA8" "b", false},  // line separator
        {"a\x7F", false},
        {"a\xC2\x85", false},          // NEL
        {"soft\xC2\xADhyphen", true},
        {"zero\xE2\x80\x8Bwidth", true},
        {"\xC3\xA9", true},
        {"\xC2\xAA", true},            // ª is Alphabetic
        {"\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(word_char_info(c.text), c.word) << c.text;
}

TEST(TextChecks, StripControlChars) {
    struct Case {
        std::string in, out;
    };
    // The explicit length 7 keeps the closing NUL of the second case in the string; built from the
    // bare literal, it would end before that byte.
    std::vector<Case> cases = {
        {"", ""},
        {std::string("\x01\x02\x1F\x7F\x0B\x0C\x00", 7), ""},
        {"a\tb\nc", "a\tb\nc"},
        {"a\r\nb\r", "a\nb"},
        {"a\x7F" "b\xC2\x85" "c\xC2\x9F", "abc"},
        {"\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF", "\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF"},
        {"x\xC2", "x\xC2"},  // a cut sequence is copied as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(strip_control_chars(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------------------------------------

InlineRun run(std::string s, std::uint8_t marks = 0, std::optional<std::string> link = {}) {
    return InlineRun{std::move(s), MarkSet(marks), std::move(link), {}};
}

// Appends the number least significant byte first, always eight bytes: 2 becomes 02 and seven zero
// bytes. The digest tests need this to rebuild the hashed bytes by hand.
void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds the expected hash input by hand and compares digests, so a change to the order or width
// of a part shows up here. The text of all runs comes first, then one record for each stretch that
// is code, linked or an atom. The plain runs "ab" and "z" get no record.
TEST(SpellDigest, BytesInOrder) {
    std::vector<InlineRun> runs = {run("ab"), run("cd", MarkSet::CODE), run("ef", MarkSet::CODE | MarkSet::BOLD),
                                   run("gh", 0, "x"), InlineRun::of_atom(FootnoteRef{"1", "1"}), run("z")};
    // The atom stands in the text as U+FFFC, three bytes, which puts it at 8 to 11 and "z" at 11.
    // The FF ends the text; it cannot occur in valid UTF-8, so text and records cannot run into
    // each other.
    std::string bytes = "abcdefgh\xEF\xBF\xBCz\xFF";
    // Appends to the captured bytes, so the calls below have to come in text order. A link is
    // written as a count of 1, its text and an FF; without one the count is 0 and nothing follows.
    auto segment = [&](std::uint64_t start, std::uint64_t end, char marks, char atom, const char* link) {
        put_u64(bytes, start);
        put_u64(bytes, end);
        bytes += marks;
        bytes += atom;
        put_u64(bytes, link ? 1 : 0);
        if (link)
            bytes += std::string(link) + "\xFF";
    };
    segment(2, 6, MarkSet::CODE, 0, nullptr);  // two code runs, bold or not, joined
    segment(6, 8, 0, 0, "x");
    segment(8, 11, 0, 1, nullptr);
    EXPECT_EQ(field_spell_digest(runs), siphash13(0, 0, bytes));

    // A field with no runs still hashes the FF that ends the text.
    std::string empty = "\xFF";
    EXPECT_EQ(field_spell_digest({}), siphash13(0, 0, empty));
}

TEST(SpellDigest, WhatCounts) {
    const auto d = [](std::vector<InlineRun> runs) { return field_spell_digest(runs); };
    // Code covers bytes 6 to 11 here; the comparisons below vary the runs around that one stretch.
    const std::uint64_t base = d({run("hello "), run("world", MarkSet::CODE)});
    // Bold, italic and strikethrough do not count.
    EXPECT_EQ(d({run("hello ", MarkSet::BOLD | MarkSet::ITALIC), run("world", MarkSet::CODE | MarkSet::STRIKE)}), base);
    // Four runs instead of two, yet "wo" and "rld" join into the same code stretch from 6 to 11,
    // so where runs are cut does not matter.
    EXPECT_EQ(d({run("hel"), run("lo ", MarkSet::ITALIC), run("wo", MarkSet::CODE), run("rld", MarkSet::CODE | MarkSet::BOLD)}), base);
    // Text, code and verbatim extents, links and atoms do.
    EXPECT_NE(d({run("hello "), run("world!", MarkSet::CODE)}), base);
    EXPECT_NE(d({run("hello world")}), base);
    EXPECT_NE(d({run("hello "), run("world", MarkSet::CODE | MarkSet::VERBATIM)}), base);
    EXPECT_NE(d({run("hello "), run("world", MarkSet::CODE, "u")}), base);
    // The link starts at byte 8 and splits the code stretch into 6 to 8 and 8 to 11, unlike the
    // line above, where it covers all of it.
    EXPECT_NE(d({run("hello "), run("wo", MarkSet::CODE), run("rld", MarkSet::CODE, "u")}), base);
    // Same text on both sides: neighbouring runs with different links must not hash like one link
    // over both.
    EXPECT_NE(d({run("hello", 0, "a"), run(" ", 0, "b")}), d({run("hello", 0, "a"), run(" ", 0, "a")}));
    // An atom is a segment of its own even among code runs.
    EXPECT_NE(d({run("a", MarkSet::CODE), InlineRun::of_atom(InlineMath{"x", false}, MarkSet(MarkSet::CODE))}),
              d({run("a\xEF\xBF\xBC", MarkSet::CODE)}));
}

// ---------------------------------------------------------------------------------------------

const std::string long_text = "helo wrld, a sentense long enuogh to live on the heap";
// Byte offsets into long_text with the end exclusive: "helo" is 0 to 4, "wrld" 5 to 9 and
// "sentense" 13 to 21.
const Ranges misspelled = {{0, 4}, {5, 9}, {13, 21}};

// Starts each test with the document, the view and the cache in agreement about block 1 at
// generation 0. A test then disturbs one of them and calls refresh to see what is brought back
// into line, and whether the view is told.
struct SpellFixture : ::testing::Test {
    Document doc = Document::from_kinds(
        false, {K::Paragraph{RichText::plain(long_text)}, K::Paragraph{RichText::plain("other")},
                K::CodeBlock{"", "helo"}});
    BlockId id{1};
    testing::FakeSpellingView view;
    SpellCache cache;
    AcceptedWords accepted;

    const RichText& field() const { return *doc.block(id)->kind.rich(S::body()); }
    SpellCacheField& entry() { return cache.blocks.at(id).fields.at(0); }
    // Sums the entries afresh. The cache keeps its running total in cache.bytes, and the tests
    // compare the two to catch an update that forgot to adjust it.
    std::uint64_t counted() {
        std::uint64_t n = 0;
        for (const auto& [b, block] : cache.blocks)
            for (const SpellCacheField& f : block.fields)
                n += f.counted_bytes();
        return n;
    }

    void SetUp() override {
        ASSERT_TRUE(view.set_spelling(doc, id, S::body(), 0, misspelled));
        SpellCacheField f;
        f.target = S::body();
        f.checked = {{0, long_text.size()}};
        f.misspelled = misspelled;
        f.text = long_text;
        f.generation = 0;
        f.digest = field_spell_digest(field().runs);
        cache.blocks[id].fields.push_back(std::move(f));
        // Has to follow the push_back, since counted() reads the entries in the cache.
        cache.bytes = counted();
        // Reset last, so that the tests count only the calls made after the setup.
        view.set_calls = 0;
    }

    bool refresh(std::uint64_t generation, const RichText& rt) {
        return refresh_field_spelling(cache, view, doc, id, S::body(), generation, rt, accepted);
    }
    // Reads the field from the document at the time of the call, so an edit made just before is
    // what gets refreshed.
    bool refresh(std::uint64_t generation) { return refresh(generation, field()); }
};

// Three ways to miss: a block with no entry, a block whose entry is for another target, and an
// empty cache. "helo" is accepted first, so a refresh that wrongly reached the stored entry would
// drop a range and be noticed.
TEST_F(SpellFixture, FieldsTheCacheDoesNotHoldAreLeftAlone) {
    std::uint64_t bytes = cache.bytes;
    accepted.insert("helo");
    EXPECT_FALSE(refresh_field_spelling(cache, view, doc, BlockId{2}, S::body(), 0, field(), accepted));
    EXPECT_FALSE(refresh_field_spelling(cache, view, doc, id, S::list_item(0), 0, field(), accepted));
    SpellCache empty;
    EXPECT_FALSE(refresh_field_spelling(empty, view, doc, id, S::body(), 0, field(), accepted));
    EXPECT_TRUE(empty.blocks.empty());
    EXPECT_EQ(entry().misspelled, misspelled);
    EXPECT_EQ(cache.bytes, bytes);
    EXPECT_EQ(view.set_calls, 0);
    EXPECT_EQ(view.spelling_ranges(id, S::body()), misspelled);
}

TEST_F(SpellFixture, SameGenerationChangesNothingAndTellsTheViewOnlyWhenItLostTheRanges) {
    SpellCacheField before = entry();
    EXPECT_FALSE(refresh(0));
    EXPECT_EQ(view.set_calls, 0);

    view.spelling.clear();  // the view dropped its underlines
    EXPECT_TRUE(refresh(0));
    EXPECT_EQ(view.set_calls, 1);
    EXPECT_EQ(view.spelling_ranges(id, S::body()), misspelled);
    EXPECT_EQ(entry().checked, before.checked);
    EXPECT_EQ(entry().misspelled, before.misspelled);
    EXPECT_EQ(entry().text, before.text);
    EXPECT_EQ(entry().generation, 0u);
}

TEST_F(SpellFixture, NewGenerationSameDigestKeepsTheEntry) {
    // Moves the view's block on to generation 1, which leaves the entry, still at 0, behind and
    // makes the refresh compare digests.
    view.take_change(id);
    ASSERT_EQ(view.generation_of(id), 1u);
    // Only bold changed in the field.
    RichText bolded = field();
    bolded.replace_range(0, 4, RichText::from_runs({InlineRun{"helo", MarkSet(MarkSet::BOLD), {}, {}}}));
    doc.edit_block(id, [&](Block& b) { b.kind = K::Paragraph{bolded}; });
    std::uint64_t bytes = cache.bytes;

    EXPECT_FALSE(refresh(1));  // the view still shows the ranges
    EXPECT_EQ(entry().generation, 1u);
    EXPECT_EQ(entry().checked, (Ranges{{0, long_text.size()}}));
    EXPECT_EQ(entry().misspelled, misspelled);
    EXPECT_EQ(entry().text, long_text);
    EXPECT_EQ(cache.bytes, bytes);

    view.spelling.clear();
    // The generation is raised by hand with no edit, so the digest still matches and the kept
    // ranges can be given back to the view that lost them.
    view.block_generation[id] = 2;
    EXPECT_TRUE(refresh(2));
    EXPECT_EQ(view.spelling_ranges(id, S::body()), misspelled);
}

TEST_F(SpellFixture, NewGenerationChangedDigestStartsOver) {
    // The field was edited; the view has moved its underlines along.
    std::string edited = "Oh " + long_text;
    doc.edit_block(id, [&](Block& b) { b.kind = K::Paragraph{RichText::plain(edited)}; });
    view.take_change(id);
    // The three added bytes move 0 to 4 onto 3 to 7, and 13 to 21 onto 16 to 24. "wrld", now at 8
    // to 12, is not given, so the check below proves that the entry takes its ranges from the view
    // and does not shift its own.
    ASSERT_TRUE(view.set_spelling(doc, id, S::body(), 1, {{3, 7}, {16, 24}}));
    view.set_calls = 0;
    // Both are read before the refresh, which replaces the entry's text and ranges and with them
    // its size.
    std::uint64_t bytes = cache.bytes, old = entry().counted_bytes();

    EXPECT_FALSE(refresh(1));  // the view already shows exactly these
    EXPECT_TRUE(entry().checked.empty());
    EXPECT_EQ(entry().misspelled, (Ranges{{3, 7}, {16, 24}}));
    EXPECT_EQ(entry().text, edited);
    EXPECT_EQ(entry().digest, field_spell_digest(field().runs));
    EXPECT_EQ(cache.bytes, bytes - old + entry().counted_bytes());
    EXPECT_EQ(cache.bytes, counted());
    EXPECT_EQ(view.set_calls, 0);

    // Edited again, and the view holds nothing: no text is kept.
    doc.edit_block(id, [&](Block& b) { b.kind = K::Paragraph{RichText::plain("fine text now, long enough for the heap")}; });
    view.take_change(id);
    // True because the ranges set before are removed by the empty list.
    ASSERT_TRUE(view.set_spelling(doc, id, S::body(), 2, {}));
    EXPECT_FALSE(refresh(2));
    EXPECT_TRUE(entry().misspelled.empty());
    EXPECT_TRUE(entry().text.empty());
    EXPECT_EQ(cache.bytes, counted());
}

TEST_F(SpellFixture, AcceptedWordsAreDroppedForGood) {
    accepted.insert("helo");
    accepted.insert("sentens");  // not a whole misspelled word: nothing to do with it
    EXPECT_TRUE(refresh(0));
    EXPECT_EQ(entry().misspelled, (Ranges{{5, 9}, {13, 21}}));
    EXPECT_EQ(view.spelling_ranges(id, S::body()), (Ranges{{5, 9}, {13, 21}}));
    // Two ranges are left, and the text is still needed to look up the words they cover.
    EXPECT_EQ(entry().text, long_text);

    // The last ones go: the text is released and no longer counted.
    accepted.insert("wrld");
    accepted.insert("sentense");
    std::uint64_t bytes = cache.bytes;
    // Capacity, not size, is what the total counts for the text; it has to be read before the
    // refresh releases the string.
    std::uint64_t text_bytes = entry().text.capacity();
    EXPECT_TRUE(refresh(0));
    EXPECT_TRUE(entry().misspelled.empty());
    EXPECT_TRUE(entry().text.empty());
    EXPECT_EQ(cache.bytes, bytes - text_bytes);
    EXPECT_EQ(cache.bytes, counted());
    EXPECT_TRUE(view.spelling_ranges(id, S::body()).empty());
    EXPECT_EQ(view.spelling.count(id), 0u);

    // Accepting words does not bring them back, and with nothing left nothing is told.
    accepted.clear();
    view.set_calls = 0;
    EXPECT_FALSE(refresh(0));
    EXPECT_EQ(view.set_calls, 0);
}

TEST_F(SpellFixture, RangesThatNoLongerFitTheTextGoOnlyWithAcceptedWords) {
    entry().text = "h\xC3\xA9lo and a text long enough for the heap";  // é at 1..3
    // In turn: an end inside the two bytes of é, a range that fits, an end past the 41 bytes of
    // the text, and a start after its end.
    entry().misspelled = {{0, 2}, {4, 7}, {40, 90}, {8, 5}};
    const Ranges broken = entry().misspelled;
    refresh(0);
    EXPECT_EQ(entry().misspelled, broken);  // no accepted words: nothing is looked at

    // Matches no word in the text. It only makes the accepted set non-empty, which is enough to
    // have the ranges examined and the three bad ones dropped.
    accepted.insert("zzz");
    refresh(0);
    EXPECT_EQ(entry().misspelled, (Ranges{{4, 7}}));
}

// The entry and the view are both empty and so agree; even an accepted word then gives no reason
// for a call.
TEST_F(SpellFixture, NothingMisspelledAnywhereTellsNoOne) {
    entry().misspelled.clear();
    view.spelling.clear();
    EXPECT_FALSE(refresh(0));
    EXPECT_EQ(view.set_calls, 0);
    accepted.insert("x");
    EXPECT_FALSE(refresh(0));
    EXPECT_EQ(view.set_calls, 0);
}

TEST_F(SpellFixture, TheViewsRefusalIsTheResult) {
    // With its ranges gone the view differs from the entry, so the refresh has to call it. The
    // count of 1 shows that the call was made and that false is the view's own answer.
    view.spelling.clear();
    view.enabled = false;
    EXPECT_FALSE(refresh(0));
    EXPECT_EQ(view.set_calls, 1);
    view.enabled = true;
    EXPECT_FALSE(refresh(5));  // a generation the view has moved past
}

TEST(FakeSpellingView, FollowsTheViewsRules) {
    Document doc = Document::from_kinds(false, {K::Paragraph{RichText::plain("abcdefghij")}, K::CodeBlock{"", "code"},
                                                K::FootnoteDefinition{FootnoteDef::make("n", {K::Heading{1, RichText::plain("xyz")}})}});
    testing::FakeSpellingView view;
    // Kept in sorted order are 0 to 2 and 6 to 8. The others go: 1 to 3 overlaps the first, 5 to 5
    // is empty, 9 to 11 runs past the ten bytes and 4 to 3 is reversed.
    EXPECT_TRUE(view.set_spelling(doc, BlockId{1}, S::body(), 0, {{6, 8}, {0, 2}, {1, 3}, {5, 5}, {9, 11}, {4, 3}}));
    EXPECT_EQ(view.spelling_ranges(BlockId{1}, S::body()), (Ranges{{0, 2}, {6, 8}}));
    // The same ranges again change nothing, and the result says whether something changed.
    EXPECT_FALSE(view.set_spelling(doc, BlockId{1}, S::body(), 0, {{0, 2}, {6, 8}}));
    EXPECT_TRUE(view.spelling_matches(BlockId{1}, S::body(), Ranges{{0, 2}, {6, 8}}));
    EXPECT_FALSE(view.spelling_matches(BlockId{1}, S::body(), Ranges{{0, 2}}));
    // A block that holds no ranges matches an empty list, even one the document does not have.
    EXPECT_TRUE(view.spelling_matches(BlockId{9}, S::body(), Ranges{}));
    EXPECT_FALSE(view.set_spelling(doc, BlockId{2}, S::body(), 0, {{0, 1}}));  // code is not checked
    EXPECT_FALSE(view.set_spelling(doc, BlockId{9}, S::body(), 0, {{0, 1}}));  // no such block
    EXPECT_TRUE(view.set_spelling(doc, BlockId{3}, S::footnote_child(0), 0, {{0, 1}}));
    view.take_change(BlockId{1});
    EXPECT_FALSE(view.set_spelling(doc, BlockId{1}, S::body(), 0, {}));  // stale generation
    EXPECT_TRUE(view.set_spelling(doc, BlockId{1}, S::body(), 1, {}));
    // Clearing the last ranges removes the block's key instead of leaving an empty list under it.
    EXPECT_EQ(view.spelling.count(BlockId{1}), 0u);
}

}  // namespace
}  // namespace morv
