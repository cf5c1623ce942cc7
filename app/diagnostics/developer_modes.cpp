// The developer modes' dispatch from the parsed command line.
#include "app/diagnostics/developer_modes.hpp"

#include <fmt/format.h>

#include "app/diagnostics/capture/capture_png.hpp"
#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/native/native_driver.hpp"
#include "app/diagnostics/self_test_run.hpp"
#include "app/latency/latency_run.hpp"
#include "app/shell/actions/commands.hpp"
#include "bench/fixture/fixture.hpp"

namespace morv::diagnostics {

namespace {

std::unexpected<Error> not_built() { return fail("not built yet"); }

// "--bench": the fixture must still read as the expected document before anything is measured;
// then the latency benchmark runs on the loop over it.
Result<bool> bench_run(Instant start, const AppEnvironment& env) {
    auto fixture = fixture_digest_report(env.out);
    if (!fixture)
        return std::unexpected(fixture.error());
    auto profile = gate_profile();
    if (!profile)
        return std::unexpected(profile.error());
    latency::LatencyBenchOptions options;
    options.report_profile = *profile == GateProfile::Report;
    options.gate_line = [profile = *profile](bool cpu_device) { return Gates{profile, cpu_device}.line(); };
    LaunchMode launch{LaunchMode::Bench{latency::make_latency_bench(std::move(*fixture), std::move(options))}};
    return run_app(std::move(launch), start, env);
}

}  // namespace

DeveloperModes developer_modes() {
    install_view_command_step([](const Command& command, EditorView& view, ui::Chrome& chrome,
                                 const EditorEngine& engine, ui::Instant now) {
        return std::uint8_t(execute_view_command(command, view, chrome, engine, now));
    });
    DeveloperModes modes;
    modes.self_test = [](const SelfTestSelection& selection, Instant start, const AppEnvironment& env) {
        auto native = [&](std::vector<SelfTestStage> queue, bool fast) -> Result<bool> {
            LaunchMode launch{LaunchMode::SelfTest{make_native_self_test(std::move(queue), fast)}};
            return run_app(std::move(launch), start, env);
        };
        return run_self_test_selection(selection, start, env.out, native);
    };
    modes.bench = [](Instant start, const AppEnvironment& env) { return bench_run(start, env); };
    // capture_png runs without the loop; the numbered captures come with their scene sets.
    modes.capture = [](const CommandLine::Capture& capture, const AppEnvironment& env) -> Result<bool> {
        if (capture.option != "--capture")
            return not_built();
        if (auto ok = capture_png(capture.value, env.out, env.gpu_options); !ok)
            return std::unexpected(ok.error());
        return true;
    };
    // The M15 scene "pdf" exports; the other previews come with their windows.
    modes.preview = [](const CommandLine::PreviewScene& preview, Instant, const AppEnvironment& env) -> Result<bool> {
        if (preview.stage == PreviewStage::M15 && preview.scene == "pdf")
            return run_m15_pdf_shortcut(env.out);
        return not_built();
    };
    return modes;
}

}  // namespace morv::diagnostics
