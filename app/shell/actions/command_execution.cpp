// Running commands for a window, and the one way an edit reaches a tab's engine.
#include <fmt/format.h>

#include <cmath>

#include "app/shell/editor_app.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/actions/app_commands.hpp"
#include "app/shell/actions/math_editor.hpp"
#include "app/shell/documents/files.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/panels/popover_openers.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "core/snapshot/snapshot.hpp"
#include "app/shell/tab/footnotes.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/actions/clipboard.hpp"
#include "app/shell/tab/table_widths.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {

namespace {

// Each text edit that changes the document in an interactive window moves the typing deadline this
// far ahead: edits at 0 and 300 ms leave it at 800 ms, so steady typing stays one undo run.
constexpr auto TYPING_PAUSE = std::chrono::milliseconds(500);
// Set anew by every document change, not just typing, so the follow-up falls due 120 ms after the
// last of a burst.
constexpr auto EDIT_FOLLOW_UP = std::chrono::milliseconds(120);

using enum CommandKind;

// The edits that count as typing. Any other kind, a bare caret move included, ends the current
// typing run in apply_edit_command.
bool is_edit_of_text(const EditCommand& edit) {
    return edit.is<EditCommand::InsertText>() || edit.is<EditCommand::DeleteBackward>() ||
           edit.is<EditCommand::DeleteForward>();
}

// Null when the focus names a block the document does not have. The pointer leads into the
// document, so it should not be kept across an edit.
const BlockKind* focus_block_kind(const EditorEngine& engine) {
    const Block* block = engine.document().block(engine.selection().focus.block);
    return block ? &block->kind : nullptr;
}

// Only the focus counts: a selection that starts in a table and ends in a paragraph gives none.
std::optional<BlockId> caret_table(const EditorEngine& engine) {
    const BlockKind* kind = focus_block_kind(engine);
    if (kind && kind->is<BlockKind::Table>())
        return engine.selection().focus.block;
    return std::nullopt;
}

// Needed because ThemeChoice also has System, which no Theme stands for, so the two enumerations
// are matched by name and not by value. The return after the switch covers a value outside the
// three.
std::uint8_t choice_of_theme(Theme theme) {
    switch (theme) {
    case Theme::PaperLight: return std::uint8_t(ThemeChoice::PaperLight);
    case Theme::WarmSepia: return std::uint8_t(ThemeChoice::WarmSepia);
    case Theme::QuietDark: return std::uint8_t(ThemeChoice::QuietDark);
    }
    return std::uint8_t(ThemeChoice::PaperLight);
}

void select_theme(EditorView& view, ui::Chrome& chrome, std::uint8_t choice) { ui::select_theme(chrome, view, choice); }

using SettingKind = ui::SettingChange::Kind;
using Which = ui::SettingChange::Which;

// Nothing changes here: the change is posted to the window's actions and carried out later. The
// value is cast to 32 unsigned bits, so callers pass small, non-negative numbers.
void queue_setting(EditorWindow& window, SettingKind kind, std::int64_t value) {
    window.actions.post({ShellAction::ChangeSetting{ui::SettingChange::of(kind, std::uint32_t(value))}});
}

void queue_switch(EditorWindow& window, Which which, bool on) {
    window.actions.post({ShellAction::ChangeSetting{ui::SettingChange::toggle(which, on)}});
}

// The preference a view command changed, queued for the window-action step.
void queue_view_setting(EditorWindow& window, const Command& command) {
    // Runs after execute_view_command and reads the state the view ended up in, so the queued
    // value is the one in effect and needs no second calculation from the command.
    const EditorView& view = window.active().view();
    switch (command.kind()) {
    case ThemeSystem:
    case ThemeLight:
    case ThemeSepia:
    case ThemeDark:
    case NextTheme:
    case ToggleDarkMode:
        // Taken from the chrome and not from the view, because the view knows only the theme shown
        // and would turn a choice of System into a fixed one.
        queue_setting(window, SettingKind::Theme, window.chrome->theme_choice());
        break;
    case ZoomIn:
    case ZoomOut:
    case ZoomReset: queue_setting(window, SettingKind::FontScale, zoom_percent(view.zoom())); break;
    case SetFont:
    case NextFont: queue_setting(window, SettingKind::Font, std::int64_t(view.font())); break;
    case ToggleLayoutMode:
    case LayoutResponsive:
    case LayoutClassic:
        queue_setting(window, SettingKind::Layout, std::int64_t(view.layout_mode()));
        break;
    case TogglePageNumbers:
        queue_switch(window, Which::PageNumbers, view.classic().page_numbers);
        break;
    // The drawer, outline, focus mode and selection pill commands end here: they change the window
    // but queue no preference.
    default: break;
    }
}

// Maps a command to the single engine edit that carries it out, for text, blocks and marks as well
// as tables. Nothing is applied here, and an empty result means the command is not an engine edit.
std::optional<EditCommand> table_edit(const Command& command, const EditorEngine& engine) {
    const Selection& selection = engine.selection();
    const Document& document = engine.document();
    switch (command.kind()) {
    case Undo: return EditCommand::Undo{};
    case Redo: return EditCommand::Redo{};
    case SelectAll: return EditCommand::SelectAll{};
    case Paragraph: return block_kind_command(document, selection, BlockType::Paragraph, 0);
    case Heading1:
    case Heading2:
    case Heading3:
    case Heading4:
    case Heading5:
    case Heading6:
        // The level is the distance from Heading1 plus one, so Heading3 gives 3. This holds only
        // while the six heading kinds stay consecutive and in order in CommandKind.
        return block_kind_command(document, selection, BlockType::Heading,
                                  std::uint8_t(std::uint8_t(command.kind()) - std::uint8_t(Heading1) + 1));
    case BulletList: return block_kind_command(document, selection, BlockType::BulletList, 0);
    case OrderedList: return block_kind_command(document, selection, BlockType::OrderedList, 0);
    case TaskList: return block_kind_command(document, selection, BlockType::TaskList, 0);
    case BlockQuote: return block_kind_command(document, selection, BlockType::BlockQuote, 0);
    case CalloutNote: return block_kind_command(document, selection, BlockType::Callout, std::uint8_t(CalloutKind::Note));
    case CodeBlock: return block_kind_command(document, selection, BlockType::CodeBlock, 0);
    // Marks are passed as bare indexes, so these numbers must stay in step with the engine's
    // numbering of marks.
    case Bold: return EditCommand::ToggleMark{0};
    case Italic: return EditCommand::ToggleMark{1};
    case InlineCode: return EditCommand::ToggleMark{2};
    case Strikethrough: return EditCommand::ToggleMark{3};
    case InsertTable: return EditCommand::InsertTable{3, 3};
    case InsertParagraphAbove: return EditCommand::InsertParagraphAbove{};
    case InsertParagraphAfter: return EditCommand::InsertParagraphAfter{selection.focus.block};
    case InsertDivider: return EditCommand::InsertBlock{BlockKind::ThematicBreak{}};
    case InsertFootnote: return EditCommand::InsertFootnote{};
    // The source starts empty and the flag selects display math. execute_command calls
    // open_math_after once the edit is applied, so the user can fill it in.
    case InsertInlineMath: return EditCommand::InsertInlineMath{"", false};
    case InsertDisplayMath: return EditCommand::InsertInlineMath{"", true};
    // In the row and column inserts, true means before the caret's cell (above or left) and false
    // means after it.
    case RowBelow: return EditCommand::InsertRow{false};
    case RowAbove: return EditCommand::InsertRow{true};
    case ColumnRight: return EditCommand::InsertColumn{false};
    case ColumnLeft: return EditCommand::InsertColumn{true};
    case DeleteRow: return EditCommand::DeleteRow{};
    case DeleteColumn: return EditCommand::DeleteColumn{};
    case DeleteTable: return EditCommand::DeleteTable{};
    case AlignLeft: return EditCommand::SetColumnAlign{ColumnAlign::Left};
    case AlignCenter: return EditCommand::SetColumnAlign{ColumnAlign::Center};
    case AlignRight: return EditCommand::SetColumnAlign{ColumnAlign::Right};
    default: return std::nullopt;
    }
}

void switch_tab_command(EditorWindow& window, const Command& command, Instant now) {
    const std::size_t n = window.tabs.size();
    switch (command.kind()) {
    // Both directions wrap: with 3 tabs, next from index 2 gives 0, and previous from index 0
    // gives (0 + 3 - 1) % 3 = 2. Adding n before subtracting keeps the unsigned index from going
    // below zero. The window must have at least one tab.
    case NextTab: switch_tab(window, (window.tabs.active_index() + 1) % n, now); break;
    case PrevTab: switch_tab(window, (window.tabs.active_index() + n - 1) % n, now); break;
    case SwitchTab: {
        std::size_t number = command.tab_number();
        // Tab numbers count from 1, and 9 means the last tab however many there are. With 4 tabs,
        // 2 gives index 1 while 7 and 9 give index 3; with 12 tabs, 9 gives index 11.
        std::size_t index = number >= 9 || number > n ? n - 1 : number - 1;
        switch_tab(window, index, now);
        break;
    }
    default: break;
    }
    window.commit_echo.forget();
    request_window_redraw(window);
}

}  // namespace

// Gathers the facts that decide which commands are enabled. execute_command and the command
// palette both use it, so the palette judges a command by the same facts as running it does.
CommandContext window_command_context(const EditorApp& app, const EditorWindow& window) {
    // Without loaded preferences the merge fact is false.
    const bool merge = app.preferences && app.preferences->window_behavior == WindowBehavior::TabsInOneWindow;
    CommandContext c = ui::palette_context(snapshot::editor(window.active().engine()),
                                           ui::PaletteWindowFacts{window.tabs.size(), app.windows.size(), merge});
    // Filled in afterwards, since palette_context is given only the editor snapshot and the window
    // facts, neither of which comes from the chrome's panels.
    c.find_open = window.chrome && window.chrome->panels().find_bar.has_value();
    return c;
}

// Makes block commands toggle: asking for the kind the focus block already has turns it back into
// a paragraph. Heading 2 on a level 2 heading gives a paragraph, but on a level 3 heading it gives
// level 2. The extra value is the heading level or the callout kind, and 0 for the rest.
EditCommand block_kind_command(const Document& document, const Selection& selection, BlockType kind,
                               std::uint8_t extra) {
    // If the focus block is not found, nothing can match and the requested kind is set as asked.
    const Block* block = document.block(selection.focus.block);
    if (block) {
        const BlockKind& k = block->kind;
        bool same = false;
        switch (kind) {
        case BlockType::Heading: same = k.is<BlockKind::Heading>() && k.as<BlockKind::Heading>()->level == extra; break;
        case BlockType::BulletList: same = k.is<BlockKind::BulletList>(); break;
        case BlockType::OrderedList: same = k.is<BlockKind::OrderedList>(); break;
        case BlockType::TaskList: same = k.is<BlockKind::TaskList>(); break;
        case BlockType::BlockQuote: same = k.is<BlockKind::BlockQuote>(); break;
        case BlockType::CodeBlock: same = k.is<BlockKind::CodeBlock>(); break;
        // A paragraph needs no test, as both outcomes are a paragraph. A callout does not toggle:
        // asking for it on a callout sets it again.
        case BlockType::Paragraph:
        case BlockType::Callout: break;
        }
        if (same)
            return EditCommand::SetBlockType::of(BlockType::Paragraph);
    }
    return EditCommand::SetBlockType::of(kind, extra);
}

// Applies one edit to the active tab and brings everything that depends on it up to date. Undo
// grouping is settled before the dispatch; the view, deadlines, title and menus follow from its
// outcome. Pass keep_visible false to leave the scroll position alone, and clear_goal false to
// keep the view's goal x. Plain mode bypasses the input rules, as pastes and commands need.
void apply_edit_command(EditorWindow& window, EditCommand edit, bool keep_visible, bool clear_goal, Instant now,
                        DispatchMode mode) {
    EditorTab& tab = window.active();
    const bool footnote = edit.is<EditCommand::InsertFootnote>();
    // Read before the dispatch, which moves the selection: this is the place a new footnote's
    // return leads back to.
    const TextPoint caret_before = tab.engine().selection().focus;
    if (window.chrome && window.chrome->panels().hover_status) {
        window.chrome->panels().hover_status.reset();
        window.chrome->bump();
    }
    if (clear_goal)
        tab.view().set_goal_x(std::nullopt);
    // The kind of edit has to be noted now, because the dispatch moves the edit away.
    const bool text_edit = is_edit_of_text(edit);
    // Typing "ab", moving the caret and typing "c" thus makes two undo steps: the move is not a
    // text edit and seals the first run before it is dispatched.
    if (!text_edit && tab.typing_deadline) {
        tab.typing_deadline.reset();
        tab.engine().seal_undo();
    }
    // Compared after the dispatch to catch a change in either direction, including an undo back to
    // the saved text.
    const bool was_dirty = tab.engine().is_dirty();

    DispatchOutcome outcome = mode == DispatchMode::Plain
                                  ? tab.engine().dispatch(std::move(edit))
                                  : tab.engine().dispatch_interactive(std::move(edit), window.settings->input_rules);
    // Caret moves leave the counters alone; only a real change to the document advances them.
    if (outcome.document_changed) {
        ++tab.edit_counter;
        tab.count_changes(1);
    }

    const Document& document = tab.engine().document();
    const Selection& selection = tab.engine().selection();
    // The view takes in the changed blocks first, because the steps below, above all scrolling to
    // the caret, work on its layout.
    tab.view().sync_dirty(document, outcome);
    // Once the selection has moved, table pins are reconsidered against the table the caret now
    // stands in, or none. The view settles again only if that call reports that something was
    // released.
    if (outcome.selection_changed && tab.view().release_table_pins(document, caret_table(tab.engine())))
        tab.view().settle(document);
    tab.view().sync_preedit(document, selection, tab.engine().marked());
    if (keep_visible)
        tab.view().ensure_caret_visible(document, selection);

    // A text edit that changed nothing, such as Backspace at the very start of the document, does
    // not extend the typing run.
    if (text_edit && window.interactive() && outcome.document_changed)
        tab.typing_deadline = now + TYPING_PAUSE;
    // Formatting, pastes and undo count as well, so this deadline is also set where no typing
    // deadline is.
    if (outcome.document_changed)
        tab.followup_deadline = now + EDIT_FOLLOW_UP;

    // The return from a new note goes to the reference that made it.
    if (footnote && outcome.document_changed)
        if (auto note = note_of(selection.focus))
            if (const FootnoteDef* def = document.footnote_definition(*note)) {
                // The note is read from the selection after the dispatch, so this runs only if the
                // edit left the caret inside a footnote that has a definition.
                push_footnote_return(tab.footnote_returns, document, *note, def->label, caret_before);
                tab.footnote_jump = std::pair{*note, now};
                tab.view().set_flash(std::pair{*note, 1.0f});
            }

    // The title is refreshed only when the dirty state flips, not at every keystroke.
    if (!window.bench_window() && was_dirty != tab.engine().is_dirty())
        sync_window_title(window);
    // Undone back to the saved text: the widths dragged meanwhile match the file again.
    if (was_dirty && !tab.engine().is_dirty() && tab.widths_pending())
        save_table_widths_on_save(window);
    // An open menu belongs to the selection and document it was opened on, so it closes as soon as
    // either changes.
    if ((outcome.document_changed || outcome.selection_changed) && window.chrome && window.chrome->panels().menu) {
        window.chrome->panels().menu.reset();
        window.chrome->bump();
        request_window_redraw(window);
    }
    // Done even when the edit changed nothing, so the caret still responds to the key.
    window.owe_frame();
    window.restart_caret(now);
}

// Changes only the view and the chrome; the engine is read for its document and left as it is.
// View is returned for layout mode, zoom and font, which are handed the document to lay it out
// again, and Interface for the others. NotView tells the caller to try the command elsewhere.
ViewCommandResult execute_view_command(const Command& command, EditorView& view, ui::Chrome& chrome,
                                       const EditorEngine& engine, Instant now) {
    const Document& document = engine.document();
    switch (command.kind()) {
    case ToggleDrawer:
        ui::toggle_drawer(chrome.drawer, document);
        chrome.bump();
        return ViewCommandResult::Interface;
    case ShowOutline:
        ui::show_drawer_tab(chrome.drawer, ui::DrawerTab::Outline, document);
        chrome.bump();
        return ViewCommandResult::Interface;
    case ToggleFocusMode: {
        bool on = !view.focus_mode();
        view.set_focus_mode(on);
        // While typing fade is on, focus mode leaves the dimming of the chrome as it is.
        if (!chrome.typing_fade())
            chrome.set_dimmed(on, now);
        chrome.bump();
        return ViewCommandResult::Interface;
    }
    case ToggleSelectionPill:
        chrome.toggle_pill();
        return ViewCommandResult::Interface;
    case ToggleLayoutMode:
        view.set_layout_mode(document, view.layout_mode() == LayoutMode::Classic ? LayoutMode::Responsive
                                                                                   : LayoutMode::Classic);
        return ViewCommandResult::View;
    case LayoutResponsive: view.set_layout_mode(document, LayoutMode::Responsive); return ViewCommandResult::View;
    case LayoutClassic: view.set_layout_mode(document, LayoutMode::Classic); return ViewCommandResult::View;
    case TogglePageNumbers: view.set_page_numbers(!view.classic().page_numbers); return ViewCommandResult::Interface;
    case ZoomIn:
    case ZoomOut:
    case ZoomReset: {
        // Steps are taken in whole percent: 100 goes to 105 or 95, and 3 goes down to 0 and not to
        // -2.
        int current = zoom_percent(view.zoom());
        int next = command.kind() == ZoomIn ? current + 5 : command.kind() == ZoomOut ? std::max(0, current - 5) : 100;
        view.set_zoom(document, zoom_scale(next));  // reflows only when it changed
        return ViewCommandResult::View;
    }
    case ThemeSystem: select_theme(view, chrome, std::uint8_t(ThemeChoice::System)); return ViewCommandResult::Interface;
    case ThemeLight: select_theme(view, chrome, std::uint8_t(ThemeChoice::PaperLight)); return ViewCommandResult::Interface;
    case ThemeSepia: select_theme(view, chrome, std::uint8_t(ThemeChoice::WarmSepia)); return ViewCommandResult::Interface;
    case ThemeDark: select_theme(view, chrome, std::uint8_t(ThemeChoice::QuietDark)); return ViewCommandResult::Interface;
    case NextTheme: {
        // The cycle runs light, sepia, dark and back to light, starting from the theme on screen.
        // If the choice was System, this replaces it with a fixed theme.
        Theme next = view.theme() == Theme::PaperLight ? Theme::WarmSepia
                     : view.theme() == Theme::WarmSepia ? Theme::QuietDark
                                                        : Theme::PaperLight;
        select_theme(view, chrome, choice_of_theme(next));
        return ViewCommandResult::Interface;
    }
    case ToggleDarkMode: {
        // Under System the desktop's setting decides what counts as dark now; otherwise only
        // QuietDark does, so sepia switches to dark. Either way the result is a fixed choice and
        // System is left.
        bool dark = chrome.theme_choice() == std::uint8_t(ThemeChoice::System) ? chrome.system_dark()
                                                                                 : view.theme() == Theme::QuietDark;
        select_theme(view, chrome, dark ? std::uint8_t(ThemeChoice::PaperLight) : std::uint8_t(ThemeChoice::QuietDark));
        return ViewCommandResult::Interface;
    }
    case SetFont: view.set_font(document, command.font()); return ViewCommandResult::View;
    case NextFont: view.set_font(document, next_font(view.font())); return ViewCommandResult::View;
    default: return ViewCommandResult::NotView;
    }
}

// Offers the command to one handler after another, and the first that takes it returns:
// application commands, an open field or overlay, tab switching, the view, the window's own
// commands and finally engine edits. The order matters, since the enabled test sits in the middle
// and does not apply to what was handled before it.
void execute_command(EditorApp& app, EditorWindow& window, Command command, Instant now) {
    ui::Chrome& chrome = *window.chrome;
    if (ui::dismiss_transient(chrome))
        request_window_redraw(window);

    const CommandKind kind = command.kind();
    EditorTab& tab = window.active();
    // Saving and exporting do not count as moving on from the last typed input, so the engine
    // keeps its input-rule state through them. Every other command drops it, even one that is then
    // found to be disabled.
    if (kind != Save && kind != SaveAs && kind != ExportPdf && kind != ExportDocx)
        tab.engine().clear_input_rules();

    if (is_app_command(command)) {
        // Queued and not run here, because such a command may close this window or move its tab
        // while this call and its callers still hold references to them.
        window.actions.post({ShellAction::RunCommand{command}});
        request_window_redraw(window);
        return;
    }
    // An open interface field or overlay takes the clipboard and editing commands first.
    if (ui::has_open_overlay(chrome) || chrome.settings) {
        const Document& document = tab.engine().document();
        const Selection& selection = tab.engine().selection();
        // The clipboard cases and SelectAll return whatever happens, so a copy with nothing
        // selected in the field never falls through to the document. Other commands go on to the
        // checks below if the field gives no response.
        switch (kind) {
        case Cut:
        case Copy:
        case CopyMarkdown: copy_field_to_clipboard(app, window, kind == Cut, now); return;
        case Paste:
        case PastePlain:
        case PasteMarkdown:
            start_field_paste(app, window);
            request_window_redraw(window);
            return;
        case SelectAll:
            ui::select_all_in_field(chrome);
            request_window_redraw(window);
            return;
        default:
            if (auto response = ui::field_command(chrome, command, document, selection)) {
                execute_ui_action(app, window, std::move(*response), now);
                return;
            }
        }
    }

    // Tested only after the overlay has had its turn, so a field can copy or paste whatever the
    // state of the document behind it.
    if (!command_enabled(window_command_context(app, window), command))
        return;

    // Returns straight after the switch, as tab still refers to the tab that was active before.
    if (kind == NextTab || kind == PrevTab || kind == SwitchTab) {
        switch_tab_command(window, command, now);
        return;
    }

    switch (execute_view_command(command, tab.view(), chrome, tab.engine(), now)) {
    case ViewCommandResult::Interface:
    case ViewCommandResult::View: {
        // Must follow the view command, because it reads the values that command has just set.
        queue_view_setting(window, command);
        EditorTab& active = window.active();
        // Settled before scrolling: a new zoom, font or layout can move the caret's line out of
        // sight, and its new place is known only once the layout is up to date.
        active.view().settle(active.engine().document());
        active.view().ensure_caret_visible(active.engine().document(), active.engine().selection());
        request_window_redraw(window);
        return;
    }
    case ViewCommandResult::NotView: break;
    }

    switch (kind) {
    case Cut:
    case Copy:
    case CopyMarkdown:
        copy_selection_to_clipboard(app, window, kind == Cut, kind == CopyMarkdown, now);
        return;
    case Paste: start_clipboard_paste(app, window, PasteKind::Paste); return;
    case PastePlain: start_clipboard_paste(app, window, PasteKind::PastePlain); return;
    case PasteMarkdown: start_clipboard_paste(app, window, PasteKind::PasteMarkdown); return;
    case Save: save_active_tab(window, now); return;
    case SaveAs: save_tab_as(window, now); return;
    case EditMath: edit_math(window); return;
    case EditSource:
    case EditImage:
        // Both commands share one opener, which goes by the block at the focus. A redraw is
        // requested only if it opened something.
        if (ui::open_source_editor(chrome, tab.engine().document(), tab.engine().selection().focus.block))
            request_window_redraw(window);
        return;
    case ExportPdf: show_pdf_export_dialog(window); return;
    case ExportDocx: show_docx_export_dialog(window); return;
    case Find:
        // A selection returned by the find bar is applied as an ordinary caret edit, so it ends a
        // typing run and scrolls into view. The redraw is requested without one too, for the bar
        // itself.
        if (auto selection = ui::open_find_bar(chrome, tab.engine().document(), tab.engine().selection()))
            apply_edit_command(window, EditCommand::SetSelection{*selection}, true, true, now, DispatchMode::Plain);
        request_window_redraw(window);
        return;
    case FindNext:
    case FindPrevious:
        // The step direction is the only difference between the two commands; with no selection
        // returned, the document's selection stays put.
        if (auto selection = ui::step_find_match(chrome, kind == FindNext, tab.engine().document(),
                                                 tab.engine().selection()))
            apply_edit_command(window, EditCommand::SetSelection{*selection}, true, true, now, DispatchMode::Plain);
        request_window_redraw(window);
        return;
    case Link:
        ui::open_link_field(chrome, snapshot::editor(tab.engine()));
        request_window_redraw(window);
        return;
    case CommandPalette:
        ui::toggle_command_palette(chrome, window_command_context(app, window));
        request_window_redraw(window);
        return;
    case GoToFootnote: footnote_click(window, now); return;
    case InsertImage: insert_image_from_panel(app, window, now); return;
    case DeleteImage: {
        // The caret's image block: selected where it starts, without scrolling, then deleted.
        const TextPoint at{tab.engine().selection().focus.block, SubTarget::body(), 0};
        // A caret at offset 0 of the block's body makes the deletion start from the image block,
        // wherever in it the focus was. Being no text edit, this step also seals earlier typing,
        // so the deletion does not join it.
        apply_edit_command(window, EditCommand::SetSelection{Selection::caret(at)}, false, true, now,
                           DispatchMode::Plain);
        // DeleteForward counts as typing, so it sets the typing deadline just as the Delete key
        // would.
        apply_edit_command(window, EditCommand::DeleteForward{}, true, true, now, DispatchMode::Plain);
        return;
    }
    case ResetTableWidths:
        // No widths means the table goes back to its automatic ones. With the caret outside a
        // table the command does nothing.
        if (auto table = caret_table(tab.engine()))
            set_table_widths_active(window, *table, std::nullopt);
        return;
    case EqualTableWidths:
        if (auto table = caret_table(tab.engine())) {
            // The block and its table can be dereferenced without a test, since caret_table has
            // just found both.
            const auto* t = tab.engine().document().block(*table)->kind.as<BlockKind::Table>();
            // One equal weight per column: a table of 4 columns gets 1, 1, 1, 1.
            set_table_widths_active(window, *table, std::vector<float>(t->data.columns(), 1.0f));
        }
        return;
    case ToggleAutoClosePairs:
        // The window's settings change at once, so the next key already follows them; the queued
        // switch then passes the new value on as a preference.
        window.settings->auto_close_pairs = !window.settings->auto_close_pairs;
        queue_switch(window, Which::AutoClosePairs, window.settings->auto_close_pairs);
        return;
    case ToggleInputRules:
        window.settings->input_rules = !window.settings->input_rules;
        queue_switch(window, Which::InputRules, window.settings->input_rules);
        return;
    case ToggleSpellcheck: {
        // The current state is read from the active tab's view and not from the window's settings,
        // so the command always flips what this tab shows.
        bool on = !tab.view().spelling().enabled;
        set_tab_spellcheck(window, on);
        queue_switch(window, Which::Spellcheck, on);
        request_window_redraw(window);
        return;
    }
    default: break;
    }
    // The last stop: a command that gives no edit here either does nothing.
    if (auto edit = table_edit(command, tab.engine())) {
        // A copy is kept because the edit itself is moved into the dispatch, and open_math_after
        // still has to see which edit was applied.
        const EditCommand applied = *edit;
        apply_edit_command(window, std::move(*edit), true, true, now, DispatchMode::Plain);
        // An inserted formula opens its editor.
        open_math_after(window, applied);
    }
}

}  // namespace morv
