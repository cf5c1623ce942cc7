// The export layout of real documents: units and their order, pages and labels, scales and widths,
// image states, pinned tables, link spans, navigation targets and the outline, cancellation at
// every check, and the large fixture against the page breaker and the Classic Page plan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/testing/bench_documents.hpp"
#include "view/classic/break_unit.hpp"
#include "view/editor/editor_view.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/font_preset.hpp"
#include "view/pagination/pagination.hpp"

namespace morv {
namespace {

using pagination::PageSetup;
using pagination::PaperSize;

// Built on the first call and kept until the process ends, so no layout made in a test can outlive
// the faces it refers to. Later calls, also those from the export thread below, get the same
// object, and the faces are set up only once.
const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

// Two calls on the same text give two separate documents. A test that compares block ids or builds
// several layouts of one document has to keep the pointer and pass it on.
std::shared_ptr<const Document> doc_of(const std::string& md) { return std::make_shared<const Document>(parse_markdown(md)); }

// The embeddability test says yes to each face and text, so no face is refused and a test can look
// at the layout alone. The other hooks keep their defaults until a caller sets them on the
// returned copy.
ExportHooks accept_all() {
    ExportHooks hooks;
    hooks.embeddable = [](const text::FontFace&, std::string_view) { return true; };
    return hooks;
}

// Uses the build that takes no hooks, at text scale 1 in Inter: nothing can cancel it and no image
// is asked for. The layout is moved out of the optional, and the tests go on reading its document
// after the pointer made here is gone.
ExportLayout plain(const std::string& md, PaperSize paper = PaperSize::A4) {
    PageSetup page;
    page.paper = paper;
    auto layout = build_plain_export_layout(doc_of(md), fonts(), page, FontChoice::Inter, 1.f);
    EXPECT_TRUE(layout);
    return std::move(*layout);
}

// Targets are told apart by which alternative the key's variant holds. The comparison adds 1 for a
// match and 0 otherwise, so several targets of one kind on the same page each count.
std::size_t count_kind(const ExportLayout& layout, std::size_t index) {
    std::size_t n = 0;
    for (const ExportTarget& t : layout.targets())
        n += t.key.value.index() == index;
    return n;
}
// These are positions in the key's variant, in the order its alternatives are declared. Reordering
// the variant still compiles, but count_kind would then count another kind.
constexpr std::size_t REFERENCE = 0, HEADING = 1, NOTE = 2;

// The space goes before each word but the first, so words(3) is "word word word" with no space at
// the end, and 0 gives an empty string. There is no newline in it, so the parser sees a single
// paragraph that can only wrap.
std::string words(std::size_t n, const char* word = "word") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += (i ? " " : "") + std::string(word);
    return out;
}

TEST(ExportLayoutUnits, ANoteFollowsTheBodyWhateverTheBlockOrder) {
    // The same two blocks in both orders. In the second text the definition is the first block, so
    // a layout that followed block order would put the note at unit 0 and fail here.
    for (const char* md : {"A paragraph with a note[^a].\n\n[^a]: The note.\n",
                           "[^a]: The note.\n\nA paragraph with a note[^a].\n"}) {
        const ExportLayout layout = plain(md);
        ASSERT_EQ(layout.units().size(), 2u) << md;
        EXPECT_TRUE(layout.units()[0].origin.kind() && layout.units()[0].origin.kind()->is<BlockKind::Paragraph>());
        ASSERT_TRUE(layout.units()[1].origin.note()) << md;
        // A note's unit carries the id of its definition block, not that of the paragraph that
        // refers to it. Looking the id up in the document therefore has to end at a footnote
        // definition.
        const Block* holder = layout.document().block(layout.units()[1].block);
        ASSERT_TRUE(holder);
        EXPECT_TRUE(holder->kind.is<BlockKind::FootnoteDefinition>());
        // The note's text is read from the definition it was laid out from.
        ASSERT_FALSE(layout.units()[1].texts.empty());
        EXPECT_EQ(layout.units()[1].texts[0].text(), "The note.");
    }
}

TEST(ExportLayoutPages, OneEmptyParagraphIsOnePageLabelledOneOfOne) {
    // Made from a block kind and not parsed, so there is exactly one paragraph without runs
    // whatever the parser does with an empty text. Pagination still has to give that unit a page.
    auto document = std::make_shared<const Document>(
        Document::from_kinds(false, {BlockKind::Paragraph{RichText{}}}));
    auto layout = build_plain_export_layout(document, fonts(), PageSetup{}, FontChoice::Inter, 1.f);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->pages().size(), 1u);
    ASSERT_EQ(layout->page_labels().size(), 1u);
    EXPECT_EQ(layout->page_labels()[0].layout.text(), "1 / 1");
    EXPECT_GT(layout->page_labels()[0].width, 0);
    EXPECT_GT(layout->page_labels()[0].height, 0);
    EXPECT_TRUE(layout->targets().empty());
}

TEST(ExportLayoutPages, LabelsCountThePagesAndIgnoreTheTextScale) {
    // Long enough for more than one page even at scale 1, which the assert on the normal layout
    // confirms. With a single page on both sides the comparison of page counts would show nothing.
    const std::string md = words(3000) + "\n";
    ExportStyle style;
    style.text_scale = 1.5f;
    auto big = build_export_layout(doc_of(md), fonts(), PageSetup{}, style, {}, accept_all());
    const ExportLayout normal = plain(md);
    ASSERT_TRUE(big);
    ASSERT_GT(normal.pages().size(), 1u);
    // Text at 1.5 needs more lines and taller ones for the same words, so it has to fill more
    // pages.
    EXPECT_GT(big->pages().size(), normal.pages().size());
    // The total stands in each label, so labels can only be shaped once pagination has settled the
    // number of pages. The first and the last label are checked against the larger layout's own
    // count.
    const std::size_t n = big->pages().size();
    EXPECT_EQ(big->page_labels().back().layout.text(), std::to_string(n) + " / " + std::to_string(n));
    EXPECT_EQ(big->page_labels()[0].layout.text(), "1 / " + std::to_string(n));
    // The height is compared exactly: a label shaped at 1.5 would be taller than the one from the
    // normal layout.
    EXPECT_EQ(big->page_labels()[0].height, normal.page_labels()[0].height);
}

TEST(ExportLayoutStyle, TextScalesAreClampedAndRounded) {
    const float inf = std::numeric_limits<float>::infinity();
    // Finite values are held to 0.8 to 1.5 and rounded to hundredths: 0.5 becomes 0.8, 2.0 becomes
    // 1.5, and 1.125 is 112.5 hundredths and goes up to 1.13. Values that are not finite fall back
    // to 1 and are not clamped, so infinity gives 1.0 and not 1.5.
    const struct {
        float given, used;
    } table[] = {{0.5f, 0.8f}, {2.0f, 1.5f}, {1.125f, 1.13f}, {1.234f, 1.23f}, {1.0f, 1.0f},
                 {std::nanf(""), 1.0f}, {inf, 1.0f}, {-inf, 1.0f}, {0.8f, 0.8f}, {1.5f, 1.5f}};
    for (const auto& row : table)
        EXPECT_FLOAT_EQ(export_text_scale(row.given), row.used) << row.given;

    // The layout is the one of the scale used.
    const std::string md = words(200) + "\n";
    // The height of the one paragraph stands for the scale that was really applied. The ternary
    // keeps a failed build from being dereferenced, and the expectation before it has already
    // reported the failure.
    auto height_at = [&](float scale) {
        ExportStyle style;
        style.text_scale = scale;
        auto layout = build_export_layout(doc_of(md), fonts(), PageSetup{}, style, {}, accept_all());
        EXPECT_TRUE(layout);
        return layout ? layout->units()[0].layout.height : 0.f;
    };
    // Exact equality of floats is right here, since both sides are built with the same scale after
    // clamping. A build that used 2.0 unclamped would give a taller paragraph.
    EXPECT_EQ(height_at(2.0f), height_at(1.5f));
    EXPECT_EQ(height_at(std::nanf("")), height_at(1.0f));
    EXPECT_EQ(height_at(inf), height_at(1.0f));
    // 0.5 is raised to 0.8, which is still smaller than 1, so the paragraph must come out lower.
    // This rules out that a value below the range falls back to 1.
    EXPECT_LT(height_at(0.5f), height_at(1.0f));
}

TEST(ExportLayoutStyle, ContentWidthsOfThePapers) {
    PageSetup a4, letter;
    letter.paper = PaperSize::Letter;
    // A4 is 210 mm wide, which is 793.7008 at 96 units to the inch; less a margin of 72 on both
    // sides that leaves 649.7008. Letter is 8.5 inches or 816, which leaves exactly 672.
    EXPECT_NEAR(export_content_width(a4), 649.7008f, 1e-4);
    EXPECT_FLOAT_EQ(export_content_width(letter), 672.f);
    // A long paragraph fills the width and no more.
    for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
        PageSetup page;
        page.paper = paper;
        const ExportLayout layout = plain(words(400) + "\n", paper);
        const Field& field = layout.units()[0].layout.fields[0];
        float widest = 0;
        for (const text::Line& line : field.layout.lines())
            widest = std::max(widest, line.advance);
        // The slack of 0.01 only absorbs float rounding in the summed advances. A line that is
        // really too wide exceeds it at once.
        EXPECT_LE(widest, export_content_width(page) + 0.01f);
        // Lines break between words, so even the widest one may stop short of the edge by about a
        // word. The 60 allows for that, while a paragraph laid out at a clearly narrower width
        // still fails.
        EXPECT_GT(widest, export_content_width(page) - 60);
    }
}

TEST(ExportLayoutImages, ImagesThatDoNotLoadAreStatesNotFailures) {
    const std::string md = "![remote](https://example.org/cat.png)\n\n![local](pictures/missing.png)\n\n"
                           "![here](pictures/here.png)\n";
    // Records each request with the limit that came with it, so the test can see how often, in
    // what order and with which limit the hook was called.
    std::vector<std::pair<std::string, std::uint32_t>> asked;
    ExportHooks hooks = accept_all();
    // The build hands this limit on to the hook unchanged, which is why the recorded request for
    // the first image carries 1300.
    hooks.largest_image = 1300;
    // An empty answer means that there is no image to show. The build has to take it as a state of
    // that one block and go on, so two of the three answers being empty must not make the layout
    // fail.
    hooks.images = [&](std::string_view source, std::uint32_t largest) -> std::optional<ImageSize> {
        asked.emplace_back(std::string(source), largest);
        if (source == "pictures/here.png")
            return ImageSize{400, 200};
        return std::nullopt;
    };
    auto document = doc_of(md);
    auto layout = build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, {}, hooks);
    ASSERT_TRUE(layout);
    // One request per image block, the remote one included. The remote address is asked for like a
    // path, and it is the hook that declines it.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], (std::pair<std::string, std::uint32_t>{"https://example.org/cat.png", 1300}));
    ASSERT_EQ(layout->units().size(), 3u);
    // The source is kept only on a unit whose image was answered with a size. The other two stay
    // empty, so nothing later tries to paint an image for them.
    EXPECT_FALSE(layout->units()[0].image_source);
    EXPECT_FALSE(layout->units()[1].image_source);
    EXPECT_EQ(layout->units()[2].image_source, "pictures/here.png");

    // Each block is laid out in the state it was given.
    TextLayout direct(fonts());
    // In the order of the blocks, since one index below picks the state, the block and the unit.
    // That works because the document has no footnotes, whose units would be moved behind the
    // body.
    const ImageStatus states[] = {{ImageStatus::Kind::Remote, 0, 0},
                                  {ImageStatus::Kind::Missing, 0, 0},
                                  {ImageStatus::Kind::Ready, 400, 200}};
    for (std::size_t i = 0; i < 3; ++i) {
        ShapeContext context;
        context.image = states[i];
        context.notes = &document->notes();
        // Shapes the block directly, with the same font, content width and scale as the export.
        // Only then can the heights and the image width be compared without a tolerance.
        const CachedBlockLayout expected = direct.shape(document->blocks()[i].kind, FontChoice::Inter, nullptr, context,
                                                        export_content_width(PageSetup{}), 1.f);
        const CachedBlockLayout& got = layout->units()[i].layout;
        EXPECT_EQ(got.height, expected.height) << i;
        EXPECT_EQ(got.image_rect.has_value(), expected.image_rect.has_value()) << i;
        EXPECT_EQ(got.labels.size(), expected.labels.size()) << i;
        // If only one side has a rectangle, the comparison of has_value above has already failed.
        // The guard keeps an empty optional from being read on top of that.
        if (got.image_rect && expected.image_rect) {
            EXPECT_EQ(got.image_rect->width, expected.image_rect->width) << i;
        }
    }
    // The remote and the missing placeholder differ, and the plain form never asks.
    EXPECT_TRUE(layout->units()[0].layout.labels.size() != layout->units()[1].layout.labels.size() ||
                layout->units()[0].layout.image_action.has_value() != layout->units()[1].layout.image_action.has_value() ||
                layout->units()[0].layout.height != layout->units()[1].layout.height);
    const ExportLayout without = plain(md);
    EXPECT_FALSE(without.units()[2].image_source);
}

TEST(ExportLayoutTables, PinnedWidthsAreUsedAndAnsweredAsRunningSums) {
    const std::string md = "| a | b | c |\n|---|---|---|\n| one | two | three |\n";
    auto document = doc_of(md);
    // Widths are pinned by block id, so both builds below must get this very document. A second
    // parse would be a document of its own.
    const BlockId table = document->blocks()[0].id;
    ExportColumnWidths widths;
    // The numbers count as proportions and not as lengths: they add up to 600, yet the table is
    // stretched over the whole content width.
    widths[table] = {100, 200, 300};
    auto pinned = build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, widths, accept_all());
    auto free = build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, {}, accept_all());
    ASSERT_TRUE(pinned && free);
    const auto edges = pinned->table_column_widths(table);
    ASSERT_TRUE(edges);
    ASSERT_EQ(edges->size(), 3u);
    // Proportions 1 : 2 : 3 of the content width less the outer rule, on half points.
    const float total = std::floor((export_content_width(PageSetup{}) - 1) * 2) / 2;
    // On A4 that is (649.7008 - 1) * 2 = 1297.4, floored to 1297 and halved to 648.5. The last
    // running sum must be this total, so the columns leave no gap at the right edge.
    EXPECT_FLOAT_EQ(edges->back(), total);
    // The first column has 1 of 6 parts, about 108.1, and the first two together have 3 of 6,
    // about 324.3. The tolerance of 0.5 leaves room for edges that are moved to a half point.
    EXPECT_NEAR((*edges)[0], total / 6, 0.5f);
    EXPECT_NEAR((*edges)[1], total / 2, 0.5f);
    // The running sums of the widths the table was laid out with.
    const auto& grid = pinned->units()[0].layout.table->edges;
    // The grid also holds the left outer edge, so it has one entry more than there are columns.
    // The answer leaves that first entry out: three columns, three sums.
    EXPECT_EQ(*edges, std::vector<float>(grid.begin() + 1, grid.end()));
    EXPECT_NE(free->table_column_widths(table), edges) << "the content alone gives other widths";
    // An id that belongs to no block and a block that is not a table both get an empty optional,
    // not an empty list, so a caller can tell them from a table.
    EXPECT_FALSE(pinned->table_column_widths(BlockId{table.value + 1000}));
    EXPECT_FALSE(plain("Not a table.\n").table_column_widths(plain("Not a table.\n").units()[0].block));
}

TEST(ExportLayoutTexts, LinkSpansAndImagesOfAField) {
    auto run = [](std::string text, std::optional<std::string> link = std::nullopt) {
        InlineRun r{std::move(text), {}, {}, {}};
        if (link)
            r.link = *link;
        return r;
    };
    // Has the target of the run it is paired with in the first row but other marks. It shows that
    // spans are joined by target and not by equal formatting.
    InlineRun bold = run("bold", "https://a.example");
    bold.marks = MarkSet{MarkSet::BOLD};
    // Spans are half-open byte ranges into the joined text of the runs. "plain " and "bold" give 0
    // to 10 as one span. With " gap " in between, "one" is 0 to 3 and "two" is 8 to 11, and the
    // equal targets are not joined over the unlinked text.
    const struct {
        const char* what;
        std::vector<InlineRun> runs;
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> spans;
    } table[] = {
        {"two adjacent runs with one target", {run("plain ", "https://a.example"), bold},
         {{0, 10, "https://a.example"}}},
        {"two targets", {run("one", "https://a.example"), run("two", "https://b.example")},
         {{0, 3, "https://a.example"}, {3, 6, "https://b.example"}}},
        {"one target with text between", {run("one", "https://a.example"), run(" gap "), run("two", "https://a.example")},
         {{0, 3, "https://a.example"}, {8, 11, "https://a.example"}}},
        {"no links", {run("just text")}, {}},
    };
    for (const auto& row : table) {
        // Must outlive the source made from it on the next line: a text with a single run is
        // borrowed and not copied, as the pointer comparison further down shows.
        const RichText text{row.runs};
        const TextSource source = TextSource::rich(text);
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> got;
        for (const LinkSpan& s : source.links())
            got.emplace_back(s.start, s.end, std::string(s.target));
        EXPECT_EQ(got, row.spans) << row.what;
        EXPECT_EQ(source.text(), text.text()) << row.what;
    }
    // The one run's text is borrowed; an image atom is recorded at its offset.
    const RichText one = RichText::plain("alone");
    // Compares the pointers, not the characters: both views start at the same address, so no copy
    // was made for a text of one run.
    EXPECT_EQ(TextSource::rich(one).text().data(), one.runs[0].text.data());
    const ExportLayout layout = plain("See ![a](x.png) and [the site](https://a.example) here.\n");
    const TextSource& texts = layout.units()[0].texts[0];
    ASSERT_EQ(texts.images().size(), 1u);
    // "See " takes the bytes 0 to 3, so the image's atom sits at offset 4.
    EXPECT_EQ(texts.images()[0], (InlineImageAt{4, "x.png"}));
    ASSERT_EQ(texts.links().size(), 1u);
    // Cutting the span out of the text checks both ends at once. It also shows that the atom of
    // the image before the link is counted in the link's offsets.
    EXPECT_EQ(texts.text().substr(texts.links()[0].start, texts.links()[0].end - texts.links()[0].start), "the site");
    // Code has its text only.
    const ExportLayout code = plain("```\n[x](y) code\n```\n");
    // Brackets inside a code block are plain characters. They stay in the text and make no link
    // span, and the newline before the closing fence is not part of it.
    EXPECT_EQ(code.units()[0].texts[0].text(), "[x](y) code");
    EXPECT_TRUE(code.units()[0].texts[0].links().empty());
}

TEST(ExportLayoutUnits, VisibleFieldsOfABand) {
    Unit unit;
    // Each field is 20 high. The two that start at 30 lie side by side like the cells of a table
    // row, so one band can take in both or neither. The fields are added from top to bottom.
    for (float top : {0.f, 30.f, 30.f, 60.f}) {
        Field f;
        f.box = FieldBox{0, top, 100, 20};
        unit.layout.fields.push_back(std::move(f));
        // Texts run parallel to the fields, one entry each. A band is answered as the same index
        // range out of both lists, so they must have the same length.
        unit.texts.emplace_back();
    }
    // Touching counts at both ends: the band 50 to 60 takes the row that ends at 50 and the field
    // that starts at 60, so 1 to 4, while 51 to 60 leaves only the last. A band in a gap, such as
    // 21 to 29, gives an empty range at the next field, 1 to 1, and one below all fields gives 4
    // to 4.
    const struct {
        float top, bottom;
        std::size_t first, end;
    } table[] = {{0, 10, 0, 1}, {25, 35, 1, 3}, {21, 29, 1, 1}, {0, 100, 0, 4}, {85, 90, 4, 4}, {50, 60, 1, 4}, {51, 60, 3, 4},
                 {20, 20, 0, 1}};
    for (const auto& row : table) {
        const VisibleFields v = unit.visible_fields(row.top, row.bottom);
        EXPECT_EQ(v.first, row.first) << row.top << ".." << row.bottom;
        EXPECT_EQ(v.end, row.end) << row.top << ".." << row.bottom;
        EXPECT_EQ(v.fields.size(), v.texts.size());
    }
    // A unit without fields, which has nothing to search, gives an empty range.
    EXPECT_EQ(Unit{}.visible_fields(0, 100).fields.size(), 0u);
}

TEST(ExportLayoutUnits, VeryDecoratedBlocksGetADecorationIndex) {
    // The items follow one another without a blank line and so form one list, which is one unit.
    // Its decorations therefore add up in units()[0].
    auto tasks = [](std::size_t n) {
        std::string md;
        for (std::size_t i = 0; i < n; ++i)
            md += "- [ ] task " + std::to_string(i) + "\n";
        return md;
    };
    const ExportLayout few = plain(tasks(10));
    // The two asserts on 64 make sure that the documents lie on different sides of the limit. If a
    // change to the list layout moved the counts, the test would stop here and not give a
    // misleading answer about the index.
    ASSERT_LE(few.units()[0].layout.decorations.size(), 64u);
    EXPECT_FALSE(few.units()[0].decorations);
    const ExportLayout many = plain(tasks(80));
    ASSERT_GT(many.units()[0].layout.decorations.size(), 64u);
    EXPECT_TRUE(many.units()[0].decorations);
}

TEST(ExportLayoutTargets, APlainDocumentHasNoTargetsNoOutlineAndNoDestinations) {
    // The web link is there on purpose: it leads out of the document, so it must add neither a
    // target nor a named destination.
    const ExportLayout layout = plain("One paragraph.\n\nAnother, with a [link](https://a.example).\n");
    EXPECT_TRUE(layout.targets().empty());
    EXPECT_TRUE(layout.backlinks().empty());
    ExportOutline outline;
    NamedDestinations named;
    build_export_outline(layout, outline, named);
    close_outline(outline);
    EXPECT_TRUE(outline.roots.empty());
    EXPECT_TRUE(named.empty());
}

TEST(ExportLayoutTargets, AHeadingSplitOverAPageBreakHasOneTargetOnItsFirstPage) {
    // The short paragraph before it makes the heading unit 1, which is the number the loop looks
    // for. With 2500 words the heading cannot fit on one page.
    const ExportLayout layout = plain("Before.\n\n# " + words(2500, "heading") + "\n\nAfter.\n");
    ASSERT_GT(layout.pages().size(), 1u);
    // The start value only has to lie above the page the heading begins on, which is among the
    // first since one short line precedes it. The minimum then brings it down to the real page.
    std::size_t fragments = 0, first_page = 99;
    for (std::size_t p = 0; p < layout.pages().size(); ++p)
        for (const auto& f : layout.pages()[p].fragments)
            if (f.unit == 1) {
                ++fragments;
                first_page = std::min(first_page, p);
            }
    ASSERT_GT(fragments, 1u) << "the heading is split";
    ASSERT_EQ(count_kind(layout, HEADING), 1u);
    // The front entry is the heading's, as the document has no footnotes that could put other
    // targets before it.
    const ExportTarget& target = layout.targets().front();
    EXPECT_EQ(target.key, (TargetKey{TargetKey::Heading{1}}));
    EXPECT_EQ(target.page, first_page);
    // Target positions are measured from the corner of the paper and not from that of the content,
    // so neither can be smaller than the margin of 72.
    EXPECT_GE(target.x, 72.f);
    EXPECT_GE(target.y, 72.f);
}

TEST(ExportLayoutTargets, ANoteReferencedThreeTimesLinksBackToTheFirstReference) {
    const ExportLayout layout = plain("One[^n], two[^n] and three[^n].\n\n[^n]: The note.\n\nLater[^m].\n\n[^m]: Other.\n");
    // Three references to n and one to m make 4, while the notes count once per definition,
    // however often they are referred to.
    EXPECT_EQ(count_kind(layout, REFERENCE), 4u);
    EXPECT_EQ(count_kind(layout, NOTE), 2u);
    ASSERT_EQ(layout.units().size(), 4u);
    // The two paragraphs are units 0 and 1 and the notes follow them, so unit 2 is the first note
    // although its definition is the second block.
    const FootnoteTarget n = *layout.units()[2].origin.note();
    const auto back = backlink_for(layout.backlinks(), n);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->block, layout.units()[0].block);
    EXPECT_EQ(back->offset, 3u) << "the first reference, after \"One\"";
    // Every note target sits on the note's page at the left margin.
    for (const ExportTarget& t : layout.targets())
        if (t.key.value.index() == NOTE) {
            EXPECT_EQ(t.x, 72.f);
        }
    // References and notes become named destinations in PDF points.
    ExportOutline outline;
    NamedDestinations named;
    build_export_outline(layout, outline, named);
    // The four references and the two notes, each under a key of its own.
    EXPECT_EQ(named.size(), 6u);
    const auto it = named.find(TargetKey{*back});
    ASSERT_NE(it, named.end());
    for (const ExportTarget& t : layout.targets())
        if (t.key == TargetKey{*back}) {
            // Layout units are 96 to the inch and PDF points 72, hence the factor 0.75: the left
            // margin of 72 becomes 54 points.
            EXPECT_FLOAT_EQ(it->second.x, t.x * 0.75f);
        }
    // A definition id that no reference points to has no way back, and the lookup answers that
    // with an empty optional.
    EXPECT_FALSE(backlink_for(layout.backlinks(), FootnoteTarget{FootnoteTarget::Definition{BlockId{9999}}}));
}

TEST(ExportLayoutTargets, AReferenceInARepeatedTableHeaderHasOneTarget) {
    std::string md = "| Head[^h] | Other |\n|---|---|\n";
    // Enough rows to carry the table over a page break. Without one the header would not be
    // repeated, and the assert below would stop the test.
    for (int i = 0; i < 120; ++i)
        md += "| row " + std::to_string(i) + " | " + words(6) + " |\n";
    md += "\n[^h]: The header's note.\n";
    const ExportLayout layout = plain(md);
    std::size_t repeated = 0;
    for (const auto& page : layout.pages())
        for (const auto& f : page.fragments)
            repeated += f.repeated_header;
    ASSERT_GT(repeated, 0u) << "the header repeats";
    // The header is painted again on later pages with its reference in it, but only the first
    // showing may give a target. Otherwise one key would stand for several places.
    EXPECT_EQ(count_kind(layout, REFERENCE), 1u);
    for (const ExportTarget& t : layout.targets())
        if (t.key.value.index() == REFERENCE) {
            EXPECT_EQ(t.page, 0u);
        }
}

TEST(ExportLayoutTargets, TheOutlineNestsByLevel) {
    // The third level comes straight after the first. It still becomes a child of "One" with its
    // own level kept, and the second level that follows closes it and becomes its sibling, not its
    // parent.
    const ExportLayout layout = plain("# One\n\ntext\n\n### Three\n\n## Two\n");
    ExportOutline outline;
    NamedDestinations named;
    build_export_outline(layout, outline, named);
    // Finishes the nesting after the last heading. The roots are read only after this call, here
    // and for the outline built by hand below.
    close_outline(outline);
    ASSERT_EQ(outline.roots.size(), 1u);
    const OutlineNode& one = outline.roots[0];
    EXPECT_EQ(one.title, "One");
    ASSERT_EQ(one.children.size(), 2u);
    EXPECT_EQ(one.children[0].level, 3);
    EXPECT_EQ(one.children[0].title, "Three");
    EXPECT_EQ(one.children[1].level, 2);
    // Headings are reached through the outline. Only references and notes go into the named
    // destinations, and this document has neither.
    EXPECT_TRUE(named.empty());

    ExportOutline stack;
    // The levels 1, 2, 2, 1 give two roots: both second-level nodes go under the first, and the
    // last node closes that branch and starts a new one without children.
    for (std::uint8_t level : {1, 2, 2, 1})
        push_outline_node(stack, level, std::to_string(level), ExportDestination{});
    close_outline(stack);
    ASSERT_EQ(stack.roots.size(), 2u);
    EXPECT_EQ(stack.roots[0].children.size(), 2u);
    EXPECT_TRUE(stack.roots[1].children.empty());
}

// Every check of a build stops it: the n-th check answering "cancel" gives nothing, for every n.
TEST(ExportLayoutCancel, ACancelAtAnyCheckReturnsNothing) {
    std::string md = "# Title\n\nText with a note[^a] and another[^b].\n\n[^a]: First.\n\n[^b]: Second.\n\n";
    md += words(2000) + "\n";
    auto document = doc_of(md);
    std::size_t calls = 0;
    // Captured by reference, so changing it changes what the hook answers. The count is already at
    // least 1 at the first check, so 0 never matches and the first build runs to its end.
    std::size_t cancel_at = 0;
    ExportHooks hooks = accept_all();
    // Equality makes the n-th check alone say cancel. A build that overlooked that one answer
    // would get no second chance to stop and would return a layout, which the loop below reports.
    hooks.cancel = [&] { return ++calls == cancel_at; };
    ASSERT_TRUE(build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, {}, hooks));
    // The number of checks in a full build. It is the upper bound of the loop, which works because
    // the same document leads to the same checks in the same order.
    const std::size_t total = calls;
    ASSERT_GT(total, document->blocks().size() + 4) << "blocks, notes, pagination, labels and fragments are checked";
    for (cancel_at = 1; cancel_at <= total; ++cancel_at) {
        // Each build has to count its own checks. Without the reset the count would start beyond
        // cancel_at, no check would match and the build would finish.
        calls = 0;
        EXPECT_FALSE(build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, {}, hooks)) << cancel_at;
    }
    // The first footnote's check: the start, one per block (definitions too), then the notes.
    calls = 0;
    // The document has 5 blocks: the heading, two paragraphs and two definitions. The start is
    // check 1, the blocks are checks 2 to 6, and the first note is check 7.
    cancel_at = 1 + document->blocks().size() + 1;
    EXPECT_FALSE(build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, {}, hooks));
}

TEST(ExportLayoutFonts, AFontPolicyThatFailsGivesNothing) {
    // One sentence of plain text is enough to fail: with no face accepted there is nothing to
    // replace the refused one with, and the build returns nothing instead of a layout with missing
    // text.
    ExportHooks refuse_all;
    refuse_all.embeddable = [](const text::FontFace&, std::string_view) { return false; };
    EXPECT_FALSE(build_export_layout(doc_of("Text.\n"), fonts(), PageSetup{}, ExportStyle{}, {}, refuse_all));
    ExportHooks pdf;
    auto checked = build_export_layout(doc_of("Text.\n"), fonts(), PageSetup{}, ExportStyle{}, {}, pdf);
    ASSERT_TRUE(checked) << "without a test of its own the export takes the PDF's, which the built-in faces pass";
    // Being accepted is not enough by itself; the faces must also have passed without another one
    // taking their place.
    EXPECT_TRUE(checked->substitutions().empty());
    // An empty document shapes only its label, which fails too.
    EXPECT_FALSE(build_export_layout(doc_of(""), fonts(), PageSetup{}, ExportStyle{}, {}, refuse_all));
}

// A variable face shaped at its axis's minimum, default and maximum is one face to the policy:
// tested once, and every instance passes as the face does.
TEST(ExportLayoutFonts, VariationsAtTheAxisEndsAreOneFaceRecord) {
    // Counts calls of the embeddability test, not shaped texts. Three instances of the face are
    // shaped below, so a verdict kept per weight would bring this to 3.
    std::size_t asked = 0;
    TextLayout layout(fonts());
    // The policy has to be attached before the first text is shaped, since shape_text takes its
    // faces through it.
    layout.attach_policy(ExportFontPolicy([&](const text::FontFace&, std::string_view) {
        ++asked;
        return true;
    }));
    layout.document_font = FontChoice::Inter;
    std::vector<float> applied;
    for (float weight : {100.f, 400.f, 900.f}) {
        TextStyle style = BODY_STYLE;
        style.font = FontChoice::Inter;
        style.weight = weight;
        const text::Layout shaped = layout.shape_text(FieldInput{"Weight", {}, {}, std::nullopt, {}}, style);
        ASSERT_FALSE(shaped.runs().empty());
        const text::GlyphRun& run = shaped.runs().front();
        EXPECT_EQ(run.face.family(), "Inter");
        const auto axis = run.face.axis(text::tag("wght"));
        ASSERT_TRUE(axis);
        // Confirms that the three weights really are the two ends and the default of this face's
        // axis. With another font file the test would otherwise go on without reaching the ends.
        EXPECT_EQ((std::vector<float>{axis->min, axis->def, axis->max}), (std::vector<float>{100, 400, 900}));
        for (const text::FontSetting& v : run.variations)
            if (v.tag == text::tag("wght"))
                applied.push_back(v.value);
    }
    EXPECT_EQ(asked, 1u);
    // The run reports the weights as they were asked for, so sharing one verdict between the
    // instances does not make them share one weight.
    EXPECT_EQ(applied, (std::vector<float>{100, 400, 900}));
    EXPECT_TRUE(layout.policy()->substitutions().empty());
    EXPECT_FALSE(layout.policy()->unresolved());
}

// The export runs on a thread of its own over the process's shared fonts while a view shapes the
// same document on this one: it gives what it gives alone.
TEST(ExportLayoutThreads, AnExportBesideAViewLaysOutAsItDoesAlone) {
    std::string md = "# Formulas $x^2 + y_1$\n\n$$\\frac{a}{b} + \\sqrt{c}$$\n\n";
    // Forty paragraphs refer to five notes, eight times each, so references, notes and formulas
    // are all being shaped while the other thread works.
    for (int i = 0; i < 40; ++i)
        md += "Paragraph " + std::to_string(i) + " with $e^{i\\pi}$ and a note[^n" + std::to_string(i % 5) + "].\n\n";
    for (int i = 0; i < 5; ++i)
        md += "[^n" + std::to_string(i) + "]: Note " + std::to_string(i) + ".\n\n";
    md += "| a | b |\n|---|---|\n| $z$ | two |\n";
    auto document = doc_of(md);
    auto build = [&] { return build_export_layout(document, fonts(), PageSetup{}, ExportStyle{}, {}, accept_all()); };
    // Built before the second thread starts, so the reference result comes from a run that had the
    // fonts to itself.
    const auto alone = build();
    ASSERT_TRUE(alone);
    std::optional<ExportLayout> threaded;
    // The thread writes into this function's optional, which must not be touched until the join.
    // The join also makes the written layout visible to this thread.
    std::thread exporter([&] { threaded = build(); });
    // Each round starts with a fresh view and a fresh text layout, so the blocks are shaped anew
    // and the shared fonts stay in use while the export runs.
    for (int round = 0; round < 3; ++round) {
        EditorView view = EditorView::with_layout(*document, TextLayout(fonts()));
        for (std::size_t i = 0; i < view.height_index().len(); ++i)
            view.shape_block(*document, i);
    }
    exporter.join();
    ASSERT_TRUE(threaded);
    // Pages and targets are compared for exact equality, and so are the unit heights: sharing the
    // fonts may not move a result even by a rounding step.
    EXPECT_EQ(threaded->pages(), alone->pages());
    ASSERT_EQ(threaded->units().size(), alone->units().size());
    for (std::size_t i = 0; i < alone->units().size(); ++i)
        EXPECT_EQ(threaded->units()[i].layout.height, alone->units()[i].layout.height) << i;
    EXPECT_EQ(threaded->targets(), alone->targets());
}

// A document shaped like the large fixture: the export's pages are the page breaker's over the
// same units, and the Classic Page plan of a view at the same paper starts its pages at the same
// places.
TEST(ExportLayoutPages, TheLargeFixturePaginatesAsThePageBreakerAndTheClassicPlan) {
    auto document = doc_of(testing::large_fixture_markdown());
    for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
        PageSetup page;
        page.paper = paper;
        auto layout = build_plain_export_layout(document, fonts(), page, FontChoice::Inter, 1.f);
        ASSERT_TRUE(layout);
        // Break units are derived again from the export's own laid-out units, so a difference in
        // the pages can only come from the pagination and not from the shaping.
        std::vector<pagination::BreakUnit> units;
        for (const Unit& unit : layout->units()) {
            const BlockKind* kind = unit.origin.kind();
            units.push_back(classic::break_unit(kind, unit.layout));
        }
        const auto pages = pagination::paginate_all(page, units);
        ASSERT_EQ(layout->pages().size(), pages.size());
        // Keeps the comparison meaningful: a fixture that shrank to a few pages would have hardly
        // any page breaks to compare.
        EXPECT_GT(pages.size(), 50u);
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(layout->pages()[i].start, pages[i].start) << i;

        // The view shapes the document on its own. Font, geometry, mode and paper are all set
        // before the pages are settled, so that the plan is worked out for the same paper and face
        // as the export.
        EditorView view = EditorView::with_layout(*document, TextLayout(fonts()));
        view.set_font(*document, FontChoice::Inter);
        view.set_geometry(*document, Rect{0, 0, 1000, 800}, 1);
        view.set_layout_mode(*document, LayoutMode::Classic);
        view.set_paper_size(*document, paper);
        // Each call does a limited amount of work and returns true while more is left. The
        // checkpoints are complete only after it has returned false, so the loop needs no body.
        while (view.settle_pages_step(*document, 64)) {
        }
        const auto& starts = view.classic().checkpoints;
        ASSERT_EQ(starts.size(), pages.size()) << (paper == PaperSize::A4 ? "A4" : "Letter");
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // The plan names the block a page starts in by id, the page breaker by its position
            // among the units. The id is turned into a position first, and an id that the view
            // does not know fails the assert.
            const auto position = view.height_index().index_of(starts[i].block.value);
            ASSERT_TRUE(position);
            EXPECT_EQ((pagination::UnitPosition{*position, starts[i].offset}), pages[i].start) << i;
        }
    }
}

}  // namespace
}  // namespace morv
