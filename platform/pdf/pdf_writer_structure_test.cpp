// The file's structure as outside readers see it: qpdf and Ghostscript accept it, pdfinfo reads
// its pages and information, the cross-reference table points at every object, the same input
// gives the same bytes, and unusable geometry is left out without disturbing what follows.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>

#include <zlib.h>

#include "platform/pdf/detail/objects.hpp"
#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using testing::count_of;
using testing::run_tool;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// GoogleTest builds a new fixture for each test, so every test works in its own folder object and
// can reuse simple file names.
class PdfWriterStructure : public ::testing::Test {
protected:
    testing::ScratchFolder folder;

    std::string save(const std::string& name, const std::string& bytes) {
        auto path = (folder / name).string();
        testing::write_bytes(path, bytes);
        return path;
    }

    // Pass false for `pages` when the document has no page to show, as the marker and
    // empty-document tests do.
    void expect_clean(const std::string& path, bool pages = true) {
        EXPECT_EQ(testing::complaints(folder, path, pages), "");
    }

    // Page 1 rendered at 96 dpi, so that one drawing unit (a view pixel) is one device pixel.
    testing::GreyImage render(const std::string& path) {
        // With -singlefile, pdftoppm adds no page number to the prefix, so the image lands in
        // exactly render.pgm.
        auto prefix = (folder / "render").string();
        auto r = run_tool(folder, {"/usr/bin/pdftoppm", "-r", "96", "-gray", "-singlefile", path, prefix});
        EXPECT_EQ(r.status, 0) << r.err;
        auto image = testing::read_pgm(prefix + ".pgm");
        EXPECT_TRUE(image.has_value());
        // ASSERT macros need a void function, so a missing image is recorded as a failure and an
        // empty one handed back.
        return image.value_or(testing::GreyImage{});
    }
};

// Shared input for the size, cross-reference and determinism tests. It mixes two page sizes,
// fills, a stroke, a curve and a half-transparent colour; changing the title, creator or sizes
// means changing the expected strings below.
std::string two_page_document() {
    Document doc;
    doc.set_metadata("Harbor notes", "Morv");
    Page& a4 = doc.begin_page(A4);
    a4.fill_rect({72, 72, 200, 40}, Color{30, 60, 90});
    a4.stroke(Path().move_to({72, 150}).line_to({400, 150}), Color{200, 0, 0}, 2);
    doc.finish_page();
    Page& letter = doc.begin_page(LETTER);
    letter.fill(Path().move_to({100, 100}).cubic_to({150, 50}, {200, 150}, {250, 100}).close(), Color{0, 120, 0, 128});
    doc.finish_page();
    auto bytes = doc.finish();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

TEST_F(PdfWriterStructure, PagesHaveExactSizesAndTheInformationComesBack) {
    auto path = save("pages.pdf", two_page_document());
    expect_clean(path);
    // The page range makes pdfinfo print one size line for each page instead of a single line for
    // the first.
    auto info = run_tool(folder, {"/usr/bin/pdfinfo", "-f", "1", "-l", "2", path});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Title:           Harbor notes\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Creator:         Morv\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
    // pdfinfo rounds to six significant digits, so the 595.2756 x 841.8898 in the file shows as
    // 595.276 x 841.89. The MediaBox checks below look at the unrounded values.
    EXPECT_NE(info.out.find("Page    1 size:  595.276 x 841.89 pts (A4)\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page    2 size:  612 x 792 pts (letter)\n"), std::string::npos) << info.out;
    std::string bytes = testing::read_bytes(path);
    EXPECT_EQ(count_of(bytes, "/MediaBox[0 0 595.2756 841.8898]"), 1u);
    EXPECT_EQ(count_of(bytes, "/MediaBox[0 0 612 792]"), 1u);
    // Deterministic: no dates, no identifiers.
    EXPECT_EQ(info.out.find("CreationDate"), std::string::npos);
}

TEST_F(PdfWriterStructure, HeaderTrailerAndCrossReferencesAreExact) {
    std::string bytes = two_page_document();
    ASSERT_TRUE(bytes.starts_with("%PDF-1.7\n%"));
    // The header line and the percent sign take bytes 0 to 9. The four bytes after them must be
    // 128 or more, which tells transfer tools that the file is binary; the cast matters where char
    // is signed.
    for (int i = 10; i < 14; ++i)
        EXPECT_GE(static_cast<unsigned char>(bytes[std::size_t(i)]), 128u);
    EXPECT_EQ(count_of(bytes, "%%EOF"), 1u);
    EXPECT_TRUE(bytes.ends_with("%%EOF\n"));

    // Follows the path a reader takes: the last startxref gives the table's offset, the table
    // gives each object's offset. The keyword and its newline are 10 bytes, hence the + 10. If no
    // number can be read, `xref` stays 0 and the next assertion fails on the file header.
    auto start = bytes.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    std::size_t xref = 0;
    std::from_chars(bytes.data() + start + 10, bytes.data() + bytes.size(), xref);
    ASSERT_TRUE(std::string_view(bytes).substr(xref).starts_with("xref\n0 "));
    std::size_t count = 0;
    // Skips the 7 bytes of "xref\n0 " to reach the entry count; the + 1 further down steps over
    // the newline after the count.
    auto at = xref + 7;
    auto [p, ec] = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), count);
    ASSERT_EQ(ec, std::errc{});
    at = std::size_t(p - bytes.data()) + 1;
    // Each entry is exactly 20 bytes: ten offset digits, a space, five generation digits, a space,
    // a letter and a two-byte line end. Entry 0 is the head of the free list.
    EXPECT_EQ(bytes.substr(at, 20), "0000000000 65535 f\r\n");
    for (std::size_t n = 1; n < count; ++n) {
        std::string entry = bytes.substr(at + 20 * n, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << n;
        std::size_t offset = std::stoul(entry.substr(0, 10));
        // The 7 extra characters are " 0 obj\n". For object 12 this compares the 9 bytes "12 0
        // obj\n" at the recorded offset.
        EXPECT_EQ(bytes.substr(offset, std::to_string(n).size() + 7), std::to_string(n) + " 0 obj\n") << n;
    }
    // /Size counts entry 0 too, so it equals the table's count. Root 1 and Info 3 follow from
    // finish() reserving catalog, page tree and information in that order.
    EXPECT_NE(bytes.find("trailer\n<</Size " + std::to_string(count) + "/Root 1 0 R/Info 3 0 R>>"), std::string::npos);
}

TEST_F(PdfWriterStructure, StreamBytesNeverHoldAnotherEndMarker) {
    // Stored (level 0) deflate data keeps its input's bytes, an end marker among them.
    std::string text = "BT ET %%EOF\n%%EOF";
    // compressBound gives the worst-case size. `size` goes in as the capacity and comes back as
    // the length written, to which the buffer is then cut.
    std::string stored(compressBound(uLong(text.size())), '\0');
    uLongf size = uLongf(stored.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stored.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                        uLong(text.size()), 0),
              Z_OK);
    stored.resize(size);
    // Checks the test's own premise: without a raw marker in the compressed bytes, the count below
    // would prove nothing.
    ASSERT_NE(stored.find("%%EOF"), std::string::npos);

    detail::ObjectWriter out;
    // The declarators are initialised left to right, so the numbers are 1 to 5. The dictionaries
    // below spell out 2, 4 and 5 by hand and depend on this order.
    auto catalog = out.reserve(), pages = out.reserve(), info = out.reserve(), flate = out.reserve(),
         plain = out.reserve();
    out.object(catalog, "<</Type/Catalog/Pages 2 0 R/Extra[4 0 R 5 0 R]>>");
    out.object(pages, "<</Type/Pages/Kids[]/Count 0>>");
    out.object(info, "<<>>");
    out.stream(flate, "", "FlateDecode", stored);
    out.stream(plain, "", "", text);
    std::string bytes = std::move(out).finish(catalog, info);
    // The one marker left is the file's own ending, although both streams were given data that
    // contains it.
    EXPECT_EQ(count_of(bytes, "%%EOF"), 1u);
    EXPECT_EQ(count_of(bytes, "/Filter[/ASCIIHexDecode/FlateDecode]"), 1u);
    auto path = save("markers.pdf", bytes);
    expect_clean(path, false);
    // qpdf undoes the filters here, so the comparison shows that the extra hex layer still leads
    // back to the original text.
    auto shown = run_tool(folder, {"/usr/bin/qpdf", "--show-object=4", "--filtered-stream-data", path});
    EXPECT_EQ(shown.out, text);
    shown = run_tool(folder, {"/usr/bin/qpdf", "--show-object=5", "--filtered-stream-data", path});
    EXPECT_EQ(shown.out, text);
}

TEST_F(PdfWriterStructure, SameInputSameBytes) { EXPECT_EQ(two_page_document(), two_page_document()); }

TEST_F(PdfWriterStructure, DocumentWithoutPagesIsStillAFile) {
    Document doc;
    doc.set_metadata("Empty", "Morv");
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    // Readers that show pages have nothing to show; the structure is still sound.
    expect_clean(save("empty.pdf", *bytes), false);
    EXPECT_NE(bytes->find("<</Type/Pages/Kids[]/Count 0>>"), std::string::npos);
}

TEST_F(PdfWriterStructure, UnusableGeometryIsSkippedAndTheRestDrawn) {
    Document doc;
    Page& page = doc.begin_page(A4);
    const Color black{0, 0, 0};
    page.fill_rect({NaN, 10, 10, 10}, black);
    page.fill_rect({10, 10, -5, 10}, black);          // inverted
    page.fill_rect({10, 10, 10, INFINITY}, black);
    page.stroke(Path().move_to({0, 0}).line_to({NaN, 5}), black, 1);
    page.stroke(Path().move_to({0, 0}).line_to({5, 5}), black, NaN);
    page.fill(Path().line_to({5, 5}).line_to({5, 9}).close(), black);  // no current point
    // Both unusable clips are followed by their pops below. A skipped push still has to be matched
    // by its pop, or that pop would undo a graphics state it does not own.
    page.push_clip(Path::rectangle({10, 10, -20, 20}));  // skipped, with its pop
    page.push_clip(Path().move_to({0, 0}).line_to({NaN, 1}).close());
    page.fill_rect({100, 100, 50, 50}, black);  // must not be clipped away
    page.pop_clip();
    page.pop_clip();
    // Nested clips intersect; popping both lifts them.
    page.push_clip(Path::rectangle({200, 200, 100, 100}));
    page.push_clip(Path::rectangle({250, 250, 100, 100}));
    // Covers nearly the whole A4 page in view pixels, so what shows of the grey is decided by the
    // clips alone: the square from 250 to 300 on both axes.
    page.fill_rect({0, 0, 793, 1122}, Color{128, 128, 128});
    page.pop_clip();
    page.pop_clip();
    page.fill_rect({400, 400, 20, 20}, black);
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    auto path = save("geometry.pdf", *bytes);
    expect_clean(path);

    auto qdf = (folder / "geometry-qdf.pdf").string();
    // QDF form has its streams decompressed, so drawing operators can be searched for as plain
    // text.
    ASSERT_EQ(run_tool(folder, {"/usr/bin/qpdf", "--qdf", "--object-streams=disable", path, qdf}).status, 0);
    std::string plain = testing::read_bytes(qdf);
    EXPECT_EQ(plain.find("nan"), std::string::npos);
    EXPECT_EQ(plain.find("inf"), std::string::npos);
    EXPECT_EQ(count_of(plain, " re\n"), 5u);  // three fills, two clips
    EXPECT_EQ(count_of(plain, "W n\n"), 2u);

    auto image = render(path);
    EXPECT_LT(image.at(125, 125), 20);       // the fill after the skipped clips
    EXPECT_GT(image.at(225, 225), 240);      // inside the first clip only
    EXPECT_GT(image.at(325, 325), 240);      // inside the second clip only
    EXPECT_NEAR(image.at(275, 275), 128, 6);  // inside both
    EXPECT_LT(image.at(410, 410), 20);       // after both pops
    // The grey rectangle covers this point as well, so white here means the clips held it back.
    EXPECT_GT(image.at(30, 30), 240);
}

TEST_F(PdfWriterStructure, OpacityAndStrokesRender) {
    Document doc;
    Page& page = doc.begin_page(A4);
    // Alpha 128 is 128/255, about 0.502. Black at that opacity over white leaves 255 * (1 -
    // 0.502), about 127, the value expected below.
    page.fill_rect({100, 100, 100, 100}, Color{0, 0, 0, 128});
    page.fill_rect({300, 100, 100, 100}, Color{0, 0, 0, 255});  // opacity set back
    // A stroke is centred on its path: 8 units wide, the left edge at x = 100 covers 96 to 104,
    // and the sample at (100, 350) falls in its middle.
    page.stroke(Path::rectangle({100, 300, 200, 100}), Color{0, 0, 0}, 8);
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    auto path = save("opacity.pdf", *bytes);
    expect_clean(path);
    auto image = render(path);
    EXPECT_NEAR(image.at(150, 150), 127, 6);
    EXPECT_LT(image.at(350, 150), 10);
    EXPECT_LT(image.at(100, 350), 20);   // on the stroke
    EXPECT_GT(image.at(200, 350), 240);  // strokes have no fill
}

TEST_F(PdfWriterStructure, BrokenReferencesAreErrorsNotFiles) {
    {
        Document doc;
        doc.begin_page(A4);
        doc.finish_page();
        // Page indexes start at 0, so 3 is reported as page 4. The call itself succeeds; the page
        // is checked against the document's pages only in finish().
        EXPECT_TRUE(doc.add_destination("note-1", {3, 0, 0}).has_value());
        auto bytes = doc.finish();
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().text, "a destination names page 4 of 1");
    }
    {
        Document doc;
        doc.begin_page(A4).add_destination_link({10, 10, 10, 10}, "missing");
        doc.finish_page();
        auto bytes = doc.finish();
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().text, "a link names a destination the document does not have");
    }
    {
        Document doc;
        doc.begin_page(A4);
        doc.finish_page();
        // Index 1 would be the second page of a one-page document, so the outline's target fails
        // the same page check as a named destination.
        doc.set_outline({{"Heading", {1, 0, 0}, {}}});
        EXPECT_FALSE(doc.finish().has_value());
    }
    Document doc;
    // Unlike page indexes, names are checked at once: an empty name is refused, and so is a
    // repeated one even when it points elsewhere.
    EXPECT_FALSE(doc.add_destination("", {0, 0, 0}).has_value());
    EXPECT_TRUE(doc.add_destination("a", {0, 0, 0}).has_value());
    EXPECT_FALSE(doc.add_destination("a", {0, 5, 5}).has_value());
}

}  // namespace
}  // namespace morv::pdf
