// The m11 stage's fixture, its right-click checks and the typing comparison's document and key.
#include "app/diagnostics/native/m11/spelling_run.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/threads/input_clock.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "bench/fixture/fixture.hpp"
#include "bench/fixture/spelling_fixtures.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::nanoseconds;

// A reversed pair yields zero instead of a negative time, so a clock reading slightly earlier than
// `from` cannot pull a sample below nothing.
nanoseconds since(Instant from, Instant to) {
    return to < from ? nanoseconds{0} : std::chrono::duration_cast<nanoseconds>(to - from);
}

// Keeps the fraction for printing: 1,500,000 ns becomes 1.5.
double ms(nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

TextPoint body_point(BlockId block, std::size_t offset) {
    return TextPoint{block, SubTarget::body(), offset, Affinity::Downstream};
}

// Turns a block's position in the active document into its id. An index past the end gives none,
// so callers can report a missing fixture block instead of reading out of range.
std::optional<BlockId> block_id(const EditorWindow& window, std::size_t block) {
    const auto& blocks = window.active().engine().document().blocks();
    if (block >= blocks.size())
        return std::nullopt;
    return blocks[block].id;
}

// One frame of the window, and the step after it when it was presented.
Result<void> draw(EditorApp& app, window::EventLoop& loop, WindowId id) {
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    // A render error is passed on, but a frame that was not presented still counts as success; it
    // merely skips the after-frame step. A caller that needs a presented frame has to look at the
    // record itself, as `type_spelling_ab_key` does.
    auto record = render_window_frame(app, loop, *window);
    if (!record)
        return std::unexpected(record.error());
    if (record->presented)
        after_frame_handling(app, loop, id);
    return {};
}

// The command applied to the active tab now, then one frame.
Result<void> apply_and_render(EditorApp& app, window::EventLoop& loop, WindowId id, EditCommand edit) {
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    apply_edit_command(*window, std::move(edit), true, true, loop.now(), DispatchMode::Plain);
    return draw(app, loop, id);
}

// Offsets are bytes in the block's body text. Equal offsets give a caret; different ones give a
// range running from anchor to focus.
Result<void> select_and_render(EditorApp& app, window::EventLoop& loop, WindowId id, BlockId block,
                               std::size_t anchor, std::size_t focus) {
    return apply_and_render(app, loop, id,
                            EditCommand::SetSelection{Selection{body_point(block, anchor), body_point(block, focus),
                                                                std::nullopt, std::nullopt}});
}

// The pointer at the centre of bytes [start, end) of the block, in physical pixels.
Result<void> point_at(EditorWindow& window, BlockId block, std::size_t start, std::size_t end) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    // The view is settled against the document before it is asked for a rectangle, because the
    // callers may have edited the text without drawing a frame since.
    tab.view().settle(document);
    // This selection is just a way to ask where the bytes lie on screen; the engine's own
    // selection is left as it was, which the "selection moved" checks depend on.
    const auto rect = tab.view().selection_viewport_rect(
        document, Selection{body_point(block, start), body_point(block, end), std::nullopt, std::nullopt});
    if (!rect)
        return fail("smoke word is off screen");
    const double scale = window.window.scale_factor();
    // The rectangle is in logical units and the pointer in physical ones. With scale 2, x 100 and
    // width 40, the pointer's x is 2 × (100 + 20) = 240.
    window.pointer.cursor_position = std::pair{scale * (rect->x + rect->width / 2), scale * (rect->y + rect->height / 2)};
    return {};
}

// A right-click that no earlier click continues.
void right_click(EditorApp& app, EditorWindow& window, Instant now) {
    // No position is passed, so `point_at` has to have put the pointer on the word before this is
    // called.
    handle_secondary_press(window);
    open_spelling_popover(app, window.window.id(), now);
}

// Does nothing without chrome, and bumps the chrome only if `close_menu` reports true, so it can
// be called whether or not a menu is up.
void close_spelling_menu(EditorWindow& window) {
    if (window.chrome && ui::close_menu(*window.chrome))
        window.chrome->bump();
}

// The open menu as the checks see it: its word and guesses, or none.
std::optional<std::pair<std::string, std::vector<std::string>>> menu_state(const EditorWindow& window) {
    if (!window.chrome || !window.chrome->panels().menu)
        return std::nullopt;
    const ui::SpellMenu& menu = *window.chrome->panels().menu;
    // Word and guesses are copied out, so the result stays usable after the menu is closed or
    // replaced.
    return std::pair{menu.target.word, menu.suggestions};
}

std::string menu_text(const std::optional<std::pair<std::string, std::vector<std::string>>>& menu) {
    if (!menu)
        return "no popover";
    return fmt::format("{:?} {}", menu->first, menu->second);
}

// Without a menu the answer is false. The guess may stand anywhere in the list, so the order of
// the suggestions does not matter; with no guess given, just the word is compared.
bool menu_on(const std::optional<std::pair<std::string, std::vector<std::string>>>& menu, std::string_view word,
             std::optional<std::string_view> guess = std::nullopt) {
    if (!menu || menu->first != word)
        return false;
    return !guess || std::find(menu->second.begin(), menu->second.end(), *guess) != menu->second.end();
}

// Compares the two end points, anchor with anchor and focus with focus, so the same range selected
// in the opposite direction counts as different. The other fields of a selection are ignored.
bool same_selection(const Selection& a, const Selection& b) {
    return TextPoint::same_place(a.anchor, b.anchor) && TextPoint::same_place(a.focus, b.focus);
}

// Prints the byte offsets without the block, so a caret at byte 12 reads "12..12".
std::string selection_text(const Selection& s) {
    return fmt::format("{}..{}", s.anchor.offset, s.focus.offset);
}

// Whether the interface placed the selection pill in its last frame.
bool pill_shown(const EditorWindow& window) {
    // Missing chrome or missing overlay inputs count as no pill. Since the answer comes from a
    // drawn frame, a caller has to draw after a change before asking.
    return window.chrome && window.chrome->overlay_inputs() && window.chrome->overlay_inputs()->pill.has_value();
}

// Byte offsets into the block, with equal anchor and focus meaning a caret.
struct Scenario {
    const char* label;
    std::size_t anchor, focus;
};

// The four selections right-clicked on "reciept", then another word with the menu open.
Result<void> right_click_selections(EditorApp& app, window::EventLoop& loop, WindowId id, CheckTally& tally,
                                    BlockId block, std::size_t w, std::size_t s) {
    // "reciept" is 7 bytes long, so w + 7 is the place just after its last letter. With w = 10 the
    // rounds select 13..13, 10..10, 17..17 and 10..17.
    const Scenario scenarios[] = {
        {"caret inside", w + 3, w + 3},
        {"caret at the start", w, w},
        {"caret at the end", w + 7, w + 7},
        {"word selected", w, w + 7},
    };
    for (const Scenario& scenario : scenarios) {
        // The selection is set and drawn before the click, so whatever differs afterwards was
        // caused by the click.
        if (auto done = select_and_render(app, loop, id, block, scenario.anchor, scenario.focus); !done)
            return done;
        EditorWindow* window = app.find(id);
        if (!window)
            return fail("no smoke window");
        if (auto pointed = point_at(*window, block, w, w + 7); !pointed)
            return pointed;
        right_click(app, *window, loop.now());
        if (auto drawn = draw(app, loop, id); !drawn)
            return drawn;
        // The window is looked up again because drawing hands the whole app to the frame and
        // after-frame steps; the earlier pointer is not relied on past them.
        if (!(window = app.find(id)))
            return fail("no smoke window");
        const auto menu = menu_state(*window);
        tally.record_check(menu_on(menu, "reciept", "receipt"),
                           fmt::format("right-click, {}: {}", scenario.label, menu_text(menu)));
        const Selection want{body_point(block, scenario.anchor), body_point(block, scenario.focus), std::nullopt,
                             std::nullopt};
        tally.record_check(same_selection(window->active().engine().selection(), want),
                           fmt::format("right-click, {}: the selection moved", scenario.label));
        // Of the four rounds, the last one alone has a range (w to w + 7), so it expects the pill
        // and the three carets expect none.
        const bool pill_wanted = scenario.anchor != scenario.focus;
        tally.record_check(pill_shown(*window) == pill_wanted,
                           fmt::format("right-click, {}: selection pill shown is not {}", scenario.label, pill_wanted));
    }
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    // "seperate" is 8 bytes long. No menu is closed first, since the check is that this click puts
    // the new word in place of "reciept".
    if (auto pointed = point_at(*window, block, s, s + 8); !pointed)
        return pointed;
    right_click(app, *window, loop.now());
    const auto menu = menu_state(*window);
    tally.record_check(menu_on(menu, "seperate"),
                       fmt::format("right-click on another word with a popover open: {}", menu_text(menu)));
    return {};
}

// A press with Control held (Super on this platform) on "seperate", the caret at "reciept".
Result<void> control_click(EditorApp& app, window::EventLoop& loop, WindowId id, CheckTally& tally, BlockId block,
                           std::size_t w, std::size_t s) {
    // Closes the menu left by the earlier clicks, which was also on "seperate"; otherwise the
    // check below could pass on that old menu. A missing window is reported by the next call.
    if (EditorWindow* window = app.find(id))
        close_spelling_menu(*window);
    // The caret is parked on the other word, so a press that also moved it would show up as an
    // offset different from w.
    if (auto done = select_and_render(app, loop, id, block, w, w); !done)
        return done;
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    if (auto pointed = point_at(*window, block, s, s + 8); !pointed)
        return pointed;
    // The modifiers are saved and put back right after the press, with no return in between, so
    // the later checks do not run as if Control were held.
    const std::uint32_t held = window->modifiers();
    window->set_modifiers(modifier::CONTROL);
    handle_mouse_input(app, *window, loop.now());
    window->set_modifiers(held);
    const auto menu = menu_state(*window);
    const Selection& selection = window->active().engine().selection();
    const bool kept = same_selection(selection, Selection::caret(body_point(block, w)));
    // Three things must hold together: the menu is on the word, the caret is still at w, and the
    // press did not start a drag.
    tally.record_check(menu_on(menu, "seperate") && kept && !window->pointer.drag,
                       fmt::format("control-click: {}, selection {}", menu_text(menu), selection_text(selection)));
    return {};
}

// " writting" and " writing" typed at the end of the block, each right-clicked and asked about,
// then undone.
Result<void> just_typed_words(EditorApp& app, window::EventLoop& loop, WindowId id, CheckTally& tally,
                              std::size_t block_index, BlockId block) {
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    close_spelling_menu(*window);
    const auto text = smoke_block_text(*window, block_index);
    if (!text)
        return fail("fixture block");
    const std::size_t length = text->size();
    if (auto done = select_and_render(app, loop, id, block, length, length); !done)
        return done;
    // Counted after the caret move and its frame, so submissions made up to here are not blamed on
    // the clicks. From this point until the comparison after the loop, the count must not change.
    const std::size_t submissions = spell_submit_count();
    struct Typed {
        std::string_view word;
        bool misspelled;
    };
    for (const Typed typed : {Typed{"writting", true}, Typed{"writing", false}}) {
        if (!(window = app.find(id)))
            return fail("no smoke window");
        EditorTab& tab = window->active();
        // Seals the undo history before typing, so that the one Undo at the end of the round takes
        // back this word and does not reach into earlier edits.
        tab.engine().seal_undo();
        const std::size_t at = tab.engine().selection().focus.offset;
        apply_edit_command(*window, EditCommand::InsertText{fmt::format(" {}", typed.word)}, true, true, loop.now(),
                           DispatchMode::Plain);
        // The extra 1 skips the typed space. If the caret was at byte 40, "writting" covers 41 to
        // 49 and "writing" covers 41 to 48.
        const std::size_t start = at + 1, end = start + typed.word.size();
        if (auto pointed = point_at(*window, block, start, end); !pointed)
            return pointed;
        // The time covers the press and the opening of the popover, but not the placing of the
        // pointer. No frame is drawn between typing and clicking, so the word is asked about
        // before a render has followed it.
        const auto clicked = window::Clock::now();
        right_click(app, *window, loop.now());
        const nanoseconds click_time = since(clicked, window::Clock::now());
        const auto menu = menu_state(*window);
        // The misspelled word needs a menu offering "writing"; the correct word must open no menu
        // at all.
        const bool menu_ok = typed.misspelled ? menu_on(menu, typed.word, "writing") : !menu;
        tally.record_check(menu_ok, fmt::format("right-click on just-typed {}: {}", typed.word, menu_text(menu)));
        const auto asked = window::Clock::now();
        // True means misspelled, which is why the answer is compared directly with the flag. Both
        // measured times are printed for information and no check bounds them.
        const bool answer = check_word_spelling(*app.spell, typed.word, tab.spelling.tag);
        const nanoseconds check_time = since(asked, window::Clock::now());
        tally.record_check(answer == typed.misspelled, fmt::format("{} on demand: {}", typed.word, answer));
        fmt::print(app.env->out, "M11 right-click on just-typed {}: {:.3f} ms ({}), single-word check {:.3f} ms\n",
                   typed.word, ms(click_time), menu ? fmt::format("{}", menu->second) : std::string("no popover"),
                   ms(check_time));
        std::fflush(app.env->out);
        // The menu from "writting" has to go before the next round, because "writing" passes its
        // check only when no menu is open.
        close_spelling_menu(*window);
        apply_edit_command(*window, EditCommand::Undo{}, true, true, loop.now(), DispatchMode::Plain);
    }
    if (!(window = app.find(id)))
        return fail("no smoke window");
    tally.record_check_str(spell_submit_count() == submissions, "a right-click submitted a background check");
    const auto after = smoke_block_text(*window, block_index);
    // Compares byte lengths: after two rounds of typing and undoing, the block must be back at the
    // length measured before the first.
    tally.record_check_str(after && after->size() == length, "the typed words were not undone");
    close_spelling_menu(*window);
    return draw(app, loop, id);
}

}  // namespace

// Writes the fixture to disk and parses the same constant in memory, so the file and `document`
// start from identical text. The first deadline is 8 s after `now`.
Result<SpellingSmokeRun> new_spelling_smoke_run(Instant now) {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto written = write_text(folder->path() / "spelling.md", fixture::SPELLING_SMOKE); !written)
        return std::unexpected(written.error());
    Document document = parse_markdown(fixture::SPELLING_SMOKE);
    // The checks address blocks by index, so a fixture that parses into another number of blocks
    // is refused here instead of failing later on the wrong block.
    if (document.blocks().size() != 5)
        return fail("spelling fixture must parse into five blocks");
    SpellingSmokeRun run{std::move(*folder), std::move(document)};
    run.start = now;
    run.deadline = now + M11_RESULTS_TIMEOUT;
    return run;
}

// Finds the first occurrence; "a reciept" gives 2.
std::optional<std::size_t> find_reciept_offset(std::string_view text) {
    const std::size_t at = text.find("reciept");
    return at == std::string_view::npos ? std::nullopt : std::optional(at);
}

// None means that the block does not exist or has no body text. A block whose body is empty gives
// an empty string instead, so the two cases stay apart.
std::optional<std::string> smoke_block_text(const EditorWindow& window, std::size_t block) {
    const auto& blocks = window.active().engine().document().blocks();
    if (block >= blocks.size())
        return std::nullopt;
    const RichText* rich = blocks[block].kind.rich(SubTarget::body());
    if (!rich)
        return std::nullopt;
    return rich->text();
}

std::vector<std::pair<SpellRange, std::string>> smoke_spelling_ranges(const EditorWindow& window, std::size_t block) {
    std::vector<std::pair<SpellRange, std::string>> found;
    const auto id = block_id(window, block);
    if (!id)
        return found;
    const std::vector<SpellRange> ranges = window.active().view().spelling_ranges(*id, SubTarget::body());
    const auto text = smoke_block_text(window, block);
    // The view passed here points into `text`, which must outlive the call. The loop below pairs
    // by index and so relies on getting one text for each range, even when the block has no text.
    const std::vector<std::string> texts =
        spelling_range_texts(ranges, text ? std::optional<std::string_view>(*text) : std::nullopt);
    for (std::size_t i = 0; i < ranges.size(); ++i)
        found.emplace_back(ranges[i], texts[i]);
    return found;
}

// Keeps the order of the ranges; the strings are moved out of a temporary list that lives until
// the loop ends.
std::vector<std::string> smoke_spelling_words(const EditorWindow& window, std::size_t block) {
    std::vector<std::string> words;
    for (auto& [range, text] : smoke_spelling_ranges(window, block))
        words.push_back(std::move(text));
    return words;
}

// Counts rectangles to be drawn for the current selection, which is a different question from
// `smoke_spelling_ranges`, where the stored ranges are listed whether or not they are on screen.
std::size_t smoke_visible_underlines(EditorWindow& window) {
    EditorTab& tab = window.active();
    return tab.view().visible_spelling_rects(tab.engine().document(), tab.engine().selection()).size();
}

// Resolves the index to an id first, and an index past the end is the error "fixture block".
Result<void> smoke_caret_and_render(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t block,
                                    std::size_t offset) {
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    const auto target = block_id(*window, block);
    if (!target)
        return fail("fixture block");
    return select_and_render(app, loop, id, *target, offset, offset);
}

Result<void> smoke_spelling_right_click(EditorApp& app, window::EventLoop& loop, WindowId id, CheckTally& tally,
                                        std::size_t block_index, std::size_t w) {
    EditorWindow* window = app.find(id);
    if (!window)
        return fail("no smoke window");
    // `w` comes from the caller, while the offset of "seperate" is searched for here. Both stay
    // valid throughout, because the last group types at the end of the block, behind them, and
    // undoes what it typed. A block without text ends in the same "fixture word" error as a
    // missing word.
    const auto text = smoke_block_text(*window, block_index);
    const std::size_t s = text ? text->find("seperate") : std::string::npos;
    const auto block = block_id(*window, block_index);
    if (s == std::string::npos || !block)
        return fail("fixture word");
    if (auto done = right_click_selections(app, loop, id, tally, *block, w, s); !done)
        return done;
    if (auto done = control_click(app, loop, id, tally, *block, w, s); !done)
        return done;
    return just_typed_words(app, loop, id, tally, block_index, *block);
}

// May return fewer than two entries, so callers must check the size. A paragraph without rich text
// is listed with length 0, and the search stops at the second paragraph.
std::vector<std::pair<BlockId, std::size_t>> first_two_paragraphs(const Document& document) {
    std::vector<std::pair<BlockId, std::size_t>> found;
    for (const Block& block : document.blocks()) {
        if (!block.kind.is<BlockKind::Paragraph>())
            continue;
        const RichText* rich = block.kind.rich(SubTarget::body());
        found.emplace_back(block.id, rich ? rich->size() : 0);
        if (found.size() == 2)
            break;
    }
    return found;
}

Result<void> open_spelling_ab_document(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& run, bool on,
                                       Instant now) {
    EditorWindow* window = app.active_window() ? app.find(*app.active_window()) : nullptr;
    if (!window)
        return fail("no smoke window");
    const WindowId id = *app.active_window();
    // The fixture is loaded anew for each pass, so a pass does not start from the text typed in
    // the one before.
    auto document = check_large_fixture(LARGE_FIXTURE);
    if (!document)
        return std::unexpected(document.error());
    // Ids and lengths are copied out now because the document is moved into the tab below and must
    // not be read after that.
    const auto paragraphs = first_two_paragraphs(*document);
    if (paragraphs.size() < 2)
        return fail("50k fixture has no two paragraphs");
    load_document_into_active_tab(*window, std::move(*document), std::nullopt, std::nullopt, now);
    window->set_focused(true);
    apply_edit_command(*window, EditCommand::SetSelection{Selection::caret(body_point(paragraphs[0].first, 0))}, true,
                       true, now, DispatchMode::Plain);
    apply_edit_command(*window, EditCommand::InsertText{std::string(M11_AB_SEED)}, true, true, now,
                       DispatchMode::Plain);
    // The second paragraph is untouched, so its length is what the fixture gave.
    if (auto done = select_and_render(app, loop, id, paragraphs[1].first, paragraphs[1].second, paragraphs[1].second);
        !done)
        return done;
    // Switched after the seed is in and a frame is drawn, so OFF and ON passes go through the same
    // preparation up to this point.
    set_spellcheck_everywhere(app, on);
    run.phase = SpellingPhase::TypingPasses;
    // This flag and `pair` choose the slot that `current_pass` returns: pair 1 with spelling on is
    // index 3. `pair` is not touched here, so the caller has to set it.
    run.spelling_on = on;
    run.next_key_at = now + M11_PASS_START;
    run.deadline = now + M11_PASS_TIMEOUT;
    run.keys = 0;
    return {};
}

void type_spelling_ab_key(EditorApp& app, window::EventLoop& loop, EditorWindow& window, SpellingTypingStats& stats,
                          std::size_t index, Instant key_at) {
    // Looked at before the key is applied, so it tells whether misspellings were stored when the
    // key arrived.
    if (window.active().view().spelling_count() > 0)
        ++stats.underlined_keys;
    const Instant now = loop.now();
    // The 14 characters repeat: key 4 is "w", and so is key 18.
    const char key = M11_AB_KEYS[index % M11_AB_KEYS.size()];
    apply_edit_command(window, EditCommand::InsertText{std::string(1, key)}, true, true, now, DispatchMode::Interactive);
    if (app.input_clock)
        note_input_time(*app.input_clock, now);
    if (window.chrome)
        window.chrome->begin_typing_fade(now);
    // Taken before the frame is rendered, and measured from `key_at`, so any delay between that
    // instant and this call is included. The sample is kept even if the frame is then dropped: 96
    // keys with 2 drops leave 96 samples here and 94 in `key_to_present`.
    stats.edit_layout.push_back(since(key_at, window::Clock::now()));
    const WindowId id = window.window.id();
    auto record = render_window_frame(app, loop, window);
    // A render error, a frame not presented and a presented frame without a time all count as a
    // drop, since none of them gives an end point to measure to.
    if (!record || !record->presented || !record->presented_at) {
        ++stats.drops;
        const auto& error = window.surface.last_error;
        // The reason is the render error's text if there was one, else the surface's last error,
        // else "occluded window". A later drop overwrites it.
        stats.last_error = !record ? record.error().text
                                   : std::string(error ? *error : std::string_view("occluded window"));
        return;
    }
    stats.key_to_present.push_back(since(key_at, *record->presented_at));
    // Reached by presented frames alone; a dropped one has already returned without the
    // after-frame step.
    after_frame_handling(app, loop, id);
}

}  // namespace morv::diagnostics
