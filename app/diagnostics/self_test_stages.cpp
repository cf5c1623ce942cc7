// Where each self-test stage registers its runner. A stage without one is accepted on the
// command line and fails the run with "{name} is not built yet"; building a stage fills in its
// entry here, one line.
#include "app/diagnostics/self_test_run.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/common/common_suite.hpp"
#include "app/diagnostics/headless_stages.hpp"
#include "app/diagnostics/m15_pdf.hpp"

namespace morv {

namespace {

std::unexpected<Error> not_built(SelfTestStage stage) {
    return fail(fmt::format("{} is not built yet", stage_name(stage)));
}

using HeadlessRun = Result<void> (*)(std::FILE* out, const diagnostics::StageFixtures& fixtures);

struct HeadlessStage {
    SelfTestStage stage;
    HeadlessRun run;  // none: not built yet
};

// The common suite, registered under "headless".
constexpr Result<void> (*COMMON_SUITE)() = diagnostics::run_common_suite_on_stdout;

// The headless stages in the order they run, whatever the order of the list.
constexpr std::array<HeadlessStage, 5> HEADLESS_STAGES = {{
    {SelfTestStage::M12, diagnostics::check_m12_footnotes},
    {SelfTestStage::M15, diagnostics::check_m15_tables},
    {SelfTestStage::M19, diagnostics::check_m19_themes},
    {SelfTestStage::M20, diagnostics::check_m20_sessions},
    {SelfTestStage::M21, diagnostics::run_m21_stage},
}};

// The native stages whose part of the native driver is built.
constexpr std::array<SelfTestStage, 9> BUILT_NATIVE_STAGES = {
    SelfTestStage::M7,   SelfTestStage::M9,  SelfTestStage::M11, SelfTestStage::M13a, SelfTestStage::M13b,
    SelfTestStage::M14,  SelfTestStage::M16, SelfTestStage::M17, SelfTestStage::M20};

}  // namespace

Result<void> run_self_test() { return COMMON_SUITE(); }

Result<void> run_headless_stages(std::span<const SelfTestStage> list, std::FILE* out) {
    return diagnostics::run_headless_stages_with(list, out, diagnostics::StageFixtures{});
}

Result<void> diagnostics::run_headless_stages_with(std::span<const SelfTestStage> list, std::FILE* out,
                                                   const StageFixtures& fixtures) {
    // Each named stage once; markers and native stages are not ours.
    for (const HeadlessStage& entry : HEADLESS_STAGES) {
        if (std::find(list.begin(), list.end(), entry.stage) == list.end())
            continue;
        if (!entry.run)
            return not_built(entry.stage);
        if (auto done = entry.run(out, fixtures); !done)
            return done;
    }
    return {};
}

bool headless_stage_built(SelfTestStage stage) {
    return std::any_of(HEADLESS_STAGES.begin(), HEADLESS_STAGES.end(),
                       [&](const HeadlessStage& entry) { return entry.stage == stage && entry.run; });
}

bool native_stage_built(SelfTestStage stage) {
    return std::find(BUILT_NATIVE_STAGES.begin(), BUILT_NATIVE_STAGES.end(), stage) != BUILT_NATIVE_STAGES.end();
}

std::filesystem::path m15_pdf_path() {
    if (const char* path = std::getenv("MORV_M15_PDF"))
        return path;
    return "m15-export.pdf";
}

Result<bool> run_m15_pdf_shortcut(std::FILE* out) {
    std::filesystem::path path = m15_pdf_path();
    auto pages = diagnostics::run_m15_pdf_check(path);
    if (!pages)
        return std::unexpected(pages.error());
    fmt::print(out, "M15 PDF: {} page(s) \u2192 {}\n", *pages, path.string());
    return true;
}

}  // namespace morv
