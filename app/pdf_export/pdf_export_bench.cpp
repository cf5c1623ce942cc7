// The whole PDF export against its peers, ratios printed as counters:
// - the large fixture with 40 images exported to A4 against building its export layout alone
//   (goal ≤ 2.5: painting, subsetting and writing take at most 1.5 layouts' worth);
// - the same export with a typist stamping the last-input cell every 120 ms against an idle cell
//   (goal ≤ 1.5).
// The export's warm times are read from the first benchmark's export_ms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "app/pdf_export/testing/export_bench_fixture.hpp"
#include "app/pdf_export/testing/pdf_export_testing.hpp"

namespace morv {
namespace {

using namespace pdf_export_testing;
using Clock = std::chrono::steady_clock;
namespace stdfs = std::filesystem;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using Fixture = export_bench::ImageFixture;

Fixture& fixture() {
    static Fixture f;
    return f;
}

double export_seconds(const InputClock* clock, std::size_t& pages) {
    Fixture& f = fixture();
    std::atomic<bool> cancel{false};
    ExportRequest request = request_for(f.markdown, f.folder / "out.pdf", f.folder / "fixture.md");
    const auto t0 = Clock::now();
    auto done = run_pdf_export(std::move(request), cancel, clock);
    const double s = seconds(Clock::now() - t0);
    if (!done) {
        std::fprintf(stderr, "export failed: %s\n", done.error().text.c_str());
        std::abort();
    }
    pages = done->pages;
    return s;
}

double layout_seconds() {
    Fixture& f = fixture();
    auto doc = std::make_shared<const Document>(parse_markdown(f.markdown));
    ExportHooks hooks;
    hooks.images = [&f](std::string_view source, std::uint32_t) -> std::optional<ImageSize> {
        return stdfs::exists(f.folder / source) ? std::optional(ImageSize{320, 200}) : std::nullopt;
    };
    const auto t0 = Clock::now();
    auto layout = build_export_layout(doc, *shared_fonts(), pagination::PageSetup{}, ExportStyle{}, {}, hooks);
    const double s = seconds(Clock::now() - t0);
    if (!layout)
        std::abort();
    return s;
}

void BM_PdfExportAgainstLayoutAlone(benchmark::State& state) {
    double exported = 0, laid_out = 0;
    std::size_t pages = 0;
    export_seconds(nullptr, pages);  // warm: fonts and files in cache
    for (auto _ : state) {
        exported += export_seconds(nullptr, pages);
        laid_out += layout_seconds();
    }
    const double n = double(state.iterations());
    state.counters["pages"] = double(pages);
    state.counters["export_ms"] = exported * 1e3 / n;
    state.counters["layout_ms"] = laid_out * 1e3 / n;
    state.counters["export_over_layout"] = laid_out > 0 ? exported / laid_out : 0;
    state.counters["goal"] = 2.5;
}
BENCHMARK(BM_PdfExportAgainstLayoutAlone)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PdfExportBusyAgainstIdleTyping(benchmark::State& state) {
    double busy = 0, idle = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        InputClock quiet(InputClock::Clock::now());
        idle += export_seconds(&quiet, pages);

        InputClock typing(InputClock::Clock::now());
        std::atomic<bool> stop{false};
        std::thread typist([&] {
            while (!stop.load()) {
                note_input_time(typing, InputClock::Clock::now());
                std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
        });
        busy += export_seconds(&typing, pages);
        stop = true;
        typist.join();
    }
    const double n = double(state.iterations());
    state.counters["idle_ms"] = idle * 1e3 / n;
    state.counters["busy_ms"] = busy * 1e3 / n;
    state.counters["busy_over_idle"] = idle > 0 ? busy / idle : 0;
    state.counters["goal"] = 1.5;
}
BENCHMARK(BM_PdfExportBusyAgainstIdleTyping)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
