// The m15 stage: a paragraph inserted above a first-block table and undone exactly, Auto-Fit,
// a column border dragged, Classic Page against the export layout, and column widths kept
// beside the document without touching its Markdown.
#include <cmath>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/headless_stages.hpp"
#include "app/diagnostics/m15_pdf.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/table_widths/table_widths.hpp"
#include "base/check.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "view/export/export_layout.hpp"
#include "view/layout/fonts.hpp"
#include "view/tables.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;

// Row 0 is the header and body rows start at 1; the caret sits at the start of the cell.
TextPoint cell(BlockId table, std::size_t row, std::size_t col) {
    return TextPoint{table, SubTarget::table_cell(row, col), 0, Affinity::Downstream};
}

// Border 1 scanned for rightwards from x0 in half points; the x where it is found.
std::optional<float> find_border(const EditorView& view, const Document& document, BlockId table, float x0, float y) {
    // The scan covers 1200 half-point steps, up to 599.5 points right of x0. A border of another
    // table, or another border of this one, is passed over.
    for (int i = 0; i < 1200; ++i) {
        const float x = x0 + static_cast<float>(i) * 0.5f;
        if (auto border = view.table_border_at(document, x, y); border && border->first == table && border->second == 1)
            return x;
    }
    return std::nullopt;
}

// A snapshot of each block's layout revision, taken before an action so that changed_layouts can
// tell afterwards which blocks were laid out again.
std::unordered_map<BlockId, std::uint64_t, IdHasher> layout_revisions(const EditorView& view) {
    std::unordered_map<BlockId, std::uint64_t, IdHasher> revisions;
    for (const auto& [id, layout] : view.layouts())
        revisions.emplace(id, layout.revision);
    return revisions;
}

// The blocks whose layout is new since `before`.
std::vector<BlockId> changed_layouts(const EditorView& view,
                                     const std::unordered_map<BlockId, std::uint64_t, IdHasher>& before) {
    // A block missing from the snapshot counts as changed. A block that has since lost its layout
    // is not reported, because only the current layouts are walked.
    std::vector<BlockId> changed;
    for (const auto& [id, layout] : view.layouts())
        if (auto it = before.find(id); it == before.end() || it->second != layout.revision)
            changed.push_back(id);
    return changed;
}

float sum(const std::vector<float>& widths) { return std::accumulate(widths.begin(), widths.end(), 0.f); }

// What the column check hands on: `auto_fit` holds the widths before the drag, for the printed
// line, and `committed` those returned when the drag ended, for the persistence check.
struct Measured {
    std::vector<float> auto_fit;
    std::vector<float> committed;
};

// Inserts a paragraph above the table and undoes it, leaving the document equal to the fixture
// again. The later checks compare against that same text, so this one must not leave an edit
// behind.
Result<void> check_insert_above(EditorEngine& engine, EditorView& view, BlockId table, std::string_view fixture) {
    engine.dispatch(EditCommand::SetSelection{Selection::caret(cell(table, 0, 2))});
    if (!view.escape_above_first(engine.document(), engine.selection(), false))
        return fail("M15: \u2191 at the top of a block-0 table found a line above");
    if (view.escape_above_first(engine.document(), Selection::caret(cell(table, 1, 0)), false))
        return fail("M15: \u2191 from a body row escaped");
    // Kept by value, since the insert moves the selection and the undo must return to this one.
    const Selection before = engine.selection();
    if (!apply_edit(engine, view, EditCommand::InsertParagraphAbove{}))
        return fail("M15: insert above did not edit");
    const Document& document = engine.document();
    // The size test guards both index accesses: with fewer than two blocks `first` is null and the
    // condition below stops before it reads blocks()[1]. The table must now be the second block
    // under its old id.
    const auto* first = document.blocks().size() > 1 ? document.blocks()[0].kind.as<BlockKind::Paragraph>() : nullptr;
    if (!first || !first->text.runs.empty() || document.blocks()[1].id != table ||
        engine.selection().focus !=
            TextPoint{document.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream})
        return fail("M15: insert above did not land the caret in a new empty paragraph");
    if (!apply_edit(engine, view, EditCommand::Undo{}))
        return fail("M15: undo did not remove the paragraph");
    if (serialize_markdown(engine.document()) != fixture || engine.selection() != before)
        return fail("M15: undo did not restore the exact document and caret");
    return {};
}

// Measures Auto-Fit, then drags border 1 by 60 points and checks which widths and layouts moved.
// It expects the table to be the first block and the view to be settled. The view keeps the
// dragged widths afterwards; the Classic Page check replaces them.
Result<Measured> check_columns(EditorEngine& engine, EditorView& view, BlockId table, std::string_view fixture) {
    const Document& document = engine.document();
    std::optional<Rect> header = view.caret_viewport_rect(document, Selection::caret(cell(table, 0, 0)));
    if (!header)
        return fail("M15: no header caret");
    // Two probes around the top of the header caret: 14 points higher must count as above the
    // table, 4 points lower must not.
    if (!view.above_first_block(document, header->x, header->y - 14))
        return fail("M15: click above the block-0 table missed");
    if (view.above_first_block(document, header->x, header->y + 4))
        return fail("M15: click inside the table counted as above");

    std::optional<std::vector<float>> a = view.table_column_widths(table);
    if (!a)
        return fail("M15: table not measured");
    // A fixture with fewer columns ends the process here instead of returning an error, and the
    // indexing up to A[3] below relies on it.
    check(a->size() >= 4, "the M15 fixture's table has four columns");
    // Refers to the local copy in `a`, so it still holds the widths from before the drag when they
    // are compared with `D`.
    const std::vector<float>& A = *a;
    // Column 2 holds the description: it must be more than twice as wide as column 0 and wider
    // than columns 1 and 3.
    if (!(A[2] > 2 * A[0] && A[2] > A[1] && A[2] > A[3]))
        return fail("M15: Auto-Fit did not favor the description");

    // Scans at half the height of the header caret, so that the line crosses the header row.
    std::optional<float> x = find_border(view, document, table, header->x, header->y + header->height / 2);
    if (!x)
        return fail("M15: border 1 not hit-testable");
    if (!view.begin_column_resize(document, table, 1, *x))
        return fail("M15: drag did not begin");
    // Blocks laid out afresh, told by their layouts' revisions: the text layout's own count
    // counts every cell it shapes, and the drag reshapes the cells of both columns.
    const auto revisions = layout_revisions(view);
    // The drag takes a position, not a distance: 60 points right of where the border was grabbed.
    // The settle after it must come before the revisions are compared, so that the new layout is
    // in place.
    view.drag_column_resize(document, *x + 60);
    view.settle(document);
    const std::vector<BlockId> reshaped = changed_layouts(view, revisions);
    // The list must hold the table and nothing else; an empty list, meaning that the drag laid out
    // nothing, fails too.
    if (reshaped != std::vector<BlockId>{table})
        return fail("M15: dragging reshaped more than its table");
    std::optional<std::vector<float>> d = view.table_column_widths(table);
    if (!d || d->size() != A.size())
        return fail("M15: table lost");
    const std::vector<float>& D = *d;
    // Border 1 lies between columns 1 and 2. Widths of 100/120/300/90 would become 100/180/240/90,
    // both adding up to 610. Column 2 is not tested by itself: with columns 0 and 3 and the sum
    // held, it has to give up what column 1 gained.
    if (!(std::abs(D[1] - A[1] - 60) <= 1.5f && std::abs(D[0] - A[0]) <= 1 && std::abs(D[3] - A[3]) <= 1 &&
          std::abs(sum(D) - sum(A)) <= 1))
        return fail("M15: drag moved more than the adjacent pair");
    auto committed = view.end_column_resize();
    if (!committed)
        return fail("M15: drag did not finish");
    // Widths belong to the view, so even a finished drag must leave the serialized text as it was.
    if (serialize_markdown(document) != fixture)
        return fail("M15: dragging changed the Markdown");
    return Measured{A, committed->second};
}

// Classic Page and the export layout over the same widths: Auto-Fit, then the fixed ratios.
Result<int> check_classic_against_export(EditorEngine& engine, EditorView& view, BlockId table) {
    const Document& document = engine.document();
    view.set_layout_mode(document, LayoutMode::Classic);
    // The call in the condition does the work, and the loop ends once it returns false. Each
    // change of widths below needs the same loop before the columns are measured.
    while (view.settle_pages_step(document, 64)) {
    }
    const SharedFonts fonts;
    const auto shared = std::make_shared<const Document>(document);
    int matched = 0;
    const std::vector<float> ratios(std::begin(fixture::M15_COLUMN_RATIOS), std::end(fixture::M15_COLUMN_RATIOS));
    // The first pass sends an empty optional, which drops the dragged widths and returns the table
    // to Auto-Fit; the second sends the fixed ratios.
    for (std::optional<std::vector<float>> widths : {std::optional<std::vector<float>>(), std::optional(ratios)}) {
        view.set_table_widths(document, table, widths);
        while (view.settle_pages_step(document, 64)) {
        }
        std::optional<std::vector<float>> classic = view.table_column_widths(table);
        if (!classic)
            return fail("M15: Classic table not measured");
        pagination::PageSetup page;
        page.margin_top = page.margin_bottom = page.margin_left = page.margin_right = 72;
        page.page_gap = 24;
        // Font, zoom and table widths are taken from the view, so both layouts work from the same
        // input.
        std::optional<ExportLayout> layout =
            build_plain_export_layout(shared, fonts, page, view.font(), view.zoom(), view.export_table_widths());
        if (!layout)
            return fail("M15: export layout failed");
        // The export layout gives the columns' edges, their running sums: the view's widths summed
        // the same way must give the same numbers exactly.
        std::optional<std::vector<float>> exported = layout->table_column_widths(table);
        if (!exported || *exported != column_edges(*classic))
            return fail("M15: PDF column widths differ from Classic Page");
        ++matched;
    }
    // Any mismatch has already returned an error, so the value here is 2, one for each pass.
    return matched;
}

// Saves the widths beside a Markdown file, then reads that file as a new document and restores
// them, as on reopening. The file is read once more at the end to show that its bytes did not
// change.
Result<void> check_persistence(const stdfs::path& folder, BlockId table, const std::vector<float>& committed,
                               const Document& document, std::string_view fixture) {
    const stdfs::path markdown = folder / "m15.md", store = folder / "table-widths.conf";
    if (auto written = write_text(markdown, fixture); !written)
        return written;
    save_table_widths(store, markdown, document, TableWidthsMap{{table, committed}});
    auto text = read_text(markdown);
    if (!text)
        return std::unexpected(text.error());
    const Document reread = parse_markdown(*text);
    const TableWidthsMap restored = restore_document_table_widths(store, markdown, reread);
    // Looked up by the first block of the document just read, because `table` is an id from the
    // engine's document.
    auto found = restored.find(reread.blocks().front().id);
    if (found == restored.end())
        return fail("M15: widths not restored on reopen");
    // Stored widths may differ slightly from those in memory: 120.0005 against 120 passes, 120.01
    // does not.
    for (std::size_t i = 0; i < std::min(found->second.size(), committed.size()); ++i)
        if (std::abs(found->second[i] - committed[i]) > 0.001f)
            return fail("M15: restored widths differ");
    auto after = read_text(markdown);
    if (!after)
        return std::unexpected(after.error());
    if (*after != fixture)
        return fail("M15: persistence touched the .md (Zero-Git-Diff)");
    return {};
}

}  // namespace

// Runs the checks on one engine and one view, so their order counts: the insert is undone before
// the columns are measured, the drag supplies the widths to be stored, and Classic Page comes
// after the drag because it changes the view's mode and widths.
Result<void> check_m15_tables(std::FILE* out, const StageFixtures& fixtures) {
    const std::string_view fixture = fixtures.m15;
    EditorEngine engine(parse_markdown(fixture));
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 900, 700}, 2.f);
    view.reflow(engine.document());
    view.scroll_to(view.scroll());
    view.settle(engine.document());
    // The checks that follow take the first block to be the table, so any other fixture ends the
    // process here.
    check(engine.document().blocks().front().kind.is<BlockKind::Table>(), "the M15 fixture starts with its table");
    // The id, unlike the index, still finds the table while the inserted paragraph pushes it to
    // position 1.
    const BlockId table = engine.document().blocks().front().id;

    if (auto done = check_insert_above(engine, view, table, fixture); !done)
        return done;
    auto measured = check_columns(engine, view, table, fixture);
    if (!measured)
        return std::unexpected(measured.error());
    auto matched = check_classic_against_export(engine, view, table);
    if (!matched)
        return std::unexpected(matched.error());

    // Holds the Markdown file, the width store and the PDF. It is created only after the checks
    // that need no files, and the tests expect the temporary directory to be empty once the stage
    // returns.
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto done = check_persistence(folder->path(), table, measured->committed, engine.document(), fixture); !done)
        return done;
    // The PDF check gets the fixture's text, not the engine's document or the view used above.
    auto pages = run_m15_pdf_check(folder->path() / "m15.pdf", fixture);
    if (!pages)
        return std::unexpected(pages.error());
    if (*pages == 0)
        return fail("M15: PDF export produced no pages");

    // These are the widths from before the drag, at least four as checked in check_columns. They
    // are printed without decimals, which the test's pattern for this line requires.
    const std::vector<float>& a = measured->auto_fit;
    fmt::print(out,
               "M15 self-test: insert-above (\u2191 + click) + exact undo, Auto-Fit {:.0f}/{:.0f}/{:.0f}/{:.0f} px, drag "
               "pair-only (+1 layout), Classic == PDF widths ({}/2), local persistence, Zero-Git-Diff passed\n",
               a[0], a[1], a[2], a[3], *matched);
    return {};
}

}  // namespace morv::diagnostics
