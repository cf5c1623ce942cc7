// The Word self-tests: the showcase package passes its own checks and the outside tools; what
// those tools found in it; a package with too few XML parts and tools that complain, are
// missing or write to standard error; failures that leave nothing behind.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "app/diagnostics/docx_tools.hpp"
#include "app/diagnostics/exports/export_testing.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "platform/zip/zip.hpp"

namespace morv::diagnostics {
namespace {

namespace stdfs = std::filesystem;
using testing::fake_tool;
using testing::tool_text;

// Hands back a copy of the first part whose name matches exactly, or an empty string when none
// does. A missing part therefore looks like an empty one: the checks that something is absent from
// it would pass, and only the searches for expected text would notice.
std::string part_named(const std::vector<zip::PackagePart>& parts, std::string_view name) {
    for (const auto& part : parts)
        if (part.name == name)
            return part.data;
    return {};
}

// The export runs once for the suite and its tests share the file and the result, so a test must
// leave docx_ as it found it and give any extra file in the folder back.
class WordShowcase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The order matters: the path is built from the folder and the export writes to the path.
        // A failed export is only stored here, which is why the tests that use it first assert
        // *report_.
        temp_ = new testing::PrivateTemp;
        docx_ = temp_->path() / "kept.docx";
        report_ = new Result<M16ShowcaseReport>(export_m16_showcase_docx(docx_));
    }
    static void TearDownTestSuite() {
        delete report_;
        delete temp_;
    }
    static inline testing::PrivateTemp* temp_ = nullptr;
    static inline stdfs::path docx_;
    static inline Result<M16ShowcaseReport>* report_ = nullptr;
};

TEST_F(WordShowcase, TheCheckPassesWithItsSummaryAndCleansUp) {
    // Made before the check runs, so that leftovers() at the end can list what the check dropped
    // in it.
    testing::PrivateTemp own;
    auto line = check_m16_word_showcase();
    ASSERT_TRUE(line) << line.error().text;
    EXPECT_TRUE(line->starts_with("M16 showcase.docx: ")) << *line;
    // The match stops at the opening brackets of the column grids, so their widths are left free
    // while the part counts are pinned. The same counts, 4 media parts and 1 placeholder, are
    // checked on the shared report further down.
    EXPECT_NE(line->find(" bytes, 4 media parts (2 charts, deduplicated), 2 native footnotes, 1 remote placeholder, "
                         "tables [["),
              std::string::npos)
        << *line;
    EXPECT_TRUE(line->ends_with(" twips; ZIP/XML valid, unzip -t / xmllint / textutil clean; Markdown byte-identical "
                                "and draft still dirty"))
        << *line;
    EXPECT_EQ(own.leftovers(), std::vector<std::string>{});
}

TEST_F(WordShowcase, OutsideToolsReadThePackage) {
    ASSERT_TRUE(*report_) << report_->error().text;
    // The kept document is passed as the exception; anything else the export left in the folder
    // makes the list non-empty.
    EXPECT_EQ(temp_->leftovers(docx_), std::vector<std::string>{});
    const ToolPaths& tools = tool_paths();
    EXPECT_NE(tool_text(tools.unzip, {"-t", docx_.string()}).find("No errors detected"), std::string::npos);
    // Without --wrap=none pandoc may break a line inside a searched phrase such as "Field notes on
    // attention", and the plain find would then miss it.
    const std::string text = tool_text(tools.pandoc, {"-f", "docx", "-t", "plain", "--wrap=none", docx_.string()});
    for (const char* wanted : {"Field notes on attention", "Session ID", "Risks ahead.", "Never referenced"})
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
    auto validated = validate_docx_with_tools(docx_);
    ASSERT_TRUE(validated) << validated.error().text;
    // On success the validator returns the text that its reader printed, so this also shows that
    // the later paragraph of a note survives the export.
    EXPECT_NE(validated->find("Second paragraph of the same note"), std::string::npos);
}

TEST_F(WordShowcase, HostileTextIsEscapedAndImagesAreDeduplicated) {
    ASSERT_TRUE(*report_) << report_->error().text;
    auto bytes = read_text(docx_);
    ASSERT_TRUE(bytes);
    auto parts = zip::read_zip_package(*bytes);
    ASSERT_TRUE(parts);
    const std::string document = part_named(*parts, "word/document.xml");
    // XML 1.0 allows neither this control character nor U+FFFE, not even as a character reference,
    // so one left in the part would make it ill-formed.
    EXPECT_EQ(document.find('\x07'), std::string::npos);
    EXPECT_EQ(document.find("\uFFFE"), std::string::npos);
    // A raw "<tag" would mean that the user's text had become markup.
    EXPECT_EQ(document.find("<tag"), std::string::npos);
    // The sequence "]]>" may not stand in XML text, hence the escaped ">". Quotes and apostrophes
    // are expected as entities too, although text content does not require it, so a writer that
    // left them raw would fail here.
    for (const char* escaped : {"Hostile  text: ]]&gt; ", "&lt;tag attr=&quot;x&quot;&gt;",
                                " &amp; &apos;single&apos; &quot;double&quot;  end."})
        EXPECT_NE(document.find(escaped), std::string::npos) << escaped;
    std::vector<std::string> media;
    for (const auto& part : *parts)
        if (part.name.starts_with("word/media/"))
            media.push_back(part.name);
    // The PNG twice, the WebP as PNG and two charts: four parts, none of them WebP.
    ASSERT_EQ(media.size(), 4u) << ::testing::PrintToString(media);
    for (const auto& name : media)
        EXPECT_TRUE(name.ends_with(".png") || name.ends_with(".jpg")) << name;
    // The report's own figure has to agree with the parts counted in the package. Storing the
    // repeated PNG twice would give five.
    EXPECT_EQ(report_->value().media_parts, 4u);
    EXPECT_EQ(report_->value().placeholders, 1u);
    ASSERT_EQ(report_->value().table_grids.size(), 2u);
    const auto& grid = report_->value().table_grids[0];
    // Guards the three indexes below.
    ASSERT_EQ(grid.size(), 3u);
    // The middle column takes half the table within one point: widths of 2000, 4000 and 2000 give
    // 4000 / 8000 = 0.5. The casts keep the division from being done in integers, which would give
    // 0.
    EXPECT_NEAR(double(grid[1]) / double(grid[0] + grid[1] + grid[2]), 0.5, 0.01);
}

// A valid package with only nine XML and relationship parts: xmllint accepts each, the count fails it.
TEST_F(WordShowcase, NineXmlPartsFailTheXmllintStep) {
    ASSERT_TRUE(*report_) << report_->error().text;
    auto bytes = read_text(docx_);
    ASSERT_TRUE(bytes);
    auto parts = zip::read_zip_package(*bytes);
    ASSERT_TRUE(parts);
    zip::ZipPackage package;
    int xml = 0;
    for (const auto& part : *parts) {
        const bool is_xml = part.name.ends_with(".xml") || part.name.ends_with(".rels");
        // The counter moves only for XML and relationship parts, because && stops early for the
        // others, and it keeps counting past nine. With twelve such parts nine are copied, three
        // are skipped and xml ends at 12; media parts are copied regardless.
        if (is_xml && ++xml > 9)
            continue;
        ASSERT_TRUE(zip::add_package_part(package, part.name, part.data, false));
    }
    // Proves that at least one part was really left out; otherwise the copy would be complete and
    // the test would show nothing.
    ASSERT_GT(xml, 9);
    auto small = zip::finish_package(std::move(package));
    ASSERT_TRUE(small);
    const stdfs::path nine = temp_->path() / "nine.docx";
    ASSERT_TRUE(write_text(nine, *small));
    auto validated = validate_docx_with_tools(nine);
    ASSERT_FALSE(validated);
    // Too few parts and a part that xmllint refuses share this message.
    EXPECT_EQ(validated.error().text, "M16 xmllint rejected a part");
    // The folder belongs to the whole suite, and other tests count what lies in it beside docx_.
    stdfs::remove(nine);
}


TEST_F(WordShowcase, ToolsThatComplainOrAreMissingFailTheirStep) {
    ASSERT_TRUE(*report_) << report_->error().text;
    auto folder = TempFolder::create();
    ASSERT_TRUE(folder);
    struct Case {
        const char* what;
        ToolPaths tools;
        std::string message;
    };
    // Each set replaces one tool and keeps the defaults for the rest, so the failure can be put
    // down to that tool.
    ToolPaths noisy_unzip, failing_xmllint, noisy_pandoc, missing_unzip;
    // The script prints the phrase that means success and ends with status 0, that of its last
    // echo, so only the line on standard error can fail the step. The pandoc script below works
    // the same way.
    noisy_unzip.unzip = fake_tool(folder->path(), "unzip", "echo 'No errors detected'\necho odd >&2");
    failing_xmllint.xmllint = fake_tool(folder->path(), "xmllint", "exit 1");
    noisy_pandoc.pandoc = fake_tool(folder->path(), "pandoc", "echo 'Field notes on attention'\necho 'warning' >&2");
    missing_unzip.unzip = "/nonexistent/unzip";
    const Case cases[] = {
        {"unzip writes to standard error", noisy_unzip, "M16 unzip -t reported errors"},
        {"xmllint objects", failing_xmllint, "M16 xmllint rejected a part"},
        {"pandoc warns with status 0", noisy_pandoc, "M16 textutil could not read the .docx"},
        {"unzip is missing", missing_unzip, "/nonexistent/unzip: No such file or directory"},
    };
    // Messages are compared whole, so a change of wording in the validator, including the textutil
    // text that the pandoc step returns, has to be made in the table too.
    for (const Case& c : cases) {
        auto validated = validate_docx_with_tools(docx_, c.tools);
        ASSERT_FALSE(validated) << c.what;
        EXPECT_EQ(validated.error().text, c.message) << c.what;
    }
    // Pandoc's notice that it keeps a formula as TeX in plain text is no objection to the file.
    ToolPaths math_notice;
    // Has a file name of its own, so it does not replace the "pandoc" script in the same folder.
    math_notice.pandoc = fake_tool(folder->path(), "pandoc-math",
                                   "echo 'Field notes'\necho '[WARNING] Could not convert TeX math \\frac{a}{b}, "
                                   "rendering as TeX' >&2");
    auto kept = validate_docx_with_tools(docx_, math_notice);
    ASSERT_TRUE(kept) << kept.error().text;
    // The value is the tool's standard output with its final newline; the notice from standard
    // error is not mixed in.
    EXPECT_EQ(*kept, "Field notes\n");
    EXPECT_EQ(temp_->leftovers(docx_).size(), 1u);  // the fake tools' own folder only
}

TEST(WordShowcaseFailures, AFailedExportLeavesNothingBehind) {
    testing::PrivateTemp temp;
    // The second argument replaces the showcase Markdown. A lone heading offers no paragraph, and
    // the export refuses it.
    auto no_paragraph = export_m16_showcase_docx(temp.path() / "a.docx", "# Only a heading\n");
    ASSERT_FALSE(no_paragraph);
    EXPECT_EQ(no_paragraph.error().text, "missing showcase paragraph");
    // The missing parent folder is not created on the way; the export fails instead.
    auto no_folder = export_m16_showcase_docx(temp.path() / "no such" / "a.docx");
    ASSERT_FALSE(no_folder);
    // Both failures used this one folder, so a single look at the end covers them.
    EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace morv::diagnostics
