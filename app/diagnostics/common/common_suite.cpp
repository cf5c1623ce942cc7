// The common suite's frame: the large fixture's view checks, the sticky navigation, the
// sub-suites, the headless stages and the theme frames, in that order.
#include "app/diagnostics/common/common_suite.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "base/check.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv::diagnostics {

namespace {

// Runs the suite as a chain of checks that stops at the first error and hands its message to the
// caller. One large document lives through the whole run: the editing checks change it first, and
// the theme frames at the end draw it in the state they left. The sub-suites and stages in between
// share the same GPU object but are not given that document. The smaller helpers find text
// positions, judge pixels, summarize durations and save a document.
constexpr Rect SUITE_VIEWPORT{13, 17, 840, 540};
constexpr float SUITE_SCALE = 2;

// The engine must stay declared before the view, because members are initialized in declaration
// order and the view is created from the engine's document.
struct LargeView {
    explicit LargeView(Document document) : engine(std::move(document)), view(EditorView::create(engine.document())) {}
    EditorEngine engine;
    EditorView view;
    std::uint64_t typed_shapings = 0;  // D: the blocks one typed character reshaped
};

// Steps 3 to 13: lazy first screen, hit testing, drag, one insert, undo / redo, a mark.
Result<void> check_editing(LargeView& large) {
    EditorEngine& engine = large.engine;
    EditorView& view = large.view;
    const Document& document = engine.document();
    view.set_geometry(document, SUITE_VIEWPORT, SUITE_SCALE);
    view.invalidate_layout(document);
    view.scroll_to(view.scroll());
    view.settle(document);
    // The count after the first settle limits the opening work and is also the baseline from which
    // the typed character's cost is measured below.
    const std::uint64_t s0 = view.text_layout().shaping_count();
    if (s0 >= 80)
        return fail("eager layout on the large fixture");

    const auto p1 = paragraph_point(document, 0, 8);
    if (!p1)
        return fail("missing first paragraph");
    const auto p2 = paragraph_point(document, 1, 21);
    if (!p2)
        return fail("missing second paragraph");
    const auto r1 = view.caret_viewport_rect(document, Selection::caret(*p1));
    const auto r2 = view.caret_viewport_rect(document, Selection::caret(*p2));
    if (!r1 || !r2)
        return fail("missing caret rect");

    // Aims at the caret's left edge, halfway down its height, so the hit must map back to the
    // offset the rectangle came from.
    const auto hit = view.hit_test(document, false, r1->x, r1->y + r1->height / 2);
    const auto* text = hit ? hit->as<HitTarget::Text>() : nullptr;
    if (!text)
        return fail("hit testing did not locate the first paragraph");
    if (!TextPoint::same_place(text->point, *p1))
        return fail("hit testing missed the expected UTF-8 offset");

    // The drag starts from the point that hit testing returned, which chains the two operations,
    // and ends in the middle of the second caret.
    const auto drag =
        view.drag_selection(document, Selection::caret(text->point), r2->x + r2->width / 2, r2->y + r2->height / 2);
    if (!drag)
        return fail("drag left the viewport");
    if (drag->anchor.block == drag->focus.block || !TextPoint::same_place(drag->focus, *p2))
        return fail("drag did not select across paragraphs");
    if (!view.selection_viewport_rect(document, *drag))
        return fail("missing multi-block highlight");

    engine.dispatch(EditCommand::SetSelection{Selection::caret(*p1)});
    if (!apply_edit(engine, view, EditCommand::InsertText{"x"}))
        return fail("insert did not edit");
    // Only shapings since the first settle count: with 40 before and 42 now, d is 2. Zero would
    // mean the changed paragraph was never reshaped, and more than 4 that the edit spread too far.
    const std::uint64_t d = view.text_layout().shaping_count() - s0;
    if (d < 1 || d > 4)
        return fail("insert did not invalidate just the dirty area");
    large.typed_shapings = d;

    // The sequence has to end on an undo. The drag selection used next was measured before the "x"
    // was inserted, so its offsets fit only the text without it.
    constexpr std::array<std::pair<bool, const char*>, 3> undo_redo = {
        {{true, "undo did not revert insert"}, {false, "redo did not restore insert"},
         {true, "second undo did not restore offsets"}}};
    for (const auto& [undo, message] : undo_redo) {
        const bool changed = undo ? apply_edit(engine, view, EditCommand::Undo{}) : apply_edit(engine, view, EditCommand::Redo{});
        if (!changed)
            return fail(message);
    }

    engine.dispatch(EditCommand::SetSelection{*drag});
    // Toggle, undo and redo must each report a change. Ending on the redo leaves the mark applied
    // for the later theme frames.
    if (!apply_edit(engine, view, EditCommand::ToggleMark{0}))
        return fail("mark command did not change range");
    if (!apply_edit(engine, view, EditCommand::Undo{}))
        return fail("mark undo did not change range");
    if (!apply_edit(engine, view, EditCommand::Redo{}))
        return fail("mark redo did not change range");
    return {};
}

// Step 14: ArrowDown through a blank line keeps the goal column; Shift+Up keeps the anchor.
Result<void> check_sticky_navigation() {
    // The empty line becomes a block of its own, giving three blocks: 16 letters, nothing, 16
    // letters.
    const Document document = parse_plain_text("abcdefghijklmnop\n\nabcdefghijklmnop");
    EditorView view = EditorView::create(document);
    view.settle(document);
    const auto start = paragraph_point(document, 0, 11);
    if (!start)
        return fail("missing navigation paragraph");
    // The blank block has only offset 0, so column 11 can't be read back from the focus after this
    // move. The next move, which starts from this result, must still land on 11.
    const Selection first = view.move_vertical(document, Selection::caret(*start), true, false);
    if (first.focus.block != document.blocks()[1].id || first.focus.offset != 0)
        return fail("ArrowDown missed the blank line");
    const Selection second = view.move_vertical(document, first, true, false);
    if (second.focus.block != document.blocks()[2].id || second.focus.offset != 11)
        return fail("ArrowDown lost sticky X");
    // With the last argument true the move extends the selection: the focus returns to the blank
    // line while the anchor stays at offset 11 of the third block.
    const Selection up = view.move_vertical(document, second, false, true);
    if (!TextPoint::same_place(up.focus, first.focus) || up.anchor != second.anchor)
        return fail("Shift+Up lost its anchor");
    return {};
}

// Step 17: the view of the large fixture in three theme and font pairs.
Result<void> check_theme_frames(SuiteGpu& gpu, LargeView& large, const SuiteFaults& faults) {
    constexpr std::array<std::pair<Theme, FontChoice>, 3> pairs = {{{Theme::PaperLight, FontChoice::HelveticaNeue},
                                                                    {Theme::WarmSepia, FontChoice::Georgia},
                                                                    {Theme::QuietDark, FontChoice::JetBrainsMono}}};
    const Document& document = large.engine.document();
    for (const auto& [theme, font] : pairs) {
        large.view.set_theme(theme);
        // A new font needs a reflow before drawing, while a theme change goes straight to
        // rendering.
        if (large.view.font() != font) {
            large.view.set_font(document, font);
            large.view.reflow(document);
        }
        // At scale 2 the suite viewport spans pixels 26 to 1706 across and 34 to 1114 down, so
        // this frame leaves an unpainted margin on every side.
        auto frame = gpu.render(large.view, document, large.engine.selection(), 1744, 1144);
        if (!frame)
            return std::unexpected(frame.error());
        const Color paper = large.view.palette().paper;
        // The hook runs between rendering and checking, so a planted fault is judged by the same
        // code as a real frame.
        if (faults.theme_frame)
            faults.theme_frame(*frame, paper);
        if (auto checked = check_theme_frame(*frame, paper); !checked)
            return checked;
    }
    return {};
}

using SubSuite = Result<std::string> (*)(SuiteGpu& gpu, const SuiteFaults& faults);
struct SubSuiteEntry {
    const char* name;
    SubSuite run;  // none: not built yet
};
// The sub-suites in the order they run; their texts go into the summary line.
constexpr std::array<SubSuiteEntry, 6> SUB_SUITES = {{
    {"tables, clipboard and input method", check_tables_clipboard_ime},
    {"interface upkeep while typing", check_typing_upkeep},
    {"find highlights and palette scrim", check_find_highlights_scrim},
    {"hostile table paste", check_hostile_table_paste},
    {"view settings and drawer", check_view_settings_drawer},
    {"chart editing", check_chart_editing},
}};

bool same_rgba(const std::uint8_t* pixel, Color colour) {
    return pixel[0] == colour.r && pixel[1] == colour.g && pixel[2] == colour.b && pixel[3] == colour.a;
}

}  // namespace

// Only paragraphs use up n; other blocks are passed over. With n = 1 the first paragraph lowers it
// to 0 and the second is returned. An offset beyond the text is clamped rather than refused.
std::optional<TextPoint> paragraph_point(const Document& document, std::size_t n, std::size_t offset) {
    for (const Block& block : document.blocks()) {
        if (!block.kind.is<BlockKind::Paragraph>())
            continue;
        if (n-- == 0)
            return TextPoint{block.id, SubTarget::body(), offset, Affinity::Downstream}.clamped(document);
    }
    return std::nullopt;
}

bool reading_column_has_ink(const RgbaFrame& frame, Color paper) {
    check(frame.width >= 700, "reading column test needs a frame at least 700 pixels wide");
    // A frame shorter than 685 rows ends the scan at its own height, which keeps the reads inside
    // the pixel buffer.
    const std::uint32_t last_row = std::min<std::uint32_t>(frame.height, 65 + 620);
    for (std::uint32_t y = 65; y < last_row; ++y)
        for (std::uint32_t x = 100; x < 700; ++x) {
            const std::uint8_t* p = &frame.pixels[(std::size_t(y) * frame.width + x) * 4];
            // One differing colour channel is enough. Pixels that aren't fully opaque are skipped,
            // so an area left transparent doesn't pass for text.
            if (p[3] == 255 && (p[0] != paper.r || p[1] != paper.g || p[2] != paper.b))
                return true;
        }
    return false;
}

Result<void> check_theme_frame(const RgbaFrame& frame, Color paper) {
    // The index is 42 × 1744 + 32 = 73280, so it holds only for frames of that width. The viewport
    // begins at pixel (26, 34), which puts this sample 6 columns and 8 rows inside it.
    constexpr std::size_t PAPER_PIXEL = 73280;  // (32, 42) of a 1,744-pixel row
    if (frame.pixels.size() < 4 || frame.pixels[0] || frame.pixels[1] || frame.pixels[2] || frame.pixels[3])
        return fail("renderer painted outside the supplied subviewport");
    // The size is tested first, since reading this pixel takes at least 73281 × 4 = 293124 bytes.
    if (frame.pixels.size() < (PAPER_PIXEL + 1) * 4 || !same_rgba(&frame.pixels[PAPER_PIXEL * 4], paper))
        return fail("paper pixels do not match theme");
    if (!reading_column_has_ink(frame, paper))
        return fail("frame has no visible text in the reading column");
    return {};
}

std::optional<std::chrono::nanoseconds> slowest_duration(std::span<const std::chrono::nanoseconds> durations) {
    std::optional<std::chrono::nanoseconds> slowest;
    for (auto d : durations)
        if (!slowest || d >= *slowest)
            slowest = d;
    return slowest;
}

// Sorts a copy, so the caller's durations keep their order. Adding 99 rounds the rank up: 20
// values give 1999 / 100 = 19, hence index 18, and a single value gives 194 / 100 = 1, hence index
// 0.
std::optional<std::chrono::nanoseconds> percentile_95(std::span<const std::chrono::nanoseconds> durations) {
    if (durations.empty())
        return std::nullopt;
    std::vector<std::chrono::nanoseconds> sorted(durations.begin(), durations.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted[(sorted.size() * 95 + 99) / 100 - 1];
}

// The engine is marked saved only after the write succeeded; on failure the error is returned and
// its saved state isn't touched.
Result<void> save_engine_document(EditorEngine& engine, const std::filesystem::path& path) {
    if (auto saved = save_file_atomic(path, engine.document()); !saved)
        return std::unexpected(saved.error());
    engine.mark_saved(engine.document().revision());
    return {};
}

Result<void> run_common_suite(std::FILE* out, const SuiteFaults& faults) {
    auto fixture = fixture_digest_report(out);
    if (!fixture)
        return std::unexpected(fixture.error());
    // The report hands over the fixture document itself, which is moved in here and kept until the
    // last frame.
    LargeView large(std::move(*fixture));
    auto gpu = SuiteGpu::open();
    if (!gpu)
        return std::unexpected(gpu.error());

    if (auto done = check_editing(large); !done)
        return done;
    if (auto done = check_sticky_navigation(); !done)
        return done;
    std::array<std::string, SUB_SUITES.size()> parts;
    for (std::size_t i = 0; i < SUB_SUITES.size(); ++i) {
        // An entry without a function isn't a failure: it is printed, noted as skipped in the
        // summary, and the loop goes on.
        if (!SUB_SUITES[i].run) {
            fmt::print(out, "{}: not built yet, skipped\n", SUB_SUITES[i].name);
            parts[i] = fmt::format("{} skipped", SUB_SUITES[i].name);
            continue;
        }
        auto text = SUB_SUITES[i].run(*gpu, faults);
        if (!text)
            return std::unexpected(text.error());
        parts[i] = std::move(*text);
    }
    if (auto stages = run_suite_stages(*gpu, out); !stages)
        return stages;
    // These frames depend on the editing checks having run, because those set the view's geometry
    // and scale.
    if (auto frames = check_theme_frames(*gpu, large, faults); !frames)
        return frames;
    // Reached only when no step returned an error, so this line on the output means the run
    // succeeded.
    fmt::print(out,
               "Self-test: dirty layout (+{}), hit testing, multi-block drag, sticky navigation, marks, undo/redo, {}, "
               "and three GPU themes/fonts passed\n",
               large.typed_shapings, fmt::join(parts, ", "));
    return {};
}

}  // namespace morv::diagnostics
