// Chart editing through the source editor: the bar chart of the chart fixture edited in the
// edit-source sheet without touching the document until Apply, one undo step, marks drawn, one
// undo back to the source.
#include <fmt/format.h>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/common/suite_parts.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "view/scene/scene.hpp"

namespace morv::diagnostics {

namespace {

// Drives one chart edit from opening the sheet to undo, in a window that exists only in memory.
// The undo count and the serialized Markdown serve as witnesses: typing must leave the Markdown
// alone, Apply must add exactly one history entry, and one undo must bring the Markdown back.
// Between Apply and undo a GPU frame is rendered, so the pixels tested are those of the edited
// chart.
std::size_t undo_length(const EditorEngine& engine) { return engine.history().undo_entries().size(); }

}  // namespace

Result<std::string> check_chart_editing(SuiteGpu& gpu, const SuiteFaults&) {
    CaptureWindow window(parse_markdown(chart_fixture()), Theme::PaperLight, 1100, 800);
    const Document& document = window.engine.document();
    // The chart is the third block, so a shorter document has to be refused before index 2 is
    // read.
    if (document.blocks().size() < 3)
        return fail("chart card");
    const TextPoint chart{document.blocks()[2].id, SubTarget::body(), 0, Affinity::Downstream};
    apply_edit(window.engine, window.view, EditCommand::SetSelection{Selection::caret(chart)});
    refresh(window);
    const auto extent = scene_block_extent(window.view, window.engine.document(), window.engine.selection());
    if (!extent || extent->kind != BlockExtent::Kind::Box)
        return fail("chart card");
    if (extent->rect.height < 240)
        return fail("the bar chart did not render as a chart card");

    // Taken before the sheet opens, this text is the baseline for both later comparisons, after
    // typing and after undo.
    const std::string text = serialize_markdown(window.engine.document());
    const std::size_t undo = undo_length(window.engine);
    run_view_command(window, Command(CommandKind::EditSource));
    chrome_key(window, ui::ChromeKey::typed("a", true));
    type_text(window, "data: [3, -1, 2]");
    if (serialize_markdown(window.engine.document()) != text)
        return fail("the source modal leaked edits into the document");
    chrome_key(window, ui::ChromeKey::named(ui::KeyName::Enter, false, true));
    // An equal count would mean Apply recorded nothing; two or more extra entries would break the
    // single undo below.
    if (undo_length(window.engine) != undo + 1)
        return fail("Apply was not one undo step");

    // Brings the view up to date with the applied source before it is drawn.
    refresh(window);
    auto frame = gpu.render(window.view, window.engine.document(), window.engine.selection(), window.pixel_width(),
                            window.pixel_height(), &window.chrome.frame_overlay);
    if (!frame)
        return std::unexpected(frame.error());
    if (!has_pixel_near(frame->pixels, window.view.palette().accent, 24))
        return fail("no chart marks in the GPU frame");
    apply_edit(window.engine, window.view, EditCommand::Undo{});
    if (serialize_markdown(window.engine.document()) != text)
        return fail("one undo did not restore the chart source");
    return std::string("chart Edit Source");
}

}  // namespace morv::diagnostics
