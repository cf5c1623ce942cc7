// The spelling service over the real Enchant checker: the smoke prose through the filter, the
// asynchronous path and the answer's mapping back to bytes, the synchronous questions, and a
// missing dictionary.
#include "app/spell/service.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <condition_variable>

#include "platform/spell/testing/config_home.hpp"

namespace morv {
// Runs prose through masking, submission to a live Enchant checker and the mapping of its answer,
// and compares the byte ranges with known misspellings. The fixture pairs a service with a small
// event loop: the service's callback pushes a result into the loop under its mutex, and the test
// thread waits there and finishes the request itself. The synchronous questions bypass that loop.
// The loop has to outlive the service, because the callback holds a bare pointer to it.
inline void PrintTo(const SpellRange& r, std::ostream* os) { *os << "{" << r.start << ", " << r.end << "}"; }

namespace {

using namespace std::chrono_literals;
using Ranges = std::vector<SpellRange>;

// Registered during static initialization, so its set-up runs before any fixture builds a checker.
// GoogleTest owns the object and deletes it.
const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

constexpr std::string_view SMOKE = "The reciept is on the desk, and we seperate the piles by hand.";

// The main loop's side: events posted from the checker's thread, waited for here.
struct Loop {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SpellResultsEvent> events;

    // The callback captures this Loop by pointer, so the Loop must neither move nor die while a
    // service can still post.
    SpellProxy proxy() {
        return [this](SpellResultsEvent e) {
            {
                std::lock_guard guard(lock);
                events.push_back(std::move(e));
            }
            // Notified after the guard's scope ends, so the woken thread does not run straight
            // into a held mutex.
            arrived.notify_all();
            return true;
        };
    }
    // Takes the oldest event. The predicate covers an event posted before the wait began as well
    // as spurious wake-ups; nullopt means 30 s passed with nothing.
    std::optional<SpellResultsEvent> next() {
        std::unique_lock guard(lock);
        if (!arrived.wait_for(guard, 30s, [&] { return !events.empty(); }))
            return std::nullopt;
        SpellResultsEvent e = std::move(events.front());
        events.erase(events.begin());
        return e;
    }
};

class EnchantService : public ::testing::Test {
protected:
    // Declared before the service, so it is destroyed after it.
    Loop loop;
    SpellService service{loop.proxy(), std::make_unique<spell::EnchantChecker>()};
    TabSpellState state;
    SpellSnapshot snapshot;
    const SpellInstant now = SpellClock::now();

    // Filters `text` as one plain field, submits it whole and waits for the answer.
    std::optional<SpellOutcome> check(const std::string& text) {
        const std::optional<FilteredText> f = spell_mask_ranges(RichText::plain(text).runs, 0, text.size());
        if (!f)
            return std::nullopt;
        SpellRequest r;
        r.chunk = *f;
        r.id = service.take_request_id();
        service.enqueue(std::move(r));
        state.snapshot = snapshot;
        // The deadline equals the time passed to the submit below, so the request is due at once
        // and the test needs no sleep.
        state.deadline = now;
        spell_submit(service, TabId{}, state, snapshot, true, now);
        EXPECT_TRUE(service.in_flight().has_value()) << service.status().value_or("");
        std::optional<SpellResultsEvent> event = loop.next();
        if (!event) {
            ADD_FAILURE() << "no answer within 30 s";
            return std::nullopt;
        }
        // Mapping back to bytes happens here, on the test's thread, not in the callback.
        return finish_spell_request(service, *event);
    }
};

TEST_F(EnchantService, SmokeProseAnswersWithTheMisspelledBytes) {
    const std::optional<SpellOutcome> outcome = check(std::string(SMOKE));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ranges, (Ranges{{4, 11}, {35, 43}}));
    EXPECT_EQ(service.status(), std::nullopt);
}

TEST_F(EnchantService, AnAstralCharacterInFrontStillLandsOnTheWords) {
    // The prefix adds 5 bytes but 3 UTF-16 units. "reciept" moves from byte 4 to 9; a unit offset
    // mistaken for a byte offset would give 7.
    const std::string text = "\xF0\x9F\x98\x80 " + std::string(SMOKE);  // 4 bytes, 2 UTF-16 units
    const std::optional<SpellOutcome> outcome = check(text);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_EQ(outcome->ranges, (Ranges{{9, 16}, {40, 48}}));
    EXPECT_EQ(text.substr(9, 7), "reciept");
    EXPECT_EQ(text.substr(40, 8), "seperate");
}

TEST_F(EnchantService, MaskedTextNeverReachesTheChecker) {
    const std::optional<SpellOutcome> outcome =
        check("Teh notes at https://exampel.com/recieved and ~/wrods/teh.txt are writting_code sentance");
    ASSERT_TRUE(outcome.has_value());
    // "exampel", "recieved", "wrods", "teh" and "writting" are misspelled too, so a leak in the
    // masking would show up as an extra range.
    EXPECT_EQ(outcome->ranges, (Ranges{{0, 3}, {80, 88}}));  // "Teh" and "sentance"
}

TEST_F(EnchantService, SynchronousQuestions) {
    EXPECT_TRUE(check_word_spelling(service, "reciept", std::nullopt));
    EXPECT_FALSE(check_word_spelling(service, "receipt", std::nullopt));
    const Guesses guesses = spell_guesses(service, "seperate", std::nullopt);
    ASSERT_TRUE(guesses.has_value());
    EXPECT_THAT(*guesses, ::testing::Contains("separate"));
    EXPECT_LE(guesses->size(), 5u);
    spell_learn_word(service, "blok");
    EXPECT_FALSE(check_word_spelling(service, "blok", std::nullopt));
    // The personal list took it too, for every later run.
    spell::EnchantChecker fresh;
    // A second checker shares no memory with the service's one, so it can know the word only from
    // what was stored.
    EXPECT_EQ(fresh.is_misspelled("blok", 0), Result<bool>(false));
}

TEST(EnchantServiceWithoutDictionary, StopsWithAStatus) {
    Loop loop;
    SpellService service(loop.proxy(), std::make_unique<spell::EnchantChecker>(spell::EnchantOptions{"xx_XX"}));
    SpellRequest r;
    r.chunk = *spell_mask_ranges(RichText::plain("some words").runs, 0, 10);
    service.enqueue(r);
    TabSpellState state;
    state.snapshot = SpellSnapshot{};
    state.deadline = SpellClock::now();
    spell_submit(service, TabId{}, state, SpellSnapshot{}, true, SpellClock::now());
    EXPECT_EQ(service.status(), "No spelling dictionary for xx_XX");
    EXPECT_FALSE(service.in_flight().has_value());
    // The request is dropped, not kept waiting for a dictionary.
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_EQ(spell_guesses(service, "teh", std::nullopt), std::nullopt);
    // With no dictionary a word counts as not misspelled, while guesses above are nullopt, not an
    // empty list.
    EXPECT_FALSE(check_word_spelling(service, "teh", std::nullopt));
}

}  // namespace
}  // namespace morv
