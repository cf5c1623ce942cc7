// The spelling service against a scripted checker and a fake clock: when a request is submitted,
// how answers map back onto the field, time-outs, failures and their status texts, the
// synchronous questions, learned and ignored words, and calls from other threads.
#include "app/spell/service.hpp"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <limits>
#include <thread>

#include "app/spell/testing/fake_checker.hpp"

namespace morv {
// GoogleTest finds this overload through the argument's namespace, so it sits in morv and not in
// the unnamed namespace below. A failed comparison then prints {105, 108} and not raw bytes.
inline void PrintTo(const SpellRange& r, std::ostream* os) { *os << "{" << r.start << ", " << r.end << "}"; }

namespace {

using namespace std::chrono_literals;
using Ranges = std::vector<SpellRange>;
using Misspellings = std::vector<spell::Misspelling>;

// Stands in for the main loop's event queue. The lock guards both other members, because the
// callback that fills the queue may run on the checker's thread.
struct Mailbox {
    std::mutex lock;
    std::vector<SpellResultsEvent> events;
    // While false, the callback stores nothing and returns false, which is how a test plays a loop
    // that has ended.
    bool loop_alive = true;
};

class Service : public ::testing::Test {
public:
    std::shared_ptr<testing::FakeCheckerScript> script = std::make_shared<testing::FakeCheckerScript>();
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    // Must stay below script and mailbox: members are initialised in declaration order, and this
    // initialiser reads both.
    SpellService service{proxy(mailbox), std::make_unique<testing::FakeChecker>(script)};
    TabId tab{1};
    TabSpellState state;
    SpellSnapshot snapshot;
    // One hour past the clock's epoch, so tests can step back from it by the quiet period without
    // reaching times before the epoch.
    const SpellInstant t0 = SpellInstant{} + 1h;

    // The callback holds its own shared pointer, so the mailbox lives as long as any copy of the
    // callback does. The returned bool says whether the event was taken.
    static SpellProxy proxy(std::shared_ptr<Mailbox> box) {
        return [box](SpellResultsEvent event) {
            std::lock_guard lock(box->lock);
            if (!box->loop_alive)
                return false;
            box->events.push_back(std::move(event));
            return true;
        };
    }

    // Leaves a submission due at exactly t0: the deadline is t0, the last change lies one full
    // quiet period before it, and the armed snapshot equals the current one. Tests then upset
    // these conditions as they need.
    void SetUp() override {
        snapshot.revision = 3;
        state.generation = 2;
        // Copied only after the revision is set; otherwise the armed snapshot would differ from
        // the current one and hold every submission back.
        state.snapshot = snapshot;
        state.deadline = t0;
        state.changed_at = t0 - SPELL_QUIET_PERIOD;
        state.armed = true;
    }

    // A request over the filtered `text` of a plain field, for this tab as it is now.
    SpellRequest request(const std::string& text, std::uint64_t base = 0) {
        SpellRequest r;
        // An empty text skips the filter and leaves the chunk as default-constructed apart from
        // its base, which gives a request with nothing to check.
        if (!text.empty()) {
            const std::optional<FilteredText> f = spell_mask_ranges(RichText::plain(text).runs, 0, text.size());
            EXPECT_TRUE(f.has_value()) << text;
            if (f)
                r.chunk = *f;
        }
        // The text was filtered from offset 0, so the base is set by hand. With base 100, byte 5
        // of the text stands for byte 105 of the field, and outcomes come back shifted by that
        // much.
        r.chunk.base = base;
        r.sub = SubTarget::list_item(4);
        r.id = service.take_request_id();
        r.tab = tab;
        // Generation and revision are read at the time of the call, so a request goes stale if the
        // test changes its own copy of them afterwards.
        r.generation = state.generation;
        r.revision = snapshot.revision;
        r.block = BlockId{9};
        r.stamp = 5;
        return r;
    }

    void submit(SpellInstant now) { spell_submit(service, tab, state, snapshot, true, now); }

    // The checker answers its latest request; the event that reached the main loop.
    SpellResultsEvent answer(Result<Misspellings> found) {
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_FALSE(script->requests.empty());
        // Runs before the mailbox is locked: the completion calls the proxy on this same thread,
        // and the proxy takes the same non-recursive mutex, so locking first would deadlock.
        script->requests.back().done(std::move(found));
        std::lock_guard lock(mailbox->lock);
        EXPECT_FALSE(mailbox->events.empty());
        SpellResultsEvent e = mailbox->events.back();
        // Emptied so that the next call sees only the event of its own request.
        mailbox->events.clear();
        return e;
    }
};

TEST_F(Service, SubmitsTheFrontRequestWithATagWhenDue) {
    service.enqueue(request("teh wrods"));
    service.enqueue(request("more text"));
    // Queued requests have no time-out; the ten seconds begin with a submission.
    EXPECT_EQ(spell_request_deadline(service), std::nullopt);
    submit(t0);
    ASSERT_EQ(script->requests.size(), 1u);
    EXPECT_EQ(script->requests[0].text, "teh wrods");
    // The fake hands out tags from 7 upwards. The submission takes the first one and keeps it in
    // the tab's state, as the next check shows.
    EXPECT_EQ(script->requests[0].tag, 7);
    EXPECT_EQ(state.tag, 7);
    EXPECT_FALSE(state.armed);
    ASSERT_TRUE(service.in_flight().has_value());
    EXPECT_EQ(service.in_flight()->id, 1u);
    EXPECT_EQ(spell_request_deadline(service), t0 + 10s);
    EXPECT_TRUE(service.has_pending_request(tab));
    EXPECT_FALSE(service.has_pending_request(TabId{2}));
    // One at a time: nothing more while this one is in flight.
    submit(t0 + 1s);
    EXPECT_EQ(script->requests.size(), 1u);
    EXPECT_EQ(service.status(), std::nullopt);
}

TEST_F(Service, SubmissionWaitsForItsMoment) {
    struct Case {
        const char* why;
        // Gets the fixture, the allowed flag and the time by reference, so a case can spoil any
        // input of the submission.
        std::function<void(Service&, bool&, SpellInstant&)> change;
    };
    const std::vector<Case> cases = {
        {"not allowed", [](Service&, bool& allowed, SpellInstant&) { allowed = false; }},
        {"composing", [](Service& s, bool&, SpellInstant&) { s.snapshot.marked = true; }},
        {"dragging", [](Service& s, bool&, SpellInstant&) { s.snapshot.dragging = true; }},
        {"no armed snapshot", [](Service& s, bool&, SpellInstant&) { s.state.snapshot.reset(); }},
        {"the view moved", [](Service& s, bool&, SpellInstant&) { s.snapshot.scroll = 40; }},
        {"no deadline", [](Service& s, bool&, SpellInstant&) { s.state.deadline.reset(); }},
        {"before the deadline", [](Service&, bool&, SpellInstant& now) { now -= 1ns; }},
        {"not quiet for 700 ms", [](Service& s, bool&, SpellInstant&) { s.state.changed_at = s.t0 - 699ms; }},
    };
    for (const Case& c : cases) {
        Service& s = *this;
        // All cases share one fixture, so the state and snapshot are copied here and put back at
        // the end of each round.
        const TabSpellState saved_state = state;
        const SpellSnapshot saved_snapshot = snapshot;
        bool allowed = true;
        SpellInstant now = t0;
        c.change(s, allowed, now);
        // Made after the change. No case touches generation or revision, so the request is still
        // current: it must stay in the queue, held back and not purged as stale.
        service.enqueue(request("teh wrods"));
        spell_submit(service, tab, state, snapshot, allowed, now);
        EXPECT_TRUE(script->requests.empty()) << c.why;
        EXPECT_EQ(service.queued(), 1u) << c.why;
        // Without this the held request would stay, and the next case would count two.
        spell_queue_drop(service, SpellQueueScope::All, tab);
        state = saved_state;
        snapshot = saved_snapshot;
    }
    // Without a record of the last change the deadline alone decides.
    state.changed_at.reset();
    service.enqueue(request("teh wrods"));
    submit(t0);
    EXPECT_EQ(script->requests.size(), 1u);
}

TEST_F(Service, StaleRequestsArePurgedBeforeSubmitting) {
    SpellRequest other_tab = request("other tab"), old_generation = request("old generation"),
                 old_revision = request("old revision"), current = request("current");
    // Each stale request differs from the current state in one field: tab 2 against 1, generation
    // 1 against 2, revision 2 against 3.
    other_tab.tab = TabId{2};
    old_generation.generation = 1;
    old_revision.revision = 2;
    // The stale ones go in first, so all three have to be dropped from the front before the
    // current one can be sent.
    for (SpellRequest* r : {&other_tab, &old_generation, &old_revision, &current})
        service.enqueue(*r);
    submit(t0);
    ASSERT_EQ(script->requests.size(), 1u);
    EXPECT_EQ(script->requests[0].text, "current");
    EXPECT_EQ(service.queued(), 0u);
    // Nothing left to send: no request, no failure.
    spell_queue_drop(service, SpellQueueScope::All, tab);
    service.enqueue(other_tab);
    // Ends the request in flight. Otherwise the next submission would stop at the one-at-a-time
    // rule and never get to the purge.
    ASSERT_TRUE(finish_spell_request(service, answer(Misspellings{})).has_value());
    submit(t0 + 1s);
    EXPECT_EQ(script->requests.size(), 1u);
    EXPECT_EQ(service.queued(), 0u);
}

TEST_F(Service, QueueDropKeepsOtherTabsInOrder) {
    SpellRequest a = request("alpha"), b = request("beta"), c = request("gamma");
    b.tab = TabId{2};
    for (const SpellRequest& r : {a, b, c})
        service.enqueue(r);
    // Drops alpha and gamma from either side of beta, which belongs to tab 2 and stays.
    spell_queue_drop(service, SpellQueueScope::Tab, tab);
    EXPECT_EQ(service.queued(), 1u);
    EXPECT_FALSE(service.has_pending_request(tab));
    EXPECT_TRUE(service.has_pending_request(TabId{2}));
    // With the All scope the tab argument does not matter: beta goes although it belongs to tab 2.
    spell_queue_drop(service, SpellQueueScope::All, tab);
    EXPECT_EQ(service.queued(), 0u);
}

TEST_F(Service, AnAnswerForAnotherRequestChangesNothing) {
    service.enqueue(request("teh wrods"));
    submit(t0);
    SpellResultsEvent event = answer(Misspellings{{0, 3}});
    const std::uint64_t id = event.id;
    // An id that is not the one in flight: the event must leave the request running, whatever else
    // it carries.
    event.id = id + 1;
    EXPECT_EQ(finish_spell_request(service, event), std::nullopt);
    ASSERT_TRUE(service.in_flight().has_value());
    EXPECT_EQ(service.in_flight()->id, id);
    // A failure under the wrong id must not reach the status either, or a late error would be
    // blamed on the current request.
    event.failure = "checker broke";
    EXPECT_EQ(finish_spell_request(service, event), std::nullopt);
    EXPECT_EQ(service.status(), std::nullopt);
    event.id = id;
    event.failure.reset();
    const std::optional<SpellOutcome> outcome = finish_spell_request(service, event);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ranges, (Ranges{{0, 3}}));
    EXPECT_FALSE(service.in_flight().has_value());
    EXPECT_EQ(spell_request_deadline(service), std::nullopt);
    // Answered once: the same answer again is late.
    EXPECT_EQ(finish_spell_request(service, event), std::nullopt);
}

TEST_F(Service, AnEmptyRequestFailsAndClearsTheQueue) {
    // The request without text is at the front. Its failure also takes the valid one behind it,
    // and the checker sees neither.
    service.enqueue(request(""));
    service.enqueue(request("teh wrods"));
    submit(t0);
    EXPECT_EQ(service.status(), "cannot submit an empty spelling request");
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_FALSE(service.in_flight().has_value());
    EXPECT_TRUE(script->requests.empty());
}

TEST_F(Service, TheTimeOutFiresExactlyTenSecondsAfterTheStart) {
    service.enqueue(request("teh wrods"));
    service.enqueue(request("more wrods"));
    submit(t0 + 2s);
    // The time-out counts from the time given to the submission, t0 + 2s, and not from the typing
    // deadline t0.
    const SpellInstant started = t0 + 2s;
    EXPECT_EQ(spell_request_deadline(service), started + 10s);
    // One clock tick before the limit must not fire, while the limit itself must.
    EXPECT_FALSE(spell_check_timeout(service, started + 10s - SpellClock::duration(1)));
    EXPECT_TRUE(service.in_flight().has_value());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(spell_check_timeout(service, started + 10s));
    EXPECT_EQ(service.status(), "Spelling service is not responding");
    EXPECT_FALSE(service.in_flight().has_value());
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_EQ(spell_request_deadline(service), std::nullopt);
    EXPECT_FALSE(spell_check_timeout(service, started + 20s));
    // The late answer matches nothing.
    EXPECT_EQ(finish_spell_request(service, answer(Misspellings{{0, 3}})), std::nullopt);
    // A second silence keeps the status and is not printed again.
    service.enqueue(request("again"));
    submit(t0 + 30s);
    EXPECT_TRUE(spell_check_timeout(service, t0 + 40s));
    // The capture spans both time-outs, so a single line here shows that the repeated status was
    // not printed again.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "morv: spelling: Spelling service is not responding\n");
    EXPECT_EQ(service.status(), "Spelling service is not responding");
}

TEST_F(Service, AnswersMapOntoTheFieldAsWholeUnmaskedWords) {
    // U+1F600 takes two units and four bytes; "snake_case" is masked as code-like.
    const std::string text = "\xF0\x9F\x98\x80 teh wrods snake_case sentance";
    SpellRequest r = request(text, 100);
    ASSERT_EQ(r.chunk.masked, (Ranges{{15, 25}}));
    service.enqueue(r);
    submit(t0);
    // Adding any length above zero to this start wraps around, so an end computed without an
    // overflow check would look small and valid.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    SpellResultsEvent event = answer(Misspellings{
        {3, 3},      // teh
        {3, 3},      // teh again
        {7, 5},      // wrods
        {1, 2},      // starts inside the emoji's surrogate pair
        {0, 0},      // empty
        {max, 2},    // overflows
        {13, 10},    // the masked word
        {7, 3},      // part of a word
        {3, 9},      // two words
        {24, 8},     // sentance
        {24, 9},     // one unit past the text
    });
    // The completion already dropped what the text cannot hold.
    EXPECT_EQ(event.ranges.size(), 8u);
    const std::optional<SpellOutcome> outcome = finish_spell_request(service, event);
    ASSERT_TRUE(outcome.has_value());
    // Unit 3 is byte 5, and base 100 makes it 105; units 7 to 12 become 109 to 114, and 24 to 32
    // become 126 to 134. The duplicate is merged, and the split emoji, the masked word, the
    // partial word and the two-word range are dropped.
    EXPECT_EQ(outcome->ranges, (Ranges{{105, 108}, {109, 114}, {126, 134}}));
    // Covers the whole checked text, 100 to 134, and not just the misspellings.
    EXPECT_EQ(outcome->field_range, (SpellRange{100, 100 + text.size()}));
    EXPECT_EQ(outcome->sub, SubTarget::list_item(4));
    EXPECT_EQ(outcome->tab, tab);
    EXPECT_EQ(outcome->generation, 2u);
    EXPECT_EQ(outcome->revision, 3u);
    EXPECT_EQ(outcome->block, BlockId{9});
    EXPECT_EQ(outcome->stamp, 5u);

    // Answers counted in bytes are taken as they are, on character boundaries only.
    service.enqueue(request(text, 100));
    submit(t0 + 1s);
    SpellResultsEvent bytes = answer(Misspellings{});
    // Completions mark their answers as UTF-16, so the byte-counted answer is written into the
    // event by hand. Its ranges therefore skip the completion's own check.
    bytes.utf16 = false;
    // {1, 3} starts inside the emoji's four bytes, and {26, 9} ends at 35, past the 34 bytes. The
    // other two are teh and sentance.
    bytes.ranges = {{5, 3}, {1, 3}, {26, 8}, {26, 9}};
    const std::optional<SpellOutcome> in_bytes = finish_spell_request(service, bytes);
    ASSERT_TRUE(in_bytes.has_value());
    EXPECT_EQ(in_bytes->ranges, (Ranges{{105, 108}, {126, 134}}));
}

TEST_F(Service, ARangeEndingAtTheRequestsLengthIsKept) {
    service.enqueue(request("teh wrods"));  // 9 units
    submit(t0);
    // 4 + 5 is exactly the length 9 and stays; 4 + 6 is 10 and goes.
    SpellResultsEvent at_end = answer(Misspellings{{4, 5}, {4, 6}});
    EXPECT_EQ(at_end.ranges, (Misspellings{{4, 5}}));
    const std::optional<SpellOutcome> outcome = finish_spell_request(service, at_end);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ranges, (Ranges{{4, 9}}));
    // {9, 1} starts at the very end and would finish at 10, while {8, 1} covers the last unit.
    EXPECT_EQ(read_text_checking_results(Misspellings{{9, 1}, {8, 1}}, 9), (Misspellings{{8, 1}}));
    // At most 2048 results are read.
    const Misspellings many(3000, spell::Misspelling{0, 1});
    EXPECT_EQ(read_text_checking_results(many, 9).size(), 2048u);
}

TEST_F(Service, AFailedAnswerSetsTheStatusAndClearsTheQueue) {
    service.enqueue(request("teh wrods"));
    service.enqueue(request("more wrods"));
    submit(t0);
    const SpellResultsEvent failed = answer(std::unexpected(Error{"No spelling dictionary for en_US"}));
    EXPECT_EQ(failed.failure, "No spelling dictionary for en_US");
    // No outcome, as with a foreign id, but here the id matches: the request ends, the queue is
    // emptied and the status is set.
    EXPECT_EQ(finish_spell_request(service, failed), std::nullopt);
    EXPECT_EQ(service.status(), "No spelling dictionary for en_US");
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_FALSE(service.in_flight().has_value());
}

TEST_F(Service, LearnedWordsAreAcceptedAtOnce) {
    script->misspelled = {"reciept", "wrods"};
    // This question also opens the checker. It has to come before the learning, since learning
    // does not open it and the word would then not be passed on.
    EXPECT_TRUE(check_word_spelling(service, "reciept", 7));
    spell_learn_word(service, "reciept");
    const std::size_t asked = script->asked.size();
    EXPECT_FALSE(check_word_spelling(service, "reciept", 7));
    EXPECT_EQ(script->asked.size(), asked);  // not even asked
    EXPECT_EQ(script->learned, (std::vector<std::string>{"reciept"}));
    EXPECT_TRUE(service.accepted_words().contains("reciept"));

    service.enqueue(request("the reciept wrods"));
    submit(t0);
    // The checker still reports reciept at 4 to 11. The service's own accepted words remove it,
    // and only wrods at 12 to 17 is left.
    const std::optional<SpellOutcome> outcome = finish_spell_request(service, answer(Misspellings{{4, 7}, {12, 5}}));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->ranges, (Ranges{{12, 17}}));
}

TEST_F(Service, WordsLearnedBeforeTheCheckerOpensStayOurOwn) {
    spell_learn_word(service, "blok");
    spell_ignore_word(service, "teh", 3);
    // An empty word is not added, as the set of two below shows.
    spell_learn_word(service, "");
    EXPECT_EQ(script->opens, 0);
    EXPECT_TRUE(script->learned.empty());
    EXPECT_TRUE(script->ignored.empty());
    EXPECT_EQ(service.accepted_words(), (AcceptedWords{"blok", "teh"}));
    // Closing does not open the checker either, so with none open there is nothing to tell it.
    close_spell_document(service, 3);
    EXPECT_TRUE(script->closed.empty());
}

TEST_F(Service, IgnoredWordsGoToTheTabsTag) {
    ASSERT_TRUE(spell_guesses(service, "teh", std::nullopt).has_value());  // opens the checker
    spell_ignore_word(service, "teh", 11);
    // Without a tag the checker is not told; the word is accepted by the service alone.
    spell_ignore_word(service, "wrods", std::nullopt);
    EXPECT_EQ(script->ignored, (std::vector<std::pair<std::string, spell::DocumentTag>>{{"teh", 11}}));
    EXPECT_TRUE(service.accepted_words().contains("wrods"));
    close_spell_document(service, std::nullopt);
    close_spell_document(service, 11);
    EXPECT_EQ(script->closed, (std::vector<spell::DocumentTag>{11}));
    script->misspelled = {"sentance"};
    EXPECT_TRUE(check_word_spelling(service, "sentance", 11));
    EXPECT_EQ(script->asked.back(), (std::pair<std::string, spell::DocumentTag>{"sentance", 11}));
    EXPECT_TRUE(check_word_spelling(service, "sentance", std::nullopt));
    // With no tag of its own, the question goes out under tag 0.
    EXPECT_EQ(script->asked.back().second, 0);
}

TEST_F(Service, GuessesAreFilteredToFive) {
    // The asked word itself and the blank are dropped, and " receipt\t" is trimmed into a
    // duplicate. Seven guesses remain, of which the first five are kept in order.
    script->guesses = {"reciept", "   ", "receipt", " receipt\t", "recipe", "precept", "deceit", "reset", "respite", "resit"};
    EXPECT_EQ(spell_guesses(service, "reciept", 7),
              Guesses(std::vector<std::string>{"receipt", "recipe", "precept", "deceit", "reset"}));
    // Only the first ten are read; long ones and ones with control characters are dropped.
    script->guesses = {"a\x01" "b", "c\xC2\x85" "d", std::string(129, 'e'), std::string(128, 'f'), "g", "g", "g",
                       "g", "g", "g", "never read"};
    EXPECT_EQ(spell_guesses(service, "x", 7), Guesses(std::vector<std::string>{std::string(128, 'f'), "g"}));
    // An empty list, not nullopt, which stands for a checker that cannot be used.
    EXPECT_EQ(spell_guesses(service, "", 7), Guesses(std::vector<std::string>{}));
}

TEST_F(Service, CheckWordSpellingAsksOnlyAboutPlainWords) {
    // The script calls every one of these misspelled, so a false answer can only come from the
    // service turning the word away before asking.
    script->misspelled = {"", "a b", "1234", "HTTPServer", std::string(65, 'q'), "snake_case", "teh"};
    for (const std::string& word : {std::string(""), std::string("a b"), std::string("1234"), std::string("HTTPServer"),
                                    std::string(65, 'q'), std::string("snake_case")})
        EXPECT_FALSE(check_word_spelling(service, word, 7)) << word;
    EXPECT_TRUE(script->asked.empty());
    EXPECT_TRUE(check_word_spelling(service, "teh", 7));
}

TEST_F(Service, ACheckerThatCannotOpenSetsTheStatus) {
    script->open_failure = "No spelling dictionary for en_US";
    service.enqueue(request("teh wrods"));
    service.enqueue(request("more"));
    submit(t0);
    EXPECT_EQ(service.status(), "No spelling dictionary for en_US");
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_FALSE(service.in_flight().has_value());
    EXPECT_EQ(spell_guesses(service, "teh", 7), std::nullopt);
    // A plain bool has no room for the failure, so a word that cannot be checked counts as not
    // misspelled.
    EXPECT_FALSE(check_word_spelling(service, "teh", 7));
    // Tried again at every use.
    EXPECT_EQ(script->opens, 3);
    // The checker coming back later does not clear the status.
    script->open_failure.reset();
    EXPECT_TRUE(spell_guesses(service, "teh", 7).has_value());
    EXPECT_EQ(service.status(), "No spelling dictionary for en_US");
}

TEST(ServiceWithoutLoop, FailsWithNoEventLoop) {
    auto script = std::make_shared<testing::FakeCheckerScript>();
    // Without a proxy there is nowhere to post answers, so the service fails before it even tries
    // to open the checker.
    SpellService service(std::nullopt, std::make_unique<testing::FakeChecker>(script));
    EXPECT_EQ(spell_guesses(service, "teh", 1), std::nullopt);
    EXPECT_EQ(service.status(), "No event loop");
    EXPECT_EQ(script->opens, 0);
}

TEST_F(Service, OtherThreadsGetTheStatusTexts) {
    service.enqueue(request("teh wrods"));
    // The join orders the thread's writes before the checks below, so they can read the service
    // without a lock.
    std::thread([&] { submit(t0); }).join();
    EXPECT_EQ(service.status(), "spelling must start on the main thread");
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_EQ(script->opens, 0);
}

TEST_F(Service, OtherThreadsCannotSubmitToAnOpenChecker) {
    // Opens the checker on the main thread first, so the refusal comes from the submitting step
    // and its text differs from that of the previous test.
    ASSERT_TRUE(spell_guesses(service, "teh", 7).has_value());
    service.enqueue(request("teh wrods"));
    std::thread([&] {
        submit(t0);
        EXPECT_EQ(spell_guesses(service, "teh", 7), std::nullopt);
        // Set so that the check would answer true if the question got through to the checker.
        script->misspelled = {"teh"};
        EXPECT_FALSE(check_word_spelling(service, "teh", 7));
        spell_learn_word(service, "blok");
        close_spell_document(service, 7);
    }).join();
    EXPECT_EQ(service.status(), "spelling must submit on the main thread");
    EXPECT_EQ(service.queued(), 0u);
    EXPECT_FALSE(state.tag.has_value());  // tags are made on the main thread only
    EXPECT_TRUE(script->requests.empty());
    EXPECT_TRUE(script->asked.empty());
    EXPECT_TRUE(script->learned.empty());
    EXPECT_TRUE(script->closed.empty());
    // The checker was not told, as its empty log shows, but the service's own set takes the word
    // from any thread.
    EXPECT_TRUE(service.accepted_words().contains("blok"));
}

TEST_F(Service, CompletionsPostFromTheCheckersThread) {
    service.enqueue(request("teh wrods"));
    submit(t0);
    std::thread([&] { script->requests.back().done(Misspellings{{0, 3}}); }).join();
    SpellResultsEvent event;
    {
        // The lock is confined to this block: the second completion below needs the same mutex on
        // its own thread, and holding it across that join would deadlock.
        std::lock_guard lock(mailbox->lock);
        ASSERT_EQ(mailbox->events.size(), 1u);
        event = mailbox->events[0];
        mailbox->events.clear();
        mailbox->loop_alive = false;
    }
    EXPECT_TRUE(event.utf16);
    EXPECT_EQ(finish_spell_request(service, event)->ranges, (Ranges{{0, 3}}));
    // A loop that is gone drops the answer.
    service.enqueue(request("more wrods"));
    submit(t0 + 1s);
    std::thread([&] { script->requests.back().done(Misspellings{{0, 4}}); }).join();
    std::lock_guard lock(mailbox->lock);
    EXPECT_TRUE(mailbox->events.empty());
}

TEST_F(Service, SubmissionsAreCounted) {
    // The counter belongs to no single service and keeps what earlier tests in the same process
    // added, so only the difference is checked.
    const std::size_t before = spell_submit_count();
    for (int i = 0; i < 3; ++i) {
        service.enqueue(request("teh wrods"));
        submit(t0 + std::chrono::seconds(i));
        // Each request must be finished before the next one, since a submission does nothing while
        // another is in flight.
        ASSERT_TRUE(finish_spell_request(service, answer(Misspellings{})).has_value());
    }
    EXPECT_EQ(spell_submit_count(), before + 3);
    const SpellSubmitStats stats = spell_submit_stats();
    ASSERT_TRUE(stats.first.has_value());
    EXPECT_LE(stats.first->call, stats.first->total);
    // The first submission is kept apart from the samples, hence the one added.
    EXPECT_EQ(stats.samples.size() + 1, spell_submit_count());
}

}  // namespace
}  // namespace morv
