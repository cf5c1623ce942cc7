// Caret stops against Unicode's own break tests, the cleaning of text on its way in, and the
// property that no edit, move or deletion ever splits a cluster.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/ui/fields/boundaries.hpp"
#include "app/ui/fields/input_field.hpp"
#include "app/ui/fields/text_area.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/testing/break_test_file.hpp"
#include "platform/unicode/words.hpp"

namespace morv::ui {
namespace {

using unicode::BreakCase;
using unicode::read_break_file;
using unicode::UCD_DIR;

// Checks next_boundary, prev_boundary and word_range_at against the segments listed in Unicode's
// break files and against a small table, then runs raw bytes through the two sanitisers. The last
// test feeds random keys, undo, redo and cuts to an InputField and a TextArea whose text is typed
// from ATOMS. After each step it splits both texts into graphemes and looks the pieces up in
// ATOMS. The atoms do not merge with their neighbours, so a piece outside the list means that an
// edit cut a cluster.
TEST(FieldBoundaries, GraphemeBreakTestAtEveryByte) {
    const auto cases = read_break_file(std::string(UCD_DIR) + "/auxiliary/GraphemeBreakTest.txt");
    ASSERT_GT(cases.size(), 600u) << "GraphemeBreakTest.txt from the unicode-data package";
    for (const BreakCase& t : cases) {
        const auto& b = t.boundaries;
        // Inside a UTF-8 sequence too: the stops are the published boundaries either side.
        for (std::size_t at = 0; at <= t.text.size(); ++at) {
            // upper_bound finds the first boundary past `at` and lower_bound the first one not
            // before it, so the entry ahead of that lies strictly before `at`. With boundaries 0,
            // 2, 4, offset 2 expects 4 and 0, and offset 3 expects 4 and 2.
            const auto after = std::upper_bound(b.begin(), b.end(), at);
            const auto before = std::lower_bound(b.begin(), b.end(), at);
            // At the length there is no later boundary and at 0 no earlier one; a move there must
            // stay where it is.
            const std::size_t next = after == b.end() ? t.text.size() : *after;
            const std::size_t prev = before == b.begin() ? 0 : *(before - 1);
            EXPECT_EQ(next_boundary(t.text, at, false), next) << "line " << t.line << " at " << at;
            EXPECT_EQ(prev_boundary(t.text, at, false), prev) << "line " << t.line << " at " << at;
        }
        // Stops at the first failing case, so one wrong rule does not fill the log with hundreds
        // of cases.
        if (HasFailure())
            return;
    }
}

TEST(FieldBoundaries, WordMovesOverWordBreakTest) {
    const auto cases = read_break_file(std::string(UCD_DIR) + "/auxiliary/WordBreakTest.txt");
    ASSERT_GT(cases.size(), 1800u) << "WordBreakTest.txt from the unicode-data package";
    for (const BreakCase& t : cases) {
        const auto& b = t.boundaries;
        std::vector<FieldRange> words;  // the published segments that hold a letter or digit
        for (std::size_t i = 0; i + 1 < b.size(); ++i)
            if (unicode::holds_alphanumeric(std::string_view(t.text).substr(b[i], b[i + 1] - b[i])))
                words.push_back({b[i], b[i + 1]});
        // From the start, word by word to the end and back again, as a user pressing Option
        // with the arrows would.
        std::vector<std::size_t> forward, expect_forward;
        // The loop ends because a move from below the length has to advance; the same holds for
        // the backward loop and 0.
        for (std::size_t at = 0; at < t.text.size();) {
            at = next_boundary(t.text, at, true);
            forward.push_back(at);
        }
        for (const FieldRange& w : words)
            expect_forward.push_back(w.end);
        // After the last word a move still goes on to the end of the text. For "ab ," the stops
        // are 2, the end of the word, and then 4.
        if (expect_forward.empty() || expect_forward.back() != t.text.size())
            expect_forward.push_back(t.text.size());
        EXPECT_EQ(forward, expect_forward) << "line " << t.line;
        std::vector<std::size_t> backward, expect_backward;
        for (std::size_t at = t.text.size(); at > 0;) {
            at = prev_boundary(t.text, at, true);
            backward.push_back(at);
        }
        for (auto w = words.rbegin(); w != words.rend(); ++w)
            expect_backward.push_back(w->start);
        // The mirror of the forward case: ", ab" stops at 2, the start of the word, and then at 0.
        if (expect_backward.empty() || expect_backward.back() != 0)
            expect_backward.push_back(0);
        EXPECT_EQ(backward, expect_backward) << "line " << t.line;
        if (HasFailure())
            return;
    }
}

TEST(FieldBoundaries, EndsAndWordRanges) {
    EXPECT_EQ(next_boundary("", 0, false), 0u);
    // An offset past the end counts as the end: 7 in a two-byte text gives 2 forward and 1
    // backward.
    EXPECT_EQ(next_boundary("ab", 7, true), 2u);
    EXPECT_EQ(prev_boundary("ab", 7, false), 1u);
    EXPECT_EQ(prev_boundary("ab", 0, true), 0u);
    EXPECT_EQ(next_boundary("  ...", 0, true), 5u);  // no word: the length
    EXPECT_EQ(prev_boundary("  ...", 5, true), 0u);
    // Unlike a word move, the range may be a segment without letters, such as the space at 3 or
    // the comma in "a, b". At or past the end it is the last segment, {4, 7} for both 7 and 99.
    struct Case {
        std::string text;
        std::size_t offset;
        FieldRange range;
    } cases[] = {{"", 0, {0, 0}},           {"one two", 0, {0, 3}},  {"one two", 3, {3, 4}},
                 {"one two", 5, {4, 7}},    {"one two", 7, {4, 7}},  {"one two", 99, {4, 7}},
                 {"a, b", 1, {1, 2}},       {"can't", 2, {0, 5}},    {"\xC3\xA9t\xC3\xA9", 1, {0, 5}}};
    for (const Case& c : cases)
        EXPECT_EQ(word_range_at(c.text, c.offset), c.range) << c.text << " at " << c.offset;
}

TEST(FieldSanitising, AreaKeepsTabsAndLineFeedsOnly) {
    // CR LF becomes one line feed and the lone CR after it another, so three bytes turn into two.
    EXPECT_EQ(sanitize_area_text("a\r\n\r\tb"), "a\n\n\tb");
    // The length is passed because the literal starts with a NUL, where a plain C string would
    // end.
    EXPECT_EQ(sanitize_area_text(std::string("\0\x0b\x0c\x1f", 4)), "");
    // The bytes of an ill-formed sequence are replaced one by one: three for the encoded
    // surrogate, two for the overlong C0 AF.
    EXPECT_EQ(sanitize_area_text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(sanitize_field_text("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The dash holds the bytes 80 and 94, which as code points would be control characters. The
    // filter has to test decoded characters, not bytes.
    const std::string clean = "plain \xE2\x80\x94 text";
    EXPECT_EQ(sanitize_field_text(clean), clean);
    EXPECT_EQ(sanitize_area_text(clean), clean);
}

// Texts made of whole clusters that never merge with a neighbour: an emoji ZWJ sequence, a
// base with combining marks, a flag, a skin-tone sequence, a precomposed Hangul syllable.
const std::vector<std::string> ATOMS = {
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6",
    "e\xCC\x81\xCC\xA3", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF",
    "\xED\x95\x9C", "a", " ", ",", "\xC3\xB8",
};

// Empty text passes, since there is no piece to look up.
bool whole_atoms(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // When no further boundary is reported, the rest of the text is taken as the last piece.
        const std::size_t next = unicode::next_grapheme(text, at).value_or(text.size());
        if (std::find(ATOMS.begin(), ATOMS.end(), text.substr(at, next - at)) == ATOMS.end())
            return false;
        at = next;
    }
    return true;
}

ChromeKey random_key(std::mt19937& rng) {
    static const KeyName names[] = {KeyName::Text,  KeyName::Backspace, KeyName::Delete, KeyName::Left,
                                    KeyName::Right, KeyName::Up,        KeyName::Down,   KeyName::Home,
                                    KeyName::End,   KeyName::Enter,     KeyName::Tab};
    ChromeKey k = ChromeKey::named(names[rng() % std::size(names)], rng() % 3 == 0, rng() % 6 == 0, rng() % 3 == 0);
    // Text together with the command flag is a shortcut and not typing, so the flag is cleared and
    // one to three atoms become the typed text.
    if (k.name == KeyName::Text) {
        k.command = false;
        for (unsigned n = 1 + rng() % 3; n > 0; --n)
            k.text += ATOMS[rng() % ATOMS.size()];
    }
    return k;
}

TEST(FieldClusters, NoEditMoveOrDeletionSplitsACluster) {
    // The fixed seed makes a failing round and step come back on the next run of the same build.
    std::mt19937 rng(33);
    for (int round = 0; round < 200; ++round) {
        InputField f;
        TextArea a;
        for (int step = 0; step < 60; ++step) {
            const ChromeKey k = random_key(rng);
            // Undo, redo and cut get one draw in ten each; the other seven send a key.
            const unsigned extra = rng() % 10;
            if (extra == 0) {
                f.undo();
                a.undo();
            } else if (extra == 1) {
                f.redo();
                a.redo();
            } else if (extra == 2) {
                f.cut();
                a.cut();
            } else {
                f.handle_key(k);
                if (k.name == KeyName::Text || rng() % 2)  // a's typed runs and moves interleave
                    a.handle_key(k);
                else
                    a.handle_key(ChromeKey::named(KeyName::Enter));
            }
            ASSERT_TRUE(whole_atoms(f.text())) << "round " << round << " step " << step;
            ASSERT_TRUE(unicode::is_grapheme_boundary(f.text(), f.caret()));
            ASSERT_TRUE(unicode::is_grapheme_boundary(f.text(), f.anchor()));
            std::string area = a.text();
            // A line feed is not in ATOMS but a space is, so line feeds are swapped in a copy. The
            // boundary checks below use the area's own text.
            std::replace(area.begin(), area.end(), '\n', ' ');
            ASSERT_TRUE(whole_atoms(area)) << "round " << round << " step " << step;
            ASSERT_TRUE(unicode::is_grapheme_boundary(a.text(), a.caret()));
            ASSERT_TRUE(unicode::is_grapheme_boundary(a.text(), a.anchor()));
        }
    }
}

}  // namespace
}  // namespace morv::ui
