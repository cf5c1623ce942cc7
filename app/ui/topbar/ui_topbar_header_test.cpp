// The top bar: the tab strip's geometry and scrolling, the title's stem, extension, shortening
// and edited dot, the tabs as painted, and the command buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/ui/topbar/topbar.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/grapheme.hpp"
#include "view/layout/shaping.hpp"

namespace morv::ui {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The tests find rectangles by colour alone, so these values must all differ; two equal ones would
// mix up the counts in fills().
constexpr Color BG{250, 250, 250, 255}, INK{10, 10, 10, 255}, ACCENT{0, 100, 250, 255}, MUTED{120, 120, 120, 255},
    FAINT{150, 150, 150, 255}, HAIRLINE{220, 220, 220, 255}, BORDER{200, 200, 200, 255},
    HOVER{235, 235, 235, 255}, TINT{200, 220, 255, 255}, RAISED{255, 255, 255, 255}, WELL{245, 245, 245, 255},
    MATTE{230, 230, 230, 255}, OTHER{1, 2, 3, 255};

// Filled by position, so the order has to follow the fields of ChromeColors. OTHER stands in the
// places whose colour no test looks for.
ChromeColors colors() {
    return {BG,    INK,   ACCENT, MUTED, FAINT, HAIRLINE, BORDER, OTHER, HOVER,
            TINT,  RAISED, WELL,  MATTE, OTHER, OTHER,    OTHER,  OTHER, OTHER};
}

// Built once and shared by the tests, so the fonts are not loaded for each of them.
TextLayout& builtin_layout() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

TopbarButtons none_on() { return {false, false, false, false, false, false}; }
// Positional, in the buttons' own order: focus, the fifth, is the one left off. That is also the
// default set of TopbarButtons.
TopbarButtons five_on() { return {true, true, true, true, false, true}; }

// Each test gets a fresh fixture. The painter keeps references to the overlay, the regions and the
// cache, so it is declared after them.
struct Bar : ::testing::Test {
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    Painter p{std::nullopt, std::nullopt, overlay, regions, builtin_layout(), cache, colors(), std::nullopt};

    // Empties what was painted but leaves p.hovered, p.pressed and the label cache as they are; a
    // test that changes the hover has to set it again itself.
    void reset() {
        overlay.clear();
        regions.clear();
    }
    // Takes labels from the painter's own cache, so the same text in the same style yields the
    // same pointer and tests can compare labels by identity.
    std::shared_ptr<const UiLabel> label(std::string_view text, const LabelStyle& s) {
        return cache.get(builtin_layout(), text, s);
    }
    // The rectangles of exactly this colour, in paint order. The pointers lead into the overlay,
    // so they must not be used after a reset or another draw.
    std::vector<const Prim::Rect*> fills(Color c) const {
        std::vector<const Prim::Rect*> out;
        for (const Prim& prim : overlay.prims())
            if (auto* r = std::get_if<Prim::Rect>(&prim.value); r && r->color == c)
                out.push_back(r);
        return out;
    }
    std::vector<const Prim::Text*> texts() const {
        std::vector<const Prim::Text*> out;
        for (const Prim& prim : overlay.prims())
            if (auto* t = std::get_if<Prim::Text>(&prim.value))
                out.push_back(t);
        return out;
    }
    // Returns copies, which stay usable after the regions are cleared.
    std::vector<HitRegion> regions_of(HitKind kind) const {
        std::vector<HitRegion> out;
        for (const HitRegion& r : regions)
            if (r.target.kind == kind)
                out.push_back(r);
        return out;
    }
    // Counts strokes of any icon, so it is useful for comparing two paintings rather than as a
    // number of its own.
    std::size_t lines() const {
        std::size_t n = 0;
        for (const Prim& prim : overlay.prims())
            n += std::holds_alternative<Prim::Line>(prim.value);
        return n;
    }
};

// A strip of equal, unedited tabs titled "tab 0.md", "tab 1.md" and so on, the first one active.
// The inset and the scroll stay 0, which the literal positions in the tests build on.
HeaderState strip_state(std::size_t tabs, float width) {
    HeaderState s;
    s.tabs_shown = true;
    s.bar_width = width;
    s.buttons = five_on();
    for (std::size_t i = 0; i < tabs; ++i)
        s.tabs.push_back({"tab " + std::to_string(i) + ".md", false, i == 0});
    return s;
}

// ---- geometry ----

TEST(TopbarLayout, ButtonsLeftWithNoneAndWithFiveOptionalButtons) {
    // With no optional button only the toggle counts: 1000 − 18 − 32 = 950. Five add 5 * 36 and
    // the 5 points of separation, which makes 765.
    EXPECT_EQ(topbar_buttons_left(1000, topbar_buttons_on(none_on())), 950);
    EXPECT_EQ(topbar_buttons_left(1000, topbar_buttons_on(five_on())), 765);
    // The strip ends 6 points before them while the bar reaches past them, 10 before the bar's
    // end otherwise.
    const HeaderGeometry wide = header_layout(none_on(), 1, 1000, 1000, 0, 0);
    // The drag area ends at the right limit, so its end shows which bound won: 950 − 6 here, and
    // 736 − 10 below, where the bar stops before the buttons.
    EXPECT_EQ(wide.drag_area.x + wide.drag_area.width, 944);
    const HeaderGeometry drawer = header_layout(none_on(), 1, 1000, 736, 0, 0);
    EXPECT_EQ(drawer.drag_area.x + drawer.drag_area.width, 726);
}

TEST(TopbarLayout, ThePreferencesOrderMapsOntoTheButtonsOrder) {
    // search, palette, spellcheck, focus, theme, layout
    const TopbarButtons b = topbar_buttons_from_file_order({true, false, false, true, false, false});
    // Focus is fourth in the file but fifth in the struct, so the second true moves one place to
    // the right.
    EXPECT_EQ(b, (TopbarButtons{true, false, false, false, true, false}));
    // One flag at a time: a swap of layout, theme and focus would go unnoticed if two of them were
    // on together.
    const TopbarButtons layout_only = topbar_buttons_from_file_order({false, false, false, false, false, true});
    EXPECT_TRUE(layout_only.layout);
    EXPECT_FALSE(layout_only.theme);
    const TopbarButtons theme_only = topbar_buttons_from_file_order({false, false, false, false, true, false});
    EXPECT_TRUE(theme_only.theme);
    EXPECT_FALSE(theme_only.focus);
    // The chrome keeps its bytes in the buttons' order: its defaults are the preferences'.
    EXPECT_EQ(topbar_buttons_from_options({1, 1, 1, 1, 0, 1}), TopbarButtons{});
}

TEST(TopbarLayout, ATooNarrowStripKeepsTabsAt110AndScrolls) {
    // left 12, buttons_left 465, right_limit 459, avail 447, gap 32, strip 383.
    const HeaderGeometry g = header_layout(five_on(), 10, 700, 700, 0, 0);
    EXPECT_EQ(g.strip.x, 12);
    EXPECT_EQ(g.strip.width, 383);
    // An even share would be (383 − 9 * 4) / 10 = 34.7 points, which is raised to the minimum.
    EXPECT_EQ(g.tab_width, 110);
    // Ten tabs of 110 and nine gaps of 4 make 1136; less the strip's 383, that leaves 753 to
    // scroll.
    EXPECT_EQ(g.content_width, 1136);
    EXPECT_EQ(g.max_scroll, 753);
    // Pinned to the strip's right end, never past right_limit − 28.
    EXPECT_EQ(g.new_tab_button.x, 12 + 383 + 4);
    EXPECT_LE(g.new_tab_button.x, 459 - 28);
    // A scroll past either end is brought back to it, and NaN counts as 0 instead of passing
    // through the clamp.
    EXPECT_EQ(header_layout(five_on(), 10, 700, 700, 0, 5000).scroll, 753);
    EXPECT_EQ(header_layout(five_on(), 10, 700, 700, 0, -20).scroll, 0);
    EXPECT_EQ(header_layout(five_on(), 10, 700, 700, 0, NaN).scroll, 0);

    // Fitting tabs: the button follows the last one.
    const HeaderGeometry two = header_layout(five_on(), 2, 1100, 1100, 0, 0);
    // The strip is 783 wide here, so each tab's share of 389.5 is cut to 210. The content is then
    // 2 * 210 + 4 = 424.
    EXPECT_EQ(two.tab_width, 210);
    EXPECT_EQ(two.new_tab_button.x, 12 + 424 + 4);
}

TEST(TopbarLayout, OneTabTakesTheStripUpTo210) {
    EXPECT_EQ(header_layout(five_on(), 1, 1100, 1100, 0, 0).tab_width, 210);
    // bar 400 < buttons_left: right_limit 390, avail 378, gap 32, strip 314.
    const HeaderGeometry mid = header_layout(five_on(), 1, 1100, 400, 0, 0);
    EXPECT_EQ(mid.strip.width, 314);
    EXPECT_EQ(mid.tab_width, 210);
    // bar 252: avail 230, gap 32, strip 166.
    const HeaderGeometry small = header_layout(five_on(), 1, 1100, 252, 0, 0);
    EXPECT_EQ(small.strip.width, 166);
    // 166 lies between the two limits, so a lone tab is exactly as wide as the strip.
    EXPECT_EQ(small.tab_width, 166);
    // The leading inset replaces the 12-point margin.
    EXPECT_EQ(header_layout(five_on(), 1, 1100, 1100, 80, 0).strip.x, 80);
}

TEST(TopbarLayout, AZeroWidthStripPutsTheNewTabButtonAtItsLeft) {
    // All five widths put buttons_left below zero, so the right limit is raised to the left margin
    // of 12. The negative width and NaN check that the bar's width is brought to 0 first.
    for (float width : {100.0f, 15.0f, 0.0f, -40.0f, NaN}) {
        const HeaderGeometry g = header_layout(five_on(), 3, width, width, 0, 30);
        EXPECT_EQ(g.strip.width, 0) << width;
        EXPECT_EQ(g.tab_width, 110) << width;
        // At 12, not 12 + 4: with no room the bound at the left margin beats the usual 4 points
        // after the strip.
        EXPECT_EQ(g.new_tab_button.x, 12) << width;
        EXPECT_EQ(g.drag_area.width, 0) << width;
    }
}

TEST(TopbarLayout, ScrollingATabIntoView) {
    HeaderGeometry g = header_layout(five_on(), 10, 700, 700, 0, 300);
    // The spans in the checks below hold only if the scroll was taken over unclamped, so the test
    // stops here otherwise.
    ASSERT_EQ(g.scroll, 300);
    // Tab 3 spans 342..452 and lies inside 300..683: unchanged.
    EXPECT_EQ(tab_strip_scroll_for(g, 3), 300);
    // Tab 1 (114..224) lies left: its left edge.
    EXPECT_EQ(tab_strip_scroll_for(g, 1), 114);
    // Tab 6 (684..794) lies right: its right edge minus the strip.
    EXPECT_EQ(tab_strip_scroll_for(g, 6), 794 - 383);
    // The last tab scrolls to the end; an index past the end goes no further.
    EXPECT_EQ(tab_strip_scroll_for(g, 9), 753);
    // Tab 9 ends at 1136, and 1136 − 383 is already the largest scroll; the clamp holds any larger
    // index there.
    EXPECT_EQ(tab_strip_scroll_for(g, 5000), 753);
}

// The cases cover a dot in first place, a dot in last place, no dot at all, an extension in
// capitals, and a name with two dots, of which the last one decides.
TEST(TopbarLayout, TabTitlesDropOnlyAMarkdownExtension) {
    struct Case {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Notes.MD", "Notes"}, {"notes.md", "notes"}, {"plan.Markdown", "plan"}, {"list.txt", "list.txt"},
        {".md", ".md"},        {"notes.", "notes."},  {"a.b.md", "a.b"},       {"", ""},
        {"md", "md"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tab_title_text(c.title), c.shown) << c.title;
}

TEST(TopbarLayout, WindowTitlesSplitAtTheLastDotWithinTenBytes) {
    struct Case {
        const char* title;
        const char* stem;
        const char* extension;
    } cases[] = {
        {"archive.tar.gz", "archive.tar", ".gz"},
        {"notes.md", "notes", ".md"},
        {"report.markdown", "report", ".markdown"},
        {"x.abcdefghi", "x", ".abcdefghi"},      // 10 bytes with the dot
        {"x.abcdefghij", "x.abcdefghij", ""},    // 11: no extension
        {".profile", ".profile", ""},
        {"trailing.", "trailing.", ""},
        {"Untitled", "Untitled", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The two parts are views into the title. They stay valid here because the titles are
        // string literals.
        const auto [stem, ext] = split_title_extension(c.title);
        EXPECT_EQ(stem, c.stem) << c.title;
        EXPECT_EQ(ext, c.extension) << c.title;
    }
}

// ---- shortening ----

// Which cut of `text` a shortened label is: the character boundary whose head, trailing spaces
// dropped, with "…" appended is that label (the cache hands out one label per text). None when
// it is no such cut.
struct Cut {
    // A byte offset into the whole text. The head can be shorter than this, because its trailing
    // spaces are gone.
    std::size_t at = 0;
    std::string head;  // before the "…"
};

// Drops only the space character, which is enough for the texts in this file.
std::string head_at(std::string_view text, std::size_t at) {
    std::string head(text.substr(0, at));
    while (!head.empty() && head.back() == ' ')
        head.pop_back();
    return head;
}

// Tries every character boundary, not just those between grapheme clusters, so a label that splits
// a cluster is found and can be reported. Labels are matched by pointer. Where a run of spaces
// gives several cuts the same head, the smallest offset is returned.
std::optional<Cut> which_cut(LabelCache& cache, std::string_view text, const LabelStyle& style,
                             const std::shared_ptr<const UiLabel>& label) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (utf8::is_boundary(text, at) && cache.get(builtin_layout(), head_at(text, at) + "…", style) == label)
            return Cut{at, head_at(text, at)};
    return std::nullopt;
}

TEST_F(Bar, ShorteningCutsBetweenGraphemesAndDropsTrailingSpaces) {
    const LabelStyle style{13, 620, 19};
    // Holds what a careless cut would break: emoji joined by zero-width joiners, letters followed
    // by combining accents, and a run of three spaces.
    const std::string text = "Family 👩\u200d👩\u200d👧 notes e\u0301e\u0301e\u0301 with   spaces and more words";
    const float whole = label(text, style)->width();
    int checked = 0;
    // Begins at the width of a bare "…", the narrowest limit that yields a label, and stops before
    // the whole text would fit uncut.
    for (float limit = label("…", style)->width(); limit < whole; limit += 3) {
        auto got = shorten_by_graphemes(p, text, style, limit);
        ASSERT_TRUE(got) << limit;
        EXPECT_LE(got->width(), limit);
        const auto cut = which_cut(cache, text, style, got);
        ASSERT_TRUE(cut) << limit;
        EXPECT_TRUE(unicode::is_grapheme_boundary(text, cut->at)) << "split a cluster at " << cut->at;
        EXPECT_TRUE(cut->head.empty() || cut->head.back() != ' ') << "a space before the ellipsis";
        // The longest candidate that fits: the next cluster's, when it adds more than spaces, does not.
        for (auto next = unicode::next_grapheme(text, cut->at); next && *next < text.size();
             next = unicode::next_grapheme(text, *next)) {
            const std::string longer = head_at(text, *next);
            // A cluster that adds only spaces gives the same head and so the same label. It proves
            // nothing about the limit, and the search moves on to the next one.
            if (longer == cut->head)
                continue;
            EXPECT_GT(label(longer + "…", style)->width(), limit) << limit;
            // Only the first longer candidate matters: it must be too wide, or the shortening
            // stopped too early.
            break;
        }
        ++checked;
    }
    // Guards against a loop that hardly runs, as it would if the whole text were not much wider
    // than the "…".
    EXPECT_GT(checked, 20);
    // Too narrow even for "…": no label.
    EXPECT_FALSE(shorten_by_graphemes(p, text, style, label("…", style)->width() - 0.5f));
    EXPECT_FALSE(shorten_by_graphemes(p, text, style, NaN));
    // Emoji only: cut between the sequences.
    const std::string faces = "👩\u200d👩\u200d👧👩\u200d👩\u200d👧👩\u200d👩\u200d👧👩\u200d👩\u200d👧";
    const float one = label("👩\u200d👩\u200d👧…", style)->width();
    // Half a point more than one family and the "…" need, which is too little for a second family.
    auto cut = shorten_by_graphemes(p, faces, style, one + 0.5f);
    ASSERT_TRUE(cut);
    // Equal pointers mean equal text and style, since both labels come from the same cache.
    EXPECT_EQ(cut, label("👩\u200d👩\u200d👧…", style));
    // Ill-formed bytes are shortened as their repaired text.
    EXPECT_TRUE(shorten_by_graphemes(p, "abc\xff\xfe defghijklmnopqrstuvwxyz", style, 60));
}

// ---- the title ----

TEST_F(Bar, AShortenedTitleKeepsItsExtensionAfterTheEllipsis) {
    HeaderState s;
    s.bar_width = 700;
    s.buttons = five_on();
    s.edited = true;
    const LabelStyle stem{13, 620, 19};
    // The extension has a lighter style than the stem, so the title is drawn as two labels.
    const auto ext = label(".md", {13, 430, 19});
    // badge 20, title_x 57; avail = min(465, 700) − 16 − 57 − 12 = 380.
    const std::string base = "Family 👩\u200d👩\u200d👧 notes e\u0301e\u0301e\u0301   of a long year";
    int checked = 0;
    // Each round puts more letters in front, which moves the cut to another place in the base
    // text. Padding 0, 3, up to 39 makes the 14 rounds counted at the end.
    for (std::size_t pad = 0; pad < 40; pad += 3) {
        reset();
        const std::string stem_text = std::string(pad, 'w') + base + " and more words here and there";
        s.title = stem_text + ".md";
        draw_header(p, s, 700);
        const auto t = texts();
        ASSERT_EQ(t.size(), 2u) << pad;
        EXPECT_EQ(t[0]->x, 57);
        EXPECT_EQ(t[0]->color, INK);
        // The stem may use what the extension and the 2 points before it leave of the 380.
        EXPECT_LE(t[0]->label->width(), 380 - ext->width() - 2);
        // Searched in the stem alone, because draw_header splits off ".md" before it shortens.
        const auto cut = which_cut(cache, stem_text, stem, t[0]->label);
        ASSERT_TRUE(cut) << pad;
        EXPECT_TRUE(unicode::is_grapheme_boundary(stem_text, cut->at)) << pad;
        EXPECT_TRUE(cut->head.empty() || cut->head.back() != ' ') << pad;
        // The extension 2 points after the "…", then the edited dot 8 points on.
        EXPECT_EQ(t[1]->label, ext);
        EXPECT_EQ(t[1]->x, 57 + t[0]->label->width() + 2);
        EXPECT_EQ(t[1]->color, MUTED);
        // Centred in the 40-point bar and rounded to a whole point.
        EXPECT_EQ(t[0]->y, std::round((40 - t[0]->label->height()) / 2));
        const auto dots = fills(ACCENT);
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0]->x, t[1]->x + ext->width() + 8);
        // (40 − 6) / 2 = 17 centres the dot, and a radius of half its width makes it round.
        EXPECT_EQ(dots[0]->y, 17);
        EXPECT_EQ(dots[0]->width, 6);
        EXPECT_EQ(dots[0]->radius, 3);
        ++checked;
    }
    EXPECT_EQ(checked, 14);
}

TEST_F(Bar, TheEditedDotFollowsTheTitleAndHidesWithoutRoom) {
    HeaderState s;
    s.bar_width = 1100;
    s.buttons = five_on();
    s.title = "notes.md";
    s.edited = true;
    draw_header(p, s, 1100);
    const float stem_w = label("notes", {13, 620, 19})->width();
    const float ext_w = label(".md", {13, 430, 19})->width();
    ASSERT_EQ(fills(ACCENT).size(), 1u);
    // A title that fits has its extension directly after the stem; the 2 points between them
    // belong to the shortened form only.
    EXPECT_EQ(fills(ACCENT)[0]->x, 57 + stem_w + ext_w + 8);

    // No room at all: neither title nor dot.
    reset();
    // By the formula in the test above, the room is now 80 − 16 − 57 − 12 = −5, less than nothing.
    s.bar_width = 80;
    draw_header(p, s, 1100);
    EXPECT_TRUE(fills(ACCENT).empty());
    EXPECT_TRUE(texts().empty());

    // An empty title keeps the dot after the badge.
    reset();
    s.bar_width = 1100;
    s.title = "";
    draw_header(p, s, 1100);
    EXPECT_TRUE(texts().empty());
    ASSERT_EQ(fills(ACCENT).size(), 1u);
    // Both parts have no width here, so only the 8 points before the dot remain.
    EXPECT_EQ(fills(ACCENT)[0]->x, 57 + 8);
}

TEST_F(Bar, TheBackgroundRegionsAndScrolledHairline) {
    HeaderState s;
    s.bar_width = 900;
    s.left_inset = 80;
    s.scrolled = true;
    s.classic_layout = true;
    const std::size_t count = draw_header(p, s, 900);
    // The count covers nothing but these two, so the primitives at 0 and 1 can be read by index
    // below.
    EXPECT_EQ(count, 2u);  // background and hairline
    const auto* bg = std::get_if<Prim::Rect>(&overlay.prims()[0].value);
    ASSERT_TRUE(bg);
    // The background ends 14 points short of the 900-point bar while the hairline runs its whole
    // width. The drag region goes from the inset of 80 to the same 886, hence 806.
    EXPECT_EQ(bg->width, 886);
    EXPECT_EQ(bg->color, MATTE);
    const auto* line = std::get_if<Prim::Rect>(&overlay.prims()[1].value);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->y, 39);
    EXPECT_EQ(line->width, 900);
    // The classic layout has MATTE as its background, and the hairline is blended with that same
    // colour.
    EXPECT_EQ(line->color, mix(HAIRLINE, MATTE, 0.35f));
    ASSERT_EQ(regions_of(HitKind::WindowDrag).size(), 1u);
    EXPECT_EQ(regions_of(HitKind::WindowDrag)[0].rect.x, 80);
    EXPECT_EQ(regions_of(HitKind::WindowDrag)[0].rect.width, 806);
    // With the badge at the inset.
    EXPECT_EQ(fills(HAIRLINE).size(), 1u);  // the badge's border
    EXPECT_EQ(fills(HAIRLINE)[0]->x, 80);
}

// ---- the tab strip ----

TEST_F(Bar, HoveringAnEditedTabShowsItsCloseButtonInsteadOfTheDot) {
    HeaderState s = strip_state(3, 1100);
    s.tabs[1].edited = true;
    draw_header(p, s, 1100);
    // Must get the same inputs as draw_header works from, or the positions computed below would
    // belong to another layout.
    const HeaderGeometry g = header_layout(s.buttons, 3, 1100, 1100, 0, 0);
    const auto [x1, w1] = tab_span(g, 1);
    // The dot starts 17 points before the tab's right edge and is 6 wide, the close fill starts 23
    // before it and is 18 wide: both are centred 14 points before the edge, in one slot.
    auto dot_at = [&](float x) {
        for (const auto* r : fills(ACCENT))
            if (r->x == x && r->y == 17 && r->width == 6)
                return true;
        return false;
    };
    EXPECT_TRUE(dot_at(x1 + w1 - 17));
    // The strokes painted without a hover serve as the baseline, so the test need not know how
    // many an icon has.
    const std::size_t idle_lines = lines();

    reset();
    p.hovered = HitTarget::indexed(HitKind::Tab, 1);
    draw_header(p, s, 1100);
    EXPECT_FALSE(dot_at(x1 + w1 - 17));
    EXPECT_GT(lines(), idle_lines);  // the close icon's strokes
    // The hovered inactive tab's fill, and no close fill until the close slot is hovered.
    ASSERT_EQ(fills(HOVER).size(), 1u);
    EXPECT_EQ(fills(HOVER)[0]->x, x1);
    // Other parts of the strip may use this colour too, so the close fill is told apart by its
    // width of 18.
    EXPECT_TRUE(fills(BORDER).empty() || fills(BORDER)[0]->width != 18);

    reset();
    p.hovered = HitTarget::indexed(HitKind::CloseTab, 1);
    draw_header(p, s, 1100);
    bool close_fill = false;
    for (const auto* r : fills(BORDER))
        close_fill |= r->x == x1 + w1 - 23 && r->y == 11 && r->width == 18 && r->radius == 4;
    EXPECT_TRUE(close_fill);

    // Every visible tab has its close region above its tab region.
    const auto tabs = regions_of(HitKind::Tab);
    const auto closes = regions_of(HitKind::CloseTab);
    ASSERT_EQ(tabs.size(), 3u);
    ASSERT_EQ(closes.size(), 3u);
    // This point lies inside the tab as well, and the close region has to win there; the next
    // point, 40 from the tab's left, belongs to the tab alone.
    EXPECT_EQ(hit_test(regions, x1 + w1 - 15, 20)->kind, HitKind::CloseTab);
    EXPECT_EQ(hit_test(regions, x1 + 40, 20)->index, 1u);
}

TEST_F(Bar, TheStripsEdgeLinesShowWhileThereIsMoreToScroll) {
    HeaderState s = strip_state(10, 700);
    // Answers (left, right). The edge lines share their colour with other fills, so they are
    // picked out by size and height; the right one lies inside the strip, at 394.
    auto edges = [&]() {
        std::pair<bool, bool> out{false, false};
        for (const auto* r : fills(BORDER)) {
            if (r->width == 1 && r->y == 8 && r->height == 24) {
                out.first |= r->x == 12;
                out.second |= r->x == 12 + 383 - 1;
            }
        }
        return out;
    };
    // At scroll 0 there is more only to the right, at 300 on both sides, and at 753, the largest
    // scroll, only to the left.
    draw_header(p, s, 700);
    EXPECT_EQ(edges(), std::pair(false, true));
    reset();
    s.tab_scroll = 300;
    draw_header(p, s, 700);
    EXPECT_EQ(edges(), std::pair(true, true));
    reset();
    s.tab_scroll = 753;
    draw_header(p, s, 700);
    EXPECT_EQ(edges(), std::pair(true, false));
    // Only the tabs inside the strip register, each cut to it.
    for (const HitRegion& r : regions_of(HitKind::Tab)) {
        // These regions are from the last painting, at scroll 753: tab 6 spans 684..794, so only
        // its last 41 points show and register.
        EXPECT_GE(r.rect.x, 12);
        EXPECT_LE(r.rect.x + r.rect.width, 12 + 383);
    }
    // The new-tab button is pinned at the strip's end.
    const auto plus = regions_of(HitKind::RunCommand);
    // One region is enough to expect, because draw_topbar_buttons, which registers commands too,
    // is not called here.
    ASSERT_EQ(plus.size(), 1u);
    EXPECT_EQ(plus[0].rect.x, 399);
}

TEST_F(Bar, AStripWithNoWidthSkipsEveryTab) {
    // At this width the strip has no room at all, though its tabs keep a nominal width of 110;
    // they must be skipped rather than painted over the button.
    HeaderState s = strip_state(4, 100);
    draw_header(p, s, 100);
    EXPECT_TRUE(regions_of(HitKind::Tab).empty());
    EXPECT_TRUE(regions_of(HitKind::CloseTab).empty());
    EXPECT_TRUE(texts().empty());
    const auto plus = regions_of(HitKind::RunCommand);
    ASSERT_EQ(plus.size(), 1u);
    EXPECT_EQ(plus[0].rect.x, 12);
}

TEST_F(Bar, ThousandsOfTabsStaleIndicesAndBadNumbersDrawOnlyWhatShows) {
    HeaderState s = strip_state(5000, 1100);
    // Far beyond the end: clamped to the largest scroll, which brings the last tab into the strip.
    s.tab_scroll = 1e12f;
    s.dragged_tab = 123456;
    s.drop_index = 99999;
    s.tabs[4999].title = "👩\u200d👩\u200d👧👩\u200d👩\u200d👧👩\u200d👩\u200d👧👩\u200d👩\u200d👧👩\u200d👩\u200d👧.md";
    draw_header(p, s, 1100);
    const auto tabs = regions_of(HitKind::Tab);
    EXPECT_GE(tabs.size(), 1u);
    // A tab and its gap take 114 points and the strip has 783, so at most 8 tabs can touch it.
    EXPECT_LE(tabs.size(), 8u);
    // Tabs register from left to right, so the last region is that of the last tab.
    EXPECT_EQ(tabs.back().target.index, 4999u);
    // The stale drop index marks the end, one point after the last tab.
    const HeaderGeometry g = header_layout(s.buttons, 5000, 1100, 1100, 0, s.tab_scroll);
    // The marker is 2 points wide and starts 1 after the tab, which is the middle of a 4-point
    // gap.
    const auto [x, w] = tab_span(g, 4999);
    bool marker = false;
    for (const auto* r : fills(ACCENT))
        marker |= r->x == x + w + 1 && r->y == 4 && r->width == 2 && r->height == 32;
    EXPECT_TRUE(marker);

    reset();
    s.tab_scroll = NaN;
    s.left_inset = NaN;
    s.bar_width = NaN;
    draw_header(p, s, NaN);
    draw_topbar_buttons(p, s, NaN);
    // With every number NaN, no rectangle may take one over; a single unchecked input would show
    // up here.
    for (const Prim& prim : overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value)) {
            EXPECT_TRUE(std::isfinite(r->x) && std::isfinite(r->width));
        }
}

TEST_F(Bar, TheActiveTabIsRaisedAndTheDraggedOneBordered) {
    HeaderState s = strip_state(2, 1100);
    s.dark = true;
    // Tab 0 is active and dragged at once, so the raised fill and the accented border are both
    // expected on it.
    s.dragged_tab = 0;
    draw_header(p, s, 1100);
    // Built with the same mix call as the painter is expected to use, since fills() compares
    // colours exactly.
    const Color fill = mix(RAISED, INK, 0.05f);
    ASSERT_EQ(fills(fill).size(), 1u);
    EXPECT_EQ(fills(mix(HAIRLINE, ACCENT, 0.45f)).size(), 1u);
    // The active title in the heavier weight, both in the strip.
    const auto t = texts();
    ASSERT_EQ(t.size(), 2u);
    // Compared by pointer, so the text without its extension and all three style numbers have to
    // match.
    EXPECT_EQ(t[0]->label, label("tab 0", {12.5f, 600, 18.5f}));
    EXPECT_EQ(t[1]->label, label("tab 1", {12.5f, 450, 18.5f}));
    EXPECT_EQ(t[1]->color, MUTED);
}

// ---- the buttons ----

TEST_F(Bar, TheButtonsRunRightToLeftWithTheDrawerApart) {
    HeaderState s;
    s.buttons = none_on();
    draw_topbar_buttons(p, s, 1000);
    // With every optional button off, the drawer toggle is still there and is the only region.
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect.x, 950);
    EXPECT_EQ(regions[0].target.command, Command(CommandKind::ToggleDrawer));

    reset();
    s.buttons = five_on();
    s.drawer_open = true;
    s.spellcheck = true;
    draw_topbar_buttons(p, s, 1000);
    std::vector<std::pair<float, CommandKind>> got;
    for (const HitRegion& r : regions)
        got.push_back({r.rect.x, r.target.command.kind()});
    // The first step is 41 points, a button of 32, the gap of 4 and the 5 that set the toggle
    // apart; the others are 36. The last x, 765, equals topbar_buttons_left(1000, 5). Focus is
    // missing because five_on leaves it off.
    const std::vector<std::pair<float, CommandKind>> want{
        {950, CommandKind::ToggleDrawer},     {909, CommandKind::ToggleDarkMode},
        {873, CommandKind::ToggleLayoutMode}, {837, CommandKind::ToggleSpellcheck},
        {801, CommandKind::CommandPalette},   {765, CommandKind::Find},
    };
    EXPECT_EQ(got, want);
    // The drawer and spelling buttons are active: tinted behind an accent icon.
    EXPECT_EQ(fills(TINT).size(), 2u);

    // A pressed button: border fill, ink icon.
    reset();
    // Set after reset(), which does not touch the hover. Find is the leftmost button, so its fill
    // is looked for at 765.
    p.hovered = p.pressed = HitTarget::run(CommandKind::Find);
    draw_topbar_buttons(p, s, 1000);
    ASSERT_EQ(fills(BORDER).size(), 1u);
    EXPECT_EQ(fills(BORDER)[0]->x, 765);
}

}  // namespace
}  // namespace morv::ui
