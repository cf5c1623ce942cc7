// Importing dropped, chosen and pasted images on real trees: names and links beside a saved
// document, in a custom folder and in the staging folder of an untitled one, the clipboard's
// size limits and buffer check, the written PNG against pngcheck and ImageMagick, and refusals
// that leave nothing behind.
#include "app/assets/destination_detail.hpp"
#include "app/assets/import.hpp"
#include "app/assets/staged.hpp"
#include "app/assets/testing/asset_tree.hpp"
#include "app/images.hpp"
#include "platform/image/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace morv {
namespace {

using namespace asset_testing;

// Every file below `folder`, relative, sorted; none for a missing folder.
std::vector<std::string> files_below(const stdfs::path& folder) {
    // Folders are not listed, so an empty folder and a missing one both give an empty list. A test
    // that cares about the difference has to check existence itself.
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(folder, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory())
            out.push_back(stdfs::relative(it->path(), folder).string());
    // Directory order is unspecified. In byte order '-' comes before '.', which is why the tests
    // expect "Scan-03-2.heic" ahead of "Scan-03.heic".
    std::sort(out.begin(), out.end());
    return out;
}

// Fills every channel, alpha included, with a varying pattern, so that swapped channels or shifted
// rows show up in a comparison. The first pixel is 0, 37, 74, 111 and the second starts at 4 * 37
// + 11 = 159.
clipboard::RgbaImage picture(std::uint32_t width, std::uint32_t height) {
    clipboard::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>((i * 37 + i / 4 * 11) & 0xff);
    return image;
}

// Each test gets a fresh tree with a saved document and an image outside its folder. Neither the
// assets folder nor the staging folder is created here, so tests can tell whether an import made
// them.
class ImageImport : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(docs);
        write_bytes(document, "# notes\n");
        stdfs::create_directories(scan.parent_path());
        write_bytes(scan, "heic bytes");
    }

    // Must stay the first member: the paths below are built from it in declaration order.
    ScratchFolder scratch;
    stdfs::path docs = scratch / "Documents" / "2024";
    stdfs::path document = docs / "notes.md";
    // The space and the upper-case extension are there to be changed: links come out as
    // "Scan-03.heic".
    stdfs::path scan = scratch / "Downloads" / "Scan 03.HEIC";
    stdfs::path staging = staged_images_dir(scratch / "session", 5);
};

TEST_F(ImageImport, ADroppedFileIsCopiedUnderASafeNameAndNeverOverwritten) {
    auto first = import_image_file(scan, document, staging, std::nullopt);
    auto second = import_image_file(scan, document, staging, std::nullopt);
    EXPECT_EQ(first.value_or("?"), "assets/Scan-03.heic");
    EXPECT_EQ(second.value_or("?"), "assets/Scan-03-2.heic");
    EXPECT_EQ(files_below(docs / "assets"), (std::vector<std::string>{"Scan-03-2.heic", "Scan-03.heic"}));
    EXPECT_EQ(read_bytes(docs / "assets" / "Scan-03-2.heic"), "heic bytes");
    EXPECT_EQ(read_bytes(scan), "heic bytes") << "the dropped file is left as it was";
    // The staging path was passed to both imports, so its absence shows that the document took
    // precedence.
    EXPECT_FALSE(stdfs::exists(staging)) << "a saved document does not stage";

    // The format comes from the name: a text file called *.png is copied as it is.
    write_bytes(scratch / "notes.md.png", "just text");
    // Only the last extension counts as the format. The dot left in the stem "notes.md" turns into
    // a dash.
    EXPECT_EQ(import_image_file(scratch / "notes.md.png", document, std::nullopt, std::nullopt).value_or("?"),
              "assets/notes-md.png");
}

TEST_F(ImageImport, AnUntitledDocumentStagesAndLinksAsItWillOnceSaved) {
    // A custom folder is not used for untitled documents.
    auto link = import_image_file(scan, std::nullopt, staging, scratch / "Pictures");
    EXPECT_EQ(link.value_or("?"), "assets/Scan-03.heic");
    // Listing from the session folder also pins the layout that staged_images_dir gives for the
    // number 5.
    EXPECT_EQ(files_below(scratch / "session"), (std::vector<std::string>{"staged-images/5/assets/Scan-03.heic"}));
    EXPECT_FALSE(stdfs::exists(scratch / "Pictures"));
    auto pasted = import_clipboard_image(picture(3, 2), std::nullopt, staging, std::nullopt);
    EXPECT_EQ(pasted.value_or("?"), "assets/clipboard.png");

    EXPECT_EQ(outcome(import_image_file(scan, std::nullopt, std::nullopt, std::nullopt)),
              "invalid_input: Staging directory unavailable");
}

// The document lies in Documents/2024, so the link climbs two folders before going down into
// Pictures/Notes. Neither custom folder exists beforehand, so the import has to create both.
TEST_F(ImageImport, ACustomFolderGetsLinksRelativeToTheDocumentsFolder) {
    const stdfs::path custom = scratch / "Pictures" / "Notes";
    auto link = import_image_file(scan, document, std::nullopt, custom);
    EXPECT_EQ(link.value_or("?"), "../../Pictures/Notes/Scan-03.heic");
    // Python computes the same relative path independently, as a check on the expected text
    // itself.
    EXPECT_EQ(python_relpath(custom / "Scan-03.heic", docs), "../../Pictures/Notes/Scan-03.heic");
    EXPECT_EQ(files_below(custom), std::vector<std::string>{"Scan-03.heic"});
    EXPECT_FALSE(stdfs::exists(docs / "assets"));
}

TEST_F(ImageImport, PastedPicturesAreWrittenAsPngsThatOtherReadersAgreeOn) {
    // Unequal odd sides make a swap of width and height visible.
    const clipboard::RgbaImage image = picture(37, 23);
    auto first = import_clipboard_image(image, document, std::nullopt, std::nullopt);
    // A different size on purpose: had the second paste overwritten the first, the 37 x 23 checks
    // below would fail.
    auto second = import_clipboard_image(picture(2, 2), document, std::nullopt, std::nullopt);
    EXPECT_EQ(first.value_or("?"), "assets/clipboard.png");
    EXPECT_EQ(second.value_or("?"), "assets/clipboard-2.png");

    const stdfs::path written = docs / "assets" / "clipboard.png";
    const ToolRun check = run_tool({"pngcheck", "-v", written.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    // The alpha channel must be kept, not flattened away, even though the picture came from
    // memory.
    EXPECT_NE(check.out.find("37 x 23 image, 32-bit RGB+alpha, non-interlaced"), std::string::npos) << check.out;
    const ToolRun pam = run_tool({std::string(image::testing::CONVERT), written.string(), "pam:-"});
    ASSERT_EQ(pam.status, 0);
    // run_tool drops one trailing line feed, which a PAM's binary samples may end with.
    auto read = image::testing::read_netpbm(pam.out);
    // The first read fails when the dropped byte was really the last sample, so the line feed is
    // put back and the read tried once more.
    if (!read)
        read = image::testing::read_netpbm(pam.out + "\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width, 37u);
    EXPECT_EQ(read->height, 23u);
    // Compares all 37 * 23 * 4 = 3,404 bytes, so colours must survive unchanged under partial
    // alpha too.
    EXPECT_EQ(read->pixels, image.pixels);
}

TEST_F(ImageImport, ClipboardPicturesOutsideTheDecodeLimitsOrWithABadBufferLeaveNothing) {
    // The first case is accepted with 16,384 * 2,048 = 33,554,432 pixels. The next exceeds the
    // side length by one, and 8,192 x 4,097 has allowed sides but 8,192 pixels more than the
    // first. Zero width is refused as a dimension although its empty buffer has the matching
    // length. The last two have good dimensions and a buffer one byte short or long.
    struct Case {
        std::uint32_t width, height;
        std::int64_t extra_bytes;
        const char* expected;
    } cases[] = {
        {16'384, 2'048, 0, "assets/clipboard.png"},
        {16'385, 1, 0, "invalid_data: Image dimensions exceed the decode limit"},
        {8'192, 4'097, 0, "invalid_data: Image dimensions exceed the decode limit"},
        {0, 5, 0, "invalid_data: Image dimensions exceed the decode limit"},
        {4, 4, -1, "invalid_input: Invalid clipboard image buffer"},
        {4, 4, 1, "invalid_input: Invalid clipboard image buffer"},
    };
    for (const Case& c : cases) {
        // The cast of -1 wraps and the unsigned sum wraps back: 4 * 4 * 4 - 1 gives 63.
        const std::size_t size = std::size_t{c.width} * c.height * 4 + static_cast<std::size_t>(c.extra_bytes);
        clipboard::RgbaImage image{c.width, c.height, std::vector<std::uint8_t>(size, 0x80)};
        EXPECT_EQ(outcome(import_clipboard_image(image, document, std::nullopt, std::nullopt),
                          "assets/clipboard.png"),
                  c.expected)
            << c.width << " x " << c.height;
        std::error_code ec;
        if (std::string_view(c.expected).starts_with("assets/")) {
            EXPECT_EQ(files_below(docs / "assets"), std::vector<std::string>{"clipboard.png"});
            // Without the removal the following cases would find this file and their empty listing
            // would fail.
            stdfs::remove(docs / "assets" / "clipboard.png", ec);
        } else {
            // The assets folder may remain from the accepted case. What counts is that no file is
            // in it, not even a partly written one.
            EXPECT_EQ(files_below(docs / "assets"), std::vector<std::string>{}) << c.width << " x " << c.height;
        }
    }
}

TEST_F(ImageImport, RefusedFilesAndExhaustedNamesLeaveNothingBehind) {
    stdfs::create_directories(scratch / "in");
    write_bytes(scratch / "in" / "notes.txt", "text");
    write_bytes(scratch / "in" / "a.png", "png");
    stdfs::create_directories(scratch / "in" / "folder.png");
    // One byte over the limit, beside a file of exactly the limit, to pin both sides of the
    // boundary.
    make_sized(scratch / "in" / "huge.jpg", MAX_IMAGE_FILE_BYTES + 1);
    make_sized(scratch / "in" / "exact.jpg", MAX_IMAGE_FILE_BYTES);
    // Has no writer, so an import that opened it in the ordinary blocking way would hang the test
    // instead of failing.
    make_fifo(scratch / "in" / "pipe.gif");
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"notes.txt", "invalid_input: Unsupported image format"},
        {"missing.png", "other: No such file or directory"},
        {"folder.png", "invalid_data: Image is not a regular file"},
        {"pipe.gif", "invalid_data: Image is not a regular file"},
        {"huge.jpg", "invalid_data: Image exceeds the file size limit"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(import_image_file(scratch / "in" / c.name, document, std::nullopt, std::nullopt)), c.expected)
            << c.name;
        // Stronger than an empty listing: the folder itself must not have been created. This holds
        // only while no import has succeeded, so the accepted file comes after the loop.
        EXPECT_FALSE(stdfs::exists(docs / "assets")) << c.name << ": refused before the destination is chosen";
    }
    EXPECT_EQ(import_image_file(scratch / "in" / "exact.jpg", document, std::nullopt, std::nullopt).value_or("?"),
              "assets/exact.jpg");
    EXPECT_EQ(stdfs::file_size(docs / "assets" / "exact.jpg"), MAX_IMAGE_FILE_BYTES);
    // Clears the large file so that the final listing holds just the two names taken below.
    stdfs::remove(docs / "assets" / "exact.jpg");

    // Every name taken: "a.png" exists and the counter starts past its last value.
    ASSERT_TRUE(import_image_file(scratch / "in" / "a.png", document, std::nullopt, std::nullopt));
    ASSERT_TRUE(import_clipboard_image(picture(1, 1), document, std::nullopt, std::nullopt));
    {
        // Starting one past the last counter leaves no numbered name to try, so the taken plain
        // name is the only attempt. The sum fits because counters are 64 bits wide. The override
        // lasts for this block.
        assets_detail::NameCounterStart exhausted(MAX_ASSET_NAME_COUNTER + 1);
        EXPECT_EQ(outcome(import_image_file(scratch / "in" / "a.png", document, std::nullopt, std::nullopt)),
                  "already_exists: No available image filename");
        EXPECT_EQ(outcome(import_clipboard_image(picture(1, 1), document, std::nullopt, std::nullopt)),
                  "already_exists: No available image filename");
    }
    // Both failed imports must leave the earlier files in place and add none of their own.
    EXPECT_EQ(files_below(docs / "assets"), (std::vector<std::string>{"a.png", "clipboard.png"}));
}

}  // namespace
}  // namespace morv
