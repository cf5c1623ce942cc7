// The math self-test: the whole check passes with its summary line, and what outside readers
// make of its Word output (xmllint counts standard Office Math elements, pngcheck accepts the
// raster fallback); the fixtures and parsing rules it rests on.
#include <atomic>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "app/diagnostics/exports/export_testing.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/docx_export/raster/raster.hpp"
#include "bench/fixture/export_fixtures.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "view/math/layout.hpp"

namespace morv::diagnostics {
namespace {

namespace stdfs = std::filesystem;
using testing::tool_text;

// The variable is set before the suite's first test, replaces an inherited value, and is not put
// back, so it holds for whatever runs later in the same process.
class MathCheck : public ::testing::Test {
protected:
    // Timing gates report only under CTest; the functional checks still gate.
    static void SetUpTestSuite() { ::setenv("MORV_GATE_PROFILE", "report", 1); }
};

TEST_F(MathCheck, PassesWithItsSummaryLineAndCleansUp) {
    testing::PrivateTemp temp;
    auto line = check_m21_math();
    ASSERT_TRUE(line) << line.error().text;
    // Only the head and the tail of the line are pinned; the measured figures between them may
    // vary from run to run.
    EXPECT_TRUE(line->starts_with("M21 self-test: Zero-Git-Diff, currency/table/Find safety, hostile TeX (")) << *line;
    EXPECT_NE(line->find(" B, STIXTwoMath), Word OMML + 2\u00d7 PNG fallback, Option 1 popover PASS\n"), std::string::npos) << *line;
    EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
}

// The m21 stage through the real command line: its line on standard output, status 0.
TEST_F(MathCheck, TheStageRunsFromTheCommandLine) {
    testing::PrivateTemp temp;
    // env takes the NAME=value words before the program as settings for the child alone, so they
    // must come first; after the program's path they would be its arguments. TMPDIR points the
    // child at the folder that leftovers() inspects below.
    const std::vector<std::string> arguments = {"MORV_GATE_PROFILE=report", "TMPDIR=" + temp.path().string(),
                                                MORV_APP_BINARY, "--self-test", "--only", "no-headless,m21"};
    auto run = run_tool("/usr/bin/env", arguments);
    // Two separate things are checked: that the program could be started, and then that it ended
    // with status 0. Its standard error is shown if it did not.
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->status, 0) << run->err;
    EXPECT_NE(run->out.find("M21 self-test: Zero-Git-Diff"), std::string::npos) << run->out;
    EXPECT_EQ(temp.leftovers(), std::vector<std::string>{});
}

TEST_F(MathCheck, WordOutputIsStandardOfficeMathWithAValidRasterFallback) {
    testing::PrivateTemp temp;
    docx::DocxExportRequest request;
    request.document = parse_markdown(fixture::M21_MATH);
    request.title = "Harbor Math";
    request.destination = temp.path() / "math.docx";
    request.fonts = std::make_shared<const SharedFonts>();
    const std::atomic<bool> never{false};
    ASSERT_TRUE(docx::export_docx(std::move(request), never));
    auto document = extract_docx_part(temp.path() / "math.docx", "word/document.xml");
    ASSERT_TRUE(document) << document.error().text;
    // xmllint reads the part by path, so the extracted text is written out as a file first.
    const stdfs::path part = temp.path() / "document.xml";
    ASSERT_TRUE(write_text(part, *document));
    // Comparing local name and namespace works with whatever prefix the writer chose and needs no
    // prefix registered. The name must match whole, so an oMathPara wrapper is not counted.
    const std::string count =
        tool_text(tool_paths().xmllint, {"--xpath",
                                         "count(//*[local-name()='oMath' and namespace-uri()="
                                         "'http://schemas.openxmlformats.org/officeDocument/2006/math'])",
                                         part.string()});
    // atoi gives 0 for output that does not start with a number, so an unexpected answer fails the
    // check as well.
    EXPECT_GT(std::atoi(count.c_str()), 0) << count;

    // The last brace group is never closed, so this is broken TeX, and a picture must still come
    // back for it.
    auto picture = docx_raster_image("\\frac{a}{", true, 18);
    ASSERT_TRUE(picture);
    const stdfs::path png = temp.path() / "fallback.png";
    // Built from the iterator range because PNG data contains zero bytes, at which a C string
    // would end.
    ASSERT_TRUE(write_text(png, std::string(picture->png.begin(), picture->png.end())));
    EXPECT_NE(tool_text(tool_paths().pngcheck, {png.string()}).find("OK"), std::string::npos);

    auto missing = extract_docx_part(temp.path() / "math.docx", "word/none.xml");
    ASSERT_FALSE(missing);
    // The error repeats the failed command with archive and part, so the expected text is put
    // together from the same path.
    EXPECT_EQ(missing.error().text, "unzip -p " + (temp.path() / "math.docx").string() + " word/none.xml failed");
}

TEST(MathFixtures, TheDocumentRoundTripsAndTheHostileFormulasAreRefused) {
    // Pins the fixture's length in bytes; an edit to the text has to change this number too.
    EXPECT_EQ(fixture::M21_MATH.size(), 886u);
    const Document document = parse_markdown(fixture::M21_MATH);
    // The comparison is byte for byte: parsing and writing back may not normalize anything.
    EXPECT_EQ(serialize_markdown(document), fixture::M21_MATH);
    ASSERT_GE(document.blocks().size(), 2u);
    EXPECT_TRUE(document.blocks()[1].kind.is<BlockKind::Paragraph>());

    const auto hostile = hostile_formulas();
    ASSERT_EQ(hostile.size(), 4u);
    // The first and last formulas are pinned by length, so shortening them cannot quietly make the
    // refusal below easier to reach.
    EXPECT_EQ(hostile[0].size(), 20000u);
    EXPECT_EQ(hostile[3].size(), 5201u);
    for (const std::string& tex : hostile) {
        // A refusal is not a failed call: layout_formula returns a layout, and the error inside it
        // says that the formula was not accepted. Both levels are checked.
        auto laid = layout_formula(tex, 16, true);
        ASSERT_TRUE(laid);
        // Only the first 40 characters go into the message, since one formula is 20000 long.
        EXPECT_TRUE(laid->error) << tex.substr(0, 40);
    }
    EXPECT_TRUE(math_heavy_markdown().starts_with("# Math latency\n\n\nParagraph 0 with $E = mc^2$"));
}

// Dollar amounts stay text; a pipe of table math is escaped and read back as the formula's.
TEST(MathFixtures, CurrencyStaysTextAndTableMathEscapesItsPipe) {
    EditorEngine currency(parse_markdown(""));
    // The text arrives as typed input rather than through the parser. Finding it at position 0
    // means that no backslash was put before a dollar sign.
    currency.dispatch(EditCommand::InsertText{"Cost $5-$10 and $100"});
    EXPECT_EQ(serialize_markdown(currency.document()).find("Cost $5-$10 and $100"), 0u);

    EditorEngine table(parse_markdown("| A | B |\n| --- | --- |\n| 1 | 2 |\n"));
    const BlockId id = table.document().blocks().front().id;
    // Puts the caret after the one character of the first cell in the row below the header, so the
    // formula lands behind the "1".
    table.dispatch(
        EditCommand::SetSelection{Selection::caret(TextPoint{id, SubTarget::table_cell(1, 0), 1, Affinity::Downstream})});
    table.dispatch(EditCommand::InsertInlineMath{"|x|", false});
    const std::string text = serialize_markdown(table.document());
    // The cell becomes 1$|x|$ and each pipe is written as \|, because a bare one would end the
    // cell. The neighbour holding 2 stays as it was.
    EXPECT_NE(text.find("| 1$\\|x\\|$ | 2 |"), std::string::npos) << text;
}

}  // namespace
}  // namespace morv::diagnostics
