// Seeded random editing with block insertion, sources, math, footnotes and paste, the caret often
// inside notes. After every step the document keeps its invariants, the selection stays on live
// points and the written Markdown reads back to the same blocks; undo to the bottom gives the
// original back.
#include <gtest/gtest.h>

#include "core/engine/testing/save_check.hpp"
#include "core/model/testing/footnote_rescan.hpp"

#include "core/engine/testing/engine_internals.hpp"

#include <random>

#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"
#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/read.hpp"
#include "core/model/testing/print.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using K = BlockKind;

// The seed picks one of these as the starting document. After the last undo, run compares the
// written Markdown with the entry itself, so a new entry must be text that parses and writes back
// unchanged, byte for byte.
const char* const DOCUMENTS[] = {
    "# Title\n\nSome text[^1] and more[^n].\n\n[^1]: First note.\n\n    With a second paragraph.\n\n"
    "[^n]: Named note\n\n    - item one\n    - item two\n",
    "Para with $x^2$ math and ![img](a.png).\n\n```py\nprint(1)\n```\n\n$$\nE = mc^2\n$$\n\n"
    "| a | b |\n| - | - |\n| 1 | 2 |\n",
    "> quote[^q]\n> more\n\n> [!NOTE]\n> callout\n\n1. one\n2. two\n   - nested\n\n- [ ] task\n- [x] done\n\n"
    "[^q]: # Heading note\n\n    ```\n    code in note\n    ```\n",
    "> [^in]: inside a quote\n\ntext[^in]\n\n---\n\n![alone](b.png)\n",
    "plain paragraph\n",
};

// Some fragments clash with the documents on purpose: "[^1]" brings a different note under a label
// the first document already uses, while the "[^n]" entry repeats that document's named note word
// for word. Paste thus meets both a conflicting definition and an identical one.
const char* const FRAGMENTS[] = {
    "pasted",
    "two\n\nparagraphs",
    "- a\n- b\n  - c\n",
    "# Head\n\nbody",
    "| x |\n| - |\n| y |\n",
    "call[^1]\n\n[^1]: pasted note\n",
    "[^n]: Named note\n\n    - item one\n    - item two\n",
    "```\ncode\n```\n",
    "> q\n\n$$\nm\n$$\n",
    "![p](p.png)",
};

class Fuzz {
public:
    // The seed fixes the whole sequence of draws, so a seed and step named in a failure can be
    // replayed. This holds for one standard library only, since std::uniform_int_distribution may
    // map the same raw numbers differently in another.
    explicit Fuzz(std::uint64_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. Zero is handled apart because n - 1 would wrap to the largest size_t; the
    // 0 it returns is then not a valid index, so callers that index with it need a non-empty
    // range.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 0; }

    // A live point, half the time inside a note when the document has one.
    TextPoint point(const Document& doc) {
        std::vector<std::size_t> noted;
        for (std::size_t i = 0; i < doc.blocks().size(); ++i)
            if (doc.blocks()[i].kind.is<K::FootnoteDefinition>() || doc.blocks()[i].kind.is<K::FootnoteContainer>())
                noted.push_back(i);
        // The coin is tossed only when there are notes. The other branch draws from all blocks and
        // may hit a note as well, so with notes present they are chosen at least half the time.
        // The document must hold at least one block here.
        std::size_t at = !noted.empty() && coin() ? noted[below(noted.size())] : below(doc.blocks().size());
        const Block& b = doc.blocks()[at];
        // The field is dereferenced below without a check, so this relies on the kind having at
        // least one field and on sub_at naming one that exists.
        SubTarget sub = b.kind.sub_at(below(b.kind.field_count()));
        FieldRef field = *b.kind.field(sub);
        // The + 1 lets the end of the field be drawn: a field of length 3 gives offsets 0 to 3.
        // Flooring to a grapheme keeps the caret from landing in the middle of a character.
        return TextPoint{b.id, sub, field.floor_grapheme(below(field.length() + 1)), Affinity::Downstream};
    }

    // One draw in eight names an id beyond the next one to be handed out, so commands that take a
    // block id are also tried with a target that does not exist.
    BlockId some_block(const Document& doc) {
        if (below(8) == 0)
            return BlockId{doc.next_id() + 5};  // vanished or never there
        return doc.blocks()[below(doc.blocks().size())].id;
    }

    void select_somewhere(EditorEngine& e) {
        TextPoint a = point(e.document());
        // Half the draws make a caret. A pair of ends that the check below rejects becomes a caret
        // too; two different notes of one container block pass it, as only the block ids are
        // compared.
        TextPoint f = coin() ? a : point(e.document());
        // A selection never has one end in a note and the other outside.
        if (a.sub.in_note() != f.sub.in_note() || (a.sub.in_note() && a.block != f.block))
            f = a;
        e.dispatch(EditCommand::SetSelection{Selection{a, f, std::nullopt, std::nullopt}});
    }

    // Makes one random edit. Values 0 to 20 have their own cases and 21 to 23 fall to the default,
    // so note operations get three chances in 24, selecting and pasting two each. Many draws
    // change nothing, such as a command aimed at the wrong kind of block; run checks the document
    // after those as well.
    void step(EditorEngine& e) {
        const Document& doc = e.document();
        switch (below(24)) {
            case 0:
            case 1: select_somewhere(e); break;
            // The second string is one character of two bytes in UTF-8, so a mix-up between bytes
            // and characters can show.
            case 2: type(e, coin() ? "x" : "\xC3\xA9"); break;
            case 3: e.dispatch(coin() ? EditCommand{EditCommand::DeleteBackward{}} : EditCommand{EditCommand::DeleteForward{}}); break;
            case 4: {
                // Level 9 lies beyond Markdown's six heading levels, and "chart" is a language
                // that the code language command turns into an embed, so insertion is tried with
                // more than ordinary values.
                static const BlockKind kinds[] = {K::ThematicBreak{}, K::CodeBlock{"chart", "x"}, K::CodeBlock{"c", ""},
                                                  K::BulletList{}, K::Heading{9, rt("h")}};
                // The bound must match the number of entries in kinds.
                e.dispatch(EditCommand::InsertBlock{kinds[below(5)]});
                break;
            }
            case 5: e.dispatch(EditCommand::InsertParagraphAbove{}); break;
            case 6: e.dispatch(coin() ? EditCommand{EditCommand::InsertParagraphBefore{some_block(doc)}}
                                      : EditCommand{EditCommand::InsertParagraphAfter{some_block(doc)}});
                break;
            case 7: e.dispatch(EditCommand::InsertFootnote{}); break;
            case 8: e.dispatch(EditCommand::InsertImage{"i.png", coin() ? "alt" : "", ""}); break;
            case 9: e.dispatch(EditCommand::SetImage{"j.png", "a", "t", some_block(doc)}); break;
            // Both sizes run from 0 to 3, so tables without rows or columns are requested too.
            case 10: e.dispatch(EditCommand::InsertTable{below(4), below(4)}); break;
            case 11: e.dispatch(EditCommand::InsertMathBlock{coin() ? "a\r\nb" : ""}); break;
            case 12: e.dispatch(EditCommand::SetCodeLanguage{coin() ? " chart bar" : "rs\n", some_block(doc)}); break;
            case 13: {
                // One source with a definition followed by loose text, one without any definition,
                // and one whose note calls another note that may not exist.
                static const char* sources[] = {"[^z]: zed\n\ntext\n", "no notes here\n", "[^1]: one[^n]\n"};
                e.dispatch(EditCommand::SetContainerSource{sources[below(3)], some_block(doc)});
                break;
            }
            case 14: e.dispatch(EditCommand::InsertInlineMath{coin() ? "" : "y\r", coin()}); break;
            case 15: {
                TextPoint p = point(doc);
                // The point is drawn anywhere, so it seldom falls on a formula; when it does, the
                // blank TeX asks for its removal and "z" for its replacement.
                e.dispatch(EditCommand::SetInlineMath{p.sub, coin() ? "  " : "z", p.block, p.offset});
                break;
            }
            case 16: e.dispatch(EditCommand::SetMathBlockTex{"q\r\nr", some_block(doc)}); break;
            case 17:
            case 18: {
                // Starts empty for each paste, so the fragment is parsed without the labels of the
                // document it goes into.
                std::vector<std::string> labels;
                e.dispatch(EditCommand::Paste{parse_block_kinds(FRAGMENTS[below(std::size(FRAGMENTS))], labels)});
                break;
            }
            case 19: undo(e); break;
            case 20: redo(e); break;
            default: note_operation(e); break;
        }
    }

private:
    // The note operations directly, as the typing commands call them.
    void note_operation(EditorEngine& engine) {
        EditState e = EngineInternals::state(engine);
        TextPoint p = point(e.document);
        if (!p.sub.in_note())
            return;
        // Must be taken before collapse_caret_to moves the caret, because record needs the
        // selection as it stood before the edit.
        Selection before = e.selection;
        PendingEdit edit;
        if (coin()) {
            // One to three lines, each empty half the time, so blank paragraphs inside notes come
            // up often.
            std::vector<RichText> lines(1 + below(3));
            for (RichText& line : lines)
                line = coin() ? RichText{} : rt("L");
            collapse_caret_to(e, insert_lines_in_note(e, edit, p, std::move(lines)));
        } else {
            // The range must stay within one block and inside notes; otherwise the step ends here
            // with nothing recorded.
            TextPoint q = point(e.document);
            if (q.block != p.block || !q.sub.in_note())
                return;
            // The two points were drawn in no particular order, while the deletion takes a start
            // and an end.
            auto [start, end] = Selection{p, q, {}, {}}.ordered(e.document);
            // An empty range has nothing to delete, and returning now avoids an undo entry without
            // a change.
            if (TextPoint::same_place(start, end))
                return;
            // The start lies before everything that is removed, so it is still a valid place for
            // the caret afterwards.
            collapse_caret_to(e, start);
            delete_range_in_note(e, edit, start, end);
        }
        // COALESCE_NEVER keeps this edit from merging with a neighbouring entry, so undo takes it
        // back on its own.
        e.record(std::move(edit), before, COALESCE_NEVER, true);
    }

    // Shared by every choice above. Adding, removing or reordering a single draw changes what all
    // later steps of a seed do, so old failing seeds no longer replay.
    std::mt19937_64 rng_;
};

// What the written Markdown can carry, so that a document and its read-back compare equal:
// - inside a note a lone image or display formula reads as a paragraph holding the atom;
// - blank note children, and empty paragraphs of quotes and callouts, write nothing;
// - a call whose note is defined nowhere reads as the literal text "[^label]", and so, for now,
//   does a call written directly before another call ("[^a][^b]" reads as text and one call);
// - rich text takes the form the writer prepares and settles on (math trimmed, marks tidied);
// - raw Markdown reads as whatever its source, with changed notes rewritten, reads as.
struct Carried {
    const LabelScope& labels;
    std::vector<std::string> known;

    void notes(std::vector<BlockKind>& children) {
        std::erase_if(children, [](const BlockKind& child) { return is_blank_block(child); });
        if (children.empty())
            children.emplace_back(K::Paragraph{});
        for (BlockKind& child : children) {
            if (const auto* image = child.as<K::Image>())
                child = K::Paragraph{RichText::from_runs(
                    {InlineRun::of_atom(InlineImage{image->src, image->alt, image->title, {}})})};
            else if (const auto* m = child.as<K::MathBlock>())
                child = K::Paragraph{RichText::from_runs({InlineRun::of_atom(InlineMath{m->tex, true})})};
            else if (auto* d = child.as<K::FootnoteDefinition>())
                notes(d->def.children);
            else
                child = kind(std::move(child));
        }
    }

    static void drop_empty(std::vector<RichText>& paragraphs) {
        std::erase_if(paragraphs, [](const RichText& p) { return p.empty(); });
        if (paragraphs.empty())
            paragraphs.emplace_back();
    }

    BlockKind kind(BlockKind original) {
        BlockKind k = normalize_inline(original, labels).value_or(original);
        for (std::size_t f = 0; f < k.field_count(); ++f) {
            SubTarget sub = k.sub_at(f);
            const BlockKind& owner = k.field_kind(sub);
            InlineContext context = owner.is<K::Heading>() ? InlineContext::Heading
                                    : owner.is<K::Table>() ? InlineContext::TableCell
                                                           : InlineContext::Body;
            RichText* rt = k.rich_mut(sub);
            if (!rt)
                continue;
            std::vector<InlineRun> runs = prepare_runs(*rt, context);
            auto ref_of = [](const InlineRun& run) {
                return run.atom ? std::get_if<FootnoteRef>(&*run.atom) : nullptr;
            };
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const FootnoteRef* ref = ref_of(runs[r]);
                bool before_call = r + 1 < runs.size() && ref_of(runs[r + 1]);
                if (ref && (!labels.knows_footnote(ref->key) || before_call))
                    runs[r] = InlineRun{"[^" + ref->label + "]", runs[r].marks, runs[r].link, std::nullopt};
            }
            *rt = RichText::from_runs(std::move(runs));
        }
        if (auto* q = k.as<K::BlockQuote>())
            drop_empty(q->paragraphs);
        else if (auto* c = k.as<K::Callout>())
            drop_empty(c->paragraphs);
        else if (auto* d = k.as<K::FootnoteDefinition>())
            notes(d->def.children);
        else if (auto* fc = k.as<K::FootnoteContainer>()) {
            fc->source.clear();
            for (FootnoteDef& note : fc->notes)
                notes(note.children);
        }
        return k;
    }

    void block(const BlockKind& original, std::vector<BlockKind>& out) {
        std::string source;
        if (const auto* raw = original.as<K::FencedEmbed>(); raw && raw->kind == "raw-markdown")
            source = raw->source;
        else if (const auto* c = original.as<K::FootnoteContainer>())
            write_nested_notes(source, c->source, c->notes, labels);
        else {
            out.push_back(kind(original));
            return;
        }
        for (BlockKind& k : parse_block_kinds(source, known))
            if (!is_blank_block(k))
                out.push_back(kind(std::move(k)));
    }
};


void run(std::uint64_t seed) {
    Fuzz fuzz(seed);
    const char* text = DOCUMENTS[seed % std::size(DOCUMENTS)];
    Document original = parse_markdown(text);
    // The engine works on its own copy, which leaves original untouched for the comparison at the
    // end.
    EditorEngine e(original);
    // Between 60 and 119 steps: seed 1 takes 61, seed 59 takes 119 and seed 60 is back at 60.
    std::size_t steps = 60 + seed % 60;
    for (std::size_t i = 0; i < steps; ++i) {
        fuzz.step(e);
        std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(i);
        e.document().assert_invariants();
        // Clamping leaves a live point as it is, so any difference means the step left the
        // selection on a vanished block, field or offset. A failed ASSERT returns from run alone,
        // and the remaining seeds still go on.
        ASSERT_EQ(e.selection().anchor.clamped(e.document()), e.selection().anchor) << where;
        ASSERT_EQ(e.selection().focus.clamped(e.document()), e.selection().focus) << where;
        ASSERT_TRUE(notes_match_rescan(e.document())) << where << ": footnote index differs from a rescan";
        SaveCheck saved = check_save(e.document());
        if (saved.loss)
            FAIL() << where << ": " << *saved.loss << "\n" << saved.written;
    }
    // The number of undos is not known beforehand, since some steps record nothing and others undo
    // or redo. The loop ends at the first undo that leaves the document unchanged.
    while (undo(e).document_changed) {
    }
    // Has to be fatal, because the loop below indexes both block lists with the same i.
    ASSERT_EQ(e.document().blocks().size(), original.blocks().size()) << seed;
    for (std::size_t i = 0; i < original.blocks().size(); ++i) {
        EXPECT_EQ(e.document().blocks()[i].kind, original.blocks()[i].kind) << seed;
        // Equal kinds are not enough: each block must also get back its source, or the text
        // compared below could come out in another form.
        EXPECT_EQ(e.document().blocks()[i].source, original.blocks()[i].source) << seed;
    }
    EXPECT_EQ(serialize_markdown(e.document()), text) << seed;
}

TEST(BlocksFuzz, EveryStepKeepsInvariantsAndReadsBack) {
    // With five documents, the 150 seeds start from each of them 30 times.
    for (std::uint64_t seed = 1; seed <= 150; ++seed)
        run(seed);
}

}  // namespace
}  // namespace morv
