// The PDF self-tests: both showcase variants pass their own checks and what outside readers
// (qpdf, pdffonts, pdfinfo, pdftotext, mutool, pdfimages) make of the same files; the byte
// checks against a doctored file; the M15 PDF's page count.
#include <sstream>

#include <gtest/gtest.h>

#include "app/diagnostics/exports/export_testing.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/m15_pdf.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "bench/fixture/export_fixtures.hpp"

namespace morv::diagnostics {
namespace {

namespace stdfs = std::filesystem;
using testing::tool_text;

// Blank lines inside the text are kept, but a final newline adds no extra entry: "a\nb\n" gives
// two lines and empty text gives none. The exact line counts in the tests below depend on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value after "Key:" in pdfinfo's output.
std::string info_field(const std::string& info, const std::string& key) {
    // The colon is part of the match, so asking for "Page" would not hit the "Pages:" line. For
    // "Pages:   3" the text after the colon is "   3", and dropping the leading spaces leaves "3".
    for (const std::string& line : lines_of(info))
        if (line.starts_with(key + ":")) {
            std::string value = line.substr(key.size() + 1);
            // If the value is all spaces the search returns npos, and erase then clears the whole
            // string.
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    // An absent key and a blank value look the same to the caller.
    return {};
}

// Both variants are exported once for the suite; the tests share the files in out_, the result and
// the captured lines, and only read them.
class ShowcasePdfs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp_ = new testing::PrivateTemp;
        out_ = temp_->path() / "out";
        // The check does not create its output folder and fails without it, as the test of a
        // missing folder shows.
        stdfs::create_directory(out_);
        testing::Caught caught;
        result_ = new Result<void>(check_m13b_showcase_pdfs(out_, caught.get()));
        // Copied after the check has finished and before the local capture object goes away; the
        // tests see only this copy.
        printed_ = caught.text();
    }
    static void TearDownTestSuite() {
        delete result_;
        delete temp_;
    }
    static inline testing::PrivateTemp* temp_ = nullptr;
    static inline stdfs::path out_;
    static inline Result<void>* result_ = nullptr;
    static inline std::string printed_;
};

TEST_F(ShowcasePdfs, BothVariantsPassLightFirstAndTheTemporaryFolderIsGone) {
    ASSERT_TRUE(*result_) << result_->error().text;
    const auto lines = lines_of(printed_);
    // Stops the test before lines[0] and lines[1] are read from a shorter list. Their order also
    // fixes that the light variant is reported first.
    ASSERT_EQ(lines.size(), 2u) << printed_;
    EXPECT_TRUE(lines[0].starts_with("M13B showcase-paper-light.pdf: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("M13B showcase-quiet-dark.pdf: ")) << lines[1];
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(", searchable fonts, outline, footnote links, 1 remote placeholder; Markdown "
                            "byte-identical and draft still dirty"),
                  std::string::npos)
            << line;
    }
    // out_ itself is the permitted entry; a working folder left beside it would show up here.
    EXPECT_EQ(temp_->leftovers(out_), std::vector<std::string>{});
}

TEST_F(ShowcasePdfs, OutsideReadersAcceptEachFile) {
    ASSERT_TRUE(*result_) << result_->error().text;
    const ToolPaths& tools = tool_paths();
    for (const char* name : {"showcase-paper-light.pdf", "showcase-quiet-dark.pdf"}) {
        SCOPED_TRACE(name);
        const std::string pdf = (out_ / name).string();
        EXPECT_NE(tool_text(tools.qpdf, {"--check", pdf}).find("No syntax or stream encoding errors"),
                  std::string::npos);

        // Every font embedded as a subset: "emb" and "sub" both "yes" on each row.
        const auto fonts = lines_of(tool_text(tools.pdffonts, {pdf}));
        // pdffonts prints a line of titles and a line of dashes first, so more than two lines
        // means at least one font, and the rows start at index 2.
        ASSERT_GT(fonts.size(), 2u);
        for (std::size_t i = 2; i < fonts.size(); ++i) {
            std::istringstream row(fonts[i]);
            std::vector<std::string> words;
            for (std::string w; row >> w;)
                words.push_back(w);
            // A one-word name, a one-word type and the five closing columns make seven words. The
            // minimum also keeps the unsigned subtraction below from wrapping round.
            ASSERT_GE(words.size(), 7u) << fonts[i];
            // Counted from the end because a type such as "CID TrueType" takes two words. For
            // "ABCDEF+Name CID TrueType Identity-H yes yes yes 12 0" there are 9 words, so emb is
            // 4, the first "yes", and emb + 1 is the subset column.
            const std::size_t emb = words.size() - 5;  // name type [encoding...] emb sub uni object id
            EXPECT_EQ(words[emb], "yes") << fonts[i];
            EXPECT_EQ(words[emb + 1], "yes") << fonts[i];
            // The name of a subset font carries a tag and a plus sign before the font's own name.
            EXPECT_NE(words[0].find('+'), std::string::npos) << fonts[i];
        }

        const std::string info = tool_text(tools.pdfinfo, {pdf});
        EXPECT_EQ(info_field(info, "Title"), "Field notes on attention");
        EXPECT_EQ(info_field(info, "Creator"), "Morv");
        // std::stoi throws on an empty string, so a missing field is turned into "0", which fails
        // the comparison instead of ending the test with an exception.
        EXPECT_GE(std::stoi(info_field(info, "Pages").empty() ? "0" : info_field(info, "Pages")), 3);
        // This is A4 in points. The search allows for the unit and paper name that pdfinfo adds
        // after the numbers.
        EXPECT_NE(info_field(info, "Page size").find("595.276 x 841.89"), std::string::npos) << info;

        // The final "-" sends the text to standard output rather than to a file beside the PDF.
        const std::string text = tool_text(tools.pdftotext, {"-enc", "UTF-8", pdf, "-"});
        for (const char* wanted : {"Field notes on attention", "Session ID", "Attention here means"})
            EXPECT_NE(text.find(wanted), std::string::npos) << wanted;

        const std::string outline = tool_text(tools.mutool, {"show", pdf, "outline"});
        for (const char* heading : {"Field notes on attention", "A record of the sessions", "Measuring progress"})
            EXPECT_NE(outline.find(heading), std::string::npos) << outline;

        // Two image rows after the two header lines: the PNG and the WebP, never the remote one.
        const auto images = lines_of(tool_text(tools.pdfimages, {"-list", pdf}));
        EXPECT_EQ(images.size(), 4u) << ::testing::PrintToString(images);
    }
}

// The byte checks look for the writer's compact tokens; a doctored file fails them.
TEST_F(ShowcasePdfs, ByteChecksFollowTheWriterAndCatchAnIncrementalUpdate) {
    ASSERT_TRUE(*result_) << result_->error().text;
    auto bytes = read_text(out_ / "showcase-paper-light.pdf");
    ASSERT_TRUE(bytes);
    // These are lower bounds, so the showcase may gain links and destinations without breaking the
    // test. The tokens have no spaces; a writer that put one between name and value would not be
    // counted.
    EXPECT_GE(count_occurrences(*bytes, "/Subtype/Link"), 3u);
    EXPECT_GE(count_occurrences(*bytes, "/S/URI/URI"), 1u);
    EXPECT_GE(count_occurrences(*bytes, "/XYZ"), 5u);
    // Filled in by hand rather than taken from the export, so that this set passes and the cases
    // below can depart from it. Its one warning stands for the remote placeholder.
    PdfExportSummary summary;
    summary.pages = 3;
    summary.warnings = {"https://images.example.com/field-notes/remote.jpg: remote images are off"};
    EXPECT_TRUE(check_showcase_pdf_bytes(*bytes, summary));

    struct Case {
        std::string bytes;
        std::size_t pages;
        std::size_t placeholders;
        const char* message;
    };
    // Each row departs from the accepted combination, the real bytes with three pages and one
    // placeholder, in a single respect. The first appends a second end marker, as an incremental
    // update does, and the last adds one image token too many.
    const Case cases[] = {
        {*bytes + "\n%%EOF\n", 3, 1, "M13B PDF header/trailer"},
        {"%PDF", 3, 1, "M13B PDF header/trailer"},
        {*bytes, 2, 1, "M13B showcase must exercise three or more pages"},
        {*bytes, 3, 0, "M13B missing local images or remote placeholder report"},
        {*bytes + "/Subtype/Image", 3, 1, "M13B missing local images or remote placeholder report"},
    };
    for (const Case& c : cases) {
        PdfExportSummary s;
        s.pages = c.pages;
        // Creates as many equal warnings as the case has placeholders, so 0 leaves the list empty.
        s.warnings.assign(c.placeholders, "remote");
        auto checked = check_showcase_pdf_bytes(c.bytes, s);
        ASSERT_FALSE(checked) << c.message;
        EXPECT_EQ(checked.error().text, c.message);
    }
    // Overlapping matches count: "aa" is found at positions 0 and 1 of "aaa".
    EXPECT_EQ(count_occurrences("aaa", "aa"), 2u);
}

TEST(ShowcaseFixture, PiecesKeepTheirSizesAndTheRowsTheirPattern) {
    EXPECT_EQ(fixture::SHOWCASE_HEAD.size(), 738u);
    EXPECT_EQ(fixture::SHOWCASE_TAIL.size(), 452u);
    EXPECT_EQ(fixture::M16_SECTION.size(), 969u);
    const std::string text = showcase_markdown();
    EXPECT_TRUE(text.starts_with("# Field notes on attention\n"));
    EXPECT_NE(text.find("| F-01 | Evening \u2014 shared | 23 |\n| F-02 | Morning \u2014 quiet | 24 |\n"),
              std::string::npos);
    // Row F-35 is the last one: the blank line and the next heading must follow it directly, which
    // also shows that the pieces join without a gap.
    EXPECT_NE(text.find("| F-35 | Evening \u2014 shared | 24 |\n\n## Measuring progress"), std::string::npos);
    // The Word showcase is the PDF showcase plus one section at the end, so a change to the shared
    // text reaches both.
    EXPECT_EQ(m16_markdown(), text + std::string(fixture::M16_SECTION));
}

TEST(ShowcasePdfFailures, AMissingOutputFolderFailsWithTheSystemsTextAndLeavesNothing) {
    testing::PrivateTemp temp;
    testing::Caught caught;
    auto done = check_m13b_showcase_pdfs(temp.path() / "no such", caught.get());
    ASSERT_FALSE(done);
    // Searched for rather than compared, which leaves the words around the system's text free.
    EXPECT_NE(done.error().text.find("No such file or directory"), std::string::npos) << done.error().text;
    // Nothing may be printed for a variant that was not written.
    EXPECT_EQ(caught.text(), "");
    EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
}

TEST(M15Pdf, PageCountAgreesWithPdfinfoAndAMissingFolderFails) {
    testing::PrivateTemp temp;
    const stdfs::path pdf = temp.path() / "m15.pdf";
    auto pages = run_m15_pdf_check(pdf);
    ASSERT_TRUE(pages) << pages.error().text;
    const std::string info = tool_text(tool_paths().pdfinfo, {pdf.string()});
    // info_field returns text, so the page count is converted to match. A missing field would be
    // empty and could not equal a number.
    EXPECT_EQ(info_field(info, "Pages"), std::to_string(*pages));
    auto missing = run_m15_pdf_check(temp.path() / "no such" / "m15.pdf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("No such file or directory"), std::string::npos) << missing.error().text;
}

}  // namespace
}  // namespace morv::diagnostics
