/*
 * Builds responses that count the event as taken even when the optional is empty; a present value
 * is moved into their single action.
 */
#include "app/ui/ui_action.hpp"

namespace morv::ui {

UiResponse ui_edit_response(std::optional<EditCommand> edit) {
    UiResponse r{true, {}};
    if (edit)
        r.actions.push_back(UiAction{UiAction::Edit{std::move(*edit)}});
    return r;
}

UiResponse ui_use_theme_response(std::optional<std::string> id) {
    UiResponse r{true, {}};
    if (id)
        r.actions.push_back(UiAction{UiAction::UseCustomTheme{std::move(*id)}});
    return r;
}

}  // namespace morv::ui
