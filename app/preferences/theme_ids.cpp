// Which theme names and custom theme ids are valid.
#include "app/preferences/preferences.hpp"
#include "app/preferences/setting_text.hpp"

#include "base/utf8.hpp"

#include <array>

namespace morv {
namespace {

constexpr std::array<std::string_view, 5> STARTER_IDS = {
    "starter:matrix", "starter:neon-tide", "starter:apollo-retro", "starter:winter-pine", "starter:novelist",
};

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

bool is_valid_theme_name(std::string_view name) {
    // Text that is not UTF-8 would come back from the file as other text.
    if (name.empty() || name == "." || name == ".." || !utf8::is_valid(name))
        return false;
    if (trim_unicode_space(name).size() != name.size())
        return false;
    for (std::size_t at = 0; at < name.size();) {
        utf8::Decoded d = utf8::decode(name, at);
        if (d.cp == '/' || d.cp == ':' || d.cp == '\\' || is_control(d.cp))
            return false;
        at += d.size;
    }
    return true;
}

bool is_valid_theme_id(std::string_view id) {
    for (std::string_view starter : STARTER_IDS)
        if (id == starter)
            return true;
    return is_valid_theme_name(id);
}

}  // namespace morv
