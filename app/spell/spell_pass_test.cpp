// Spelling passes over a real engine and view: the fields they take, the bounded build steps,
// the acceptance of answers, the tab's bounded cache and the words learned meanwhile.
#include <gtest/gtest.h>

#include <cctype>

#include "app/spell/passes.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using Ranges = std::vector<SpellRange>;

// Requests and hand-made answers carry the same id, and dropping the queue by tab relies on it.
constexpr TabId TAB{3};

// Plays both sides of a pass: step() queues requests, and the answers are written by the test and
// handed to accept(), so no result has to arrive from the service. Member order matters, because
// the view needs the engine's document and the service's checker needs the script.
struct Pass {
    EditorEngine engine;
    EditorView view;
    std::shared_ptr<FakeCheckerScript> script = std::make_shared<FakeCheckerScript>();
    SpellService service{std::nullopt, std::make_unique<FakeChecker>(script)};
    TabSpellState state;

    // The viewport decides which fields the view offers, so a test picks its height to get a few
    // blocks or a whole long paragraph.
    explicit Pass(Document doc, Rect viewport = {0, 0, 800, 600}) : engine(std::move(doc)), view(view_of(engine.document())) {
        view.set_geometry(document(), viewport, 1);
        view.set_spellcheck(true);
        view.settle(document());
    }
    const Document& document() const { return engine.document(); }
    BlockId id(std::size_t i) const { return document().blocks()[i].id; }
    SpellPassStep step() { return build_spell_request(TAB, state, service, view, document()); }
    // An answer for the whole field of a block, as the service would finish it.
    SpellOutcome outcome(std::size_t block, Ranges ranges) const {
        // Generation, revision and stamp are read at the moment of the call. An outcome made
        // before an edit therefore keeps the old values, which is how the tests get a late answer.
        const std::string text = document().blocks()[block].kind.rich(SubTarget::body())->text();
        return SpellOutcome{SubTarget::body(), TAB,        state.generation, document().revision(), id(block),
                            view.spell_stamp(id(block)), std::move(ranges), SpellRange{0, text.size()}};
    }
    SpellAccept accept(const SpellOutcome& o) { return accept_spell_result(o, service, state, view, document()); }
};

TEST(SpellPass, APassTakesTheOfferedFieldsAndSendsNothingBelowTheMargin) {
    std::string markdown;
    for (int i = 0; i < 300; ++i)
        markdown += "Paragraph " + std::to_string(i) + " teh words.\n\n";
    Pass pass(parse_markdown(markdown), Rect{0, 0, 800, 400});
    const SpellPassStep step = pass.step();
    EXPECT_GT(step.queued, 0u);
    std::vector<SpellField> offered;
    // Asked with the margin the pass is expected to use, after the step; nothing has changed in
    // between, so the two lists must be equal.
    pass.view.spell_fields(pass.document(), offered, SPELL_MARGIN);
    ASSERT_TRUE(pass.state.fields);
    EXPECT_EQ(*pass.state.fields, offered);
    EXPECT_LT(offered.size(), 100u) << "only the blocks near the viewport";
    EXPECT_EQ(pass.state.build_steps, 1u);
}

TEST(SpellPass, ALongParagraphIsCheckedInSeveralStepsCutAtWhiteSpace) {
    std::string text;
    while (text.size() < 40000)
        text += "several words of prose ";
    // The text repeats 23 bytes until it reaches 40020. The viewport is 100000 high so that the
    // paragraph is in view whole and the steps are limited by their byte budget, not by the
    // screen.
    Pass pass(Document::from_kinds(false, {BlockKind::Paragraph{rt(text)}}), Rect{0, 0, 800, 100000});
    std::size_t steps = 0, total = 0, last_resume = 0;
    while (true) {
        const SpellPassStep step = pass.step();
        // Nothing queued and nothing remaining marks the end of the pass; a step that only
        // finishes off a field would still be counted.
        if (step.queued == 0 && step.remaining == 0)
            break;
        ASSERT_LE(step.bytes, 16384u);
        total += step.bytes;
        ++steps;
        if (step.remaining > 0) {
            // The resume offset is where the next step goes on within the paragraph. It must grow
            // with each unfinished step, or the same text would be taken again. A cut is good if
            // there is white space on either side of it, so no word is split between two steps.
            const std::size_t at = pass.state.resume;
            ASSERT_GT(at, last_resume);
            EXPECT_TRUE(std::isspace(static_cast<unsigned char>(text[at - 1])) ||
                        std::isspace(static_cast<unsigned char>(text[at])))
                << "cut at " << at;
            last_resume = at;
        }
        // The requests of the step go; each at most 2048 UTF-16 units.
        spell_queue_drop(pass.service, SpellQueueScope::Tab, TAB);
        // Bounds the loop, so a pass that never comes to its end fails the test instead of hanging
        // it.
        ASSERT_LT(steps, 20u);
    }
    // 40020 bytes at no more than 16384 a step need at least three steps.
    EXPECT_GE(steps, 3u);
    // One byte may go uncounted; the text ends in a space, so no word is lost by it.
    EXPECT_GE(total, text.size() - 1);
}

TEST(SpellPass, AnswersAreTakenOnlyForTheirGenerationRevisionStampAndField) {
    Pass pass(parse_markdown("One teh two.\n\n```\nteh\n```\n"));
    struct Case {
        const char* name;
        std::function<void(SpellOutcome&)> change;
    };
    // Each case spoils one part of an outcome that is otherwise good, so each check is tried
    // alone. The counters are moved ahead by one: it is the mismatch that makes an answer stale.
    // The first block has 12 bytes, far fewer than the 1000 claimed in the last case.
    const std::vector<Case> stale{
        {"older generation", [](SpellOutcome& o) { ++o.generation; }},
        {"older revision", [](SpellOutcome& o) { ++o.revision; }},
        {"older stamp", [](SpellOutcome& o) { ++o.stamp; }},
        {"vanished block", [](SpellOutcome& o) { o.block = BlockId{999999}; }},
        {"range past the field", [](SpellOutcome& o) { o.field_range = {0, 1000}; }},
    };
    for (const Case& c : stale) {
        SpellOutcome o = pass.outcome(0, {{4, 7}});
        c.change(o);
        EXPECT_EQ(pass.accept(o), SpellAccept::Stale) << c.name;
        EXPECT_EQ(pass.view.spelling_count(), 0u) << c.name;
        EXPECT_TRUE(pass.state.cache.blocks.empty()) << c.name;
    }
    // Code never receives results, even when the checker says so.
    SpellOutcome code = pass.outcome(0, {{0, 3}});
    // The outcome is made for the paragraph, then pointed at the code block together with that
    // block's own stamp, so an outdated stamp is not what keeps the result out.
    code.block = pass.id(1);
    code.stamp = pass.view.spell_stamp(pass.id(1));
    EXPECT_NE(pass.accept(code), SpellAccept::Changed);
    EXPECT_EQ(pass.view.spelling_count(), 0u);
    // Unsorted, overlapping, empty and out-of-chunk ranges are dropped.
    SpellOutcome mixed = pass.outcome(0, {{8, 11}, {4, 7}, {5, 6}, {9, 9}, {10, 40}});
    // In order of their starts, {4, 7} is kept, {5, 6} overlaps it, {8, 11} is kept, {9, 9} is
    // empty and {10, 40} runs past the 12 bytes checked.
    EXPECT_EQ(pass.accept(mixed), SpellAccept::Changed);
    EXPECT_EQ(pass.view.spelling_ranges(pass.id(0), SubTarget::body()), (Ranges{{4, 7}, {8, 11}}));
    EXPECT_EQ(pass.accept(pass.outcome(0, {{4, 7}, {8, 11}})), SpellAccept::Unchanged);
}

TEST(SpellPass, AnAnswerAfterAnEditIsStaleAfterACaretMoveItIsTaken) {
    Pass pass(parse_markdown("One teh two.\n\nOther.\n"));
    const SpellOutcome before = pass.outcome(0, {{4, 7}});
    put_caret(pass.engine, TextPoint{pass.id(1), SubTarget::body(), 2, Affinity::Downstream});
    EXPECT_EQ(pass.accept(before), SpellAccept::Changed) << "a caret move keeps the revision";
    // Switching spelling off and on clears the underline just accepted, and the new state empties
    // the cache, so the count of zero at the end speaks for the second answer alone.
    pass.view.set_spellcheck(false);
    pass.view.set_spellcheck(true);
    pass.state = {};
    const SpellOutcome old = pass.outcome(0, {{4, 7}});
    // The caret is in the other block, so the first block's text is untouched; its answer goes
    // stale all the same, because the document's revision has moved on.
    pass.view.sync_dirty(pass.document(), type(pass.engine, "x"));
    EXPECT_EQ(pass.accept(old), SpellAccept::Stale);
    EXPECT_EQ(pass.view.spelling_count(), 0u);
}

TEST(SpellPass, CheckedTextIsNotSentAgainUntilItChanges) {
    Pass pass(parse_markdown("One teh two.\n\nOther words.\n"));
    ASSERT_GT(pass.step().queued, 0u);
    spell_queue_drop(pass.service, SpellQueueScope::Tab, TAB);
    // As if both answers came back.
    ASSERT_EQ(pass.accept(pass.outcome(0, {{4, 7}})), SpellAccept::Changed);
    // An answer without misspellings must be recorded too, or the block would count as unchecked
    // and be sent again by the next step.
    ASSERT_NE(pass.accept(pass.outcome(1, {})), SpellAccept::Stale);
    // The state keeps the fields it took from the view; clearing them makes the next step ask for
    // them afresh.
    pass.state.fields.reset();
    EXPECT_EQ(pass.step().queued, 0u) << "everything visible is checked";
    // An edit of the first block: only it is sent again.
    put_caret(pass.engine, TextPoint{pass.id(0), SubTarget::body(), 0, Affinity::Downstream});
    pass.view.sync_dirty(pass.document(), type(pass.engine, "A "));
    pass.view.settle(pass.document());
    pass.state.fields.reset();
    EXPECT_EQ(pass.step().queued, 1u);
    // The two bytes typed at the start move the stored range from {4, 7} to {6, 9}, so the
    // underline stays on its word while the new check is pending.
    EXPECT_EQ(pass.view.spelling_ranges(pass.id(0), SubTarget::body()), (Ranges{{6, 9}})) << "carried by the edit";
}

TEST(SpellPass, The513thCachedBlockEvictsTheLeastRecentlyUsedAndItsUnderlines) {
    std::vector<BlockKind> kinds;
    for (int i = 0; i < 513; ++i)
        kinds.push_back(BlockKind::Paragraph{rt("teh " + std::to_string(i))});
    Pass pass(Document::from_kinds(false, std::move(kinds)));
    // One selection, in the last block, serves both counts of drawn underlines, so the difference
    // between them comes from the eviction.
    const Selection away = Selection::caret(TextPoint{pass.id(512), SubTarget::body(), 0, Affinity::Downstream});
    const auto record = [&](std::size_t i) {
        const SpellFieldKey key{pass.id(i), SubTarget::body(), pass.view.spell_stamp(pass.id(i))};
        // Writes straight to the cache and the view without a request. The checked range is bytes
        // 0 to 5, the whole of "teh 0" and the front part of longer texts, with "teh" at {0, 3}.
        // The result tells whether anything changed.
        return map_misspellings_to_blocks(pass.state.cache, pass.view, pass.document(), key, 0, 5, {{0, 3}});
    };
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_TRUE(record(i));
    EXPECT_EQ(pass.view.spelling_count(), 512u);
    const std::size_t drawn = pass.view.visible_spelling_rects(pass.document(), away).size();
    EXPECT_GT(drawn, 0u);
    EXPECT_FALSE(record(1)) << "used again, nothing new";  // block 0 is now the least recent
    EXPECT_TRUE(record(512));
    EXPECT_EQ(pass.state.cache.blocks.size(), 512u);
    EXPECT_FALSE(pass.state.cache.blocks.contains(pass.id(0)));
    EXPECT_TRUE(pass.state.cache.blocks.contains(pass.id(1)));
    EXPECT_TRUE(pass.view.spelling_ranges(pass.id(0), SubTarget::body()).empty());
    // The first block is at the top of the screen and loses its one underline, while the newly
    // recorded last block is far below it, so exactly one less is drawn.
    EXPECT_EQ(pass.view.visible_spelling_rects(pass.document(), away).size(), drawn - 1);
    // The accounted size follows the entries.
    std::uint64_t bytes = 0;
    // Recounts the size from the entries with the same fixed charges per block and per field as
    // the cache's running total; a change to those charges has to be made here as well.
    for (const auto& [id, block] : pass.state.cache.blocks) {
        bytes += 64;
        for (const SpellCacheField& f : block.fields)
            bytes += 112 + f.counted_bytes();
    }
    EXPECT_EQ(pass.state.cache.bytes, bytes);
}

TEST(SpellPass, ALearnedWordLeavesTheViewAndTheCacheAtOnce) {
    Pass pass(parse_markdown("One teh two teh.\n\nTeh.\n"));
    ASSERT_EQ(pass.accept(pass.outcome(0, {{4, 7}, {12, 15}})), SpellAccept::Changed);
    ASSERT_EQ(pass.accept(pass.outcome(1, {{0, 3}})), SpellAccept::Changed);
    // The match is by exact letters: both "teh" ranges of the first block go, while "Teh" in the
    // second stays, leaving one of three.
    EXPECT_TRUE(forget_misspelled_word(pass.state, pass.view, "teh"));
    EXPECT_EQ(pass.view.spelling_count(), 1u);
    for (const SpellCacheField& f : pass.state.cache.blocks.at(pass.id(0)).fields)
        EXPECT_TRUE(f.misspelled.empty());
    // A later build step does not bring it back.
    pass.state.fields.reset();
    // If the cache still held the old ranges, this step could put them back into the view, which
    // is why forgetting has to reach both.
    pass.step();
    EXPECT_TRUE(pass.view.spelling_ranges(pass.id(0), SubTarget::body()).empty());
    EXPECT_EQ(pass.view.spelling_ranges(pass.id(1), SubTarget::body()), (Ranges{{0, 3}}));
}

}  // namespace
}  // namespace morv
