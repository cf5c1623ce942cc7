// Images: a DCT and a Flate image with its soft mask, as pdfimages lists them and as they render,
// and pixel data that does not fit its size refused.
#include <gtest/gtest.h>

#include <vector>

#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using testing::run_tool;

// Grey level `level` everywhere, in RGB.
std::vector<std::uint8_t> flat(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
    return std::vector<std::uint8_t>(std::size_t(width) * height * 3, level);
}

class PdfWriterImages : public ::testing::Test {
protected:
    testing::ScratchFolder folder;
};

TEST_F(PdfWriterImages, JpegAndMaskedFlateImagesAreListedAndDrawn) {
    Document doc;
    auto photo_pixels = flat(64, 48, 90);
    auto photo = doc.add_image({64, 48, photo_pixels, {}}, ImageEncoding::Jpeg, 93);
    ASSERT_TRUE(photo.has_value()) << photo.error().text;

    // The left half opaque light grey, the right half transparent.
    auto badge_pixels = flat(40, 20, 200);
    std::vector<std::uint8_t> alpha(40 * 20, 255);
    for (std::uint32_t y = 0; y < 20; ++y)
        for (std::uint32_t x = 20; x < 40; ++x)
            alpha[y * 40 + x] = 0;
    auto badge = doc.add_image({40, 20, badge_pixels, alpha}, ImageEncoding::Flate);
    ASSERT_TRUE(badge.has_value()) << badge.error().text;
    auto unused = doc.add_image({2, 2, flat(2, 2, 0), {}}, ImageEncoding::Flate);
    ASSERT_TRUE(unused.has_value());

    Page& page = doc.begin_page(A4);
    page.draw_image(*photo, {100, 100, 128, 96});
    page.fill_rect({300, 100, 160, 80}, Color{0, 0, 0});
    page.draw_image(*badge, {300, 100, 160, 80});
    page.draw_image(*badge, {100, 300, -5, 10});  // inverted: not drawn
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    auto path = (folder / "images.pdf").string();
    testing::write_bytes(path, *bytes);

    EXPECT_EQ(testing::complaints(folder, path), "");
    auto list = run_tool(folder, {"/usr/bin/pdfimages", "-list", path});
    ASSERT_EQ(list.status, 0) << list.err;
    // page num type width height color comp bpc enc interp ...
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(list.out);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2)
            continue;
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w && row.size() < 10;)
            row.push_back(w);
        rows.push_back(row);
    }
    using Row = std::vector<std::string>;
    ASSERT_EQ(rows.size(), 3u) << list.out;  // the unused image is not written
    EXPECT_EQ(rows[0], (Row{"1", "0", "image", "64", "48", "rgb", "3", "8", "jpeg", "yes"}));
    EXPECT_EQ(rows[1], (Row{"1", "1", "image", "40", "20", "rgb", "3", "8", "image", "yes"}));
    EXPECT_EQ(rows[2], (Row{"1", "2", "smask", "40", "20", "gray", "1", "8", "image", "yes"}));
    EXPECT_EQ(testing::count_of(*bytes, "/Subtype/Image"), 3u);
    EXPECT_EQ(testing::count_of(*bytes, "/Filter/DCTDecode"), 1u);

    auto prefix = (folder / "images").string();
    ASSERT_EQ(run_tool(folder, {"/usr/bin/pdftoppm", "-r", "96", "-gray", "-singlefile", path, prefix}).status, 0);
    auto image = testing::read_pgm(prefix + ".pgm");
    ASSERT_TRUE(image.has_value());
    EXPECT_NEAR(image->at(164, 148), 90, 4);   // the photo, stretched
    EXPECT_GT(image->at(90, 148), 250);        // outside it
    EXPECT_NEAR(image->at(340, 140), 200, 3);  // the badge's opaque half
    EXPECT_LT(image->at(420, 140), 5);         // its transparent half shows the black behind
    EXPECT_GT(image->at(102, 305), 250);
}

TEST_F(PdfWriterImages, PixelsThatDoNotFitTheSizeAreRefused) {
    Document doc;
    auto pixels = flat(4, 4, 0);
    std::vector<std::uint8_t> alpha(15, 0);
    EXPECT_FALSE(doc.add_image({5, 4, pixels, {}}, ImageEncoding::Flate).has_value());
    EXPECT_FALSE(doc.add_image({4, 4, pixels, alpha}, ImageEncoding::Flate).has_value());
    EXPECT_FALSE(doc.add_image({0, 0, {}, {}}, ImageEncoding::Jpeg).has_value());
    EXPECT_FALSE(doc.add_image({0x10000, 1, flat(0x10000, 1, 0), {}}, ImageEncoding::Jpeg).has_value());
    EXPECT_TRUE(doc.add_image({4, 4, pixels, {}}, ImageEncoding::Jpeg).has_value());
}

}  // namespace
}  // namespace morv::pdf
