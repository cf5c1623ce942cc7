// The shell's clipboard commands over the system clipboard: what Copy, Cut and Copy as Markdown
// offer, and the three pastes as one asynchronous read whose answer becomes one edit command.
//
// A paste is asked for with start_paste, which reads what the paste kind needs and hands the
// answer, with the ticket of the request, to `deliver`; the shell posts both to its own loop and,
// when they arrive, looks the tab up by the ticket and calls paste_answer with its engine (null
// when the tab was closed). An answer for a closed tab or for a document whose revision moved
// since the request pastes nothing, so a slow owner can never paste into a changed document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "app/tab_id.hpp"
#include "core/engine/engine.hpp"
#include "platform/clipboard/clipboard.hpp"

namespace morv {

enum class PasteKind : std::uint8_t { Paste, PastePlain, PasteMarkdown };

// Names the document a paste was asked for in, as it was.
struct PasteTicket {
    TabId tab;
    std::uint64_t revision = 0;
    PasteKind kind = PasteKind::Paste;
};

// What an answer turns into: an edit command for the tab's engine, or an image to insert
// through the image path (Paste in a document that is not plain text, when the clipboard holds
// one).
struct PasteAction {
    std::optional<EditCommand> command;
    std::optional<clipboard::RgbaImage> image;
};

// The flavours a paste of this kind reads here: an image first for Paste outside plain-text
// documents, the HTML only where paste_target_accepts_rich says so, the plain text always.
clipboard::ReadRequest paste_read_request(const EditorEngine& engine, PasteKind kind);

// Starts the read; `deliver` gets the ticket and the answer later, never inside this call.
void start_paste(clipboard::SystemClipboard& clipboard, TabId tab, const EditorEngine& engine, PasteKind kind,
                 std::function<void(PasteTicket, clipboard::ReadAnswer)> deliver);

// The action an answer gives for the tab's engine as it is now: none for a closed tab (null), a
// revision that moved, an empty clipboard, or an answer that failed (printed as
// "morv: clipboard: {}" on `err`).
std::optional<PasteAction> paste_answer(const PasteTicket& ticket, const EditorEngine* engine,
                                        clipboard::ReadAnswer answer, std::FILE* err);

// What Copy, Cut (markdown off) and Copy as Markdown (on) offer: the Markdown text alone, or the
// copy's HTML with its plain text, or the plain text alone when it has no HTML; none when
// nothing is selected.
std::optional<clipboard::Offer> copy_offer(const EditorEngine& engine, bool markdown);

// Copy or Cut through the clipboard. A refused write is printed as "morv: clipboard: {}" on
// `err`. A cut gives back its deletion, only after a write that succeeded, for the caller to
// apply through its edit path (undo step, view and title follow it there); none otherwise.
std::optional<EditCommand> copy_to_clipboard(clipboard::SystemClipboard& clipboard, const EditorEngine& engine,
                                             bool cut, bool markdown, std::FILE* err);

}  // namespace morv
