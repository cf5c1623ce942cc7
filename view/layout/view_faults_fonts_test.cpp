// Semibold and bold text of every document font: a heading, a table header or a badge at 590 or
// 700 is drawn from a face of that weight where the family ships one (the face's own OS/2 weight
// class, read from its bytes), and emboldened only where the family has no heavier face.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "view/layout/shaping.hpp"
#include "view/layout/testing/builtin_fonts.hpp"

namespace morv {
namespace {

std::uint32_t read_u16(std::span<const std::byte> b, std::size_t at) {
    return at + 2 <= b.size() ? (std::uint32_t(b[at]) << 8) | std::uint32_t(b[at + 1]) : 0;
}
std::uint32_t read_u32(std::span<const std::byte> b, std::size_t at) { return (read_u16(b, at) << 16) | read_u16(b, at + 2); }

// usWeightClass of the OS/2 table, straight from the sfnt table directory.
std::optional<std::uint32_t> os2_weight(const text::FontFace& face) {
    const auto bytes = face.data().bytes();
    const std::uint32_t tables = read_u16(bytes, 4);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * std::size_t(i);
        if (read_u32(bytes, record) == text::tag("OS/2"))
            return read_u16(bytes, read_u32(bytes, record + 8) + 4);
    }
    return std::nullopt;
}

struct Drawn {
    text::FontFace face;
    text::Synthesis synthesis;
    std::optional<float> wght;  // the weight axis value, for variable faces
};

Drawn drawn(FontChoice font, FontRole role, float weight, bool italic) {
    static text::LayoutBuilder builder(testing::builtin_fonts());
    TextStyle style{18, 26, weight, color_role::INK, font, role};
    style.italic = italic;
    const text::Layout layout = build_text_layout(builder, "Heading", {}, {}, style, std::nullopt, text::Alignment::Start);
    EXPECT_EQ(layout.runs().size(), 1u);
    if (layout.runs().empty())
        return {};
    const text::GlyphRun& run = layout.runs()[0];
    Drawn out{run.face, run.synthesis, std::nullopt};
    for (const text::FontSetting& v : run.variations)
        if (v.tag == text::tag("wght"))
            out.wght = v.value;
    return out;
}

// What each family ships: the weight class of the face drawn for 590 and for 700, upright and
// italic; 0 for a weight axis, which then carries the weight itself.
struct Shipped {
    const char* family;
    std::uint32_t semibold, bold, semibold_italic, bold_italic;
};
constexpr Shipped SHIPPED[] = {
    {"Inter", 0, 0, 0, 0},
    {"IBM Plex Sans", 0, 0, 0, 0},
    {"Nunito Sans", 600, 700, 600, 700},
    {"EB Garamond", 700, 700, 400, 400},  // one Bold file, no semibold, no bold italic
    {"Libre Baskerville", 600, 700, 600, 700},
    {"Inconsolata", 500, 500, 500, 500},  // one Medium file
    {"IBM Plex Mono", 600, 700, 600, 700},
    {"JetBrains Mono", 600, 700, 600, 700},
};

const Shipped* shipped(std::string_view family) {
    for (const Shipped& s : SHIPPED)
        if (family == s.family)
            return &s;
    return nullptr;
}

TEST(Weights, SemiboldAndBoldUseTheHeavierFilesTheFamiliesShip) {
    for (int f = 0; f <= static_cast<int>(FontChoice::JetBrainsMono); ++f) {
        const auto font = static_cast<FontChoice>(f);
        for (FontRole role : {FontRole::Text, FontRole::Code, FontRole::Interface}) {
            const std::string family(builtin_family(role, font));
            const Shipped* want = shipped(family);
            ASSERT_NE(want, nullptr) << family;
            for (bool italic : {false, true})
                for (float weight : {590.f, 700.f}) {
                    SCOPED_TRACE(family + (italic ? " italic " : " ") + std::to_string(int(weight)));
                    const Drawn d = drawn(font, role, weight, italic);
                    ASSERT_TRUE(d.face);
                    EXPECT_EQ(d.face.family(), family);
                    // Inconsolata has no italic: its upright face is slanted.
                    EXPECT_EQ(d.face.italic() || d.synthesis.skew > 0, italic);
                    const std::uint32_t expected = weight == 590 ? (italic ? want->semibold_italic : want->semibold)
                                                                 : (italic ? want->bold_italic : want->bold);
                    if (expected == 0) {
                        ASSERT_TRUE(d.wght.has_value());
                        EXPECT_EQ(*d.wght, weight);
                        EXPECT_FALSE(d.synthesis.embolden);
                        continue;
                    }
                    EXPECT_EQ(os2_weight(d.face), expected);
                    // Emboldened exactly when the family has nothing heavier than its regular.
                    EXPECT_EQ(d.synthesis.embolden, expected <= 500);
                }
        }
    }
}

TEST(Weights, RegularAndMediumTextKeepsTheRegularFaceUnemboldened) {
    for (const Shipped& s : SHIPPED) {
        if (s.bold == 0)
            continue;
        for (int f = 0; f <= static_cast<int>(FontChoice::JetBrainsMono); ++f) {
            const auto font = static_cast<FontChoice>(f);
            if (builtin_family(FontRole::Text, font) != s.family)
                continue;
            for (float weight : {400.f, 500.f}) {
                SCOPED_TRACE(std::string(s.family) + " " + std::to_string(int(weight)));
                const Drawn d = drawn(font, FontRole::Text, weight, false);
                ASSERT_TRUE(d.face);
                EXPECT_LE(os2_weight(d.face).value_or(0), 500u);
                EXPECT_FALSE(d.synthesis.embolden);
            }
        }
    }
}

}  // namespace
}  // namespace morv
