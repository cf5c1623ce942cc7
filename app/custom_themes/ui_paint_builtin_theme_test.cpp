// The built-in themes' interface colours and descriptors. The chrome overlay names the slots
// differently (surface, text, border for the hairline, border_strong for the border, ...); it is
// checked here slot by slot against the one table the program keeps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "app/custom_themes/theme_file.hpp"
#include "app/custom_themes/chrome_colors.hpp"

namespace morv {
namespace {

constexpr Color rgb(std::uint32_t v) { return Color::rgb(v); }
constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }

constexpr std::array<Theme, 3> THEMES = {Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark};

// Rows by slot: surface, text, accent, text_muted, text_subtle, border, border_strong, control,
// control_hover, accent_tint, panel, sidebar, matte, danger, shadow_contact, shadow_soft,
// shadow_strong, saved.
using Column = std::array<Color, ui::CHROME_COLOR_COUNT>;
const std::array<Column, 3> OVERLAY_TABLE = {{
    {rgb(0xFFFFFF), rgb(0x1C1C1A), rgb(0x1A5FB4), rgb(0x656761), rgb(0x777A72), rgb(0xE7E6E1),
     rgb(0xDDDED8), rgb(0xF4F4F0), rgb(0xEFEFEA), rgb(0xEAF1FA), rgb(0xFFFFFF), rgb(0xFAF9F6),
     rgb(0xEFEEE9), rgb(0xA24435), rgba(32, 35, 28, 20), rgba(40, 42, 34, 36), rgba(23, 26, 32, 46),
     rgb(0x34715A)},
    {rgb(0xF8F4EA), rgb(0x2B241C), rgb(0x9A4D1E), rgb(0x706151), rgb(0x7C6C5A), rgb(0xE7DDCC),
     rgb(0xDDD0BC), rgb(0xF1EADD), rgb(0xEBE2D3), rgb(0xF1E2D3), rgb(0xFBF7EE), rgb(0xF1EBDD),
     rgb(0xEAE2D0), rgb(0xA04736), rgba(58, 36, 22, 20), rgba(76, 52, 34, 42), rgba(43, 28, 16, 48),
     rgb(0x567257)},
    {rgb(0x161615), rgb(0xE8E6E0), rgb(0x6EA8FE), rgb(0xABA9A1), rgb(0x96958E), rgb(0x30302C),
     rgb(0x41413B), rgb(0x222220), rgb(0x2B2B28), rgb(0x232F40), rgb(0x222220), rgb(0x1D1D1B),
     rgb(0x0F0F0E), rgb(0xEE9487), rgba(0, 0, 0, 85), rgba(0, 0, 0, 119), rgba(0, 0, 0, 119),
     rgb(0x8DB4A0)},
}};

TEST(BuiltinChromeColors, AgreeWithTheOverlayTableSlotBySlot) {
    for (std::size_t t = 0; t < THEMES.size(); ++t) {
        const auto slots = ui::chrome_color_slots(ui::builtin_chrome_colors(THEMES[t]));
        for (std::size_t s = 0; s < ui::CHROME_COLOR_COUNT; ++s) {
            const Color want = OVERLAY_TABLE[t][s], got = slots[s];
            EXPECT_EQ(got, want) << "theme " << t << " slot " << s << ": " << int(got.r) << "," << int(got.g) << ","
                                 << int(got.b) << "," << int(got.a);
        }
    }
}

// The names that collide between the two tables land on the slots the overlay gives them.
TEST(BuiltinChromeColors, CollidingNamesMapBySlotNumber) {
    const ui::ChromeColors c = ui::builtin_chrome_colors(Theme::PaperLight);
    const Column& overlay = OVERLAY_TABLE[0];
    EXPECT_EQ(c.chrome_bg, overlay[0]);     // surface
    EXPECT_EQ(c.ink, overlay[1]);           // text
    EXPECT_EQ(c.muted, overlay[3]);         // text_muted
    EXPECT_EQ(c.faint, overlay[4]);         // text_subtle
    EXPECT_EQ(c.hairline, overlay[5]);      // border
    EXPECT_EQ(c.border, overlay[6]);        // border_strong
    EXPECT_EQ(c.subtle_fill, overlay[7]);   // control
    EXPECT_EQ(c.hover_fill, overlay[8]);    // control_hover
    EXPECT_EQ(c.raised, overlay[10]);       // panel
    EXPECT_EQ(c.well, overlay[11]);         // sidebar
    EXPECT_EQ(c.shadow_soft, overlay[14]);  // shadow_contact
    EXPECT_EQ(c.shadow, overlay[15]);       // shadow_soft
    EXPECT_EQ(c.shadow_deep, overlay[16]);  // shadow_strong
    EXPECT_EQ(c.positive, overlay[17]);     // saved
    EXPECT_NE(c.hairline, c.border);
}

TEST(BuiltinChromeColors, OnlyTheShadowsAreTranslucent) {
    for (Theme theme : THEMES) {
        const auto slots = ui::chrome_color_slots(ui::builtin_chrome_colors(theme));
        for (std::size_t s = 0; s < slots.size(); ++s) {
            const bool shadow = s >= 14 && s <= 16;
            EXPECT_EQ(slots[s].a == 255, !shadow) << int(theme) << " slot " << s;
            EXPECT_TRUE(ui::visible(slots[s]));
        }
    }
}

TEST(BuiltinThemeSpec, DescribesEachThemeAndSetsNothingElse) {
    struct Case {
        Theme theme;
        std::string_view id, name;
        bool dark;
        Color sheet;
    };
    for (const Case& c : {Case{Theme::PaperLight, "paper_light", "Paper Light", false, base_palette(Theme::PaperLight).paper},
                          Case{Theme::WarmSepia, "warm_sepia", "Warm Sepia", false, base_palette(Theme::WarmSepia).paper},
                          Case{Theme::QuietDark, "quiet_dark", "Quiet Dark", true, rgb(0x1c1c1a)}}) {
        const ThemeFile spec = builtin_theme_spec(c.theme);
        EXPECT_EQ(spec.id, c.id);
        EXPECT_EQ(spec.name, c.name);
        EXPECT_EQ(spec.dark, c.dark) << c.id;
        EXPECT_EQ(spec.base, c.theme);
        EXPECT_EQ(spec.palette.sheet, c.sheet) << c.id;
        Palette want = base_palette(c.theme);
        want.sheet = c.sheet;
        EXPECT_EQ(spec.palette, want) << c.id;
        EXPECT_EQ(spec.chrome, ui::builtin_chrome_colors(c.theme)) << c.id;
        EXPECT_FALSE(spec.author);
        EXPECT_TRUE(spec.warnings.empty());
        EXPECT_FALSE(spec.bullets);
        EXPECT_FALSE(spec.ordered);
        EXPECT_FALSE(spec.font);
    }
    // QuietDark's pages differ from its paper; the light themes' pages are their paper.
    EXPECT_NE(builtin_theme_spec(Theme::QuietDark).palette.sheet, base_palette(Theme::QuietDark).sheet);
}

}  // namespace
}  // namespace morv
