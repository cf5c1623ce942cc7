// A whole export of a fixture document judged by tools nobody on the project wrote: qpdf, the
// poppler utilities and pypdf. The fixture has headings at levels 1, 3, 2, a footnote referenced
// twice, links that wrap and links of refused schemes, a table across pages, a PNG with alpha, a
// large JPEG, GIF, WebP and JPEG XL images, inline and display math, a missing image used twice
// and a remote image that is not cached.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <sstream>

#include "app/image_fixtures.hpp"
#include "app/pdf_export/testing/pdf_export_testing.hpp"
#include "platform/image/image.hpp"
#include "view/export/walker.hpp"

namespace morv {
namespace {

using namespace pdf_export_testing;
namespace stdfs = std::filesystem;

// Exports the fixture document once for the whole suite, and each test then reads the resulting
// out.pdf or the summary of that run. Most tests run an outside tool through `tool`, which expects
// exit status 0, and pick its printed text apart with regular expressions or by columns. One test
// also builds the export layout anew and compares the start of each page with it. The expected
// counts of links, images, warnings and rows come from the fixture text and pictures, so a change
// there has to be carried into the tests.
std::string source_root() { return stdfs::path(MORV_TESTDATA).parent_path().string(); }

// Red grows to the right, green grows downwards, and blue is noise from 0 to 63. With `alpha` the
// opacity follows x: at a width of 64 it runs from 0 in the first column to 63 × 255 / 64 = 251 in
// the last, so no pixel is fully opaque. Without it each pixel has 255.
std::vector<std::uint8_t> rgba_picture(std::uint32_t w, std::uint32_t h, bool alpha) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // A fixed start and unsigned arithmetic that wraps at 32 bits give the same noise on
            // each run.
            seed = seed * 1103515245u + 12345u;
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = std::uint8_t(x * 255 / w);
            p[1] = std::uint8_t(y * 255 / h);
            p[2] = std::uint8_t((seed >> 16) & 0x3f);
            p[3] = alpha ? std::uint8_t(x * 255 / w) : 255;
        }
    return px;
}

void write_file(const stdfs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_bytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string fixture_markdown() {
    std::string md = "# Field notes\n\nThe survey began at dawn.[^tide] A second look came later.[^tide]\n\n";
    // The label is long enough to wrap, which the link test needs to see two areas for one URL.
    // The upper-case TEL and HTTPS check that schemes are matched in any case, while javascript
    // and file must not become links.
    md += "### Equipment\n\nSee [the very long harbour authority page about the tides, moorings and the "
          "weekly schedule of the ferries across the bay](https://example.com/harbour/tides) and "
          "[mail us](mailto:notes@example.com), [CALL](TEL:+15551234), [unsafe](javascript:alert(1)), "
          "[local](file:///etc/passwd) and [secure](HTTPS://example.org/a).\n\n";
    md += "Inline math $a^2 + b^2 = c^2$ sits in the text.\n\n$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\n";
    md += "![alpha](alpha.png)\n\n![photo](photo.jpg)\n\n![gif](fixture.gif)\n\n![webp](fixture.webp)\n\n"
          "![jxl](fixture.jxl)\n\n![gone](missing.png)\n\nAgain ![gone](missing.png) inline.\n\n"
          "![remote](https://images.example.com/remote.png)\n\n";
    md += "## Measurements\n\n| Station | Depth | Note |\n|---|---|---|\n";
    // Ninety rows make the table cross pages. Each row has its own "reading N", so a row lost at a
    // page break can be named.
    for (int i = 1; i <= 90; ++i)
        md += fmt::format("| S{} | {} m | reading {} |\n", i, i * 3, i);
    md += "\nClosing paragraph after the table.\n\n[^tide]: The tide was low at six.\n";
    return md;
}

// The shared state is static because GoogleTest makes a new fixture object for each test, while
// the export should run once.
class PdfExportFile : public ::testing::Test {
protected:
    // A failing ASSERT returns from here early and leaves summary_ null. The images are written
    // before the export, which finds them by the relative names in the Markdown because notes.md
    // in the same folder is given as its source.
    static void SetUpTestSuite() {
        folder_ = new ScratchFolder;
        const stdfs::path dir = folder_->path();
        ASSERT_TRUE(write_image_fixtures(dir));
        auto png = image::encode_png(image::PixelView(64, 48, rgba_picture(64, 48, true)));
        ASSERT_TRUE(png);
        write_file(dir / "alpha.png", *png);
        // Decoded, the photo takes 900 × 600 × 4 = 2,160,000 bytes of RGBA, well above
        // PDF_JPEG_MIN_BYTES (524,288), so it is expected to be embedded as a JPEG.
        auto jpeg = image::encode_jpeg(image::PixelView(900, 600, rgba_picture(900, 600, false)), 90);
        ASSERT_TRUE(jpeg);
        write_file(dir / "photo.jpg", *jpeg);
        write_bytes(dir / "notes.md", fixture_markdown());

        ExportRequest request = request_for(fixture_markdown(), dir / "out.pdf", dir / "notes.md");
        std::atomic<bool> cancel{false};
        auto result = run_pdf_export(std::move(request), cancel);
        ASSERT_TRUE(result) << result.error().text;
        summary_ = new PdfExportSummary(*result);
    }
    static void TearDownTestSuite() {
        // Set MORV_KEEP_PDF to a path to keep the exported file for inspection. The copy has to
        // come before the scratch folder is deleted.
        if (const char* keep = std::getenv("MORV_KEEP_PDF"))
            stdfs::copy_file(folder_->path() / "out.pdf", keep, stdfs::copy_options::overwrite_existing);
        delete summary_;
        delete folder_;
    }
    // Fails each test when the shared export did not finish, before its body uses the null
    // summary_.
    void SetUp() override { ASSERT_TRUE(summary_); }

    static std::string pdf() { return (folder_->path() / "out.pdf").string(); }
    // Uses EXPECT because ASSERT needs a function that returns void. A failed tool is therefore
    // recorded with its error output, and the caller goes on with whatever was printed.
    static std::string tool(std::vector<std::string> argv) {
        auto r = run_tool(*folder_, std::move(argv));
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    static ScratchFolder* folder_;
    static PdfExportSummary* summary_;
};
ScratchFolder* PdfExportFile::folder_ = nullptr;
PdfExportSummary* PdfExportFile::summary_ = nullptr;

TEST_F(PdfExportFile, QpdfAndGhostscriptFindNothingWrong) {
    EXPECT_EQ(pdf::testing::complaints(*folder_, pdf()), "");
}

TEST_F(PdfExportFile, PdfinfoShowsTitleCreatorPagesAndA4) {
    const std::string info = tool({"/usr/bin/pdfinfo", pdf()});
    // The title may be the first line of the output, where no newline stands before it, so the
    // pattern has one alternative for each position.
    EXPECT_TRUE(std::regex_search(info, std::regex("\nTitle: +Field notes\n|^Title: +Field notes\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nCreator: +Morv\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex(fmt::format("\nPages: +{}\n", summary_->pages)))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +595.276 x 841.89 pts \\(A4\\)"))) << info;
    EXPECT_GE(summary_->pages, 3u);
}

TEST_F(PdfExportFile, EveryFontIsAnEmbeddedSubsetAndTheMathFaceIsAmongThem) {
    const std::string fonts = tool({"/usr/bin/pdffonts", pdf()});
    std::istringstream lines(fonts);
    std::string line;
    int rows = 0;
    bool math = false;
    // The first two lines are the column names and the dashes under them.
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        ++rows;
        // name type encoding emb sub uni object ID: the subset tag is six capitals and "+".
        EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+"))) << line;
        // Anchored at the end of the line because the name and type columns can hold spaces. The
        // three "yes" are the emb, sub and uni columns, followed by the object number and
        // generation 0.
        EXPECT_TRUE(std::regex_search(line, std::regex(" yes +yes +yes +\\d+ +0 *$"))) << line;
        math = math || line.find("STIX") != std::string::npos;
    }
    EXPECT_GE(rows, 2);
    EXPECT_TRUE(math) << fonts;
}

TEST_F(PdfExportFile, TheTextHoldsTheBodyTheFootnoteAndThePageLabels) {
    const std::string text = tool({"/usr/bin/pdftotext", "-layout", pdf(), "-"});
    for (const char* expected : {"Field notes", "The survey began at dawn.", "Equipment", "Measurements",
                                 "The tide was low at six.", "Closing paragraph after the table."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // Accepts "2 / 5" as well as "2/5". The word boundaries keep the label of page 1 from being
    // found inside "11/12".
    for (std::size_t page = 1; page <= summary_->pages; ++page)
        EXPECT_TRUE(std::regex_search(text, std::regex(fmt::format("\\b{} ?/ ?{}\\b", page, summary_->pages)))) << page;
    // Without the boundary, "reading 9" would also be found in "reading 90".
    for (int row = 1; row <= 90; ++row)
        EXPECT_TRUE(std::regex_search(text, std::regex(fmt::format("reading {}\\b", row)))) << row;
}

// The first text of each page is the text the export layout starts that page with.
TEST_F(PdfExportFile, EachPageStartsWhereTheExportLayoutStartsIt) {
    // The same layout with the images at the sizes they decode to.
    ExportHooks hooks;
    // The sizes have to equal those the export decodes, since image heights move the page breaks.
    // The missing and the remote image get no size.
    hooks.images = [](std::string_view source, std::uint32_t) -> std::optional<ImageSize> {
        if (source == "alpha.png")
            return ImageSize{64, 48};
        if (source == "photo.jpg")
            return ImageSize{900, 600};
        if (source.starts_with("fixture."))
            return ImageSize{FIXTURE_WIDTH, FIXTURE_HEIGHT};
        return std::nullopt;
    };
    auto layout = build_export_layout(std::make_shared<const Document>(parse_markdown(fixture_markdown())),
                                      *shared_fonts(), pagination::PageSetup{}, ExportStyle{}, {}, hooks);
    ASSERT_TRUE(layout);
    // Checked before the loop, which uses one index for the layout's pages and the PDF's.
    ASSERT_EQ(layout->pages().size(), summary_->pages);
    for (std::size_t page = 0; page < summary_->pages; ++page) {
        // A sink that keeps the first glyph run with any glyphs and ignores what follows. The
        // glyphs' start and end are offsets into the run's text, so the slice from the first start
        // to the last end is the part drawn on this line, not the whole text.
        struct FirstText {
            std::string text;
            void operator()(const ExportPrimitive& p) {
                const auto* run = std::get_if<GlyphRun>(&p);
                if (!text.empty() || !run || run->glyphs.empty())
                    return;
                text = std::string(run->text.substr(run->glyphs.front().start,
                                                    run->glyphs.back().end - run->glyphs.front().start));
            }
        } first;
        ASSERT_TRUE(paint_export_page(*layout, page, false, first));
        // The layout counts pages from 0 and pdftotext from 1, so index 0 is read with "-f 1 -l
        // 1".
        std::string page_text = tool({"/usr/bin/pdftotext", "-f", std::to_string(page + 1), "-l",
                                      std::to_string(page + 1), pdf(), "-"});
        page_text.erase(0, page_text.find_first_not_of(" \n"));
        std::string expected = first.text;
        expected.erase(0, expected.find_first_not_of(' '));
        // Any text starts with an empty string, so an empty expectation would let the comparison
        // below pass without checking anything.
        ASSERT_FALSE(expected.empty()) << page;
        EXPECT_TRUE(page_text.starts_with(expected)) << "page " << page + 1 << ": '" << expected << "' vs '"
                                                     << page_text.substr(0, 80) << "'";
    }
}

TEST_F(PdfExportFile, PypdfFindsTheOutlineTheAllowedLinksAndEveryFootnoteDestination) {
    const std::string said =
        tool({"/usr/bin/python3", source_root() + "/app/pdf_export/testing/check_pdf.py", pdf()});
    // The headings have levels 1, 3 and 2, yet Equipment and Measurements both sit one step below
    // Field notes: the skipped level adds no step of its own.
    EXPECT_NE(said.find("outline:Field notes\noutline:  Equipment\noutline:  Measurements\n"), std::string::npos)
        << said;
    std::istringstream lines(said);
    std::string line;
    std::vector<std::string> uris;
    int dests = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("uri:"))
            uris.push_back(line.substr(4));
        if (line.starts_with("dest:")) {
            ++dests;
            EXPECT_EQ(line, "dest:known");
        }
    }
    // Two references forward, one note back to its first reference.
    EXPECT_EQ(dests, 3) << said;
    // Without a URL the loop below would check nothing and still pass.
    ASSERT_FALSE(uris.empty());
    int harbour = 0;
    for (const std::string& uri : uris) {
        EXPECT_TRUE(std::regex_search(uri, std::regex("^(?:https?|mailto|tel|ftp):", std::regex::icase))) << uri;
        harbour += uri == "https://example.com/harbour/tides";
    }
    // The wrapped link gives one area per line.
    EXPECT_GE(harbour, 2) << said;
    // The scheme is matched in any case, but the URL is stored as it was written.
    EXPECT_NE(std::find(uris.begin(), uris.end(), "HTTPS://example.org/a"), uris.end()) << said;
    EXPECT_NE(std::find(uris.begin(), uris.end(), "TEL:+15551234"), uris.end()) << said;
}

TEST_F(PdfExportFile, PdfimagesShowsTheBigJpegAsDctAndTheAlphaPngWithASoftMask) {
    const std::string list = tool({"/usr/bin/pdfimages", "-list", pdf()});
    std::istringstream lines(list);
    std::string line;
    int jpeg = 0, smask = 0, images = 0;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream row(line);
        std::string page, num, type, width, height, color, comp, bpc, enc;
        // Reads the first nine columns, split at blanks; the rest of the row is not needed.
        row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
        if (type == "image") {
            ++images;
            if (enc == "jpeg") {
                ++jpeg;
                EXPECT_EQ(width + "x" + height, "900x600");
            }
        }
        if (type == "smask") {
            ++smask;
            EXPECT_EQ(enc, "image") << line;  // Flate
        }
    }
    // The photo is the one picture expected to be stored as JPEG. The size check above shows that
    // it keeps its full 900 × 600 pixels.
    EXPECT_EQ(jpeg, 1) << list;
    EXPECT_GE(smask, 1) << list;
    // Alpha PNG, photo, GIF, WebP and JPEG XL, each once.
    EXPECT_EQ(images, 5) << list;
}

TEST_F(PdfExportFile, TheWarningsNameTheMissingAndTheUncachedImageOnceEach) {
    // An ASSERT, because the lines below index both entries. missing.png is used twice in the
    // document and still gives one warning.
    ASSERT_EQ(summary_->warnings.size(), 2u) << fmt::format("{}", fmt::join(summary_->warnings, "\n"));
    // Just the source is compared here, so the wording of the reason may change.
    EXPECT_TRUE(summary_->warnings[0].starts_with("missing.png: ")) << summary_->warnings[0];
    EXPECT_EQ(summary_->warnings[1], "https://images.example.com/remote.png: Remote image not in the local cache");
    EXPECT_TRUE(summary_->substitutions.empty());
    EXPECT_EQ(summary_->placeholders(), summary_->warnings);
}

TEST_F(PdfExportFile, PdftoppmRendersEveryPage) {
    // 24 dpi keeps the pictures small: an A4 page comes to about 198 × 281 pixels.
    const auto r = run_tool(*folder_, {"/usr/bin/pdftoppm", "-r", "24", "-png", pdf(),
                                       (folder_->path() / "render").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Poppler can complain on stderr and still exit with 0, so the status alone would not show a
    // damaged page.
    EXPECT_EQ(r.err, "");
    std::size_t pages = 0;
    for (const auto& entry : stdfs::directory_iterator(folder_->path()))
        pages += entry.path().filename().string().starts_with("render");
    EXPECT_EQ(pages, summary_->pages);
}

}  // namespace
}  // namespace morv
