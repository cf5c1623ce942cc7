#include "app/ui/panels/spell_menu/spell_menu.hpp"

#include <algorithm>

#include "app/spell/service.hpp"

namespace morv::ui {

namespace {

constexpr std::size_t MAX_SUGGESTIONS = 5;

bool same_identity(const SpellTarget& a, const SpellTarget& b) {
    return a.tab == b.tab && a.window == b.window && a.doc_version == b.doc_version;
}

}  // namespace

bool await_spell_suggestions(Chrome& chrome, PendingSpellRequest request) {
    const bool was_open = chrome.panels().menu.has_value();
    if (was_open) {
        chrome.panels().menu.reset();
        chrome.bump();
    }
    chrome.panels().pending_spell_request = std::move(request);
    return was_open;
}

bool apply_spell_suggestions(Chrome& chrome, std::uint64_t id, const SpellTarget& current,
                             const std::vector<std::string>& suggestions, bool can_learn) {
    if (!chrome.panels().pending_spell_request || chrome.panels().pending_spell_request->id != id)
        return false;
    PendingSpellRequest request = std::move(*chrome.panels().pending_spell_request);
    chrome.panels().pending_spell_request.reset();
    const bool blocked = chrome.settings || chrome.command_palette || chrome.export_dialog || chrome.panels().source_popover ||
                         chrome.panels().table_popover;
    if (blocked || !same_identity(request.target, current))
        return false;
    std::vector<std::string> rows = filter_guesses(suggestions, request.target.word);
    open_menu(chrome, std::move(request.target), std::move(rows), can_learn, request.anchor);
    return true;
}

void open_menu(Chrome& chrome, SpellTarget target, std::vector<std::string> suggestions, bool can_learn, Rect anchor) {
    chrome.close_transients();
    if (suggestions.size() > MAX_SUGGESTIONS)
        suggestions.resize(MAX_SUGGESTIONS);
    chrome.panels().menu = SpellMenu{std::move(target), std::move(suggestions), anchor, std::nullopt, can_learn};
    chrome.bump();
}

UiResponse choose_menu_row(Chrome& chrome, std::uint8_t kind, std::size_t index) {
    if (!chrome.panels().menu)
        return UiResponse::taken_with();
    SpellMenu menu = std::move(*chrome.panels().menu);
    chrome.panels().menu.reset();
    chrome.bump();
    std::vector<UiAction> actions;
    if (kind == 0 && index < menu.suggestions.size())
        actions.push_back(UiAction{UiAction::CorrectSpelling{spelling_correction(menu.target, menu.suggestions[index])}});
    else if (kind == 1)
        actions.push_back(UiAction{UiAction::IgnoreWord{menu.target.word}});
    else if (kind == 2 && menu.can_learn)
        actions.push_back(UiAction{UiAction::LearnWord{menu.target.word}});
    return UiResponse::taken_with(std::move(actions));
}

SpellingCorrection spelling_correction(const SpellTarget& target, std::string guess) {
    SpellingCorrection c;
    c.block = target.block;
    c.sub = target.sub;
    c.start = target.start;
    c.end = target.end;
    c.word = target.word;
    c.guess = std::move(guess);
    c.tab = target.tab;
    c.window = target.window;
    c.revision = target.doc_version;
    return c;
}

}  // namespace morv::ui
