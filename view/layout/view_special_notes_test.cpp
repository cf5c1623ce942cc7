// Footnote notes: markers, the gutter, the return link, the first note's separator, the card and
// the re-addressing of the children's fields to the note's source block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/model/document.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Checks how footnotes are laid out, both by shape_footnote, reached through the fixture's
// project, and by shape for a definition block in place. The tests build a small Document, take a
// note out of its blocks and lay it out with that document's note index, which decides whether the
// marker is a number or a label. The helpers below make the notes and look up labels, and
// expect_fields_address resolves the sub-targets of the result against the source block. The font
// collection is shared by the tests, while googletest gives each test a new fixture and so a new
// TextLayout.
class Notes : public ::testing::Test {
protected:
    static text::FontCollection& fonts() {
        static text::FontCollection f = builtin_font_context();
        return f;
    }
    TextLayout layout = TextLayout::from_fonts(fonts());

    // `where` names the source block, and for a container also the number of the note in it. It
    // has to match the place `note` was taken from, or the fields would be addressed to other
    // text. The context points into `doc`, so the document must outlive the call. Passing an
    // earlier result as `previous` offers its shapes for reuse.
    CachedBlockLayout project(const FootnoteDef& note, const FootnoteTarget& where, const Document& doc,
                              bool first = false, float width = 600, float scale = 1,
                              CachedBlockLayout* previous = nullptr) {
        ShapeContext ctx;
        ctx.notes = &doc.notes();
        ctx.first_note = first;
        return layout.shape_footnote(note, where, FontChoice::HelveticaNeue, previous, ctx, width, scale);
    }
};

// The order of the keys matters: with {"c1", "c2", "in"} the note c1 is marked "1." and c2 "2.".
K::Paragraph calls(std::vector<std::string> keys) {
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun{"see ", {}, {}, {}});
    for (auto& k : keys)
        push_run(runs, InlineRun::of_atom(FootnoteRef{k, k}));
    return K::Paragraph{RichText::from_runs(std::move(runs))};
}

K::Paragraph para(std::string text) { return K::Paragraph{RichText::plain(std::move(text))}; }

std::string text_of(const Label& l) { return std::string(l.layout.text()); }

// Matches the whole text and returns the first hit, or null. The pointer goes into out.labels, so
// it holds only while `out` lives and its labels stay unchanged.
const Label* find_label(const CachedBlockLayout& out, std::string_view text) {
    for (const Label& l : out.labels)
        if (text_of(l) == text)
            return &l;
    return nullptr;
}

// Every field of a note must be the field of the source block that its sub-target names: the
// text the user edits there is the text shown here.
void expect_fields_address(const CachedBlockLayout& out, const BlockKind& source) {
    // With no fields this loop checks nothing, so callers establish separately that fields are
    // there.
    for (const Field& f : out.fields) {
        const std::optional<FieldRef> ref = source.field(f.sub);
        // Guards the dereference below. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        ASSERT_TRUE(ref) << debug_string(f.sub);
        EXPECT_EQ(ref->text(), f.layout.text()) << debug_string(f.sub);
    }
}

FootnoteDef def(std::string label, std::vector<BlockKind> children) {
    FootnoteDef d = FootnoteDef::make(label, {});
    // Assigned after make, so the note holds exactly the given list even when that is empty, which
    // the test of the empty note depends on.
    d.children = std::move(children);
    return d;
}

// Goes through shape, as for any block in the document. Although "a" is called, the in-place block
// shows "· a" instead of its number.
TEST_F(Notes, AnInPlaceDefinitionShowsItsLabelAndNoLink) {
    const K::FootnoteDefinition block{def("a", {para("first"), K::BulletList{{ListItem{0, RichText::plain("x")},
                                                                                 ListItem{1, RichText::plain("y")}}}})};
    Document doc = Document::from_kinds(false, {calls({"a"}), block});
    ShapeContext ctx;
    ctx.notes = &doc.notes();
    CachedBlockLayout out = layout.shape(block, FontChoice::HelveticaNeue, nullptr, ctx, 600, 1);
    EXPECT_TRUE(find_label(out, "· a"));
    EXPECT_FALSE(find_label(out, "1."));
    EXPECT_FALSE(find_label(out, "↩"));
    EXPECT_FALSE(out.back_link);
    ASSERT_EQ(out.fields.size(), 3u);
    EXPECT_EQ(out.fields[0].sub, SubTarget::footnote_child(0));
    // Sub-targets count fields, not children: the paragraph is 0 and the two list items are 1 and
    // 2, although the note has only two children.
    EXPECT_EQ(out.fields[2].sub, SubTarget::footnote_child(2));
    expect_fields_address(out, block);
    EXPECT_EQ(out.list_kind, list_kind::BULLETS);
    // The children sit beside the gutter.
    const Label& marker = *find_label(out, "· a");
    // The gutter is the marker plus 20 points but at least 34, so markers up to 14 points wide
    // share one text edge.
    const float gutter = std::max(marker.width() + 20, 34.f);
    EXPECT_FLOAT_EQ(out.fields[0].box.x, gutter);
    // The 30 points at the right are kept free even though no return link is shown here. With the
    // smallest gutter the text is 600 - 34 - 30 = 536 wide.
    EXPECT_FLOAT_EQ(out.fields[0].box.w, 600 - gutter - 30);
    EXPECT_FLOAT_EQ(out.fields[0].box.y, 0);
    EXPECT_GT(out.fields[1].box.y, out.fields[0].box.y);
    ASSERT_TRUE(out.note_card);
}

TEST_F(Notes, TheWinningNumberedNoteHasAPillAReturnLinkAndOnTheFirstASeparator) {
    Document doc = Document::from_kinds(false, {calls({"a"}), K::FootnoteDefinition{def("a", {para("the note")})}});
    const Block& source = doc.blocks()[1];
    const FootnoteDef& note = source.kind.as<K::FootnoteDefinition>()->def;
    const FootnoteTarget where = FootnoteTarget::Definition{source.id};
    // Both rounds expect the same note; being first only moves it down by the 34 points that hold
    // the separator.
    for (bool first : {false, true}) {
        CachedBlockLayout out = project(note, where, doc, first);
        // Added to the expected tops below, while the separator itself stays at y 10.
        const float t = first ? 34 : 0;
        const Label* marker = find_label(out, "1.");
        ASSERT_TRUE(marker);
        const Decoration* pill = nullptr;
        for (const Decoration& d : out.decorations)
            if (d.color == color_role::ACCENT_WASH)
                pill = &d;
        ASSERT_TRUE(pill);
        EXPECT_FLOAT_EQ(pill->y, t + 3);
        EXPECT_FLOAT_EQ(pill->h, 19);
        EXPECT_FLOAT_EQ(pill->w, marker->width() + 10);
        // Half of the pill's 10 extra points, which centres the number across it; the next check
        // does the same for the height of 19.
        EXPECT_FLOAT_EQ(marker->x, 5);
        EXPECT_FLOAT_EQ(marker->y, t + 3 + (19 - marker->height()) / 2);
        ASSERT_TRUE(out.back_link);
        // The link's box spans 572 to 598, inside the 30 points that the text leaves free at the
        // right.
        EXPECT_EQ(*out.back_link, (Rect{600 - 28, t, 26, 26}));
        ASSERT_TRUE(find_label(out, "↩"));
        EXPECT_EQ(out.fields.at(0).sub, SubTarget::footnote_child(0));
        expect_fields_address(out, source.kind);
        EXPECT_FLOAT_EQ(out.fields[0].box.y, t);
        const bool separator = std::any_of(out.decorations.begin(), out.decorations.end(), [](const Decoration& d) {
            return d.color == color_role::BORDER && d.y == 10 && d.w == 88 && d.h == 1;
        });
        EXPECT_EQ(separator, first);
        ASSERT_TRUE(out.note_card);
        EXPECT_FLOAT_EQ(out.note_card->x, -6);
        EXPECT_FLOAT_EQ(out.note_card->y, t - 4);
        // The card reaches 6 points past the column on both sides: 600 + 2 * 6.
        EXPECT_FLOAT_EQ(out.note_card->width, 612);
        // The first note's offset is taken off, then 0.4 of 14 points, with 22 as the least
        // height. A note 30 tall gives 30 - 5.6 = 24.4.
        EXPECT_FLOAT_EQ(out.note_card->height, std::max(out.height - t - 0.4f * 14, 22.f));
    }
}

TEST_F(Notes, ANoteThatDoesNotWinShowsItsLabelAndNoLink) {
    Document doc = Document::from_kinds(false, {calls({"a"}), K::FootnoteDefinition{def("a", {para("one")})},
                                                K::FootnoteDefinition{def("a", {para("two")})}});
    // The second definition of the same label. The call to "a" belongs to the first one, so this
    // one gets neither number nor pill.
    const Block& loser = doc.blocks()[2];
    CachedBlockLayout out =
        project(loser.kind.as<K::FootnoteDefinition>()->def, FootnoteTarget::Definition{loser.id}, doc);
    EXPECT_TRUE(find_label(out, "· a"));
    EXPECT_FALSE(out.back_link);
    for (const Decoration& d : out.decorations)
        EXPECT_NE(d.color, color_role::ACCENT_WASH);

    // A winner that nothing calls: its label, and no link either.
    Document quiet = Document::from_kinds(false, {para("x"), K::FootnoteDefinition{def("q", {para("q")})}});
    const Block& lone = quiet.blocks()[1];
    CachedBlockLayout unlinked =
        project(lone.kind.as<K::FootnoteDefinition>()->def, FootnoteTarget::Definition{lone.id}, quiet);
    EXPECT_TRUE(find_label(unlinked, "· q"));
    EXPECT_FALSE(unlinked.back_link);
}

TEST_F(Notes, AnEmptyNoteIsThirtyTallWithItsCard) {
    Document doc = Document::from_kinds(false, {para("x")});
    const FootnoteDef empty = def("e", {});
    for (float s : {1.f, 2.f}) {
        // The document holds no footnotes at all, so whatever block this id names, the target
        // cannot be a numbered note.
        CachedBlockLayout plain = project(empty, FootnoteTarget::Definition{BlockId{99}}, doc, false, 600, s);
        EXPECT_FLOAT_EQ(plain.height, 30 * s);
        // 30 - 5.6 at scale 1. The 5.6 has no exact float value, hence the tolerance.
        EXPECT_NEAR(plain.note_card->height, 24.4f * s, 1e-4);
        CachedBlockLayout first = project(empty, FootnoteTarget::Definition{BlockId{99}}, doc, true, 600, s);
        // 34 for the separator and 30 for the note; the card below comes out as tall as without
        // the separator.
        EXPECT_FLOAT_EQ(first.height, 64 * s);
        EXPECT_NEAR(first.note_card->height, 24.4f * s, 1e-4);
        EXPECT_TRUE(first.fields.empty());
    }
    // In a column narrower than 88 points the separator is the column's width.
    CachedBlockLayout narrow = project(empty, FootnoteTarget::Definition{BlockId{99}}, doc, true, 60);
    EXPECT_TRUE(std::any_of(narrow.decorations.begin(), narrow.decorations.end(),
                            [](const Decoration& d) { return d.y == 10 && d.w == 60 && d.h == 1; }));
}

TEST_F(Notes, ALongLabelIsCutToAQuarterOfTheColumn) {
    const std::string label(120, 'w');
    Document doc = Document::from_kinds(false, {para("x")});
    struct Case {
        float W, most;
    };
    // The bound is 5 points under a quarter of the column at 200 (50 - 5), and at 360 (90 - 5). It
    // grows no further, so 600 has 85 as well.
    for (Case c : {Case{600, 85}, Case{360, 85}, Case{200, 45}, Case{20, 8}}) {
        CachedBlockLayout out = project(def(label, {para("body")}), FootnoteTarget::Definition{BlockId{99}}, doc, false, c.W);
        const Label& marker = out.labels.at(0);
        // Narrower than one and a half font sizes a one-line label is empty.
        if (c.most >= 16.5f) {
            // The first line of "· www…" may break after the dot; either way it is cut.
            EXPECT_TRUE(text_of(marker).starts_with("·")) << c.W;
            EXPECT_TRUE(text_of(marker).ends_with("…")) << c.W;
        } else {
            EXPECT_EQ(text_of(marker), "");
        }
        EXPECT_LE(marker.width(), c.most) << c.W;
        // The gutter grows with the marker.
        EXPECT_FLOAT_EQ(out.fields.at(0).box.x, std::max(marker.width() + 20, 34.f)) << c.W;
    }
}

// Two numberings are at work: the position of a note within its source block, used in sub-targets,
// and the number shown to the reader, which follows the calls.
TEST_F(Notes, ContainerNotesAndNestedDefinitionsAddressTheirSourceFields) {
    // A container with two notes; the first holds a nested definition between two paragraphs.
    FootnoteDef inner = def("in", {para("inner text")});
    FootnoteDef first = def("c1", {para("before"), K::FootnoteDefinition{inner}, para("after")});
    FootnoteDef second = def("c2", {para("second note"), K::TaskList{{TaskItem{0, true, RichText::plain("done")}}}});
    const K::FootnoteContainer container{"[^c1]: ...", {first, second}};
    Document doc = Document::from_kinds(false, {calls({"c1", "c2", "in"}), container});
    const Block& source = doc.blocks()[1];
    const auto* held = source.kind.as<K::FootnoteContainer>();
    // Numbering of nested notes in the block: c1 is 0, the nested "in" 1, c2 2.
    CachedBlockLayout one = project(held->notes[0], FootnoteTarget::Note{source.id, 0}, doc);
    ASSERT_EQ(one.fields.size(), 3u);
    EXPECT_EQ(one.fields[0].sub, SubTarget::nested_footnote(0, 0));
    EXPECT_EQ(one.fields[1].sub, SubTarget::nested_footnote(1, 0));
    // "after" is field 2 of c1: the nested note's text has its own address, (1, 0), but still uses
    // up number 1 in the outer note.
    EXPECT_EQ(one.fields[2].sub, SubTarget::nested_footnote(0, 2));
    expect_fields_address(one, source.kind);
    EXPECT_TRUE(find_label(one, "1."));
    EXPECT_TRUE(find_label(one, "· in"));
    EXPECT_TRUE(one.back_link);

    // The second entry of held->notes is note 2, not 1, since the nested "in" was counted before
    // it. With 1 the fields would resolve to the nested note.
    CachedBlockLayout two = project(held->notes[1], FootnoteTarget::Note{source.id, 2}, doc);
    ASSERT_EQ(two.fields.size(), 2u);
    EXPECT_EQ(two.fields[1].sub, SubTarget::nested_footnote(2, 1));
    expect_fields_address(two, source.kind);
    EXPECT_TRUE(find_label(two, "2."));
    // A note whose only list is a task list reports no list kind.
    EXPECT_EQ(two.list_kind, 0);

    // The same nesting in a definition block standing in the document.
    const K::FootnoteDefinition block{first};
    ShapeContext ctx;
    ctx.notes = &doc.notes();
    CachedBlockLayout in_place = layout.shape(block, FontChoice::HelveticaNeue, nullptr, ctx, 600, 1);
    ASSERT_EQ(in_place.fields.size(), 3u);
    EXPECT_EQ(in_place.fields[0].sub, SubTarget::footnote_child(0));
    // In a definition block the outer note is addressed by footnote_child and takes no nested
    // number, so "in" is 0 here where it was 1 in the container.
    EXPECT_EQ(in_place.fields[1].sub, SubTarget::nested_footnote(0, 0));
    EXPECT_EQ(in_place.fields[2].sub, SubTarget::footnote_child(2));
    expect_fields_address(in_place, block);
    // The nested note's fields sit inside the outer note's children column.
    EXPECT_GT(in_place.fields[1].box.x, in_place.fields[0].box.x);
}

TEST_F(Notes, LabelsAreSortedAndUnchangedNotesReuseTheirShapes) {
    Document doc = Document::from_kinds(
        false, {calls({"a"}), K::FootnoteDefinition{def("a", {para("text"), K::OrderedList{1, {ListItem{0, RichText::plain("i")}}}})}});
    const Block& source = doc.blocks()[1];
    const FootnoteDef& note = source.kind.as<K::FootnoteDefinition>()->def;
    CachedBlockLayout first = project(note, FootnoteTarget::Definition{source.id}, doc, true);
    // The order is by y, and by x among labels at the same height.
    for (std::size_t i = 1; i < first.labels.size(); ++i)
        EXPECT_TRUE(first.labels[i - 1].y < first.labels[i].y ||
                    (first.labels[i - 1].y == first.labels[i].y && first.labels[i - 1].x <= first.labels[i].x));
    EXPECT_EQ(first.list_kind, list_kind::NUMBERS);
    // Saved now because the second call gets `first` through a mutable pointer and may take its
    // shapes out.
    const std::size_t fields = first.fields.size();
    ASSERT_EQ(fields, 2u);
    const std::uint64_t before = layout.shaping_count();
    CachedBlockLayout again = project(note, FootnoteTarget::Definition{source.id}, doc, true, 600, 1, &first);
    ASSERT_EQ(again.fields.size(), fields);
    EXPECT_EQ(again.fields[1].sub, SubTarget::footnote_child(1));
    // Fields come back from the pool; only the one-line labels (never matched in views) shape.
    EXPECT_LE(layout.shaping_count() - before, 1u);
    // A layout built from reused shapes still counts as a new one.
    EXPECT_NE(again.revision, first.revision);
    // The stamp records which state of the note index the markers were made from.
    EXPECT_EQ(again.note_stamp, doc.notes().generation());
}

}  // namespace
}  // namespace morv
