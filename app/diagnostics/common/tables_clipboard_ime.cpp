// Tables, the clipboard and the input method on the large fixture: a cell rectangle copies as
// a 2×2 TSV that its HTML agrees with and clears in one undo step, Tab in the last cell appends
// a row, a matrix paste is one step, a composition leaves no trace when cancelled and commits
// in one step, and hostile HTML pastes clean in one step. The GPU frames must show the
// rectangle's outline and the selected clause's underline.
#include <algorithm>

#include <fmt/format.h>

#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/clipboard/copy.hpp"
#include "core/clipboard/html/html.hpp"
#include "core/clipboard/paste_read.hpp"
#include "core/markdown/write.hpp"

namespace morv::diagnostics {

namespace {

// The 900 × 640 point view at scale 2, in pixels; change it together with the geometry set in
// check_tables_clipboard_ime.
constexpr std::uint32_t FRAME_W = 1800, FRAME_H = 1280;

// The 108-byte hostile paste: a script, a heading, a bold word and a javascript: link, a list.
constexpr std::string_view HOSTILE_PASTE =
    "<script>x()</script><h2>Pasted</h2><p><b>Bold</b> <a href=\"javascript:x()\">link</a></p><ul><li>one</li></ul>";
// Ties the byte count stated above to the literal, so that neither can be changed alone.
static_assert(HOSTILE_PASTE.size() == 108);

// The checks read this before an edit and expect exactly one more after it; an edit split into two
// steps would give two more.
std::size_t undo_length(const EditorEngine& engine) { return engine.history().undo_entries().size(); }

// Null when the id is gone or names a block that isn't a table. The pointer leads into the
// document, so look the table up again after an edit instead of keeping it.
const TableData* table_of(const Document& document, BlockId id) {
    for (const Block& block : document.blocks())
        if (block.id == id)
            if (const auto* table = block.kind.as<BlockKind::Table>())
                return &table->data;
    return nullptr;
}

// Row 0 is the header and body rows count from 1, so `rows.size()` is itself the index of the last
// body row.
TextPoint cell_point(BlockId table, std::size_t row, std::size_t column) {
    return TextPoint{table, SubTarget::table_cell(row, column), 0, Affinity::Downstream};
}

// One final newline is allowed, then each line must hold exactly one tab. "a\tb\nc\td\n" loses its
// last newline and splits into two lines of one tab each, which passes. Empty text is a single
// line without a tab and fails.
bool plain_is_2x2(const std::string& plain) {
    std::string text = plain;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::size_t lines = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        // On the last line `end` is npos, and passing npos as the length takes the rest of the
        // text.
        const std::string_view line = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
        if (std::count(line.begin(), line.end(), '\t') != 1)
            return false;
        ++lines;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines == 2;
}

// The engine and its view, changed together through `apply`. The engine is declared first because
// the view is created from the engine's document.
struct Rig {
    EditorEngine engine;
    EditorView view;
    explicit Rig(Document document) : engine(std::move(document)), view(EditorView::create(engine.document())) {}
    const Document& document() const { return engine.document(); }
    bool apply(EditCommand command) { return apply_edit(engine, view, std::move(command)); }
    void select(TextPoint point) { apply(EditCommand::SetSelection{Selection::caret(point)}); }
    Result<RgbaFrame> render(SuiteGpu& gpu) {
        // Layout has to catch up with the edits before the frame is drawn.
        view.settle(document());
        return gpu.render(view, document(), engine.selection(), FRAME_W, FRAME_H);
    }
};

Result<void> check_table_rectangle(SuiteGpu& gpu, Rig& rig, BlockId table) {
    const Color accent = rig.view.palette().accent;
    // The anchor is the lower right cell and the head the upper left, so the selection runs
    // backwards: body rows 1 and 2, columns 0 and 1. Copying must still give the cells as a
    // rectangle.
    rig.apply(EditCommand::SetSelection{Selection{cell_point(table, 2, 1), cell_point(table, 1, 0), {}, {}}});
    const auto payload = clipboard::copy_selection(rig.document(), rig.engine.selection());
    if (!payload)
        return fail("no copy payload");
    if (!plain_is_2x2(payload->plain))
        return fail("rectangle did not copy as a 2×2 TSV");
    // A payload without HTML becomes an empty optional, which doesn't equal a parsed matrix and so
    // fails the comparison.
    const auto from_html = payload->html ? clipboard::html_table_matrix(*payload->html) : std::nullopt;
    if (from_html != clipboard::parse_tsv(payload->plain))
        return fail("HTML table and TSV disagree");
    // Rendered while the rectangle is still selected and intact; its pixels are judged at the end,
    // after the clear and the undo.
    auto frame = rig.render(gpu);
    if (!frame)
        return std::unexpected(frame.error());
    // The whole document as Markdown, so the comparison after Undo also notices damage outside the
    // table.
    const std::string kept = serialize(rig.document());
    const std::size_t u = undo_length(rig.engine);
    if (!rig.apply(EditCommand::DeleteBackward{}))
        return fail("Backspace did not clear the rectangle");
    if (undo_length(rig.engine) != u + 1)
        return fail("rectangle clear was not one undo step");
    rig.apply(EditCommand::Undo{});
    if (serialize(rig.document()) != kept)
        return fail("undo did not restore the rectangle");
    if (!has_pixel_near(frame->pixels, accent, 40))
        return fail("rectangle outline missing from the GPU frame");
    return {};
}

Result<void> check_table_tab_and_matrix(Rig& rig, BlockId table) {
    const TableData* data = table_of(rig.document(), table);
    // Copied out before the first edit, since `data` may no longer be valid after it.
    const std::size_t rows = data->rows.size(), columns = data->columns();
    rig.select(cell_point(table, rows, columns - 1));
    // Moving on from the last cell is what Tab does there, and has to create the row it moves to.
    rig.apply(EditCommand::MoveToCell{false});
    if (table_of(rig.document(), table)->rows.size() != rows + 1)
        return fail("Tab in the last cell did not append a row");
    // The caret is now in the new row; a missing rectangle means that the view didn't follow it.
    if (!rig.view.caret_viewport_rect(rig.document(), rig.engine.selection()))
        return fail("appended row not scrolled into view");
    // Back to the original row count, so that the matrix paste starts from the fixture's table.
    rig.apply(EditCommand::Undo{});
    rig.select(cell_point(table, 1, 0));
    // Two rows by two columns, pasted from cell (1, 0): it fits in any table the caller picks, so
    // the paste needs no new rows or columns.
    auto matrix = clipboard::parse_tsv("1\t2\n3\t4\n");
    if (!matrix)
        return fail("TSV");
    const std::size_t u = undo_length(rig.engine);
    rig.apply(EditCommand::PasteCells{std::move(*matrix)});
    if (undo_length(rig.engine) != u + 1)
        return fail("matrix paste was not one undo step");
    rig.apply(EditCommand::Undo{});
    return {};
}

// The composition; the number of underline segments of the first one.
Result<std::size_t> check_composition(SuiteGpu& gpu, Rig& rig) {
    // Both figures are taken before the composition starts, as cancelling must bring back exactly
    // this state.
    const std::uint64_t version = rig.engine.version();
    const std::size_t u2 = undo_length(rig.engine);
    // Each of these characters takes three bytes in UTF-8, so the range 0 to 6 selects the first
    // two and leaves the third outside. That is why more than one underline segment is expected,
    // one of them flagged as the clause.
    rig.apply(EditCommand::SetMarkedText{std::pair<std::size_t, std::size_t>{0, 6}, "日本語"});
    const auto underlines = rig.view.preedit_underlines(rig.document());
    const bool clause = std::any_of(underlines.begin(), underlines.end(), [](const auto& u) { return u.second; });
    if (!clause || underlines.size() <= 1)
        return fail("preedit underline / clause missing");
    if (!rig.view.ime_cursor_area(rig.document(), rig.engine.selection(), true))
        return fail("no IME candidate rect");
    // Must come before UnmarkText, which removes the underline that the frame is searched for.
    auto frame = rig.render(gpu);
    if (!frame)
        return std::unexpected(frame.error());
    if (!has_pixel_near(frame->pixels, rig.view.palette().accent, 40))
        return fail("preedit clause underline missing from the GPU frame");
    rig.apply(EditCommand::UnmarkText{});
    // Three kinds of trace: a changed document version, an added undo entry, and an underline
    // still shown.
    if (rig.engine.version() != version || undo_length(rig.engine) != u2 ||
        !rig.view.preedit_underlines(rig.document()).empty())
        return fail("cancelled preedit left a trace");
    // The second composition ends in a commit whose text differs from the marked text. The undo
    // count is still compared with the one from before both compositions, so marking text may not
    // add an entry of its own.
    rig.apply(EditCommand::SetMarkedText{std::nullopt, "にほんご"});
    rig.apply(EditCommand::CommitText{"日本語"});
    if (undo_length(rig.engine) != u2 + 1)
        return fail("commit was not one undo step");
    return underlines.size();
}

Result<void> check_hostile_paste(Rig& rig, const SuiteFaults& faults) {
    const auto point = paragraph_point(rig.document(), 2, 0);
    if (!point)
        return fail("paragraph");
    rig.select(*point);
    const std::size_t u = undo_length(rig.engine);
    // A planted fault takes the place of the real paste; the same conditions below then have to
    // reject it.
    if (faults.html_paste) {
        faults.html_paste(rig.engine, rig.view);
    } else {
        rig.apply(EditCommand::Paste{clipboard::parse_html(HOSTILE_PASTE)});
    }
    const std::string markdown = serialize(rig.document());
    // "x()" stands in both the script and the link, so finding it means that either got through;
    // "javascript" catches the link's scheme. The search covers the whole document, so the fixture
    // itself must contain neither.
    if (undo_length(rig.engine) != u + 1 || markdown.find("x()") != std::string::npos ||
        markdown.find("javascript") != std::string::npos)
        return fail("HTML paste was not a clean single step");
    return {};
}

}  // namespace

Result<std::string> check_tables_clipboard_ime(SuiteGpu& gpu, const SuiteFaults& faults) {
    auto fixture = check_large_fixture(LARGE_FIXTURE);
    if (!fixture)
        return std::unexpected(fixture.error());
    Rig rig(std::move(*fixture));
    rig.view.set_geometry(rig.document(), Rect{0, 0, 900, 640}, 2);
    rig.view.invalidate_layout(rig.document());
    rig.view.scroll_to(rig.view.scroll());

    std::optional<BlockId> table;
    // The first table with at least two body rows and two columns, because the rectangle and the
    // matrix both use rows 1 and 2 and columns 0 and 1.
    for (const Block& block : rig.document().blocks())
        if (const auto* t = block.kind.as<BlockKind::Table>(); t && t->data.rows.size() >= 2 && t->data.columns() >= 2) {
            table = block.id;
            break;
        }
    if (!table)
        return fail("fixture has no table");
    // All four checks share one rig, so their order matters. The two table checks undo their edits
    // and hand on the fixture's content, whereas the composition leaves its committed text and the
    // hostile paste its blocks. A check that needs the untouched fixture belongs before those two.
    if (auto done = check_table_rectangle(gpu, rig, *table); !done)
        return std::unexpected(done.error());
    if (auto done = check_table_tab_and_matrix(rig, *table); !done)
        return std::unexpected(done.error());
    auto segments = check_composition(gpu, rig);
    if (!segments)
        return std::unexpected(segments.error());
    if (auto done = check_hostile_paste(rig, faults); !done)
        return std::unexpected(done.error());
    return fmt::format("tables (rect copy/clear/Tab/matrix), HTML+TSV clipboard, inline IME ({} underline segments)",
                       *segments);
}

}  // namespace morv::diagnostics
