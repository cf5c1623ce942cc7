// A line wrapped at a soft hyphen shows a hyphen at its end; a soft hyphen that does not end a
// line stays invisible, and the wrap leaves room for the hyphen it adds.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.hpp"

using namespace morv::text;

namespace {

Layout shaped(LayoutBuilder& b, const std::string& text, std::optional<float> width) {
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named("Inter")}});
    b.push_default(prop::Size{16});
    b.push_default(prop::LineHeight{26});
    return b.build(width, Alignment::Start);
}

// The clusters of the soft hyphens, with the glyphs that draw them.
struct Shown {
    std::size_t line;
    float advance;
    std::uint32_t glyph;
};

std::vector<Shown> soft_hyphens(const Layout& layout) {
    std::vector<Shown> out;
    for (std::size_t l = 0; l < layout.lines().size(); ++l)
        for (const LineItem& item : layout.lines()[l].items) {
            if (item.kind != LineItem::Kind::Run)
                continue;
            const GlyphRun& run = layout.runs()[item.index];
            for (const Cluster& c : run.clusters)
                if (layout.text().substr(c.start, c.end - c.start) == "\u00AD")
                    out.push_back({l, c.advance, c.glyph_count == 1 ? run.glyphs[c.glyph_start].id : 0});
        }
    return out;
}

TEST(SoftHyphen, ALineBrokenAtASoftHyphenEndsInAHyphen) {
    FontCollection fonts(false);
    register_builtin_fonts(fonts);
    LayoutBuilder b(fonts);
    const std::string text = "Typesetting is extra\u00ADordinary work for every\u00ADone.";
    // The hyphen the font draws for a real hyphen.
    const Layout dash = shaped(b, "\u2010", std::nullopt);
    ASSERT_EQ(dash.runs().size(), 1u);
    const std::uint32_t hyphen = dash.runs()[0].glyphs[0].id;
    const float hyphen_advance = dash.runs()[0].glyphs[0].advance;
    ASSERT_GT(hyphen_advance, 0);

    // Unbroken: both soft hyphens are invisible and take no room.
    const Layout one_line = shaped(b, text, std::nullopt);
    ASSERT_EQ(one_line.lines().size(), 1u);
    for (const Shown& s : soft_hyphens(one_line)) {
        EXPECT_EQ(s.advance, 0);
        EXPECT_NE(s.glyph, hyphen);
    }

    // Wrapped just after "extra": the first line ends in the hyphen, the second starts with
    // "ordinary"; the other soft hyphen stays invisible.
    const Layout probe = shaped(b, "Typesetting is extra", std::nullopt);
    const float width = probe.width() + hyphen_advance + 0.5f;
    const Layout wrapped = shaped(b, text, width);
    ASSERT_GE(wrapped.lines().size(), 2u);
    EXPECT_EQ(wrapped.line_text(0), "Typesetting is extra\u00AD");
    EXPECT_EQ(wrapped.lines()[0].break_kind, BreakKind::Soft);
    const auto shown = soft_hyphens(wrapped);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].line, 0u);
    EXPECT_EQ(shown[0].glyph, hyphen);
    EXPECT_FLOAT_EQ(shown[0].advance, hyphen_advance);
    EXPECT_LE(wrapped.lines()[0].advance, width);
    EXPECT_NE(shown[1].glyph, hyphen);
    EXPECT_EQ(shown[1].advance, 0);

    // Too narrow for the hyphen too: the line breaks at the space before instead.
    const Layout tight = shaped(b, text, probe.width() + hyphen_advance / 2);
    EXPECT_EQ(tight.line_text(0), "Typesetting is ");
    for (const Shown& s : soft_hyphens(tight))
        if (s.line == 0) {
            ADD_FAILURE() << "no soft hyphen ends the first line";
        }
    // The caret after the shown hyphen sits at the line's end.
    const CaretGeometry end = wrapped.caret({wrapped.lines()[0].end, Affinity::Upstream});
    EXPECT_NEAR(end.x, wrapped.lines()[0].x + wrapped.lines()[0].advance, 0.01f);
}

}  // namespace
