// The math check: TeX math through the whole program, stopping at the first failure.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/docx_tools.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/exports/tool_run.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/docx_export/raster/raster.hpp"
#include "app/spell/filter.hpp"
#include "app/ui/panels/popover_openers.hpp"
#include "base/utf8.hpp"
#include "bench/fixture/export_fixtures.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/search/search.hpp"
#include "view/editor/editor_view.hpp"
#include "view/math/layout.hpp"
#include "view/math/omml.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Valid TeX that check_office_math expects to be translated; it mixes a fraction, a root and a
// superscript.
constexpr std::string_view QUADRATIC = "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}";
// The second argument of the fraction is opened and not closed. check_office_math uses it twice:
// the translator must refuse it and the raster fallback must still draw a picture.
constexpr std::string_view BROKEN = "\\frac{a}{";
// Used both for the xmlns:m declaration and in the XPath query of check_word, so the two look for
// the same elements.
constexpr std::string_view OMML_NAMESPACE = "http://schemas.openxmlformats.org/officeDocument/2006/math";
// The PostScript name of the bundled math font (STIX Math stands in for STIX Two Math), which
// the PDF names its embedded subset after.
constexpr std::string_view MATH_FONT_NAME = "STIXMath-Regular";
// U+FFFC, the character that stands for an embedded object in text. It must not reach accessible
// text or the spelling checker.
constexpr char OBJECT_REPLACEMENT[] = "\uFFFC";

// Measured on the steady clock, so a change of the system time cannot distort a sample.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The test of `run.atom` comes first because runs without an atom have nothing to dereference.
bool has_math_atom(const RichText& text) {
    return std::any_of(text.runs.begin(), text.runs.end(),
                       [](const InlineRun& run) { return run.atom && std::holds_alternative<InlineMath>(*run.atom); });
}

// Null when the first block is not a paragraph. The document must have at least one block, and the
// pointer leads into it, so callers keep the document in a named variable.
const RichText* first_paragraph(const Document& document) {
    const Block& first = document.blocks().front();
    const auto* paragraph = first.kind.as<BlockKind::Paragraph>();
    return paragraph ? first.kind.rich(SubTarget::body()) : nullptr;
}

// Reads the fixture's text in the ways a user meets it: saved bytes, accessible text and Find. The
// first test compares whole strings, so one changed space in an unedited document fails.
Result<void> check_texts(const Document& document) {
    if (serialize_markdown(document) != fixture::M21_MATH)
        return fail("M21 untouched math doc did not preserve bytes (Zero-Git-Diff)");
    // Visits each field of each block, so that captions, cells or other inner text cannot hide a
    // leak that the main text lacks.
    for (const Block& block : document.blocks())
        for (std::size_t i = 0; i < block.kind.field_count(); ++i) {
            auto field = block.kind.field(block.kind.sub_at(i));
            if (!field)
                continue;
            // Rich text gives its accessible form and plain text is taken as it is; a field with
            // neither gives an empty string, which passes.
            const std::string text = field->rich() ? field->rich()->accessible_text()
                                                   : (field->plain() ? *field->plain() : std::string());
            if (text.find(OBJECT_REPLACEMENT) != std::string::npos)
                return fail("M21 accessible_text leaked U+FFFC");
        }
    // One query for inline math and one for a display block, as the two are held differently in
    // the document.
    if (search::search(document, "mc^2", false).empty())
        return fail("M21 Find missed inline math");
    if (search::search(document, "4ac", false).empty())
        return fail("M21 Find missed display MathBlock");
    return {};
}

// Typed text goes through the writer and the reader again, so either side could turn prices into
// math. In "$5-$10" the second dollar sign stands right before a digit and so must not close a
// formula.
Result<void> check_parsing_rules() {
    EditorEngine currency(parse_markdown(""));
    currency.dispatch(EditCommand::InsertText{"Cost $5-$10 and $100"});
    const Document reread = parse_markdown(serialize_markdown(currency.document()));
    const RichText* paragraph = first_paragraph(reread);
    if (!paragraph)
        return fail("M21 currency test expected paragraph");
    // Comparing the whole text also catches an escape character that was written and then read
    // back as content.
    if (has_math_atom(*paragraph) || paragraph->accessible_text() != "Cost $5-$10 and $100")
        return fail("M21 tight currency mutated into math");

    // Dollar signs inside a code span are plain characters, even where they would form a valid
    // formula outside it.
    const Document code = parse_markdown("Inline `$x$` stays code.\n");
    const RichText* code_paragraph = first_paragraph(code);
    if (!code_paragraph)
        return fail("M21 code span expected paragraph");
    if (has_math_atom(*code_paragraph))
        return fail("M21 code span misparsed as math");
    return {};
}

// Puts a formula with pipes into a table cell, saves the table and reads it back. A bare pipe
// would end the cell, so "|x|" has to be written as $\|x\|$ and come back without the backslashes.
Result<void> check_table_math() {
    EditorEngine engine(parse_markdown("| A | B |\n| --- | --- |\n| 1 | 2 |\n"));
    const BlockId table = engine.document().blocks().front().id;
    // After the cell's "1": a closing "$" right before a digit would not close the formula, and
    // the writer would rightly fall back to its tagged form.
    engine.dispatch(EditCommand::SetSelection{
        Selection::caret(TextPoint{table, SubTarget::table_cell(1, 0), 1, Affinity::Downstream})});
    engine.dispatch(EditCommand::InsertInlineMath{"|x|", false});
    // Tested on the written text as well as after rereading, so a writer and a reader that agree
    // on a wrong form still fail.
    const std::string text = serialize_markdown(engine.document());
    if (text.find("$\\|x\\|$") == std::string::npos)
        return fail("M21 table cell math did not escape pipe");
    const Document reread = parse_markdown(text);
    const auto* data = reread.blocks().front().kind.as<BlockKind::Table>();
    if (!data)
        return fail("M21 reopened table broke");
    const TableData& t = data->data;
    // Row 1 of the edit is rows[0] here, because the header is row 0 of a cell target and is not
    // part of `rows`. Column and row counts are tested before indexing, since a pipe left
    // unescaped would change them.
    bool matches = false;
    if (t.columns() == 2 && !t.rows.empty() && !t.rows[0].empty()) {
        const auto& runs = t.rows[0][0].runs;
        const auto atom = std::find_if(runs.begin(), runs.end(), [](const InlineRun& run) { return bool(run.atom); });
        // Null when the cell has no atom or when its first atom is not math; both count as a
        // mismatch.
        const auto* math = atom == runs.end() ? nullptr : std::get_if<InlineMath>(&*atom->atom);
        matches = math && math->tex == "|x|";
    }
    if (!matches)
        return fail("M21 reopened table math mismatch");
    return {};
}

// The 25 ms cover the four formulas together. A formula that is not refused fails in
// hostile_tex_ms, whatever the gate profile says about timing.
Result<double> check_hostile_tex(const Gates& gates) {
    auto elapsed = hostile_tex_ms();
    if (!elapsed)
        return elapsed;
    if (!gates.timing(*elapsed < 25.0))
        return fail(fmt::format("M21 hostile TeX suite took {:.2} ms", *elapsed));
    return elapsed;
}

// The test for a finite number stands outside the timing gate, so a broken measurement fails under
// any profile.
Result<double> check_edit_latency(const Gates& gates) {
    const double p95 = math_heavy_edit_p95();
    if (!std::isfinite(p95) || !gates.timing(p95 < 2.0))
        return fail(fmt::format("M21 math-heavy editLayout p95 {:.3} ms >= 2.0 ms", p95));
    return p95;
}

// Follows the path of the spelling checker: the view offers fields, and spell_mask_ranges turns
// each into the text to be checked. Neither stage may let TeX through.
Result<void> check_spelling(const Document& document) {
    EditorView view = EditorView::create(document);
    view.set_geometry(document, Rect{0, 0, 960, 1200}, 2.f);
    view.set_spellcheck(true);
    // The spelling fields are requested after the view has its geometry, has spellcheck on and has
    // settled.
    view.settle(document);
    std::vector<SpellField> fields;
    view.spell_fields(document, fields, 0);
    for (const SpellField& field : fields) {
        const Block* block = document.block(field.block);
        if (!block)
            continue;
        if (block->kind.is<BlockKind::MathBlock>())
            return fail("M21 spellcheck emitted a MathBlock");
        const RichText* rich = block->kind.rich(field.sub);
        if (!rich)
            continue;
        // No result means there is nothing to check in this range, so the field is passed over.
        auto filtered = spell_mask_ranges(rich->runs, field.start, field.end);
        if (!filtered)
            continue;
        // The commands are samples of TeX: finding one shows that a formula's source was handed
        // over as prose.
        for (std::string_view token : {std::string_view(OBJECT_REPLACEMENT), std::string_view("\\alpha"),
                                       std::string_view("\\frac"), std::string_view("\\int"), std::string_view("\\begin")})
            if (filtered->text.find(token) != std::string::npos)
                return fail("M21 spellcheck leaked TeX command tokens or object replacement char");
    }
    return {};
}

// Exports the fixture and returns the file's size for the summary line.
Result<std::size_t> check_pdf(const stdfs::path& folder, const std::shared_ptr<const SharedFonts>& fonts) {
    ExportRequest request;
    request.document = parse_markdown(fixture::M21_MATH);
    request.title = "Harbor Math";
    request.destination = folder / "math.pdf";
    request.fonts = fonts;
    request.text_scale = 1;
    request.font = FontChoice::Inter;
    request.letter = false;
    request.match_theme = false;
    request.page_numbers = true;
    const std::atomic<bool> never{false};
    auto summary = run_pdf_export(std::move(request), never);
    if (!summary)
        return std::unexpected(summary.error());
    auto bytes = read_text(folder / "math.pdf");
    if (!bytes)
        return std::unexpected(bytes.error());
    if (bytes->size() < 5 || !bytes->starts_with("%PDF-") || summary->pages < 1)
        return fail("M21 PDF export invalid");
    // A notice here would mean that the export had something to disclose about its fonts, which
    // this fixture should not cause.
    if (!summary->font_notices().empty())
        return fail("M21 PDF export triggered unexpected font disclosure");
    // A PDF puts a tag such as "ABCDEF+" before the name of a subset font, so the name is searched
    // for as a substring.
    if (bytes->find(MATH_FONT_NAME) == std::string::npos)
        return fail("M21 PDF missing embedded STIXTwoMath subset");
    return bytes->size();
}

// Adds a footnote with a formula to the fixture, so that math outside the main text is exported as
// well. The package is then examined three ways: by text search, by the outside tools and by an
// XPath count.
Result<void> check_word(const stdfs::path& folder, const std::shared_ptr<const SharedFonts>& fonts) {
    docx::DocxExportRequest request;
    request.document = parse_markdown(std::string(fixture::M21_MATH) +
                                      "\nFootnote reference[^m21].\n\n[^m21]: Footnote math $\\nabla \\cdot E = 0$.\n");
    request.title = "Harbor Math";
    request.destination = folder / "math.docx";
    request.fonts = fonts;
    request.font = FontChoice::Inter;
    request.paper = pagination::PaperSize::A4;
    request.page_numbers = true;  // match_theme asks a Word export for its page-number footer
    request.scale = 1.0;
    const std::atomic<bool> never{false};
    if (auto report = docx::export_docx(std::move(request), never); !report)
        return std::unexpected(report.error());
    const stdfs::path docx = folder / "math.docx";
    auto document = extract_docx_part(docx, "word/document.xml");
    if (!document)
        return std::unexpected(document.error());
    // Both forms are needed: "<m:oMath>" for formulas and "<m:oMathPara>" for display ones. The
    // closing bracket keeps the first search from matching the second element.
    if (document->find(fmt::format("xmlns:m=\"{}\"", OMML_NAMESPACE)) == std::string::npos ||
        document->find("<m:oMath>") == std::string::npos || document->find("<m:oMathPara>") == std::string::npos)
        return fail("M21 docx missing native OMML elements");
    if (auto validated = validate_docx_with_tools(docx); !validated)
        return std::unexpected(validated.error());
    // The extracted text is written to a file of its own because xmllint is given a path to read.
    const stdfs::path part = folder / "document.xml";
    if (auto written = write_text(part, *document); !written)
        return written;
    // The query tests local name and namespace instead of using the m: prefix, which xmllint's
    // --xpath option has no binding for.
    const std::vector<std::string> arguments = {
        "--xpath", fmt::format("count(//*[local-name()='oMath' and namespace-uri()='{}'])", OMML_NAMESPACE),
        part.string()};
    auto counted = run_tool(tool_paths().xmllint, arguments);
    if (!counted)
        return std::unexpected(counted.error());
    std::string number = counted->out;
    // The count comes with a line break, so "12\n" becomes "12". For blank output the first erase
    // removes everything and the second has nothing left to do, which leaves an empty string for
    // the test below.
    number.erase(0, number.find_first_not_of(" \t\r\n"));
    number.erase(number.find_last_not_of(" \t\r\n") + 1);
    const bool digits = !number.empty() && std::all_of(number.begin(), number.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    // A zero count such as "0" has no character other than '0' and fails here, as do empty output
    // and output that is not a number.
    if (counted->status != 0 || !digits || number.find_first_not_of('0') == std::string::npos)
        return fail("M21 xmllint found no standard Office Math elements");
    return {};
}

// Shows both branches of the Word export: a formula that can be translated, and one that cannot
// and needs a picture instead.
Result<void> check_office_math() {
    if (!omml::to_omml(QUADRATIC, true))
        return fail("M21 OMML translator failed on quadratic formula");
    if (omml::to_omml(BROKEN, true))
        return fail("M21 OMML translator should reject broken TeX");
    auto picture = docx_raster_image(BROKEN, true, 18);
    // The eight bytes that open a PNG file. The size is tested first so that the comparison does
    // not read past the end of a shorter result.
    constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!picture || picture->png.size() < 8 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), picture->png.begin()))
        return fail("M21 2\u00d7 PNG math fallback did not produce a valid PNG");
    return {};
}

}  // namespace

// Doubled braces are fmt's way of writing one brace, so {{2a}} comes out as {2a}. The heading must
// stay the first block and a paragraph the second, because math_heavy_edit_p95 types into block 1.
std::string math_heavy_markdown() {
    std::string text = "# Math latency\n\n";
    for (int n = 0; n < 40; ++n)
        text += fmt::format("\nParagraph {} with $E = mc^2$, $\\alpha + \\beta = \\gamma$, and $\\sum_{{k=1}}^n x_k$.\n\n"
                            "$$\nx = \\frac{{-b \\pm \\sqrt{{b^2 - 4ac}}}}{{2a}}\n$$\n\n",
                            n);
    return text;
}

// Times the layout of the four formulas, each of which must give a result that carries an error.
// The formulas are built before the clock starts, so making them is not part of the time.
Result<double> hostile_tex_ms() {
    const std::vector<std::string> inputs = hostile_formulas();
    // Keeps the test honest if the generator changes: the first formula has 5000 × 4 = 20000 bytes
    // and must stay above 16384.
    if (inputs[0].size() <= 16384)
        return fail("huge payload test size");
    const auto start = Clock::now();
    for (const std::string& tex : inputs) {
        auto laid = layout_formula(tex, 16, true);
        if (!laid || !laid->error)
            return fail("M21 hostile TeX did not hit safety cap");
    }
    return ms_since(start);
}

// Measures what a user waits for after a key press. The letters pile up in one paragraph that
// holds three formulas, so each edit touches a block with math in it.
double math_heavy_edit_p95() {
    EditorEngine engine(parse_markdown(math_heavy_markdown()));
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, 960, 720}, 2.f);
    // The first full layout is finished here, so it does not count towards the first sample.
    view.settle(engine.document());
    const BlockId second = engine.document().blocks()[1].id;
    engine.dispatch(
        EditCommand::SetSelection{Selection::caret(TextPoint{second, SubTarget::body(), 0, Affinity::Downstream})});
    std::vector<double> samples;
    for (int i = 0; i < 40; ++i) {
        // A sample spans the edit, the update of the view and the settling; leaving one out would
        // hide its cost.
        const auto start = Clock::now();
        const DispatchOutcome outcome = engine.dispatch(EditCommand::InsertText{"a"});
        view.sync_dirty(engine.document(), outcome);
        view.settle(engine.document());
        samples.push_back(ms_since(start));
    }
    std::sort(samples.begin(), samples.end());
    // With 40 samples the index is 40 × 95 / 100 = 38, the second slowest. The minimum keeps the
    // index inside the list for other sample counts.
    return samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
}

// The order matters, as hostile_tex_ms takes the first to be the oversized one.
std::vector<std::string> hostile_formulas() {
    std::vector<std::string> inputs(4);
    for (int i = 0; i < 5000; ++i)
        inputs[0] += "x + ";
    // Sixty-four braces open and sixty-four close, so the formula is balanced and its depth is
    // what gets it refused.
    inputs[1] = std::string(64, '{') + "x" + std::string(64, '}');
    // Each round opens a denominator inside the one before; the 64 closing braces added afterwards
    // end them all.
    for (int i = 0; i < 64; ++i)
        inputs[2] += "\\frac{1}{";
    inputs[2] += "x" + std::string(64, '}');
    // 2600 times "a+" and a last "a" make 5201 bytes, well under 16384, so this one has to be
    // refused for its number of terms and not for its length.
    for (int i = 0; i < 2600; ++i)
        inputs[3] += "a+";
    inputs[3] += "a";
    return inputs;
}

// With -p unzip writes the part's contents to standard output, so nothing is unpacked to disk.
Result<std::string> extract_docx_part(const stdfs::path& path, std::string_view part) {
    const std::vector<std::string> arguments = {"-p", path.string(), std::string(part)};
    auto run = run_tool(tool_paths().unzip, arguments);
    if (!run)
        return std::unexpected(run.error());
    if (run->status != 0)
        return fail(fmt::format("unzip -p {} {} failed", path.string(), part));
    // Tested before the encoding, because a cut can fall in the middle of a character and would
    // then be reported as bad UTF-8.
    if (run->out_cut)
        return fail(fmt::format("unzip -p {} {}: the part is larger than the output cap", path.string(), part));
    if (!utf8::is_valid(run->out))
        return fail(fmt::format("{} in {} is not valid UTF-8", part, path.string()));
    // Moves the text out of the local result, which saves copying a part that may be large.
    return std::move(run->out);
}

namespace {

// The math popover opens on the fixture's first math block in a capture window and goes again.
Result<void> check_popover() {
    // The window parses its own copy of the fixture, and the block id used below has to come from
    // that document.
    CaptureWindow window(parse_markdown(fixture::M21_MATH), Theme::PaperLight, 1120, 820);
    const Document& document = window.engine.document();
    const auto math = std::ranges::find_if(document.blocks(), [](const Block& b) { return b.kind.is<BlockKind::MathBlock>(); });
    if (math == document.blocks().end())
        return fail("M21 missing MathBlock");
    // A success value alone is not enough: the popover must also be present among the panels.
    if (!ui::open_math_block_editor(window.chrome, document, math->id, Rect{200, 260, 560, 72}) ||
        !window.chrome.panels().math_popover)
        return fail("M21 MathPopover did not open for MathBlock");
    // Closes the popover directly, and looks again after bump() to see that it has not come back.
    window.chrome.panels().math_popover.reset();
    window.chrome.bump();
    if (window.chrome.panels().math_popover)
        return fail("M21 MathPopover did not close");
    return {};
}

}  // namespace

// Checks that need no files come first, so a failure there ends the run before a temporary folder
// is made. The two timings and the PDF size are kept for the summary line.
Result<std::string> check_m21_math() {
    auto profile = gate_profile();
    if (!profile)
        return std::unexpected(profile.error());
    const Gates gates{*profile, false};
    const Document document = parse_markdown(fixture::M21_MATH);
    if (auto done = check_texts(document); !done)
        return std::unexpected(done.error());
    if (auto done = check_parsing_rules(); !done)
        return std::unexpected(done.error());
    if (auto done = check_table_math(); !done)
        return std::unexpected(done.error());
    auto hostile = check_hostile_tex(gates);
    if (!hostile)
        return std::unexpected(hostile.error());
    auto p95 = check_edit_latency(gates);
    if (!p95)
        return std::unexpected(p95.error());
    if (auto done = check_spelling(document); !done)
        return std::unexpected(done.error());
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    // One font set serves the PDF and the Word export, so both are tested with the same fonts.
    const auto fonts = std::make_shared<const SharedFonts>();
    auto pdf_bytes = check_pdf(folder->path(), fonts);
    if (!pdf_bytes)
        return std::unexpected(pdf_bytes.error());
    if (auto done = check_word(folder->path(), fonts); !done)
        return std::unexpected(done.error());
    if (auto done = check_office_math(); !done)
        return std::unexpected(done.error());
    if (auto done = check_popover(); !done)
        return std::unexpected(done.error());
    // The line carries its own line break at the end.
    return fmt::format("M21 self-test: Zero-Git-Diff, currency/table/Find safety, hostile TeX ({:.2} ms), cache "
                       "editLayout p95 {:.3} ms, spellcheck 0 leaks, vector PDF ({} B, STIXTwoMath), Word OMML + 2\u00d7 "
                       "PNG fallback, Option 1 popover PASS\n",
                       *hostile, *p95, *pdf_bytes);
}

// Prints the line as it is; adding a line break here would leave an empty line in the output.
Result<void> run_m21_stage(std::FILE* out, const StageFixtures&) {
    auto line = check_m21_math();
    if (!line)
        return std::unexpected(line.error());
    fmt::print(out, "{}", *line);
    return {};
}

}  // namespace morv::diagnostics
