// The headless stages and their runner: each stage passes on its built-in fixtures and prints
// its line; the runner's order, repetitions and first failure; and the command line that runs
// them without a window.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/headless_stages.hpp"
#include "app/diagnostics/self_test_run.hpp"
#include "testing/app_process.hpp"
#include "bench/fixture/stage_fixtures.hpp"
#include "view/layout/fonts.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;
using S = SelfTestStage;

const std::string M12_LINE = "M12 self-test: parsing, bottom projection, insert, undo, and Zero-Git-Diff passed\n";
const std::string M19_LINE = "M19 headless: theme derivation, contrast, bounded files, focus reload, 18 byte-identical "
                            "saves and Word ZIP/XML numbering passed\n";
// The Auto-Fit widths of the built-in fonts at 900 points.
const std::regex M15_LINE(
    "M15 self-test: insert-above \\(\u2191 \\+ click\\) \\+ exact undo, Auto-Fit [0-9]+/[0-9]+/[0-9]+/[0-9]+ px, drag "
    "pair-only \\(\\+1 layout\\), Classic == PDF widths \\(2/2\\), local persistence, Zero-Git-Diff passed\n");

// What a runner call printed and returned, with TMPDIR an empty folder of its own that must be
// empty again afterwards.
struct Ran {
    std::string out;
    std::optional<std::string> error;
};

class StageRunner : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR"))
            kept_tmpdir_ = t;
        tmp_ = fs::temp_directory_path() / fmt::format("selftest_stages_{}", ::getpid());
        fs::create_directories(tmp_);
        ::setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (kept_tmpdir_)
            ::setenv("TMPDIR", kept_tmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        fs::remove_all(tmp_);
    }

    Ran run(std::vector<S> list, const diagnostics::StageFixtures& fixtures = {}) {
        std::FILE* out = std::tmpfile();
        Result<void> done = diagnostics::run_headless_stages_with(list, out, fixtures);
        Ran ran;
        std::rewind(out);
        for (int c; (c = std::fgetc(out)) != EOF;)
            ran.out += static_cast<char>(c);
        std::fclose(out);
        if (!done)
            ran.error = done.error().text;
        EXPECT_TRUE(fs::is_empty(tmp_)) << "a stage left a temporary folder behind";
        return ran;
    }

    fs::path tmp_;
    std::optional<std::string> kept_tmpdir_;
};

TEST_F(StageRunner, M12PassesAndPrintsItsLine) {
    Ran ran = run({S::M12});
    EXPECT_EQ(ran.error, std::nullopt);
    EXPECT_EQ(ran.out, M12_LINE);
}

// The headless half of m20 cannot be named alone on the command line (no-headless,m20 queues
// the native m20 too), so it runs here.
TEST_F(StageRunner, M20PassesAndPrintsItsLine) {
    Ran ran = run({S::M20});
    EXPECT_EQ(ran.error, std::nullopt);
    EXPECT_EQ(ran.out, "M20 headless: morv-session 3 (v1/v2 compat + Zero-Git-Diff), Variant A geometry/hit-testing "
                       "(1/5/12 tabs, 560\u20131040 pt) passed\n");
    EXPECT_EQ(fixture::M20_KEPT_CLEAN.size(), 787u);
}

TEST_F(StageRunner, M15PassesAndPrintsItsLine) {
    Ran ran = run({S::M15});
    EXPECT_EQ(ran.error, std::nullopt);
    EXPECT_TRUE(std::regex_match(ran.out, M15_LINE)) << ran.out;
    EXPECT_EQ(fixture::M15_TABLES.size(), 674u);
}

// A planted table of three columns is the stage's broken invariant, not a handled case.
TEST_F(StageRunner, M15StopsOnATableOfThreeColumns) {
    diagnostics::StageFixtures planted;
    planted.m15 = "| A | B | C |\n| --- | --- | --- |\n| a | b | c |\n\nAfter.\n";
    EXPECT_DEATH(run({S::M15}, planted), "four columns");
}

TEST_F(StageRunner, M19PassesAndPrintsItsLine) {
    Ran ran = run({S::M19});
    EXPECT_EQ(ran.error, std::nullopt);
    EXPECT_EQ(ran.out, M19_LINE);
    EXPECT_EQ(fixture::M19_MINIMAL_THEME.size(), 82u);
    EXPECT_EQ(fixture::M19_MINIMAL_THEME_EDITED.size(), 82u);
    EXPECT_EQ(fixture::M19_NORD_THEME.size(), 722u);
    EXPECT_EQ(fixture::M19_CONTRAST_THEME.size(), 66u);
    EXPECT_EQ(fixture::M19_LISTS.size(), 158u);
}

// The numbering part read the stage's way, "bullet" values skipped, and by the tools outside:
// xmllint's XPath over word/numbering.xml and pandoc's reading of the lists.
TEST_F(StageRunner, M19WordNumberingAsTheToolsReadIt) {
    EXPECT_EQ(diagnostics::numbering_formats(R"(<w:numFmt w:val="bullet"/><w:numFmt w:val="decimal"/><w:numFmt w:val="x)", 3),
              (std::vector<std::string>{"decimal", "x"}));
    EXPECT_FALSE(diagnostics::has_level_bullets("<w:lvlText w:val=\"\u2022\"/>"));
    const auto fonts = std::make_shared<const SharedFonts>();
    struct Pass {
        OrderedStyle style;
        const char* formats;   // the first three levels of the ordered list
        const char* pandoc;    // pandoc's names for the same styles
    };
    for (const Pass& pass : {Pass{OrderedStyle::Academic, "decimal lowerLetter lowerRoman",
                                  R"("Decimal".*"LowerAlpha".*"LowerRoman")"},
                             Pass{OrderedStyle::Outline, "upperRoman upperLetter decimal",
                                  R"("UpperRoman".*"UpperAlpha".*"Decimal")"}}) {
        const fs::path docx = tmp_ / "list.docx", part = tmp_ / "numbering.xml";
        auto bytes = diagnostics::m19_word_package(pass.style, docx, fonts);
        ASSERT_TRUE(bytes) << bytes.error().text;
        {
            std::FILE* f = std::fopen(docx.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
        }
        auto output = [](const std::string& command) {
            std::string text;
            if (std::FILE* p = ::popen(command.c_str(), "r")) {
                char buffer[4096];
                for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
                    text.append(buffer, n);
                ::pclose(p);
            }
            return text;
        };
        ASSERT_EQ(std::system(fmt::format("unzip -p '{}' word/numbering.xml > '{}'", docx.string(), part.string()).c_str()), 0);
        // The formats of the abstract numbering that has an ordered first level, level by level.
        std::string formats;
        for (int level = 0; level < 3; ++level) {
            const std::string value = output(fmt::format(
                "xmllint --xpath 'string((//*[local-name()=\"abstractNum\"][*[local-name()=\"lvl\"][@*[local-name()=\"ilvl\"]=\"0\"]"
                "/*[local-name()=\"numFmt\"]/@*[local-name()=\"val\"]!=\"bullet\"])[1]/*[local-name()=\"lvl\"][@*[local-name()="
                "\"ilvl\"]=\"{}\"]/*[local-name()=\"numFmt\"]/@*[local-name()=\"val\"])' '{}'",
                level, part.string()));
            formats += (formats.empty() ? "" : " ") + value.substr(0, value.find('\n'));
        }
        EXPECT_EQ(formats, pass.formats);
        for (const char* bullet : {"\u2022", "\u25E6", "\u25AA"})
            EXPECT_EQ(output(fmt::format("xmllint --xpath 'count(//*[local-name()=\"lvlText\"][@*[local-name()=\"val\"]=\"{}\"])' '{}'",
                                         bullet, part.string())) != "0",
                      true)
                << bullet;
        const std::string json = output(fmt::format("pandoc -f docx -t json '{}'", docx.string()));
        EXPECT_TRUE(std::regex_search(json, std::regex(pass.pandoc))) << json.substr(0, 2000);
        EXPECT_NE(json.find(R"({"t":"Str","c":"correction."})"), std::string::npos) << "the third level's words";
        fs::remove(docx);
        fs::remove(part);
    }
}

TEST_F(StageRunner, OrderRepetitionsAndOtherNames) {
    // Markers and native stages are not the runner's: nothing runs, nothing is printed.
    Ran none = run({S::NoHeadless, S::M7, S::M9, S::M17, S::Headless});
    EXPECT_EQ(none.error, std::nullopt);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(run({}).out, "");
    // m12 runs before m19 whatever the list's order, and once however often it is named.
    Ran both = run({S::M19, S::M12, S::M12});
    EXPECT_EQ(both.out, M12_LINE + M19_LINE);
    EXPECT_EQ(both.error, std::nullopt);
}

TEST_F(StageRunner, AFailingStageStopsTheRest) {
    // A planted m12 document whose note is gone: m12 fails with its own message and the later
    // stage of the call (m21, which would print its own line) never runs.
    diagnostics::StageFixtures planted;
    planted.m12 = "A body reference.[^note]\n\nThe last body paragraph.\n";
    Ran ran = run({S::M12, S::M21}, planted);
    EXPECT_EQ(ran.error, "missing M12 definition");
    EXPECT_EQ(ran.out, "");
    // A note called twice does not resolve to one call.
    planted.m12 = "A body reference.[^note] Again.[^note]\n\n[^note]: A note.\n\nThe last body paragraph.\n";
    EXPECT_EQ(run({S::M12}, planted).error, "M12 reference did not resolve to the parsed note");
}

// The undo of an inserted footnote, saved and compared with the fixture by cmp(1).
TEST_F(StageRunner, UndoingTheFootnoteRestoresTheBomAndCrLf) {
    EditorEngine engine(parse_markdown(fixture::M12_FOOTNOTES));
    const Block& last = engine.document().blocks().back();
    engine.dispatch(EditCommand::SetSelection{Selection::caret(TextPoint{last.id, SubTarget::body(), 0, Affinity::Downstream})});
    ASSERT_TRUE(engine.dispatch(EditCommand::InsertFootnote{}).document_changed);
    ASSERT_NE(serialize_markdown(engine.document()), fixture::M12_FOOTNOTES);
    ASSERT_TRUE(engine.dispatch(EditCommand::Undo{}).document_changed);
    const fs::path saved = tmp_ / "saved.md", expected = tmp_ / "fixture.md";
    ASSERT_TRUE(save_file_atomic(saved, engine.document()));
    {
        std::FILE* f = std::fopen(expected.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(fixture::M12_FOOTNOTES.data(), 1, fixture::M12_FOOTNOTES.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(fixture::M12_FOOTNOTES.size(), 91u);
    EXPECT_EQ(std::system(fmt::format("cmp -s '{}' '{}'", saved.string(), expected.string()).c_str()), 0);
    fs::remove(saved);
    fs::remove(expected);
}

class StageCommandLine : public testing::SelfTestProcess {};

TEST_F(StageCommandLine, TheHeadlessStagesRunWithoutAWindow) {
    testing::Outcome o = run({"--self-test", "--only", "no-headless,m15,m19,m12"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // One line per stage in the fixed order, then the summary naming the list as given.
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = o.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(o.out.substr(at, end + 1 - at));
    ASSERT_EQ(lines.size(), 4u) << o.out;
    EXPECT_EQ(lines[0], M12_LINE);
    EXPECT_TRUE(std::regex_match(lines[1], M15_LINE)) << lines[1];
    EXPECT_EQ(lines[2], M19_LINE);
    EXPECT_TRUE(
        std::regex_match(lines[3], std::regex(R"(Self-test \(only no-headless,m15,m19,m12\) PASS \([0-9]+\.[0-9]{2}s\)\n)")))
        << lines[3];
}

}  // namespace
}  // namespace morv
