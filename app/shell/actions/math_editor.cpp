/*
 * Opens the block or inline math editor in the window's chrome, working from the focus end of the
 * active tab's selection. Both openers settle the view before asking it for the formula's
 * rectangle, fall back to a fixed anchor when there is none, and request a redraw only once the
 * editor has been opened. A window without chrome opens nothing.
 */
#include "app/shell/actions/math_editor.hpp"

#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/panels/popover_openers.hpp"

namespace morv {
namespace {

constexpr Rect DEFAULT_BLOCK_ANCHOR{120, 140, 480, 64};
constexpr Rect DEFAULT_INLINE_ANCHOR{120, 140, 64, 24};

// The formula's object character is three bytes (U+FFFC) just before the caret.
constexpr std::size_t OBJECT_BYTES = 3;

}  // namespace

bool math_host_rect(EditorWindow& window) {
    if (!window.chrome)
        return false;
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    tab.view().settle(document);
    const BlockId block = tab.engine().selection().focus.block;
    const Rect anchor = tab.view().active_math_host_rect(document, MathHost{block}).value_or(DEFAULT_BLOCK_ANCHOR);
    // The opener can refuse the block; the function then reports false and requests no redraw.
    if (!ui::open_math_block_editor(*window.chrome, document, block, anchor))
        return false;
    request_window_redraw(window);
    return true;
}

bool math_host_edit(EditorWindow& window) {
    if (!window.chrome)
        return false;
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const TextPoint focus = tab.engine().selection().focus;
    // Keeps the subtraction below from going under zero: offset 3 looks up a formula at 0, while
    // offset 2 has no room for one.
    if (focus.offset < OBJECT_BYTES)
        return false;
    const std::optional<FieldRef> field = document.field(focus.block, focus.sub);
    const RichText* text = field ? field->rich() : nullptr;
    const std::optional<MathAt> atom = text ? text->math_at(focus.offset - OBJECT_BYTES) : std::nullopt;
    if (!atom)
        return false;
    tab.view().settle(document);
    // The formula's start, not the caret, identifies it both to the view and to the editor.
    const TextPoint at{focus.block, focus.sub, atom->start};
    std::optional<Rect> anchor = tab.view().active_math_host_rect(document, MathHost{at});
    if (!anchor) {
        // The caret's rectangle where it is visible.
        if (auto caret = tab.view().caret_viewport_rect(document, tab.engine().selection())) {
            const Rect visible = tab.view().viewport();
            // Clips the caret to the viewport: y -10 with height 24 becomes y 0 with height 14. A
            // caret wholly outside leaves no area, so the default anchor is used.
            const float x0 = std::max(caret->x, 0.0f), y0 = std::max(caret->y, 0.0f);
            const float x1 = std::min(caret->x + caret->width, visible.width);
            const float y1 = std::min(caret->y + caret->height, visible.height);
            if (x1 > x0 && y1 > y0)
                anchor = Rect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    ui::open_inline_math_editor(*window.chrome, at, atom->math.tex, atom->math.display,
                                anchor.value_or(DEFAULT_INLINE_ANCHOR));
    request_window_redraw(window);
    return true;
}

void edit_math(EditorWindow& window) {
    const EditorTab& tab = window.active();
    const Block* block = tab.engine().document().block(tab.engine().selection().focus.block);
    if (block && block->kind.is<BlockKind::MathBlock>())
        (void)math_host_rect(window);
    else
        (void)math_host_edit(window);
}

// Call only once the edit is in the engine: `edit` merely selects the opener, which finds the new
// formula through the current selection. Other edits open nothing.
void open_math_after(EditorWindow& window, const EditCommand& edit) {
    if (std::holds_alternative<EditCommand::InsertInlineMath>(edit.value))
        (void)math_host_edit(window);
    else if (std::holds_alternative<EditCommand::InsertMathBlock>(edit.value))
        (void)math_host_rect(window);
}

}  // namespace morv
