// Text as readers get it back: pdftotext returns the drawn text exactly (combining marks,
// right-to-left runs, ligatures and clusters of several glyphs), pdffonts finds every font
// embedded as a subset of the right type, and synthetic bold and oblique reach the content.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/pdf/detail/syntax.hpp"
#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using testing::count_of;
using testing::run_tool;
using text::FamilyName;

class PdfWriterText : public ::testing::Test {
protected:
    testing::ScratchFolder folder;
    text::LayoutBuilder builder{testing::test_fonts()};

    // One line per text, drawn 40 units apart, in `family` with DejaVu Sans behind it.
    std::string document(const std::vector<std::string>& lines, const std::string& family,
                         std::vector<text::Property> properties = {}) {
        Document doc;
        Page& page = doc.begin_page(A4);
        float y = 100;
        for (const auto& line : lines) {
            auto layout = testing::lay_out(builder, line,
                                           {FamilyName::named(family), FamilyName::named("DejaVu Sans")}, 20,
                                           properties);
            EXPECT_TRUE(layout.unresolved().empty()) << line;
            auto drawn = testing::draw_layout(doc, page, layout, 72, y);
            EXPECT_TRUE(drawn.has_value()) << drawn.error().text;
            y += 40;
        }
        doc.finish_page();
        auto bytes = doc.finish();
        EXPECT_TRUE(bytes.has_value()) << bytes.error().text;
        auto path = (folder / "text.pdf").string();
        testing::write_bytes(path, bytes.value_or(""));
        EXPECT_EQ(testing::complaints(folder, path), "");
        return path;
    }

    // pdftotext's lines, without the embedding marks (U+202B, U+202C) it puts around a
    // right-to-left line.
    std::vector<std::string> extracted_lines(const std::string& path) {
        auto r = run_tool(folder, {"/usr/bin/pdftotext", "-enc", "UTF-8", "-nopgbrk", path, "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        for (std::string mark : {"\u202b", "\u202c"})
            for (std::size_t at; (at = r.out.find(mark)) != std::string::npos;)
                r.out.erase(at, mark.size());
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t at; (at = r.out.find('\n', start)) != std::string::npos; start = at + 1)
            if (at > start)
                lines.push_back(r.out.substr(start, at - start));
        return lines;
    }

    // The file with its streams decompressed, one object after another.
    std::string uncompressed(const std::string& path) {
        auto qdf = path + ".qdf";
        EXPECT_EQ(run_tool(folder, {"/usr/bin/qpdf", "--qdf", "--static-id", "--object-streams=disable", path, qdf}).status, 0);
        return testing::read_bytes(qdf);
    }

    // pdffonts' rows: name, type, encoding, emb, sub, uni.
    std::vector<std::vector<std::string>> fonts(const std::string& path) {
        auto r = run_tool(folder, {"/usr/bin/pdffonts", path});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<std::string>> rows;
        std::size_t start = 0;
        int line = 0;
        for (std::size_t at; (at = r.out.find('\n', start)) != std::string::npos; start = at + 1, ++line) {
            if (line < 2)
                continue;
            std::string row = r.out.substr(start, at - start);
            // name, then the type up to the encoding column ("Identity-H"), then yes/no columns
            auto enc = row.find("Identity-H");
            if (enc == std::string::npos) {
                rows.push_back({row});
                continue;
            }
            std::string name = row.substr(0, row.find(' '));
            std::string type = row.substr(name.size(), enc - name.size());
            type.erase(0, type.find_first_not_of(' '));
            type.erase(type.find_last_not_of(' ') + 1);
            std::istringstream rest(row.substr(enc + 10));
            std::string emb, sub, uni;
            rest >> emb >> sub >> uni;
            rows.push_back({name, type, "Identity-H", emb, sub, uni});
        }
        return rows;
    }
};

TEST_F(PdfWriterText, ExtractedTextIsWhatWasDrawn) {
    // Precomposed and decomposed accents, a mark without a precomposed glyph (two glyphs, one
    // cluster), Hebrew and Arabic, and ligatures.
    std::vector<std::string> lines = {
        "Caf\u00e9 and cafe\u0301 side by side",
        "q\u0301 and x\u0323\u0302 carry marks",
        "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
        "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645",
        "The office flow of affine figures",
    };
    for (std::string family : {"Inter", "EB Garamond"}) {
        auto path = document(lines, family);
        EXPECT_EQ(extracted_lines(path), lines) << family;
    }
}

TEST_F(PdfWriterText, TheSameGlyphForTwoTextsKeepsBoth) {
    // "é" and "e + U+0301" shape to one glyph: the first text becomes its mapping, the second
    // comes back through /ActualText.
    std::vector<std::string> lines = {"cafe\u0301 caf\u00e9", "caf\u00e9 cafe\u0301"};
    auto path = document(lines, "Inter");
    EXPECT_EQ(extracted_lines(path), lines);
    EXPECT_GE(count_of(uncompressed(path), "/ActualText"), 2u);
}

TEST_F(PdfWriterText, EveryFontIsAnEmbeddedSubset) {
    auto path = document({"Garamond line", "\u05e9\u05dc\u05d5\u05dd"}, "EB Garamond");
    auto rows = fonts(path);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 6u) << row[0];
        EXPECT_EQ(row[0][6], '+') << row[0];
        EXPECT_EQ(row[3], "yes") << row[0];
        EXPECT_EQ(row[4], "yes") << row[0];
        EXPECT_EQ(row[5], "yes") << row[0];
    }
    EXPECT_EQ(rows[0][0].substr(7), "EBGaramond12-Regular");
    EXPECT_EQ(rows[0][1], "CID Type 0C (OT)");
    EXPECT_EQ(rows[1][0].substr(7), "DejaVuSans");
    EXPECT_EQ(rows[1][1], "CID TrueType");

    auto math = run_tool(folder, {"/usr/bin/pdffonts", document({"Inter and Inconsolata"}, "Inconsolata")});
    EXPECT_NE(math.out.find("CID Type 0C (OT)"), std::string::npos) << math.out;
}

TEST_F(PdfWriterText, SyntheticBoldAndObliqueReachTheContent) {
    // Inconsolata has no bold or italic face: both are synthesised.
    auto layout = testing::lay_out(builder, "Bold slant", {FamilyName::named("Inconsolata")}, 32,
                                   {text::prop::Weight{700}, text::prop::Italic{true}});
    auto runs = testing::shaped_runs(layout, 72, 100);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0].synthesis.embolden);
    ASSERT_GT(runs[0].synthesis.skew, 0);
    Document doc;
    Page& page = doc.begin_page(A4);
    ASSERT_TRUE(testing::draw_layout(doc, page, layout, 72, 100).has_value());
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    auto path = (folder / "synthetic.pdf").string();
    testing::write_bytes(path, *bytes);
    EXPECT_EQ(testing::complaints(folder, path), "");
    std::string plain = uncompressed(path);
    EXPECT_NE(plain.find("2 Tr\n"), std::string::npos);
    EXPECT_NE(plain.find("1 w\n"), std::string::npos);  // size 32 / 32
    double tan = std::tan(double(runs[0].synthesis.skew) * std::numbers::pi / 180.0);
    std::string shear = "1 0 " + detail::number(tan) + " -1 ";
    EXPECT_NE(plain.find(shear), std::string::npos) << shear;
    EXPECT_EQ(extracted_lines(path), std::vector<std::string>{"Bold slant"});
}

// Finite but absurd sizes, slants and places: every number is written within what readers take
// (a 32-bit integer, or a real of a 32-bit float's range) and the file stays sound.
TEST_F(PdfWriterText, ExtremeSizesSlantsAndPlacesStayReadable) {
    auto layout = testing::lay_out(builder, "Far", {FamilyName::named("Inter")}, 20);
    auto runs = testing::shaped_runs(layout, 72, 100);
    ASSERT_EQ(runs.size(), 1u);
    Document doc;
    auto font = doc.embed_font(runs[0].face.data(), runs[0].face.index(), runs[0].variations);
    ASSERT_TRUE(font);
    struct Case {
        float size, skew, x, y;
    } cases[] = {
        {1e30f, 0, 72, 100},
        {3.4e38f, 0, 72, 100},
        {1e-30f, 0, 72, 100},
        {20, 90, 72, 100},    // tan 90° is about 1.6e16
        {20, -90, 72, 100},
        {20, 89.9999f, 72, 100},
        {20, 0, 1e30f, -1e30f},
        {20, 0, 3.4e38f, 3.4e38f},
        {1e30f, 90, -3.4e38f, 1e20f},
    };
    Page& page = doc.begin_page(A4);
    for (const Case& c : cases) {
        std::vector<TextGlyph> glyphs = runs[0].glyphs;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i].x = c.x + float(i) * 10;
            glyphs[i].y = c.y;
        }
        TextRun run{*font, c.size, Color{}, layout.text(), glyphs, true, c.skew};
        ASSERT_TRUE(page.draw_text(run).has_value());
    }
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    auto path = (folder / "extreme.pdf").string();
    testing::write_bytes(path, *bytes);
    auto checked = run_tool(folder, {"/usr/bin/qpdf", "--check", path});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_NE(checked.out.find("No syntax or stream encoding errors found"), std::string::npos) << checked.out;

    // No token of the content is an integer past 32 bits or a real past the float range.
    const std::string plain = uncompressed(path);
    // Only the content stream: the file's ID and the font program are not numbers.
    const std::size_t content = plain.find("BT\n");
    ASSERT_NE(content, std::string::npos);
    const std::size_t content_end = plain.find("endstream", content);
    ASSERT_NE(content_end, std::string::npos);
    for (std::size_t at = content; at < content_end;) {
        const std::size_t start = plain.find_first_of("-0123456789.", at);
        if (start == std::string::npos || start >= content_end)
            break;
        std::size_t end = plain.find_first_not_of("-0123456789.", start);
        if (end == std::string::npos || end > content_end)
            end = content_end;
        const std::string token = plain.substr(start, end - start);
        at = end;
        if (start > 0 && std::string_view("/<F").find(plain[start - 1]) != std::string_view::npos)
            continue;  // inside a name or a hex string
        const double value = std::strtod(token.c_str(), nullptr);
        if (token.find('.') == std::string::npos)
            EXPECT_LE(std::abs(value), 2147483647.0) << token;
        else
            EXPECT_LE(std::abs(value), 3.4e38) << token;
    }
}

TEST(PdfNumbers, HugeNumbersAreClampedRealsAndSmallOnesKeepTheirForm) {
    struct Case {
        double value;
        const char* written;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {2147483647, "2147483647"},
        {-2147483647, "-2147483647"},
        {2147483648, "2147483648.0"},
        {1.6331239353195370e16, "16331239353195370.0"},
        {1e30, "1000000000000000019884624838656.0"},
        {1e300, "339999999999999996123846586046231871488.0"},
        {-1e300, "-339999999999999996123846586046231871488.0"},
        {1e-30, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::number(c.value), c.written) << c.value;
}

}  // namespace
}  // namespace morv::pdf
