// The developer modes' dispatch from the parsed command line.
#include "app/diagnostics/developer_modes.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "app/diagnostics/capture/capture_png.hpp"
#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/native/native_driver.hpp"
#include "app/diagnostics/preview/preview_scenes.hpp"
#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/self_test_run.hpp"
#include "app/latency/latency_run.hpp"
#include "app/shell/actions/commands.hpp"
#include "bench/fixture/fixture.hpp"

namespace morv::diagnostics {

namespace {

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
        // A self-test leaves the user's folders as they were: Mesa's drivers otherwise keep a
        // shader cache under XDG_CACHE_HOME. Set before the first device and thread.
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        auto native = [&](std::vector<SelfTestStage> queue, bool fast) -> Result<bool> {
            LaunchMode launch{LaunchMode::SelfTest{make_native_self_test(std::move(queue), fast)}};
            return run_app(std::move(launch), start, env);
        };
        return run_self_test_selection(selection, start, env.out, native);
    };
    modes.bench = [](Instant start, const AppEnvironment& env) { return bench_run(start, env); };
    // capture_png and the numbered scene sets run without the loop.
    modes.capture = [](const CommandLine::Capture& capture, const AppEnvironment& env) -> Result<bool> {
        if (capture.option != "--capture")
            return run_capture_set(capture.option, capture.value, env.out, env.gpu_options);
        if (auto ok = capture_png(capture.value, env.out, env.gpu_options); !ok)
            return std::unexpected(ok.error());
        return true;
    };
    // The scene's name is read before any loop; the M15 scene "pdf" exports without a window.
    modes.preview = [](const CommandLine::PreviewScene& preview, Instant start, const AppEnvironment& env) -> Result<bool> {
        auto scene = parse_preview_scene(preview.stage, preview.scene);
        if (!scene)
            return std::unexpected(scene.error());
        if (preview.stage == PreviewStage::M15 && *scene == M15_PDF_SCENE)
            return run_m15_pdf_shortcut(env.out);
        LaunchMode launch{LaunchMode::Preview{preview.stage, *scene, make_preview_run(preview.stage, *scene)}};
        return run_app(std::move(launch), start, env);
    };
    return modes;
}

}  // namespace morv::diagnostics
