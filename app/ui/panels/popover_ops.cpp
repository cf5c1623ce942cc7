/*
 * Feeds keys, typed text and pointer input to the text area of the math popover or the source
 * sheet, and turns a commit into at most one action for the shell. The key handlers ask the
 * popover what a key means, then commit, close or redraw. A drag runs from press_popover_text,
 * which sets text_drag, to drag_popover_text, which acts while it is set; closing a popover here
 * clears it.
 */
#include "app/ui/panels/popover_ops.hpp"

#include "app/ui/panels/popovers/math_popover.hpp"
#include "app/ui/panels/popovers/source_popover.hpp"

namespace morv::ui {
namespace {

// Taken without an action: the key or press is used up and the shell has nothing further to run.
UiResponse taken() { return UiResponse::taken_with(); }

UiResponse status(std::string_view text) {
    return UiResponse::taken_with({UiAction{UiAction::ShowStatus{std::string(text)}}});
}

}  // namespace

UiResponse commit_math_popover(Chrome& chrome, const Document& document) {
    std::optional<MathPopover>& slot = chrome.panels().math_popover;
    if (!slot)
        return taken();
    // Worked out while the slot is still full, since the reset below destroys the popover it
    // reads.
    MathCommit commit = math_popover_commit(*slot, document);
    slot.reset();
    // drag_popover_text goes by this field alone when it claims a pointer move, so leaving it set
    // would swallow moves after the popover is gone.
    chrome.panels().text_drag = TextDrag::None;
    chrome.bump();
    if (commit.stale)
        return status(STALE_MATH_STATUS);
    if (!commit.edit)
        return taken();
    return UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{std::move(*commit.edit)}}});
}

UiResponse apply_source_sheet(Chrome& chrome, const Document& document) {
    std::optional<SourcePopover>& slot = chrome.panels().source_popover;
    if (!slot)
        return taken();
    SourceCommit commit = source_popover_commit(*slot, document);
    // Tested before the sheet is closed, so the typed text survives and can be corrected.
    if (std::holds_alternative<SourceInvalid>(commit.edit)) {
        chrome.bump();
        return taken();  // the chip already says what is wrong
    }
    close_source_sheet(chrome);
    if (commit.stale)
        return status(STALE_SOURCE_STATUS);
    if (auto* edit = std::get_if<EditCommand>(&commit.edit))
        return UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{std::move(*edit)}}});
    return taken();
}

UiResponse close_source_sheet(Chrome& chrome) {
    chrome.panels().source_popover.reset();
    chrome.panels().text_drag = TextDrag::None;
    chrome.bump();
    return taken();
}

// The popover must be open, as the slot is read unchecked. `m` dangles once the slot is reset, so
// no case may use it after that.
UiResponse math_popover_handle_key(Chrome& chrome, const ChromeKey& key, const Document& document) {
    MathPopover& m = *chrome.panels().math_popover;
    switch (math_popover_key(m, key)) {
    case MathKey::Commit: return commit_math_popover(chrome, document);
    case MathKey::Close:
        chrome.panels().math_popover.reset();
        chrome.panels().text_drag = TextDrag::None;
        chrome.bump();
        return taken();
    case MathKey::Changed:
    case MathKey::Unchanged: chrome.bump_popover_text(); return taken();
    case MathKey::Pass: break;
    }
    return UiResponse::none();
}

UiResponse source_popover_handle_key(Chrome& chrome, const ChromeKey& key, const Document& document) {
    switch (source_popover_key(*chrome.panels().source_popover, key)) {
    case SourceKey::Apply: return apply_source_sheet(chrome, document);
    case SourceKey::Close: return close_source_sheet(chrome);
    case SourceKey::Changed:
    case SourceKey::Unchanged: chrome.bump_popover_text(); return taken();
    case SourceKey::Pass: break;
    }
    return UiResponse::none();
}

// The pointer leads into the panel's slot and is good only until that popover is closed or
// replaced.
TextArea* open_popover_area(Chrome& chrome) {
    DocumentPanels& panels = chrome.panels();
    if (panels.source_popover)
        return &panels.source_popover->area;
    if (panels.math_popover)
        return &panels.math_popover->area;
    return nullptr;
}

void after_popover_edit(Chrome& chrome) {
    // With both open, the edited area is the sheet's, as in open_popover_area, so the math preview
    // has nothing new to follow.
    if (chrome.panels().math_popover && !chrome.panels().source_popover)
        refresh_math_preview(*chrome.panels().math_popover);
    chrome.bump_popover_text();
}

void insert_popover_text(Chrome& chrome, std::string_view text) {
    if (TextArea* area = open_popover_area(chrome)) {
        area->insert(text, true);
        after_popover_edit(chrome);
    }
}

void press_popover_text(Chrome& chrome, HitKind kind, bool shift, unsigned clicks, float x, float y) {
    DocumentPanels& panels = chrome.panels();
    // A kind other than SourceText is handled as math text.
    const bool source = kind == HitKind::SourceText;
    TextArea* area = source ? (panels.source_popover ? &panels.source_popover->area : nullptr)
                            : (panels.math_popover ? &panels.math_popover->area : nullptr);
    const std::optional<Rect>& rect = source ? chrome.widgets.source_text : chrome.widgets.math_text;
    if (!area || !rect)
        return;
    if (shift)
        area->place_caret(chrome.label_cache, *rect, true, x, y);
    else
        area->select_at(chrome.label_cache, *rect, clicks, x, y);
    // Only a single press starts a drag. After a double click `clicks` is 2 and the drag is None,
    // so a slight pointer move does not disturb the selected word.
    panels.text_drag = clicks < 2 ? (source ? TextDrag::SourceText : TextDrag::MathText) : TextDrag::None;
    chrome.bump_popover_text();
}

bool drag_popover_text(Chrome& chrome, float x, float y) {
    DocumentPanels& panels = chrome.panels();
    const bool source = panels.text_drag == TextDrag::SourceText;
    if (!source && panels.text_drag != TextDrag::MathText)
        return false;
    TextArea* area = source ? (panels.source_popover ? &panels.source_popover->area : nullptr)
                            : (panels.math_popover ? &panels.math_popover->area : nullptr);
    const std::optional<Rect>& rect = source ? chrome.widgets.source_text : chrome.widgets.math_text;
    // Without an area or a rectangle the caret stays put, yet the move still counts as taken while
    // the drag is set.
    if (area && rect) {
        area->place_caret(chrome.label_cache, *rect, true, x, y);
        chrome.bump_popover_text();
    }
    return true;
}

}  // namespace morv::ui
