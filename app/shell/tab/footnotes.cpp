// Moving between footnote references and their notes: a jump to a note remembers the reference
// it left, so going back lands on the same reference when the label is used several times.
#include "app/shell/editor_app.hpp"
#include "base/utf8.hpp"
#include "core/model/label.hpp"
#include "app/shell/tab/footnotes.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

constexpr std::size_t PREVIEW_LIMIT = 140;

}  // namespace

// The sub-target decides: a FootnoteChild point makes its whole block the target, a NestedFootnote
// point also needs the note within that block, and a point anywhere else gives none.
std::optional<FootnoteTarget> note_of(const TextPoint& point) {
    if (point.sub.is<SubTarget::FootnoteChild>())
        return FootnoteTarget::Definition{point.block};
    if (auto* nested = std::get_if<SubTarget::NestedFootnote>(&point.sub.value))
        return FootnoteTarget::Note{point.block, nested->note};
    return std::nullopt;
}

// The start of a note's first field.
static TextPoint note_start(const FootnoteTarget& target) {
    if (auto* note = std::get_if<FootnoteTarget::Note>(&target.value))
        return TextPoint{note->block, SubTarget::NestedFootnote{note->note, 0}, 0, Affinity::Downstream};
    return TextPoint{target.block(), SubTarget::FootnoteChild{0}, 0, Affinity::Downstream};
}

namespace {

// The footnote reference atoms of a field with their byte ranges.
struct RefAt {
    std::string label;
    std::size_t start = 0, end = 0;
};
// Every run moves the byte offset, atom or not, so the ranges compare directly with a caret
// offset: a 5-byte plain run followed by a 3-byte reference gives start 5, end 8.
std::vector<RefAt> references_in(const RichText& text) {
    std::vector<RefAt> refs;
    std::size_t at = 0;
    for (const InlineRun& run : text.runs) {
        std::size_t next = at + run.text.size();
        if (run.atom)
            if (auto* ref = std::get_if<FootnoteRef>(&*run.atom))
                refs.push_back({ref->label, at, next});
        at = next;
    }
    return refs;
}

// Splits at spaces, tabs and line breaks. The caller shares out and full across fields, so once
// the limit is hit later calls add nothing.
void append_words(std::string& out, std::string_view text, bool& full) {
    std::size_t i = 0;
    while (i < text.size() && !full) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        // Only blanks were left; stopping here keeps a trailing space out of the result.
        if (start == i)
            break;
        std::string word(text.substr(start, i - start));
        // The separator depends on out, not on the position in this text, so words from different
        // fields and child blocks are also joined by one space.
        if (!out.empty())
            word.insert(word.begin(), ' ');
        // Characters, not bytes, count toward the limit.
        for (std::size_t j = 0; j < word.size();) {
            std::size_t count = 0;
            // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: é is C3 A9, where
            // C3 counts and A9 does not, giving one character.
            for (unsigned char c : out)
                count += (c & 0xC0) != 0x80;
            auto d = utf8::decode(word, j);
            // Tested before each character is added, so a text of exactly 140 characters stays
            // whole and the ellipsis appears only when a 141st would follow.
            if (count == PREVIEW_LIMIT) {
                out += "…";
                full = true;
                return;
            }
            out.append(word, j, d.size);
            j += d.size;
        }
    }
}

// Rich fields give their accessible text and plain ones their raw string; a field that is neither
// adds nothing.
void collect_kind_text(const BlockKind& kind, std::string& out, bool& full) {
    for (const auto& [sub, field] : kind.fields()) {
        if (full)
            return;
        if (const RichText* rich = field.rich())
            append_words(out, rich->accessible_text(), full);
        else if (const std::string* code = field.plain())
            append_words(out, *code, full);
    }
}

}  // namespace

std::string footnote_preview_text(const FootnoteDef& note) {
    std::string out;
    bool full = false;
    for (const BlockKind& child : note.children)
        collect_kind_text(child, out, full);
    return out.empty() ? "Empty footnote" : out;
}

// Stores the call's id rather than its point, and footnote_target asks the document for the point
// when going back. A call without an id is not remembered.
void push_footnote_return(std::vector<FootnoteReturn>& stack, const Document& document, const FootnoteTarget& target,
                          std::string label, const TextPoint& call) {
    auto id = document.notes().call_id(call);
    if (!id)
        return;
    // At the limit the oldest return gives way, so the most recent jumps stay available.
    if (stack.size() >= MAX_FOOTNOTE_RETURNS)
        stack.erase(stack.begin());
    stack.push_back(FootnoteReturn{target, std::move(label), *id});
}

void scroll_to_footnote(EditorWindow& window, const TextPoint& point, Instant now) {
    apply_edit_command(window, EditCommand::SetSelection{Selection::caret(point)}, true, true, now,
                       DispatchMode::Plain);
    // The eased scroll from the old offset comes with the idle step's scroll animation.
    request_window_redraw(window);
}

bool navigate_footnote(EditorWindow& window, std::string_view label, const TextPoint& call, Instant now) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    auto target = document.notes().winner(normalize_label(label));
    // Notes are looked up by normalized label. Failing here leaves the return stack, the selection
    // and the flash as they were.
    if (!target || !document.footnote_definition(*target))
        return false;
    const FootnoteDef* def = document.footnote_definition(*target);
    // The entry takes the note's own label, not the one passed in, because footnote_target
    // compares it with the definition's label; a reference spelled differently but normalized to
    // the same key still matches.
    push_footnote_return(tab.footnote_returns, document, *target, def->label, call);
    scroll_to_footnote(window, note_start(*target), now);
    tab.footnote_jump = std::pair{*target, now};
    tab.view().set_flash(std::pair{*target, 1.0f});
    request_window_redraw(window);
    return true;
}

bool footnote_target(EditorWindow& window, const FootnoteTarget& target, Instant now) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const FootnoteDef* def = document.footnote_definition(target);
    if (!def)
        return false;
    std::optional<TextPoint> destination;
    auto& stack = tab.footnote_returns;
    // Searches from the newest entry, so repeated jumps to one note unwind in reverse order. The
    // label must match too, which rules out entries made before the note was relabelled.
    auto it = std::find_if(stack.rbegin(), stack.rend(),
                           [&](const FootnoteReturn& r) { return r.target == target && r.label == def->label; });
    if (it != stack.rend()) {
        std::uint64_t call = it->call;
        // A reverse iterator's base is one element further on, hence the next: for a match at
        // index 1 of 3, it.base() is index 2 and next(it).base() is index 1, the entry itself.
        stack.erase(std::next(it).base());
        destination = document.notes().call_point(call);
        if (!destination)
            return false;
    } else {
        // References belong to a key, and a key leads to its winning note. A note that shares the
        // key but is not the winner has no reference to go back to.
        auto winner = document.notes().winner(def->key);
        if (!winner || !(*winner == target))
            return false;
        const auto& calls = document.notes().calls(def->key);
        if (calls.empty())
            return false;
        destination = calls.front();
    }
    tab.footnote_jump.reset();
    tab.view().set_flash(std::nullopt);
    scroll_to_footnote(window, *destination, now);
    return true;
}

void footnote_click(EditorWindow& window, Instant now) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const TextPoint caret = tab.engine().selection().focus;
    if (auto field = document.field(caret.block, caret.sub))
        if (const RichText* rich = field->rich()) {
            const auto refs = references_in(*rich);
            const RefAt* found = nullptr;
            // A reference starting at the caret is preferred to one ending there: with references
            // at 0–3 and 3–6, a caret at 3 takes the second, and so does a caret at 6 through its
            // end.
            for (const auto& r : refs)
                if (r.start == caret.offset) {
                    found = &r;
                    break;
                }
            if (!found)
                for (const auto& r : refs)
                    if (r.end == caret.offset)
                        found = &r;  // the last one wins
            if (found) {
                // The call point is the reference's start even when the caret is at its end, so
                // both positions name the same call.
                TextPoint call{caret.block, caret.sub, found->start, Affinity::Downstream};
                navigate_footnote(window, found->label, call, now);
                // Returns whether or not the jump succeeded, so a reference inside a note is never
                // taken as a request to leave that note.
                return;
            }
        }
    if (auto note = note_of(caret))
        footnote_target(window, *note, now);
}

void update_footnote_preview(EditorWindow& window, const std::optional<HitTarget>& hit) {
    ui::Chrome& chrome = *window.chrome;
    const HitTarget::FootnoteChip* chip = hit ? hit->as<HitTarget::FootnoteChip>() : nullptr;
    // While the pointer stays on the chip whose card is showing, nothing is rebuilt or redrawn;
    // chips are told apart by their rectangle.
    if (chip && window.footnote_card_anchor() && *window.footnote_card_anchor() == chip->rect && chrome.panels().hover_status)
        return;
    const Document& document = window.active().engine().document();
    if (chip) {
        // A chip whose key has no note falls through to the removal below, so the card of a
        // previous chip does not linger.
        auto winner = document.notes().winner(chip->key);
        const FootnoteDef* def = winner ? document.footnote_definition(*winner) : nullptr;
        if (def) {
            std::string title = chip->number ? std::to_string(*chip->number) : "·";
            chrome.panels().hover_status = std::pair{std::move(title), footnote_preview_text(*def)};
            window.set_footnote_card_anchor(chip->rect);
            chrome.bump();
            request_window_redraw(window);
            return;
        }
    }
    // The card and its anchor are cleared together, since the early return above reads both; with
    // no card showing, pointer moves cause no redraw.
    if (chrome.panels().hover_status) {
        chrome.panels().hover_status.reset();
        window.set_footnote_card_anchor(std::nullopt);
        chrome.bump();
        request_window_redraw(window);
    }
}

}  // namespace morv
