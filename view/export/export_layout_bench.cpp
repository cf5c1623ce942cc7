// The export layout against its peers, ratios printed as counters:
// - the large fixture laid out on A4 pages for export against the same blocks shaped by an
//   EditorView at the same width (goal ≤ 1.3), once with an idle typing cell and once with a cell
//   that a typist stamps every 120 ms, so that the export yields while the user types;
// - the export with the PDF's embeddability test against the same export whose policy accepts
//   every face (goal ≤ 1.1).
//
// The view cannot reach the shell, so the cancel hook here stands in for the shell's
// export_cancel_check: the flag read with acquire ordering, then its yield rule (a 1 ms sleep on
// every check within 3 ms of an input, at most one a millisecond up to 40 ms).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "bench/fixture/fixture.hpp"
#include "view/editor/editor_view.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/font_preset.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

std::shared_ptr<const Document> fixture_document() {
    static const std::shared_ptr<const Document> doc = [] {
        auto parsed = check_large_fixture(LARGE_FIXTURE);
        if (!parsed)
            std::abort();
        return std::make_shared<const Document>(std::move(*parsed));
    }();
    return doc;
}

// The last-input cell of the main thread and a typist that stamps it.
class TypingCell {
public:
    explicit TypingCell(bool busy) {
        if (busy)
            typist_ = std::thread([this] {
                while (!stop_.load()) {
                    last_.store(now_us(), std::memory_order_relaxed);
                    std::this_thread::sleep_for(std::chrono::milliseconds(120));
                }
            });
    }
    ~TypingCell() {
        stop_.store(true);
        if (typist_.joinable())
            typist_.join();
    }

    // One check: the cancel flag, then the yield.
    ExportCancel hook() {
        return [this] {
            if (cancel_.load(std::memory_order_acquire))
                return true;
            const std::uint64_t last = last_.load(std::memory_order_relaxed);
            if (last == last_seen_)
                return false;
            const std::uint64_t now = now_us();
            const std::uint64_t age = now > last ? now - last : 0;
            if (age >= 40'000) {
                last_seen_ = last;
                return false;
            }
            if (age >= 3'000 && now < next_sleep_at_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++sleeps;
            next_sleep_at_ = now_us() + 1'000;
            return false;
        };
    }

    std::uint64_t sleeps = 0;

private:
    static std::uint64_t now_us() {
        return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count()) + 1;
    }

    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> last_{0};
    std::atomic<bool> stop_{false};
    std::uint64_t last_seen_ = 0, next_sleep_at_ = 0;
    std::thread typist_;
};

// The peer: every display block of the document shaped by a view whose column is the A4 text
// width, with the same fonts and document font.
double view_layout_seconds(const Document& doc) {
    EditorView view = EditorView::with_layout(doc, TextLayout(fonts()));
    view.set_font(doc, FontChoice::Inter);
    view.set_geometry(doc, Rect{0, 0, 1000, 800}, 1);
    view.set_layout_mode(doc, LayoutMode::Classic);
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < view.height_index().len(); ++i)
        view.shape_block(doc, i);
    return seconds(Clock::now() - t0);
}

double export_seconds(const std::shared_ptr<const Document>& doc, const ExportHooks& hooks, std::size_t& pages) {
    ExportStyle style;
    style.font = FontChoice::Inter;
    const auto t0 = Clock::now();
    auto layout = build_export_layout(doc, fonts(), pagination::PageSetup{}, style, {}, hooks);
    const double s = seconds(Clock::now() - t0);
    if (!layout)
        std::abort();
    pages = layout->pages().size();
    return s;
}

void BM_ExportLayoutAgainstViewLayout(benchmark::State& state) {
    const auto doc = fixture_document();
    TypingCell cell(state.range(0) != 0);
    ExportHooks hooks;
    hooks.embeddable = pdf_embeddable;
    hooks.cancel = cell.hook();
    double exported = 0, viewed = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        exported += export_seconds(doc, hooks, pages);
        viewed += view_layout_seconds(*doc);
    }
    const double n = double(state.iterations());
    state.counters["pages"] = double(pages);
    state.counters["export_ms"] = exported * 1e3 / n;
    state.counters["view_ms"] = viewed * 1e3 / n;
    state.counters["yield_sleeps"] = double(cell.sleeps) / n;
    state.counters["export_over_view"] = viewed > 0 ? exported / viewed : 0;
    state.counters["goal"] = 1.3;
}
BENCHMARK(BM_ExportLayoutAgainstViewLayout)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PolicyChecksAgainstAcceptAll(benchmark::State& state) {
    const auto doc = fixture_document();
    ExportHooks pdf;
    pdf.embeddable = pdf_embeddable;
    ExportHooks all;
    all.embeddable = [](const text::FontFace&, std::string_view) { return true; };
    double checked = 0, accepted = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        checked += export_seconds(doc, pdf, pages);
        accepted += export_seconds(doc, all, pages);
    }
    state.counters["policy_over_accept_all"] = accepted > 0 ? checked / accepted : 0;
    state.counters["goal"] = 1.1;
}
BENCHMARK(BM_PolicyChecksAgainstAcceptAll)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morv
