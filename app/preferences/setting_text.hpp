// The text handling that the settings files share: Unicode white space, the
// normalising of enumerated values, booleans, numbers, and the spellings of the enumerations.
#pragma once

#include "app/preferences/preferences.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// The White_Space property of Unicode.
bool is_unicode_space(char32_t cp);
// Without Unicode white space at either end; bytes that are not UTF-8 count as no space.
std::string_view trim_unicode_space(std::string_view text);

// Every "-" and space becomes "_", ASCII capitals become lower case, all else stays.
std::string normalize_setting_value(std::string_view value);
// Trimmed, ASCII lower case: "true", "yes", "on", "1" and "false", "no", "off", "0"; else none.
std::optional<bool> parse_bool_setting(std::string_view value);
// Trimmed and normalised: "beside_document" or "custom"; else none.
std::optional<AssetFolderMode> parse_asset_folder_setting(std::string_view value);

// A 32-bit float in decimal (an optional sign, digits, an optional fraction and exponent, or
// inf / nan), the whole text and nothing else. Never depends on the C locale. Too large a
// magnitude gives infinity, too small zero.
std::optional<float> parse_float32(std::string_view text);
// An unsigned decimal integer with an optional leading "+", the whole text; none on overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// The file's spellings of the enumerations.
std::string_view setting_spelling(ThemeChoice value);
std::string_view setting_spelling(BulletStyle::Kind value);  // "" for Custom
std::string_view setting_spelling(OrderedStyle value);
std::string_view setting_spelling(FontChoice value);
std::string_view setting_spelling(LayoutMode value);
std::string_view setting_spelling(PaperSize value);
std::string_view setting_spelling(SelectionPillStyle value);
std::string_view setting_spelling(WindowBehavior value);
std::string_view setting_spelling(AssetFolderMode value);

// From a normalised value (normalize_setting_value of the trimmed text), exact spellings only.
std::optional<ThemeChoice> theme_from_spelling(std::string_view normalized);
std::optional<BulletStyle::Kind> bullet_preset_from_spelling(std::string_view normalized);  // never Custom
std::optional<OrderedStyle> ordered_style_from_spelling(std::string_view normalized);
std::optional<FontChoice> font_from_spelling(std::string_view normalized);

}  // namespace morv
