// The self-test command line of the built program, run as a process of its own: the argument
// rules, the texts and exit statuses, the summary lines; then the tally, the shared A/B line,
// the gate profile and the M15 PDF path in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/check_tally.hpp"
#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/report_lines.hpp"
#include "app/diagnostics/self_test_run.hpp"
#include "testing/app_process.hpp"
#include "app/usage.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Expected when a piece of the list is no stage name. An empty piece counts as one, so "m12," and
// "m12,,m7" end here, and so does "M12", because names are matched by case.
const std::string UNKNOWN = "morv: Unknown self-test stage. Valid stages: headless, m7, m9, m11, m12, m13a, m13b, "
                            "m14, m15, m16, m17, m19, m20, m21 (add no-headless to skip the common suite)\n";
// Expected when the list as a whole cannot be used: it is absent, names no stage beside
// no-headless, asks for headless and no-headless together, or holds a byte such as 0xff that UTF-8
// never contains.
const std::string ONLY = "morv: --only expects comma-separated stages: headless, m7, m9, m11, m12, m13a, m13b, m14, "
                         "m15, m16, m17, m19, m20, m21 (add no-headless to skip the common suite)\n";

using testing::Outcome;

class SelfTestCli : public testing::SelfTestProcess {};

// One command line and the complete standard error it must produce, prefix and final newline
// included.
struct Case {
    std::vector<std::string> args;
    std::string err;
};

TEST_F(SelfTestCli, BadArgumentsPrintTheirTextAndExitOne) {
    // Built from usage_text() itself, so a change to the usage wording needs no change here, while
    // the two stage texts above are spelled out and must follow the stage list.
    const std::string usage = "morv: " + std::string(usage_text()) + "\n";
    const std::vector<Case> cases = {
        {{"--self-test", "--only", "m12,"}, UNKNOWN},
        {{"--self-test", "--only", "m12,,m7"}, UNKNOWN},
        {{"--self-test", "--only", ""}, UNKNOWN},
        {{"--self-test", "--only", " "}, UNKNOWN},
        {{"--self-test", "--only", "M12"}, UNKNOWN},
        {{"--self-test", "--only", "m12,x"}, UNKNOWN},
        {{"--self-test", "--only", "no-headless"}, ONLY},
        {{"--self-test", "--only", "no-headless,no-headless"}, ONLY},
        {{"--self-test", "--only", "headless,no-headless,m12"}, ONLY},
        {{"--self-test", "--only", "m12\xff"}, ONLY},
        {{"--self-test", "--only"}, ONLY},
        {{"--self-test", "--full", "x"}, usage},
        {{"--self-test", "--fast"}, usage},
        {{"--self-test", "--only", "m12", "m7"}, usage},
    };
    for (const auto& c : cases) {
        Outcome r = run(c.args);
        const std::string what = fmt::format("{}", fmt::join(c.args, " "));
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, c.err) << what;
        // Even the summary line must be absent: run_self_test_selection prints one for any --only
        // run, so empty output shows that the arguments were refused before it was reached.
        EXPECT_EQ(r.out, "") << what << ": no check ran";
    }
}

// The "Self-test (only …)" line: the list's names, the verdict and the seconds.
void expect_only_line(const std::string& out, const std::string& names, const char* verdict) {
    // The doubled braces come out of fmt as {2}, two decimals, as in "Self-test (only m12) PASS
    // (1.23s)". The names enter the pattern unescaped, which works because commas, hyphens,
    // letters and digits stand for themselves there. regex_match must cover the whole text, so
    // extra output before or after the line fails.
    const std::regex line(fmt::format("Self-test \\(only {}\\) {} \\([0-9]+\\.[0-9]{{2}}s\\)\n", names, verdict));
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

// The same line at the end of what the common suite printed before it.
void expect_last_line(const std::string& out, const std::string& names, const char* verdict) {
    // The search starts before the final newline, to find the one that ends the previous line. For
    // "ab\ncd\n", size 6, it starts at index 4, finds index 2, and the last line is "cd\n". Below
    // two characters the subtraction would wrap around, hence the guard.
    const std::size_t end = out.size() < 2 ? std::string::npos : out.rfind('\n', out.size() - 2);
    expect_only_line(end == std::string::npos ? out : out.substr(end + 1), names, verdict);
}

TEST_F(SelfTestCli, PiecesAreTrimmedOfUnicodeWhiteSpace) {
    // An ASCII space, a no-break space with a tab, and an em space: the summary must then show the
    // bare name, since it is written from the parsed stages and not from the argument.
    for (std::string list : {" m12 ", "\u00A0m12\t", "m12\u2003"}) {
        Outcome r = run({"--self-test", "--only", list});
        // m12 without no-headless runs the common suite, and nothing else.
        EXPECT_EQ(r.status, 0) << r.err;
        expect_last_line(r.out, "m12", "PASS");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(SelfTestCli, NativeStagesNeedADisplay) {
    // The native stages run in real windows: without a display the run ends before any stage,
    // with the window layer's error, and the summary says FAIL.
    Outcome o = run({"--self-test", "--only", "no-headless,m20,m7"}, {"DISPLAY="});
    EXPECT_EQ(o.status, 1);
    // m20 has a headless check as well as a native part, and no-headless skips only the common
    // suite. That check therefore runs before the display is needed and may print, so only the
    // last line is compared.
    expect_last_line(o.out, "no-headless,m20,m7", "FAIL");
    EXPECT_EQ(o.err, "morv: cannot open display (none)\n");
}

TEST_F(SelfTestCli, ABadGateProfileFailsBeforeAnyCheck) {
    Outcome o = run({"--self-test", "--only", "no-headless,m12"}, {"MORV_GATE_PROFILE=loose"});
    EXPECT_EQ(o.status, 1);
    // run_parts reads the profile first, so m12 prints nothing and the summary is the entire
    // output.
    expect_only_line(o.out, "no-headless,m12", "FAIL");
    EXPECT_EQ(o.err, "morv: MORV_GATE_PROFILE must be strict or report, not \"loose\"\n");
}

TEST_F(SelfTestCli, BenchChecksTheFixtureFirst) {
    // Without a display the benchmark window cannot open: the fixture line came first.
    Outcome o = run({"--bench"});
    EXPECT_EQ(o.status, 1);
    // The word and block counts are fixed, but of the digest only the form is checked: 64 hex
    // digits, which is 256 bits.
    EXPECT_TRUE(std::regex_match(o.out, std::regex("Fixture: 50058 words, 1160 blocks, canonical SHA-256 [0-9a-f]{64}\n")))
        << o.out;
    EXPECT_TRUE(o.err.starts_with("morv: ")) << o.err;
    // The failure has to come from a benchmark that exists, not from the message given for an
    // unbuilt stage.
    EXPECT_EQ(o.err.find("not built yet"), std::string::npos) << o.err;
}

// The M15 tables fixture as a PDF where MORV_M15_PDF says, else in the working folder; the text
// is read back with pdftotext.
TEST_F(SelfTestCli, TheM15PdfShortcutWritesTheTablesFixture) {
    // With no path in the environment the relative default is used, and the file appears in dir_,
    // the working folder of the process.
    Outcome here = run({"--preview-m15", "pdf"});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.out, "M15 PDF: 1 page(s) \u2192 m15-export.pdf\n");
    ASSERT_TRUE(fs::exists(dir_ / "m15-export.pdf"));
    EXPECT_TRUE(testing::read_all(dir_ / "m15-export.pdf").starts_with("%PDF-"));

    // The space in the folder name checks that the path is taken whole; the quotes in the
    // pdftotext command below are needed for the same reason.
    const fs::path chosen = dir_ / "out dir" / "tables.pdf";
    fs::create_directories(chosen.parent_path());
    Outcome there = run({"--preview-m15", "pdf"}, {"MORV_M15_PDF=" + chosen.string()});
    EXPECT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(there.out, fmt::format("M15 PDF: 1 page(s) \u2192 {}\n", chosen.string()));
    const fs::path text = dir_ / "tables.txt";
    // An assertion, because the text file read next exists only if pdftotext succeeded.
    ASSERT_EQ(std::system(fmt::format("pdftotext '{}' '{}'", chosen.string(), text.string()).c_str()), 0);
    const std::string words = testing::read_all(text);
    for (const char* word : {"Description", "T-104", "fenders", "Auto-Fit"})
        EXPECT_NE(words.find(word), std::string::npos) << word;

    // A folder that is not there: the export's own error, nothing on standard output.
    Outcome missing = run({"--preview-m15", "pdf"}, {"MORV_M15_PDF=" + (dir_ / "no such" / "x.pdf").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("morv: ")) << missing.err;
    // The export must not create the missing folder on its own.
    EXPECT_FALSE(fs::exists(dir_ / "no such"));
    fs::remove(dir_ / "m15-export.pdf");
    fs::remove_all(dir_ / "out dir");
    fs::remove(text);
}

// In process.

TEST(SelfTestTally, CountsEveryCheckAndKeepsOnlyFailures) {
    // A tally without checks has zero failures too, so passed() cannot be decided by the failure
    // list alone.
    CheckTally none;
    EXPECT_EQ(none.checks(), 0u);
    EXPECT_EQ(none.passed_count(), 0u);
    EXPECT_FALSE(none.passed()) << "nothing checked is not a pass";

    CheckTally tally;
    std::string borrowed = "caret moved";
    // Both ways of recording are used for a pass and for a failure, which gives the four checks,
    // two of them passed, counted below.
    tally.record_check_str(true, borrowed);
    tally.record_check(true, "kept out");
    EXPECT_TRUE(tally.failures().empty()) << "a passed check keeps no text";
    EXPECT_TRUE(tally.passed());
    tally.record_check_str(false, borrowed);
    borrowed[0] = 'X';  // the tally holds its own copy
    tally.record_check(false, "second");
    EXPECT_EQ(tally.checks(), 4u);
    EXPECT_EQ(tally.passed_count(), 2u);
    EXPECT_FALSE(tally.passed());
    // Failures keep the order in which they were recorded, and the first still reads "caret moved"
    // although its source string was changed afterwards.
    EXPECT_EQ(tally.failures(), (std::vector<std::string>{"caret moved", "second"}));

    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    tally.print_failures(out);
    // The buffer and its size are only reliable after a flush or close, so the stream is closed
    // before they are read. The buffer then belongs to the caller, who frees it.
    std::fclose(out);
    EXPECT_EQ(std::string(data, size), "  FAIL: caret moved\n  FAIL: second\n");
    std::free(data);
}

// Returns what print_on_off_line writes to a stream, collected in memory. The text is copied into
// a string before the buffer is freed.
std::string on_off_line(std::string_view label, std::optional<Nanoseconds128> a, std::optional<Nanoseconds128> b) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    print_on_off_line(label, a, b, out);
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

TEST(SelfTestReportLines, OnOffDeltas) {
    // Zero also carries a plus sign, so a delta cannot be taken for an absolute time.
    EXPECT_EQ(on_off_line("m14 steady", 0, 0),
              "  m14 steady ON\u2212OFF: editLayout +0.000000 ms raw / +0.00 ms rounded, key\u2192present "
              "+0.000000 ms raw / +0.00 ms rounded\n");
    // -1,234,567 ns divided by 1e6 is -1.234567 ms, which two decimals shorten to -1.23.
    EXPECT_EQ(on_off_delta_text(-1'234'567), "-1.234567 ms raw / -1.23 ms rounded");
    EXPECT_EQ(on_off_delta_text(2'500'000), "+2.500000 ms raw / +2.50 ms rounded");
    EXPECT_EQ(on_off_delta_text(std::nullopt), "n/a");
    // The two deltas are formatted independently: a missing one reads n/a and leaves the other in
    // place.
    EXPECT_EQ(on_off_line("x", std::nullopt, -1), "  x ON\u2212OFF: editLayout n/a, key\u2192present -0.000001 ms raw / -0.00 ms rounded\n");
}

TEST(SelfTestGates, TheProfileDecidesTimingGatesAndACpuDeviceGpuBoundOnes) {
    // An unset variable arrives as a null pointer and, like an empty one, means the strict
    // profile.
    EXPECT_EQ(parse_gate_profile(nullptr), GateProfile::Strict);
    EXPECT_EQ(parse_gate_profile(""), GateProfile::Strict);
    EXPECT_EQ(parse_gate_profile("strict"), GateProfile::Strict);
    EXPECT_EQ(parse_gate_profile("report"), GateProfile::Report);
    // The match is by case, and the message quotes the value exactly as it was given.
    auto bad = parse_gate_profile("Report");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text, "MORV_GATE_PROFILE must be strict or report, not \"Report\"");

    // The two flags are what timing() and gpu_bound() must return for a missed gate: true where
    // the miss is only reported, false where it fails.
    struct Row {
        Gates gates;
        bool timing_missed, gpu_missed;
        std::string line;
    };
    // The second value of Gates says whether the device is a CPU. Under strict, a CPU device
    // excuses a missed GPU-bound gate but not a missed timing gate; under report, both are excused
    // on either device.
    const std::vector<Row> rows = {
        {{GateProfile::Strict, false}, false, false, "Gate profile: strict\n"},
        {{GateProfile::Strict, true}, false, true, "Gate profile: strict; CPU device: GPU-bound gates report only\n"},
        {{GateProfile::Report, false}, true, true, "Gate profile: report (timing gates report only)\n"},
        {{GateProfile::Report, true}, true, true,
         "Gate profile: report (timing gates report only); CPU device: GPU-bound gates report only\n"},
    };
    for (const auto& r : rows) {
        // A gate that was met passes under every combination; only misses depend on the profile
        // and the device.
        EXPECT_TRUE(r.gates.timing(true));
        EXPECT_TRUE(r.gates.gpu_bound(true));
        EXPECT_EQ(r.gates.timing(false), r.timing_missed) << r.line;
        EXPECT_EQ(r.gates.gpu_bound(false), r.gpu_missed) << r.line;
        EXPECT_EQ(r.gates.line(), r.line);
    }
}

TEST(SelfTestM15, ThePdfPathComesFromTheEnvironment) {
    const char* saved = std::getenv("MORV_M15_PDF");
    // The value is copied because the pointer from getenv may no longer be valid once the variable
    // is changed. Afterwards `saved` serves only to tell an unset variable from an empty one when
    // the environment is restored.
    std::string keep = saved ? saved : "";
    ::unsetenv("MORV_M15_PDF");
    EXPECT_EQ(m15_pdf_path(), fs::path("m15-export.pdf"));
    ::setenv("MORV_M15_PDF", "/tmp/out dir/tables.pdf", 1);
    EXPECT_EQ(m15_pdf_path(), fs::path("/tmp/out dir/tables.pdf"));
    if (saved)
        ::setenv("MORV_M15_PDF", keep.c_str(), 1);
    else
        ::unsetenv("MORV_M15_PDF");
}

TEST(SelfTestDispatch, SummaryLines) {
    using Kind = SelfTestSelection::Kind;
    // The no-headless marker is part of the list and so appears among the names in the summary.
    const SelfTestSelection only{Kind::Only, {SelfTestStage::NoHeadless, SelfTestStage::M12}};
    EXPECT_EQ(self_test_summary(only, true, 1.234), "Self-test (only no-headless,m12) PASS (1.23s)\n");
    // Seconds are rounded to two decimals: 1.234 gives 1.23, and 0.005, whose nearest double lies
    // slightly above it, gives 0.01.
    EXPECT_EQ(self_test_summary(only, false, 0.005), "Self-test (only no-headless,m12) FAIL (0.01s)\n");
    EXPECT_EQ(self_test_summary({Kind::Fast, {}}, true, 3),
              "Self-test (fast) PASS \u2014 run --self-test --full or --only <stages> for timed soak suites\n");
    // A failed fast run and a full run of any outcome have no summary line.
    EXPECT_EQ(self_test_summary({Kind::Fast, {}}, false, 3), "");
    EXPECT_EQ(self_test_summary({Kind::Full, {}}, true, 3), "");
}

TEST(SelfTestDispatch, TheNativePartGetsItsQueueInTheFixedOrder) {
    // Every native stage is built: the loop gets the queue in its fixed order, whatever the
    // list's, and the fast flag only for the plain "--self-test".
    std::vector<SelfTestStage> got;
    // Starts as true, so that the false expected below can only have come from the callback.
    bool fast = true;
    // Records what it is handed and reports a pass, without opening a window or starting a loop.
    // The captured variables may be read once run_self_test_selection has returned, because it
    // calls this before returning.
    NativeSelfTestRun native = [&](std::vector<SelfTestStage> queue, bool is_fast) -> Result<bool> {
        got = std::move(queue);
        fast = is_fast;
        return true;
    };
    for (SelfTestStage stage : {SelfTestStage::M7, SelfTestStage::M9, SelfTestStage::M11, SelfTestStage::M13a,
                                SelfTestStage::M13b, SelfTestStage::M14, SelfTestStage::M16, SelfTestStage::M17,
                                SelfTestStage::M20})
        EXPECT_TRUE(native_stage_built(stage)) << stage_name(stage);
    // Takes the summary line, which this test does not look at; the temporary file disappears when
    // it is closed.
    std::FILE* out = std::tmpfile();
    // m17 is listed before m13b to show the reordering. Neither has a headless check, so with the
    // common suite skipped the run goes straight to the native part.
    SelfTestSelection selection{SelfTestSelection::Kind::Only, {SelfTestStage::NoHeadless, SelfTestStage::M17,
                                                                SelfTestStage::M13b}};
    auto outcome = run_self_test_selection(selection, std::chrono::steady_clock::now(), out, native);
    std::fclose(out);
    // This tests that there is a result rather than an error, not that the result is true.
    ASSERT_TRUE(outcome) << outcome.error().text;
    EXPECT_EQ(joined_stage_names(got), "m13b,m17");
    EXPECT_FALSE(fast);
    // A list of headless stages only has no native queue.
    EXPECT_TRUE(native_queue({SelfTestSelection::Kind::Only, {SelfTestStage::M12}}).empty());
}

TEST(SelfTestDispatch, CaptureWindowsRunViewCommandsThroughTheShell) {
    // The developer modes install the shell's view-command step for the capture windows.
    (void)diagnostics::developer_modes();
    CaptureWindow window(parse_markdown("# Title\n\nText.\n"), Theme::PaperLight, 800, 600);
    // The window opens in the light theme, so one toggle must lead to the dark one.
    run_view_command(window, Command(CommandKind::ToggleDarkMode));
    EXPECT_EQ(window.view.theme(), Theme::QuietDark);
    // The theme is held by the view and by the chrome's menu choice, and the command has to change
    // both or they would disagree.
    EXPECT_EQ(window.chrome.theme_choice(), std::uint8_t(ThemeChoice::QuietDark));
    run_view_command(window, Command(CommandKind::LayoutClassic));
    EXPECT_EQ(window.view.layout_mode(), LayoutMode::Classic);
    EXPECT_TRUE(window.view.settled()) << "a view change settles the view";
}

}  // namespace
}  // namespace morv
