/*
 * Checks grapheme boundaries against the cases of GraphemeBreakTest.txt, hand-worked offsets and
 * ICU's own iterator on random text. The larger tests cut a text into TextRuns and pass them with
 * the expected offsets to expect_boundaries, which walks forward, walks backward and tests each
 * offset in turn; expect_steps adds single steps that start inside clusters. Offsets count bytes
 * of the joined runs, so one expected list serves every way of cutting a text without atoms. The
 * random generators have fixed seeds, so a failing round comes up again on the next run.
 */
#include "platform/unicode/grapheme.hpp"

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "platform/unicode/testing/break_test_file.hpp"
#include "base/utf8.hpp"

namespace morv::unicode {
namespace {

// Three bytes long, so an atom takes up three offsets in the joined text.
const std::string ATOM = "\xEF\xBF\xBC";  // U+FFFC

// Runs over `text` cut at the given byte offsets (sorted, on code point boundaries).
std::vector<TextRun> cut(std::string_view text, const std::vector<std::size_t>& cuts) {
    // The runs are views into `text`, which must outlive them.
    std::vector<TextRun> runs;
    std::size_t start = 0;
    for (std::size_t c : cuts) {
        // Skips cuts at 0, at the end and repeated ones, so only an empty text gives an empty run.
        // Four bytes with cuts {0, 2, 4} become the runs 0..2 and 2..4.
        if (c > start && c < text.size()) {
            runs.push_back({text.substr(start, c - start)});
            start = c;
        }
    }
    runs.push_back({text.substr(start)});
    return runs;
}

// The length is not among the results; expect_steps relies on this to find a later boundary for
// each offset.
std::vector<std::size_t> char_starts(std::string_view text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < text.size(); i += utf8::decode(text, i).size)
        out.push_back(i);
    return out;
}

std::string describe(std::span<const TextRun> runs) {
    std::string s;
    for (const TextRun& r : runs) {
        s += r.atom ? "[atom]" : "[";
        if (!r.atom) {
            // The bytes are read as unsigned because a negative char would make b >> 4 a negative
            // index into HEX. The text e + U+0301 prints as "[65 CC 81 ]".
            for (unsigned char b : r.text) {
                static const char HEX[] = "0123456789ABCDEF";
                s += HEX[b >> 4];
                s += HEX[b & 15];
                s += ' ';
            }
            s += "]";
        }
    }
    return s;
}

// Every way of reading the boundaries of `runs` must give `expected` (sorted, 0 and the length
// included, which is the joined length of the runs).
void expect_boundaries(std::span<const TextRun> runs, const std::vector<std::size_t>& expected,
                       const std::string& where) {
    SCOPED_TRACE(where + " runs " + describe(runs));
    // `expected` must not be empty, as its last entry stands for the joined length.
    const std::size_t length = expected.back();
    // next() reports only boundaries after the cursor, so the 0 it starts from is put in by hand;
    // the backward walk does the same with the length.
    std::vector<std::size_t> forward{0};
    GraphemeCursor c(runs);
    while (auto b = c.next())
        forward.push_back(*b);
    EXPECT_EQ(forward, expected) << "forward";

    std::vector<std::size_t> backward{length};
    // The cursor that has just run off the end is used again, so this also checks that set_offset
    // makes it usable after next() returned nothing.
    c.set_offset(length);
    while (auto b = c.prev())
        backward.push_back(*b);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected) << "backward";

    std::vector<std::size_t> tested;
    // Goes two past the length, where no offset may count as a boundary.
    for (std::size_t off = 0; off <= length + 2; ++off)
        if (is_grapheme_boundary(runs, off))
            tested.push_back(off);
    EXPECT_EQ(tested, expected) << "is_grapheme_boundary";
}

// next/prev from every character start, inside clusters too.
void expect_steps(std::span<const TextRun> runs, std::string_view text, const std::vector<std::size_t>& expected) {
    for (std::size_t off : char_starts(text)) {
        // The first boundary above `off`. There is always one, since `off` is below the length,
        // which is the last entry.
        auto after = std::upper_bound(expected.begin(), expected.end(), off);
        EXPECT_EQ(next_grapheme(runs, off), std::optional<std::size_t>(*after)) << off << " " << describe(runs);
        // The first boundary at or above `off`, so the entry before it is the nearest one below.
        // With boundaries {0, 3, 4}, offset 1 steps back to 0 and on to 3, while offset 0 has
        // nothing before it.
        auto before = std::lower_bound(expected.begin(), expected.end(), off);
        const std::optional<std::size_t> prev =
            before == expected.begin() ? std::nullopt : std::optional<std::size_t>(*(before - 1));
        EXPECT_EQ(prev_grapheme(runs, off), prev) << off << " " << describe(runs);
    }
}

TEST(GraphemeBreakTest, EveryLineWholeAndSplitIntoRuns) {
    const auto cases = read_break_file(std::string(UCD_DIR) + "/auxiliary/GraphemeBreakTest.txt");
    // Without this check a missing or cut-down file would leave few or no cases, and the test
    // would pass.
    ASSERT_GT(cases.size(), 600u) << "GraphemeBreakTest.txt from the unicode-data package";
    std::mt19937 rng(29);
    for (const BreakCase& t : cases) {
        const std::string where = "line " + std::to_string(t.line);
        const std::vector<std::size_t> starts = char_starts(t.text);
        auto whole = cut(t.text, {});
        expect_boundaries(whole, t.boundaries, where);
        expect_steps(whole, t.text, t.boundaries);
        // Puts a single seam at each character start in turn, so rules that look at neighbouring
        // characters must see across it. The start 0 gives the uncut text again.
        for (std::size_t s : starts) {
            auto runs = cut(t.text, {s});
            expect_boundaries(runs, t.boundaries, where);
            expect_steps(runs, t.text, t.boundaries);
        }
        // Every character its own run, and random cuts.
        expect_boundaries(cut(t.text, starts), t.boundaries, where);
        for (int round = 0; round < 20; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t s : starts)
                if (rng() % 3 == 0)
                    cuts.push_back(s);
            expect_boundaries(cut(t.text, cuts), t.boundaries, where);
        }
        if (HasFailure())
            return;
    }
}

TEST(Grapheme, FieldCases) {
    // e + U+0301: one cluster.
    const std::string acute = "e\xCC\x81";
    EXPECT_FALSE(is_grapheme_boundary(acute, 1));
    EXPECT_EQ(floor_grapheme(acute, 1), 0u);
    EXPECT_EQ(ceil_grapheme(acute, 1), 3u);
    // CR LF is one cluster, but LF before CR is two.
    EXPECT_FALSE(is_grapheme_boundary("\r\n", 1));
    EXPECT_TRUE(is_grapheme_boundary("\n\r", 1));

    // A flag split over two runs is one cluster.
    const TextRun flag[] = {{"\xF0\x9F\x87\xA9"}, {"\xF0\x9F\x87\xAA"}};
    // Each half of the flag is four bytes, so the cluster is 0..8 and offset 4 is the seam between
    // the runs.
    EXPECT_EQ(next_grapheme(flag, 0), 8u);
    EXPECT_FALSE(is_grapheme_boundary(flag, 4));
    EXPECT_EQ(prev_grapheme(flag, 8), 0u);

    // Ends and past the end.
    EXPECT_EQ(next_grapheme("abc", 3), std::nullopt);
    EXPECT_EQ(prev_grapheme("abc", 0), std::nullopt);
    EXPECT_EQ(ceil_grapheme("abc", 9), 3u);
    EXPECT_EQ(floor_grapheme(acute, 9), 3u);
    EXPECT_EQ(floor_grapheme("e\xCC\x81\xCC\x81", 4), 0u);  // inside the second accent

    // No runs at all: 0 is the only boundary.
    std::span<const TextRun> none;
    EXPECT_TRUE(is_grapheme_boundary(none, 0));
    EXPECT_FALSE(is_grapheme_boundary(none, 1));
    EXPECT_EQ(next_grapheme(none, 0), std::nullopt);
    EXPECT_EQ(prev_grapheme(none, 0), std::nullopt);
    EXPECT_EQ(floor_grapheme(none, 5), 0u);
    EXPECT_EQ(ceil_grapheme(none, 5), 0u);
}

TEST(Grapheme, LongRegionalIndicatorAndMarkRuns) {
    // 1001 regional indicators, each its own run: pairs from the start, the last one alone.
    const std::string ri = "\xF0\x9F\x87\xA6";
    std::string text;
    for (int i = 0; i < 1001; ++i)
        text += ri;
    std::vector<std::size_t> cuts, expected;
    for (std::size_t at = 0; at < text.size(); at += 4)
        cuts.push_back(at);
    for (std::size_t at = 0; at <= text.size(); at += 8)
        expected.push_back(at);
    // The text is 4004 bytes: the pairs end at multiples of 8 up to 4000, and the unpaired last
    // indicator ends at 4004.
    expected.push_back(text.size());
    expect_boundaries(cut(text, cuts), expected, "flags");
    // A letter with 3000 marks and an emoji sequence after it.
    std::string marks = "e";
    for (int i = 0; i < 3000; ++i)
        marks += "\xCC\x81";
    const std::size_t letter_end = marks.size();
    marks += "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";  // woman, ZWJ, laptop
    // The letter and its marks take 1 + 3000 * 2 = 6001 bytes and the emoji sequence 11 more. The
    // cuts part the letter from its marks, the marks from each other, and the woman from the
    // joiner.
    expect_boundaries(cut(marks, {1, 3001, letter_end + 4}), {0, letter_end, marks.size()}, "marks");
}

TEST(Grapheme, AtomIsAClusterOfItsOwn) {
    // An atom followed by a combining mark in the next run.
    const TextRun runs[] = {{"a"}, {ATOM, true}, {"\xCC\x81" "b"}};
    // The joined offsets are a at 0..1, the atom at 1..4, the mark at 4..6 and b at 6..7.
    EXPECT_TRUE(is_grapheme_boundary(runs, 1));
    EXPECT_TRUE(is_grapheme_boundary(runs, 4));
    EXPECT_FALSE(is_grapheme_boundary(runs, 2));  // inside the atom
    EXPECT_FALSE(is_grapheme_boundary(runs, 3));
    EXPECT_EQ(next_grapheme(runs, 1), 4u);
    EXPECT_EQ(next_grapheme(runs, 4), 6u);  // the orphan mark is a cluster
    EXPECT_EQ(prev_grapheme(runs, 4), 1u);
    // From inside an atom neither step gives a result; floor falls back to the atom's start, but
    // ceil goes to the length and not to the atom's end at 4.
    EXPECT_EQ(next_grapheme(runs, 2), std::nullopt);
    EXPECT_EQ(prev_grapheme(runs, 3), std::nullopt);
    EXPECT_EQ(floor_grapheme(runs, 3), 1u);
    EXPECT_EQ(ceil_grapheme(runs, 2), 7u);  // off a character boundary: the length

    // The same bytes as ordinary text: U+FFFC takes the mark.
    const TextRun plain[] = {{"a"}, {ATOM}, {"\xCC\x81" "b"}};
    EXPECT_FALSE(is_grapheme_boundary(plain, 4));
    EXPECT_EQ(next_grapheme(plain, 1), 6u);

    // A prepend character or a joiner never reaches across an atom.
    const TextRun prepend[] = {{"\xD8\x80"}, {ATOM, true}};
    // U+0600 would join with an ordinary character after it.
    EXPECT_TRUE(is_grapheme_boundary(prepend, 2));
    const TextRun zwj[] = {{"\xF0\x9F\x98\x80\xE2\x80\x8D"}, {ATOM, true}, {"\xF0\x9F\x98\x80"}};
    EXPECT_TRUE(is_grapheme_boundary(zwj, 10));
}

TEST(Grapheme, BadOffsetsAndIllFormedText) {
    const std::string euro = "x\xE2\x82\xAC" "y";
    // Both offsets lie inside the euro sign at 1..4. Floor gives its start, while ceil gives the
    // length 5, not 4.
    for (std::size_t off : {std::size_t(2), std::size_t(3)}) {
        EXPECT_FALSE(is_grapheme_boundary(euro, off));
        EXPECT_EQ(next_grapheme(euro, off), std::nullopt);
        EXPECT_EQ(prev_grapheme(euro, off), std::nullopt);
        EXPECT_EQ(floor_grapheme(euro, off), 1u);
        EXPECT_EQ(ceil_grapheme(euro, off), euro.size());
    }
    // size_t(-1) is the largest offset, where adding even 1 wraps to 0.
    for (std::size_t off : {std::size_t(6), std::size_t(7), std::size_t(1000), std::size_t(-1)}) {
        EXPECT_FALSE(is_grapheme_boundary(euro, off));
        EXPECT_EQ(next_grapheme(euro, off), std::nullopt);
        EXPECT_EQ(prev_grapheme(euro, off), std::nullopt);
        EXPECT_EQ(floor_grapheme(euro, off), euro.size());
        EXPECT_EQ(ceil_grapheme(euro, off), euro.size());
    }
    // Ill-formed bytes: every walk advances, forward and backward agree, nothing is read past
    // a run's end.
    const std::vector<std::string> bad = {"\x80\x80", "a\xE2\x82", "\xF0\x9F\x98", "\xFF\xFE" "a", "\xE2\x82\x80\x80\xCC",
                                          "\xED\xA0\x80", "\xC0\xAF\xCC\x81"};
    for (const std::string& text : bad) {
        for (std::size_t cut_at = 0; cut_at <= text.size(); ++cut_at) {
            // A cut may fall inside a broken sequence and change how its bytes read, so the
            // expected list comes from a forward walk over these same runs. Cuts at either end
            // also give an empty run, which must not add a boundary of its own.
            const TextRun runs[] = {{std::string_view(text).substr(0, cut_at)}, {std::string_view(text).substr(cut_at)}};
            std::vector<std::size_t> forward{0};
            GraphemeCursor c(runs);
            while (auto b = c.next())
                forward.push_back(*b);
            EXPECT_EQ(forward.back(), text.size());
            expect_boundaries(runs, forward, "ill-formed");
        }
    }
}

// ICU's own character break iterator over the same text (atoms as U+2028).
std::vector<std::size_t> icu_boundaries(const std::string& text) {
    // ICU calls do nothing once the status holds a failure, so the one check after the setup
    // covers all three calls.
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
    ubrk_setUText(it, &ut, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<std::size_t> out;
    // With a UText over UTF-8 the iterator reports byte offsets, which compare directly with those
    // of the cursor.
    for (int32_t b = ubrk_first(it); b != UBRK_DONE; b = ubrk_next(it))
        out.push_back(static_cast<std::size_t>(b));
    utext_close(&ut);
    ubrk_close(it);
    return out;
}

TEST(Grapheme, AgreesWithIcuOnRandomText) {
    const char32_t pool[] = {
        'a', ' ', '\r', '\n', 0x01, 0x7F, 0x0300, 0x0308, 0x034F, 0x200D, 0xFE0F, 0x1F3FB,
        0x1F1E6, 0x1F1E7, 0x1F1E8, 0x0600, 0x110BD, 0x0903, 0x0E33, 0x1100, 0x1160, 0x11A8, 0xAC00,
        0xAC01, 0x1F600, 0x2764, 0x00A9, 0x1F469, 0x2028, 0xFFFC, 0x0915, 0x094D, 0xE0020, 0xE007F,
        0x00AD, 0x200B, 0x0D4E, 0x1F1FF,
    };
    std::mt19937 rng(4);
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> pieces;  // each a character, or "" for an atom
        const std::size_t n = rng() % 16;
        for (std::size_t i = 0; i < n; ++i) {
            // Out of 100 picks, 8 give an atom, 12 any code point and 80 one from the pool, whose
            // characters take part in the cluster rules far more often than random ones.
            const unsigned pick = rng() % 100;
            char32_t cp = pool[rng() % std::size(pool)];
            if (pick < 8) {
                pieces.emplace_back();
                continue;
            }
            if (pick < 20) {
                // Surrogates have no UTF-8 form, so they are drawn again.
                do
                    cp = rng() % 0x110000;
                while (cp >= 0xD800 && cp <= 0xDFFF);
            }
            pieces.push_back(utf8::encode(cp));
        }
        // Runs: atoms alone, other characters grouped at random.
        std::string text, icu_text;
        // Kept as offsets and not as views, because `text` may move its storage while it still
        // grows.
        std::vector<std::pair<std::size_t, std::size_t>> spans;  // run ranges in `text`
        std::vector<bool> atoms;
        for (const std::string& p : pieces) {
            const bool is_atom = p.empty();
            const std::size_t at = text.size();
            text += is_atom ? ATOM : p;
            // U+2028 breaks on both sides as an atom does, and takes three bytes as ATOM does, so
            // the offsets in both texts stay equal.
            icu_text += is_atom ? "\xE2\x80\xA8" : p;
            // A character joins the run before it half of the time, but never an atom's run, and
            // an atom always starts its own.
            if (!is_atom && !atoms.empty() && !atoms.back() && rng() % 2 == 0)
                spans.back().second = text.size();
            else {
                spans.push_back({at, text.size()});
                atoms.push_back(is_atom);
            }
        }
        std::vector<TextRun> runs;
        for (std::size_t i = 0; i < spans.size(); ++i)
            runs.push_back({std::string_view(text).substr(spans[i].first, spans[i].second - spans[i].first), atoms[i]});
        const std::vector<std::size_t> expected = text.empty() ? std::vector<std::size_t>{0} : icu_boundaries(icu_text);
        expect_boundaries(runs, expected, "random " + std::to_string(round));
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace morv::unicode
