// Grapheme and word boundaries of fields: rich text over several runs, code text, and fields
// without text.
#include <gtest/gtest.h>

#include <random>

#include "core/model/rich_text.hpp"
#include "core/model/sub_target.hpp"
#include "platform/unicode/grapheme.hpp"

namespace morv {
namespace {

using Opt = std::optional<std::size_t>;

InlineRun text(std::string s, MarkSet marks = {}) { return InlineRun{std::move(s), marks, {}, {}}; }
InlineRun atom() { return InlineRun::of_atom(FootnoteRef{"1", "1"}); }
// Raw runs, kept as given (neighbouring runs of one style are not merged) so that a cluster
// can straddle runs.
RichText runs(std::vector<InlineRun> r) { return RichText{std::move(r)}; }
FieldRef rich(const RichText& rt) { return FieldRef{FieldRef::Rich{&rt}}; }

const MarkSet bold{MarkSet::BOLD};

TEST(FieldBoundaries, CombiningAccentStaysWithItsLetter) {
    RichText rt = runs({text("e\xCC\x81")});  // e + U+0301
    FieldRef f = rich(rt);
    EXPECT_TRUE(f.is_grapheme_boundary(0));
    EXPECT_FALSE(f.is_grapheme_boundary(1));
    EXPECT_FALSE(f.is_grapheme_boundary(2));  // inside the accent's UTF-8 sequence
    EXPECT_TRUE(f.is_grapheme_boundary(3));
    EXPECT_EQ(f.floor_grapheme(1), 0u);
    EXPECT_EQ(f.ceil_grapheme(1), 3u);
    EXPECT_EQ(f.floor_grapheme(2), 0u);
    EXPECT_EQ(f.next_grapheme(0), Opt(3));
    EXPECT_EQ(f.prev_grapheme(3), Opt(0));

    // The accent in a run of its own still joins the letter before it.
    RichText split = runs({text("e"), text("\xCC\x81", bold)});
    EXPECT_FALSE(rich(split).is_grapheme_boundary(1));
    EXPECT_EQ(rich(split).next_grapheme(0), Opt(3));
}

TEST(FieldBoundaries, CrLfIsOneCluster) {
    RichText rt = runs({text("\r\n")});
    EXPECT_FALSE(rich(rt).is_grapheme_boundary(1));
    RichText split = runs({text("a\r"), text("\nb", bold)});
    EXPECT_FALSE(rich(split).is_grapheme_boundary(2));
    EXPECT_TRUE(rich(split).is_grapheme_boundary(1));
    EXPECT_EQ(rich(split).next_grapheme(1), Opt(3));
}

TEST(FieldBoundaries, AtomNeverJoinsAMarkAfterIt) {
    RichText rt = runs({text("a"), atom(), text("\xCC\x81" "b")});
    FieldRef f = rich(rt);
    EXPECT_EQ(f.length(), 1u + 3u + 3u);
    EXPECT_TRUE(f.is_grapheme_boundary(4));
    EXPECT_FALSE(f.is_grapheme_boundary(2));  // inside the atom's three bytes
    EXPECT_EQ(f.next_grapheme(1), Opt(4));
    EXPECT_EQ(f.next_grapheme(4), Opt(6));  // the lone accent is a cluster of its own
    EXPECT_EQ(f.prev_grapheme(4), Opt(1));
    EXPECT_EQ(f.floor_grapheme(3), 1u);
    EXPECT_EQ(f.ceil_grapheme(2), 7u);  // off a character boundary: the length
}

TEST(FieldBoundaries, FlagSplitAcrossRuns) {
    RichText rt = runs({text("x\xF0\x9F\x87\xA9"), text("\xF0\x9F\x87\xAA" "y", bold)});  // x 🇩|🇪 y
    FieldRef f = rich(rt);
    EXPECT_EQ(f.next_grapheme(1), Opt(9));
    EXPECT_FALSE(f.is_grapheme_boundary(5));
    EXPECT_EQ(f.prev_grapheme(9), Opt(1));
    EXPECT_EQ(f.floor_grapheme(7), 1u);
}

TEST(FieldBoundaries, EmojiSequenceClampsToItsStart) {
    // Woman, ZWJ, laptop: one cluster over three runs.
    RichText rt = runs({text("\xF0\x9F\x91\xA9"), text("\xE2\x80\x8D", bold), text("\xF0\x9F\x92\xBB")});
    FieldRef f = rich(rt);
    for (std::size_t o = 1; o < 11; ++o) {
        EXPECT_EQ(f.floor_grapheme(o), 0u) << o;
        EXPECT_EQ(f.ceil_grapheme(o), 11u) << o;
    }
}

TEST(FieldBoundaries, EndsAndBadOffsets) {
    RichText rt = runs({text("ab\xC3\xA9")});  // a b é
    FieldRef f = rich(rt);
    EXPECT_EQ(f.next_grapheme(4), std::nullopt);
    EXPECT_EQ(f.prev_grapheme(0), std::nullopt);
    EXPECT_TRUE(f.is_grapheme_boundary(4));
    EXPECT_FALSE(f.is_grapheme_boundary(5));
    EXPECT_FALSE(f.is_grapheme_boundary(3));  // inside é
    EXPECT_EQ(f.next_grapheme(3), std::nullopt);
    EXPECT_EQ(f.prev_grapheme(3), std::nullopt);
    EXPECT_EQ(f.next_grapheme(99), std::nullopt);
    EXPECT_EQ(f.prev_grapheme(99), std::nullopt);
    EXPECT_EQ(f.ceil_grapheme(99), 4u);
    EXPECT_EQ(f.ceil_grapheme(3), 4u);
    EXPECT_EQ(f.floor_grapheme(99), 4u);
    EXPECT_EQ(f.floor_grapheme(3), 2u);
    EXPECT_EQ(f.floor_grapheme(SIZE_MAX), 4u);
    EXPECT_EQ(f.next_word(3), std::nullopt);
    EXPECT_EQ(f.prev_word(3), std::nullopt);
    EXPECT_EQ(f.next_word(99), std::nullopt);
    EXPECT_EQ(f.prev_word(99), std::nullopt);

    // Past the end of a field that ends on a combining mark snaps back to the cluster start.
    RichText accent = runs({text("ae\xCC\x81")});
    EXPECT_EQ(rich(accent).floor_grapheme(50), 4u);
}

TEST(FieldBoundaries, EmptyAndTextlessFields) {
    FieldRef none{FieldRef::NoText{}};
    EXPECT_TRUE(none.is_grapheme_boundary(0));
    EXPECT_FALSE(none.is_grapheme_boundary(1));
    EXPECT_EQ(none.floor_grapheme(7), 0u);
    EXPECT_EQ(none.ceil_grapheme(7), 0u);
    EXPECT_EQ(none.next_grapheme(0), std::nullopt);
    EXPECT_EQ(none.prev_grapheme(1), std::nullopt);
    EXPECT_EQ(none.next_word(0), std::nullopt);
    EXPECT_EQ(none.prev_word(0), std::nullopt);
    EXPECT_EQ(none.text(), "");
    EXPECT_EQ(none.length(), 0u);

    RichText empty;
    FieldRef e = rich(empty);
    EXPECT_TRUE(e.is_grapheme_boundary(0));
    EXPECT_FALSE(e.is_grapheme_boundary(1));
    EXPECT_EQ(e.next_grapheme(0), std::nullopt);
    EXPECT_EQ(e.prev_grapheme(0), std::nullopt);
    EXPECT_EQ(e.floor_grapheme(3), 0u);
    EXPECT_EQ(e.ceil_grapheme(3), 0u);
}

TEST(FieldBoundaries, CodeText) {
    std::string code = "x\r\ny";
    FieldRef f{FieldRef::Plain{&code}};
    EXPECT_EQ(f.text(), code);
    EXPECT_EQ(f.length(), 4u);
    EXPECT_FALSE(f.is_grapheme_boundary(2));
    EXPECT_EQ(f.next_grapheme(1), Opt(3));
    EXPECT_EQ(f.next_word(0), Opt(1));
    EXPECT_EQ(f.prev_word(4), Opt(3));
}

TEST(FieldBoundaries, Words) {
    struct Case {
        std::vector<InlineRun> runs;
        std::size_t from;
        Opt next, prev;
    };
    std::vector<Case> cases = {
        {{text("hello, world")}, 0, 5, std::nullopt},
        {{text("hello, world")}, 5, 12, 0},
        {{text("hello, world")}, 12, std::nullopt, 7},
        {{text("hello, world")}, 7, 12, 0},
        {{text("hello, world")}, 2, 5, 0},
        {{text("--")}, 0, 2, std::nullopt},
        {{text("--")}, 2, std::nullopt, 0},
        // Words are read over the joined runs: a bold part of a word is no word break.
        {{text("hel"), text("lo world", bold)}, 0, 5, std::nullopt},
        {{text("ab "), atom(), text(" cd")}, 3, 9, 0},
        {{text("ab "), atom(), text(" cd")}, 7, 9, 0},
    };
    for (const Case& c : cases) {
        RichText rt = runs(c.runs);
        FieldRef f = rich(rt);
        EXPECT_EQ(f.next_word(c.from), c.next) << rt.text() << " from " << c.from;
        EXPECT_EQ(f.prev_word(c.from), c.prev) << rt.text() << " from " << c.from;
    }
}

// Cutting a text into runs anywhere on character boundaries changes no boundary.
TEST(FieldBoundaries, RunSplitsDoNotMoveBoundaries) {
    const std::string whole = "a\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\r\n\xE1\x84\x80\xE1\x85\xA1 z\xE2\x80\x8D";
    std::mt19937 rng(7);
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < whole.size(); ++i)
        if ((static_cast<unsigned char>(whole[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    for (int round = 0; round < 200; ++round) {
        std::vector<InlineRun> parts;
        std::size_t from = 0;
        for (std::size_t cut : cuts)
            if (rng() % 3 == 0) {
                parts.push_back(text(whole.substr(from, cut - from), MarkSet(parts.size() % 2)));
                from = cut;
            }
        parts.push_back(text(whole.substr(from), MarkSet(parts.size() % 2)));
        RichText rt = runs(parts);
        FieldRef f = rich(rt);
        for (std::size_t o = 0; o <= whole.size() + 1; ++o) {
            ASSERT_EQ(f.is_grapheme_boundary(o), unicode::is_grapheme_boundary(whole, o)) << o;
            ASSERT_EQ(f.next_grapheme(o), unicode::next_grapheme(whole, o)) << o;
            ASSERT_EQ(f.prev_grapheme(o), unicode::prev_grapheme(whole, o)) << o;
            ASSERT_EQ(f.floor_grapheme(o), unicode::floor_grapheme(whole, o)) << o;
        }
    }
}

}  // namespace
}  // namespace morv
