// The settings pages' pieces and contents on a canvas: switch rows half scrolled out, segment
// widths, selection over hover, theme names cut with "…", the spelling hint, the custom folder's
// "~/", the cache row, and the Appearance page's cards (top bar, custom themes, warnings, missing
// themes, column counts) and its marker cycles.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/custom_themes/theme_template.hpp"
#include "app/ui/settings/rows.hpp"
#include "app/ui/testing/panels_fixture.hpp"

namespace morv::ui {
namespace {

using testing::Canvas;
using Item = SettingsItem::Kind;
using Kind = SettingChange::Kind;

// Draws pages onto a recording canvas. A test sets up the state, calls draw() and then asks which
// labels, regions and fills came out. The content rectangle can be changed before a draw to move
// column breaks or to bring a whole page into view.
struct Pages : ::testing::Test {
    Canvas canvas;
    // The painter and its colours are references into the canvas, so the canvas has to be declared
    // before them.
    Painter& p = canvas.p;
    const ChromeColors& c = canvas.p.colors;
    Rect content{30, 200, 653, 413};
    SettingsState state;

    // The same starting point as toggle_settings gives: a list that is empty, not null.
    void SetUp() override { state.custom_themes = std::make_shared<const std::vector<ThemeFile>>(); }
    // Clears the previous output first, so each check sees one draw only. The clip is 6 points
    // wider than the content on both sides, leaving room for regions that reach past a row.
    // Returns the height of the whole page.
    float draw() {
        canvas.clear();
        p.clip = Rect{content.x - 6, content.y, content.width + 12, content.height};
        return draw_settings_page(p, state, content);
    }
    // Finding the text in the label cache is not enough, since an earlier draw may have put it
    // there; the label must also be among the texts of the current draw.
    bool drawn(std::string_view text, const LabelStyle& style) const {
        auto label = canvas.cache.find(text, style);
        if (!label)
            return false;
        for (const Prim::Text* t : canvas.texts())
            if (t->label == label)
                return true;
        return false;
    }
    // The first region in push order with the item's target, or null. The pointer refers into the
    // canvas's list, so it is good only until the next draw.
    const HitRegion* region_of(const SettingsItem& item) const {
        for (const HitRegion& r : canvas.regions)
            if (same_hit_target(r.target, settings_target(item)))
                return &r;
        return nullptr;
    }
    // Decodes each region's target the way a press would; regions that are not settings controls
    // are not counted.
    std::size_t regions_of(Item kind) const {
        std::size_t n = 0;
        for (const HitRegion& r : canvas.regions)
            if (auto item = settings_item_of(r.target); item && item->kind == kind)
                ++n;
        return n;
    }
    // Compares all four sides exactly, after clipping. The first match wins, which for a bordered
    // box filling the rectangle is its border, because that is pushed before the inside.
    std::optional<Color> fill_at(const Rect& r) const {
        for (const Prim& prim : canvas.overlay.prims())
            if (auto* x = std::get_if<Prim::Rect>(&prim.value);
                x && x->x == r.x && x->y == r.y && x->width == r.width && x->height == r.height)
                return x->color;
        return std::nullopt;
    }
    // A built-in theme under another id and name; one entry in its warnings is enough to give its
    // card the mark.
    static ThemeFile theme(std::string id, std::string name, bool warning = false) {
        ThemeFile t = builtin_theme_spec(Theme::QuietDark);
        t.id = std::move(id);
        t.name = std::move(name);
        if (warning)
            t.warnings.push_back("bad colour");
        return t;
    }
    void themes(std::vector<ThemeFile> list) { state.custom_themes = std::make_shared<const std::vector<ThemeFile>>(std::move(list)); }
};

// ---- rows and controls ----

TEST_F(Pages, ASwitchRowHalfScrolledOutDropsTheCutLabelAndClipsItsRegion) {
    p.clip = Rect{0, 100, 400, 300};
    SettingsCursor cursor(p, {0, 100, 400, 300}, 30);  // the row spans 70 to 126
    draw_flag_row(cursor, "Hot Exit", "Comes back next launch.", PreferenceFlag::HotExit, true, false);
    EXPECT_EQ(cursor.y, 126);
    // The title starts at 70 + 10 = 80, above the clip's top at 100. The hint starts at 70 + 30 =
    // 100, exactly on it, and is kept.
    EXPECT_FALSE(drawn("Hot Exit", SETTINGS_TITLE_STYLE)) << "its line is not wholly inside";
    EXPECT_TRUE(drawn("Comes back next launch.", SETTINGS_HINT_STYLE));
    // The track begins at x = 400 - 31 = 369 and spans 89 to 107 vertically; 7 points of it lie
    // below 100.
    EXPECT_TRUE(fill_at({369, 100, 31, 7})) << "the track, clipped";
    ASSERT_EQ(canvas.regions.size(), 1u);
    EXPECT_EQ(canvas.regions[0].rect.y, 100);
    // The row ends at 126, so 26 points remain under the clip's top.
    EXPECT_EQ(canvas.regions[0].rect.height, 26);
    EXPECT_EQ(canvas.regions[0].rect.x, 0) << "6 points wider than the row, cut to the clip";

    // Wholly above: nothing pushed, the cursor still advances.
    canvas.clear();
    // The row starts at 100 - 200 = -100 and ends at -44, well above the content.
    SettingsCursor above(p, {0, 100, 400, 300}, 200);
    draw_flag_row(above, "Hot Exit", "Comes back next launch.", PreferenceFlag::HotExit, true, false);
    EXPECT_TRUE(canvas.overlay.prims().empty());
    EXPECT_TRUE(canvas.regions.empty());
    EXPECT_EQ(above.y, -44);
}

TEST_F(Pages, SegmentWidthsAndSelectionOverHover) {
    const SettingsItem a = SettingsItem::preference(SettingChange::of(Kind::Layout, 0));
    const SettingsItem b = SettingsItem::preference(SettingChange::of(Kind::Layout, 1));
    const std::array<SegmentItem, 2> two{SegmentItem{a, "Responsive", true}, SegmentItem{b, "Classic Page", false}};
    // The pointer is on the selected segment, which must not take the hover fill.
    p.hovered = settings_target(a);
    draw_option_segments(p, {10, 10, 272, 28}, two);
    ASSERT_EQ(canvas.regions.size(), 2u);
    EXPECT_EQ(canvas.regions[0].rect.width, 134.5f);
    // The left edge, the 1-point border, then one segment of 134.5 and the 1-point gap.
    EXPECT_EQ(canvas.regions[1].rect.x, 10 + 1 + 135.5f);
    EXPECT_EQ(fill_at({11, 11, 134.5f, 26}), c.accent_tint) << "selected under the pointer keeps its look";

    canvas.clear();
    // Now the pointer is on the other segment, which is not selected and so shows the hover fill.
    p.hovered = settings_target(b);
    draw_option_segments(p, {10, 10, 272, 28}, two);
    EXPECT_EQ(fill_at({146.5f, 11, 134.5f, 26}), c.hover_fill);

    canvas.clear();
    const std::array<SegmentItem, 1> one{SegmentItem{a, "From theme", false}};
    draw_option_segments(p, {10, 10, 190, 28}, one);
    ASSERT_EQ(canvas.regions.size(), 1u);
    // A lone segment has no gap to give up: 190 less the two border points.
    EXPECT_EQ(canvas.regions[0].rect.width, 188);
}

TEST_F(Pages, ALongThemeNameIsCutAndCutEarlierWithTheWarningMark) {
    const std::string name = "A very long theme name that cannot fit";
    const LabelStyle style = SETTINGS_CONTROL_STYLE;
    // The uncut width, to prove below that the name really was shortened.
    const float full = cached_label(p, name, style)->width();
    for (bool warning : {false, true}) {
        canvas.clear();
        draw_theme_card(p, {0, 0, 120, 58}, name, base_palette(Theme::WarmSepia),
                        SettingsItem::indexed(Item::CustomTheme, 0), false, warning);
        const Prim::Text* cut = nullptr;
        // With the card at the origin the name is the only text at y = 37: the mark sits at 36 and
        // the sample letters lie in the strip above.
        for (const Prim::Text* t : canvas.texts())
            if (t->y == 37)
                cut = t;
        ASSERT_NE(cut, nullptr);
        EXPECT_LT(cut->label->text_len, name.size());
        EXPECT_LE(cut->label->width(), warning ? 92 : 108);
        EXPECT_LT(cut->label->width(), full);
        EXPECT_EQ(drawn("!", SETTINGS_TITLE_STYLE), warning);
        if (warning) {
            // The cut is measured 16 points earlier.
            EXPECT_LE(cut->label->width(), 120 - 28);
        }
    }
}

// ---- General, Editor & Canvas, Files & Assets ----

TEST_F(Pages, TheSpellingHintIsTheServicesStatusOnlyWithTheSwitchOn) {
    state.page = SettingsPage::EditorCanvas;
    state.scroll = 100;  // the row lies at the page's foot
    state.spell_status = "Spelling service is not responding";
    const std::string quiet = "Quiet wavy underline · OS dictionary · no autocorrect";
    // The switch is still off here, so the service's message must stay hidden although one is set.
    draw();
    EXPECT_TRUE(drawn(quiet, SETTINGS_HINT_STYLE));
    EXPECT_FALSE(drawn(*state.spell_status, SETTINGS_HINT_STYLE));
    state.preferences.spellcheck = true;
    draw();
    EXPECT_TRUE(drawn(*state.spell_status, SETTINGS_HINT_STYLE));
    // Switched on but with no message from the service, the row goes back to its standing
    // description.
    state.spell_status.reset();
    draw();
    EXPECT_TRUE(drawn(quiet, SETTINGS_HINT_STYLE));
}

// Needs no canvas. The cases cover a slash at the end of either path, a folder that merely begins
// with the same letters as home (/home/anabel against /home/ana), a home that is null or empty,
// which shortens nothing, and a lone byte 0xE9, which is not valid UTF-8 and becomes U+FFFD.
TEST(SettingsFolderText, HomeIsShortenedByWholeComponentsOnly) {
    namespace fs = std::filesystem;
    struct Case {
        std::optional<fs::path> folder;
        const char* home;
        std::string text;
    } const cases[] = {
        {std::nullopt, "/home/ana", "No folder chosen yet"},
        {fs::path("/home/ana"), "/home/ana", "~/"},
        {fs::path("/home/ana/"), "/home/ana", "~/"},
        {fs::path("/home/ana/Pictures/assets"), "/home/ana/", "~/Pictures/assets"},
        {fs::path("/home/anabel/pics"), "/home/ana", "/home/anabel/pics"},
        {fs::path("/media/disk2/pics"), "/home/ana", "/media/disk2/pics"},
        {fs::path("/home/ana/pics"), nullptr, "/home/ana/pics"},
        {fs::path("/home/ana/pics"), "", "/home/ana/pics"},
        {fs::path("/home/ana/caf\xe9"), "/home/ana", "~/caf\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(custom_folder_text(c.folder, c.home), c.text) << (c.folder ? c.folder->native() : "none");
}

TEST_F(Pages, FilesAndAssetsShowTheCacheStatusAndACustomCardWithoutAFolder) {
    state.page = SettingsPage::FilesAssets;
    // No status has been set yet, so the row shows its waiting text.
    draw();
    EXPECT_TRUE(drawn("Checking cache…", SETTINGS_HINT_STYLE));
    state.cache_status = "Could not clear the remote image cache";
    draw();
    EXPECT_TRUE(drawn("Could not clear the remote image cache", SETTINGS_HINT_STYLE));
    // The button stays pressable after a failure, so clearing can be tried again.
    EXPECT_NE(region_of(SettingsItem::of(Item::ClearImageCache)), nullptr);

    // Custom selected before any folder was chosen.
    state.preferences.asset_folder = AssetFolderMode::Custom;
    draw();
    EXPECT_TRUE(drawn("No folder chosen yet", SETTINGS_HINT_STYLE));
    // Value 1 is the custom folder, as preference_change_of reads it.
    const HitRegion* card = region_of(SettingsItem::preference(SettingChange::of(Kind::AssetFolder, 1)));
    const HitRegion* choose = region_of(SettingsItem::of(Item::ChooseAssetFolder));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(choose, nullptr);
    // The border fills the card's full rectangle and is pushed first, so that is the colour
    // fill_at finds.
    EXPECT_EQ(fill_at({card->rect.x, card->rect.y, card->rect.width, card->rect.height}), c.accent) << "its border";
    // The button is pushed after its card, so a press on it chooses a folder.
    EXPECT_GT(choose - canvas.regions.data(), card - canvas.regions.data());
}

// ---- Appearance ----

TEST_F(Pages, TheSixthTopBarCardIsInertUntilOneIsSwitchedOff) {
    state.scroll = 700;  // down to the top-bar cards
    draw();
    // The default preferences have five buttons on and leave Focus off.
    EXPECT_TRUE(drawn("TOP BAR ICONS · 5 OF 5 MAX", SETTINGS_HEADING_STYLE));
    // The card that is off gets an inert target in place of its toggle, so its region exists but a
    // press changes nothing.
    EXPECT_EQ(regions_of(Item::Inert), 1u);
    EXPECT_EQ(region_of(SettingsItem::toggle(PreferenceFlag::TopbarFocus)), nullptr);
    // One button fewer makes room, and the same card becomes a toggle again on the next draw.
    state.preferences.topbar.search = false;
    draw();
    EXPECT_TRUE(drawn("TOP BAR ICONS · 4 OF 5 MAX", SETTINGS_HEADING_STYLE));
    EXPECT_EQ(regions_of(Item::Inert), 0u);
    EXPECT_NE(region_of(SettingsItem::toggle(PreferenceFlag::TopbarFocus)), nullptr);
}

TEST_F(Pages, ACustomThemeSelectsNoBuiltInCardAndAMissingOneSelectsNothing) {
    themes({theme("mine", "Mine"), theme("other", "Other", true)});
    // Tall enough to show the page without scrolling; cards outside the content would push no
    // region and be missed.
    content.height = 3000;
    // Recognises a selected card by its accent border, in push order. This relies on a card's
    // region having exactly the rectangle of its border.
    auto selected_cards = [&] {
        std::vector<HitTarget> out;
        for (const HitRegion& r : canvas.regions)
            if (fill_at(r.rect) == c.accent)  // a selected card's border
                out.push_back(r.target);
        return out;
    };
    draw();
    ASSERT_EQ(selected_cards().size(), 2u) << "System and the current font";
    EXPECT_TRUE(same_hit_target(selected_cards()[0],
                                settings_target(SettingsItem::preference(SettingChange::of(Kind::Theme, 0)))));

    state.preferences.custom_theme = "mine";
    draw();
    auto selected = selected_cards();
    // The custom card takes the place of System; the second one is still the current font.
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_TRUE(same_hit_target(selected[0], settings_target(SettingsItem::indexed(Item::CustomTheme, 0))));
    // The mark comes from the other theme, not the active one: it does not depend on selection.
    EXPECT_TRUE(drawn("!", SETTINGS_TITLE_STYLE)) << "the theme read with warnings";

    // Active but gone from the list: no custom card, and the fonts fall back to the preference.
    state.preferences.custom_theme = "moved-away";
    state.preferences.font = FontChoice(6);
    draw();
    selected = selected_cards();
    // No theme card is selected at all, which leaves only font 6.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_TRUE(same_hit_target(selected[0],
                                settings_target(SettingsItem::preference(SettingChange::of(Kind::Font, 6)))));
}

// Tries each break one point below and exactly at it: 479 and 480, 599 and 600. Three themes are
// enough, since the third shares the first one's row with three columns and drops to the next row
// with two. The top-bar cards are told apart in the same way.
TEST_F(Pages, CustomColumnsSwitchAt480AndTopBarColumnsAt600) {
    themes({theme("a", "A"), theme("b", "B"), theme("c", "C")});
    for (auto [width, custom_columns, topbar_columns] : {std::tuple{479.0f, 2, 2}, {480.0f, 3, 2}, {599.0f, 3, 2},
                                                        {600.0f, 3, 3}}) {
        content.width = width;
        content.height = 3000;
        draw();
        const HitRegion* third = region_of(SettingsItem::indexed(Item::CustomTheme, 2));
        const HitRegion* first = region_of(SettingsItem::indexed(Item::CustomTheme, 0));
        // Both pointers are used right below, so a missing card has to end the test here.
        ASSERT_TRUE(third && first);
        EXPECT_EQ(third->rect.y == first->rect.y, custom_columns == 3) << width;
        const HitRegion* search = region_of(SettingsItem::toggle(PreferenceFlag::TopbarSearch));
        const HitRegion* spell = region_of(SettingsItem::toggle(PreferenceFlag::TopbarSpellcheck));
        ASSERT_TRUE(search && spell);
        EXPECT_EQ(spell->rect.y == search->rect.y, topbar_columns == 3) << width;
    }
}

// Compares whole-page heights, which draw() returns whatever the scroll, so the cards need not be
// visible.
TEST_F(Pages, AnEmptyCustomListIs40PointsShorterThanOneRow) {
    const float empty = draw();
    themes({theme("a", "A")});
    EXPECT_EQ(draw(), empty + 40);
    // The 653-point content is past the 480 break and gives three columns. The fourth theme
    // therefore opens a second row, which adds 64.
    themes({theme("a", "A"), theme("b", "B"), theme("c", "C"), theme("d", "D")});
    EXPECT_EQ(draw(), empty + 40 + 64) << "two rows of three";
}

// A marker control's region carries the value the next press will set, so each case checks the
// label of the current style and the step after it. The last style leads to FROM_THEME, and from
// there the cycle starts again at 0. Custom bullets match no preset, so they read as From theme
// and also go on to 0.
TEST_F(Pages, MarkerControlsCycleBackToTheThemes) {
    struct Case {
        std::optional<BulletStyle> bullets;
        std::optional<OrderedStyle> ordered;
        const char* bullet_label;
        std::uint32_t bullet_next;
        const char* ordered_label;
        std::uint32_t ordered_next;
    } const cases[] = {
        {std::nullopt, std::nullopt, "From theme", 0, "From theme", 0},
        {BulletStyle::preset(BulletStyle::Kind::Diamond), OrderedStyle::Outline, "Diamond · ◆ ◇ ▪",
         SettingChange::FROM_THEME, "Outline · I. A. 1.", SettingChange::FROM_THEME},
        {BulletStyle::preset(BulletStyle::Kind::Triangle), OrderedStyle::Decimal, "Triangle · ▸ ◦ ▪", 4,
         "Decimal · 1. 1. 1.", 1},
        {BulletStyle::custom(U'a', U'b', U'c'), OrderedStyle::Academic, "From theme", 0, "Academic · 1. a. i.", 2},
    };
    // Brings the marker controls into the 413-point content; out of view they would push neither
    // labels nor regions.
    state.scroll = 300;
    for (const Case& k : cases) {
        state.preferences.bullet_style = k.bullets;
        state.preferences.ordered_style = k.ordered;
        draw();
        EXPECT_TRUE(drawn(k.bullet_label, SETTINGS_CONTROL_STYLE)) << k.bullet_label;
        EXPECT_TRUE(drawn(k.ordered_label, SETTINGS_CONTROL_STYLE)) << k.ordered_label;
        // Looks the region up by the expected next value, so a wrong step shows up as a missing
        // region.
        EXPECT_NE(region_of(SettingsItem::preference(SettingChange::of(Kind::BulletStyle, k.bullet_next))), nullptr);
        EXPECT_NE(region_of(SettingsItem::preference(SettingChange::of(Kind::OrderedStyle, k.ordered_next))), nullptr);
    }
}

}  // namespace
}  // namespace morv::ui
