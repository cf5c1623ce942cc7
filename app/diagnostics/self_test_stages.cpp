// Where each self-test stage registers its runner. A stage without one is accepted on the
// command line and fails the run with "{name} is not built yet"; the issue that builds a stage
// fills in its entry here.
#include "app/diagnostics/self_test_run.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

namespace morv {

namespace {

std::unexpected<Error> not_built(SelfTestStage stage) {
    return fail(fmt::format("{} is not built yet", stage_name(stage)));
}

using HeadlessRun = Result<void> (*)();

struct HeadlessStage {
    SelfTestStage stage;
    HeadlessRun run;  // none: not built yet
};

// The common suite, registered under "headless".
constexpr HeadlessRun COMMON_SUITE = nullptr;

constexpr std::array<HeadlessStage, 4> HEADLESS_STAGES = {{
    {SelfTestStage::M12, nullptr},
    {SelfTestStage::M15, nullptr},
    {SelfTestStage::M19, nullptr},
    {SelfTestStage::M21, nullptr},
}};

// The native stages whose part of the native driver is built.
constexpr std::array<SelfTestStage, 0> BUILT_NATIVE_STAGES = {};

// The M15 PDF check: the page count written to the path, or its error.
using M15PdfCheck = Result<std::size_t> (*)(const std::filesystem::path&);
constexpr M15PdfCheck RUN_M15_PDF_CHECK = nullptr;

}  // namespace

Result<void> run_self_test() {
    if (!COMMON_SUITE)
        return not_built(SelfTestStage::Headless);
    return COMMON_SUITE();
}

Result<void> run_headless_stages(std::span<const SelfTestStage> list) {
    for (SelfTestStage stage : list) {
        auto entry = std::find_if(HEADLESS_STAGES.begin(), HEADLESS_STAGES.end(),
                                  [&](const HeadlessStage& s) { return s.stage == stage; });
        if (entry == HEADLESS_STAGES.end())
            continue;  // a marker or a native stage
        if (!entry->run)
            return not_built(stage);
        if (auto done = entry->run(); !done)
            return done;
    }
    return {};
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
    if (!RUN_M15_PDF_CHECK)
        return not_built(SelfTestStage::M15);
    std::filesystem::path path = m15_pdf_path();
    auto pages = RUN_M15_PDF_CHECK(path);
    if (!pages)
        return std::unexpected(pages.error());
    fmt::print(out, "M15 PDF: {} page(s) \u2192 {}\n", *pages, path.string());
    return true;
}

}  // namespace morv
