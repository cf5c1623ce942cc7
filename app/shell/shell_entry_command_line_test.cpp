// The command line: a table of argument vectors and what each selects, the stage lists, and the
// process's output and exit status for the modes that end without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/preferences/preferences.hpp"
#include "base/overloaded.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/command_line.hpp"
#include "app/shell/entry.hpp"
#include "app/usage.hpp"

namespace morv {
namespace {

// A readable summary of what the command line selected.
std::string summary(const CommandLine& cl) {
    // std::visit needs a lambda for each kind of action, so adding a kind without a line here
    // stops the test from compiling.
    std::string what = std::visit(
        Overloaded{
            [](const CommandLine::Help&) { return std::string("help"); },
            [](const CommandLine::UsageError&) { return std::string("usage error"); },
            [](const CommandLine::OnlyError&) { return std::string("only error"); },
            [](const CommandLine::StageError&) { return std::string("stage error"); },
            [](const CommandLine::Run& run) {
                // A missing path and an empty one are told apart: no arguments give "open
                // nothing", while an empty argument gives "open []".
                if (auto* normal = std::get_if<LaunchMode::Normal>(&run.mode.value))
                    return normal->path ? fmt::format("open [{}]", *normal->path) : std::string("open nothing");
                return std::string("preview");
            },
            [](const CommandLine::SelfTest& t) {
                switch (t.selection.kind) {
                case SelfTestSelection::Kind::Fast: return std::string("self-test fast");
                case SelfTestSelection::Kind::Full: return std::string("self-test full");
                default: return fmt::format("self-test only {}", joined_stage_names(t.selection.list));
                }
            },
            [](const CommandLine::Bench&) { return std::string("bench"); },
            [](const CommandLine::Capture& c) { return fmt::format("capture {} [{}]", c.option, c.value); },
            [](const CommandLine::PreviewScene& p) {
                // The stage is printed as its number, so the table also fixes the enum's values:
                // m10 is 0 and m23 is 10.
                return fmt::format("preview {} [{}]", static_cast<int>(p.stage), p.scene);
            },
        },
        cl.action);
    // The notice is added with its own line feed, which is why the expected strings in the table
    // end in one.
    if (cl.notice)
        what += " + notice " + *cl.notice;
    return what;
}

struct Case {
    std::vector<std::string> args;
    std::string expected;
};

TEST(CommandLine, ArgumentVectors) {
    // Neither byte can occur in valid UTF-8. Such an argument is kept byte for byte as a path, and
    // only the notice replaces what it cannot show.
    const std::string bad = "\xff\xfe.md";
    // A document stops the reading of options, so "a.md --bench" is an error and not a benchmark.
    // In a stage list, no-headless only takes something away: alone or repeated it leaves nothing
    // to run, and next to headless it contradicts it, so these are errors, while "no-headless,m7"
    // is fine.
    const std::vector<Case> cases = {
        {{}, "open nothing"},
        {{bad}, "open [" + bad + "]"},  // not UTF-8: a file name
        {{""}, "open []"},
        {{"-"}, "open [-]"},
        {{"--", "-x"}, "open [-x]"},
        {{"--", "a.md", "b.md"}, "usage error"},  // nothing may follow the document after "--"
        {{"--"}, "usage error"},
        {{"-psn_0_1"}, "open nothing"},
        {{"-psn_"}, "open nothing"},
        {{"-psn"}, "usage error"},  // too short to be dropped: an unknown option
        {{"-psn_0_1", "a.md"}, "open [a.md]"},
        {{"-h"}, "help"},
        {{"--help"}, "help"},
        {{"-h", "a.md"}, "usage error"},
        {{"--help", "--bench"}, "usage error"},
        {{"--capture"}, "usage error"},
        {{"--capture", "-shot.png"}, "capture --capture [-shot.png]"},  // a value may start with "-"
        {{"--capture-m13b", "dir"}, "capture --capture-m13b [dir]"},
        {{"--bench"}, "bench"},
        {{"--bench", "x"}, "usage error"},
        {{"a.md", "b.md", "c.md"},
         "open [a.md] + notice morv: opening a.md; Morv edits one document per window (2 more ignored)\n"},
        {{"-\xff", "b.md"},
         "open [-\xff] + notice morv: opening -\xEF\xBF\xBD; Morv edits one document per window (1 more ignored)\n"},
        {{"a.md", "--bench"}, "usage error"},
        {{"a.md", "b.md", "-x"}, "usage error"},
        {{"-x"}, "usage error"},
        {{"--self-test"}, "self-test fast"},
        {{"--self-test", "--full"}, "self-test full"},
        {{"--self-test", "--only", "m9,m7"}, "self-test only m9,m7"},
        {{"--self-test", "--only", "headless,m21"}, "self-test only headless,m21"},
        {{"--self-test", "--only", "m9,"}, "stage error"},  // the empty piece names no stage
        {{"--self-test", "--only", "M9"}, "stage error"},
        {{"--self-test", "--only", " m9 , m7\u00A0"}, "self-test only m9,m7"},  // pieces are trimmed
        {{"--self-test", "--only", "no-headless"}, "only error"},
        {{"--self-test", "--only", "no-headless,no-headless"}, "only error"},
        {{"--self-test", "--only", "headless,no-headless"}, "only error"},
        {{"--self-test", "--only", "no-headless,m7"}, "self-test only no-headless,m7"},
        {{"--self-test", "--only"}, "only error"},
        {{"--self-test", "--only", "m9\xff"}, "only error"},
        {{"--self-test", "--bench"}, "usage error"},
        {{"--self-test", "--full", "x"}, "usage error"},
        {{"--self-test", "--only", "m7", "x"}, "usage error"},
        {{"--preview-m10", "scene"}, "preview 0 [scene]"},
        {{"--preview-m23", "-dark"}, "preview 10 [-dark]"},
        {{"--preview-m10", "\xff"}, "usage error"},
        {{"--preview-m10"}, "usage error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summary(parse_command_line(c.args)), c.expected) << fmt::format("{}", fmt::join(c.args, " "));
}

TEST(CommandLine, NativeStagesRunInTheirFixedOrder) {
    // The list is out of order on purpose and includes headless, which is no native stage: the
    // queue leaves it out and puts m16 before m14, unlike the numbers.
    auto listed = parse_stage_list("m20,m14,m9,m7,m16,headless");
    ASSERT_TRUE(listed);
    SelfTestSelection only{SelfTestSelection::Kind::Only, *listed};
    EXPECT_EQ(joined_stage_names(native_queue(only)), "m7,m9,m16,m14,m20");
    // For the fast and full selections the stages are fixed and the list stays empty.
    EXPECT_EQ(joined_stage_names(native_queue({SelfTestSelection::Kind::Fast, {}})), "m9,m11,m17,m20");
    EXPECT_EQ(joined_stage_names(native_queue({SelfTestSelection::Kind::Full, {}})),
              "m7,m9,m11,m13a,m13b,m16,m14,m17,m20");
    // Each code goes to its name and back, so a stage whose name the parser does not know, or two
    // stages sharing a name, would fail here.
    for (std::uint8_t code = 0; code < 15; ++code) {
        auto stage = static_cast<SelfTestStage>(code);
        EXPECT_EQ(parse_self_test_stage(stage_name(stage)), stage);
    }
    EXPECT_FALSE(parse_self_test_stage(" m9"));  // the list trims its pieces, the name itself is exact
}

// Output written through a memory stream, read back whole.
class Capture {
public:
    // open_memstream keeps the addresses of both members and updates them on each flush or close.
    Capture() : file_(open_memstream(&data_, &size_)) {}
    ~Capture() {
        // The stream is closed first, since closing may still write to the buffer; the buffer
        // itself belongs to the caller and has to be freed afterwards.
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        // Without the flush, data_ and size_ may be out of date. The string is built from the
        // size, so zero bytes in the output survive.
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    // Declared last because members are initialised in this order: the defaults of data_ and size_
    // must be in place before open_memstream receives their addresses.
    std::FILE* file_;
};

struct Run {
    int status;
    std::string out, err;
};

// Runs the whole entry point in this process with both output streams captured and windows
// headless.
Run run(std::vector<std::string> args) {
    Capture out, err;
    AppEnvironment env;
    env.out = out.file();
    env.err = err.file();
    env.headless = true;
    int status = app_main(args, env);
    // Both texts are copied into the result before the captures are destroyed at the end of the
    // function.
    return {status, out.text(), err.text()};
}

TEST(Entry, HelpPrintsTheUsageOnStandardOutput) {
    // Pins the length of the usage text, so any edit to it has to be made here too; with the final
    // line feed the output is 492 bytes.
    ASSERT_EQ(usage_text().size(), 491u);
    for (const char* option : {"-h", "--help"}) {
        auto r = run({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(usage_text()) + "\n");
        EXPECT_EQ(r.out.size(), 492u);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Entry, CaptureWindowsRunViewCommandsThroughTheShell) {
    // The entry installs the shell's view-command step for the developer modes.
    ASSERT_EQ(run({"--help"}).status, 0);
    CaptureWindow window(parse_markdown("# Title\n\nText.\n"), Theme::PaperLight, 800, 600);
    // The theme is checked in the view and again in the chrome, because one command has to update
    // both.
    run_view_command(window, Command(CommandKind::ToggleDarkMode));
    EXPECT_EQ(window.view.theme(), Theme::QuietDark);
    EXPECT_EQ(window.chrome.theme_choice(), std::uint8_t(ThemeChoice::QuietDark));
    run_view_command(window, Command(CommandKind::LayoutClassic));
    EXPECT_EQ(window.view.layout_mode(), LayoutMode::Classic);
    EXPECT_TRUE(window.view.settled()) << "a view change settles the view";
}

TEST(Entry, UsageErrorsGoToStandardErrorWithStatusOne) {
    for (auto args : std::vector<std::vector<std::string>>{
             {"--no-such-option"}, {"-h", "x"}, {"--capture"}, {"--bench", "x"}, {"a.md", "-x"}}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // The same text as for help, but with the program's prefix and on the other stream.
        EXPECT_EQ(r.err, "morv: " + std::string(usage_text()) + "\n");
    }
    auto only = run({"--self-test", "--only", "no-headless"});
    EXPECT_EQ(only.status, 1);
    // The two errors differ only in how they begin: a list that selects nothing gets the "--only
    // expects" text, while a piece that names no stage, here the empty one after the comma, gets
    // "Unknown self-test stage".
    EXPECT_EQ(only.err,
              "morv: --only expects comma-separated stages: headless, m7, m9, m11, m12, m13a, m13b, m14, m15, m16, "
              "m17, m19, m20, m21 (add no-headless to skip the common suite)\n");
    auto unknown = run({"--self-test", "--only", "m9,"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err,
              "morv: Unknown self-test stage. Valid stages: headless, m7, m9, m11, m12, m13a, m13b, m14, m15, m16, "
              "m17, m19, m20, m21 (add no-headless to skip the common suite)\n");
}

TEST(Entry, DeveloperModesNotBuiltYetFailWithTheirError) {
    for (auto args : std::vector<std::vector<std::string>>{{"--preview-m15", "scene"}}) {
        auto r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "morv: not built yet\n") << args[0];
        EXPECT_EQ(r.out, "");
    }
    // The benchmark checks its fixture first.
    auto bench = run({"--bench"});
    EXPECT_EQ(bench.status, 1);
    // The fixture line is already on standard output when the mode fails, so a failing run leaves
    // text on both streams.
    EXPECT_EQ(bench.out.rfind("Fixture: 50058 words, 1160 blocks, canonical SHA-256 ", 0), 0u) << bench.out;
    EXPECT_EQ(bench.err, "morv: not built yet\n");
    // The self-tests fail with the name of the first stage that is not built. (Without
    // no-headless the common suite runs first; the self-test command-line tests run it.)
    // "--only" reports its summary, names in the list's order, whatever the outcome.
    auto only = run({"--self-test", "--only", "no-headless,m9,m7"});
    EXPECT_EQ(only.status, 1);
    // The summary keeps the order typed, m9 before m7, while the error below names m7, because the
    // queue runs m7 first. The time in between varies, so only the start and the end of the line
    // are compared.
    EXPECT_EQ(only.out.rfind("Self-test (only no-headless,m9,m7) FAIL (", 0), 0u) << only.out;
    EXPECT_EQ(only.out.substr(only.out.size() - 3), "s)\n");
    EXPECT_EQ(only.err, "morv: m7 is not built yet\n");
}

}  // namespace
}  // namespace morv
