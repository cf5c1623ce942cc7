// The hostile HTML table paste.
#include "app/diagnostics/common/hostile_paste.hpp"

#include "app/diagnostics/stage_support.hpp"
#include "app/paste/paste.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

// Builds a table of unclosed cells and rows, then measures how long pasting such HTML into a small
// document takes and how many cells come out. The check fails only if nothing could be pasted or
// changed; judging the count and the time is left to the caller.
std::string hostile_html_table() {
    std::string html = "<table><tr>";
    for (int i = 0; i < 3000; ++i)
        html += "<td>";
    for (int i = 0; i < 2999; ++i)
        html += "<tr><td>";
    html += "</table>";
    return html;
}

Result<HostilePaste> hostile_html_paste_check(std::string_view html) {
    EditorEngine engine{parse_markdown("Intro paragraph.\n\nOutro paragraph.\n")};
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 840, 540}, 2);
    view.settle(engine.document());
    // Places the caret after the intro, so the paste lands between two existing paragraphs.
    engine.dispatch(EditCommand::SetSelection{Selection::caret(TextPoint::block_end(engine.document(), 0))});

    // The clock covers building the command, applying it and settling the layout, but not the
    // setup above.
    const auto start = std::chrono::steady_clock::now();
    auto command = rich_paste_command(engine.document(), engine.selection(), false, html, std::nullopt);
    if (!command)
        return fail("the hostile HTML gave nothing to paste");
    if (!apply_edit(engine, view, std::move(*command)))
        return fail("the hostile HTML paste changed nothing");
    view.settle(engine.document());
    const auto time = std::chrono::steady_clock::now() - start;

    HostilePaste result{0, std::chrono::duration_cast<std::chrono::nanoseconds>(time)};
    // Sums header and body cells over every table; without a table the count stays 0.
    for (const Block& block : engine.document().blocks())
        if (const auto* table = block.kind.as<BlockKind::Table>()) {
            result.cells += table->data.header.size();
            for (const auto& row : table->data.rows)
                result.cells += row.size();
        }
    return result;
}

}  // namespace morv::diagnostics
