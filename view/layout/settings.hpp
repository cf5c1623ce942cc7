// The view settings that shaping reads and the preferences store: the document font, the layout
// mode and the list-marker style.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morv {

// The eleven document fonts, indices 0 to 10; the last three are the monospace choices.
enum class FontChoice : std::uint8_t {
    HelveticaNeue, Inter, IbmPlexSans, NunitoSans, Georgia, TimesNewRoman, EbGaramond,
    LibreBaskerville, Inconsolata, IbmPlexMono, JetBrainsMono,
};
inline constexpr std::size_t FONT_CHOICE_COUNT = 11;

constexpr bool is_monospace(FontChoice font) {
    return font == FontChoice::Inconsolata || font == FontChoice::IbmPlexMono || font == FontChoice::JetBrainsMono;
}

enum class LayoutMode : std::uint8_t { Responsive, Classic };

constexpr std::string_view layout_mode_name(LayoutMode mode) {
    return mode == LayoutMode::Classic ? "Classic" : "Responsive";
}

// The marker set of bullet lists: a preset, or (from a theme file) three marker characters.
struct BulletStyle {
    enum class Kind : std::uint8_t { Classic, DiscCircleSquare, DashDot, Triangle, Diamond, Custom };
    Kind kind = Kind::Classic;
    std::array<char32_t, 3> markers{};  // Custom only; zero for a preset

    static constexpr BulletStyle preset(Kind kind) { return BulletStyle{kind, {}}; }
    static constexpr BulletStyle custom(char32_t a, char32_t b, char32_t c) { return BulletStyle{Kind::Custom, {a, b, c}}; }

    friend bool operator==(const BulletStyle&, const BulletStyle&) = default;
};

enum class OrderedStyle : std::uint8_t { Decimal, Academic, Outline };

// What list layout draws markers with.
struct ListMarkers {
    BulletStyle bullets;
    OrderedStyle ordered = OrderedStyle::Decimal;

    friend bool operator==(const ListMarkers&, const ListMarkers&) = default;
};

}  // namespace morv
