// libFuzzer target: any document and any sequence of typed and pasted queries, keys, presses on
// rows, steps and window sizes on the command palette, the slash menu, the find bar and the
// Insert Table picker keeps their state consistent: rows offered and in range, selections and
// scrolls inside the rows, the current match present exactly when there are matches and its
// selection inside the document, the picker's size within its grid, and every painted rectangle
// and region finite.
//
// The entropic schedule is off: it revisits every kept input for each new feature, which cost
// this target a fifth of its runs in a minute and found less than the plain schedule.
//
// fuzz-options: -max_len=512
// fuzz-options: -entropic=0
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/panels/table_picker/table_picker.hpp"
#include "app/ui/panels/table_toolbar/table_toolbar.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/model/document.hpp"
#include "core/snapshot/snapshot.hpp"
#include "testing/fuzz/fuzz_input.hpp"
#include "view/layout/shaping.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace {

using namespace morv;
using namespace morv::ui;

// What a failure report needs: the raw input and the operations done so far. The input is a view
// of libFuzzer's buffer, so a Run must not outlive the call.
struct Run {
    std::string_view input;
    std::string trace;

    void require(bool ok, std::string_view property) const {
        if (!ok)
            fuzz::broken(property, input, trace);
    }
};

// Built on first use and kept for the whole process, so the fonts are not loaded again for each
// input.
TextLayout& layout() {
    static TextLayout l = TextLayout::from_fonts(morv::testing::builtin_fonts());
    return l;
}

// Shared by every run, as a window shares one: the palette's and menus' labels are shaped once,
// not again on each input (the cache holds at most LabelCache::LIMIT labels).
LabelCache& labels() {
    static LabelCache cache;
    return cache;
}

// Stricter than its name: negative widths and heights fail too, while zero passes, since a part
// may shrink to nothing.
bool finite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width >= 0 && r.height >= 0;
}

ChromeKey random_key(fuzz::Choices& c) {
    static constexpr KeyName NAMES[] = {KeyName::Text, KeyName::Enter, KeyName::Escape, KeyName::Backspace,
                                        KeyName::Delete, KeyName::Left, KeyName::Right, KeyName::Up,
                                        KeyName::Down, KeyName::Home, KeyName::End, KeyName::Tab};
    ChromeKey k;
    k.name = NAMES[c.below(std::size(NAMES))];
    // One byte sets all modifiers. Command needs both bits 1 and 2, so it is on for a quarter of
    // the values; 7, for example, gives shift and command without option.
    const std::uint8_t mods = c.byte();
    k.shift = mods & 1;
    k.command = (mods & 6) == 6;
    k.option = mods & 8;
    // Text is drawn for text keys alone, so the other keys use up no further input.
    if (k.name == KeyName::Text)
        k.text = c.bytes(6);
    return k;
}

// No selection is a valid answer and passes. Otherwise both ends are tested, since either could
// point into a block or cell that does not exist.
void check_selection(const Run& run, const Document& d, const std::optional<Selection>& s) {
    if (!s)
        return;
    for (const TextPoint* p : {&s->anchor, &s->focus}) {
        const auto field = d.field(p->block, p->sub);
        run.require(field.has_value(), "a find selection lies in a field of the document");
        // A field that is neither rich nor plain text keeps size 0, so only offset 0 is accepted
        // there.
        std::size_t size = 0;
        if (const RichText* rich = field->rich())
            size = rich->size();
        else if (auto* plain = std::get_if<FieldRef::Plain>(&field->value))
            size = plain->code->size();
        // An offset equal to the size is allowed: it is the caret position after the last
        // character.
        run.require(p->offset <= size, "a find selection lies inside its field");
    }
}

// Runs after every step, so a broken rule is reported at the operation that broke it. Panels that
// are closed are skipped.
void check(const Run& run, const Chrome& chrome, const Document& document) {
    if (const auto& p = chrome.window_panels().command_palette) {
        run.require(p->row_count == p->rows.size(), "the palette counts its rows");
        // With no rows there is no valid index, so the selection is left unchecked then.
        run.require(p->rows.empty() || p->selected < p->rows.size(), "the palette's selection is a row");
        run.require(p->rows.empty() || p->first_visible <= p->selected, "the palette's selection is not above the list");
        for (const Command& c : p->rows) {
            // A recent row carries an index into the shared labels and is checked against them;
            // any other row must be a palette command enabled in the context the palette holds.
            if (c.kind() == CommandKind::OpenRecent)
                run.require(p->recent_labels && c.recent_index() < p->recent_labels->size(), "recent rows exist");
            else
                run.require(command_spec(c).in_palette && command_enabled(p->context, c), "rows are offered");
        }
    }
    if (const auto& f = chrome.panels().block_filter) {
        run.require(f->row_count == f->rows.size(), "the filter counts its rows");
        run.require(f->rows.empty() || f->selected < f->rows.size(), "the filter's selection is a row");
        for (std::size_t item : f->rows)
            run.require(item < BLOCK_ITEM_COUNT, "filter rows are items");
    }
    if (const auto& b = chrome.panels().find_bar) {
        // Matches and current are compared only once a search has run; before that the bar has no
        // result to be consistent with.
        if (b->searched_version) {
            run.require(b->current.has_value() == !b->matches.empty(), "a current match exactly when there are matches");
            run.require(!b->current || *b->current < b->matches.size(), "the current match is a match");
        }
        // Checked whether or not a search has run, because the text can be shown in either state.
        const std::string count = find_count_text(*b);
        run.require(count.find("0 of") != 0 && count != "0 of 0", "the counter never counts zero");
    }
    if (const auto& t = chrome.panels().table_popover)
        run.require(t->columns >= 1 && t->columns <= 8 && t->rows >= 1 && t->rows <= 6, "the picker stays in its grid");
    (void)document;
}

}  // namespace

// Every choice is read from the input in turn, so the same bytes replay the same run. Adding or
// moving a read changes what the saved inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fuzz::Choices c(input);
    Run run{input, {}};
    EditorEngine engine(parse_markdown(c.bytes(160)));
    VirtualClock clock;
    Chrome chrome{false, clock};
    std::vector<std::string> recent;
    // The count is drawn once, in the loop's initialiser: zero to three labels.
    for (std::size_t i = c.below(4); i > 0; --i)
        recent.push_back(c.bytes(12));
    set_recent_labels(chrome, std::make_shared<const std::vector<std::string>>(recent));

    // Stops at 32 steps or when the input is used up, which bounds the time of one run.
    for (int step = 0; step < 32 && !c.done(); ++step) {
        const Document& doc = engine.document();
        const Selection& sel = engine.selection();
        // Values 0 to 12 have cases and 13 falls to the default, which closes the transient
        // panels. A new case needs a larger modulus.
        const std::uint8_t op = c.byte() % 14;
        run.trace += fmt::format("{} ", op);
        switch (op) {
        // Only opening the palette or the filter reads a snapshot: built for them alone.
        case 0:
            open_command_palette(chrome, palette_context(snapshot::editor(engine), {c.below(4), c.below(3), c.flag()}));
            break;
        case 1: open_block_filter(chrome, snapshot::editor(engine)); break;
        case 2: check_selection(run, doc, open_find_bar(chrome, doc, sel)); break;
        case 3: open_table_picker(chrome, {float(c.below(2000)), float(c.below(2000)), 1, 20}); break;
        // Three values share the key case, so keys come about three times as often as any other
        // operation.
        case 4:
        case 5:
        case 6: {
            const ChromeKey k = random_key(c);
            UiResponse r;
            // Several panels can be open at once, but one key goes to one of them: the palette
            // first, then the picker, a focused find bar and the block filter. With none of these
            // the response stays empty.
            if (chrome.window_panels().command_palette)
                r = palette_handle_key(chrome, k);
            else if (chrome.panels().table_popover)
                r = table_picker_handle_key(chrome, k);
            else if (chrome.panels().find_bar && chrome.panels().find_bar->focused)
                r = find_bar_handle_key(chrome, k, doc, sel);
            else if (chrome.panels().block_filter)
                r = block_filter_handle_key(chrome, k);
            for (const UiAction& a : r.actions)
                if (auto* e = std::get_if<UiAction::Edit>(&a.value)) {
                    // Checked before the dispatch, against the document the selection was made
                    // for.
                    check_selection(run, doc, e->edit.as<EditCommand::SetSelection>()->selection);
                    engine.dispatch(e->edit);
                } else if (auto* m = std::get_if<UiAction::EditThenOpenMath>(&a.value)) {
                    // The picker's table insertion arrives as this action, so without this branch
                    // the tables it makes would never reach the document.
                    engine.dispatch(m->edit);
                }
            break;
        }
        case 7:
            if (chrome.window_panels().command_palette) {
                // The text goes straight into the query, past the key handler, so the matching
                // after-edit call must follow to bring the rows up to date.
                chrome.window_panels().command_palette->query.insert(c.bytes(8));
                after_palette_edit(chrome);
            } else if (chrome.panels().block_filter) {
                chrome.panels().block_filter->query.insert(c.bytes(8));
                after_block_filter_edit(chrome);
            } else if (chrome.panels().find_bar) {
                chrome.panels().find_bar->query.insert(c.bytes(8));
                after_find_edit(chrome, doc, sel);
            }
            break;
        case 8: check_selection(run, doc, step_find_match(chrome, c.flag(), doc, sel)); break;
        case 9: toggle_find_case(chrome, doc, sel); break;
        case 10:
            if (chrome.window_panels().command_palette)
                palette_press_row(chrome, c.below(40));
            else if (chrome.panels().block_filter)
                commit_block_filter(chrome, c.below(24));
            break;
        case 11: engine.dispatch(EditCommand::InsertText{c.bytes(4)}); break;
        case 12: {
            // New for each painting, so the checks below see only this step's output; the layout
            // and labels are shared.
            Overlay overlay;
            std::vector<HitRegion> regions;
            Painter p{std::nullopt, std::nullopt, overlay, regions, layout(), labels(),
                      builtin_chrome_colors(Theme::PaperLight), std::nullopt};
            // Zero is among the sizes, so the panels must also cope with a window that has no room
            // at all.
            const float w = float(c.below(3000)), h = float(c.below(3000));
            if (chrome.window_panels().command_palette)
                layout_command_palette(*chrome.window_panels().command_palette, p, w, h, c.flag());
            if (chrome.panels().block_filter)
                layout_slash_menu(*chrome.panels().block_filter, p, {float(c.below(3000)), float(c.below(3000)), 1, 20}, w, h,
                                  true);
            if (chrome.panels().find_bar)
                layout_find_bar(*chrome.panels().find_bar, p, true, w, 40);
            if (chrome.panels().table_popover)
                draw_table_picker(p, *chrome.panels().table_popover, w, h);
            // Painted whether or not the document has a table. Subtracting 1000 lets the table
            // start left of or above the window, which reaches the placement's clamps.
            table_toolbar(p, {float(c.below(3000)) - 1000, float(c.below(3000)) - 1000, float(c.below(3000)), 60},
                          ColumnAlign(c.below(4)), w, h);
            for (const HitRegion& r : regions)
                run.require(finite(r.rect), "regions are finite");
            // Only rectangle primitives are tested here; text and other kinds are passed over.
            for (const Prim& prim : overlay.prims())
                if (auto* r = std::get_if<Prim::Rect>(&prim.value))
                    run.require(finite({r->x, r->y, r->width, r->height}), "rectangles are finite");
            break;
        }
        default: chrome.close_transients(); break;
        }
        // Asks the engine for the document again, so the check sees it as the step left it.
        check(run, chrome, engine.document());
    }
    return 0;
}
