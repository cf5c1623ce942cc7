// Themes and palettes, the canvas geometry of both layout modes and the ordered-list markers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "view/theme.hpp"

namespace morv {
namespace {

// The result is opaque, so comparing with it checks the alpha of 255 as well.
Color hex(std::uint32_t v) { return Color::rgb(v); }

}  // namespace

// Expected values are written as literals instead of being mixed again here, so a change to a base
// tone or to a mixing weight fails the test. Whoever changes a theme on purpose has to update
// them.
TEST(Palettes, DerivedColoursMixTheBaseTones) {
    const Palette light = base_palette(Theme::PaperLight);
    EXPECT_EQ(light.selection, hex(0xc6d7ec));
    EXPECT_EQ(light.accent_wash, hex(0xedf2f9));
    EXPECT_EQ(base_palette(Theme::WarmSepia).border_strong, hex(0xb7ad9d));
    // A card fill is 8 % of its callout colour over the paper: (23 × 255 + 2 × 0x1f + 12) / 25 = 237 ...
    EXPECT_EQ(light.callout_fills.tip, (Color{237, 244, 241, 255}));
    // Adding half the divisor before the integer division rounds to the nearest value, halves
    // upward: 3 × 0x16 + 0xa8 is 234, a quarter of that is 58.5, and the channel becomes 59.
    const Palette dark = base_palette(Theme::QuietDark);
    // (3 × 0x16 + 0x6e + 2) / 4 = 44, (3 × 0x16 + 0xa8 + 2) / 4 = 59, (3 × 0x15 + 0xfe + 2) / 4 = 79.
    EXPECT_EQ(dark.selection, (Color{44, 59, 79, 255}));
    // Base tones pass through from_base unmixed and only gain the alpha of 255.
    EXPECT_EQ(dark.paper, hex(0x161615));
    EXPECT_EQ(dark.callouts.caution, hex(0xf07178));
    EXPECT_EQ(dark.syntax.function, hex(0xc099ff));
    EXPECT_EQ(dark.spell_error, hex(0xd98d7c));
    // Holds for each built-in theme before effective_palette has its say; the lighter sheet of
    // QuietDark is added only there.
    for (const Palette& p : {light, base_palette(Theme::WarmSepia), dark}) {
        EXPECT_EQ(p.sheet, p.paper);
        EXPECT_EQ(p.ink.a, 255);
        EXPECT_EQ(p.accent_wash.a, 255);
    }
}

// Theme has a fixed underlying type, so any byte is a valid value of it, 255 being the largest.
// Such a value must still give a whole palette.
TEST(Palettes, UnknownThemeValuesAreQuietDark) {
    EXPECT_EQ(base_palette(Theme(7)), base_palette(Theme::QuietDark));
    EXPECT_EQ(base_palette(Theme(255)), base_palette(Theme::QuietDark));
    // Guards against a base_palette that returns one palette for everything, which the two checks
    // above would accept.
    EXPECT_NE(base_palette(Theme::PaperLight), base_palette(Theme::WarmSepia));
}

TEST(Palettes, EqualityLooksAtEveryField) {
    const Palette base = base_palette(Theme::PaperLight);
    // Each entry flips the lowest bit of one channel, the smallest difference a colour can have.
    // Since XOR with 1 changes any value, no entry depends on the theme's tones.
    std::vector<std::function<void(Palette&)>> changes = {
        [](Palette& p) { p.paper.r ^= 1; },          [](Palette& p) { p.surface.g ^= 1; },
        [](Palette& p) { p.ink.b ^= 1; },            [](Palette& p) { p.muted.a ^= 1; },
        [](Palette& p) { p.border.r ^= 1; },         [](Palette& p) { p.shade.r ^= 1; },
        [](Palette& p) { p.matte.r ^= 1; },          [](Palette& p) { p.sheet.r ^= 1; },
        [](Palette& p) { p.accent.r ^= 1; },         [](Palette& p) { p.border_strong.r ^= 1; },
        [](Palette& p) { p.selection.r ^= 1; },      [](Palette& p) { p.find.r ^= 1; },
        [](Palette& p) { p.find_active.r ^= 1; },    [](Palette& p) { p.callouts.note.r ^= 1; },
        [](Palette& p) { p.callouts.tip.r ^= 1; },   [](Palette& p) { p.callouts.important.r ^= 1; },
        [](Palette& p) { p.callouts.warning.r ^= 1; }, [](Palette& p) { p.callouts.caution.r ^= 1; },
        [](Palette& p) { p.callout_fills.note.r ^= 1; }, [](Palette& p) { p.callout_fills.tip.r ^= 1; },
        [](Palette& p) { p.callout_fills.important.r ^= 1; }, [](Palette& p) { p.callout_fills.warning.r ^= 1; },
        [](Palette& p) { p.callout_fills.caution.r ^= 1; }, [](Palette& p) { p.syntax.comment.r ^= 1; },
        [](Palette& p) { p.syntax.string.r ^= 1; },  [](Palette& p) { p.syntax.keyword.r ^= 1; },
        [](Palette& p) { p.syntax.number.r ^= 1; },  [](Palette& p) { p.syntax.type.r ^= 1; },
        [](Palette& p) { p.syntax.function.r ^= 1; }, [](Palette& p) { p.spell_error.r ^= 1; },
        [](Palette& p) { p.accent_wash.r ^= 1; },
    };
    // The number of colours in Palette: 10 + 3 + 5 + 5 + 6 + 2. A colour added to the struct needs
    // its own entry above and a higher count here.
    ASSERT_EQ(changes.size(), 31u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy each time, so the two palettes differ in exactly one field and an equality
        // that skips it is caught.
        Palette other = base;
        changes[i](other);
        EXPECT_FALSE(base.eq(other)) << "field " << i;
        // Asked in both directions, as equality has to be symmetric.
        EXPECT_FALSE(other.eq(base)) << "field " << i;
    }
    EXPECT_TRUE(base.eq(base_palette(Theme::PaperLight)));
}

TEST(Palettes, ThePaletteInEffect) {
    const Palette dark = effective_palette(Theme::QuietDark, std::nullopt);
    // Only the sheet is lifted, from 0x161615 to 0x1c1c1a; the paper keeps its base tone.
    EXPECT_EQ(dark.sheet, hex(0x1c1c1a));
    EXPECT_EQ(dark.paper, hex(0x161615));
    for (Theme light : {Theme::PaperLight, Theme::WarmSepia}) {
        const Palette p = effective_palette(light, std::nullopt);
        EXPECT_EQ(p, base_palette(light));
        EXPECT_EQ(p.sheet, p.paper);
    }
    // A custom palette is copied as given, whatever the theme, translucent colours included.
    Palette custom = base_palette(Theme::PaperLight);
    // Alpha values of 4 and 0 would show any step that made custom colours opaque. Passing
    // QuietDark below also shows that its lighter sheet is not forced onto a custom palette.
    custom.sheet = Color{1, 2, 3, 4};
    custom.accent = Color{9, 8, 7, 0};
    EXPECT_EQ(effective_palette(Theme::QuietDark, custom), custom);
}

TEST(Palettes, RolesNameTheirColours) {
    const Palette p = base_palette(Theme::WarmSepia);
    // Listed by role number, so the index is the role: callouts start at 9, their fills at 14 and
    // the syntax colours at 19. This is not the declared order of Palette, where surface comes
    // second; as a role it is 7.
    const Color want[] = {p.paper,
                          p.ink,
                          p.muted,
                          p.border,
                          p.shade,
                          p.accent,
                          p.accent_wash,
                          p.surface,
                          p.border_strong,
                          p.callouts.note,
                          p.callouts.tip,
                          p.callouts.important,
                          p.callouts.warning,
                          p.callouts.caution,
                          p.callout_fills.note,
                          p.callout_fills.tip,
                          p.callout_fills.important,
                          p.callout_fills.warning,
                          p.callout_fills.caution,
                          p.syntax.comment,
                          p.syntax.string,
                          p.syntax.keyword,
                          p.syntax.number,
                          p.syntax.type,
                          p.syntax.function};
    for (ColorRole r = 0; r < std::size(want); ++r)
        EXPECT_EQ(p.role(r), want[r]) << int(r);
    // 25 is the first number past SYNTAX_FUNCTION and 255 the last a ColorRole can hold. The
    // process stops with this message instead of returning some colour.
    EXPECT_DEATH(p.role(25), "morv: colour role names a palette colour");
    EXPECT_DEATH(p.role(255), "morv: colour role names a palette colour");
}

TEST(CanvasGeometry, ResponsiveColumn) {
    struct Case {
        float viewport, inset;
        CanvasGeometry want;
    };
    // The margin is 0.07 of the canvas, held between 28 and 88, and the column gets what two
    // margins leave, held between 180 and 840. For 2000: margin 140 becomes 88, the remaining 1824
    // becomes 840, and centring puts it at (2000 − 840) / 2 = 580. For 150 the canvas is raised to
    // 200; centring would give 10, so the margin of 28 wins and the column ends 8 points past the
    // canvas.
    const Case cases[] = {
        {150, 0, {200, 28, 180, 1}},      // the narrowest canvas; the margin beats centring
        {2000, 0, {2000, 580, 840, 1}},   // the margin is lowered to 88 and the column to 840
        {1000, 0, {1000, 80, 840, 1}},
        {1000, 300, {700, 49, 602, 1}},   // margin 0.07 × 700
        {1000, -50, {1000, 80, 840, 1}},  // a negative inset counts as 0
        {1000, NAN, {1000, 80, 840, 1}},
        {NAN, 0, {200, 28, 180, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport << " inset " << c.inset);
        auto g = CanvasGeometry::responsive(c.viewport, c.inset);
        EXPECT_FLOAT_EQ(g.canvas_width, c.want.canvas_width);
        EXPECT_FLOAT_EQ(g.content_x, c.want.content_x);
        EXPECT_FLOAT_EQ(g.content_width, c.want.content_width);
        EXPECT_EQ(g.scale, 1);
    }
}

// The scale makes the page fit between gutters of 16 points on each side, within 0.55 to 1.
// content_x adds the scaled left margin to the page's left edge, while content_width stays in page
// points and is not scaled. A default PageSetup is A4, 793.7008 wide, with side margins of 72.
TEST(CanvasGeometry, ClassicPages) {
    pagination::PageSetup a4;
    pagination::PageSetup letter;
    letter.paper = pagination::PaperSize::Letter;

    // A4 in 300 points: the scale stops at 0.55, the page (436.5 points) is wider than the
    // canvas and starts 16 from the left, panned.
    auto narrow = CanvasGeometry::classic(a4, 300, 0, 10);
    EXPECT_FLOAT_EQ(narrow.canvas_width, 300);
    EXPECT_FLOAT_EQ(narrow.scale, 0.55f);
    EXPECT_FLOAT_EQ(narrow.content_x, 16 - 10 + 0.55f * 72);
    EXPECT_FLOAT_EQ(narrow.content_width, 793.7008f - 144);
    // A pan that is not a number counts as 0.
    EXPECT_FLOAT_EQ(CanvasGeometry::classic(a4, 300, 0, NAN).content_x, 16 + 0.55f * 72);

    // Letter in 1200 points: scale 1, centred at 192.
    auto wide = CanvasGeometry::classic(letter, 1200, 0, 50);
    EXPECT_FLOAT_EQ(wide.scale, 1);
    EXPECT_FLOAT_EQ(wide.content_x, 264);
    EXPECT_FLOAT_EQ(wide.content_width, 672);

    // A4 in 1000 points less a 200-point side panel.
    auto inset = CanvasGeometry::classic(a4, 1000, 200, 0);
    EXPECT_FLOAT_EQ(inset.canvas_width, 800);
    EXPECT_NEAR(inset.scale, 768 / 793.7008, 1e-6);
    EXPECT_NEAR(inset.content_x, 16 + inset.scale * 72, 1e-4);
    EXPECT_NEAR(inset.content_x, 85.67, 0.01);
    EXPECT_FLOAT_EQ(inset.content_width, 649.7008f);
    // Negative and NaN insets count as 0. The comparison is exact on each float, so both must take
    // the very same path as 0.
    for (float bad : {-50.f, NAN})
        EXPECT_EQ(CanvasGeometry::classic(a4, 1000, bad, 0), CanvasGeometry::classic(a4, 1000, 0, 0)) << bad;

    // A4 in 600 points: (600 − 32) / 793.7008, page at 16.
    auto mid = CanvasGeometry::classic(a4, 600, 0, 0);
    EXPECT_NEAR(mid.scale, 568 / 793.7008, 1e-6);
    EXPECT_NEAR(mid.content_x, 16 + mid.scale * 72, 1e-4);

    // Other margins narrow the column, in page points.
    pagination::PageSetup margins;
    margins.margin_left = 100;
    margins.margin_right = 50;
    auto m = CanvasGeometry::classic(margins, 1200, 0, 0);
    EXPECT_FLOAT_EQ(m.content_width, 793.7008f - 150);
    // Only the left margin moves the column; the right one just narrows it.
    EXPECT_FLOAT_EQ(m.content_x, (1200 - 793.7008f) / 2 + 100);
}

TEST(ListMarkers, RomanAlphaAndDecimal) {
    struct Case {
        ListNumbering kind;
        std::uint32_t n;
        const char* want;
    };
    // Roman numerals exist for 1 to 3999 and letters from 1 upward; numbers outside, and unknown
    // kinds, come out in decimal. Letters count without a zero digit, so z (26) is followed by aa
    // (27): 53 = 2 × 26 + 1 is ba, and 702 = 26 × 26 + 26 is zz, the last marker of two letters.
    const Case cases[] = {
        {ListNumbering::LowerRoman, 14, "xiv."},
        {ListNumbering::UpperRoman, 3999, "MMMCMXCIX."},
        {ListNumbering::UpperRoman, 4000, "4000."},
        {ListNumbering::UpperRoman, 3888, "MMMDCCCLXXXVIII."},  // fills the 16 bytes
        {ListNumbering::LowerRoman, 0, "0."},
        {ListNumbering::LowerRoman, 1994, "mcmxciv."},
        {ListNumbering::UpperAlpha, 0, "0."},
        {ListNumbering::UpperAlpha, 27, "AA."},
        {ListNumbering::LowerAlpha, 1, "a."},
        {ListNumbering::LowerAlpha, 26, "z."},
        {ListNumbering::LowerAlpha, 52, "az."},
        {ListNumbering::LowerAlpha, 53, "ba."},
        {ListNumbering::LowerAlpha, 702, "zz."},
        {ListNumbering::LowerAlpha, 703, "aaa."},
        {ListNumbering::UpperAlpha, 4294967295u, "MWLQKWU."},
        {ListNumbering::Decimal, 0, "0."},
        {ListNumbering::Decimal, 999999999, "999999999."},
        {ListNumbering::Decimal, 4294967295u, "4294967295."},
        {ListNumbering(9), 12, "12."},
    };
    for (auto& c : cases) {
        char buffer[16];
        // The returned view carries its own length and is compared by content. No terminating zero
        // can be relied on, since 15 letters and the dot of 3888 leave no room for one. The view
        // refers to buffer, which must outlive it.
        EXPECT_EQ(roman_numeral(c.kind, c.n, buffer), c.want) << int(c.kind) << " " << c.n;
    }
}

}  // namespace morv
