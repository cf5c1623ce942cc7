// The Word export: media and drawings from real image files, the destination rules on a real
// file system, cancellation at every check, and whole packages read back by tools nobody here
// wrote (unzip, xmllint, pandoc, djpeg, pngcheck, python-docx and LibreOffice).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <regex>

#include "app/docx_export/file/export.hpp"
#include "app/docx_export/media.hpp"
#include "app/docx_export/package.hpp"
#include "app/docx_export/verify.hpp"
#include "core/markdown/read.hpp"
#include "view/layout/fonts.hpp"
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "platform/zip/testing/zip_testing.hpp"
#include "platform/zip/zip.hpp"

namespace morv::docx {
namespace {

namespace stdfs = std::filesystem;
using zip::testing::read_bytes;
using zip::testing::run;
using zip::testing::Said;
using zip::testing::ScratchFolder;
using zip::testing::write_bytes;

// Counts overlapping matches too, since the search resumes one character after each hit: "aa" in
// "aaa" gives 2. The needles in these tests cannot overlap themselves, so there the result is the
// plain number of occurrences.
std::size_t count_of(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Aborts on an encoder error instead of returning an empty string: an empty fixture file would
// make the later tests fail far from the cause, and an ASSERT cannot be used in a function that
// returns a value.
std::string bytes_of(const Result<std::vector<std::uint8_t>>& encoded) {
    if (!encoded)
        std::abort();
    return std::string(encoded->begin(), encoded->end());
}

// Built on the first call and then shared by the requests of all tests in the process, so the
// fonts are set up once and not per case.
std::shared_ptr<const SharedFonts> shared_fonts() {
    static const auto fonts = std::make_shared<const SharedFonts>();
    return fonts;
}

// A folder with notes.md beside the images the cases name.
class WordExport : public ::testing::Test {
protected:
    // The file names and pixel sizes here are what the tests count on: the numbers in their
    // expected names, extents and media counts come from these images.
    void SetUp() override {
        write_bytes(folder_ / "notes.md", "# notes\n");
        // At 4000 x 3000 and without an alpha channel this is the one fixture large enough to be
        // scaled down and stored as JPEG.
        write_bytes(folder_ / "photo.png", bytes_of(image::encode_png(image::testing::test_photo(4000, 3000),
                                                                      {image::PngChannels::Rgb, 0})));
        const std::string small = bytes_of(image::encode_png(image::testing::test_pattern(100, 100, false)));
        write_bytes(folder_ / "small.png", small);
        // The same bytes as small.png under a second name, so a test can tell sharing by content
        // from sharing by path.
        write_bytes(folder_ / "same.png", small);
        write_bytes(folder_ / "wide.png", bytes_of(image::encode_png(image::testing::test_pattern(200, 100, false))));
        write_bytes(folder_ / "icon.jpg", bytes_of(image::encode_jpeg(image::testing::test_photo(16, 16), 90)));
        image::Bitmap clear = image::testing::test_pattern(8, 8, false);
        // Pixels are four bytes with alpha last, so starting at 3 and stepping 8 clears the alpha
        // of every second pixel: bytes 3, 11, 19 belong to pixels 0, 2, 4. The GIF then has both
        // clear and opaque pixels.
        for (std::size_t i = 3; i < clear.pixels.size(); i += 8)
            clear.pixels[i] = 0;
        write_bytes(folder_ / "clear.gif", bytes_of(image::encode_gif(clear)));
    }

    // The paper is left at its default, which the expected extents and the page size read back by
    // python-docx rely on. Neither the destination nor the image files are touched here; they
    // matter only when the request is built or exported.
    DocxExportRequest request(std::string_view markdown, std::string_view name = "out.docx") {
        DocxExportRequest r;
        r.document = parse_markdown(std::string(markdown));
        r.title = "notes.md";
        r.destination = folder_ / name;
        r.source = folder_ / "notes.md";
        r.fonts = shared_fonts();
        return r;
    }

    // The package of a document built with the export's own loader, checked by the verifier.
    std::pair<DocxPackage, DocxPackageSummary> build(std::string_view markdown) {
        // The empty second argument to the build is the stop check, so this path cannot be
        // cancelled. The loader is made from the same request, which gives it the folder of
        // notes.md to resolve relative image names against.
        DocxExportRequest r = request(markdown);
        auto built = build_docx_parts(r, {}, export_image_loader(r));
        if (!built)
            ADD_FAILURE() << built.error().text;
        auto summary = verify_docx_package(built->bytes);
        if (!summary)
            ADD_FAILURE() << summary.error().text;
        // A failed verification is recorded above and an empty summary is handed back, so the size
        // assertions of the calling test still have something to work on.
        return {std::move(*built), summary ? std::move(*summary) : DocxPackageSummary{}};
    }

    // Runs the complete job with a flag that stays clear, including the destination check and the
    // file write that build() leaves out. The result is returned unjudged because many callers
    // expect a refusal.
    Result<DocxExportReport> export_to(const stdfs::path& destination, std::string_view markdown = "Words.\n") {
        DocxExportRequest r = request(markdown);
        r.destination = destination;
        std::atomic<bool> cancel{false};
        return export_docx(std::move(r), cancel);
    }

    // GoogleTest makes a new fixture object for each test, so every test starts with its own
    // folder and no files from another one.
    ScratchFolder folder_;
};

std::vector<std::string> attribute(std::string_view xml, std::string_view element, std::string_view name) {
    return attribute_values(xml, element, name);
}

// The pointer leads into the summary passed in and is good only while that summary lives and its
// media list is unchanged. It is null when no part has the name, so tests assert on it before
// reading the bytes.
const DocxPackageSummary::Media* media_named(const DocxPackageSummary& s, std::string_view name) {
    for (const auto& m : s.media)
        if (m.name == name)
            return &m;
    return nullptr;
}

// The last picture names same.png, so the test covers both repeated use of one path and equal
// content under another path, in blocks of their own as well as inside a line of text.
TEST_F(WordExport, OneImageThreeTimesIsOneMediaPartAndThreeDrawings) {
    auto [package, summary] = build("![a](small.png)\n\n![b](small.png)\n\nText ![c](small.png) and ![d](same.png).\n");
    ASSERT_EQ(summary.media.size(), 1u) << "identical bytes under two names share a part";
    EXPECT_EQ(summary.media[0].name, "word/media/image1.png");
    EXPECT_EQ(package.report.media_parts, 1u);
    // Drawing ids must be unique in the document even when drawings share a picture, so they count
    // drawings and not media parts.
    EXPECT_EQ(attribute(summary.document, "wp:docPr", "id"), (std::vector<std::string>{"1", "2", "3", "4"}));
    std::string rels;
    auto parts = zip::read_zip_package(package.bytes);
    ASSERT_TRUE(parts);
    for (auto& p : *parts)
        if (p.name == "word/_rels/document.xml.rels")
            rels = p.data;
    EXPECT_EQ(count_of(rels, "media/image1.png"), 1u) << rels;
    // Matches the end of the relationship type attribute, which closes with /image and a quote.
    // The target ends in image1.png and is not counted, so this proves one image relationship
    // serves all four drawings.
    EXPECT_EQ(count_of(rels, "/image\""), 1u) << rels;
    EXPECT_TRUE(package.report.warnings.empty());
}

TEST_F(WordExport, EncodingAndPlacementFollowTheImage) {
    // Media numbers follow first use: photo 1, wide 2, small 3, icon 4, clear 5. The counter is
    // shared by both formats, which is why image1.jpg is followed by image2.png. The sixth drawing
    // reuses number 3.
    auto [package, summary] = build("![photo](photo.png)\n\n![](wide.png)\n\n![](small.png)\n\n![](icon.jpg)\n\n![](clear.gif)\n\n"
                                    "Inline ![tall](small.png) here.\n");
    ASSERT_EQ(summary.media.size(), 5u) << "the inline image reuses the small one";
    const auto* photo = media_named(summary, "word/media/image1.jpg");
    ASSERT_NE(photo, nullptr) << "a large opaque PNG is stored as JPEG";
    write_bytes(folder_ / "stored.jpg", photo->bytes);
    // djpeg writes a PNM header whose first 15 bytes are "P6", a newline, "1300 975", a newline
    // and "255". P6 means colour, and 3000 * 1300 / 4000 = 975 shows that the proportions survive
    // the reduction.
    Said header = run({"/bin/sh", "-c", "/usr/bin/djpeg -pnm " + zip::testing::sh_quote((folder_ / "stored.jpg").string()) + " | head -c 15"});
    EXPECT_TRUE(header.text.starts_with("P6\n1300 975\n")) << header.text.substr(0, 15);
    EXPECT_NE(media_named(summary, "word/media/image2.png"), nullptr) << "200 x 100 stays PNG";
    EXPECT_NE(media_named(summary, "word/media/image3.png"), nullptr) << "100 x 100 stays PNG";
    EXPECT_NE(media_named(summary, "word/media/image4.jpg"), nullptr) << "a JPEG icon stays JPEG";
    const auto* gif = media_named(summary, "word/media/image5.png");
    ASSERT_NE(gif, nullptr);
    // Byte 25 of a PNG is the colour type: 8 bytes of signature, 4 of chunk length, 4 of chunk
    // name, 4 each of width and height, and 1 of bit depth come before it.
    EXPECT_EQ(std::uint8_t(gif->bytes[25]), 6) << "colour type RGBA for a transparent GIF";
    EXPECT_EQ(std::uint8_t(media_named(summary, "word/media/image3.png")->bytes[25]), 2) << "RGB when opaque";
    const std::vector<std::string> cx = attribute(summary.document, "wp:extent", "cx");
    const std::vector<std::string> cy = attribute(summary.document, "wp:extent", "cy");
    // Six drawings come from five media parts. The count is asserted first because the lines below
    // index up to 5.
    ASSERT_EQ(cx.size(), 6u);
    // Word measures in EMU, 914400 to the inch, so one pixel at 96 per inch is 9525. A4 is 210 mm
    // or 793.7008 px wide; less 72 px of margin on each side that leaves 649.7008 px, and a wider
    // picture is shrunk to it: 6188400 EMU.
    EXPECT_EQ(cx[0], std::to_string(std::lround(649.7008 * 9525)));
    EXPECT_EQ(cy[0], std::to_string(std::lround(649.7008 * 3000.0 / 4000.0 * 9525)));
    // 200 px is narrower than the text area, so the picture keeps its own size: 200 * 9525 =
    // 1905000. Small pictures are not enlarged.
    EXPECT_EQ(cx[1], std::to_string(200 * 9525));
    EXPECT_EQ(cy[1], std::to_string(100 * 9525));
    // Index 5 is the second use of small.png. It is drawn at a fifth of the size of index 2 from
    // the same media part, because the size belongs to the drawing and not to the part.
    EXPECT_EQ(cy[5], std::to_string(20 * 9525)) << "an inline image 100 px high at scale 1 is 20 px high";
    EXPECT_EQ(cx[5], std::to_string(20 * 9525));
    EXPECT_NE(summary.document.find(R"(<w:pStyle w:val="Caption"/>)"), std::string::npos) << "alt text gives a caption";
}

TEST_F(WordExport, MissingAndRemoteImagesArePlaceholdersWithOneWarningEach) {
    // One missing file is used three times, twice as a block and once inside text, beside one
    // remote address. That separates the number of placeholders from the number of warnings.
    auto [package, summary] = build("![Map](gone/map.png)\n\n![Map](gone/map.png)\n\n![](https://example.com/pic.png)\n\n"
                                    "Inline ![x](gone/map.png).\n");
    EXPECT_TRUE(summary.media.empty());
    EXPECT_EQ(count_of(summary.document, ">Image not available<"), 2u);
    // The alt text still appears under each of the two block placeholders. The remote picture has
    // no alt text and adds nothing to this count.
    EXPECT_EQ(count_of(summary.document, ">Map<"), 2u);
    EXPECT_EQ(count_of(summary.document, ">Remote image not embedded<"), 1u);
    EXPECT_EQ(count_of(summary.document, ">[x]<"), 1u) << "an inline image that is not available is its text";
    // Warnings are kept per source and in order of first use: three uses of gone/map.png give one
    // entry, and the remote address gives the second.
    ASSERT_EQ(package.report.warnings.size(), 2u);
    EXPECT_TRUE(package.report.warnings[0].starts_with("gone/map.png: ")) << package.report.warnings[0];
    EXPECT_TRUE(package.report.warnings[1].starts_with("https://example.com/pic.png: Remote image not in the local cache"))
        << package.report.warnings[1];
}

TEST_F(WordExport, ChartsAndFormulasBecomePictures) {
    const std::string chart = "```chart\ntype: bar\ndata:\n  - { label: A, value: 3 }\n  - { label: B, value: 5 }\n```\n\n";
    // The formula lacks the second argument of \frac, so it goes into the document as a picture; a
    // complete formula is written as Word math instead, as the pandoc check further down shows.
    auto [package, summary] = build(chart + chart + "$$\n\\frac{a}\n$$\n\n```chart\nnot a chart at all\n```\n");
    EXPECT_EQ(package.report.charts, 1u) << "the same chart twice is drawn once";
    const std::vector<std::string> descr = attribute(summary.document, "wp:docPr", "descr");
    // At least three and not exactly three, because only the first three descriptions are read
    // below.
    ASSERT_GE(descr.size(), 3u);
    EXPECT_EQ(descr[0], "Chart");
    EXPECT_EQ(descr[1], "Chart");
    // The picture's description is the formula's source between dollar signs, with the line breaks
    // around it gone, so the text is not lost when the formula cannot be math.
    EXPECT_EQ(descr[2], "$$\\frac{a}$$");
    EXPECT_NE(summary.document.find("not a chart at all"), std::string::npos) << "a chart that fails is code";
    for (const auto& m : summary.media)
        EXPECT_TRUE(m.name.ends_with(".png")) << m.name;
}

TEST_F(WordExport, HostileAltTextIsEscapedInDrawingsAndCaptions) {
    // The byte \x01 may not appear in XML 1.0 even as an escape, unlike the quotes, angle brackets
    // and ampersand, which may once escaped. The space after it ends the hex escape in the C++
    // literal.
    auto [package, summary] = build("![say \"hi\" <b> & \x01 'x'](small.png)\n\n$$\n\\text{\"<&>\"} \\frac{a}\n$$\n");
    ASSERT_EQ(summary.media.size(), 2u);
    const std::vector<std::string> descr = attribute(summary.document, "wp:docPr", "descr");
    ASSERT_EQ(descr.size(), 2u);
    // The attribute values are compared in their raw escaped form, so the entities themselves are
    // visible here.
    EXPECT_TRUE(descr[0].starts_with("say &quot;hi&quot; ")) << descr[0];
    EXPECT_NE(descr[0].find("&amp;"), std::string::npos) << descr[0];
    EXPECT_NE(descr[0].find("&apos;x&apos;"), std::string::npos) << descr[0];
    EXPECT_NE(descr[1].find("&quot;&lt;&amp;&gt;&quot;"), std::string::npos) << descr[1];
    // Parses the whole part, which covers what the searches above do not: the caption text and the
    // control character.
    EXPECT_EQ(xml_part_error(summary.document), std::nullopt);
}

TEST_F(WordExport, TheDestinationTableOnARealFileSystem) {
    const std::string not_word = "The destination already exists and is not a Word document; choose another filename";
    write_bytes(folder_ / "text.docx", "plain text");
    write_bytes(folder_ / "empty.docx", "");
    // A readable ZIP with a content types part but no word/document.xml, so it shows that both
    // names are needed before a file counts as a Word document.
    write_bytes(folder_ / "zip.docx", zip::testing::package_of({{"[Content_Types].xml", "<Types/>"}, {"a.xml", "<a/>"}}));
    stdfs::create_directory(folder_ / "report.docx");
    // The name passes the extension rule and only following the link reveals the source, so this
    // case fails if the comparison is made on path text.
    stdfs::create_symlink(folder_ / "notes.md", folder_ / "link.docx");
    struct Case {
        std::string name;
        std::string error;  // empty: written
    };
    // Names that break two rules fix the order of the checks: notes.md is also the source but is
    // refused for its extension, and link.docx is refused as the source before its content is
    // looked at. The bare .docx has an extension-like name and no stem, and is refused too.
    const std::vector<Case> cases{
        {"upper.DOCX", ""},
        {"mixed.Docx", ""},
        {"old.doc", "Choose a destination ending in .docx"},
        {"long.docxx", "Choose a destination ending in .docx"},
        {".docx", "Choose a destination ending in .docx"},
        {"bare", "Choose a destination ending in .docx"},
        {"text.docx", not_word},
        {"empty.docx", not_word},
        {"zip.docx", not_word},
        {"report.docx", "Choose a regular Word document"},
        {"link.docx", "Choose a destination other than the source document"},
        {"notes.md", "Choose a destination ending in .docx"},
    };
    for (const Case& c : cases) {
        const stdfs::path path = folder_ / c.name;
        // is_regular_file follows links, so for link.docx this reads notes.md and the comparison
        // after the refusal also proves the source was not altered. Directories and absent names
        // give an empty string.
        const std::string before = stdfs::is_regular_file(path) ? read_bytes(path) : std::string();
        auto result = export_to(path);
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error().text;
            EXPECT_TRUE(verify_docx_package(read_bytes(path))) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().text, c.error) << c.name;
            if (stdfs::is_regular_file(path)) {
                EXPECT_EQ(read_bytes(path), before) << c.name << " untouched";
            }
        }
    }
    // The source may itself be a .docx, and the destination spells the same file with an extra "."
    // folder. The content "x" is no package either, so the message also shows that the source rule
    // comes first.
    DocxExportRequest self = request("x\n");
    self.source = folder_ / "self.docx";
    self.destination = folder_ / "." / "self.docx";
    write_bytes(folder_ / "self.docx", "x");
    std::atomic<bool> clear{false};
    auto refused = export_docx(std::move(self), clear);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Choose a destination other than the source document");
}

TEST_F(WordExport, AnExistingPackageIsReplacedWithItsModeAndAnUnreadableOneIsRefused) {
    const stdfs::path path = folder_ / "keep.docx";
    ASSERT_TRUE(export_to(path, "First.\n"));
    // Sets a mode that the second export has to carry over, since replacing a file through a
    // temporary one would otherwise give it the mode of the new file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto second = export_to(path, "Second version.\n");
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(run({"stat", "-c", "%a", path.string()}).text, "640\n");
    EXPECT_NE(verify_docx_package(read_bytes(path))->document.find("Second version."), std::string::npos);
    // Root can read a file of mode 0, so the refusal can be seen only as another user.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(path.c_str(), 0), 0);
        auto refused = export_to(path);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "Could not read the existing Word destination: Permission denied");
    }
    // After two successful writes and possibly one refusal, no temporary file may remain beside
    // the document.
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder_.path()))
        names.push_back(entry.path().filename().string());
    for (const std::string& name : names)
        EXPECT_FALSE(name.starts_with(".morv-tmp")) << name;
}

// Every check of the build in turn says stop: the build ends with the cancel text each time, and
// the export with the flag set before it leaves the destination byte for byte.
TEST_F(WordExport, ACancelAtAnyCheckStopsTheBuildAndLeavesTheDestination) {
    // Each element reaches a different check: the used note, the note without a reference, two
    // pictures, and enough paragraphs to pass block 32.
    std::string markdown = "Text[^n] and ![a](small.png) ![b](icon.jpg).\n\n[^n]: The note.\n\n[^m]: Unused note.\n\n";
    for (int i = 0; i < 40; ++i)
        markdown += "Paragraph " + std::to_string(i) + ".\n\n";
    DocxExportRequest r = request(markdown);
    std::size_t checks = 0;
    // The comma expression counts the call and then answers false, so this first build runs to the
    // end and measures how many times the check is asked.
    auto whole = build_docx_parts(r, [&checks] { return ++checks, false; }, export_image_loader(r));
    ASSERT_TRUE(whole);
    // A lower bound, so further checks can be added to the build without changing the test. The
    // loop below takes its range from the measured count.
    EXPECT_GE(checks, 9u) << "blocks 0 and 32, two pictures twice, the note, the remaining note, the parts, two media";
    for (std::size_t k = 0; k < checks; ++k) {
        std::size_t seen = 0;
        // The first k checks pass and the one numbered k, counting from 0, says stop: with k = 0
        // the first check stops the build, with k = checks - 1 the last one does. Each round gets
        // a fresh loader, so nothing loaded earlier is reused.
        auto built = build_docx_parts(r, [&] { return seen++ >= k; }, export_image_loader(r));
        ASSERT_FALSE(built) << "check " << k;
        EXPECT_EQ(built.error().text, "Word export cancelled") << "check " << k;
    }
    const stdfs::path path = folder_ / "old.docx";
    ASSERT_TRUE(export_to(path, "Old.\n"));
    const std::string before = read_bytes(path);
    DocxExportRequest again = request(markdown);
    again.destination = path;
    // Set before the call, so the export returns at its first check, before the destination is
    // examined or a picture is loaded.
    std::atomic<bool> cancel{true};
    auto result = export_docx(std::move(again), cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "Word export cancelled");
    EXPECT_EQ(run({"cmp", path.string(), (folder_ / "old.docx").string()}).status, 0);
    EXPECT_EQ(read_bytes(path), before);
}

// The helpers that decode and encode ahead of the writer change nothing in the package: the
// same media, names, drawings and warnings, byte for byte, whether they work at the writer's
// side or another, and when the flag stops them before they begin (the writer then does it all).
TEST_F(WordExport, WorkingAheadWritesTheSamePackage) {
    // Pictures stand in blocks, in a line, in table cells and in a footnote, and some repeat, so
    // the writer asks for them in varied order and not simply from top to bottom.
    const std::string markdown =
        "![photo](photo.png)\n\n![Map](gone/map.png)\n\n![](small.png) ![](wide.png)\n\n"
        "| a | b |\n|---|---|\n| ![i](icon.jpg) | ![c](clear.gif) |\n\n"
        "Text[^n] with ![s](same.png) and ![](https://example.com/pic.png).\n\n[^n]: A note ![w](wide.png).\n\n"
        "![again](photo.png)\n";
    for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
        SCOPED_TRACE(paper == PaperSize::A4 ? "A4" : "Letter");
        DocxExportRequest r = request(markdown);
        r.paper = paper;
        // The reference package, built with the plain loader and no helpers. Everything below is
        // compared with it.
        auto alone = build_docx_parts(r, {}, export_image_loader(r));
        ASSERT_TRUE(alone) << alone.error().text;
        ASSERT_EQ(alone->report.warnings.size(), 2u);
        // The remote address is left out on purpose, so the writer must load it itself. unused.png
        // does not exist and is not in the document: a helper's failure on it must not turn into a
        // warning.
        const std::vector<std::string> sources{"photo.png", "gone/map.png", "small.png", "wide.png",
                                               "icon.jpg",  "clear.gif",    "same.png",  "unused.png"};
        for (bool stopped : {false, true}) {
            // One of the two sides does not belong to the paper. The loader then ignores what the
            // helpers made and loads again at the side the writer asks for.
            for (std::uint32_t side : {DOCX_IMAGE_SIDE_A4, DOCX_IMAGE_SIDE_LETTER}) {
                SCOPED_TRACE(::testing::Message() << (stopped ? "helpers stopped, " : "") << "side " << side);
                // Only the helpers see this flag. The build gets an empty check, so with the flag
                // set it still completes and does the helpers' share itself.
                std::atomic<bool> cancel{stopped};
                auto ahead = build_docx_parts(r, {}, work_ahead_loader(r, sources, side, cancel));
                ASSERT_TRUE(ahead) << ahead.error().text;
                EXPECT_EQ(ahead->report.warnings, alone->report.warnings);
                EXPECT_EQ(ahead->report.media_parts, alone->report.media_parts);
                // Compared inside EXPECT_TRUE so that a difference does not print two whole
                // packages.
                EXPECT_TRUE(ahead->bytes == alone->bytes);
            }
        }
    }
}

// A package past what ZIP can hold (the limit lowered so that a photograph passes it) is refused
// with the writer's text: a new destination is not created, an existing one keeps its bytes and
// mode, and no temporary stays behind.
TEST_F(WordExport, APackageTooLargeForZipIsRefusedAndNothingIsWritten) {
    const stdfs::path old_path = folder_ / "old.docx";
    ASSERT_TRUE(export_to(old_path, "Old.\n"));
    ASSERT_EQ(::chmod(old_path.c_str(), 0640), 0);
    const std::string before = read_bytes(old_path);
    write_bytes(folder_ / "copy.docx", before);
    // The limit is set relative to a package really written: 20'000 bytes of room lets another
    // small document through, while the stored photograph exceeds it.
    const std::size_t small_package = before.size();
    struct Limit {
        explicit Limit(std::uint64_t bytes) { zip::set_package_size_limit(bytes); }
        // Runs even when an ASSERT leaves the test early. Without it the low limit would stay set
        // for the tests that follow in the same process.
        ~Limit() { zip::set_package_size_limit(0); }
    } limit(small_package + 20'000);
    // Shows that the refusals below come from the size and not from the lowered limit blocking
    // every export.
    ASSERT_TRUE(export_to(folder_ / "fits.docx", "Old.\n")) << "a package below the limit is written";
    for (const stdfs::path& path : {folder_ / "new.docx", old_path}) {
        SCOPED_TRACE(path.filename().string());
        auto refused = export_to(path, "# Photo\n\n![photo](photo.png)\n");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "The Word document is too large for a ZIP package");
    }
    EXPECT_FALSE(stdfs::exists(folder_ / "new.docx"));
    EXPECT_EQ(run({"cmp", old_path.string(), (folder_ / "copy.docx").string()}).status, 0);
    EXPECT_EQ(run({"stat", "-c", "%a", old_path.string()}).text, "640\n");
    for (const auto& entry : stdfs::directory_iterator(folder_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".morv-tmp")) << entry.path();
}

TEST_F(WordExport, PartsPresentOnlyWhenUsedAndTheFirstThreeRelationships) {
    DocxExportRequest plain = request("Just words.\n");
    // No loader is passed, which is enough for a document without pictures.
    auto bare = build_docx_parts(plain, {});
    ASSERT_TRUE(bare);
    auto parts = zip::read_zip_package(bare->bytes);
    ASSERT_TRUE(parts);
    for (const auto& p : *parts) {
        EXPECT_NE(p.name, "word/footnotes.xml");
        EXPECT_NE(p.name, "word/footer1.xml");
        // The content types part must not declare a footnotes part that the package does not hold.
        if (p.name == "[Content_Types].xml") {
            EXPECT_EQ(p.data.find("footnotes"), std::string::npos);
        }
        // Styles, numbering and settings have the fixed ids rId1 to rId3 even in a document
        // without lists, so ids for links, pictures and notes must start after them.
        if (p.name == "word/_rels/document.xml.rels") {
            EXPECT_NE(p.data.find(R"(Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles")"), std::string::npos);
            EXPECT_NE(p.data.find(R"(Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering")"), std::string::npos);
            EXPECT_NE(p.data.find(R"(Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings")"), std::string::npos);
        }
    }
    DocxExportRequest widths = request("| a | b |\n|---|---|\n| 1 | 2 |\n\n| c | d |\n|---|---|\n| 3 | 4 |\n");
    // Each entry holds a table's ordinal, its column count and the column weights. The first
    // claims 3 columns for a table with 2 and is dropped; the second gives table 1 the ratio 1 to
    // 3.
    widths.table_widths = {{0, 3, {1, 1, 1}}, {1, 2, {1, 3}}};
    auto built = build_docx_parts(widths, {});
    ASSERT_TRUE(built);
    auto summary = verify_docx_package(built->bytes);
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->table_grids.size(), 2u);
    ASSERT_EQ(summary->table_grids[1].size(), 2u);
    // 2.9 and not 3 leaves room for rounding the widths to whole units. Dropping the first entry
    // must not shift the second one onto table 0.
    EXPECT_GT(summary->table_grids[1][1], 2.9 * double(summary->table_grids[1][0])) << "the second table keeps its ordinal";
    // The first table again with no widths supplied, to get the grid the export computes by
    // itself.
    DocxExportRequest computed = request("| a | b |\n|---|---|\n| 1 | 2 |\n");
    auto plain_grid = verify_docx_package(build_docx_parts(computed, {})->bytes);
    ASSERT_TRUE(plain_grid);
    EXPECT_EQ(summary->table_grids[0], plain_grid->table_grids[0]) << "a count that does not fit is ignored";
}

// One rich document read back by every tool.
constexpr std::string_view RICH = R"(# Field notes

Intro with a [web link](https://example.com/a?b=1&c=2) and a note[^n].

## Lists

- first item
- second item

### Table

| Name | Value |
|------|-------|
| alpha | 1 |
| beta | 2 |

$$
x^2 + y^2
$$

![Map of the site](photo.png)

![Icon](icon.jpg)

```chart
type: line
title: "Growth"
data:
  - { label: A, value: 1 }
  - { label: B, value: 4 }
```

Closing words.

[^n]: The footnote text.
)";

TEST_F(WordExport, ToolsNobodyHereWroteReadThePackage) {
    DocxExportRequest r = request(RICH, "rich.docx");
    // Page numbers bring in the footer part, whose fields are looked for in the python-docx output
    // below.
    r.page_numbers = true;
    std::atomic<bool> cancel{false};
    auto report = export_docx(std::move(r), cancel);
    ASSERT_TRUE(report) << report.error().text;
    const std::string path = (folder_ / "rich.docx").string();
    const std::string bytes = read_bytes(path);
    // The reported size is that of the finished file on disk.
    EXPECT_EQ(report->bytes, bytes.size());
    EXPECT_EQ(report->footnotes, 1u);
    EXPECT_EQ(report->charts, 1u);
    ASSERT_TRUE(verify_docx_package(bytes));

    // The -t option unpacks every entry and compares its checksum without writing files.
    Said unzip = run({"/usr/bin/unzip", "-t", path});
    EXPECT_EQ(unzip.status, 0) << unzip.text;
    EXPECT_NE(unzip.text.find("No errors detected"), std::string::npos) << unzip.text;
    auto parts = zip::read_zip_package(bytes);
    ASSERT_TRUE(parts);
    for (const auto& p : *parts) {
        // Media parts are binary. All the others, the relationship files included, must be
        // well-formed XML.
        if (p.name.starts_with("word/media/"))
            continue;
        write_bytes(folder_ / "part.xml", p.data);
        Said lint = run({"/usr/bin/xmllint", "--noout", (folder_ / "part.xml").string()});
        EXPECT_EQ(lint.status, 0) << p.name << ": " << lint.text;
    }

    Said json = run({"/usr/bin/pandoc", "-f", "docx", "-t", "json", path});
    ASSERT_EQ(json.status, 0) << json.text;
    // "Math" shows that the complete formula is real Word math and not a picture. The address must
    // come back with a plain &, although it is escaped in the XML.
    for (std::string_view want : {R"("t":"Note")", R"("t":"Table")", R"("t":"Math")", R"("t":"Image")",
                                  R"("https://example.com/a?b=1&c=2")"})
        EXPECT_NE(json.text.find(want), std::string::npos) << want;
    Said media = run({"/usr/bin/pandoc", "-f", "docx", "-t", "markdown", "--extract-media", (folder_ / "x").string(), path});
    ASSERT_EQ(media.status, 0) << media.text;
    std::size_t jpegs = 0, pngs = 0;
    // Searched recursively because pandoc puts the extracted files in a folder of its own below
    // the given one.
    for (const auto& entry : stdfs::recursive_directory_iterator(folder_ / "x")) {
        const std::string file = entry.path().string();
        if (file.ends_with(".jpg")) {
            ++jpegs;
            Said djpeg = run({"/bin/sh", "-c", "/usr/bin/djpeg " + zip::testing::sh_quote(file) + " >/dev/null"});
            EXPECT_EQ(djpeg.status, 0) << file << ": " << djpeg.text;
        } else if (file.ends_with(".png")) {
            ++pngs;
            Said check = run({"/usr/bin/pngcheck", file});
            EXPECT_EQ(check.status, 0) << check.text;
        }
    }
    // The photograph, stored as JPEG, and the icon, which was one already. The formula adds no
    // picture.
    EXPECT_EQ(jpegs, 2u);
    EXPECT_EQ(pngs, 1u) << "the chart";

    // python-docx gives lengths in EMU, and 635 EMU make one twip (914400 / 1440), so the printed
    // numbers are the twips stored in the file.
    Said py = zip::testing::python(R"(
import sys, docx
d = docx.Document(sys.argv[1])
s = d.sections[0]
print(s.page_width.twips if hasattr(s.page_width, 'twips') else s.page_width // 635, s.page_height // 635,
      s.left_margin // 635, s.right_margin // 635, s.top_margin // 635, s.bottom_margin // 635)
print([p.style.name for p in d.paragraphs if p.style.name.startswith('Heading')])
print(d.core_properties.title)
print(s.footer._element.xml)
)", {path});
    ASSERT_EQ(py.status, 0) << py.text;
    // A4 in twips, 11906 by 16838, with margins of 1080, which is three quarters of an inch.
    EXPECT_NE(py.text.find("11906 16838 1080 1080 1080 1080"), std::string::npos) << py.text;
    EXPECT_NE(py.text.find("['Heading 1', 'Heading 2', 'Heading 3']"), std::string::npos) << py.text;
    // The request's title is notes.md; the document property drops the extension. The line breaks
    // on both sides make this match the whole printed line.
    EXPECT_NE(py.text.find("\nnotes\n"), std::string::npos) << py.text;
    // The spaces matter: without them NUMPAGES would satisfy the search for PAGE.
    EXPECT_NE(py.text.find(" PAGE "), std::string::npos) << py.text;
    EXPECT_NE(py.text.find(" NUMPAGES "), std::string::npos) << py.text;

    // A profile of its own keeps LibreOffice away from the user's settings and from an instance
    // already running on the default profile.
    const std::string profile = "file://" + (folder_ / "profile").string();
    Said office = run({"/usr/bin/soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                       "--outdir", (folder_ / "pdf").string(), path});
    ASSERT_EQ(office.status, 0) << office.text;
    // The PDF itself is checked for, since an exit status of 0 does not prove that a file was
    // converted.
    ASSERT_TRUE(stdfs::exists(folder_ / "pdf" / "rich.pdf")) << office.text;
    Said text = run({"/usr/bin/pdftotext", (folder_ / "pdf" / "rich.pdf").string(), "-"});
    ASSERT_EQ(text.status, 0) << text.text;
    // Each search starts where the last word was found, so the words must appear in reading order.
    // The footnote comes before the closing words because it is printed at the foot of the page
    // that refers to it.
    std::size_t at = 0;
    for (std::string_view word : {"Field notes", "Intro with a", "Lists", "first item", "second item", "Table", "alpha",
                                  "beta", "Map of the site", "The footnote text", "Closing words"}) {
        const std::size_t found = text.text.find(word, at);
        EXPECT_NE(found, std::string::npos) << word << "\n" << text.text;
        // A word that is not found leaves the position alone, so one failure does not make the
        // following words fail too.
        if (found != std::string::npos)
            at = found;
    }
}

}  // namespace
}  // namespace morv::docx
