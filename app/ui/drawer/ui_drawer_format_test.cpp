// The drawer's Format tab: the caret context derived from real documents, the cards and which
// chips each context enables and selects, the chart summary that spares a parse, the tab's
// edits, and a drawer that repaints nothing while the caret's context stays the same.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/drawer/caret_context.hpp"
#include "app/ui/drawer/format_actions.hpp"
#include "app/ui/drawer/format_tab.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;
namespace A = drawer_action;
using C = CaretContext;
using testing::PanelEngine;

// The summary starts empty on each call, so a chart's source is read afresh and no result carries
// over from another document.
CaretContext context_of(const PanelEngine& doc, std::optional<ImageSize> size = std::nullopt) {
    std::optional<ChartSummary> summary;
    return caret_context(doc.snapshot(), doc.document(), size, summary);
}

// A caret in block `block` of the Markdown, in its first field.
PanelEngine at(const std::string& markdown, std::size_t block = 0, SubTarget sub = SubTarget{}) {
    PanelEngine doc{markdown};
    doc.caret(block, 0, sub);
    return doc;
}

TEST(FormatContext, EachKindOfBlockGivesItsCase) {
    // The number in C::Text is the row of the matching block style: 0 for a paragraph, 1 to 6 for
    // headings, 7 for a quote, and 9, 10 and 11 for bulleted, numbered and task lists.
    // A::SetBlockStyle takes the same rows.
    EXPECT_EQ(context_of(at("Words\n")), (C{C::Text{0, {}, false}}));
    EXPECT_EQ(context_of(at("### Three\n")), (C{C::Text{3, {}, false}}));
    EXPECT_EQ(context_of(at("- item\n")), (C{C::Text{9, {}, false}}));
    EXPECT_EQ(context_of(at("1. item\n")), (C{C::Text{10, {}, false}}));
    EXPECT_EQ(context_of(at("- [ ] task\n")), (C{C::Text{11, {}, false}}));
    EXPECT_EQ(context_of(at("> quoted\n")), (C{C::Text{7, {}, false}}));
    EXPECT_EQ(context_of(at("---\n")), (C{C::Text{std::nullopt, {}, false}})) << "a rule has no style";
    EXPECT_EQ(context_of(at("> [!WARNING]\n> Careful\n")), (C{C::Callout{false, CalloutKind::Warning, {}}}));
    // The language keeps the case it was written in. Matching without regard to case is left to
    // code_language_chips.
    EXPECT_EQ(context_of(at("```PYTHON\nprint(1)\n```\n")), (C{C::Code{"PYTHON"}}));
    EXPECT_EQ(context_of(at("$$\nx^2\n$$\n")), (C{C::Math{}}));
    // Three columns and two rows, with the header counted as a row. The alignment is that of the
    // caret's own column, the middle one marked :-: in the Markdown.
    EXPECT_EQ(context_of(at("| a | b | c |\n|---|:-:|---|\n| 1 | 2 | 3 |\n", 0, SubTarget::table_cell(1, 1))),
              (C{C::Table{3, 2, {}, ColumnAlign::Center, false}}));
    // The caret stands before the link's first character and already counts as being in the link.
    EXPECT_EQ(context_of(at("[link](https://example.org) words\n")), (C{C::Text{0, {}, true}}));

    // Read as plain text, the leading # is an ordinary character, and the result is the plain-text
    // case, not a heading.
    PanelEngine plain{parse_plain_text("# not a heading\n")};
    plain.caret(0, 0);
    EXPECT_EQ(context_of(plain), (C{C::PlainText{}}));
}

TEST(FormatContext, HeadingsPastLevelSixImagesAndEmbedsFromTheSnapshot) {
    // The document holds only a paragraph, so whatever differs below comes from the caret kind set
    // by hand in the snapshot. That also allows a level 7 heading, which Markdown has no way to
    // write.
    const Document document = parse_markdown("Words\n");
    std::optional<ChartSummary> summary;
    EditorSnapshot snap;
    snap.caret_kind = {CaretKind::Heading{7}};
    // No style row stands for level 7, so the style is absent instead of being cut to 6, and no
    // style chip will show as selected.
    EXPECT_EQ(caret_context(snap, document, std::nullopt, summary), (C{C::Text{std::nullopt, {}, false}}));
    snap.caret_kind = {CaretKind::Image{"assets/2024/cat.png", "", ""}};
    // Only the part after the last slash is kept as the name, and the size handed in is passed on
    // as it is.
    EXPECT_EQ(caret_context(snap, document, ImageSize{640, 480}, summary),
              (C{C::Image{"cat.png", ImageSize{640, 480}}}));
    // A backslash separates folders as well, so a Windows path also gives just the file name. With
    // no size known, the card gets none.
    snap.caret_kind = {CaretKind::Image{"C:\\pics\\dog.jpg", "", ""}};
    EXPECT_EQ(caret_context(snap, document, std::nullopt, summary), (C{C::Image{"dog.jpg", std::nullopt}}));
    snap.caret_kind = {CaretKind::Image{"plain.gif", "", ""}};
    EXPECT_EQ(caret_context(snap, document, std::nullopt, summary), (C{C::Image{"plain.gif", std::nullopt}}));
    snap.caret_kind = {CaretKind::FencedEmbed{"raw-markdown"}};
    EXPECT_EQ(caret_context(snap, document, std::nullopt, summary), (C{C::Embed{"raw-markdown"}}));
    EXPECT_FALSE(summary) << "only charts keep a summary";
}

TEST(FormatContext, ChartsCountTheirPointsOrReadRawSource) {
    // The first value is the number of points and the second is true for a line chart.
    EXPECT_EQ(context_of(at("```chart\ndata: [4]\n```\n")), (C{C::Chart{1, false}}));
    EXPECT_EQ(context_of(at("```chart\ntype: line\ndata: [1, 2, 3]\n```\n")), (C{C::Chart{3, true}}));
    // The line type can also come from the words after the fence. It is kept even though the body
    // gives no numbers, which leaves the point count absent, not zero.
    EXPECT_EQ(context_of(at("```chart line\nno numbers here\n```\n")), (C{C::Chart{std::nullopt, true}}));
    EXPECT_EQ(context_of(at("```chart\nno numbers here\n```\n")), (C{C::Chart{std::nullopt, false}}));
}

TEST(FormatContext, AChartIsParsedAgainOnlyForAnotherBlockOrRevision) {
    // Two charts of different lengths, so the count alone shows which of them was read.
    PanelEngine doc = at("```chart\ndata: [4, 5]\n```\n\n```chart\ndata: [1]\n```\n");
    std::optional<ChartSummary> summary;
    // The snapshot is held so that the same revision can be asked about again, then a copy of it
    // with a later one.
    const EditorSnapshot snap = doc.snapshot();
    EXPECT_EQ(caret_context(snap, doc.document(), std::nullopt, summary), (C{C::Chart{2, false}}));
    ASSERT_TRUE(summary);
    // The first call filled the caller's summary: the block's id and the revision it was read at,
    // which together decide whether it may be used again, then the line flag and the point count.
    EXPECT_EQ(*summary, (ChartSummary{doc.block(0), snap.revision, false, 2}));
    // A summary for this block and revision is taken as it is.
    summary->points = 42;
    // The source has two points, so 42 can only have come from the summary. Reading the chart
    // again would have given 2.
    EXPECT_EQ(caret_context(snap, doc.document(), std::nullopt, summary), (C{C::Chart{42, false}}));
    EditorSnapshot later = snap;
    // The text is the same and only the revision number has moved. That is enough to discard the
    // 42 and count the points again.
    ++later.revision;
    EXPECT_EQ(caret_context(later, doc.document(), std::nullopt, summary), (C{C::Chart{2, false}}));
    // The caret moves to the second chart, whose id differs from the one in the summary, so the
    // summary is filled again for that block.
    doc.caret(1, 0);
    EXPECT_EQ(caret_context(doc.snapshot(), doc.document(), std::nullopt, summary), (C{C::Chart{1, false}}));
    EXPECT_EQ(summary->block, doc.block(1));
}

// Which of the 25 section chips are enabled, as a string of 0 and 1 in chip order.
std::string enabled(const CaretContext& ctx, bool rich) {
    std::string out;
    for (const Chip& chip : format_section_chips(ctx, rich))
        out += chip.enabled ? '1' : '0';
    return out;
}
// Returns the style's row, not the chip's place in the list: the callout chip is the eighteenth,
// but its row is 8. Selected chips with other actions, such as marks, are passed over.
std::optional<std::size_t> selected_style(const CaretContext& ctx) {
    const std::vector<Chip> chips = format_section_chips(ctx, true);
    for (std::size_t i = 0; i < chips.size(); ++i)
        if (chips[i].selected)
            if (auto* s = std::get_if<A::SetBlockStyle>(&chips[i].action))
                return std::size_t(s->row);
    return std::nullopt;
}

TEST(FormatChips, EnablingAndSelectionByContext) {
    // Flags in chip order: paragraph and six headings, three lists, five marks, then quote,
    // code block, callout, rule, table, chart, image, footnote, display math, inline math.
    struct Case {
        // `rich` is passed beside the context because it is a separate input: the two plain-text
        // cases differ in nothing else. `card` is the expected card height in points.
        const char* what;
        CaretContext ctx;
        bool rich;
        std::string want;
        std::optional<std::size_t> style;
        float card;
    };
    // The code case reads 1111111111 00000 1111111010: all ten style and list chips are on, the
    // five marks are off, and of the inserts only the footnote and inline math are off. In these
    // cases those two follow `rich` alone, which is why they are the only chips left on for plain
    // text with a rich caret.
    const Case cases[] = {
        {"paragraph", {C::Text{0, {}, false}}, true, "1111111111111111111111111", 0, 62},
        {"heading 7 as paragraph", {C::Text{std::nullopt, {}, false}}, true, "1111111111111111111111111", std::nullopt, 62},
        {"callout", {C::Callout{false, CalloutKind::Tip, {}}}, true, "1111111111111111111111111", 8, 99},
        {"code", {C::Code{"rust"}}, false, "1111111111000001111111010", 12, 152},
        {"table", {C::Table{2, 3, {}, ColumnAlign::None, false}}, true, "0000000000111110001111111", std::nullopt, 248},
        {"chart", {C::Chart{1, false}}, false, "0000000000000000001111010", std::nullopt, 112},
        {"embed", {C::Embed{"raw-markdown"}}, false, "0000000000000000001111010", std::nullopt, 96},
        {"image", {C::Image{"a.png", std::nullopt}}, false, "0000000000000000001111010", std::nullopt, 130},
        {"math", {C::Math{}}, false, "0000000000000000001111010", std::nullopt, 96},
        {"plain text", {C::PlainText{}}, false, "0000000000000000000000000", std::nullopt, 62},
        {"plain text, rich caret", {C::PlainText{}}, true, "0000000000000000000000101", std::nullopt, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enabled(c.ctx, c.rich), c.want);
        EXPECT_EQ(selected_style(c.ctx), c.style);
        EXPECT_EQ(format_card_height(c.ctx), c.card);
    }
}

TEST(FormatChips, MarksAndLinkSelectFromTheContext) {
    // A table context is used because it carries marks and a link flag while having no block style
    // of its own.
    const std::vector<Chip> chips =
        format_section_chips({C::Table{2, 2, MarkSet(MarkSet::BOLD | MarkSet::STRIKE), ColumnAlign::None, true}}, true);
    std::string selected;
    // Chips 10 to 14 are the marks. Bold is first, strike fourth and the link fifth, so the three
    // set here give 10011.
    for (std::size_t i = 10; i < 15; ++i)
        selected += chips[i].selected ? '1' : '0';
    EXPECT_EQ(selected, "10011");
}

TEST(FormatChips, CodeLanguagesMatchIgnoringCaseAndAddAnUnknownOne) {
    // A disabled chip is written as x even if it is selected, so the selection of the extra chip
    // has to be checked separately below.
    auto selection = [](std::string_view language) {
        std::string out;
        for (const Chip& chip : code_language_chips(language))
            out += !chip.enabled ? 'x' : chip.selected ? '1' : '0';
        return out;
    };
    // Eleven chips, with python at index 4. A::SetCodeLanguage counts its rows in the same order.
    EXPECT_EQ(selection("PYTHON"), "00001000000");
    EXPECT_EQ(selection(""), "10000000000") << "no language selects text";
    EXPECT_EQ(selection("PLAIN TEXT"), "10000000000");
    EXPECT_EQ(selection("haskell"), "00000000000x") << "a twelfth chip, selected and dimmed";
    // The extra chip goes at the end, so the known languages keep their indexes and their actions
    // still mean the same rows.
    const std::vector<Chip> chips = code_language_chips("haskell");
    EXPECT_TRUE(chips.back().selected);
    EXPECT_EQ(std::get<std::string>(chips.back().content), "haskell");
    EXPECT_EQ(std::get<std::string>(chips[0].content), "text");
}

// ---- painting ----

struct FormatPaint : ::testing::Test {
    testing::Canvas canvas;
    // Paints the tab on a cleared canvas and returns the y where it ended, so two contexts can be
    // compared by length. The helpers below see only the latest paint.
    float paint(const CaretContext& ctx, bool rich = true) {
        canvas.clear();
        // The band runs from 78 down to 4000, far longer than the tab, so nothing is left out for
        // being out of view and every enabled control leaves its region.
        DrawerCursor c{canvas.p, 737, 263, 92, 78, 4000};
        paint_format_tab(c, ctx, FontChoice::HelveticaNeue, rich);
        return c.y;
    }
    bool drew(std::string_view text, const LabelStyle& style) const { return canvas.drew(text, style); }
    // Regions whose target is not a drawer action are skipped. Disabled chips leave no region, so
    // this lists what can be pressed, not everything that was drawn.
    std::vector<DrawerAction> actions() const {
        std::vector<DrawerAction> out;
        for (const HitRegion& r : canvas.regions)
            if (auto a = drawer_action_of(r.target))
                out.push_back(*a);
        return out;
    }
    // The first region with this action. An empty result means the control is missing or disabled;
    // the two look alike here.
    std::optional<Rect> region_of(const DrawerAction& action) const {
        const HitTarget t = drawer_target(action);
        for (const HitRegion& r : canvas.regions)
            if (same_hit_target(r.target, t))
                return r.rect;
        return std::nullopt;
    }
    // Commands are matched by kind alone, so any values a command carries make no difference to
    // the count.
    std::size_t runs(CommandKind kind) const {
        std::size_t n = 0;
        for (const DrawerAction& a : actions())
            if (auto* r = std::get_if<A::Run>(&a); r && r->command.kind() == kind)
                ++n;
        return n;
    }
};

TEST_F(FormatPaint, AShortCardLeavesItsSectionsWhereA96PointCardWould) {
    // The paragraph's card is only 62 points high, but the sections start as if it were 96. Moving
    // the caret between short cards therefore does not shift the chips under the pointer.
    const float paragraph_end = paint({C::Text{0, {}, false}});
    const auto first = region_of(A::SetBlockStyle{0});
    ASSERT_TRUE(first);
    EXPECT_TRUE(drew("AT THE CARET", DRAWER_HEADING_STYLE));
    EXPECT_TRUE(drew("Paragraph", DRAWER_CARD_TITLE_STYLE));
    // The cards of these two contexts are exactly 96 high, so an equal end shows that the shorter
    // paragraph card was given the same space.
    for (const CaretContext& ctx : {C{C::Embed{"raw-markdown"}}, C{C::Math{}}}) {
        EXPECT_EQ(paint(ctx), paragraph_end);
        // The style chips are disabled there; the rule chip marks the last section's place.
        EXPECT_TRUE(region_of(A::Run{CommandKind::InsertDivider}));
    }
    // Taken from the last context painted in the loop, the math one. It has to be read before the
    // next paint replaces the regions.
    const float embed_divider_chip = region_of(A::Run{CommandKind::InsertDivider})->y;
    paint({C::Text{0, {}, false}});
    EXPECT_EQ(region_of(A::Run{CommandKind::InsertDivider})->y, embed_divider_chip);
    // A card taller than 96 does push the sections down, by the excess only: 248 - 96 = 152
    // points.
    EXPECT_EQ(paint({C::Table{2, 2, {}, ColumnAlign::None, false}}), paragraph_end + 248 - 96);
    // Styles, lists, marks and inserts: all 25 chips take presses in a paragraph.
    paint({C::Text{0, {}, false}});
    // The paragraph card has no controls of its own, so the count is exactly that of the section
    // chips.
    EXPECT_EQ(actions().size(), 25u);
}

TEST_F(FormatPaint, CardsShowTheirNotesDetailsAndControls) {
    paint({C::Text{0, {}, false}});
    // The font's name comes from the FontChoice that paint() passes in, not from the context.
    EXPECT_TRUE(drew("Body text in Helvetica Neue.", {11, 450, 17}));
    paint({C::Text{4, {}, false}});
    EXPECT_TRUE(drew("Heading 4", DRAWER_CARD_TITLE_STYLE));

    paint({C::Table{3, 5, {}, ColumnAlign::Right, false}});
    EXPECT_TRUE(drew("3 × 5", DRAWER_DETAIL_STYLE));
    // Exactly one of each: 0 would mean a missing or disabled button, and 2 the same command
    // offered twice.
    for (CommandKind k : {CommandKind::DeleteRow, CommandKind::RowBelow, CommandKind::DeleteColumn,
                          CommandKind::ColumnRight, CommandKind::AlignLeft, CommandKind::AlignCenter,
                          CommandKind::AlignRight, CommandKind::ResetTableWidths, CommandKind::EqualTableWidths,
                          CommandKind::InsertParagraphAbove, CommandKind::DeleteTable})
        EXPECT_EQ(runs(k), 1u) << command_kind_name(k);
    EXPECT_EQ(runs(CommandKind::Bold), 1u) << "marks work in a table";
    EXPECT_FALSE(region_of(A::SetBlockStyle{0})) << "style chips are disabled in a table";

    // An absent count is shown as raw source, yet the two chart type chips can still be pressed.
    paint({C::Chart{std::nullopt, true}});
    EXPECT_TRUE(drew("raw source", DRAWER_DETAIL_STYLE));
    EXPECT_TRUE(region_of(A::SetChartType{0}) && region_of(A::SetChartType{1}));
    // A single point takes the singular; the count of 7 below takes the plural.
    paint({C::Chart{1, false}});
    EXPECT_TRUE(drew("1 data point", DRAWER_DETAIL_STYLE));
    paint({C::Chart{7, false}});
    EXPECT_TRUE(drew("7 data points", DRAWER_DETAIL_STYLE));

    paint({C::Callout{false, CalloutKind::Important, {}}});
    EXPECT_TRUE(drew("Important", DRAWER_DETAIL_STYLE));
    // The five kinds are reached by casting 0 to 4, which relies on CalloutKind numbering them
    // without gaps from 0.
    for (std::uint8_t k = 0; k < 5; ++k)
        EXPECT_TRUE(region_of(A::SetCalloutKind{CalloutKind(k)}));

    // A language outside the known list, which adds a twelfth chip to show it. The eleven known
    // ones stay enabled so that the user can switch to them.
    paint({C::Code{"zig"}});
    for (std::uint64_t i = 0; i < 11; ++i)
        EXPECT_TRUE(region_of(A::SetCodeLanguage{i})) << i;
    EXPECT_FALSE(region_of(A::SetCodeLanguage{11})) << "the unknown language's chip takes no press";
    EXPECT_TRUE(region_of(A::CopyCode{}));

    paint({C::Image{"cat.png", ImageSize{64, 48}}});
    EXPECT_TRUE(drew("64 × 48", DRAWER_DETAIL_STYLE));
    EXPECT_TRUE(drew("cat.png", {11, 450, 17}));
    // The sum is 2 when the edit and delete buttons are each there once.
    EXPECT_EQ(runs(CommandKind::EditImage) + runs(CommandKind::DeleteImage), 2u);

    // `rich` has to be false here. With a rich caret the footnote and inline math chips would
    // still be enabled and the list would not be empty.
    paint({C::PlainText{}}, false);
    EXPECT_TRUE(drew("Plain text", DRAWER_CARD_TITLE_STYLE));
    EXPECT_TRUE(actions().empty()) << "every chip is disabled";
}

// ---- the tab's edits ----

TEST(FormatActions, StylesLanguagesChartsAndCallouts) {
    // format_actions has two ways to do nothing: no value for an action that is not the tab's, and
    // an empty list for one that is but changes nothing. This helper insists on the first not
    // happening, then returns the list.
    auto edits = [](const PanelEngine& doc, const DrawerAction& action) {
        auto r = format_actions(action, doc.document(), doc.snapshot());
        EXPECT_TRUE(r);
        return r.value_or(std::vector<UiAction>{});
    };
    // Builds a document with the caret at its start, applies the edits and writes it back as
    // Markdown, so a case checks the edit as well as the choice of it.
    auto result = [&](std::string markdown, const DrawerAction& action) {
        PanelEngine doc = at(markdown);
        doc.apply(UiResponse::taken_with(edits(doc, action)));
        return doc.markdown();
    };
    EXPECT_EQ(result("Words\n", A::SetBlockStyle{2}), "## Words\n");
    EXPECT_EQ(result("## Words\n", A::SetBlockStyle{2}), "Words\n") << "the same style again gives a paragraph";
    // Lists toggle in the same way as headings: row 9 on a bulleted item gives back a paragraph.
    EXPECT_EQ(result("- item\n", A::SetBlockStyle{9}), "item\n");
    EXPECT_TRUE(edits(at("> [!WARNING]\n> Words\n"), A::SetBlockStyle{8}).empty()) << "a callout stays as it is";
    EXPECT_EQ(result("Words\n", A::SetBlockStyle{8}), "> [!NOTE]\n> Words\n");
    EXPECT_EQ(result("> [!NOTE]\n> Words\n", A::SetCalloutKind{CalloutKind::Tip}), "> [!TIP]\n> Words\n");
    // Row 4 is python, as in the chips' order, and the code itself is left untouched.
    EXPECT_EQ(result("```\nx = 1\n```\n", A::SetCodeLanguage{4}), "```python\nx = 1\n```\n");
    // The chart had no type line, so one is added above the data.
    EXPECT_EQ(result("```chart\ndata: [1, 2]\n```\n", A::SetChartType{1}), "```chart\ntype: line\ndata: [1, 2]\n```\n");

    // The last style row is 12, the code block, so 13 matches nothing and is dropped without an
    // edit.
    EXPECT_TRUE(edits(at("Words\n"), A::SetBlockStyle{13}).empty()) << "a stale row";
    EXPECT_TRUE(edits(at("```rust\nx\n```\n"), A::SetCodeLanguage{1}).empty()) << "already rust";
    // Row 11 is one past the eleven known languages, the place of the extra chip, and changes
    // nothing.
    EXPECT_TRUE(edits(at("```rust\nx\n```\n"), A::SetCodeLanguage{11}).empty());
    EXPECT_TRUE(edits(at("Words\n"), A::SetCodeLanguage{1}).empty()) << "not a code block";
    EXPECT_TRUE(edits(at("> [!TIP]\n> W\n"), A::SetCalloutKind{CalloutKind::Tip}).empty());
    EXPECT_TRUE(edits(at("```chart\ntype: line\ndata: [1]\n```\n"), A::SetChartType{1}).empty());
    // In a plain-text document even a valid style row gives no edit. The same document serves the
    // last check below.
    PanelEngine plain{parse_plain_text("words\n")};
    plain.caret(0, 0);
    EXPECT_TRUE(edits(plain, A::SetBlockStyle{1}).empty());

    // Copying is a single action that carries the code without its fences or a closing line break.
    const auto copy = edits(at("```\nlet x = 1;\n```\n"), A::CopyCode{});
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(std::get<UiAction::CopyText>(copy[0].value).text, "let x = 1;");
    // No value at all, unlike the empty lists above, so a caller can tell that the action belongs
    // elsewhere.
    EXPECT_FALSE(format_actions(A::ToggleFontList{}, plain.document(), plain.snapshot())) << "not the tab's";
}

// ---- in the chrome ----

struct FormatDrawer : ::testing::Test {
    // The order of these members matters: the view is built from the document and the chrome from
    // the clock, so each has to come after what it uses.
    VirtualClock clock;
    PanelEngine doc{"First words\n\nSecond words\n\n# Title\n"};
    EditorView view = EditorView::with_layout(doc.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    Chrome chrome{false, clock};

    // The view gets its size and settles its layout before anything is drawn. The caret starts in
    // the first paragraph, and the drawer is then put on the Format tab, but nothing is painted
    // until update().
    FormatDrawer() {
        view.set_geometry(doc.document(), Rect{0, 0, 1000, 700}, 1);
        view.settle(doc.document());
        doc.caret(0, 2);
        toggle_drawer(chrome.drawer, doc.document());
        show_drawer_tab(chrome.drawer, DrawerTab::Format, doc.document());
    }
    // One frame 16 ms later, with a fresh snapshot, so caret moves and edits made since the last
    // frame reach the drawer.
    void update() {
        clock.advance(16ms);
        chrome.update(view, doc.engine, doc.snapshot(), {clock.now(), 1000, 700, 0, false, false});
    }
    // Reads the regions left by the latest update, so it finds nothing before the first one and
    // may be out of date after an edit.
    std::optional<Rect> region_of(const DrawerAction& action) const {
        const HitTarget t = drawer_target(action);
        for (const HitRegion& r : chrome.hit_regions)
            if (same_hit_target(r.target, t))
                return r.rect;
        return std::nullopt;
    }
};

TEST_F(FormatDrawer, AnUnchangedCaretContextRepaintsNothing) {
    update();
    // The baseline. It has to be above zero, or a drawer that never painted would pass the
    // equality check below.
    const std::uint64_t painted = chrome.drawer.paint_count;
    ASSERT_GT(painted, 0u);
    // Another offset in the same paragraph, then another paragraph. Both give the context
    // C::Text{0, {}, false}, and it is that value, not the caret's position, that decides on a
    // repaint.
    doc.caret(0, 5);
    update();
    doc.caret(1, 3);  // another paragraph
    update();
    EXPECT_EQ(chrome.drawer.paint_count, painted);
    // The heading's style is row 1 instead of 0, so the context differs and the count has to rise.
    doc.caret(2, 1);  // the heading
    update();
    EXPECT_GT(chrome.drawer.paint_count, painted);
}

TEST_F(FormatDrawer, AChipPressRestylesTheCaretBlock) {
    // The chips' regions come from painting, so a frame is needed before there is anything to
    // press.
    update();
    const auto h2 = region_of(A::SetBlockStyle{2});
    ASSERT_TRUE(h2);
    // The press lands in the middle of the chip. It only returns the edits; the document changes
    // when the response is applied on the next line.
    const UiResponse r = press_at(chrome, false, 1, doc.document(), doc.selection(), doc.snapshot(),
                                  h2->x + h2->width / 2, h2->y + h2->height / 2);
    doc.apply(r);
    // Only the caret's block becomes a heading; the other two are written back unchanged.
    EXPECT_EQ(doc.markdown(), "## First words\n\nSecond words\n\n# Title\n");
}

TEST(FormatDrawerImage, TheViewsPixelSizeReachesTheImageCard) {
    VirtualClock clock;
    PanelEngine doc{"![a cat](pics/cat.png)\n"};
    EditorView view = EditorView::with_layout(doc.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    view.set_geometry(doc.document(), Rect{0, 0, 1000, 700}, 1);
    // The size is stored under the path exactly as the Markdown writes it, while the card shows
    // only the file name.
    view.set_image_dimensions(doc.document(), "pics/cat.png", 640, 480);
    view.settle(doc.document());
    doc.caret(0, 0);
    Chrome chrome{false, clock};
    show_drawer_tab(chrome.drawer, DrawerTab::Format, doc.document());
    chrome.update(view, doc.engine, doc.snapshot(), {clock.now(), 1000, 700, 0, false, false});
    // painted_view is empty until the drawer has painted, so it is checked before being read.
    ASSERT_TRUE(chrome.drawer.painted_view);
    // It holds the context the tab was last painted from, so the size is shown to have gone from
    // the view through the chrome into the card.
    EXPECT_EQ(chrome.drawer.painted_view->caret, (C{C::Image{"cat.png", ImageSize{640, 480}}}));
}

}  // namespace
}  // namespace morv::ui
