// Reuse counted by shapings: a keystroke re-shapes only what changed.
#include <gtest/gtest.h>

#include "core/model/document.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

// The text depends only on `count` and `from`, so two calls with the same arguments build separate
// lists with equal content. The first test relies on this: reuse has to come from comparing
// content, not from being handed the same object.
K::BulletList items(int count, int from = 0) {
    K::BulletList list;
    for (int i = 0; i < count; ++i)
        list.items.push_back(ListItem{0, RichText::plain("item number " + std::to_string(from + i))});
    return list;
}

TEST(BlockReuse, UnchangedBlockShapesNothingAndAnInsertedItemShapesOne) {
    static text::FontCollection fonts = builtin_font_context();
    TextLayout layout = TextLayout::from_fonts(fonts);
    CachedBlockLayout first = layout.shape(items(20), FontChoice::HelveticaNeue, nullptr, {}, 500, 1);
    // The count runs on over the layout's lifetime, so each check compares it with a value saved
    // just before the call.
    std::uint64_t before = layout.shaping_count();
    CachedBlockLayout again = layout.shape(items(20), FontChoice::HelveticaNeue, &first, {}, 500, 1);
    EXPECT_EQ(layout.shaping_count(), before);
    // A result built wholly from reused fields still gets a revision of its own.
    EXPECT_NE(again.revision, first.revision);
    EXPECT_EQ(again.fields.size(), 20u);

    K::BulletList inserted = items(20);
    // Items 0 to 2 keep their index, "new" takes index 3, and the old item 3 moves to index 4 with
    // its text unchanged.
    inserted.items.insert(inserted.items.begin() + 3, ListItem{0, RichText::plain("new")});
    before = layout.shaping_count();
    CachedBlockLayout grown = layout.shape(inserted, FontChoice::HelveticaNeue, &again, {}, 500, 1);
    EXPECT_EQ(layout.shaping_count() - before, 1u);
    ASSERT_EQ(grown.fields.size(), 21u);
    EXPECT_EQ(grown.fields[4].layout.text(), "item number 3");
    // Reused fields take the address of their new place.
    for (std::size_t i = 0; i < grown.fields.size(); ++i)
        EXPECT_EQ(grown.fields[i].sub, SubTarget::list_item(i));
    // A reused field must also be moved down: with its old position, the former item 3 would sit
    // level with the new item.
    EXPECT_GT(grown.fields[4].box.y, grown.fields[3].box.y);

    // Another width re-shapes every field.
    before = layout.shaping_count();
    // Only the width differs from the call before, 500 to 300, so all 21 shapings come from it.
    CachedBlockLayout wider = layout.shape(inserted, FontChoice::HelveticaNeue, &grown, {}, 300, 1);
    EXPECT_EQ(layout.shaping_count() - before, 21u);
}

K::Paragraph call(std::string key) {
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun{"see ", {}, {}, {}});
    push_run(runs, InlineRun::of_atom(FootnoteRef{key, key}));
    return K::Paragraph{RichText::from_runs(std::move(runs))};
}

TEST(BlockReuse, RenumberedFootnotesReshapeOnlyTheirFields) {
    static text::FontCollection fonts = builtin_font_context();
    TextLayout layout = TextLayout::from_fonts(fonts);
    auto def = [](std::string k) { return K::FootnoteDefinition{FootnoteDef::make(k, {})}; };
    // One paragraph per key, then one without a reference: {"a", "b"} gives fields 0 and 1 with
    // chips and field 2 as the control that must not be shaped again.
    auto quote_of = [](std::vector<std::string> keys) {
        K::BlockQuote q;
        for (auto& k : keys)
            q.paragraphs.push_back(call(k).text);
        q.paragraphs.push_back(RichText::plain("plain"));
        return q;
    };
    const K::BlockQuote q = quote_of({"a", "b"});
    // "c" is defined but not yet referenced here, so "a" is 1 and "b" is 2.
    Document before_doc = Document::from_kinds(false, {q, def("a"), def("b"), def("c")});
    ShapeContext ctx;
    ctx.notes = &before_doc.notes();
    CachedBlockLayout first = layout.shape(q, FontChoice::HelveticaNeue, nullptr, ctx, 500, 1);

    // A new reference to "c" early in the document: "a" becomes 2 and "b" 3; the plain paragraph
    // keeps its shape.
    Document after_doc = Document::from_kinds(false, {call("c"), q, def("a"), def("b"), def("c")});
    // `q` itself is unchanged between the two calls; only the note index differs, so any shaping
    // counted below is due to the numbering.
    ctx.notes = &after_doc.notes();
    const std::uint64_t before = layout.shaping_count();
    CachedBlockLayout second = layout.shape(q, FontChoice::HelveticaNeue, &first, ctx, 500, 1);
    // Two fields re-shaped, each with its chip label.
    EXPECT_EQ(layout.shaping_count() - before, 4u);
    EXPECT_EQ(std::string(std::get<FootnoteChip>(second.fields[0].chips[0].content).label.layout.text()), "2");

    // The same index again: nothing changes, nothing is shaped.
    const std::uint64_t steady = layout.shaping_count();
    layout.shape(q, FontChoice::HelveticaNeue, &second, ctx, 500, 1);
    EXPECT_EQ(layout.shaping_count(), steady);
}

}  // namespace
}  // namespace morv
