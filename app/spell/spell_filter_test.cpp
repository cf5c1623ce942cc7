// The spelling exclusion filter: what is masked and what is left to the checker, cut-off words
// at range edges, inline objects, chunks, budgets, the predicates, and hostile text.
#include "app/spell/filter.hpp"

#include <gtest/gtest.h>

#include <random>

#include "app/spell/testing/filter_invariants.hpp"

namespace morv {
// Checks the filter byte by byte against hand-written expectations, then against general
// invariants on awkward and random text. Most masking tests go through one helper, which compares
// text, masked ranges and words with a pattern in which "#" stands for a masked byte. Masking
// keeps the length, so offsets in the filtered text and in the range line up. The later tests
// cover chunks, budgets, the token predicates and the range helpers directly, and the last two
// assert properties instead of exact results.
inline void PrintTo(const SpellRange& r, std::ostream* os) { *os << "{" << r.start << ", " << r.end << "}"; }

namespace {

using Ranges = std::vector<SpellRange>;
using Runs = std::vector<InlineRun>;

Runs plain(std::string text) { return RichText::plain(std::move(text)).runs; }

InlineRun run(std::string text, std::uint8_t marks = 0) { return InlineRun{std::move(text), MarkSet(marks), {}, {}}; }
// Takes three bytes in the joined field, whatever its source, which is why patterns show it as
// "###" and later offsets move by 3.
InlineRun math_atom() { return InlineRun::of_atom(InlineMath{"x^2", false}); }

// Word ranges index the filtered text, not the original field, so the substrings are cut from
// there.
std::vector<std::string> texts_of(const FilteredText& f, const Ranges& ranges) {
    std::vector<std::string> out;
    for (const SpellRange& r : ranges)
        out.push_back(f.text.substr(r.start, r.end - r.start));
    return out;
}

// The filter over all of `runs`, checked against the invariants. `pattern` is the expected
// text with "#" for every masked byte (so the masked list must be exactly the "#" runs).
void expect_filtered(const Runs& runs, std::size_t start, std::size_t end, std::string_view pattern,
                     const std::vector<std::string>& words) {
    const std::optional<FilteredText> f = spell_mask_ranges(runs, start, end);
    // Leaves this helper only; a caller looping over cases goes on with the next one.
    ASSERT_TRUE(f.has_value()) << pattern;
    if (auto breach = testing::filter_breach(runs, start, end, *f))
        ADD_FAILURE() << *breach << " in " << pattern;
    std::string text(pattern);
    Ranges masked;
    // Derives both expectations from one pattern: "##### is here" becomes five spaces plus " is
    // here", and the masked list {0, 5}. The tested text itself must therefore hold no "#".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#')
            continue;
        text[i] = ' ';
        // A "#" right after the last range extends it, so touching masked parts are expected as a
        // single range, not as two neighbours.
        if (!masked.empty() && masked.back().end == i)
            masked.back().end = i + 1;
        else
            masked.push_back({i, i + 1});
    }
    EXPECT_EQ(f->text, text) << pattern;
    EXPECT_EQ(f->masked, masked) << pattern;
    EXPECT_EQ(texts_of(*f, f->words), words) << pattern;
}

void expect_filtered(std::string_view text, std::string_view pattern, const std::vector<std::string>& words) {
    expect_filtered(plain(std::string(text)), 0, text.size(), pattern, words);
}

// `text` with every byte of the `masked` parts (found in order) turned into "#".
std::string pattern_of(std::string text, const std::vector<std::string>& masked) {
    // Moves past each part once it is masked, so parts must be listed in text order and a repeated
    // one matches its next occurrence.
    std::size_t from = 0;
    for (const std::string& part : masked) {
        const std::size_t at = text.find(part, from);
        // Stops at a missing part, because the fill below would otherwise start at npos.
        if (at == std::string::npos) {
            ADD_FAILURE() << part << " is not in " << text;
            break;
        }
        // Overwrites byte for byte, so the pattern keeps the text's length.
        std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(at), part.size(), '#');
        from = at + part.size();
    }
    return text;
}

// Each case lists the parts that must be masked and the words that must be left; anything else,
// such as brackets, commas and the slash in "and/or", has to stay in the text. For "1/2 cup" the
// two digits are masked one by one and the slash remains, giving "#/# cup".
TEST(Filter, AddressesPathsAndIdentifiers) {
    struct Case {
        std::string text;
        std::vector<std::string> masked, words;
    };
    const std::vector<Case> cases = {
        {"read docs/guide.md now", {"docs/guide.md"}, {"read", "now"}},
        {"in /usr now", {"/usr"}, {"in", "now"}},
        {"do ./run now", {"./run"}, {"do", "now"}},
        {"up ../run now", {"../run"}, {"up", "now"}},
        {"see ~/notes now", {"~/notes"}, {"see", "now"}},
        {"on C:\\Users\\me now", {"C:\\Users\\me"}, {"on", "now"}},
        {"at \\\\server\\share now", {"\\\\server\\share"}, {"at", "now"}},
        {"path a/b/c now", {"a/b/c"}, {"path", "now"}},
        // Brackets and the comma are trimmed first and stay.
        {"visit (www.example.com), now", {"www.example.com"}, {"visit", "now"}},
        {"visit awww.example.com now", {}, {"visit", "awww.example.com", "now"}},
        {"go https://example.com/a?b=1 now", {"https://example.com/a?b=1"}, {"go", "now"}},
        {"go <http://example.com>. now", {"http://example.com"}, {"go", "now"}},
        {"open file:///etc/hosts now", {"file:///etc/hosts"}, {"open", "now"}},
        {"get ftp://host now", {"ftp://host"}, {"get", "now"}},
        {"clone git+ssh://host/repo now", {"git+ssh://host/repo"}, {"clone", "now"}},
        {"try 9p://host now", {"9p://host"}, {"try", "now"}},
        // A leading colon is trimmed; what is left is a path.
        {"try ://host now", {"//host"}, {"try", "now"}},
        {"mail ann@example.com now", {"ann@example.com"}, {"mail", "now"}},
        {"mail mailto:ann@example.com now", {"mailto:ann@example.com"}, {"mail", "now"}},
        {"mail (MAILTO:ann) now", {"MAILTO:ann"}, {"mail", "now"}},
        {"mail xmailto:ann now", {}, {"mail", "xmailto:ann", "now"}},
        // Not addresses; ICU's word rules keep "@" inside words.
        {"ask @someone now", {}, {"ask", "@someone", "now"}},
        {"ask ann@localhost now", {}, {"ask", "ann@localhost", "now"}},
        // One separator without a file extension is prose.
        {"and/or km/h", {}, {"and", "or", "km", "h"}},
        {"1/2 cup", {"1", "2"}, {"cup"}},
        {"snake_case_id ALLCAPS v0.3.0 HTTPServer camelCase 2024 words",
         {"snake_case_id", "ALLCAPS", "v0.3.0", "HTTPServer", "camelCase", "2024"}, {"words"}},
        {"Mr I NASA's OK", {"OK"}, {"Mr", "I", "NASA's"}},
    };
    for (const Case& c : cases)
        expect_filtered(c.text, pattern_of(c.text, c.masked), c.words);
}

TEST(Filter, CodeVerbatimAndInlineObjects) {
    // "use " code "x = y" " and " atom " or " verbatim "raw" " here"
    const Runs runs = {run("use "), run("x = y", MarkSet::CODE), run(" and "), math_atom(), run(" or "),
                       run("raw", MarkSet::VERBATIM | MarkSet::BOLD), run(" here")};
    // The runs join to 29 bytes, so the end of 34 also exercises clamping.
    expect_filtered(runs, 0, 34, "use ##### and ### or ### here", {"use", "and", "or", "here"});
    const Runs image = {run("a picture "), InlineRun::of_atom(InlineImage{"cat.png", "a cat", "", {}}), run(" here"),
                        InlineRun::of_atom(FootnoteRef{"1", "1"})};
    // An image and a footnote reference are masked like math: 10 + 3 + 5 + 3 = 21 bytes, with one
    // object at the very end.
    expect_filtered(image, 0, 21, "a picture ### here###", {"a", "picture", "here"});
}

TEST(Filter, WordsCutOffAtTheEdges) {
    const Runs runs = plain("the reciept is here");
    // "reciept" covers bytes 4 to 11, so a start at 6 leaves "ciept". A fragment would be reported
    // as a misspelling, so it is masked, not handed on as a word.
    expect_filtered(runs, 6, 19, "##### is here", {"is", "here"});
    // The same at the other edge: "recie" is left of the word, and "the" stays.
    expect_filtered(runs, 0, 9, "the #####", {"the"});
}

// A range with no word left gives nullopt, not an empty result, so callers can skip the checker
// altogether.
TEST(Filter, NothingToCheck) {
    const Runs runs = plain("the reciept is here");
    struct Case {
        Runs runs;
        std::size_t start, end;
    };
    const std::vector<Case> cases = {
        {runs, 6, 9},              // inside one word
        {runs, 5, 5},              // empty
        {runs, 9, 3},              // reversed
        {runs, 40, 50},            // past the end
        {plain("2024 v1.2 ALLCAPS"), 0, 17},
        {plain("https://example.com/path"), 0, 24},
        {plain("(),.!? \"\" ''"), 0, 12},  // only trim characters
        {{run("all code", MarkSet::CODE)}, 0, 8},
        {{math_atom()}, 0, 3},
        {plain("caf\xC3\xA9 au lait"), 4, 13},  // starts inside "é"
        {plain("caf\xC3\xA9 au lait"), 0, 4},   // ends inside "é"
    };
    // The last two cases put an edge on byte 4, inside "é" (bytes 3 and 4): such a range is
    // refused, not rounded to the nearest character.
    for (const Case& c : cases)
        EXPECT_FALSE(spell_mask_ranges(c.runs, c.start, c.end).has_value()) << c.start << ".." << c.end;
}

TEST(Filter, ANeighbouringObjectCountsAsASpace) {
    // The field is "see" at 0 to 3, an object to 6, the words to 16 and an object to 19. Both
    // edges touch an object directly, and the words beside them must not count as cut off.
    const Runs runs = {run("see"), math_atom(), run("words here"), math_atom()};
    // [6, 16) starts right after the first object and ends right before the second.
    expect_filtered(runs, 6, 16, "words here", {"words", "here"});
    // A range past the end is clamped.
    expect_filtered(runs, 6, 100, "words here###", {"words", "here"});
}

// Chunks have to hold whole words, stay within the limit and lose no word, apart from a word that
// is longer than the limit by itself.
TEST(Filter, ChunksOfWholeWords) {
    std::string text;
    while (text.size() < 20000)
        text += "word ";
    // Drops the last space: 4000 words of 5 bytes each, less one, make 19999 bytes.
    text.pop_back();
    const Ranges chunks = spell_chunk_ranges(text, 2048);
    ASSERT_FALSE(chunks.empty());
    std::uint64_t covered_words = 0, previous_end = 0;
    for (const SpellRange& c : chunks) {
        // The limit counts UTF-16 units; the text is ASCII, so bytes give the same number.
        EXPECT_LE(c.end - c.start, 2048u);
        EXPECT_GE(c.start, previous_end);
        EXPECT_NE(text[c.start], ' ');
        EXPECT_NE(text[c.end - 1], ' ');
        EXPECT_TRUE(c.start == 0 || text[c.start - 1] == ' ');
        EXPECT_TRUE(c.end == text.size() || text[c.end] == ' ');
        // A chunk of n words takes 5n - 1 bytes, the spaces between them included, so adding 1 and
        // dividing by 5 gives n back.
        covered_words += (c.end - c.start + 1) / 5;
        previous_end = c.end;
    }
    EXPECT_EQ(covered_words, (text.size() + 1) / 5);  // no word left out
    // 409 * 5 - 1 = 2044; a 410th word would need 2049 units.
    EXPECT_EQ(chunks.front().end - chunks.front().start, 2044u);  // 409 words and the spaces between

    // A word is never split to make it fit, so text made of one such word yields no chunk.
    EXPECT_TRUE(spell_chunk_ranges(std::string(3000, 'a'), 2048).empty());
    // A word over the limit closes the chunk before it and opens none.
    const std::string mixed = "one " + std::string(3000, 'b') + " two three";
    // The long word covers bytes 4 to 3004, so "two" starts at 3005 after the space, and "two
    // three" ends at 3014.
    EXPECT_EQ(spell_chunk_ranges(mixed, 2048), (Ranges{{0, 3}, {3005, 3014}}));
    // Astral characters take two units: 1024 of them fit, 1025 do not.
    std::string astral;
    for (int i = 0; i < 1024; ++i)
        astral += "\xF0\x9D\x90\x80";  // U+1D400
    // The limit is in units but the range is in bytes: 2048 units here are 4096 bytes.
    EXPECT_EQ(spell_chunk_ranges(astral, 2048), (Ranges{{0, astral.size()}}));
    EXPECT_TRUE(spell_chunk_ranges(astral + "\xF0\x9D\x90\x80", 2048).empty());
    EXPECT_TRUE(spell_chunk_ranges("   ", 2048).empty());
}

// Cuts a range to a byte budget without breaking a word. If the first word alone is over the
// budget the result is empty, unless the cut is forced.
TEST(Filter, WordRangesWithinABudget) {
    struct Case {
        Runs runs;
        std::size_t start, end, budget;
        bool force;
        SpellRange expected;
    };
    // The words lie at 0 to 5, 6 to 10 and 11 to 16. A budget of 10 ends exactly behind "beta" and
    // stands; 8 falls inside "beta", so the cut goes back to 6, after the space.
    const Runs greek = plain("alpha beta gamma");
    // Has no cut point within 10 bytes, so force decides between an empty range and a cut in the
    // middle of the word.
    const Runs long_word = plain("abcdefghijklmnop");
    const std::vector<Case> cases = {
        {greek, 0, 16, 10, false, {0, 10}},
        {greek, 0, 16, 8, false, {0, 6}},
        {greek, 0, 16, 16, false, {0, 16}},
        {greek, 6, 16, 6, false, {6, 11}},
        {greek, 5, 3, 1, false, {5, 3}},  // reversed ranges come back as they are
        {long_word, 0, 16, 10, false, {0, 0}},
        {long_word, 0, 16, 10, true, {0, 10}},
        // An object is a cut point of its own.
        {{run("ab"), math_atom(), run("cdefgh")}, 0, 11, 7, false, {0, 2}},
        {{run("ab"), math_atom(), run("cdefgh")}, 0, 11, 5, false, {0, 2}},
        // A forced cut never splits a character.
        {plain("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), 0, 8, 5, true, {0, 4}},
        // Runs ending first: everything there is.
        {plain("abc def"), 0, 50, 20, false, {0, 7}},
        {plain("caf\xC3\xA9 au lait"), 4, 13, 3, false, {4, 4}},  // starts inside "é"
    };
    // In the object case "ab" ends at 2 and the object at 5. A budget of 7 lands in "cdefgh", and
    // the expected cut is before the object, not after it. In the forced case byte 5 is inside the
    // third "é", so the cut drops to 4.
    for (const Case& c : cases)
        EXPECT_EQ(spell_word_ranges(c.runs, c.start, c.end, c.budget, c.force), c.expected)
            << c.start << ".." << c.end << " budget " << c.budget;
}

TEST(Filter, Predicates) {
    // The offset is the byte just past the candidate word, and the result is where that word
    // starts, or nullopt when it does not match or is glued to what precedes it.
    struct Ends {
        std::string text;
        std::size_t at;
        std::string word;
        std::optional<std::size_t> start;
    };
    const std::vector<Ends> ends = {
        {"www.x", 3, "www", 0},      {"(WwW.x", 4, "www", 1},   {"awww.x", 4, "www", std::nullopt},
        {"/www.x", 4, "www", std::nullopt}, {"@www", 4, "www", std::nullopt}, {"_www", 4, "www", std::nullopt},
        {"\\www", 4, "www", std::nullopt}, {"\xC3\xA9www", 5, "www", std::nullopt}, {"-mailto", 7, "mailto", 1},
        {"ww", 2, "www", std::nullopt}, {"wwx", 3, "www", std::nullopt},
    };
    for (const Ends& e : ends)
        EXPECT_EQ(ends_with_word_ci(e.text, e.at, e.word), e.start) << e.text;

    const std::pair<const char*, bool> emails[] = {
        {"ann@example.com", true}, {"a.b+c@mail.example.org", true}, {"ann@ex-ample.co", true},
        {"@example.com", false},  {"ann@", false},  {"ann@localhost", false}, {"ann@.example.com", false},
        {"ann@example.com.", false}, {"ann@b@c.com", false}, {"ann@exa_mple.com", false},
        {"ann@\xC3\xA9xample.com", true}, {"plain", false},
    };
    // The accepted tokens have one "@" with text before it and a domain with a dot inside; a dot
    // at either end of the domain or an underscore in it fails, while a letter beyond ASCII
    // passes.
    for (const auto& [token, expected] : emails)
        EXPECT_EQ(looks_like_email(token), expected) << token;

    // Words taken for identifiers are not spell-checked, so a wrong true hides real misspellings
    // and a wrong false flags names. The close pairs matter most: "OK" against "Mr" and "I",
    // "ABCé" against "NASA's", "iPhone" against "Hello".
    const std::pair<const char*, bool> code[] = {
        {"snake_case_id", true}, {"ALLCAPS", true}, {"OK", true}, {"v0", true}, {"2024", true},
        {"HTTPServer", true}, {"camelCase", true}, {"iPhone", true}, {"caf\xC3\xA9\xC3\x89t\xC3\xA9", true},
        {"\xC2\xBD", true},  // ½ is Numeric
        {"Mr", false}, {"I", false}, {"NASA's", false}, {"Hello", false}, {"words", false},
        {"\xC3\x89" "COLE", false},  // a capital beyond ASCII is another letter
        {"ABC\xC3\xA9", true},    // a lowercase letter after two capitals
        {"A-B", true}, {"don't", false},
    };
    for (const auto& [word, expected] : code)
        EXPECT_EQ(looks_like_code_word(word), expected) << word;
}

// A range qualifies if it is exactly one whole word that the filter would leave to the checker.
TEST(Filter, RangeCheckable) {
    const Runs runs = {run("the reciept and "), run("codeword", MarkSet::CODE), run(" at www.recieptx.com or ALLCAPS.")};
    struct Case {
        SpellRange range;
        bool checkable;
    };
    const std::vector<Case> cases = {
        {{4, 11}, true},    // reciept
        {{0, 3}, true},     // the
        {{4, 8}, false},    // part of a word
        {{5, 11}, false},   // part of a word
        {{3, 11}, false},   // the space before it too
        {{16, 24}, false},  // code
        {{32, 40}, false},  // inside an address
        {{48, 55}, false},  // ALLCAPS
        {{4, 4}, false},
        {{4, 200}, false},
    };
    // {4, 200} is refused for running past the end, unlike in the filter itself, which clamps such
    // a range.
    for (const Case& c : cases)
        EXPECT_EQ(spell_range_checkable(runs, c.range), c.checkable) << c.range.start << ".." << c.range.end;
    EXPECT_FALSE(spell_range_checkable(plain("caf\xC3\xA9"), {0, 4}));  // ends inside "é"
}

TEST(Filter, MergeAndBlankRanges) {
    // Unsorted on purpose. The empty {3, 3} and the reversed {9, 8} vanish, touching {0, 2} and
    // {2, 4} join, overlapping {5, 7} and {6, 9} join, and the gap between 4 and 5 keeps the two
    // results apart.
    Ranges ranges = {{5, 7}, {0, 2}, {3, 3}, {2, 4}, {9, 8}, {6, 9}, {12, 13}};
    merge_ranges(ranges);
    EXPECT_EQ(ranges, (Ranges{{0, 4}, {5, 9}, {12, 13}}));
    std::string text = "ab\xC3\xA9" "cd";
    blank_masked_ranges(text, Ranges{{2, 4}});
    // The two bytes of "é" become two spaces, not one, so offsets behind the mask stay valid.
    EXPECT_EQ(text, "ab  cd");
}

// A mask edge off a character boundary must end the process, since blanking half a character would
// leave invalid UTF-8. The second range starts properly at 4 but ends at 7, past the 6 bytes of
// text.
TEST(FilterDeathTest, BlankingInsideACharacterStops) {
    std::string text = "ab\xC3\xA9" "cd";
    EXPECT_DEATH(blank_masked_ranges(text, Ranges{{3, 4}}), "mask ranges are on UTF-8 boundaries");
    EXPECT_DEATH(blank_masked_ranges(text, Ranges{{4, 7}}), "mask ranges are on UTF-8 boundaries");
}

// Kept as an array because of the embedded NUL: its size gives the full length, while a char
// pointer would end the text after "nul".
constexpr char CONTROLS[] = "nul\0byte \x01\x7F control \xC2\x85 next";

TEST(Filter, HostileTextKeepsEveryPromise) {
    // Longer than the 2048 units used as the chunk limit below.
    const std::string long_word(3000, 'x');
    const std::string huge_token(16384, 'y');
    const std::vector<Runs> inputs = {
        plain("cafe\xCC\x81 na\xC3\xAFve \xE2\x80\x8Bzero width"),                              // combining marks
        plain("\xF0\x9F\x98\x80 emoji \xF0\x9D\x90\x80\xF0\x9D\x90\x81 math letters"),          // astral
        plain("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D world \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"), // right to left
        plain(std::string(CONTROLS, sizeof CONTROLS - 1)),
        plain("(((... ))) ,,, ''' ``` \xE2\x80\x9C\xE2\x80\x9D \xC2\xAB\xC2\xBB"),
        plain("word " + long_word + " word"),
        plain(huge_token + " tail"),
        {math_atom(), math_atom(), run(" words "), math_atom()},
        plain("\xE3\x80\x80ideographic\xE2\x80\xA8" "separator\xC2\xA0nbsp"),
        // U+07A9, an Alphabetic mark, extends the spaces before it, masked ones included.
        plain("see ../x \xDE\xA9 now"),
    };
    for (const Runs& runs : inputs) {
        const std::size_t length = testing::joined_text(runs).size();
        // The starts and ends are not aligned to characters: some fall inside one, some lie past
        // the end, and a range may come out reversed. A nullopt is accepted; a result that breaks
        // an invariant is not.
        for (std::size_t start : {std::size_t{0}, std::size_t{1}, length / 2})
            for (std::size_t end : {length, length - 1, length / 2 + 5, length + 10}) {
                const std::optional<FilteredText> f = spell_mask_ranges(runs, start, end);
                if (f)
                    if (auto breach = testing::filter_breach(runs, start, end, *f))
                        ADD_FAILURE() << *breach << " at " << start << ".." << end;
                (void)spell_word_ranges(runs, start, end, 100, true);
            }
    }
    // The long tokens themselves: the 3000-letter word is prose, and too long for any chunk.
    const std::optional<FilteredText> f = spell_mask_ranges(plain("word " + long_word + " word"), 0, 3010);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->words.size(), 3u);
    // The long word covers bytes 5 to 3005, so the last "word" starts at 3006, and the words on
    // either side land in separate chunks.
    EXPECT_EQ(spell_chunk_ranges(f->text, 2048), (Ranges{{0, 4}, {3006, 3010}}));
}

TEST(Filter, RandomRunsKeepEveryPromise) {
    // A fixed seed, so a failing round comes back on the next run of the same build.
    std::mt19937 rng(13101);
    // Pieces that can combine into addresses, paths and identifiers, such as "http", "://" and
    // "ex.com" in a row, or a combining mark straight after a space or an object.
    const char* const fragments[] = {"word", " ", "www.", "http", "://", "/", "\\", ".", ":", "@", "_", "A", "b",
                                  "2", "(", ")", "\xC3\xA9", "\xCC\x81", "\xF0\x9F\x98\x80", "\xE2\x80\x99",
                                  "\xC2\xA0", "mailto", "~", "NASA's", "\n", "ex.com"};
    for (int round = 0; round < 2000; ++round) {
        Runs runs;
        const int n = 1 + static_cast<int>(rng() % 6);
        for (int r = 0; r < n; ++r) {
            if (rng() % 7 == 0) {
                runs.push_back(math_atom());
                continue;
            }
            std::string text;
            const int k = 1 + static_cast<int>(rng() % 8);
            for (int i = 0; i < k; ++i)
                text += fragments[rng() % std::size(fragments)];
            runs.push_back(run(text, rng() % 5 == 0 ? MarkSet::CODE : 0));
        }
        const std::string text = testing::joined_text(runs);
        std::vector<std::size_t> starts;
        // Runs up to and including the size, so the end of the text can be picked too, and the
        // list is never empty.
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (utf8::is_boundary(text, i))
                starts.push_back(i);
        // Both edges lie on character boundaries here, but in either order, so empty and reversed
        // ranges come up as well.
        const std::size_t a = starts[rng() % starts.size()], b = starts[rng() % starts.size()];
        const std::optional<FilteredText> f = spell_mask_ranges(runs, a, b);
        if (f)
            if (auto breach = testing::filter_breach(runs, a, b, *f))
                FAIL() << *breach << " over \"" << text << "\" at " << a << ".." << b;
        // Budgets run from 0 to 19, so a cut with no room at all is covered.
        const SpellRange cut = spell_word_ranges(runs, a, b, rng() % 20, rng() % 2 == 0);
        // A reversed range comes back as it was, so order is required only of a forward one.
        if (b > a) {
            EXPECT_LE(cut.start, cut.end);
            // The cut is clamped to the text's size before it is used as an index.
            EXPECT_TRUE(utf8::is_boundary(text, std::min<std::size_t>(cut.end, text.size())));
        }
        // Chunks the unmasked text with a limit of 16 units, small enough that many chunks close
        // early or a word is left out.
        for (const SpellRange& c : spell_chunk_ranges(text, 16)) {
            EXPECT_LT(c.start, c.end);
            EXPECT_TRUE(utf8::is_boundary(text, c.start) && utf8::is_boundary(text, c.end));
        }
    }
}

}  // namespace
}  // namespace morv
