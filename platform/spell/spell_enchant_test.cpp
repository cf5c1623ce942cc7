// The Enchant checker against Debian's Hunspell en_US dictionary: provider, verdicts, guesses,
// the asynchronous path, agreement with Debian's enchant-2 tool, the personal word list, ignored
// words per tag, a missing dictionary and hostile text.
#include "platform/spell/spell.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "base/utf8.hpp"
#include "platform/spell/testing/config_home.hpp"

namespace morv::spell {
namespace {

// Registered during static initialisation, before any test runs. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new testing::ConfigHome);

// "reciept" stands at unit 4 with length 7 and "seperate" at 35 with length 8. The positions
// expected below are counted from this text, so an edit to it shifts them.
constexpr std::string_view SMOKE = "The reciept is on the desk, and we seperate the piles by hand.";
constexpr std::string_view DEBIAN_README = "/usr/share/doc/libenchant-2-2/README";

using Misspellings = std::vector<Misspelling>;

// Turns the callback into a blocking call. The time limit makes a lost completion a reported
// failure instead of a hang.
Result<Misspellings> check_async(Checker& checker, std::string text, DocumentTag tag = 0) {
    std::promise<Result<Misspellings>> answer;
    auto future = answer.get_future();
    checker.request_checking(std::move(text), tag, [&](Result<Misspellings> r) { answer.set_value(std::move(r)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return fail("no answer within 30 s");
    return future.get();
}

// The UTF-8 words that UTF-16 misspellings of `text` name.
std::vector<std::string> words_of(std::string_view text, const Misspellings& found) {
    // For an emoji, a space and "teh" the table is 0, 0, 4, 5, 6, 7, 8, so a misspelling at unit 3
    // with length 3 is cut from bytes 5 to 8.
    std::vector<std::size_t> byte_at;  // per UTF-16 unit, plus the end
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        byte_at.push_back(i);
        if (d.cp >= 0x10000)
            byte_at.push_back(i);
        i += d.size;
    }
    byte_at.push_back(text.size());
    std::vector<std::string> out;
    for (const Misspelling& m : found) {
        // The last valid index is the text's end, so a word may finish there but not beyond. A bad
        // position is recorded as a failure and skipped, and the other words are still compared.
        if (m.location + m.length >= byte_at.size()) {
            ADD_FAILURE() << "misspelling past the text";
            continue;
        }
        const std::size_t a = byte_at[m.location], b = byte_at[m.location + m.length];
        out.emplace_back(text.substr(a, b - a));
    }
    return out;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Debian's enchant-2 over a file, with an ordering file that selects hunspell as ours does.
std::set<std::string> enchant_tool_misspellings(const std::filesystem::path& file) {
    const auto ordering = testing::config_home() / "enchant" / "enchant.ordering";
    std::filesystem::create_directories(ordering.parent_path());
    // The temporary stream is closed at the end of the statement, so the tool started below reads
    // a complete file.
    std::ofstream(ordering) << "en_US:hunspell\n*:hunspell\n";
    // `-l` prints just the misspelled words, one to a line. The quotes keep a path with spaces in
    // one piece, but a path must not hold a single quote itself.
    const std::string command = "/usr/bin/enchant-2 -d en_US -l '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // The EXPECT above does not stop the function, so a null pipe has to be ruled out here and
    // again at the close.
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // A tool that fails could print nothing, which would look like a text without mistakes, so its
    // exit status is checked as well.
    EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0) << command;
    // A set, because the tool's output is compared by spelling: repeats and order do not matter.
    std::set<std::string> words;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            words.insert(line);
    return words;
}

TEST(Enchant, ProviderIsHunspell) {
    EnchantChecker checker;
    ASSERT_TRUE(checker.open().has_value());
    EXPECT_EQ(checker.provider(), Result<std::string>("hunspell"));
}

TEST(Enchant, Verdicts) {
    EnchantChecker checker;
    // open() is not called first, so the first question also covers loading on demand.
    for (const char* word : {"reciept", "seperate", "writting", "attenton", "sentance", "recieved", "wrods", "teh", "Teh"})
        EXPECT_EQ(checker.is_misspelled(word, 0), Result<bool>(true)) << word;
    // The last word is written with the curly apostrophe U+2019, which must be accepted like the
    // plain one in "NASA's".
    for (const char* word : {"writing", "NASA's", "Mr", "I", "don\xE2\x80\x99t"})
        EXPECT_EQ(checker.is_misspelled(word, 0), Result<bool>(false)) << word;
}

TEST(Enchant, Guesses) {
    EnchantChecker checker;
    const std::pair<const char*, const char*> cases[] = {{"reciept", "receipt"}, {"seperate", "separate"}, {"writting", "writing"}};
    for (const auto& [word, guess] : cases) {
        Result<std::vector<std::string>> g = checker.guesses(word, 0);
        ASSERT_TRUE(g.has_value()) << word;
        // Only the presence of the guess is required; its rank is the dictionary's affair.
        EXPECT_THAT(*g, ::testing::Contains(guess)) << word;
    }
}

TEST(Enchant, AsynchronousPathCountsUtf16Units) {
    EnchantChecker checker;
    EXPECT_EQ(check_async(checker, std::string(SMOKE)), Result<Misspellings>(Misspellings{{4, 7}, {35, 8}}));
    // An astral emoji takes two units, the space one.
    EXPECT_EQ(check_async(checker, "\xF0\x9F\x98\x80 " + std::string(SMOKE)),
              Result<Misspellings>(Misspellings{{7, 7}, {38, 8}}));
}

// The two split text differently where prose ends ("e.g.", "fr_FR", addresses), so the lists
// are compared over the words both see alike: whitespace-separated tokens of letters and
// apostrophes once surrounding punctuation is trimmed.
std::set<std::string> plain_words(std::string_view text) {
    std::set<std::string> words;
    // Trimming calls this on single bytes, so any byte of a multi-byte character counts as a
    // letter and is never cut off. A token in curly quotes therefore keeps them and is refused by
    // the code point test below.
    auto letter = [](char32_t cp) { return cp >= 0x80 || std::isalpha(static_cast<int>(cp)); };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        std::string_view token = text.substr(i, end - i);
        // Trims "(desk)," to "desk", while "e.g." becomes "e.g" and is then refused for its inner
        // dot.
        while (!token.empty() && !letter(static_cast<unsigned char>(token.front())))
            token.remove_prefix(1);
        while (!token.empty() && !letter(static_cast<unsigned char>(token.back())))
            token.remove_suffix(1);
        bool plain = !token.empty();
        for (std::size_t k = 0; k < token.size() && plain;) {
            const utf8::Decoded d = utf8::decode(token, k);
            // Admits ASCII letters, both apostrophes and the code points from U+00C0 up to U+024F;
            // a single other character makes the whole token not plain.
            plain = (d.cp < 0x80 && (std::isalpha(static_cast<int>(d.cp)) || d.cp == '\'')) || d.cp == 0x2019 ||
                    (d.cp >= 0xC0 && d.cp < 0x250);
            k += d.size;
        }
        if (plain)
            words.emplace(token);
        // Continues after the untrimmed token, so punctuation cut from its end is not read again.
        i = end;
    }
    return words;
}

// Applied to both lists with the same vocabulary, so a word that only one side can cut out of the
// text does not count as a disagreement.
std::set<std::string> among(const std::set<std::string>& words, const std::set<std::string>& vocabulary) {
    std::set<std::string> out;
    for (const std::string& w : words)
        if (vocabulary.contains(w))
            out.insert(w);
    return out;
}

TEST(Enchant, AgreesWithDebiansTool) {
    EnchantChecker checker;
    const auto smoke_file = testing::config_home() / "smoke.txt";
    std::ofstream(smoke_file) << SMOKE << "\n";
    struct Case {
        std::filesystem::path file;
        std::size_t at_least;  // shared misspellings the comparison must cover
    };
    for (const Case& c : {Case{smoke_file, 2}, Case{DEBIAN_README, 8}}) {
        const std::string text = read_file(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        Result<Misspellings> found = check_async(checker, text);
        ASSERT_TRUE(found.has_value());
        // The checker reports positions and the tool reports words, so positions are turned into
        // words before the comparison.
        const std::vector<std::string> listed = words_of(text, *found);
        const std::set<std::string> vocabulary = plain_words(text);
        const std::set<std::string> ours = among({listed.begin(), listed.end()}, vocabulary);
        const std::set<std::string> tool = among(enchant_tool_misspellings(c.file), vocabulary);
        EXPECT_EQ(ours, tool) << c.file;
        // Without a lower bound, two empty sets would agree and the test would prove nothing.
        EXPECT_GE(tool.size(), c.at_least) << c.file;
    }
}

TEST(Enchant, LearnedWordsPersistForANewBroker) {
    {
        // The scope ends the first checker, so the one after it has to load the word from the
        // personal list.
        EnchantChecker checker;
        // Shows that the word is wrong beforehand, so the later verdict can only come from
        // learning it. It stays in the personal list afterwards, so later tests should not count
        // on "blok" being wrong.
        EXPECT_EQ(checker.is_misspelled("blok", 0), Result<bool>(true));
        ASSERT_TRUE(checker.learn_word("blok").has_value());
        EXPECT_EQ(checker.is_misspelled("blok", 0), Result<bool>(false));
        // The background path must see the learned word too.
        EXPECT_EQ(check_async(checker, "a blok"), Result<Misspellings>(Misspellings{}));
    }
    EnchantChecker fresh;
    EXPECT_EQ(fresh.is_misspelled("blok", 0), Result<bool>(false));
    // The list is named after the language, and reading it directly shows that the word reached
    // the disk.
    const std::string list = read_file(testing::config_home() / "enchant" / "en_US.dic");
    EXPECT_THAT(list, ::testing::HasSubstr("blok"));
}

TEST(Enchant, IgnoredWordsBelongToOneTag) {
    EnchantChecker checker;
    const DocumentTag a = checker.unique_document_tag(), b = checker.unique_document_tag();
    EXPECT_NE(a, b);
    checker.ignore_word("reciept", a);
    EXPECT_EQ(checker.is_misspelled("reciept", a), Result<bool>(false));
    EXPECT_EQ(checker.is_misspelled("reciept", b), Result<bool>(true));
    // With "reciept" ignored for this tag, only "seperate" at 35 is left; the other tag still gets
    // both.
    EXPECT_EQ(check_async(checker, std::string(SMOKE), a), Result<Misspellings>(Misspellings{{35, 8}}));
    EXPECT_EQ(check_async(checker, std::string(SMOKE), b), Result<Misspellings>(Misspellings{{4, 7}, {35, 8}}));
    // Ignoring is not learning: the personal list stays as it was.
    EXPECT_FALSE(std::filesystem::exists(testing::config_home() / "enchant" / "en_US.dic") &&
                 read_file(testing::config_home() / "enchant" / "en_US.dic").find("reciept") != std::string::npos);
    // Closing drops the tag's set, and the same tag number then judges the word like any other.
    checker.close_document(a);
    EXPECT_EQ(checker.is_misspelled("reciept", a), Result<bool>(true));
}

TEST(Enchant, MissingDictionaryFailsEveryCall) {
    EnchantChecker checker(EnchantOptions{"xx_XX"});
    const Error missing{"No spelling dictionary for xx_XX"};
    EXPECT_EQ(checker.open(), Result<void>(std::unexpected(missing)));
    EXPECT_EQ(checker.is_misspelled("word", 0), Result<bool>(std::unexpected(missing)));
    EXPECT_EQ(checker.guesses("word", 0).error(), missing);
    EXPECT_EQ(checker.learn_word("word"), Result<void>(std::unexpected(missing)));
    // The text must hold at least one checkable word: the dictionary is first asked for at a word,
    // so an empty text would succeed here.
    EXPECT_EQ(check_async(checker, "some words"), Result<Misspellings>(std::unexpected(missing)));
    // Tried again, failing the same way, at every use.
    EXPECT_EQ(checker.open(), Result<void>(std::unexpected(missing)));
}

TEST(Enchant, WordsEnchantMustNotSeeAreNotMisspelled) {
    EnchantChecker checker;
    // The explicit length keeps the zero byte, where a plain literal would end. C2 85 is valid
    // UTF-8 for the control character U+0085; FF and a lone C3 are ill-formed.
    const std::string cases[] = {"", std::string("te\0h", 4), "te\x01h", "te\xC2\x85h", "te\xFFh", "\xC3"};
    for (const std::string& word : cases) {
        EXPECT_EQ(checker.is_misspelled(word, 0), Result<bool>(false)) << word;
        EXPECT_EQ(checker.guesses(word, 0), Result<std::vector<std::string>>(std::vector<std::string>{})) << word;
        // Unlike the two questions above, which answer quietly, learning such a word is an error,
        // as the caller asked for a change that is not made.
        EXPECT_FALSE(checker.learn_word(word).has_value()) << word;
    }
}

TEST(Enchant, HostileTextJudgesOnlyLatinWords) {
    EnchantChecker checker;
    struct Case {
        std::string text;
        std::vector<std::string> misspelled;
    };
    // Both runs must reach the dictionary whole and come back as one misspelling each, without
    // being cut or skipped for their length.
    const std::string long_word(3000, 'q');
    const std::string token(16384, 'x');
    // The second case also needs its explicit length because of the embedded zero. Its control
    // characters separate words and do not spoil their neighbours. In the last case each stray
    // byte counts as one unit, and "teh" must still be found at its right place.
    const std::vector<Case> cases = {
        {"", {}},
        {std::string("teh\0wrods", 9) + "\x01sentance\x7F", {"teh", "wrods", "sentance"}},
        // Cyrillic, CJK, Hebrew and Arabic prose is not judged by an en_US dictionary.
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xBD\xA0\xE5\xA5\xBD \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D "
         "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 teh",
         {"teh"}},
        // A combining mark stays with its word (the dictionary has no "café"); U+FFFC and emoji
        // are not words.
        {"cafe\xCC\x81 \xEF\xBF\xBC\xF0\x9F\x98\x80wrods", {"cafe\xCC\x81", "wrods"}},
        {long_word + " " + token, {long_word, token}},
        {"\xFF\xFEteh \xC3", {"teh"}},
    };
    for (const Case& c : cases) {
        Result<Misspellings> found = check_async(checker, c.text);
        ASSERT_TRUE(found.has_value());
        // Comparing words instead of offsets checks the positions as well, since a wrong offset
        // would cut out other text. The message is shortened because some cases run to thousands
        // of characters.
        EXPECT_EQ(words_of(c.text, *found), c.misspelled) << c.text.substr(0, 80);
    }
}

TEST(Enchant, SynchronousQuestionsWhileTheWorkerRuns) {
    EnchantChecker checker;
    std::string prose;
    // Each round adds two misspellings, so 400 rounds make the 800 expected from every answer
    // below.
    for (int i = 0; i < 400; ++i)
        prose += "teh reciept and the writing ";
    std::vector<std::future<Result<Misspellings>>> answers;
    // Created at full size and not resized, because the callbacks hold references to its elements.
    std::vector<std::promise<Result<Misspellings>>> promises(8);
    for (auto& p : promises) {
        answers.push_back(p.get_future());
        checker.request_checking(prose, 0, [&p](Result<Misspellings> r) { p.set_value(std::move(r)); });
    }
    // These calls compete with the worker for the Enchant lock, which it releases between words,
    // so they are answered among the queued checks.
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(checker.is_misspelled("wrods", 0), Result<bool>(true));
        EXPECT_EQ(checker.is_misspelled("writing", 0), Result<bool>(false));
    }
    for (auto& a : answers) {
        ASSERT_EQ(a.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        Result<Misspellings> r = a.get();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->size(), 800u);
    }
}

TEST(Enchant, GoingAwayDropsWaitingRequests) {
    // Both flags are declared outside the checker's scope because the completions refer to them
    // until the worker is joined.
    std::atomic<bool> gone = false;
    std::atomic<int> late = 0;
    {
        EnchantChecker checker;
        // The very long word makes each check slower, so that requests are likely still waiting
        // when the scope ends.
        const std::string prose = std::string(20000, 'a') + " teh";
        for (int i = 0; i < 50; ++i)
            checker.request_checking(prose, 0, [&](Result<Misspellings>) { late += gone ? 1 : 0; });
    }
    // Set once the destructor has returned. Completions that ran before this add 0, so only one
    // that outlived the checker would be counted.
    gone = true;
    EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace morv::spell
