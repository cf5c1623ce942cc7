// The edge cases of block layout: heights, indents, markers and chips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/model/document.hpp"
#include "view/images/image_state.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {
namespace {

using K = BlockKind;

// GoogleTest builds a new fixture for each test, so a test may change `layout.list_markers` or
// `layout.metrics` without affecting the others. Within one test such changes last, and later
// shape() calls see them.
class BlockLayout : public ::testing::Test {
protected:
    static text::FontCollection& fonts() {
        // Built on first use and then shared by the tests of this process, so the fonts are set up
        // once and not for each test.
        static text::FontCollection f = builtin_font_context();
        return f;
    }
    TextLayout layout = TextLayout::from_fonts(fonts());

    // With the defaults there are no notes, no image states and no previous layout, so everything
    // is shaped from nothing. Tests of reuse pass `previous` themselves.
    CachedBlockLayout shape(const BlockKind& kind, float width = 600, float scale = 1, const ShapeContext& ctx = {},
                            CachedBlockLayout* previous = nullptr) {
        return layout.shape(kind, FontChoice::HelveticaNeue, previous, ctx, width, scale);
    }
};

RichText plain(std::string s) { return RichText::plain(std::move(s)); }

// All items share one depth, so their numbers run on from `start`: ordered(5, 6) asks for 5 to 10.
K::OrderedList ordered(std::uint32_t start, std::size_t count, std::uint8_t depth = 0) {
    K::OrderedList list{start, {}};
    for (std::size_t i = 0; i < count; ++i)
        list.items.push_back(ListItem{depth, plain("item")});
    return list;
}

std::string label_text(const Label& label) { return std::string(label.layout.text()); }

// An empty list is only its gap, while an empty quote keeps a bar and an empty paragraph keeps one
// line. At scale 1.5 that makes 21 for the list, 6 + 21 = 27 for the quote and 39 + 21 = 60 for
// the paragraph. Line heights are rounded to whole units; gaps and bars are not.
TEST_F(BlockLayout, EmptyKindsKeepTheirGapsAndDecorations) {
    for (float s : {1.f, 1.5f}) {
        CachedBlockLayout list = shape(K::BulletList{}, 600, s);
        EXPECT_FLOAT_EQ(list.height, 14 * s);
        EXPECT_TRUE(list.decorations.empty());
        EXPECT_EQ(list.list_kind, list_kind::BULLETS);

        CachedBlockLayout quote = shape(K::BlockQuote{}, 600, s);
        EXPECT_FLOAT_EQ(quote.height, 4 * s + 14 * s);
        ASSERT_EQ(quote.decorations.size(), 1u);
        EXPECT_FLOAT_EQ(quote.decorations[0].h, 4 * s);
        EXPECT_EQ(quote.decorations[0].color, color_role::ACCENT);

        CachedBlockLayout para = shape(K::Paragraph{}, 600, s);
        ASSERT_EQ(para.fields.size(), 1u);
        EXPECT_FLOAT_EQ(para.fields[0].box.h, std::round(26 * s));
        EXPECT_TRUE(para.fields[0].chips.empty());
        EXPECT_FLOAT_EQ(para.height, std::round(26 * s) + 14 * s);
    }
}

TEST_F(BlockLayout, BadWidthsAndScalesCountAsTheFrontEndSays) {
    // Zero, negative, NaN and infinite values take the same path. As a scale they count as 1,
    // which gives one line of 26 and a gap of 14. As a width they must still leave a field at
    // least 1 wide and a finite height.
    for (float bad : {0.f, -2.f, NAN, INFINITY}) {
        CachedBlockLayout a = shape(K::Paragraph{plain("some words here")}, 600, bad);
        EXPECT_FLOAT_EQ(a.height, 26 + 14) << bad;
        CachedBlockLayout b = shape(K::Paragraph{plain("some words here")}, bad, 1);
        EXPECT_TRUE(std::isfinite(b.height) && b.height > 0) << bad;
        EXPECT_GE(b.fields[0].box.w, 1.f);
    }
}

TEST_F(BlockLayout, OrderedNumbersAndIndents) {
    struct Case {
        std::uint32_t start;
        std::size_t items;
        float indent;
        std::string_view first, last;
    };
    // The indents fit 12 plus 10 per digit of the largest number, but at least 26: one digit gives
    // 26, two give 32 and nine give 102. Numbers stop at 999999999, so three items starting there
    // don't reach ten digits and the last label repeats the first.
    const Case cases[] = {
        {1, 3, 26, "1.", "3."},
        {0, 1, 26, "0.", "0."},
        {5, 6, 32, "5.", "10."},
        {999999999, 3, 102, "999999999.", "999999999."},
        {100000000, 1, 102, "100000000.", "100000000."},
    };
    for (const Case& c : cases) {
        CachedBlockLayout out = shape(ordered(c.start, c.items));
        ASSERT_EQ(out.labels.size(), c.items);
        EXPECT_EQ(label_text(out.labels.front()), c.first);
        EXPECT_EQ(label_text(out.labels.back()), c.last);
        EXPECT_FLOAT_EQ(out.fields[0].box.x, c.indent) << c.start;
        EXPECT_EQ(out.list_kind, list_kind::NUMBERS);
        // Numbers end at least 7 before the text, and the 0.01 allows for float rounding. A label
        // that broke this would run into its item's text.
        for (const Label& l : out.labels)
            EXPECT_LE(l.x + l.width(), c.indent - 7 + 0.01f);
    }
}

TEST_F(BlockLayout, AWideRomanNumberPushesOnlyItsDepthAndDeeper) {
    layout.list_markers.ordered = OrderedStyle::Academic;  // lower roman from depth 2
    K::OrderedList wide{1, {}};
    wide.items.push_back(ListItem{0, plain("a")});
    wide.items.push_back(ListItem{1, plain("b")});
    wide.items.push_back(ListItem{2, plain("c")});
    // 3888 is the longest Roman numeral below 4000, at fifteen letters. The run of depth 3 items
    // has to be this long for the numbering to reach it.
    for (int i = 0; i < 3888; ++i)
        wide.items.push_back(ListItem{3, plain("d")});  // the last is "mmmdccclxxxviii."
    wide.items.push_back(ListItem{4, plain("e")});
    CachedBlockLayout out = shape(wide);
    // 3892 items: the last number has four digits, so the base indent is 52.
    EXPECT_FLOAT_EQ(out.fields[0].box.x, 52);
    // Each depth normally adds 22. Depths 1 and 2 keep that step although a deeper label is far
    // too wide, so the widening must not reach back to shallower items.
    EXPECT_FLOAT_EQ(out.fields[1].box.x, 52 + 22);
    EXPECT_FLOAT_EQ(out.fields[2].box.x, 52 + 44);
    // Three items come before the 3888 of depth 3, so the last of those is at index 3 + 3888 - 1 =
    // 3890. The item of depth 4 follows at 3891.
    const Label& widest = out.labels[3890];
    EXPECT_EQ(label_text(widest), "mmmdccclxxxviii.");
    const float d3 = out.fields[3].box.x;
    // Makes sure the case is a real one: without widening, depth 3 would start at 52 + 66 = 118,
    // so the label plus its gap of 7 has to need more than that.
    ASSERT_GT(7 + widest.width(), 52 + 66);
    EXPECT_FLOAT_EQ(d3, 7 + widest.width());
    // Depth 4 steps on from the widened depth 3 and not from its usual place at 52 + 88.
    EXPECT_FLOAT_EQ(out.fields.back().box.x, d3 + 22);
    for (const Label& l : out.labels)
        EXPECT_GE(l.x, 0.f);
}

// A heading's height is the space above, one line and the space below: 10 + 20 + 10 = 40 at level
// 6 and 28 + 38 + 12 = 78 at level 1.
TEST_F(BlockLayout, HeadingsByLevel) {
    CachedBlockLayout six = shape(K::Heading{6, plain("Six")});
    EXPECT_FLOAT_EQ(six.fields[0].box.y, 10);
    EXPECT_FLOAT_EQ(six.height, 10 + 20 + 10);
    // Levels outside 1 to 6 are laid out as level 6. That includes 0, which does not become level
    // 1.
    for (std::uint8_t level : {0, 7, 200}) {
        CachedBlockLayout odd = shape(K::Heading{level, plain("Six")});
        EXPECT_FLOAT_EQ(odd.height, six.height) << int(level);
    }
    // Level 6 is muted: its runs carry the muted brush.
    const text::Layout& l = six.fields[0].layout;
    ASSERT_FALSE(l.runs().empty());
    EXPECT_EQ(Ink::from_brush(l.runs()[0].brush).color, color_role::MUTED);
    CachedBlockLayout one = shape(K::Heading{1, plain("One")});
    EXPECT_EQ(Ink::from_brush(one.fields[0].layout.runs()[0].brush).color, color_role::INK);
    EXPECT_FLOAT_EQ(one.fields[0].box.y, 28);
    EXPECT_FLOAT_EQ(one.height, 28 + 38 + 12);
}

// The text starts below the top padding, the title line and a gap. With a title of 16 that is 12 +
// 16 + 6 = 34 at scale 1, and 6 + 8 + 3 = 17 at scale 0.5.
TEST_F(BlockLayout, CalloutTitleAndCard) {
    for (float s : {1.f, 0.5f, 3.f}) {
        CachedBlockLayout out = shape(K::Callout{CalloutKind::Warning, {plain("careful")}}, 600, s);
        ASSERT_EQ(out.labels.size(), 1u);
        EXPECT_EQ(label_text(out.labels[0]), "WARNING");
        const float title = out.labels[0].height();
        EXPECT_FLOAT_EQ(out.fields[0].box.y, 12 * s + std::max(title, std::round(16 * s)) + 6 * s);
        ASSERT_EQ(out.decorations.size(), 2u);
        // The fill comes first and the coloured part second, and both use the same offset for the
        // callout's kind, 3 for a warning. The fill must not be marked as above the text, or it
        // would cover it.
        EXPECT_EQ(out.decorations[0].color, color_role::CALLOUT_FILL + 3);
        EXPECT_EQ(out.decorations[1].color, color_role::CALLOUT + 3);
        EXPECT_FALSE(out.decorations[0].above_text);
    }
    // A title taller than round(16 s): at scale 0.5 round(8) = 8, while the label is round(8) tall
    // too; the title pushes down whenever its own height wins.
    CachedBlockLayout tiny = shape(K::Callout{CalloutKind::Note, {plain("x")}}, 600, 0.3f);
    const float title = tiny.labels[0].height();
    EXPECT_FLOAT_EQ(tiny.fields[0].box.y, 12 * 0.3f + std::max(title, std::round(16 * 0.3f)) + 6 * 0.3f);
}

// The rule is 1 thick with 20 on either side, which makes 41 in all.
TEST_F(BlockLayout, ThematicBreak) {
    CachedBlockLayout out = shape(K::ThematicBreak{});
    EXPECT_FLOAT_EQ(out.height, 41);
    ASSERT_EQ(out.decorations.size(), 1u);
    EXPECT_FLOAT_EQ(out.decorations[0].y, 20);
    EXPECT_FLOAT_EQ(out.decorations[0].h, 1);
    EXPECT_TRUE(out.fields.empty());
}

// Marks are either drawn shapes, found in `decorations`, or shaped text, found in `labels`. Each
// item has exactly one of the two, so for four items the two counts add up to four in each style.
TEST_F(BlockLayout, BulletsShapesAndLabels) {
    K::BulletList list;
    for (std::uint8_t d = 0; d <= 3; ++d)
        list.items.push_back(ListItem{d, plain("item")});
    CachedBlockLayout classic = shape(list);
    ASSERT_EQ(classic.decorations.size(), 4u);
    EXPECT_FLOAT_EQ(classic.decorations[0].w, 5);
    EXPECT_FLOAT_EQ(classic.decorations[1].w, 4);
    EXPECT_FLOAT_EQ(classic.decorations[2].w, 5);
    EXPECT_FLOAT_EQ(classic.decorations[3].w, 4);
    // The mark is placed by its centre, 13 left of the text. With the base indent of 26 and a
    // width of 5, it starts at 10.5.
    EXPECT_FLOAT_EQ(classic.decorations[0].x + 2.5f, 26 - 13);

    layout.list_markers.bullets = BulletStyle::preset(BulletStyle::Kind::Triangle);
    CachedBlockLayout triangle = shape(list);
    ASSERT_EQ(triangle.labels.size(), 1u);  // ▸ is text; ◦ and ▪ are shapes
    EXPECT_EQ(label_text(triangle.labels[0]), "▸");
    EXPECT_EQ(triangle.decorations.size(), 3u);
    // Only the item at depth 0 has a text mark, so the first decoration now belongs to depth 1.
    EXPECT_EQ(triangle.decorations[0].shape, DecorationShape::Ring);

    // Characters of a custom style are set as text even where a preset would draw the same mark as
    // a shape. Three marks serve four depths: depth 3 shows the third one again.
    layout.list_markers.bullets = BulletStyle::custom(U'•', U'◦', U'▪');
    CachedBlockLayout custom = shape(list);
    EXPECT_TRUE(custom.decorations.empty());
    ASSERT_EQ(custom.labels.size(), 4u);
    EXPECT_EQ(label_text(custom.labels[0]), "•");
    EXPECT_EQ(label_text(custom.labels[3]), "▪");
}

// Decorations come item by item, so index 2 is the box of the second task. An open box is an outer
// shape with a paper-coloured one laid over it; a done box is filled with the accent colour and
// carries the falling and then the rising stroke of its check mark.
TEST_F(BlockLayout, TaskBoxesAndCheckMarks) {
    CachedBlockLayout out = shape(K::TaskList{{TaskItem{0, false, plain("todo")}, TaskItem{0, true, plain("done")}}});
    ASSERT_EQ(out.decorations.size(), 5u);  // box and inner; box and two segments
    EXPECT_EQ(out.decorations[0].target, (DecorationTarget{DecorationTarget::TASK_BOX, 0}));
    EXPECT_EQ(out.decorations[1].color, color_role::PAPER);
    EXPECT_EQ(out.decorations[2].target, (DecorationTarget{DecorationTarget::TASK_BOX, 1}));
    EXPECT_EQ(out.decorations[2].color, color_role::ACCENT);
    EXPECT_FALSE(out.decorations[3].rising);
    EXPECT_TRUE(out.decorations[4].rising);
    EXPECT_EQ(out.decorations[3].shape, DecorationShape::Segment);
    EXPECT_FLOAT_EQ(out.decorations[3].stroke, 1.5f);
    EXPECT_EQ(Ink::from_brush(out.fields[1].layout.runs()[0].brush).color, color_role::MUTED);
    // A task list reports neither the bullet kind nor the number kind.
    EXPECT_EQ(out.list_kind, 0);
}

TEST_F(BlockLayout, FootnoteChipsShowNumbersOrMarks) {
    // Each key gives a piece of text and then a reference, so chip i of the shaped paragraph
    // belongs to key i.
    auto para = [](std::vector<std::string> keys) {
        std::vector<InlineRun> runs;
        for (auto& k : keys) {
            push_run(runs, InlineRun{"see ", {}, {}, {}});
            push_run(runs, InlineRun::of_atom(FootnoteRef{k, k}));
        }
        return K::Paragraph{RichText::from_runs(std::move(runs))};
    };
    // "b" is defined but called only from its own text; "c" has no definition at all.
    Document doc = Document::from_kinds(
        false, {para({"a", "c"}), K::FootnoteDefinition{FootnoteDef::make("a", {})},
                K::FootnoteDefinition{FootnoteDef::make("b", {})}});
    ShapeContext ctx;
    ctx.notes = &doc.notes();
    // The paragraph shaped here isn't the one in the document. Numbers come from the notes in
    // `ctx`, so "a" shows 1 because the document calls it, "b" gets a dot although this paragraph
    // calls it, and "c" gets a question mark.
    CachedBlockLayout out = shape(para({"a", "b", "c"}), 600, 1, ctx);
    ASSERT_EQ(out.fields[0].chips.size(), 3u);
    auto shown = [&](std::size_t i) { return label_text(std::get<FootnoteChip>(out.fields[0].chips[i].content).label); };
    EXPECT_EQ(shown(0), "1");
    EXPECT_EQ(shown(1), "·");
    EXPECT_EQ(shown(2), "?");
    // The layout records the generation of the notes it was shaped with, so it can be compared
    // with the current one after the notes change.
    EXPECT_EQ(out.note_stamp, doc.notes().generation());
}

TEST_F(BlockLayout, RemoteImageChipsAndCaptions) {
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun::of_atom(InlineImage{"https://x/y.png", "a cat", "", {}}));
    K::Paragraph para{RichText::from_runs(runs)};
    ImageState images;
    const BlockId id{7};
    images.register_block(id, &static_cast<const BlockKind&>(BlockKind(para)));
    // The failed state puts "Retry" before the alt text, colours the caption with the accent and
    // fills in the chip's source. The picture further down has no state and gets none of these.
    images.set_state("https://x/y.png", LoadState{LoadState::RemoteFailed{"no route"}});
    ShapeContext ctx;
    ctx.images = &images;
    CachedBlockLayout out = shape(para, 600, 1, ctx);
    const auto& chip = std::get<ImageChip>(out.fields[0].chips.at(0).content);
    EXPECT_EQ(label_text(chip.caption), "Retry · a cat");
    EXPECT_EQ(Ink::from_brush(chip.caption.layout.runs()[0].brush).color, color_role::ACCENT);
    ASSERT_TRUE(chip.source);
    EXPECT_EQ(*chip.source, "https://x/y.png");

    // A long alt text with no state: its label, cut.
    std::vector<InlineRun> long_runs;
    std::string alt;
    for (int i = 0; i < 40; ++i)
        alt += "word ";
    push_run(long_runs, InlineRun::of_atom(InlineImage{"pic.png", alt, "", {}}));
    CachedBlockLayout cut = shape(K::Paragraph{RichText::from_runs(long_runs)});
    const auto& local = std::get<ImageChip>(cut.fields[0].chips.at(0).content);
    EXPECT_FALSE(local.source);
    const std::string shown = label_text(local.caption);
    EXPECT_TRUE(shown.ends_with("…"));
    // The ellipsis takes three bytes in UTF-8, so dropping three bytes leaves the part taken from
    // the alt text.
    EXPECT_TRUE(alt.starts_with(shown.substr(0, shown.size() - 3)));
}

TEST_F(BlockLayout, OneLineLabels) {
    const TextStyle style{13, 18, 400, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};
    // shape_line_label() is called here without a shape() before it, so the metrics for scale 1
    // are set by hand.
    layout.metrics = LayoutMetrics::for_scale(1);
    // Only the first line of the text counts. A leading break makes that line empty, and neither
    // character of a "\r\n" may stay in the label.
    EXPECT_EQ(label_text(layout.shape_line_label("\nsecond line", style, 300)), "");
    EXPECT_EQ(label_text(layout.shape_line_label("first\r\nsecond", style, 300)), "first");
    std::string long_text;
    for (int i = 0; i < 200; ++i)
        long_text += char('a' + i % 7 == 0 ? ' ' : 'a' + i % 26);
    std::string hundred_eighty = long_text.substr(0, 180);
    // At 4000 wide it is the limit of 180 characters that cuts the text of 200, and not the width.
    // The text is plain ASCII, so bytes and characters agree in the checks below.
    const Label cut = layout.shape_line_label(long_text, style, 4000);
    const std::string shown = label_text(cut);
    ASSERT_TRUE(shown.ends_with("…"));
    const std::string body = shown.substr(0, shown.size() - 3);
    EXPECT_TRUE(hundred_eighty.starts_with(body));
    EXPECT_LE(body.size(), 180u);
    EXPECT_EQ(cut.layout.lines().size(), 1u);
    // Narrower than one and a half font sizes: empty.
    EXPECT_EQ(label_text(layout.shape_line_label(long_text, style, 10)), "");
}

TEST_F(BlockLayout, ATallerCalloutTitlePushesTheParagraphDown) {
    // The title's absolute line height keeps a shaped title at round(16 s); a taller one comes
    // in through the label pool, under the key the title is asked for.
    const K::Callout note{CalloutKind::Note, {RichText::plain("body"), RichText::plain("more")}};
    for (float s : {1.f, 1.5f}) {
        CachedBlockLayout plain_layout = shape(note, 600, s);
        const float line = std::round(16 * s);
        ASSERT_FLOAT_EQ(plain_layout.labels.at(0).height(), line);
        const TextStyle title_style{11, 16, 700, color_role::CALLOUT, FontChoice::HelveticaNeue, FontRole::Interface};
        // Two lines make the title twice as tall, 32 at scale 1 and 48 at 1.5. No scale is passed;
        // the label follows the one that the shape() call above used, so it has to be shaped after
        // that call.
        Label tall = layout.shape_label("NOTE\nNOTE", title_style, false, 0);
        ASSERT_FLOAT_EQ(tall.height(), 2 * line);
        // The label is looked up by key. With its own key the two-line text would not match, and
        // shape() would make an ordinary title instead.
        tall.key = plain_layout.labels[0].key;
        CachedBlockLayout previous;
        previous.labels.push_back(std::move(tall));
        CachedBlockLayout pushed = shape(note, 600, s, {}, &previous);
        ASSERT_FLOAT_EQ(pushed.labels.at(0).height(), 2 * line);
        // The extra line moves both paragraphs by the same amount, so the distance between them
        // stays. The card and the whole block grow by that amount too.
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_FLOAT_EQ(pushed.fields[i].box.y, plain_layout.fields[i].box.y + line) << s;
        EXPECT_FLOAT_EQ(pushed.decorations[0].h, plain_layout.decorations[0].h + line);
        EXPECT_FLOAT_EQ(pushed.height, plain_layout.height + line);
    }
}

TEST_F(BlockLayout, TwoHundredCharacterCaptionsAreCut) {
    // An inline image whose alt text is 200 characters, in a 600-point field: the caption may be
    // min(600, 210) - 3 x 6 - 12 = 180 wide, so its text is cut at 180 - 1.5 x 13.
    std::string alt;
    // Ten words of six characters and twenty of seven, spaces included, make exactly 200. The
    // numbers keep the words distinct, so a matching prefix can't be a piece from elsewhere in the
    // text.
    for (int i = 0; alt.size() < 200; ++i)
        alt += "word" + std::to_string(i) + " ";
    alt.resize(200);
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun::of_atom(InlineImage{"picture.png", alt, "", {}}));
    const CachedBlockLayout out = shape(K::Paragraph{RichText::from_runs(runs)});
    const InlineChip& inline_chip = out.fields[0].chips.at(0);
    const auto& chip = std::get<ImageChip>(inline_chip.content);
    const std::string shown = label_text(chip.caption);
    ASSERT_TRUE(shown.ends_with("…")) << shown;
    const std::string body = shown.substr(0, shown.size() - 3);
    ASSERT_FALSE(body.empty());
    EXPECT_TRUE(alt.starts_with(body)) << body;
    // The character after the kept part is a space, which shows that the cut fell between two
    // words and that the space was dropped.
    EXPECT_EQ(alt[body.size()], ' ') << "cut inside a word: " << body;
    EXPECT_LE(chip.caption.width(), 180.f);
    // The chip is the caption plus the same 12 and 18 that were taken off to find the caption's
    // limit.
    EXPECT_FLOAT_EQ(inline_chip.box.width, 12 + chip.caption.width() + 18);
    // What fits is all of it: the next word would not have.
    const TextStyle caption{13, 18, 400, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};
    // `body` ends just before a space, so searching one character further finds the end of the
    // next word. `more` is then the kept text plus that word, and it must be wider than 180 - 19.5
    // = 160.5.
    const std::size_t next = alt.find(' ', body.size() + 1);
    const std::string more = alt.substr(0, next);
    EXPECT_GT(layout.shape_styled(more, caption, std::nullopt).width(), 180 - 1.5f * 13) << more;

    // Wide enough for everything, the label still shows only the first 180 characters (not
    // bytes), without the space at the cut.
    std::string accented;
    for (int i = 0; i < 25; ++i)
        accented += "déjà vu ";  // 8 characters, 10 bytes
    std::string first_180;
    // 22 repeats of 8 characters make 176, and the four letters of "déjà" bring it to 180. In
    // bytes that is 226, so a limit counted in bytes would cut much earlier.
    for (int i = 0; i < 22; ++i)
        first_180 += "déjà vu ";
    first_180 += "déjà";
    EXPECT_EQ(label_text(layout.shape_line_label(accented, caption, 4000)), first_180 + "…");
    // At most 180 characters and one line: the whole text.
    EXPECT_EQ(label_text(layout.shape_line_label(first_180, caption, 4000)), first_180);
}

TEST_F(BlockLayout, ControlCharactersAndLineSeparatorsLayOut) {
    // The literal is split after \xA8 because the "c" that follows would be read as another hex
    // digit. The length of 14 includes the literal's closing zero, so the text also ends in a NUL
    // character.
    const std::string odd = std::string("a\x01\x02\tb\xE2\x80\xA8" "c\r\nd\x7F", 14);
    for (const BlockKind& kind : {BlockKind(K::Paragraph{plain(odd)}), BlockKind(K::BulletList{{ListItem{0, plain(odd)}}}),
                                  BlockKind(K::Callout{CalloutKind::Tip, {plain(odd)}})}) {
        // A width of 40 leaves little beside a list's indent of 26, so these characters meet a
        // very narrow field as well. Only a finite, positive height is required; how the lines
        // break is left open.
        CachedBlockLayout out = shape(kind, 40);
        EXPECT_TRUE(std::isfinite(out.height) && out.height > 0);
    }
}

}  // namespace
}  // namespace morv
