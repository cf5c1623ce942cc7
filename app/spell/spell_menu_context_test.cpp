// The word a spelling menu is about, over a real engine and view and the Enchant checker (its
// folders the test's own): a stored misspelling with its guesses, a word typed since the last
// pass asked about on the spot, nothing for addresses, code, identifiers, correct words or
// without a checker; and the two edits of a correction.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/spell/passes.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "platform/spell/testing/config_home.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Registered while the program's globals are set up, so it is in place before any test runs;
// googletest owns the object and deletes it, which is why nothing here does.
const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

// The view is built from the engine's document, so the engine must stay declared before it. No
// pass ever runs here: the tab state stays as constructed, and a stored misspelling is one the
// test puts into the view by hand.
struct Rig {
    EditorEngine engine;
    EditorView view;
    SpellService service;
    TabSpellState tab;

    // Passing nullptr gives a service without a checker. The results callback drops what it is
    // handed and only reports it as delivered, since these tests read what spell_context_at
    // returns and never wait for an event.
    explicit Rig(std::string_view markdown, std::unique_ptr<spell::Checker> checker = std::make_unique<spell::EnchantChecker>())
        : engine(parse_markdown(markdown)),
          view(view_of(engine.document())),
          service([](SpellResultsEvent) { return true; }, std::move(checker)) {
        view.set_geometry(doc(), Rect{0, 0, 800, 600}, 1);
        view.set_spellcheck(true);
        view.settle(doc());
    }
    const Document& doc() const { return engine.document(); }
    BlockId id(std::size_t i) const { return doc().blocks()[i].id; }
    // A point on the glyphs of bytes [start, end) of a block's first field.
    std::pair<float, float> at(std::size_t block, std::size_t start, std::size_t end) {
        // An edit after the constructor leaves the layout behind the text, so the view is settled
        // again before it is asked for a rectangle.
        view.settle(doc());
        const Selection s{TextPoint{id(block), SubTarget::body(), start, Affinity::Downstream},
                          TextPoint{id(block), SubTarget::body(), end, Affinity::Downstream}, std::nullopt, std::nullopt};
        const auto r = view.selection_viewport_rect(doc(), s);
        EXPECT_TRUE(r);
        // The failure is already recorded above; the fallback point only lets the test run on
        // instead of reading an empty optional.
        return r ? std::pair{r->x + r->width / 2, r->y + r->height / 2} : std::pair{0.f, 0.f};
    }
    std::optional<SpellContext> context(std::size_t block, std::size_t start, std::size_t end) {
        const auto [x, y] = at(block, start, end);
        return spell_context_at(service, view, doc(), tab, x, y);
    }
};

using Span = std::pair<std::size_t, std::size_t>;
template <class T>
Span range_of(const T& hit) { return {hit.start, hit.end}; }

bool holds(const std::vector<std::string>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

TEST(SpellMenuContext, AStoredMisspellingGetsTheDictionarysGuesses) {
    Rig rig("The reciept is here.\n");
    // "The " takes 4 bytes and "reciept" 7, hence {4, 11}. The ranges are stored under the block's
    // current stamp, as a finished pass would store them.
    ASSERT_TRUE(rig.view.set_spelling(rig.doc(), rig.id(0), SubTarget::body(), rig.view.spell_stamp(rig.id(0)), {{4, 11}}));
    const auto context = rig.context(0, 4, 11);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->word, "reciept");
    EXPECT_TRUE(context->misspelled);
    EXPECT_TRUE(context->can_learn);
    EXPECT_EQ(range_of(*context), (Span{4, 11}));
    ASSERT_TRUE(context->guesses);
    EXPECT_TRUE(holds(*context->guesses, "receipt"));
    EXPECT_LE(context->guesses->size(), 5u);
    EXPECT_GT(context->anchor.width, 0);
}

TEST(SpellMenuContext, AWordTypedSinceThePassIsAskedAboutOnTheSpot) {
    Rig rig("I like it.\n");
    put_caret(rig.engine, TextPoint{rig.id(0), SubTarget::body(), 7, Affinity::Downstream});
    rig.view.sync_dirty(rig.doc(), type(rig.engine, "writting "));
    ASSERT_EQ(rig.doc().blocks()[0].kind.rich(SubTarget::body())->text(), "I like writting it.");
    EXPECT_EQ(rig.view.spelling_count(), 0u) << "no pass has seen it";
    const auto context = rig.context(0, 7, 15);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->word, "writting");
    // The flag speaks of ranges stored in the view, not of the checker's verdict: the word has
    // guesses, yet stays unflagged because nothing was stored for it.
    EXPECT_FALSE(context->misspelled);
    ASSERT_TRUE(context->guesses);
    EXPECT_TRUE(holds(*context->guesses, "writing")) << ::testing::PrintToString(*context->guesses);
    // The correct words around it open nothing.
    EXPECT_FALSE(rig.context(0, 2, 6));
    EXPECT_FALSE(rig.context(0, 16, 18));
}

TEST(SpellMenuContext, AddressesCodeAndIdentifiersOpenNothing) {
    struct Case {
        const char* name;
        const char* markdown;
        // Offsets count bytes of the parsed text, not of the markdown: the backticks around
        // `recieve` are gone, so it starts at 5 just as it does without them.
        std::size_t start, end;  // a misspelled-looking word, in the paragraph's text
    };
    const Case cases[] = {
        {"a web address", "See https://www.exmaple.com/teh today.\n", 28, 31},
        {"its host", "See https://www.exmaple.com/teh today.\n", 16, 23},
        {"inline code", "Call `recieve` now.\n", 5, 12},
        {"an identifier", "Call recieve_teh now.\n", 5, 12},
        {"a mail address", "Mail teh@exmaple.com soon.\n", 5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.markdown);
        EXPECT_FALSE(rig.context(0, c.start, c.end));
    }
    // The same checker calls the bare word wrong.
    Rig rig("Call recieve now.\n");
    // Same word and same offsets as the inline code case, so what kept the menu shut there was the
    // code and not the word or the point.
    const auto context = rig.context(0, 5, 12);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->word, "recieve");
}

TEST(SpellMenuContext, WithoutACheckerNothingOpens) {
    Rig rig("The reciept is here.\n", nullptr);
    // Storing the range succeeds without a checker, so the refusal below comes from the missing
    // guesses and not from a missing misspelling.
    ASSERT_TRUE(rig.view.set_spelling(rig.doc(), rig.id(0), SubTarget::body(), rig.view.spell_stamp(rig.id(0)), {{4, 11}}));
    EXPECT_FALSE(rig.context(0, 4, 11)) << "a stored misspelling whose guesses cannot be had";
    EXPECT_FALSE(rig.context(0, 0, 3));
}

TEST(SpellMenuContext, ACorrectionSelectsTheWordAndTypesTheGuessInOneUndoStep) {
    Rig rig("teh wrod\n");
    // The word is passed along with its range so that the command can be refused when the text
    // there has changed. The pair must be dispatched in order: the first edit selects the word,
    // the second types over the selection.
    const auto edits = spell_correction_command(rig.doc(), rig.id(0), SubTarget::body(), 0, 3, "teh", "the");
    ASSERT_TRUE(edits);
    const auto* select = std::get_if<EditCommand::SetSelection>(&edits->first.value);
    ASSERT_TRUE(select);
    EXPECT_EQ(select->selection.anchor, (TextPoint{rig.id(0), SubTarget::body(), 0, Affinity::Downstream}));
    EXPECT_EQ(select->selection.focus, (TextPoint{rig.id(0), SubTarget::body(), 3, Affinity::Downstream}));
    const auto* insert = std::get_if<EditCommand::InsertText>(&edits->second.value);
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->text, "the");
    // Closes the undo step that is open, so that the correction gets one of its own; the single
    // Undo below must then take back both edits.
    rig.engine.seal_undo();
    rig.engine.dispatch(edits->first);
    rig.engine.dispatch(edits->second);
    EXPECT_EQ(rig.doc().blocks()[0].kind.rich(SubTarget::body())->text(), "the wrod");
    rig.engine.dispatch(EditCommand{EditCommand::Undo{}});
    EXPECT_EQ(rig.doc().blocks()[0].kind.rich(SubTarget::body())->text(), "teh wrod");
}

TEST(SpellMenuContext, BadGuessesAndMovedWordsGiveNoCorrection) {
    Rig rig("teh wrod caf\xC3\xA9\n");
    const BlockId b = rig.id(0);
    struct Case {
        const char* name;
        std::size_t start, end;
        std::string word, guess;
    };
    // The text is 14 bytes long: "caf" starts at 9 and the last letter fills bytes 12 and 13, so
    // an end of 13 splits it and 20 lies past the end. Bytes 4 to 8 hold "wrod", not the "word"
    // expected there. The C1 literal is written in two pieces because a hex escape would swallow
    // the "e" that follows as another digit.
    const Case cases[] = {
        {"blank guess", 0, 3, "teh", "  "},
        {"empty guess", 0, 3, "teh", ""},
        {"the word itself", 0, 3, "teh", "teh"},
        {"a control character", 0, 3, "teh", "t\x01he"},
        {"a C1 control character", 0, 3, "teh", "th\xC2\x85" "e"},
        {"a line break", 0, 3, "teh", "th\ne"},
        {"another word there", 4, 8, "word", "world"},
        {"past the end", 9, 20, "caf", "cafe"},
        {"inside a character", 9, 13, "caf\xC3", "cafe"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(spell_correction_command(rig.doc(), b, SubTarget::body(), c.start, c.end, c.word, c.guess)) << c.name;
    EXPECT_FALSE(spell_correction_command(rig.doc(), BlockId{999999}, SubTarget::body(), 0, 3, "teh", "the"));
    // The last word with its true end, 14, is accepted, so the two refusals at 9 above are due to
    // their ranges and not to the accented letter.
    EXPECT_TRUE(spell_correction_command(rig.doc(), b, SubTarget::body(), 9, 14, "caf\xC3\xA9", "cafe"));
}

}  // namespace
}  // namespace morv
