// The clipboard commands between the system clipboard and one tab's engine.
#include "app/paste/flow.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/paste/paste.hpp"
#include "core/clipboard/copy.hpp"

namespace morv {
namespace {

void report(std::FILE* err, const Error& error) {
    // A null stream drops the message, and the caller's result stays the same.
    if (err)
        fmt::print(err, "morv: clipboard: {}\n", error.text);
}

// The view borrows the string, so the answer must outlive it. In paste_answer it does: the answer
// is a by-value parameter, and the commands built from the views hold their own copies.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

clipboard::ReadRequest paste_read_request(const EditorEngine& engine, PasteKind kind) {
    const Document& document = engine.document();
    clipboard::ReadRequest request;
    request.text = true;
    request.image = kind == PasteKind::Paste && !document.plain();
    // The && asks about the target for Paste alone, which is why force_plain can be false here.
    // With the caret in a code block this leaves image and text to be read.
    request.html = kind == PasteKind::Paste && paste_target_accepts_rich(document, engine.selection(), false);
    return request;
}

void start_paste(clipboard::SystemClipboard& clipboard, TabId tab, const EditorEngine& engine, PasteKind kind,
                 std::function<void(PasteTicket, clipboard::ReadAnswer)> deliver) {
    // The revision is taken before the read begins, so an edit made while the owner is still
    // answering makes the ticket stale.
    PasteTicket ticket{tab, engine.document().revision(), kind};
    // The callback keeps the ticket and deliver but not the engine, because the tab may be closed
    // before the answer comes.
    clipboard.read(paste_read_request(engine, kind),
                   [ticket, deliver = std::move(deliver)](clipboard::ReadAnswer answer) {
                       deliver(ticket, std::move(answer));
                   });
}

std::optional<PasteAction> paste_answer(const PasteTicket& ticket, const EditorEngine* engine,
                                        clipboard::ReadAnswer answer, std::FILE* err) {
    // Staleness is tested before the error, so a failed read for a closed tab or a changed
    // document prints nothing.
    if (!engine || engine->document().revision() != ticket.revision)
        return std::nullopt;
    // An error ends the paste even when another flavour was offered: a broken image/png beside the
    // text "text" pastes nothing.
    if (answer.error) {
        report(err, *answer.error);
        return std::nullopt;
    }
    const Document& document = engine->document();
    const Selection& selection = engine->selection();
    // The same condition as in paste_read_request. An image in a PastePlain answer is passed over
    // and its text is used.
    if (answer.image && ticket.kind == PasteKind::Paste && !document.plain())
        return PasteAction{std::nullopt, std::move(answer.image)};
    std::optional<EditCommand> command;
    switch (ticket.kind) {
    case PasteKind::Paste:
    case PasteKind::PastePlain: {
        bool force_plain = ticket.kind == PasteKind::PastePlain;
        std::optional<std::string_view> html;
        // Asked again with the selection as it is now, since the ticket records only the revision.
        // HTML that was read is left out if the selection now lies in a code block.
        if (paste_target_accepts_rich(document, selection, force_plain))
            html = view(answer.html);
        command = rich_paste_command(document, selection, force_plain, html, view(answer.text));
        break;
    }
    case PasteKind::PasteMarkdown:
        if (answer.text)
            command = plain_paste_command(document, selection, *answer.text);
        break;
    }
    if (!command)
        return std::nullopt;
    return PasteAction{std::move(command), std::nullopt};
}

std::optional<clipboard::Offer> copy_offer(const EditorEngine& engine, bool markdown) {
    if (markdown) {
        std::optional<std::string> text = clipboard::copy_selection_markdown(engine.document(), engine.selection());
        if (!text)
            return std::nullopt;
        return clipboard::Offer{std::move(*text), std::nullopt};
    }
    std::optional<clipboard::ClipboardPayload> payload = clipboard::copy_selection(engine.document(), engine.selection());
    if (!payload)
        return std::nullopt;
    return clipboard::Offer{std::move(payload->plain), std::move(payload->html)};
}

std::optional<EditCommand> copy_to_clipboard(clipboard::SystemClipboard& clipboard, const EditorEngine& engine,
                                             bool cut, bool markdown, std::FILE* err) {
    std::optional<clipboard::Offer> offer = copy_offer(engine, markdown);
    if (!offer)
        return std::nullopt;
    // The write comes before any deletion is handed out, so a refusal leaves the selected content
    // in the document.
    if (Result<void> written = clipboard.write(std::move(*offer)); !written) {
        report(err, written.error());
        return std::nullopt;
    }
    // None stands alike for a finished Copy, an empty selection and a refused write; only the
    // refusal prints.
    if (!cut)
        return std::nullopt;
    // The command names no range, so it must be dispatched while the copied selection is still the
    // current one.
    return EditCommand{EditCommand::DeleteSelection{}};
}

}  // namespace morv
