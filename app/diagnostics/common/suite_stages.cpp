// The headless stages the common suite ends with. Checks that other parts of the self-tests
// provide register here when they are built; until then the suite names them as skipped.
#include <array>

#include <fmt/format.h>

#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "app/diagnostics/classic/classic_page_check.hpp"
#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/diagnostics/m17/m17_remote_images.hpp"
#include "app/diagnostics/self_test_run.hpp"

namespace morv::diagnostics {

namespace {

using SuiteCheck = Result<void> (*)(SuiteGpu& gpu, std::FILE* out);

// The name is used for the line printed when `run` is null; a step that runs prints its own
// output.
struct SuiteStep {
    const char* name;
    SuiteCheck run;  // none: not built yet
};

Result<void> m12(SuiteGpu&, std::FILE* out) {
    // run_headless_stages takes a list, hence the array of one.
    constexpr std::array list = {SelfTestStage::M12};
    return run_headless_stages(list, out);
}

Result<void> later_stages(SuiteGpu&, std::FILE* out) {
    // Stages are run one at a time, so that an unbuilt one is named at its place in the output and
    // the later ones still run. The first failure returns at once.
    for (SelfTestStage stage : {SelfTestStage::M15, SelfTestStage::M19, SelfTestStage::M20, SelfTestStage::M21}) {
        if (!headless_stage_built(stage)) {
            fmt::print(out, "{}: not built yet, skipped\n", stage_name(stage));
            continue;
        }
        const std::array list = {stage};
        if (auto done = run_headless_stages(list, out); !done)
            return done;
    }
    return {};
}

Result<void> m17(SuiteGpu& gpu, std::FILE* out) { return run_m17_remote_images(gpu, out); }

Result<void> classic_page(SuiteGpu&, std::FILE* out) {
    // A device of the capture commands' own; its "Offscreen GPU" line is theirs to print.
    std::FILE* quiet = std::tmpfile();
    // std::tmpfile can return null; then the line goes to the suite's own output, as the call
    // still needs a stream to write to.
    auto gpu = open_offscreen_gpu(quiet ? quiet : out);
    // Closed before the device is tested, so that the error path releases it as well; closing also
    // deletes the temporary file.
    if (quiet)
        std::fclose(quiet);
    if (!gpu)
        return std::unexpected(gpu.error());
    // On success the value is the page count printed below.
    auto pages = check_m13a_classic_page(*gpu);
    if (!pages)
        return std::unexpected(pages.error());
    fmt::print(out,
               "M13A headless: report paginates to {} A4 pages (table header repeats, heading kept with its "
               "paragraph), exact == paginate_all, mixed fixture saves byte-identical\n",
               *pages);
    return {};
}

Result<void> m13b(SuiteGpu&, std::FILE* out) {
    // Held in a local so that the folder's owner lives until the PDF checks have returned.
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    return check_m13b_showcase_pdfs(folder->path(), out);
}

Result<void> word_package(SuiteGpu&, std::FILE* out) {
    auto line = check_m16_word_showcase();
    if (!line)
        return std::unexpected(line.error());
    fmt::print(out, "{}", *line);
    // The summary may come with or without its newline; adding one only when it is missing keeps
    // the next stage's output on a line of its own without a blank line between.
    if (!line->ends_with('\n'))
        fmt::print(out, "\n");
    return {};
}

// In the order they run.
constexpr std::array<SuiteStep, 6> SUITE_STEPS = {{
    {"m12", m12},
    {"Classic Page check", classic_page},
    {"M13B PDF checks", m13b},
    {"m15, m19, m20, m21", later_stages},
    {"Word package checks", word_package},
    {"m17", m17},
}};

}  // namespace

Result<void> run_suite_stages(SuiteGpu& gpu, std::FILE* out) {
    // The table's order is the running order. A step without a function is reported and passed
    // over, while a failing step ends the loop, so the steps after it print nothing.
    for (const SuiteStep& step : SUITE_STEPS) {
        if (!step.run) {
            fmt::print(out, "{}: not built yet, skipped\n", step.name);
            continue;
        }
        if (auto done = step.run(gpu, out); !done)
            return done;
    }
    return {};
}

}  // namespace morv::diagnostics
