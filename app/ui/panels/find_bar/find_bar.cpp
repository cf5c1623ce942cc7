#include "app/ui/panels/find_bar/find_bar.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "core/model/document.hpp"

namespace morv::ui {
namespace {

using OrderKey = std::tuple<std::size_t, std::size_t, std::size_t>;

// (block position, field index in the block, byte offset); a block outside the position index
// sorts after every block in it.
OrderKey order_key(const Document& document, BlockId block, const SubTarget& sub, std::size_t offset) {
    const auto position = document.index_of(block);
    if (!position)
        return {std::numeric_limits<std::size_t>::max(), 0, offset};
    const Block* b = document.block(block);
    const std::size_t field = b ? b->kind.sub_index(sub).value_or(0) : 0;
    return {*position, field, offset};
}

}  // namespace

std::optional<Selection> refresh_find_matches(FindBar& bar, const Document& document, const Selection& selection,
                                              bool move) {
    const std::string& query = bar.query.text();
    bar.matches = query.empty() ? std::vector<search::SearchMatch>{}
                                : search::search(document, query, bar.case_sensitive);
    bar.searched_version = document.revision();
    bar.refresh_deadline.reset();
    bar.matches_changed = true;

    const TextPoint& start = TextPoint::cmp_in(selection.focus, selection.anchor, document) < 0 ? selection.focus
                                                                                                 : selection.anchor;
    const OrderKey reference = order_key(document, start.block, start.sub, start.offset);
    const auto first_after = std::partition_point(bar.matches.begin(), bar.matches.end(), [&](const auto& m) {
        return order_key(document, m.block, m.sub, m.range.start) < reference;
    });
    const std::size_t k = std::size_t(first_after - bar.matches.begin());
    if (bar.matches.empty())
        bar.current.reset();
    else
        bar.current = k == bar.matches.size() ? 0 : k;

    if (!move || !bar.current)
        return std::nullopt;
    const search::SearchMatch& m = bar.matches[*bar.current];
    return Selection{TextPoint{m.block, m.sub, m.range.start, Affinity::Downstream},
                     TextPoint{m.block, m.sub, m.range.end, Affinity::Downstream}, std::nullopt, std::nullopt};
}

namespace {

UiResponse edit_response(std::optional<Selection> selection) {
    if (!selection)
        return UiResponse::taken_with();
    return UiResponse::taken_with({UiAction{UiAction::Edit{EditCommand::SetSelection{*selection}}}});
}

std::optional<std::string> field_text(const Document& document, BlockId block, const SubTarget& sub) {
    const auto field = document.field(block, sub);
    if (!field)
        return std::nullopt;
    if (const RichText* rich = field->rich())
        return rich->text();
    if (auto* plain = std::get_if<FieldRef::Plain>(&field->value))
        return *plain->code;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> find_seed(const Document& document, const Selection& s) {
    if (!(s.anchor.block == s.focus.block) || !(s.anchor.sub == s.focus.sub) || s.anchor.offset == s.focus.offset)
        return std::nullopt;
    const std::size_t from = std::min(s.anchor.offset, s.focus.offset), to = std::max(s.anchor.offset, s.focus.offset);
    if (to - from > 120)
        return std::nullopt;
    const std::optional<std::string> text = field_text(document, s.anchor.block, s.anchor.sub);
    if (!text || to > text->size() || !utf8::is_boundary(*text, from) || !utf8::is_boundary(*text, to))
        return std::nullopt;
    std::string seed = text->substr(from, to - from);
    if (seed.find('\n') != std::string::npos)
        return std::nullopt;
    return seed;
}

std::optional<Selection> open_find_bar(std::optional<FindBar>& slot, Redraw& redraw, const Document& document,
                                       const Selection& selection) {
    const std::optional<std::string> seed = find_seed(document, selection);
    redraw.raise();
    if (!slot)
        slot.emplace();
    FindBar& bar = *slot;
    bar.focused = true;
    if (!seed || *seed == bar.query.text()) {
        bar.query.place_caret(0, false);
        bar.query.place_caret(bar.query.text().size(), true);
        return std::nullopt;
    }
    bar.query.set_text(*seed);
    return refresh_find_matches(bar, document, selection, true);
}

std::optional<Selection> step_find_match(std::optional<FindBar>& slot, Redraw& redraw, bool forward,
                                         const Document& document, const Selection& selection) {
    if (!slot)
        return std::nullopt;
    FindBar& bar = *slot;
    if (bar.searched_version != document.revision())
        refresh_find_matches(bar, document, selection, false);
    const std::size_t n = bar.matches.size();
    if (n == 0)
        return std::nullopt;
    std::size_t next = 0;
    if (bar.current)
        next = forward ? (*bar.current + 1) % n : (*bar.current + n - 1) % n;
    bar.current = next;
    bar.current_changed = true;
    redraw.raise();
    const search::SearchMatch& m = bar.matches[next];
    return Selection{TextPoint{m.block, m.sub, m.range.start, Affinity::Downstream},
                     TextPoint{m.block, m.sub, m.range.end, Affinity::Downstream}, std::nullopt, std::nullopt};
}

UiResponse toggle_find_case(std::optional<FindBar>& slot, Redraw& redraw, const Document& document, const Selection& selection) {
    if (!slot)
        return UiResponse::taken_with();
    slot->case_sensitive = !slot->case_sensitive;
    redraw.raise();
    return edit_response(refresh_find_matches(*slot, document, selection, true));
}

void close_find_bar(std::optional<FindBar>& slot, Redraw& redraw) {
    if (!slot)
        return;
    slot.reset();
    redraw.raise();
}

UiResponse find_bar_handle_key(std::optional<FindBar>& slot, Redraw& redraw, const ChromeKey& key,
                                  const Document& document, const Selection& selection) {
    FindBar& bar = *slot;
    switch (key.name) {
    case KeyName::Enter: return edit_response(step_find_match(slot, redraw, !key.shift, document, selection));
    case KeyName::Up: return edit_response(step_find_match(slot, redraw, false, document, selection));
    case KeyName::Down: return edit_response(step_find_match(slot, redraw, true, document, selection));
    case KeyName::Escape:
        close_find_bar(slot, redraw);
        return UiResponse::taken_with();
    case KeyName::Tab:
        if (key.command)
            return UiResponse::none();
        bar.focused = false;
        redraw.raise();
        return UiResponse::taken_with();
    default: break;
    }
    switch (bar.query.handle_key(key)) {
    case FieldResult::Changed: return after_find_edit(slot, redraw, document, selection);
    case FieldResult::Unchanged:
        redraw.raise();
        return UiResponse::taken_with();
    case FieldResult::NotHandled: break;
    }
    return key.command ? UiResponse::none() : UiResponse::taken_with();
}

UiResponse after_find_edit(std::optional<FindBar>& slot, Redraw& redraw, const Document& document, const Selection& selection) {
    redraw.raise();
    if (!slot)
        return UiResponse::taken_with();
    return edit_response(refresh_find_matches(*slot, document, selection, true));
}

std::string find_count_text(const FindBar& bar) {
    if (bar.query.text().empty())
        return {};
    if (!bar.current || bar.matches.empty())
        return "No matches";
    return fmt::format("{} of {}", *bar.current + 1, bar.matches.size());
}

}  // namespace morv::ui
