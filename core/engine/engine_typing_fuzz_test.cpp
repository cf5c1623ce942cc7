// Seeded random typing, deletion, Return, composition and selection over the CommonMark
// examples and over generated documents full of notes. After every step the document keeps its
// invariants, the selection stays on live points, and the Markdown written for the document
// reads back to the same blocks; after every sequence, undo to the bottom gives back the
// document first read.
#include <gtest/gtest.h>

#include "core/engine/testing/save_check.hpp"
#include "core/model/testing/footnote_rescan.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/testing/typing_testing.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/model/testing/random_kinds.hpp"
#include "base/utf8.hpp"
#include "testing/commonmark_examples.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Moves the Markdown text out of each example, so the example objects are of no further use after
// the loop.
std::vector<std::string> commonmark_examples() {
    std::vector<std::string> out;
    for (SuiteExample& example : commonmark_spec_examples())
        out.push_back(std::move(example.markdown));
    return out;
}

// The blocks a writer has to reproduce: blank ones write nothing.

std::vector<BlockKind> kinds_of(const Document& document) {
    // Copies every kind in order, blank blocks included, and drops the ids. Two documents
    // therefore compare equal when their content matches, which is what the check after undoing
    // needs.
    std::vector<BlockKind> out;
    for (const Block& block : document.blocks())
        out.push_back(block.kind);
    return out;
}

// Makes every choice from one seeded generator, so the same seed over the same documents repeats
// the same commands. A test shares one Typist among its documents, so the steps on a later
// document also depend on the draws made for the earlier ones.
class Typist {
public:
    explicit Typist(std::uint64_t seed) : gen_(seed) {}

    // One random command; the name of what was done, for failure messages.
    std::string step(EditorEngine& e) {
        // The limits below are cumulative, so a branch's share is the distance from the limit
        // before it: Backspace gets 36 to 47, or 12 in 100. Changing one limit also changes the
        // share of the next branch.
        std::size_t pick = gen_.below(100);
        if (pick < 30) {
            // Mixes plain letters with characters of several bytes, a lone combining mark, line
            // breaks and characters that mean something in Markdown, which the writer has to
            // escape for the text to read back.
            static const char* keys[] = {"a", "b", " ", "\xC3\xA9", "\xF0\x9F\x98\x80", "\xCC\x81", "\t", "*",
                                         "#", "`", "[", "-", "1", ".", ">", "\n", "\r\n", "|", "$", "\\"};
            std::string key = keys[gen_.below(std::size(keys))];
            e.dispatch(EditCommand::InsertText{key});
            return "type " + debug_quote(key);
        }
        if (pick < 36) {
            std::string text = awkward_text();
            if (gen_.coin())
                e.dispatch(EditCommand::InsertText{text});
            else
                e.dispatch(EditCommand::InsertPlainText{text});
            return "insert " + debug_quote(text);
        }
        if (pick < 48) {
            e.dispatch(EditCommand::DeleteBackward{});
            return "backspace";
        }
        if (pick < 55) {
            e.dispatch(EditCommand::DeleteForward{});
            return "delete";
        }
        if (pick < 57) {
            e.dispatch(EditCommand::DeleteSelection{});
            return "delete selection";
        }
        if (pick < 65) {
            e.dispatch(EditCommand::SplitBlock{});
            return "return";
        }
        if (pick < 69) {
            e.dispatch(EditCommand::InsertLineBreak{});
            return "shift return";
        }
        if (pick < 74) {
            std::string text = gen_.coin() ? "\xE3\x81\x8B\xE3\x81\xAA" : "k";
            std::optional<std::pair<std::size_t, std::size_t>> clause;
            // The two ends are drawn apart from each other, from 0 to 8, so they can be reversed,
            // lie past the end of the text or fall inside a three-byte character. The engine has
            // to repair them, and expect_sound checks the stored pair.
            if (gen_.coin())
                clause = std::pair{gen_.below(9), gen_.below(9)};
            // One time in eight the text is empty, which ends the composition instead of changing
            // it.
            e.dispatch(EditCommand::SetMarkedText{clause, gen_.below(8) == 0 ? "" : text});
            return "compose";
        }
        if (pick < 75) {
            e.dispatch(EditCommand::UnmarkText{});
            return "unmark";
        }
        if (pick < 79) {
            std::string text = gen_.below(5) == 0 ? "" : gen_.coin() ? "\xE6\x97\xA5" : "a\nb";
            e.dispatch(EditCommand::CommitText{text});
            return "commit " + debug_quote(text);
        }
        if (pick < 87) {
            bool forward = gen_.coin();
            bool extend = gen_.below(3) == 0;
            auto unit = move_unit_of(static_cast<std::uint8_t>(gen_.below(5)));
            e.dispatch(EditCommand::MoveSelection{forward, extend, unit});
            return "move";
        }
        if (pick < 94) {
            // The values in a braced list are evaluated from left to right, so the anchor is drawn
            // before the focus with every compiler and a seed keeps its meaning.
            Selection s{point(e.document()), gen_.coin() ? point(e.document()) : TextPoint{}, {}, {}};
            // A block value of 0 marks that no second point was drawn. The focus then copies the
            // anchor, which makes the selection a caret.
            if (s.focus.block.value == 0)
                s.focus = s.anchor;
            e.dispatch(EditCommand::SetSelection{s});
            return "select " + debug_string(s.anchor) + " .. " + debug_string(s.focus);
        }
        if (pick < 96) {
            e.dispatch(EditCommand::SelectAll{});
            return "select all";
        }
        if (pick < 98) {
            e.dispatch(EditCommand::InsertPair{'(', ')'});
            return "pair";
        }
        // Undo and Redo are separate types, so both are wrapped in EditCommand to give the
        // conditional expression one type.
        e.dispatch(gen_.coin() ? EditCommand{EditCommand::Undo{}} : EditCommand{EditCommand::Redo{}});
        return "undo or redo";
    }

private:
    // Pasted text of the difficult kind: blank lines, mixed line endings, control characters,
    // bytes that are not valid UTF-8, a sequence cut off before its last byte, Markdown syntax and
    // nothing at all.
    std::string awkward_text() {
        static const char* texts[] = {"one\n\n  \ntwo", "x\r\ny\rz", "\x01\x7F\xC2\x85", "\xEF\xBB\xBF",
                                      "bad \xFF\xFE bytes", "\xE3\x81", "tab\tand\vform\x0C", "# heading\n",
                                      "- item\n- item", "```\ncode\n```", "", "[^1] and $x$"};
        return texts[gen_.below(std::size(texts))];
    }

    // Somewhere in the document, sometimes past the end of a field or in a field the block
    // does not have; SetSelection has to repair it.
    TextPoint point(const Document& doc) {
        const Block& b = doc.blocks()[gen_.below(doc.blocks().size())];
        std::size_t fields = b.kind.field_count();
        // One time in ten the target is a list item from 0 to 3, whatever kind the block has. If
        // the block has no such field, the length counts as 0.
        SubTarget sub = gen_.below(10) == 0 ? SubTarget::list_item(gen_.below(4)) : b.kind.sub_at(gen_.below(fields));
        std::optional<FieldRef> f = b.kind.field(sub);
        std::size_t len = f ? f->length() : 0;
        // Offsets run up to two past the end: a field of 5 bytes gives 0 to 7. They may also fall
        // inside a character.
        return TextPoint{b.id, sub, gen_.below(len + 3), Affinity::Downstream};
    }

    RandomKinds gen_;
};

// Checks what must hold between two commands. A point is sound when clamping finds its block and
// gives back the same point, so there was nothing left to repair.
void expect_sound(const EditorEngine& e, const std::string& where) {
    e.document().assert_invariants();
    for (const TextPoint& p : {e.selection().anchor, e.selection().focus}) {
        std::optional<TextPoint> c = p.clamped(e.document());
        ASSERT_TRUE(c.has_value()) << where;
        ASSERT_EQ(*c, p) << where << ": " << debug_string(p);
    }
    // Both ends lie in notes or both lie in the body, never one of each.
    ASSERT_EQ(e.selection().anchor.sub.in_note(), e.selection().focus.sub.in_note()) << where;
    // A composition that exists has text, and its clause is in order, within the text and on
    // character boundaries. An empty composition has to be stored as none.
    if (e.marked()) {
        ASSERT_FALSE(e.marked()->text.empty()) << where;
        ASSERT_TRUE(utf8::is_valid(e.marked()->text)) << where;
        if (auto clause = e.marked()->selected) {
            ASSERT_LE(clause->first, clause->second) << where;
            ASSERT_LE(clause->second, e.marked()->text.size()) << where;
            ASSERT_TRUE(utf8::is_boundary(e.marked()->text, clause->first)) << where;
            ASSERT_TRUE(utf8::is_boundary(e.marked()->text, clause->second)) << where;
        }
    }
}


// Blocks the writer could only approximate (reported by the save), for the summary at the end.
std::size_t content_mismatches = 0;

void expect_reads_back(const Document& document, const std::string& where) {
    SaveCheck saved = check_save(document);
    // An approximation is only counted, while a loss fails the test. The counter is shared by the
    // whole file, so it adds up over all documents.
    content_mismatches += saved.approximate;
    if (saved.loss)
        FAIL() << where << ": " << *saved.loss << "\n" << saved.written;
}

// Steps over one document; undo to the bottom gives back what was read.
void run_sequence(Typist& typist, Document document, std::size_t steps, bool read_back, const std::string& name) {
    // Must be taken before the document is moved into the engine on the next line.
    std::vector<BlockKind> original = kinds_of(document);
    EditorEngine e(std::move(document));
    std::string trail;
    for (std::size_t i = 0; i < steps; ++i) {
        // The trail collects every step so far, so a failure message holds the whole sequence that
        // led to it.
        trail += " | " + typist.step(e);
        std::string where = name + " step " + std::to_string(i) + ":" + trail;
        expect_sound(e, where);
        ASSERT_TRUE(notes_match_rescan(e.document())) << where << ": footnote index differs from a rescan";
        if (read_back)
            expect_reads_back(e.document(), where);
        // A failed ASSERT leaves only the helper it stands in, so the failure has to be looked up
        // here. Stopping at once keeps the first broken step as the last one in the trail.
        if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure())
            return;
    }
    // Undo reports no change once the history is used up, which ends the loop. At that point the
    // content must equal the original and the engine must no longer count as dirty.
    while (e.dispatch(EditCommand::Undo{}).document_changed) {
    }
    EXPECT_EQ(kinds_of(e.document()), original) << name << " after undoing everything:" << trail;
    EXPECT_FALSE(e.is_dirty()) << name;
}

TEST(TypingFuzz, TenThousandCommandsOverTheCommonMarkExamples) {
    std::vector<std::string> examples = commonmark_examples();
    // Guards against a suite that loaded only in part, which would make the test pass over little
    // input.
    ASSERT_GT(examples.size(), 600u);
    Typist typist(20240817);
    // Documents are picked by a second generator, so the choice does not shift when the typist
    // makes more or fewer draws per step.
    RandomKinds pick(7);
    // 250 documents of 40 steps each make the 10,000 commands.
    const std::size_t documents = 250;
    const std::size_t steps = 40;
    for (std::size_t d = 0; d < documents; ++d) {
        std::size_t n = pick.below(examples.size());
        run_sequence(typist, parse_markdown(examples[n]), steps, true, "example " + std::to_string(n + 1));
        if (HasFailure())
            return;
    }
    // Printed for information only; no number of approximations fails the test.
    std::printf("%zu blocks written approximately\n", content_mismatches);
}

TEST(TypingFuzz, GeneratedDocumentsWithNotesTablesAndLists) {
    Typist typist(99);
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        // A new generator for each document means the seed in the failure message is enough to
        // build that document again.
        RandomKinds gen(seed);
        std::vector<BlockKind> kinds;
        // The count is drawn once, in the loop's initialiser. Drawn in the condition it would
        // change on every pass and mix with the draws for the blocks.
        for (std::size_t i = 0, n = 1 + gen.below(8); i < n; ++i)
            kinds.push_back(gen.kind());
        run_sequence(typist, Document::from_kinds(false, std::move(kinds)), 40, false, "seed " + std::to_string(seed));
        if (HasFailure())
            return;
    }
}

// The same random commands on documents made with the flag set to true, 20 runs of 40 steps.
// Reading back is switched off, so the checks are the invariants, the selection, the footnote
// index and the full undo.
TEST(TypingFuzz, PlainDocuments) {
    Typist typist(5);
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        std::vector<BlockKind> kinds{para("one two"), para(""), para("three")};
        run_sequence(typist, Document::from_kinds(true, std::move(kinds)), 40, false, "plain " + std::to_string(seed));
        if (HasFailure())
            return;
    }
}

}  // namespace
}  // namespace morv
