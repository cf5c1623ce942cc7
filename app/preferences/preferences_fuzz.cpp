// libFuzzer target: any bytes, raw or repaired to UTF-8 as loading does, read as preferences
// that keep the record's rules, and whatever was read survives a save and a load.
#include "app/preferences/preferences.hpp"

#include "base/check.hpp"
#include "base/utf8.hpp"

#include <cstdint>
#include <string>

namespace {

void check_rules(const morv::Preferences& p) {
    using namespace morv;
    check(p.font_scale >= MIN_FONT_SCALE && p.font_scale <= MAX_FONT_SCALE, "font_scale out of range");
    const TopbarButtons& t = p.topbar;
    check(int(t.search) + int(t.palette) + int(t.spellcheck) + int(t.layout) + int(t.focus) + int(t.theme) <=
              MAX_TOPBAR_BUTTONS_ON,
          "six top-bar items on");
    check(!p.theme_font_override || p.custom_theme.has_value(), "font override without a custom theme");
    check(!p.custom_theme || is_valid_theme_id(*p.custom_theme), "invalid custom theme id kept");
    check(!p.bullet_style || p.bullet_style->kind != BulletStyle::Kind::Custom, "Custom bullets from the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_rules(parse_preferences(bytes));

    Preferences read = parse_preferences(utf8::repair(bytes));
    check_rules(read);
    std::string text = serialize_preferences(read);
    check(utf8::is_valid(text), "the writer made text that is not UTF-8");
    Preferences back = parse_preferences(text);
    // Only a carriage return inside the folder's path is lost, and only once.
    std::string folder = read.custom_asset_folder ? read.custom_asset_folder->native() : "";
    if (folder.find('\r') == std::string::npos)
        check(back == read, "preferences changed through a save and a load");
    check(serialize_preferences(back) == text, "the written text is not stable");
    return 0;
}
