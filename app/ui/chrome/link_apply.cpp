/*
 * Turns the text of the open link field into a link edit: it is trimmed, given a prefix if it
 * needs one and passed through safe_href, and only the string that gate returns goes into the
 * SetLink command.
 */
#include "app/ui/chrome/link_apply.hpp"

#include <algorithm>

#include "platform/unicode/unicode.hpp"
#include "core/clipboard/html/safe_href.hpp"

namespace morv::ui {
namespace {

bool scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' ||
           c == '-';
}

// An empty optional asks for the link to be removed.
UiResponse set_link(std::optional<std::string> target) {
    return UiResponse::taken_with({UiAction{UiAction::EditThenOpenMath{EditCommand::SetLink{std::move(target)}}}});
}

}  // namespace

std::string normalize_link_target(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        std::all_of(text.begin(), text.begin() + std::ptrdiff_t(colon), scheme_char))
        return std::string(text);
    // Tested before the "@" rule, or "#a@b" would become a mail address.
    if (text.starts_with('.') || text.starts_with('/') || text.starts_with('#') || text.starts_with('?'))
        return std::string(text);
    if (text.find('@') != std::string_view::npos && text.find('/') == std::string_view::npos)
        return "mailto:" + std::string(text);
    return "https://" + std::string(text);
}

UiResponse apply_link_field(Chrome& chrome) {
    auto& link = chrome.panels().link_field;
    if (!link)
        return UiResponse::taken_with();
    const std::string text(unicode::trim_white_space(link->field.text()));
    if (text.empty()) {
        link.reset();
        chrome.bump();
        return set_link(std::nullopt);
    }
    std::optional<std::string> safe = clipboard::safe_href(normalize_link_target(text));
    if (!safe) {
        link->invalid = true;
        chrome.bump();
        return UiResponse::taken_with();
    }
    link.reset();
    chrome.bump();
    return set_link(std::move(safe));
}

}  // namespace morv::ui
