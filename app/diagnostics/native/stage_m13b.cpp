// The m13b and m16 stages: typing into the large fixture in Classic Page mode while the
// reference document is exported six times, to PDF on the worker or to Word through jobs the
// driver copies in slices and exports on their own threads.
#include <limits>

#include <fmt/format.h>

#include "app/diagnostics/native/export_benchmark.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "bench/fixture/fixture.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::nanoseconds;

nanoseconds since(Instant from, Instant to) {
    return to < from ? nanoseconds{0} : std::chrono::duration_cast<nanoseconds>(to - from);
}

// The fixture in Classic Page mode on A4 with page numbers, its pages settled, the caret at the
// end of its first paragraph; a tab already in Classic Page mode is used as it is.
Result<void> prepare_export_tab(EditorApp& app, EditorWindow& window, Instant now) {
    EditorTab& tab = window.active();
    if (tab.view().layout_mode() != LayoutMode::Classic) {
        auto fixture = fixture_digest_report(app.env->out);
        if (!fixture)
            return std::unexpected(fixture.error());
        load_document_into_active_tab(window, std::move(*fixture), std::nullopt, std::nullopt, now);
        EditorTab& loaded = window.active();
        const Document& document = loaded.engine().document();
        loaded.view().set_layout_mode(document, LayoutMode::Classic);
        loaded.view().set_paper_size(document, pagination::PaperSize::A4);
        loaded.view().set_page_numbers(true);
        while (loaded.view().settle_pages_step(document, std::numeric_limits<std::size_t>::max())) {
        }
    }
    return caret_to_first_paragraph_end(window, now);
}

// One key typed as the user would, with its edit time and, once presented, its latency.
// PDF keys are timed from their own instant, Word keys from the driver call's `now`.
Result<void> type_export_key(EditorApp& app, window::EventLoop& loop, EditorWindow& window, ExportBenchmarkRun& run,
                             Instant now) {
    const Instant k = window::Clock::now();
    if (app.input_clock)
        note_input_time(*app.input_clock, k);
    apply_edit_command(window, EditCommand::InsertText{"x"}, true, true, k, DispatchMode::Interactive);
    ui::clear_hover(*window.chrome);
    window.chrome->begin_typing_fade(k);
    const nanoseconds edit = since(k, window::Clock::now());
    window.frame_drawn();
    auto frame = render_window_frame(app, loop, window);
    if (!frame)
        return std::unexpected(frame.error());
    std::optional<nanoseconds> latency;
    if (frame->presented && frame->presented_at)
        latency = since(run.word ? now : k, *frame->presented_at);
    record_export_key(run, edit, latency, window::Clock::now());
    if (frame->presented)
        after_frame_handling(app, loop, window.window.id());
    return {};
}

}  // namespace

Result<void> caret_to_first_paragraph_end(EditorWindow& window, Instant now) {
    const Document& document = window.active().engine().document();
    for (const Block& block : document.blocks())
        if (block.kind.is<BlockKind::Paragraph>()) {
            const std::size_t end = document.field(block.id, SubTarget::body())->length();
            const TextPoint point{block.id, SubTarget::body(), end, Affinity::Downstream};
            apply_edit_command(window, EditCommand::SetSelection{Selection::caret(point)}, true, true, now,
                               DispatchMode::Plain);
            return {};
        }
    return fail("fixture has no paragraph");
}

std::optional<Instant> step_export_benchmark(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                                             Instant now, bool word) {
    EditorWindow* window = app.active_window() ? app.find(*app.active_window()) : nullptr;
    if (!window)
        return fail_native_run(app, loop, Error{"smoke window"});
    if (!run.export_run) {
        if (auto ready = prepare_export_tab(app, *window, now); !ready)
            return fail_native_run(app, loop, ready.error());
        refresh_window(app, loop, window->window.id());
        auto started = start_export_benchmark(process_fonts(), word, app.input_clock, now);
        if (!started)
            return fail_native_run(app, loop, started.error());
        run.export_run = std::move(*started);
        return now;
    }
    ExportBenchmarkRun& bench = *run.export_run;
    auto polled = poll_export_benchmark(bench, now);
    if (!polled)
        return fail_native_run(app, loop, polled.error());
    if (*polled == ExportPoll::Done) {
        if (!report_export_benchmark(bench, surface_text(*window), app.env->out, run.gates))
            app.fail_gates();
        run.export_run.reset();
        return pop_self_test_step(run, loop);
    }
    if (bench.keys() < EXPORT_BENCH_KEYS && now >= bench.next_key_at &&
        bench.shared->started.load(std::memory_order_acquire))
        if (auto typed = type_export_key(app, loop, *window, bench, now); !typed)
            return fail_native_run(app, loop, typed.error());
    return std::max(bench.next_key_at, now + EXPORT_KEY_GAP);
}

}  // namespace morv::diagnostics
