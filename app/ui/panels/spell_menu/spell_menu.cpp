/*
 * Carries a spelling menu from request to answer to chosen row, using two optionals the caller
 * owns: one for the pending request and one for the open menu. await_spell_suggestions clears the
 * menu and stores the request. answer_spell_request takes the request out again and, if it still
 * applies, builds a menu for the caller to put in the slot. Keys and row choices then act on that
 * slot, and choosing a row empties it and turns the row into an action. Changes to the slot or
 * highlight raise the shared redraw flag.
 */
#include "app/ui/panels/spell_menu/spell_menu.hpp"

#include <algorithm>

#include "app/spell/service.hpp"

namespace morv::ui {

namespace {

constexpr std::size_t MAX_SUGGESTIONS = 5;

// The generation is not compared here; spelling_correction copies it into the correction instead.
bool same_identity(const SpellTarget& a, const SpellTarget& b) {
    return a.tab == b.tab && a.window == b.window && a.doc_version == b.doc_version;
}

}  // namespace

bool await_spell_suggestions(std::optional<SpellMenu>& menu, std::optional<PendingSpellRequest>& pending,
                             Redraw& redraw, PendingSpellRequest request) {
    const bool was_open = menu.has_value();
    if (was_open) {
        menu.reset();
        redraw.raise();
    }
    pending = std::move(request);
    return was_open;
}

std::optional<SpellMenu> answer_spell_request(std::optional<PendingSpellRequest>& pending, std::uint64_t id,
                                              const SpellTarget& current, const std::vector<std::string>& suggestions,
                                              bool can_learn, bool blocked) {
    if (!pending || pending->id != id)
        return std::nullopt;
    // Taken out before the checks below, so a blocked or outdated answer still uses the request up
    // and a second answer with the same id finds nothing.
    PendingSpellRequest request = std::move(*pending);
    pending.reset();
    if (blocked || !same_identity(request.target, current))
        return std::nullopt;
    // Must come before the next line, which moves the target and its word away.
    std::vector<std::string> rows = filter_guesses(suggestions, request.target.word);
    return new_spell_menu(std::move(request.target), std::move(rows), can_learn, request.anchor);
}

SpellMenu new_spell_menu(SpellTarget target, std::vector<std::string> suggestions, bool can_learn, Rect anchor) {
    if (suggestions.size() > MAX_SUGGESTIONS)
        suggestions.resize(MAX_SUGGESTIONS);
    return SpellMenu{std::move(target), std::move(suggestions), anchor, std::nullopt, can_learn};
}

UiResponse choose_menu_row(std::optional<SpellMenu>& slot, Redraw& redraw, std::uint8_t kind, std::size_t index) {
    if (!slot)
        return UiResponse::taken_with();
    // The menu is moved out first because the reset destroys the slot's contents, while the
    // branches below still read the word and suggestions.
    SpellMenu menu = std::move(*slot);
    slot.reset();
    redraw.raise();
    std::vector<UiAction> actions;
    if (kind == 0 && index < menu.suggestions.size())
        actions.push_back(UiAction{UiAction::CorrectSpelling{spelling_correction(menu.target, menu.suggestions[index])}});
    else if (kind == 1)
        actions.push_back(UiAction{UiAction::IgnoreWord{menu.target.word}});
    else if (kind == 2 && menu.can_learn)
        actions.push_back(UiAction{UiAction::LearnWord{menu.target.word}});
    return UiResponse::taken_with(std::move(actions));
}

UiResponse spell_menu_handle_key(std::optional<SpellMenu>& slot, Redraw& redraw, const ChromeKey& key) {
    // The slot must hold a menu; it is read without a check.
    SpellMenu& menu = *slot;
    // The keyboard rows: the suggestions, Ignore, then Add to Dictionary when learning is possible.
    const std::size_t n = menu.suggestions.size() + 1 + (menu.can_learn ? 1 : 0);
    if ((key.name == KeyName::Up || key.name == KeyName::Down) && !key.command) {
        const bool down = key.name == KeyName::Down;
        if (!menu.highlighted)
            menu.highlighted = down ? 0 : n - 1;
        else
            menu.highlighted = down ? (*menu.highlighted + 1) % n : (*menu.highlighted + n - 1) % n;
        redraw.raise();
        return UiResponse::taken_with();
    }
    if (key.name == KeyName::Enter && !key.command) {
        if (menu.highlighted) {
            const std::size_t row = *menu.highlighted;
            if (row < menu.suggestions.size())
                return choose_menu_row(slot, redraw, 0, row);
            // With two suggestions, row 2 is Ignore and row 3 is Add to Dictionary.
            return choose_menu_row(slot, redraw, row == menu.suggestions.size() ? 1 : 2, 0);
        }
        slot.reset();
        redraw.raise();
        return UiResponse::taken_with();
    }
    // Return and the arrows also end up here when the command key is held.
    slot.reset();
    redraw.raise();
    if (key.name == KeyName::Escape)
        return UiResponse::taken_with();
    // Typing closes the menu and goes on to the document.
    return UiResponse::none();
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
    c.generation = target.generation;
    return c;
}

}  // namespace morv::ui
